/*
 * Turns author names and titles into the pieces of a cite key and joins them with the year. Text
 * is brought to Latin without diacritics, split into words and filtered against the stop-word or
 * particle table; names are also reduced to ASCII letters and digits. The author functions first
 * choose between a literal name, a particle with a family name, and a family name alone. The
 * functions at the end recognise and make the letter suffixes that keep keys of one base apart.
 */
#include "library/support/CiteKeyText.h"

#include "library/support/PersonNames.h"
#include "platform/core/Text.h"

#include <QStringList>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

namespace vesk {

// --- word tables

const QSet<QString> &citeKeyStopWords()
{
    static const QSet<QString> words = [] {
        const char *list[] = {
            "a", "an", "the", "and", "but", "or", "nor", "for", "yet", "so", "at", "by", "in", "of", "on",
            "to", "up", "as", "from", "into", "with", "about", "after", "before", "between", "through",
            "during", "without", "against", "along", "among", "around", "behind", "below", "beneath",
            "beside", "beyond", "down", "near", "off", "over", "past", "toward", "under", "upon", "is",
            "are", "was", "were", "be", "been", "being", "has", "have", "had", "do", "does", "did", "will",
            "would", "shall", "should", "may", "might", "can", "could", "it", "its", "not", "no", "than",
            "that", "this", "these", "those", "what", "which", "who", "whom", "how", "when", "where", "why",
        };
        QSet<QString> s;
        for (const char *w : list)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// Entries are lower case and matched against whole words, so callers lower-case first: "Van"
// counts as a particle, "Vance" does not.
const QSet<QString> &citeKeyNameParticles()
{
    static const QSet<QString> words = [] {
        const char *list[] = {"von", "van", "de", "del", "della", "der", "di", "du", "el", "la", "le",
                              "lo", "ten", "ter", "den", "het", "dos", "das", "do", "da", "af", "av"};
        QSet<QString> s;
        for (const char *w : list)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// --- text helpers

QString latinWithoutDiacritics(const QString &text)
{
    if (text.isEmpty())
        return text;
    // ICU transliterators are not safe for concurrent use: one per thread.
    thread_local std::unique_ptr<icu::Transliterator> translit = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The steps depend on their order: decomposition turns an accent into a separate mark,
        // which the next step can then remove. So "é" becomes "e", but "ø" has no decomposition
        // and stays.
        std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Any-Latin; NFD; [:Nonspacing Mark:] Remove; NFC"), UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            t.reset();
        return t;
    }();
    if (!translit)
        return text; // no ICU data: keep the text; asciiAlphanumerics still makes it a key piece
    // Both string types hold UTF-16, so the text and its length pass over without conversion.
    icu::UnicodeString u(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    translit->transliterate(u);
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

QString asciiAlphanumerics(const QString &text)
{
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            out += c;
    }
    return out;
}

namespace {

// White space that separates words here: the Unicode space separators and
// the tab (line breaks do not).
bool isWordSpace(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isAlphanumeric(char32_t c)
{
    if (QChar::isLetterOrNumber(c))
        return true;
    // Combining marks belong to the word; otherwise a mark still in the text would split the word
    // in two.
    const auto cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

template <class Pred>
QStringList splitWhere(const QString &text, Pred isSeparator)
{
    QStringList out;
    QString current;
    // Goes by code points, so a character made of two UTF-16 units is classified whole. Runs of
    // separators, and those at either end, yield no empty pieces.
    for (char32_t c : text.toUcs4()) {
        if (isSeparator(c)) {
            if (!current.isEmpty())
                out << current;
            current.clear();
        } else {
            current += QString::fromUcs4(&c, 1);
        }
    }
    if (!current.isEmpty())
        out << current;
    return out;
}

QString firstCharacter(const QString &text) { return text::leftGraphemes(text, 1); }

QString lowerFirst(const QString &text)
{
    const QString first = firstCharacter(text);
    return first.toLower() + text.mid(first.size());
}

QString capitalised(const QString &word)
{
    // The rest is cut at the size of the uncased character, since upper-casing can lengthen it
    // ("ß" becomes "SS"). The remainder is lower-cased: "DNA" gives "Dna".
    const QString first = firstCharacter(word);
    return first.toUpper() + word.mid(first.size()).toLower();
}

qsizetype wordCount(const QString &text)
{
    return splitWhere(text, isWordSpace).size();
}

} // namespace

QString normalizeCiteKeyName(const QString &name)
{
    const QString lower = latinWithoutDiacritics(name).toLower();
    QString joined;
    // Particles must go while the word boundaries still exist: "van der Berg" gives "berg". A name
    // made only of particles gives an empty result.
    for (const QString &piece : splitWhere(lower, isWordSpace))
        if (!citeKeyNameParticles().contains(piece))
            joined += piece;
    return asciiAlphanumerics(joined);
}

QString citeKeyTitleWords(const QString &title)
{
    QStringList words;
    // Punctuation splits words too, so stop words inside compounds are dropped: "State-of-the-Art
    // Methods" gives "StateArtMethods".
    for (const QString &piece : splitWhere(latinWithoutDiacritics(title), isWordSpace))
        for (const QString &word : splitWhere(piece, [](char32_t c) { return !isAlphanumeric(c); }))
            if (!citeKeyStopWords().contains(word.toLower()))
                words << word;
    QString out;
    for (qsizetype i = 0; i < words.size() && i < 3; ++i)
        out += capitalised(words[i]);
    return out;
}


qsizetype citeKeyWordCount(const QString &text)
{
    return wordCount(text);
}

QString citeKeyParticleName(const QString &particle, const QString &family)
{
    // Bypasses the particle filter of normalizeCiteKeyName, which would drop the particle if it
    // stood as its own word.
    return asciiAlphanumerics(latinWithoutDiacritics(particle + family).toLower());
}

namespace {

// A name's words as key pieces: Latin, no diacritics, lower case, ASCII
// letters and digits; empty pieces left out.
QStringList nameKeyWords(const QString &name, bool keepParticles)
{
    QStringList out;
    for (const QString &piece : splitWhere(latinWithoutDiacritics(name).toLower(), isWordSpace)) {
        if (!keepParticles && citeKeyNameParticles().contains(piece))
            continue;
        const QString word = asciiAlphanumerics(piece);
        if (!word.isEmpty())
            out << word;
    }
    return out;
}

} // namespace

QString citeKeyNameWords(const QString &name, bool keepParticles)
{
    const QStringList words = nameKeyWords(name, keepParticles);
    if (words.isEmpty())
        return {};
    QString out = words.front().left(kCiteKeyNameLength);
    // Stops at the first word that does not fit, without trying shorter ones after it: words of
    // 20, 15 and 3 characters give only the first, as 20 + 15 exceeds 32.
    for (qsizetype i = 1; i < words.size() && out.size() + words[i].size() <= kCiteKeyNameLength; ++i)
        out += words[i];
    return out;
}

QString citeKeyLiteralWord(const QString &literal)
{
    // Particles stay in the list so that the fallback below has a word to use: "The Who" consists
    // of stop words and gives "the".
    const QStringList words = nameKeyWords(literal, true);
    for (const QString &word : words)
        if (!citeKeyStopWords().contains(word) && !citeKeyNameParticles().contains(word))
            return word.left(kCiteKeyNameLength);
    return words.isEmpty() ? QString() : words.front().left(kCiteKeyNameLength);
}

QString citeKeyAuthorTextPart(const QString &authorText)
{
    const QList<PersonName> people = splitPersonNames(authorText);
    if (people.isEmpty())
        return {};
    const PersonName &first = people.front();
    if (!first.literal.isEmpty())
        return citeKeyLiteralWord(first.literal);
    // The space keeps the particle a word of its own, so the length limit falls between words;
    // true stops it being filtered out.
    if (!first.particle.isEmpty())
        return citeKeyNameWords(first.particle + QLatin1Char(' ') + first.family, true);
    return citeKeyNameWords(first.family, false);
}

QString citeKeyAuthorTextPartCutAnywhere(const QString &authorText)
{
    const QList<PersonName> people = splitPersonNames(authorText);
    if (people.isEmpty())
        return {};
    const PersonName &first = people.front();
    QString part;
    if (!first.literal.isEmpty())
        part = normalizeCiteKeyName(first.literal);
    else if (!first.particle.isEmpty())
        part = citeKeyParticleName(first.particle, first.family);
    else
        part = normalizeCiteKeyName(first.family);
    // Cuts by length alone, even inside a word. Changing this would stop keys made that way from
    // being recognised.
    return part.left(kCiteKeyNameLength);
}

QString combineCiteKey(const QString &authorPart, const QString &titlePart, std::optional<qint64> year)
{
    const QString y = year ? QString::number(*year) : QString();
    // Without an author, "StateArt" and 2020 give "stateArt2020". With all three pieces missing
    // the result is empty.
    if (authorPart.isEmpty() && !titlePart.isEmpty())
        return lowerFirst(titlePart) + y;
    return authorPart + titlePart + y;
}

bool isCiteKeyOf(const QString &key, const QString &base)
{
    // An empty base would otherwise match every key of one or two lower-case letters.
    if (base.isEmpty())
        return false;
    if (key == base)
        return true;
    // For the base "smith2020", "smith2020b" and "smith2020ab" match; "smith2020B" and
    // "smith2020abc" do not.
    const qsizetype extra = key.size() - base.size();
    if ((extra != 1 && extra != 2) || !key.startsWith(base))
        return false;
    for (qsizetype i = base.size(); i < key.size(); ++i)
        if (key[i] < u'a' || key[i] > u'z')
            return false;
    return true;
}

QString citeKeyCandidate(const QString &base, int index)
{
    if (index <= 0)
        return base;
    if (index <= 26)
        return base + QChar(char16_t(u'a' + index - 1));
    // Counts in base 26 from index 27: 27 gives "aa", 28 "ab", 53 "ba" and 702 "zz". The index
    // must stay below kCiteKeyCandidateCount, or the first letter would run past "z".
    const int pair = index - 27;
    return base + QChar(char16_t(u'a' + pair / 26)) + QChar(char16_t(u'a' + pair % 26));
}

} // namespace vesk

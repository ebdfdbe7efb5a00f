#include "library/model/CiteKeys.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/model/CSLItemJson.h"
#include "platform/db/Database.h"

#include <QStringList>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

namespace vesk {

// --- errors

CiteKeyError::CiteKeyError(Kind kind, QString key, QString message)
    : VeskError(std::move(message)), m_kind(kind), m_key(std::move(key))
{
}

CiteKeyError CiteKeyError::duplicateKey(const QString &key)
{
    return CiteKeyError(Kind::duplicateKey, key, QStringLiteral("Cite key '%1' is already in use.").arg(key));
}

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
        std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Any-Latin; NFD; [:Nonspacing Mark:] Remove; NFC"), UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            t.reset();
        return t;
    }();
    if (!translit)
        return text; // no ICU data: keep the text; asciiAlphanumerics still makes it a key piece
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
    const auto cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

template <class Pred>
QStringList splitWhere(const QString &text, Pred isSeparator)
{
    QStringList out;
    QString current;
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

QString lowerFirst(const QString &text)
{
    const QString first = firstCharacter(text);
    return first.toLower() + text.mid(first.size());
}

QString capitalised(const QString &word)
{
    const QString first = firstCharacter(word);
    return first.toUpper() + word.mid(first.size()).toLower();
}

qsizetype wordCount(const QString &text)
{
    return splitWhere(text, isWordSpace).size();
}

QString catalogTimestamp()
{
    return CatalogDatabase::nowText();
}

} // namespace

QString normalizeCiteKeyName(const QString &name)
{
    const QString lower = latinWithoutDiacritics(name).toLower();
    QString joined;
    for (const QString &piece : splitWhere(lower, isWordSpace))
        if (!citeKeyNameParticles().contains(piece))
            joined += piece;
    return asciiAlphanumerics(joined);
}

QString citeKeyTitleWords(const QString &title)
{
    QStringList words;
    for (const QString &piece : splitWhere(latinWithoutDiacritics(title), isWordSpace))
        for (const QString &word : splitWhere(piece, [](char32_t c) { return !isAlphanumeric(c); }))
            if (!citeKeyStopWords().contains(word.toLower()))
                words << word;
    QString out;
    for (qsizetype i = 0; i < words.size() && i < 3; ++i)
        out += capitalised(words[i]);
    return out;
}

QString citeKeyAuthorPart(const CSLItem &item)
{
    const auto authors = item.authors();
    if (!authors || authors->isEmpty())
        return {};
    const CSLName &first = authors->first();
    if (isSet(first.nonDroppingParticle)) {
        // Particles stay when given as such: van + Dam gives vandam.
        const QString text = *first.nonDroppingParticle + first.family.value_or(QString());
        return asciiAlphanumerics(latinWithoutDiacritics(text).toLower());
    }
    const QString text = first.family ? *first.family : first.literal.value_or(QString());
    return normalizeCiteKeyName(text);
}

QString citeKeyTitlePart(const CSLItem &item)
{
    if (const auto shortTitle = item.field(CSLFieldKey::shortTitle);
        shortTitle && !shortTitle->isEmpty() && wordCount(*shortTitle) < 6)
        return citeKeyTitleWords(*shortTitle);
    if (const auto title = item.title(); title && !title->isEmpty())
        return citeKeyTitleWords(*title);
    return {};
}

namespace {

QString combine(const QString &a, const QString &t, std::optional<qint64> year)
{
    const QString y = year ? QString::number(*year) : QString();
    if (a.isEmpty() && !t.isEmpty())
        return lowerFirst(t) + y;
    return a + t + y;
}

} // namespace

QString citeKeyBase(const CSLItem &item)
{
    return combine(citeKeyAuthorPart(item), citeKeyTitlePart(item), item.year());
}

QString citeKeyBase(const QString &author, const std::optional<QString> &title, std::optional<qint64> year)
{
    const QString t = title && !title->isEmpty() ? citeKeyTitleWords(*title) : QString();
    return combine(normalizeCiteKeyName(author), t, year);
}

// --- database operations

namespace {

bool keyTaken(db::Database &db, const QString &key, const QString &itemId)
{
    const auto count = db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM items WHERE cite_key = ? AND id != ?"),
                                      {key, itemId});
    return count && count->toLongLong() != 0;
}

void writeKey(db::Database &db, const QString &key, const QString &itemId)
{
    db.execute(QStringLiteral("UPDATE items SET cite_key = ?, updated_at = ? WHERE id = ?"),
               {key, catalogTimestamp(), itemId});
}

} // namespace

void assignCiteKeyIfMissing(db::Database &db, const QString &itemId)
{
    const auto item = db.fetchOne(QStringLiteral("SELECT title, author, cite_key FROM items WHERE id = ?"), {itemId});
    if (!item)
        return;
    if (!item->text(QStringLiteral("cite_key")).isEmpty())
        return;

    QString base;
    const auto citation = db.fetchOne(QStringLiteral("SELECT csl_json, year FROM citations WHERE item_id = ?"), {itemId});
    if (citation) {
        if (const auto csl = cslItemFromJsonText(citation->text(QStringLiteral("csl_json")).toUtf8()))
            base = citeKeyBase(*csl);
        else
            base = citeKeyBase(item->text(QStringLiteral("author")), item->optText(QStringLiteral("title")),
                               citation->optInt64(QStringLiteral("year")));
    } else {
        base = citeKeyBase(item->text(QStringLiteral("author")), item->optText(QStringLiteral("title")), std::nullopt);
    }
    if (base.isEmpty())
        return;

    QString candidate = base;
    for (int attempt = 0; attempt < 26; ++attempt) {
        if (!keyTaken(db, candidate, itemId))
            break;
        candidate = base + QChar(u'a' + char16_t(attempt));
    }
    writeKey(db, candidate, itemId);
}

void setCiteKey(db::Database &db, const QString &key, const QString &itemId)
{
    if (keyTaken(db, key, itemId))
        throw CiteKeyError::duplicateKey(key);
    writeKey(db, key, itemId);
}

} // namespace vesk

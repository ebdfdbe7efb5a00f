#include "library/support/PersonNames.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace vesk {

namespace {

// Lower-case words that sit between the given and the family name.
const QSet<QString> &particles()
{
    static const QSet<QString> words{
        QStringLiteral("von"), QStringLiteral("van"), QStringLiteral("de"),  QStringLiteral("del"),
        QStringLiteral("della"), QStringLiteral("der"), QStringLiteral("di"), QStringLiteral("du"),
        QStringLiteral("el"),  QStringLiteral("la"),  QStringLiteral("le"),  QStringLiteral("lo"),
        QStringLiteral("ten"), QStringLiteral("ter"), QStringLiteral("den"), QStringLiteral("het"),
        QStringLiteral("dos"), QStringLiteral("das"), QStringLiteral("do"),  QStringLiteral("da"),
        QStringLiteral("af"),  QStringLiteral("av"),  QStringLiteral("zu"),  QStringLiteral("des"),
        QStringLiteral("al"),  QStringLiteral("bin"), QStringLiteral("ibn"), QStringLiteral("y"),
        QStringLiteral("e"),   QStringLiteral("st."), QStringLiteral("le")};
    return words;
}

// Words that make a name an organisation's.
const QSet<QString> &organisationWords()
{
    static const QSet<QString> words{
        QStringLiteral("group"),      QStringLiteral("team"),        QStringLiteral("project"),
        QStringLiteral("university"), QStringLiteral("universität"), QStringLiteral("université"),
        QStringLiteral("institute"),  QStringLiteral("institut"),    QStringLiteral("society"),
        QStringLiteral("association"), QStringLiteral("inc"),        QStringLiteral("inc."),
        QStringLiteral("ltd"),        QStringLiteral("ltd."),        QStringLiteral("llc"),
        QStringLiteral("gmbh"),       QStringLiteral("corporation"), QStringLiteral("corp."),
        QStringLiteral("company"),    QStringLiteral("committee"),   QStringLiteral("consortium"),
        QStringLiteral("foundation"), QStringLiteral("laboratory"),  QStringLiteral("laboratories"),
        QStringLiteral("department"), QStringLiteral("center"),      QStringLiteral("centre"),
        QStringLiteral("council"),    QStringLiteral("agency"),      QStringLiteral("office"),
        QStringLiteral("press"),      QStringLiteral("collaboration"), QStringLiteral("organization"),
        QStringLiteral("organisation"), QStringLiteral("network"),   QStringLiteral("school"),
        QStringLiteral("college"),    QStringLiteral("ministry"),    QStringLiteral("board"),
        QStringLiteral("contributors"), QStringLiteral("authors"),   QStringLiteral("developers"),
        QStringLiteral("staff"),      QStringLiteral("editors"),     QStringLiteral("publishing")};
    return words;
}

bool isSuffix(const QString &text)
{
    static const QSet<QString> words{QStringLiteral("jr"),  QStringLiteral("jr."), QStringLiteral("sr"),
                                     QStringLiteral("sr."), QStringLiteral("ii"),  QStringLiteral("iii"),
                                     QStringLiteral("iv"),  QStringLiteral("phd"), QStringLiteral("ph.d.")};
    return words.contains(text.trimmed().toLower());
}

QStringList wordsOf(const QString &text) { return text.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

bool startsLower(const QString &word)
{
    for (const QChar c : word)
        if (c.isLetter())
            return c.isLower();
    return false;
}

bool hasDigit(const QString &word)
{
    for (const QChar c : word)
        if (c.isDigit())
            return true;
    return false;
}

// "J.", "J.-P.", "JR" (initials written together).
bool isInitials(const QString &word)
{
    static const QRegularExpression pattern(QStringLiteral("^(?:\\p{Lu}\\.?-?)+$"));
    return word.size() <= 8 && pattern.match(word).hasMatch();
}

bool allInitials(const QString &part)
{
    const QStringList words = wordsOf(part);
    return !words.isEmpty() && std::all_of(words.cbegin(), words.cend(), isInitials);
}

// Whether a word can be part of a person's given or family name.
bool personWord(const QString &word)
{
    if (hasDigit(word) || startsLower(word) || organisationWords().contains(word.toLower()))
        return false;
    for (const QChar c : word)
        if (c.isLetter())
            return true;
    return false;
}

// An all-capital word of several letters alone is an acronym (an
// organisation), not a person.
bool isAcronym(const QString &word)
{
    qsizetype letters = 0;
    for (const QChar c : word) {
        if (!c.isLetter())
            continue;
        if (!c.isUpper())
            return false;
        ++letters;
    }
    return letters >= 2;
}

PersonName literalName(const QString &text)
{
    PersonName name;
    name.literal = text.trimmed();
    return name;
}

// The family part of "von Last": leading lower-case particles, then the
// family name. Nothing when the words do not read so.
std::optional<PersonName> familyPart(const QStringList &words)
{
    PersonName name;
    QStringList particle;
    qsizetype i = 0;
    while (i < words.size() - 1 && particles().contains(words.at(i).toLower()) && startsLower(words.at(i)))
        particle << words.at(i++);
    const QStringList rest = words.mid(i);
    if (rest.isEmpty() || rest.size() > 3 || !std::all_of(rest.cbegin(), rest.cend(), personWord))
        return std::nullopt;
    name.particle = particle.join(QLatin1Char(' '));
    name.family = rest.join(QLatin1Char(' '));
    return name;
}

// "First von Last": the last word is the family name, lower-case particles
// before it stay with it.
std::optional<PersonName> naturalOrder(const QString &text)
{
    const QStringList words = wordsOf(text);
    if (words.isEmpty() || words.size() > 8)
        return std::nullopt;
    if (words.size() == 1) {
        if (!personWord(words.front()) || isAcronym(words.front()))
            return std::nullopt;
        PersonName name;
        name.family = words.front(); // one name only
        return name;
    }
    qsizetype last = words.size() - 1;
    qsizetype firstParticle = last;
    while (firstParticle > 1 && particles().contains(words.at(firstParticle - 1).toLower())
           && startsLower(words.at(firstParticle - 1)))
        --firstParticle;
    const QStringList given = words.mid(0, firstParticle);
    if (!std::all_of(given.cbegin(), given.cend(), personWord) || !personWord(words.at(last)))
        return std::nullopt;
    PersonName name;
    name.given = given.join(QLatin1Char(' '));
    name.particle = words.mid(firstParticle, last - firstParticle).join(QLatin1Char(' '));
    name.family = words.at(last);
    return name;
}

// "von Last, First" and "von Last, Jr, First".
std::optional<PersonName> invertedOrder(const QString &family, const QString &given, const QString &suffix = {})
{
    std::optional<PersonName> name = familyPart(wordsOf(family));
    const QStringList givenWords = wordsOf(given);
    if (!name || givenWords.isEmpty() || givenWords.size() > 4
        || !std::all_of(givenWords.cbegin(), givenWords.cend(), personWord))
        return std::nullopt;
    name->given = givenWords.join(QLatin1Char(' '));
    name->suffix = suffix.trimmed();
    return name;
}

// One piece between list separators; it may hold commas.
QList<PersonName> readPiece(const QString &piece)
{
    QStringList parts;
    for (const QString &part : piece.split(QLatin1Char(',')))
        if (const QString trimmed = part.trimmed(); !trimmed.isEmpty())
            parts << trimmed;
    if (parts.isEmpty())
        return {};
    if (parts.size() == 1) {
        const std::optional<PersonName> name = naturalOrder(parts.front());
        return {name ? *name : literalName(parts.front())};
    }
    if (parts.size() == 2 && isSuffix(parts.at(1))) {
        std::optional<PersonName> name = naturalOrder(parts.front());
        if (name && !name->given.isEmpty()) {
            name->suffix = parts.at(1);
            return {*name};
        }
    }
    if (parts.size() == 3 && isSuffix(parts.at(1))) {
        if (const std::optional<PersonName> name = invertedOrder(parts.at(0), parts.at(2), parts.at(1)))
            return {*name};
    }
    auto multiWord = [](const QString &part) { return wordsOf(part).size() >= 2 && !allInitials(part); };
    // Commas between names of two or more words: a list in natural order,
    // where an organisation among the people is a name of its own
    // ("Frank Mittelbach, LaTeX Project").
    if (std::all_of(parts.cbegin(), parts.cend(), multiWord)) {
        QList<PersonName> people;
        bool anyPerson = false;
        for (const QString &part : parts) {
            const std::optional<PersonName> name = naturalOrder(part);
            anyPerson = anyPerson || name.has_value();
            people << (name ? *name : literalName(part));
        }
        if (!anyPerson)
            return {literalName(piece)};
        return people;
    }
    // "Family, Given" once, or pairs of them ("Roe, J., Doe, A.").
    if (parts.size() % 2 == 0) {
        QList<PersonName> people;
        for (qsizetype i = 0; i < parts.size(); i += 2) {
            const std::optional<PersonName> name = invertedOrder(parts.at(i), parts.at(i + 1));
            if (!name)
                return {literalName(piece)};
            people << *name;
        }
        return people;
    }
    return {literalName(piece)};
}

QString cleaned(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        const bool control = category == QChar::Other_Control || category == QChar::Other_Format
                             || category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        out += control || c.isSpace() ? QChar(u' ') : c;
    }
    // E-mail and web addresses, with what wraps them, and file paths.
    static const QRegularExpression addresses(QStringLiteral(
        "[<(\\[]?\\s*(?:mailto:)?[\\w.+-]+@[\\w-]+(?:\\.[\\w-]+)+\\s*[>)\\]]?"
        "|[<(\\[]?\\s*(?:https?|ftp|file)://\\S*\\s*[>)\\]]?"
        "|(?<![\\w.])(?:~?/|[A-Za-z]:\\\\)\\S*"));
    out.replace(addresses, QStringLiteral(" "));
    // What is not a name: angle-bracketed text (an address written out),
    // typesetting leftovers in square brackets ("[5pt]"), a remark in
    // parentheses; "(and Chris Rowley)" goes on with the list.
    static const QRegularExpression angled(QStringLiteral("<[^<>]*>"));
    static const QRegularExpression bracketed(QStringLiteral("\\[[^\\[\\]]*\\]"));
    static const QRegularExpression listInParentheses(QStringLiteral("\\(\\s*(?:and|&)\\s+([^()]*)\\)"),
                                                      QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression remark(QStringLiteral("\\([^()]*\\)"));
    out.replace(angled, QStringLiteral(" "));
    out.replace(bracketed, QStringLiteral(" "));
    out.replace(listInParentheses, QStringLiteral(" and \\1"));
    out.replace(remark, QStringLiteral(" "));
    static const QRegularExpression etAl(QStringLiteral("(?<!\\w)et\\.?\\s+al\\.?(?!\\w)"),
                                         QRegularExpression::CaseInsensitiveOption);
    out.replace(etAl, QStringLiteral(" "));
    return out.simplified();
}

bool isOthers(const QString &piece)
{
    const QString lower = piece.trimmed().toLower();
    return lower == QLatin1String("others") || lower == QLatin1String("et al.") || lower == QLatin1String("et al");
}

} // namespace

QList<PersonName> splitPersonNames(const QString &authorText)
{
    const QString text = cleaned(authorText);
    if (text.isEmpty())
        return {};
    static const QRegularExpression conjunction(QStringLiteral("\\s+and\\s+|\\s*&\\s*"),
                                                QRegularExpression::CaseInsensitiveOption);
    auto trimmedPiece = [](QString piece) {
        piece = piece.trimmed();
        while (piece.endsWith(QLatin1Char(',')))
            piece.chop(1);
        while (piece.startsWith(QLatin1Char(',')))
            piece.remove(0, 1);
        return piece.trimmed();
    };
    QList<PersonName> people;
    for (const QString &part : text.split(QLatin1Char(';'))) {
        QList<PersonName> group;
        bool unreadable = false;
        int pieces = 0;
        for (const QString &each : part.split(conjunction)) {
            const QString piece = trimmedPiece(each);
            if (piece.isEmpty() || isOthers(piece))
                continue;
            ++pieces;
            for (const PersonName &name : readPiece(piece)) {
                // A fragment such as "Noble, Inc." is part of a larger name.
                unreadable = unreadable || name.literal.contains(QLatin1Char(','));
                group << name;
            }
        }
        // "Barnes and Noble, Inc." is one name, not a person and a rest;
        // "American Mathematical Society and Boris Veytsman" stays two.
        if (unreadable && pieces > 1) {
            const QString whole = trimmedPiece(part);
            group = {literalName(whole)};
        }
        people << group;
    }
    return people;
}

} // namespace vesk

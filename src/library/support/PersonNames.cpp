#include "library/support/PersonNames.h"

#include <QHash>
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
        QStringLiteral("staff"),      QStringLiteral("editors"),     QStringLiteral("publishing"),
        QStringLiteral("division"),   QStringLiteral("faculty"),     QStringLiteral("dept."),
        QStringLiteral("dept"),       QStringLiteral("dpt."),        QStringLiteral("dpt"),
        QStringLiteral("univ."),      QStringLiteral("universidad"), QStringLiteral("universidade"),
        QStringLiteral("università"), QStringLiteral("universiteit"), QStringLiteral("hochschule"),
        QStringLiteral("fakultät"),   QStringLiteral("lab"),         QStringLiteral("labs")};
    return words;
}

// Particles that may be written capitalised between a given and a family
// name ("Bruno Le Floch", "Roberto Di Cosmo", "Jean de La Fontaine").
bool capitalisedParticle(const QString &word)
{
    static const QSet<QString> words{
        QStringLiteral("le"),  QStringLiteral("la"),  QStringLiteral("de"),  QStringLiteral("di"),
        QStringLiteral("da"),  QStringLiteral("du"),  QStringLiteral("del"), QStringLiteral("della"),
        QStringLiteral("des"), QStringLiteral("dos"), QStringLiteral("van"), QStringLiteral("von"),
        QStringLiteral("der"), QStringLiteral("den"), QStringLiteral("ten"), QStringLiteral("ter"),
        QStringLiteral("lo"),  QStringLiteral("st.")};
    return words.contains(word.toLower());
}

// Words after an organisation's word that show an affiliation goes on
// ("Dpt. of Mathematics", "Institute for …").
bool affiliationConnector(const QString &word)
{
    static const QSet<QString> words{QStringLiteral("of"),  QStringLiteral("for"), QStringLiteral("in"),
                                     QStringLiteral("at"),  QStringLiteral("and"), QStringLiteral("für"),
                                     QStringLiteral("de"),  QStringLiteral("di"),  QStringLiteral("du"),
                                     QStringLiteral("der"), QStringLiteral("des"), QStringLiteral("&")};
    return words.contains(word.toLower());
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

// In the family-first form the comma says which part is which, so a word
// may hold digits ("Last5, First5"), though not be only digits.
bool invertedWord(const QString &word)
{
    if (personWord(word))
        return true;
    if (startsLower(word) || organisationWords().contains(word.toLower()))
        return false;
    bool letter = false;
    for (const QChar c : word) {
        if (c.isLetter())
            letter = true;
        else if (!c.isDigit() && c != u'.' && c != u'-' && c != u'\'')
            return false;
    }
    return letter;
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
    if (rest.isEmpty() || rest.size() > 3 || !std::all_of(rest.cbegin(), rest.cend(), invertedWord))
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
    // Particles stay with the family name, lower-case ones anywhere before
    // it, capitalised ones ("Le", "Di") only in the run that reaches it.
    bool capitalisedRun = true;
    while (firstParticle > 1) {
        const QString &word = words.at(firstParticle - 1);
        const bool lower = particles().contains(word.toLower()) && startsLower(word);
        const bool capital = capitalisedRun && !startsLower(word) && capitalisedParticle(word);
        if (!lower && !capital)
            break;
        capitalisedRun = capitalisedRun && capital;
        --firstParticle;
    }
    const QStringList given = words.mid(0, firstParticle);
    if (!std::all_of(given.cbegin(), given.cend(), personWord) || !personWord(words.at(last)))
        return std::nullopt;
    PersonName name;
    name.given = given.join(QLatin1Char(' '));
    const QStringList particleWords = words.mid(firstParticle, last - firstParticle);
    // "de La": the lower-case part is dropped in a family-first form, the
    // capitalised part is not.
    qsizetype lowerRun = 0;
    while (lowerRun < particleWords.size() && startsLower(particleWords.at(lowerRun)))
        ++lowerRun;
    if (lowerRun > 0 && lowerRun < particleWords.size()) {
        name.droppingParticle = particleWords.mid(0, lowerRun).join(QLatin1Char(' '));
        name.particle = particleWords.mid(lowerRun).join(QLatin1Char(' '));
    } else {
        name.particle = particleWords.join(QLatin1Char(' '));
    }
    name.family = words.at(last);
    return name;
}

// "von Last, First" and "von Last, Jr, First".
std::optional<PersonName> invertedOrder(const QString &family, const QString &given, const QString &suffix = {})
{
    std::optional<PersonName> name = familyPart(wordsOf(family));
    const QStringList givenWords = wordsOf(given);
    if (!name || givenWords.isEmpty() || givenWords.size() > 4
        || !std::all_of(givenWords.cbegin(), givenWords.cend(), invertedWord))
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

// Where a TeX line break stood: the next line of an author's entry.
constexpr QChar kLineBreak(0xE000);

// The words of a comma part up to an affiliation written straight after
// the name ("Robert Marík Dpt. of Mathematics …"): an organisation's word
// after two or more name words that goes on as an affiliation does. The
// part as it is when it holds none.
std::optional<QString> personBeforeAffiliation(const QString &part)
{
    const QStringList words = wordsOf(part);
    for (qsizetype k = 2; k + 1 < words.size(); ++k) {
        const QString lower = words.at(k).toLower();
        if (!organisationWords().contains(lower))
            continue;
        bool goesOn = lower.endsWith(QLatin1Char('.')) || affiliationConnector(words.at(k + 1));
        for (qsizetype later = k + 1; !goesOn && later < words.size(); ++later)
            goesOn = organisationWords().contains(words.at(later).toLower());
        if (!goesOn)
            return std::nullopt;
        QStringList person = words.mid(0, k);
        if (person.size() > 3) {
            // Given name, initials and particles, one family name; the
            // words after it name the organisation ("… Mendel University").
            qsizetype end = 1;
            while (end < person.size() - 1
                   && (isInitials(person.at(end)) || particles().contains(person.at(end).toLower())))
                ++end;
            person = person.mid(0, end + 1);
        }
        const std::optional<PersonName> name = naturalOrder(person.join(QLatin1Char(' ')));
        if (!name || name->given.isEmpty())
            return std::nullopt;
        return person.join(QLatin1Char(' '));
    }
    return std::nullopt;
}

// Whether a comma part starts another person: two or more words that
// read as a name before any line break.
bool startsPerson(const QString &part)
{
    const QString head = part.section(kLineBreak, 0, 0);
    const std::optional<PersonName> name = naturalOrder(head.trimmed());
    return name && !name->given.isEmpty();
}

// One piece between list separators without its affiliations: the lines
// after a TeX line break and an affiliation after a name, up to the comma
// part that starts the next person. A line break with nothing before it
// in its part was only spacing between names.
QString withoutAffiliations(const QString &piece)
{
    QStringList kept;
    bool inAffiliation = false;
    bool afterPerson = false;
    for (QString part : piece.split(QLatin1Char(','))) {
        if (inAffiliation && !startsPerson(part))
            continue;
        inAffiliation = false;
        // "Ada Lune, Dept. of Physics, …": an affiliation as the part after
        // a person (an organisation named alone, "LaTeX Project", stays).
        if (const QStringList words = wordsOf(part); afterPerson && words.size() >= 2
            && organisationWords().contains(words.front().toLower())
            && (words.front().endsWith(QLatin1Char('.')) || affiliationConnector(words.at(1)))) {
            inAffiliation = true;
            continue;
        }
        afterPerson = startsPerson(part);
        for (qsizetype at = part.indexOf(kLineBreak); at >= 0; at = part.indexOf(kLineBreak)) {
            if (part.left(at).trimmed().isEmpty()) {
                part.remove(at, 1);
                continue;
            }
            part = part.left(at);
            inAffiliation = true;
        }
        if (const std::optional<QString> person = personBeforeAffiliation(part)) {
            part = *person;
            inAffiliation = true;
        }
        kept << part;
    }
    return kept.join(QLatin1Char(','));
}

// TeX's accent commands as the letters they make ("Sch\"opf", "Fran\c{c}ois").
QString withTeXAccents(QString text)
{
    static const QRegularExpression accent(QStringLiteral(R"(\\(['"`^~=.])\s*\{?([A-Za-z])\}?|\\([cvuHkr])(?:\{([A-Za-z])\}|\s+([A-Za-z])))"));
    static const QHash<QChar, QChar> marks{
        {u'\'', QChar(0x0301)}, {u'"', QChar(0x0308)}, {u'`', QChar(0x0300)}, {u'^', QChar(0x0302)},
        {u'~', QChar(0x0303)},  {u'=', QChar(0x0304)}, {u'.', QChar(0x0307)}, {u'c', QChar(0x0327)},
        {u'v', QChar(0x030C)},  {u'u', QChar(0x0306)}, {u'H', QChar(0x030B)}, {u'k', QChar(0x0328)},
        {u'r', QChar(0x030A)}};
    if (!text.contains(QLatin1Char('\\')))
        return text;
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = accent.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(from, match.capturedStart() - from);
        const QString command = match.captured(1).isEmpty() ? match.captured(3) : match.captured(1);
        QString letter = match.captured(2);
        if (letter.isEmpty())
            letter = match.captured(4).isEmpty() ? match.captured(5) : match.captured(4);
        out += (letter + marks.value(command.front())).normalized(QString::NormalizationForm_C);
        from = match.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

// What TeX leaves in an author line it wrote into the metadata.
QString withoutTeX(QString text)
{
    static const QRegularExpression texAnd(QStringLiteral(R"(\\and(?![A-Za-z]))"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression texBreak(QStringLiteral(
        R"(\\\\\*?\s*(?:\[[^\[\]]*\])?)"
        R"(|\\(?:newline|linebreak|par|cr)(?![A-Za-z]))"
        R"(|\[\s*[-+]?\d*\.?\d+\s*(?:pt|ex|em|cm|mm|in|bp|pc|sp|dd|cc|mu|baselineskip)\s*\])"));
    static const QRegularExpression texNote(
        QStringLiteral(R"(\\(?:thanks|footnote|footnotemark|textsuperscript|inst|email|affil|affiliation)\s*(?:\{[^{}]*\})?)"));
    static const QRegularExpression texMath(QStringLiteral(R"(\$[^$]*\$)"));
    static const QRegularExpression texCommand(QStringLiteral(R"(\\[A-Za-z]+\*?|\\[^A-Za-z\s])"));
    text = withTeXAccents(text);
    text.replace(texAnd, QStringLiteral(" and "));
    text.replace(texBreak, QString(kLineBreak));
    text.replace(texNote, QStringLiteral(" "));
    text.replace(texMath, QStringLiteral(" "));
    text.replace(texCommand, QString());
    text.remove(QLatin1Char('{'));
    text.remove(QLatin1Char('}'));
    text.replace(QLatin1Char('~'), QLatin1Char(' '));
    return text;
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
    out = withoutTeX(out);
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
            const QString piece = trimmedPiece(withoutAffiliations(each));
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

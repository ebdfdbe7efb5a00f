/*
 * Renders a CSL item as one bibliography line in APA, MLA or Chicago form. Each style function
 * collects finished elements (authors, title, source), each with its own punctuation, and joins
 * them with single spaces, so a missing part leaves no gap. Author lists are built name by name
 * through formatAPAName or formatListName and then joined by the rules of the style. Italics are
 * written as asterisks around the text. The functions share no state and work only on their
 * arguments.
 */
#include "citations/ReferenceFormatter.h"

#include "citations/CitationText.h"

#include <QStringList>

namespace vesk {

namespace {

// Avoids a doubled period when the list already ends in one, as with an initial or "Jr."; "et al"
// gets its period here.
QString withClosingPeriod(const QString &names)
{
    return names.endsWith(QLatin1Char('.')) ? names : names + QLatin1Char('.');
}

using citations::familyText;
using citations::yearText;

// A name in a CJK script is written family name then given name with nothing
// between them, in every style and position: "王小明", never "王, 小明" or
// "王 小.".
QString cjkNameText(const CSLName &n)
{
    QString out = familyText(n) + *n.given;
    if (isSet(n.suffix))
        out += QStringLiteral(", ") + *n.suffix;
    return out;
}

// "all but the last joined by ', ', then <conjunction> and the last"
QString serialList(const QStringList &names, const QString &lastSeparator)
{
    if (names.size() == 1)
        return names.first();
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + lastSeparator + names.last();
}

// Passes each name's index on, since formatListName writes the first name differently from the
// rest. A count larger than the list is harmless because the loop also stops at its end.
QStringList listNames(const QList<CSLName> &names, qsizetype count)
{
    QStringList out;
    for (qsizetype i = 0; i < count && i < names.size(); ++i)
        out << formatListName(names[i], i);
    return out;
}

QString italic(const QString &text)
{
    return QLatin1Char('*') + text + QLatin1Char('*');
}

// The period goes inside the closing quote, so callers must not add another.
QString quotedTitle(const QString &title)
{
    return QLatin1Char('"') + title + QStringLiteral(".\"");
}

} // namespace

// The order of the tests matters: a literal is returned untouched, with no initial or suffix, and
// a CJK name must be caught before its given name is cut to an initial. Family "Smith", given
// "John" and suffix "Jr." give "Smith J., Jr.".
QString formatAPAName(const CSLName &n)
{
    if (isSet(n.literal))
        return *n.literal;
    if (citations::isCJKName(n))
        return cjkNameText(n);
    QString out = familyText(n);
    if (isSet(n.given)) {
        // No stray leading space when the name has no family part.
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += firstCharacter(*n.given) + QLatin1Char('.');
    }
    if (isSet(n.suffix))
        out += QStringLiteral(", ") + *n.suffix;
    return out;
}

// Only the name at position 0 is turned round for sorting: "Smith, John". Later positions use
// fullName(). Collecting the pieces first means a name with one part gets no stray comma.
QString formatListName(const CSLName &n, qsizetype position)
{
    if (isSet(n.literal))
        return *n.literal;
    if (citations::isCJKName(n))
        return cjkNameText(n);
    if (position > 0)
        return n.fullName();
    QStringList pieces;
    const QString family = familyText(n);
    if (!family.isEmpty())
        pieces << family;
    if (isSet(n.given))
        pieces << *n.given;
    QString out = pieces.join(QStringLiteral(", "));
    if (isSet(n.suffix))
        out += QStringLiteral(", ") + *n.suffix;
    return out;
}

// Two names are joined by " & " without a comma, so they bypass serialList, which would write "A,
// & B". The result already has its closing period, unlike the MLA and Chicago lists.
QString formatAPAAuthors(const QList<CSLName> &names)
{
    if (names.isEmpty())
        return {};
    QStringList formatted;
    for (const CSLName &n : names)
        formatted << formatAPAName(n);
    const QString list = formatted.size() == 2 ? formatted[0] + QStringLiteral(" & ") + formatted[1]
                                               : serialList(formatted, QStringLiteral(", & "));
    return withClosingPeriod(list);
}

// Up to three names are written out; from four on just the first appears, followed by "et al". The
// list is returned without a closing period, which authorAndTitleElements adds.
QString formatMLAAuthors(const QList<CSLName> &names)
{
    if (names.isEmpty())
        return {};
    if (names.size() >= 4)
        return formatListName(names.first(), 0) + QStringLiteral(", et al");
    const QStringList formatted = listNames(names, names.size());
    if (formatted.size() == 2)
        return formatted[0] + QStringLiteral(", and ") + formatted[1];
    return serialList(formatted, QStringLiteral(", and "));
}

// Ten names are all listed, while eleven or more are cut to the first seven and "et al": a list of
// twelve shows seven. As with MLA, the closing period is left to authorAndTitleElements.
QString formatChicagoAuthors(const QList<CSLName> &names)
{
    if (names.isEmpty())
        return {};
    if (names.size() >= 11)
        return listNames(names, 7).join(QStringLiteral(", ")) + QStringLiteral(", et al");
    const QStringList formatted = listNames(names, names.size());
    if (formatted.size() == 2)
        return formatted[0] + QStringLiteral(", and ") + formatted[1];
    return serialList(formatted, QStringLiteral(", and "));
}

// The publisher is used only when there is no container. The issue is nested under the volume
// because it is written in brackets right behind it; without a volume it is left out. Volume 12,
// issue 3 and pages 45-67 give "*Journal*, *12*(3), 45-67." The DOI comes last and gets no period,
// which would read as part of the link.
QString formatAPA(const CSLItem &item)
{
    QStringList elements;
    const auto authors = item.authors().value_or(QList<CSLName>());
    if (!authors.isEmpty())
        elements << formatAPAAuthors(authors);
    const QString year = yearText(item);
    if (!year.isEmpty())
        elements << QLatin1Char('(') + year + QStringLiteral(").");
    if (const auto title = item.title())
        elements << *title + QLatin1Char('.');
    if (const auto container = item.containerTitle()) {
        QString e = italic(*container);
        if (const auto volume = item.volume()) {
            e += QStringLiteral(", ") + italic(*volume);
            if (const auto issue = item.issue())
                e += QLatin1Char('(') + *issue + QLatin1Char(')');
        }
        if (const auto pages = item.page())
            e += QStringLiteral(", ") + *pages;
        elements << e + QLatin1Char('.');
    } else if (const auto publisher = item.publisher()) {
        elements << *publisher + QLatin1Char('.');
    }
    if (const auto doi = item.doi())
        elements << QLatin1String(kDOIResolverBase) + *doi;
    return elements.join(QLatin1Char(' '));
}

namespace {

// Elements 1 and 2 of MLA and Chicago are the same.
void authorAndTitleElements(const CSLItem &item, const QString &authorList, QStringList &elements)
{
    // Tests for an empty list first, because withClosingPeriod would turn it into a lone period.
    if (!authorList.isEmpty())
        elements << withClosingPeriod(authorList);
    // The container decides how the title looks: a work inside a larger one is quoted and leaves
    // the italics to the container, while a work that stands alone is in italics itself.
    if (const auto title = item.title())
        elements << (item.containerTitle() ? quotedTitle(*title) : italic(*title) + QLatin1Char('.'));
}

} // namespace

// Details are gathered in a list and joined, so any of them can be missing without leaving a
// double comma. A full set gives "*Journal*, vol. 12, no. 3, 2017, pp. 45-67." In the publisher
// form the year follows the publisher after a comma.
QString formatMLA(const CSLItem &item)
{
    QStringList elements;
    authorAndTitleElements(item, formatMLAAuthors(item.authors().value_or(QList<CSLName>())), elements);
    const QString year = yearText(item);
    if (const auto container = item.containerTitle()) {
        QStringList pieces;
        if (const auto v = item.volume())
            pieces << QStringLiteral("vol. ") + *v;
        if (const auto i = item.issue())
            pieces << QStringLiteral("no. ") + *i;
        if (!year.isEmpty())
            pieces << year;
        if (const auto p = item.page())
            pieces << QStringLiteral("pp. ") + *p;
        QString e = italic(*container);
        if (!pieces.isEmpty())
            e += QStringLiteral(", ") + pieces.join(QStringLiteral(", "));
        elements << e + QLatin1Char('.');
    } else if (const auto publisher = item.publisher()) {
        elements << *publisher + (year.isEmpty() ? QString() : QStringLiteral(", ") + year) + QLatin1Char('.');
    }
    return elements.join(QLatin1Char(' '));
}

// Here each detail brings its own leading separator, so they are appended in a fixed order and not
// joined: "*Journal* 12, no. 3 (2017): 45-67."
QString formatChicago(const CSLItem &item)
{
    QStringList elements;
    authorAndTitleElements(item, formatChicagoAuthors(item.authors().value_or(QList<CSLName>())), elements);
    const QString year = yearText(item);
    if (const auto container = item.containerTitle()) {
        QString e = italic(*container);
        if (const auto v = item.volume())
            e += QLatin1Char(' ') + *v;
        if (const auto i = item.issue())
            e += QStringLiteral(", no. ") + *i;
        if (!year.isEmpty())
            e += QStringLiteral(" (") + year + QLatin1Char(')');
        if (const auto p = item.page())
            e += QStringLiteral(": ") + *p;
        elements << e + QLatin1Char('.');
    } else if (const auto publisher = item.publisher()) {
        // The place is written only in front of a publisher, as in "London: Publisher, 2017."
        QString e;
        if (const auto place = item.publisherPlace())
            e = *place + QStringLiteral(": ");
        e += *publisher;
        if (!year.isEmpty())
            e += QStringLiteral(", ") + year;
        elements << e + QLatin1Char('.');
    }
    return elements.join(QLatin1Char(' '));
}

} // namespace vesk

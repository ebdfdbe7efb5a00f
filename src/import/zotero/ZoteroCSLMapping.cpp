/*
 * Turns one Zotero item, its fields and its creators into a CSL item, driven by three lookup
 * tables. buildCSLItem sets the type, copies the fields, lets the "extra" text fill gaps, and then
 * adds the creators by role. The order matters, because the extra text must come after the
 * ordinary fields and the author text is read from the finished item. Date fields go through
 * parseZoteroDate, which tells Zotero's stored form from freely typed text. The tables are built
 * on first use and only read after that.
 */
#include "import/zotero/ZoteroCSLMapping.h"

#include "citations/ReferenceService.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace vesk::zotero {

namespace {

// Flattens groups of Zotero names that share one CSL name into a hash with one entry per Zotero
// name. Names must not repeat across groups, since a later insert replaces the earlier value.
QHash<QString, QString> table(std::initializer_list<std::pair<QStringList, const char *>> groups)
{
    QHash<QString, QString> out;
    for (const auto &[names, csl] : groups) {
        for (const QString &name : names)
            out.insert(name, QString::fromLatin1(csl));
    }
    return out;
}

// Whole decimal integer with an optional sign, nothing else.
std::optional<qint64> wholeNumber(const QString &piece)
{
    int start = 0;
    if (piece.startsWith(QLatin1Char('+')) || piece.startsWith(QLatin1Char('-')))
        start = 1;
    // Rejects an empty piece and a lone sign, such as "+".
    if (piece.size() <= start)
        return std::nullopt;
    // toLongLong on its own would accept surrounding spaces, so the characters are checked first:
    // "12" passes, " 12" and "12a" do not.
    for (int i = start; i < piece.size(); ++i) {
        if (piece[i] < QLatin1Char('0') || piece[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    // Digits alone can still exceed 64 bits; then ok stays false and the piece counts as no
    // number.
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Checks count characters from position from. The bounds test comes before the index, so a text
// that is too short gives false.
bool isDigits(const QString &text, int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        if (i >= text.size() || text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

// "dddd-dd-dd" then a space or the end.
bool hasStoredDateForm(const QString &text)
{
    // The length test must stay first, as it protects the fixed positions 4 and 7; position 10 is
    // read only when the text is longer than ten characters.
    return text.size() >= 10 && isDigits(text, 0, 4) && text[4] == QLatin1Char('-') && isDigits(text, 5, 2)
           && text[7] == QLatin1Char('-') && isDigits(text, 8, 2) && (text.size() == 10 || text[10] == QLatin1Char(' '));
}

} // namespace

const QHash<QString, QString> &zoteroItemTypeToCSL()
{
    // A function-local static is built once, even when several threads arrive together, and the
    // returned reference stays valid for the rest of the program. Lookups are case-sensitive.
    static const QHash<QString, QString> map = table({
        {{QStringLiteral("journalArticle")}, "article-journal"},
        {{QStringLiteral("book")}, "book"},
        {{QStringLiteral("bookSection")}, "chapter"},
        {{QStringLiteral("conferencePaper")}, "paper-conference"},
        {{QStringLiteral("thesis")}, "thesis"},
        {{QStringLiteral("report")}, "report"},
        {{QStringLiteral("webpage")}, "webpage"},
        {{QStringLiteral("newspaperArticle")}, "article-newspaper"},
        {{QStringLiteral("magazineArticle")}, "article-magazine"},
        {{QStringLiteral("patent")}, "patent"},
        {{QStringLiteral("film"), QStringLiteral("videoRecording")}, "motion_picture"},
        {{QStringLiteral("artwork")}, "graphic"},
        {{QStringLiteral("document")}, "document"},
        {{QStringLiteral("letter"), QStringLiteral("email"), QStringLiteral("instantMessage")}, "personal_communication"},
        {{QStringLiteral("manuscript")}, "manuscript"},
        {{QStringLiteral("interview")}, "interview"},
        {{QStringLiteral("presentation")}, "speech"},
        {{QStringLiteral("map")}, "map"},
        {{QStringLiteral("statute")}, "legislation"},
        {{QStringLiteral("bill")}, "bill"},
        {{QStringLiteral("case")}, "legal_case"},
        {{QStringLiteral("hearing")}, "hearing"},
        {{QStringLiteral("encyclopediaArticle")}, "entry-encyclopedia"},
        {{QStringLiteral("dictionaryEntry")}, "entry-dictionary"},
        {{QStringLiteral("blogPost")}, "post-weblog"},
        {{QStringLiteral("forumPost")}, "post"},
        {{QStringLiteral("computerProgram")}, "software"},
        {{QStringLiteral("audioRecording"), QStringLiteral("podcast")}, "song"},
        {{QStringLiteral("tvBroadcast"), QStringLiteral("radioBroadcast")}, "broadcast"},
        {{QStringLiteral("preprint")}, "article"},
        {{QStringLiteral("standard")}, "standard"},
    });
    return map;
}

const QHash<QString, QString> &zoteroFieldToCSL()
{
    // Most targets are CSL variable names that buildCSLItem resolves to a field key. "issued",
    // "accessed" and "note" are compared there as literal text, so renaming one here means
    // changing its branch too.
    static const QHash<QString, QString> map = table({
        {{QStringLiteral("title")}, "title"},
        {{QStringLiteral("abstractNote")}, "abstract"},
        {{QStringLiteral("publicationTitle"), QStringLiteral("bookTitle"), QStringLiteral("proceedingsTitle"),
          QStringLiteral("encyclopediaTitle"), QStringLiteral("dictionaryTitle"), QStringLiteral("websiteTitle"),
          QStringLiteral("forumTitle"), QStringLiteral("blogTitle")},
         "container-title"},
        {{QStringLiteral("seriesTitle"), QStringLiteral("series")}, "collection-title"},
        {{QStringLiteral("volume")}, "volume"},
        {{QStringLiteral("issue")}, "issue"},
        {{QStringLiteral("pages")}, "page"},
        {{QStringLiteral("edition")}, "edition"},
        {{QStringLiteral("publisher")}, "publisher"},
        {{QStringLiteral("place")}, "publisher-place"},
        {{QStringLiteral("date")}, "issued"},
        {{QStringLiteral("accessDate")}, "accessed"},
        {{QStringLiteral("DOI")}, "DOI"},
        {{QStringLiteral("ISBN")}, "ISBN"},
        {{QStringLiteral("ISSN")}, "ISSN"},
        {{QStringLiteral("url")}, "URL"},
        {{QStringLiteral("language")}, "language"},
        {{QStringLiteral("shortTitle")}, "short-title"},
        {{QStringLiteral("journalAbbreviation")}, "journal-abbreviation"},
        {{QStringLiteral("numPages")}, "number-of-pages"},
        {{QStringLiteral("numberOfVolumes")}, "number-of-volumes"},
        {{QStringLiteral("section")}, "section"},
        {{QStringLiteral("thesisType"), QStringLiteral("reportType"), QStringLiteral("letterType"),
          QStringLiteral("manuscriptType"), QStringLiteral("mapType"), QStringLiteral("presentationType")},
         "genre"},
        {{QStringLiteral("artworkMedium")}, "medium"},
        {{QStringLiteral("reportNumber"), QStringLiteral("patentNumber"), QStringLiteral("billNumber"),
          QStringLiteral("codeNumber"), QStringLiteral("publicLawNumber"), QStringLiteral("documentNumber"),
          QStringLiteral("applicationNumber")},
         "number"},
        {{QStringLiteral("archiveLocation")}, "archive-location"},
        {{QStringLiteral("archive")}, "archive"},
        {{QStringLiteral("callNumber")}, "call-number"},
        {{QStringLiteral("rights")}, "note"},
    });
    return map;
}

const QHash<QString, QString> &zoteroCreatorTypeToCSL()
{
    // Several Zotero roles share "author", so their names end up in one list, in creator order.
    // buildCSLItem resolves the values with cslCreatorRoleByCSLName, and a value unknown to it
    // would drop the names of that role.
    static const QHash<QString, QString> map = table({
        {{QStringLiteral("author"), QStringLiteral("contributor"), QStringLiteral("inventor"), QStringLiteral("counsel"),
          QStringLiteral("programmer"), QStringLiteral("artist"), QStringLiteral("cartographer"),
          QStringLiteral("interviewee"), QStringLiteral("presenter"), QStringLiteral("sponsor"),
          QStringLiteral("cosponsor"), QStringLiteral("commenter"), QStringLiteral("wordsBy")},
         "author"},
        {{QStringLiteral("editor")}, "editor"},
        {{QStringLiteral("translator")}, "translator"},
        {{QStringLiteral("seriesEditor")}, "collection-editor"},
        {{QStringLiteral("bookAuthor")}, "container-author"},
        {{QStringLiteral("reviewedAuthor")}, "reviewed-author"},
        {{QStringLiteral("composer")}, "composer"},
        {{QStringLiteral("director")}, "director"},
        {{QStringLiteral("interviewer")}, "interviewer"},
        {{QStringLiteral("performer"), QStringLiteral("castMember")}, "performer"},
        {{QStringLiteral("producer")}, "producer"},
        {{QStringLiteral("recipient")}, "recipient"},
        {{QStringLiteral("scriptwriter")}, "script-writer"},
        {{QStringLiteral("guest")}, "guest"},
        {{QStringLiteral("podcaster")}, "host"},
        {{QStringLiteral("narrator")}, "narrator"},
        {{QStringLiteral("illustrator")}, "illustrator"},
        {{QStringLiteral("curator")}, "curator"},
        {{QStringLiteral("compiler")}, "compiler"},
        {{QStringLiteral("organizer")}, "organizer"},
    });
    return map;
}

// Tries the stored form first, then dash-separated numbers, and at last keeps the text as raw.
// "2021-03-04 March 4, 2021" gives 2021, 3, 4; "2021-3" gives 2021, 3; "March 2021" has no piece
// that is a whole number and stays raw.
CSLDate parseZoteroDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    // This test must come before the split: in "2021-03-04 March 4, 2021" the third piece would be
    // "04 March 4, 2021", which is no whole number, and the day would be lost.
    if (hasStoredDateForm(trimmed)) {
        const qint64 year = trimmed.left(4).toLongLong();
        const qint64 month = trimmed.mid(5, 2).toLongLong();
        const qint64 day = trimmed.mid(8, 2).toLongLong();
        if (year == 0) {
            // No year known: what the user typed is all there is.
            CSLDate date;
            // Position 10 is where the typed part begins: "0000-00-00 spring" gives the raw text
            // "spring". With nothing typed, the whole stored form is kept.
            const QString typed = trimmed.mid(10).trimmed();
            date.raw = typed.isEmpty() ? trimmed : typed;
            return date;
        }
        // A day without a month would land in the month's place.
        const std::optional<qint64> m = month > 0 ? std::optional<qint64>(month) : std::nullopt;
        // "2019-00-05" therefore gives the year alone, and "2019-03-00" gives year and month.
        const std::optional<qint64> d = m && day > 0 ? std::optional<qint64>(day) : std::nullopt;
        return CSLDate::fromParts(year, m, d);
    }
    QList<qint64> numbers;
    for (const QString &piece : trimmed.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        // Pieces that are no whole number are passed over, so "May-2020" yields the single number
        // 2020.
        if (const auto n = wholeNumber(piece))
            numbers.append(*n);
    }
    // A first number of 0 is not taken as a year; such a text falls through to raw, as does one
    // without numbers. An empty text ends as an empty raw date.
    if (!numbers.isEmpty() && numbers[0] >= 1) {
        // Numbers after the third are ignored.
        const std::optional<qint64> month = numbers.size() > 1 ? std::optional<qint64>(numbers[1]) : std::nullopt;
        const std::optional<qint64> day = numbers.size() > 2 ? std::optional<qint64>(numbers[2]) : std::nullopt;
        return CSLDate::fromParts(numbers[0], month, day);
    }
    CSLDate date;
    date.raw = trimmed;
    return date;
}

QString authorText(const CSLItem &item)
{
    QStringList names;
    // An item without an author list gives an empty text.
    for (const CSLName &name : item.authors().value_or(QList<CSLName>{}))
        names.append(name.citationName());
    return names.join(QStringLiteral(", "));
}

// Fields are applied in the order given. The result carries the extra text and the author text
// beside the item, so a caller need not derive them again.
BuiltCSLItem buildCSLItem(const ZoteroItem &item, const QList<ZoteroField> &fields, const QList<ZoteroCreator> &creators)
{
    BuiltCSLItem out;
    out.item = CSLItem(zoteroItemTypeToCSL().value(item.typeName, QStringLiteral("document")));
    CSLItem &csl = out.item;
    for (const ZoteroField &field : fields) {
        // The extra text is only remembered here. Applied inside the loop, it could fill a
        // variable that a later ordinary field should set.
        if (field.fieldName == QLatin1String("extra")) {
            out.extra = field.value;
            continue;
        }
        // constFind tells a missing name from a mapped one without adding an entry, and a field
        // without a mapping is skipped.
        const auto name = zoteroFieldToCSL().constFind(field.fieldName);
        if (name == zoteroFieldToCSL().cend())
            continue;
        // Notes are gathered, not replaced: with "A" already present, a value "B" gives "A", a
        // line break and "B". An empty old note adds no leading line break.
        if (*name == QLatin1String("note")) {
            const std::optional<QString> old = csl.note();
            // The old text was copied out just above, so writing the same field here does not
            // disturb it.
            csl.setField(old && !old->isEmpty() ? *old + QLatin1Char('\n') + field.value : field.value,
                         CSLFieldKey::note);
        } else if (*name == QLatin1String("issued")) {
            // The two dates have slots of their own that take a parsed CSLDate, so they bypass
            // setField.
            csl.issued = parseZoteroDate(field.value);
        } else if (*name == QLatin1String("accessed")) {
            csl.accessed = parseZoteroDate(field.value);
        } else if (const auto key = cslFieldKeyByCSLName(*name)) {
            // Reached only when the mapped name resolves to a field key; otherwise the value is
            // dropped.
            csl.setField(field.value, *key);
        }
    }
    // Runs after the field loop and before the creators are set.
    if (out.extra)
        ReferenceService::applyExtraFields(*out.extra, csl);

    // Works on a copy because the input is const. The stable sort keeps the given order for
    // creators with the same orderIndex.
    QList<ZoteroCreator> ordered = creators;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ZoteroCreator &a, const ZoteroCreator &b) { return a.orderIndex < b.orderIndex; });
    // Names are collected by CSL role first, because setCreators takes the whole list of a role at
    // once. An author with orderIndex 0 and a contributor with orderIndex 1 become one "author"
    // list in that order.
    std::map<QString, QList<CSLName>> byRole;
    for (const ZoteroCreator &creator : ordered) {
        CSLName name;
        name.family = creator.lastName;
        name.given = creator.firstName;
        byRole[zoteroCreatorTypeToCSL().value(creator.creatorType, QStringLiteral("author"))].append(name);
    }
    for (const auto &[role, names] : byRole) {
        if (const auto resolved = cslCreatorRoleByCSLName(role))
            csl.setCreators(names, *resolved);
    }
    // Must follow setCreators, or the text would miss the authors just added.
    out.authorText = authorText(csl);
    return out;
}

} // namespace vesk::zotero

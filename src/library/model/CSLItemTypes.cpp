/*
 * Ties every enum case to its texts through three constant tables and answers lookups in both
 * directions from them. Going from case to text indexes a table directly with the case's numeric
 * value; going from text to case searches a hash built from the same table on the first call. The
 * direct indexing is sound only while row order equals enum order, which the static_asserts check
 * when compiling. The lists of all cases are also built once from the rows, so row order is the
 * order that callers see.
 */
#include "library/model/CSLItemTypes.h"

#include <QHash>

#include <cstddef>
#include <type_traits>

namespace vesk {

namespace {

// The two texts differ only where the CSL name has a hyphen: containerTitle has raw
// "containerTitle" and csl "container-title". Both are read with fromLatin1, so they have to stay
// within Latin-1.
struct FieldRow { CSLFieldKey key; const char *raw; const char *csl; };
// The enum member is called role here, key in FieldRow and type in TypeRow; casesOf and the
// inCaseOrder getters depend on these names.
struct RoleRow { CSLCreatorRole role; const char *raw; const char *csl; };
// There is no separate CSL column because raw already is the CSL type name. It can't be derived
// from the case name, since CSL mixes hyphens and underscores: "article-journal" but
// "motion_picture".
struct TypeRow { CSLItemType type; const char *raw; const char *label; const char *symbol; };

// Rows are in case order: row i describes case i.
constexpr FieldRow kFieldRows[] = {
    {CSLFieldKey::title, "title", "title"},
    {CSLFieldKey::publisher, "publisher", "publisher"},
    {CSLFieldKey::volume, "volume", "volume"},
    {CSLFieldKey::issue, "issue", "issue"},
    {CSLFieldKey::page, "page", "page"},
    {CSLFieldKey::edition, "edition", "edition"},
    {CSLFieldKey::abstract, "abstract", "abstract"},
    {CSLFieldKey::DOI, "DOI", "DOI"},
    {CSLFieldKey::ISBN, "ISBN", "ISBN"},
    {CSLFieldKey::ISSN, "ISSN", "ISSN"},
    {CSLFieldKey::URL, "URL", "URL"},
    {CSLFieldKey::language, "language", "language"},
    {CSLFieldKey::number, "number", "number"},
    {CSLFieldKey::section, "section", "section"},
    {CSLFieldKey::genre, "genre", "genre"},
    {CSLFieldKey::note, "note", "note"},
    {CSLFieldKey::medium, "medium", "medium"},
    {CSLFieldKey::source, "source", "source"},
    {CSLFieldKey::dimensions, "dimensions", "dimensions"},
    {CSLFieldKey::scale, "scale", "scale"},
    {CSLFieldKey::annote, "annote", "annote"},
    {CSLFieldKey::status, "status", "status"},
    {CSLFieldKey::archive, "archive", "archive"},
    {CSLFieldKey::version, "version", "version"},
    {CSLFieldKey::authority, "authority", "authority"},
    {CSLFieldKey::containerTitle, "containerTitle", "container-title"},
    {CSLFieldKey::publisherPlace, "publisherPlace", "publisher-place"},
    {CSLFieldKey::shortTitle, "shortTitle", "short-title"},
    {CSLFieldKey::journalAbbreviation, "journalAbbreviation", "journal-abbreviation"},
    {CSLFieldKey::collectionTitle, "collectionTitle", "collection-title"},
    {CSLFieldKey::numberOfPages, "numberOfPages", "number-of-pages"},
    {CSLFieldKey::numberOfVolumes, "numberOfVolumes", "number-of-volumes"},
    {CSLFieldKey::eventTitle, "eventTitle", "event-title"},
    {CSLFieldKey::eventPlace, "eventPlace", "event-place"},
    {CSLFieldKey::originalTitle, "originalTitle", "original-title"},
    {CSLFieldKey::reviewedTitle, "reviewedTitle", "reviewed-title"},
    {CSLFieldKey::chapterNumber, "chapterNumber", "chapter-number"},
    {CSLFieldKey::archiveLocation, "archiveLocation", "archive-location"},
    {CSLFieldKey::callNumber, "callNumber", "call-number"},
    {CSLFieldKey::collectionNumber, "collectionNumber", "collection-number"},
};

// One-word roles have equal columns; from collectionEditor (value 17) to the end they differ by
// the hyphen. No CSL name here also occurs in kFieldRows, so a JSON key matches a field or a role,
// not both.
constexpr RoleRow kRoleRows[] = {
    {CSLCreatorRole::author, "author", "author"},
    {CSLCreatorRole::editor, "editor", "editor"},
    {CSLCreatorRole::translator, "translator", "translator"},
    {CSLCreatorRole::director, "director", "director"},
    {CSLCreatorRole::illustrator, "illustrator", "illustrator"},
    {CSLCreatorRole::composer, "composer", "composer"},
    {CSLCreatorRole::recipient, "recipient", "recipient"},
    {CSLCreatorRole::interviewer, "interviewer", "interviewer"},
    {CSLCreatorRole::compiler, "compiler", "compiler"},
    {CSLCreatorRole::curator, "curator", "curator"},
    {CSLCreatorRole::guest, "guest", "guest"},
    {CSLCreatorRole::host, "host", "host"},
    {CSLCreatorRole::narrator, "narrator", "narrator"},
    {CSLCreatorRole::organizer, "organizer", "organizer"},
    {CSLCreatorRole::performer, "performer", "performer"},
    {CSLCreatorRole::producer, "producer", "producer"},
    {CSLCreatorRole::chair, "chair", "chair"},
    {CSLCreatorRole::collectionEditor, "collectionEditor", "collection-editor"},
    {CSLCreatorRole::reviewedAuthor, "reviewedAuthor", "reviewed-author"},
    {CSLCreatorRole::containerAuthor, "containerAuthor", "container-author"},
    {CSLCreatorRole::editorialDirector, "editorialDirector", "editorial-director"},
    {CSLCreatorRole::executiveProducer, "executiveProducer", "executive-producer"},
    {CSLCreatorRole::scriptWriter, "scriptWriter", "script-writer"},
    {CSLCreatorRole::originalAuthor, "originalAuthor", "original-author"},
};

// The label is free text for display and may be far from the raw value: article shows as
// "Preprint", song as "Audio Recording". Changing a label affects display only, while changing raw
// changes what fromRawValue accepts.
constexpr TypeRow kTypeRows[] = {
    {CSLItemType::articleJournal, "article-journal", "Journal Article", "doc.text"},
    {CSLItemType::book, "book", "Book", "book.closed"},
    {CSLItemType::chapter, "chapter", "Book Chapter", "book.pages"},
    {CSLItemType::paperConference, "paper-conference", "Conference Paper", "person.3"},
    {CSLItemType::thesis, "thesis", "Thesis", "graduationcap"},
    {CSLItemType::report, "report", "Report", "doc.badge.gearshape"},
    {CSLItemType::webpage, "webpage", "Webpage", "globe"},
    {CSLItemType::articleNewspaper, "article-newspaper", "Newspaper Article", "newspaper"},
    {CSLItemType::articleMagazine, "article-magazine", "Magazine Article", "magazine"},
    {CSLItemType::patent, "patent", "Patent", "lightbulb"},
    {CSLItemType::motionPicture, "motion_picture", "Video", "film"},
    {CSLItemType::document, "document", "Document", "doc"},
    {CSLItemType::article, "article", "Preprint", "doc.text.below.ecg"},
    {CSLItemType::software, "software", "Software", "desktopcomputer"},
    {CSLItemType::graphic, "graphic", "Artwork", "paintbrush"},
    {CSLItemType::speech, "speech", "Presentation", "person.wave.2"},
    {CSLItemType::interview, "interview", "Interview", "mic"},
    {CSLItemType::personalCommunication, "personal_communication", "Letter / Email", "envelope"},
    {CSLItemType::manuscript, "manuscript", "Manuscript", "scroll"},
    {CSLItemType::map, "map", "Map", "map"},
    {CSLItemType::legislation, "legislation", "Statute", "building.columns"},
    {CSLItemType::bill, "bill", "Bill", "doc.text.magnifyingglass"},
    {CSLItemType::legalCase, "legal_case", "Legal Case", "briefcase"},
    {CSLItemType::hearing, "hearing", "Hearing", "person.3.sequence"},
    {CSLItemType::entryEncyclopedia, "entry-encyclopedia", "Encyclopedia Entry", "books.vertical"},
    {CSLItemType::entryDictionary, "entry-dictionary", "Dictionary Entry", "character.book.closed"},
    {CSLItemType::postWeblog, "post-weblog", "Blog Post", "text.bubble"},
    {CSLItemType::post, "post", "Forum Post", "bubble.left.and.bubble.right"},
    {CSLItemType::broadcast, "broadcast", "Broadcast", "antenna.radiowaves.left.and.right"},
    {CSLItemType::song, "song", "Audio Recording", "music.note"},
    {CSLItemType::dataset, "dataset", "Dataset", "tablecells"},
    {CSLItemType::standard, "standard", "Standard", "checkmark.seal"},
    {CSLItemType::review, "review", "Review", "star.bubble"},
    {CSLItemType::regulation, "regulation", "Regulation", "building.columns.fill"},
    {CSLItemType::treaty, "treaty", "Treaty", "signature"},
};

// The counts are written by hand. A new case needs its enum entry, its row at the same position
// and its count changed together.
static_assert(std::size(kFieldRows) == 40);
static_assert(std::size(kRoleRows) == 24);
static_assert(std::size(kTypeRows) == 35);

// True when row i holds the case whose numeric value is i. The enums give no explicit values, so
// they count from 0. With author and editor swapped, row 0 would yield value 1 and the build would
// stop. The getter hides the different member names of the row types.
template <class Rows, class Get>
constexpr bool inCaseOrder(const Rows &rows, Get get)
{
    for (std::size_t i = 0; i < std::size(rows); ++i)
        if (static_cast<std::size_t>(get(rows[i])) != i)
            return false;
    return true;
}
static_assert(inCaseOrder(kFieldRows, [](const FieldRow &r) { return r.key; }));
static_assert(inCaseOrder(kRoleRows, [](const RoleRow &r) { return r.role; }));
static_assert(inCaseOrder(kTypeRows, [](const TypeRow &r) { return r.type; }));

// Plain array access without a range check: volume has value 2 and reads the third row. The value
// must be a declared case; an integer cast to the enum from outside its range would index past the
// table.
template <class Rows, class E>
const auto &rowOf(const Rows &rows, E value)
{
    return rows[static_cast<std::size_t>(value)];
}

// E comes first in the template list because callers must name it; it can't be deduced from the
// rows.
template <class E, class Rows>
QList<E> casesOf(const Rows &rows)
{
    QList<E> out;
    for (const auto &row : rows) {
        // The branch has to be chosen at compile time: with a plain if, row.role would also have
        // to compile for FieldRow, which has no such member. The last branch takes any other enum
        // and expects a member called type.
        if constexpr (std::is_same_v<E, CSLFieldKey>)
            out.append(row.key);
        else if constexpr (std::is_same_v<E, CSLCreatorRole>)
            out.append(row.role);
        else
            out.append(row.type);
    }
    return out;
}

// Maps from a name column to the case; function-local statics are built once,
// safely against concurrent first use, and only read afterwards.
template <class E, class Rows, class Column>
QHash<QString, E> indexBy(const Rows &rows, Column column)
{
    // cases[i] was read from rows[i], so both can be walked with one index. Texts within a column
    // must be unique, because insert replaces an earlier entry with the same text.
    QHash<QString, E> out;
    const QList<E> cases = casesOf<E>(rows);
    for (qsizetype i = 0; i < cases.size(); ++i)
        out.insert(QString::fromLatin1(column(rows[i])), cases[i]);
    return out;
}

// One search gives both the presence test and the value. QHash::value would return a zero-valued
// case for an unknown name, so a missing field would look like title.
template <class E>
std::optional<E> lookup(const QHash<QString, E> &map, const QString &name)
{
    const auto it = map.constFind(name);
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

// Returns by value as the generic template demands. QList is implicitly shared, so the copy refers
// to the data of the one static list.
template <>
QList<CSLFieldKey> allCases<CSLFieldKey>()
{
    return allCSLFieldKeys();
}

// The reference stays valid for the life of the static list, so callers may iterate over it
// without taking a copy.
const QList<CSLFieldKey> &allCSLFieldKeys()
{
    static const QList<CSLFieldKey> all = casesOf<CSLFieldKey>(kFieldRows);
    return all;
}

QString toRawValue(CSLFieldKey key) { return QString::fromLatin1(rowOf(kFieldRows, key).raw); }
QString cslName(CSLFieldKey key) { return QString::fromLatin1(rowOf(kFieldRows, key).csl); }

// Accepts the CSL-JSON spelling only: "container-title" is found, "containerTitle" is not.
// One-word names are spelled alike in both columns and are found either way.
std::optional<CSLFieldKey> cslFieldKeyByCSLName(const QString &name)
{
    static const auto map = indexBy<CSLFieldKey>(kFieldRows, [](const FieldRow &r) { return r.csl; });
    return lookup(map, name);
}

// Uses a hash of its own over the raw column, so the two spellings don't mix: here
// "containerTitle" is found and "container-title" is not.
template <>
std::optional<CSLFieldKey> fromRawValue<CSLFieldKey>(const QString &raw)
{
    static const auto map = indexBy<CSLFieldKey>(kFieldRows, [](const FieldRow &r) { return r.raw; });
    return lookup(map, raw);
}

template <>
QList<CSLCreatorRole> allCases<CSLCreatorRole>()
{
    return allCSLCreatorRoles();
}

const QList<CSLCreatorRole> &allCSLCreatorRoles()
{
    static const QList<CSLCreatorRole> all = casesOf<CSLCreatorRole>(kRoleRows);
    return all;
}

QString toRawValue(CSLCreatorRole role) { return QString::fromLatin1(rowOf(kRoleRows, role).raw); }
QString cslName(CSLCreatorRole role) { return QString::fromLatin1(rowOf(kRoleRows, role).csl); }

// Matches the hyphenated key, so "collection-editor" gives collectionEditor, while "Editor" gives
// nothing because the hash compares case-sensitively.
std::optional<CSLCreatorRole> cslCreatorRoleByCSLName(const QString &name)
{
    static const auto map = indexBy<CSLCreatorRole>(kRoleRows, [](const RoleRow &r) { return r.csl; });
    return lookup(map, name);
}

template <>
std::optional<CSLCreatorRole> fromRawValue<CSLCreatorRole>(const QString &raw)
{
    static const auto map = indexBy<CSLCreatorRole>(kRoleRows, [](const RoleRow &r) { return r.raw; });
    return lookup(map, raw);
}

template <>
QList<CSLItemType> allCases<CSLItemType>()
{
    return allCSLItemTypes();
}

// Starts with articleJournal and ends with treaty. Moving a type means moving it in both the enum
// and the table, and changes the order for every user of this list.
const QList<CSLItemType> &allCSLItemTypes()
{
    static const QList<CSLItemType> all = casesOf<CSLItemType>(kTypeRows);
    return all;
}

QString toRawValue(CSLItemType type) { return QString::fromLatin1(rowOf(kTypeRows, type).raw); }
// The text comes straight from the table and is not passed through a translation call here.
QString displayName(CSLItemType type) { return QString::fromLatin1(rowOf(kTypeRows, type).label); }
QString symbolName(CSLItemType type) { return QString::fromLatin1(rowOf(kTypeRows, type).symbol); }

// Only the CSL spelling is accepted: "article" gives the case article, while its label "Preprint"
// and the case name "articleJournal" give nothing.
template <>
std::optional<CSLItemType> fromRawValue<CSLItemType>(const QString &raw)
{
    static const auto map = indexBy<CSLItemType>(kTypeRows, [](const TypeRow &r) { return r.raw; });
    return lookup(map, raw);
}

} // namespace vesk

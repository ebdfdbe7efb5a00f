/*
 * Checks the conversion between CSL JSON and CSLItem in both directions. The first tests build or
 * read an item and compare the JSON written from it; the table of shapes then sends varied input
 * through the reader, checks the item and converts it back and forth once more. What the reader
 * cannot interpret goes into otherMembers of the item, date or name, and the later tests settle
 * how such members behave when a field is set and which input is refused.
 */
#include "library/model/CSLItemJson.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

using namespace vesk;

namespace {

// EXPECT is used because ASSERT cannot be used in a function that returns a value. Broken JSON
// therefore fails the test but still gives an empty object.
QJsonObject parse(const char *json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << json;
    return doc.object();
}

// A refused text is reported here and replaced by a default item, so the caller always has
// something to inspect.
CSLItem read(const char *json)
{
    const auto item = cslItemFromJsonText(QByteArray(json));
    EXPECT_TRUE(item.has_value()) << json;
    return item.value_or(CSLItem());
}

using Dates = QList<QList<qint64>>;

} // namespace

TEST(CSLItemJsonWrite, WritesExactlyWhatTheItemHolds)
{
    CSLItem item(QStringLiteral("article-journal"));
    item.setField(QStringLiteral("Structure of Quiet Rivers"), CSLFieldKey::title);
    item.setField(QStringLiteral("Hydrology Letters"), CSLFieldKey::containerTitle);
    item.setField(QStringLiteral("12"), CSLFieldKey::volume);
    // Parts of a name that are not set must not show up in the JSON: the expected object has no
    // particle for Roe and no "literal" for either name.
    CSLName roe;
    roe.family = QStringLiteral("Roe");
    roe.given = QStringLiteral("Ann");
    CSLName dam;
    dam.family = QStringLiteral("Dam");
    dam.given = QStringLiteral("Ada");
    dam.nonDroppingParticle = QStringLiteral("van");
    item.setCreators(QList<CSLName>{roe, dam}, CSLCreatorRole::author);
    // The two numbers form one date, written as [[2021, 3]]: the outer list holds the dates, the
    // inner one year and month.
    item.issued = CSLDate::fromParts(2021, 3);

    const QJsonObject expected = parse(R"({
        "type": "article-journal",
        "title": "Structure of Quiet Rivers",
        "container-title": "Hydrology Letters",
        "volume": "12",
        "author": [{"family": "Roe", "given": "Ann"},
                   {"family": "Dam", "given": "Ada", "non-dropping-particle": "van"}],
        "issued": {"date-parts": [[2021, 3]]}})");
    // Comparing QJsonObjects ignores the order of the keys, so the order is checked separately on
    // the encoded bytes.
    EXPECT_EQ(toCSLJson(item), expected);

    const QByteArray compact = encodeCSLJson(item, CSLJsonLayout::compact);
    EXPECT_FALSE(compact.contains('\n'));
    // This works as a test for spacing only because none of the values above contains a colon
    // followed by a space.
    EXPECT_FALSE(compact.contains(": "));
    // Sorted keys: the same item always gives the same bytes.
    EXPECT_TRUE(compact.startsWith(R"({"author":)")) << compact.constData();
    EXPECT_TRUE(encodeCSLJson(item, CSLJsonLayout::pretty).contains('\n'));
    EXPECT_EQ(cslItemFromJsonText(compact), item);
}

TEST(CSLItemJsonWrite, HeldEmptiesFollowTheirRules)
{
    const CSLItem item = read(R"({"type": "", "title": "", "author": [], "issued": {}})");
    // An empty type stays empty; only a missing or non-text type is replaced by "document".
    EXPECT_EQ(item.type, QString());
    // The title is an optional that holds an empty text. Without a value it would not equal
    // QString(), so this also shows that the title was kept.
    EXPECT_EQ(item.title(), QString());
    // No names is the same item as no list.
    EXPECT_FALSE(item.authors().has_value());
    // ASSERT stops the test here, as the next line dereferences the optional.
    ASSERT_TRUE(item.issued.has_value());
    EXPECT_EQ(*item.issued, CSLDate());
    // Empty title is written, empty author list is not, empty date is {}.
    EXPECT_EQ(toCSLJson(item), parse(R"({"type": "", "title": "", "issued": {}})"));
}

TEST(CSLItemJsonWrite, ClearingAVariableRemovesItsKey)
{
    CSLItem item = read(R"({"type": "book", "title": "T", "DOI": "10.1/x"})");
    // Setting a null QString removes the field, whereas an empty title read from JSON is kept, as
    // the test above shows.
    item.setField(QString(), CSLFieldKey::DOI);
    EXPECT_FALSE(toCSLJson(item).contains(QStringLiteral("DOI")));
}

// --- reading real-world shapes

struct ReadCase
{
    // Serves as the test name, so it must be unique and valid as part of an identifier.
    const char *name;
    const char *json;
    // Looks at the item right after the first read, before anything is written back.
    std::function<void(const CSLItem &)> check;
};

class CSLItemJsonRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CSLItemJsonRead, ReadsAndWritesBackWithoutLoss)
{
    const auto &c = GetParam();
    const CSLItem item = read(c.json);
    // An ASSERT inside a check only leaves that check, so the round trip below runs even after it
    // fails.
    c.check(item);
    // Writing and reading again gives the same item: nothing the reader
    // kept is lost on the way back.
    EXPECT_EQ(cslItemFromJson(toCSLJson(item)), item);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CSLItemJsonRead,
    ::testing::Values(
        ReadCase{"numbersWhereTextsAreUsual", R"({"type":"article-journal","volume":12,"issue":3,"page":101,"number-of-pages":12.5})",
                 [](const CSLItem &i) {
                     // Numbers are turned into text without a needless decimal part: 12 becomes
                     // "12" and 12.5 stays "12.5".
                     EXPECT_EQ(i.volume(), QStringLiteral("12"));
                     EXPECT_EQ(i.issue(), QStringLiteral("3"));
                     EXPECT_EQ(i.page(), QStringLiteral("101"));
                     EXPECT_EQ(i.numberOfPages(), QStringLiteral("12.5"));
                 }},
        ReadCase{"stringVolumeKept", R"({"type":"book","volume":"12"})",
                 [](const CSLItem &i) { EXPECT_EQ(i.volume(), QStringLiteral("12")); }},
        ReadCase{"datePartsAsStrings", R"({"type":"book","issued":{"date-parts":[["2021","03","15"]]}})",
                 [](const CSLItem &i) {
                     ASSERT_TRUE(i.issued);
                     // Texts are read as numbers, so the leading zero in "03" disappears and the
                     // month is 3.
                     EXPECT_EQ(i.issued->dateParts, (Dates{{2021, 3, 15}}));
                     EXPECT_EQ(i.year(), 2021);
                 }},
        ReadCase{"datePartsWithTrailingBlanks", R"({"type":"book","issued":{"date-parts":[["2020","",""]]}})",
                 [](const CSLItem &i) { EXPECT_EQ(i.issued->dateParts, (Dates{{2020}})); }},
        ReadCase{"flatDateParts", R"({"type":"book","issued":{"date-parts":[2019,7]}})",
                 [](const CSLItem &i) { EXPECT_EQ(i.issued->dateParts, (Dates{{2019, 7}})); }},
        ReadCase{"dateRange", R"({"type":"book","issued":{"date-parts":[[2019,7],[2020]]}})",
                 [](const CSLItem &i) {
                     // A range is two inner lists, and each may have its own precision: here a
                     // month at the start and only a year at the end.
                     EXPECT_EQ(i.issued->dateParts, (Dates{{2019, 7}, {2020}}));
                     // The year of a range is that of its first date.
                     EXPECT_EQ(i.year(), 2019);
                 }},
        ReadCase{"rawDate", R"({"type":"book","issued":{"raw":"Spring 2019"}})",
                 [](const CSLItem &i) {
                     EXPECT_EQ(i.issued->raw, QStringLiteral("Spring 2019"));
                     // The year is taken from the date parts alone; the 2019 inside the raw text
                     // is not searched for.
                     EXPECT_FALSE(i.year());
                 }},
        ReadCase{"literalDate", R"({"type":"book","issued":{"literal":"circa 1850"}})",
                 [](const CSLItem &i) {
                     EXPECT_EQ(i.issued->literal, QStringLiteral("circa 1850"));
                     EXPECT_FALSE(i.issued->dateParts);
                 }},
        ReadCase{"dateAsText", R"({"type":"webpage","accessed":"2024-05-01","issued":"2019-07/2020"})",
                 [](const CSLItem &i) {
                     // Plain text in year-month-day form is split into date parts, just as if it
                     // had been given as numbers.
                     EXPECT_EQ(i.accessed->dateParts, (Dates{{2024, 5, 1}}));
                     // A slash separates the two ends of a range, so "2019-07/2020" gives {2019,
                     // 7} and {2020}. Text that does not fit this form, such as "May 2019" in the
                     // next case, ends up in raw.
                     EXPECT_EQ(i.issued->dateParts, (Dates{{2019, 7}, {2020}}));
                 }},
        ReadCase{"dateAsFreeText", R"({"type":"webpage","issued":"May 2019"})",
                 [](const CSLItem &i) { EXPECT_EQ(i.issued->raw, QStringLiteral("May 2019")); }},
        ReadCase{"seasonAndCircaKept", R"({"type":"book","issued":{"date-parts":[[1850]],"season":2,"circa":true}})",
                 [](const CSLItem &i) {
                     EXPECT_EQ(i.issued->dateParts, (Dates{{1850}}));
                     // Members of a date that have no field of their own stay with that date, not
                     // with the item.
                     EXPECT_EQ(i.issued->otherMembers.value(QStringLiteral("season")).toInt(), 2);
                     EXPECT_TRUE(i.issued->otherMembers.value(QStringLiteral("circa")).toBool());
                 }},
        ReadCase{"unreadableDatePartsKept", R"({"type":"book","issued":{"date-parts":[["spring"]]}})",
                 [](const CSLItem &i) {
                     ASSERT_TRUE(i.issued);
                     // The parts are left unset instead of being filled with a guess, and the
                     // original value stays under its own key so that writing can give it back.
                     EXPECT_FALSE(i.issued->dateParts);
                     EXPECT_TRUE(i.issued->otherMembers.contains(QStringLiteral("date-parts")));
                 }},
        ReadCase{"literalOnlyName", R"({"type":"report","author":[{"literal":"World Health Organization"}]})",
                 [](const CSLItem &i) {
                     ASSERT_TRUE(i.authors());
                     // An organisation has one undivided name, so it stays in literal and no
                     // family name is derived from it. A bare text in the list is treated the same
                     // way.
                     EXPECT_EQ(i.authors()->first().literal, QStringLiteral("World Health Organization"));
                     EXPECT_FALSE(i.authors()->first().family);
                 }},
        ReadCase{"nameAsText", R"({"type":"report","author":["Quiet Rivers Institute"]})",
                 [](const CSLItem &i) { EXPECT_EQ(i.authors()->first().literal, QStringLiteral("Quiet Rivers Institute")); }},
        ReadCase{"emptyEditorListIsNoEditors", R"({"editor":[]})",
                 [](const CSLItem &i) {
                     EXPECT_FALSE(i.editors());
                     // The comparison covers the whole item, so the empty list must not linger in
                     // otherMembers either. Neither side has a type, so both get "document".
                     EXPECT_EQ(i, cslItemFromJson(QJsonObject{}));
                 }},
        ReadCase{"emptyAuthorListIsNoAuthors", R"({"type":"book","author":[],"title":"T"})",
                 [](const CSLItem &i) {
                     EXPECT_FALSE(i.authors());
                     // The key is not written back, so an empty list and a missing one end up as
                     // the same JSON.
                     EXPECT_FALSE(toCSLJson(i).contains(QStringLiteral("author")));
                     EXPECT_EQ(i.title(), QStringLiteral("T"));
                 }},
        ReadCase{"onlyNullNamesIsNoAuthors", R"({"author":[null]})",
                 [](const CSLItem &i) { EXPECT_FALSE(i.authors()); }},
        ReadCase{"loneNameObject", R"({"type":"book","editor":{"family":"Roe","given":"Ann"}})",
                 [](const CSLItem &i) { EXPECT_EQ(i.editors()->first().family, QStringLiteral("Roe")); }},
        ReadCase{"nullFamilyAndExtraNameKeys",
                 R"({"type":"book","author":[{"family":null,"given":"Ada","parse-names":false,"sequence":"first"}]})",
                 [](const CSLItem &i) {
                     const CSLName n = i.authors()->first();
                     // A null part counts as absent.
                     EXPECT_FALSE(n.family);
                     EXPECT_EQ(n.given, QStringLiteral("Ada"));
                     // The two are "parse-names" and "sequence"; the null family is not kept as an
                     // extra member.
                     EXPECT_EQ(n.otherMembers.size(), 2);
                 }},
        ReadCase{"numericNamePart", R"({"type":"book","author":[{"family":1984,"given":"Ann"}]})",
                 [](const CSLItem &i) { EXPECT_EQ(i.authors()->first().family, QStringLiteral("1984")); }},
        ReadCase{"unknownMembersKept", R"({"id":"roe2021","type":"book","PMID":"123","doi":"10.1/lower","custom":{"a":[1,2]}})",
                 [](const CSLItem &i) {
                     // Keys are matched with their case, so this one ends up among the unknown
                     // members below.
                     EXPECT_FALSE(i.doi()); // lower-case "doi" is not the variable
                     EXPECT_EQ(i.otherMembers.value(QStringLiteral("id")).toString(), QStringLiteral("roe2021"));
                     EXPECT_EQ(i.otherMembers.value(QStringLiteral("doi")).toString(), QStringLiteral("10.1/lower"));
                     EXPECT_TRUE(i.otherMembers.value(QStringLiteral("custom")).isObject());
                     // The four are "id", "PMID", "doi" and "custom". "type" has a field of its
                     // own and is not counted.
                     EXPECT_EQ(i.otherMembers.size(), 4);
                 }},
        ReadCase{"titleAsOneElementArray", R"({"type":"article-journal","title":["Rivers"],"container-title":["A","B"]})",
                 [](const CSLItem &i) {
                     // A list with a single text is unwrapped to that text.
                     EXPECT_EQ(i.title(), QStringLiteral("Rivers"));
                     // With two entries there is no single right value, so the field stays unset
                     // and the list is kept unchanged.
                     EXPECT_FALSE(i.containerTitle());
                     EXPECT_TRUE(i.otherMembers.value(QStringLiteral("container-title")).isArray());
                 }},
        ReadCase{"unreadableNameListKept", R"({"type":"book","author":[{"family":"Roe"},42]})",
                 [](const CSLItem &i) {
                     // One unreadable entry, the 42, makes the whole list unreadable. Reading only
                     // Roe would silently lose a name on the way back, so the original list is
                     // kept as it is.
                     EXPECT_FALSE(i.authors());
                     EXPECT_TRUE(i.otherMembers.value(QStringLiteral("author")).isArray());
                 }},
        ReadCase{"missingType", R"({"title":"T"})", [](const CSLItem &i) { EXPECT_EQ(i.type, QStringLiteral("document")); }},
        ReadCase{"nonTextType", R"({"type":7})", [](const CSLItem &i) { EXPECT_EQ(i.type, QStringLiteral("document")); }},
        ReadCase{"unknownTypeKept", R"({"type":"musical_score"})",
                 [](const CSLItem &i) { EXPECT_EQ(i.type, QStringLiteral("musical_score")); }},
        ReadCase{"allDates",
                 R"({"type":"paper-conference","submitted":{"date-parts":[[2020]]},"original-date":{"date-parts":[[1900]]},"event-date":{"date-parts":[[2021,6]]}})",
                 [](const CSLItem &i) {
                     // Each of these dates has its own key and field, and reading one must not
                     // fill another.
                     EXPECT_EQ(i.submitted->year(), 2020);
                     EXPECT_EQ(i.originalDate->year(), 1900);
                     EXPECT_EQ(i.eventDate->dateParts, (Dates{{2021, 6}}));
                 }}),
    [](const auto &info) { return std::string(info.param.name); });

// A kept member is written only while its field has not been set. Once the field is set the kept
// value is gone for good, so clearing the field later does not bring it back.
TEST(CSLItemJsonRead, KeptMembersDoNotOverrideOrResurface)
{
    // An object cannot be read as a title, so it is kept as an unknown member and the title stays
    // unset.
    CSLItem item = read(R"({"type":"book","title":{"weird":true},"id":"x"})");
    EXPECT_FALSE(item.title());
    EXPECT_TRUE(toCSLJson(item).value(QStringLiteral("title")).isObject());
    item.setField(QStringLiteral("Real"), CSLFieldKey::title);
    // The key "title" now has two candidates, the kept object and the new text, and the text must
    // win.
    EXPECT_EQ(toCSLJson(item).value(QStringLiteral("title")).toString(), QStringLiteral("Real"));
    item.setField(QString(), CSLFieldKey::title);
    EXPECT_FALSE(toCSLJson(item).contains(QStringLiteral("title")));
    // Setting and clearing the title leaves the other kept members alone.
    EXPECT_EQ(toCSLJson(item).value(QStringLiteral("id")).toString(), QStringLiteral("x"));
}

// Anything whose top level is not an object gives no item, even a list holding one valid item. An
// empty object is enough, since a missing type has a default and other fields may be absent.
TEST(CSLItemJsonRead, FailsOnlyForNonObjects)
{
    EXPECT_FALSE(cslItemFromJsonText("[{\"type\":\"book\"}]"));
    EXPECT_FALSE(cslItemFromJsonText("not json"));
    EXPECT_FALSE(cslItemFromJsonText(""));
    // This enters through the QJsonValue overload, where the text has already been parsed, so the
    // check for an object must exist there too.
    EXPECT_FALSE(cslItemFromJson(QJsonValue(QStringLiteral("book"))));
    EXPECT_TRUE(cslItemFromJsonText("{}"));
}

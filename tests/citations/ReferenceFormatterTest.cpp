/*
 * Pins down the exact text that the APA, MLA and Chicago formatters give for whole references,
 * author lists and single names. Most checks are tables: each row becomes one test that takes or
 * builds its input, formats it in each style and compares the full string, punctuation and
 * asterisks included. Rows draw on the shared fixtures, on small items built in place, or on
 * numbered names from people(). Plain tests cover what does not fit a table, such as one item
 * formatted again after its authors change.
 */
#include "citations/ReferenceFormatter.h"

#include "ReferenceFixtures.h"

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::institution;
using vesk::test::person;

namespace {

// Gives F0 G0, F1 G1 and so on, with the index in both parts, so the expected text shows which
// name was printed and whether it was inverted: "F0, G0" against "G1 F1". A count of zero gives an
// empty list.
QList<CSLName> people(int count)
{
    QList<CSLName> out;
    for (int i = 0; i < count; ++i) {
        // Named variables keep the bytes alive while person() reads them through the raw pointers.
        const QByteArray family = "F" + QByteArray::number(i);
        const QByteArray given = "G" + QByteArray::number(i);
        out << person(family.constData(), given.constData());
    }
    return out;
}

// Sets nothing but type and authors, so the formatted reference is just the author part with its
// closing period until a test adds more.
CSLItem withAuthors(QList<CSLName> names)
{
    CSLItem item(QStringLiteral("article-journal"));
    item.setCreators(names, CSLCreatorRole::author);
    return item;
}

} // namespace

// --- the fixture set in each style

struct StyleCase
{
    // Must be the name of an existing fixture, or the lookup throws and the test fails. It also
    // becomes the test's name, so it has to be unique in the table.
    const char *fixture;
    const char *apa;
    const char *mla;
    const char *chicago;
};

class FormattedReferences : public ::testing::TestWithParam<StyleCase> {};

TEST_P(FormattedReferences, EachStyle)
{
    const auto &c = GetParam();
    // A reference into the shared list, which outlives the test. The lookup happens when the test
    // runs, not when the table is registered.
    const CSLItem &item = vesk::test::referenceFixture(c.fixture).item;
    // EXPECT rather than ASSERT, so one run reports every style that differs and not just the
    // first.
    EXPECT_EQ(formatAPA(item), QString::fromUtf8(c.apa));
    EXPECT_EQ(formatMLA(item), QString::fromUtf8(c.mla));
    EXPECT_EQ(formatChicago(item), QString::fromUtf8(c.chicago));
}

// The same data lands in different places. For journalArticle APA gives "*12*(3), 101-119" and
// ends with the DOI, MLA gives "vol. 12, no. 3, 2021, pp. 101-119", and Chicago gives "12, no. 3
// (2021): 101-119"; the last two print no DOI. A title inside a container is quoted in MLA and
// Chicago, while one that stands alone is wrapped in asterisks.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FormattedReferences,
    ::testing::Values(
        StyleCase{"journalArticle",
                  "Roe A. & Dam A. (2021). The Structure of Quiet Rivers. *Journal of Hydrology*, *12*(3), 101-119. "
                  "https://doi.org/10.1234/jh.2021.0042",
                  "Roe, Ann, and Ada Dam. \"The Structure of Quiet Rivers.\" *Journal of Hydrology*, vol. 12, no. 3, 2021, "
                  "pp. 101-119.",
                  "Roe, Ann, and Ada Dam. \"The Structure of Quiet Rivers.\" *Journal of Hydrology* 12, no. 3 (2021): 101-119."},
        StyleCase{"book", "Poe M. (2018). Rivers and Their Banks. Quiet Press. https://doi.org/10.5555/rivers.book",
                  "Poe, Max. *Rivers and Their Banks*. Quiet Press, 2018.",
                  "Poe, Max. *Rivers and Their Banks*. Leeds: Quiet Press, 2018."},
        StyleCase{"chapter",
                  "Okafor C., Berg L., & Silva A. (2019). Sediment in Slow Water. *Handbook of River Science*, 45-67. "
                  "https://doi.org/10.5555/handbook.ch3",
                  "Okafor, Chidi, Lena Berg, and Ana Silva. \"Sediment in Slow Water.\" *Handbook of River Science*, 2019, "
                  "pp. 45-67.",
                  "Okafor, Chidi, Lena Berg, and Ana Silva. \"Sediment in Slow Water.\" *Handbook of River Science* (2019): 45-67."},
        StyleCase{"conferencePaper",
                  "Kim S., Lee J., Park M., & Cho H. (2022). Measuring Quiet Water with Cheap Sensors. *Proceedings of the "
                  "River Sensing Workshop*, 1-8. https://doi.org/10.1109/rsw.2022.0001",
                  "Kim, Soo, et al. \"Measuring Quiet Water with Cheap Sensors.\" *Proceedings of the River Sensing Workshop*, "
                  "2022, pp. 1-8.",
                  "Kim, Soo, Jae Lee, Min Park, and Hana Cho. \"Measuring Quiet Water with Cheap Sensors.\" *Proceedings of "
                  "the River Sensing Workshop* (2022): 1-8."},
        StyleCase{"organisationReport",
                  "World Water Organization. (2020). State of the World's Rivers. World Water Organization.",
                  "World Water Organization. *State of the World's Rivers*. World Water Organization, 2020.",
                  "World Water Organization. *State of the World's Rivers*. World Water Organization, 2020."},
        StyleCase{"accentedAuthorNoDate",
                  "Müller J. Über die Ruhe der Flüsse. *Annalen der Hydrologie*. https://doi.org/10.7777/adh.nodate",
                  "Müller, Jürgen. \"Über die Ruhe der Flüsse.\" *Annalen der Hydrologie*.",
                  "Müller, Jürgen. \"Über die Ruhe der Flüsse.\" *Annalen der Hydrologie*."},
        StyleCase{"cjkAuthor", "山田太郎. (2010). 河川の研究. 東京出版.", "山田太郎. *河川の研究*. 東京出版, 2010.",
                  "山田太郎. *河川の研究*. 東京出版, 2010."},
        StyleCase{"untypedDocument", "Quill T. Field Notes.", "Quill, Tom. *Field Notes*.", "Quill, Tom. *Field Notes*."}),
    [](const auto &info) { return std::string(info.param.fixture); });

// --- recipe edges

struct EdgeCase
{
    const char *name;
    // A function rather than a finished item, since several rows need more than one statement to
    // build theirs. It runs inside the test, so each test starts from a fresh item.
    std::function<CSLItem()> make;
    const char *apa;
    const char *mla;
    const char *chicago;
};

class FormattedReferenceEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(FormattedReferenceEdges, EachStyle)
{
    const auto &c = GetParam();
    const CSLItem item = c.make();
    EXPECT_EQ(formatAPA(item), QString::fromUtf8(c.apa));
    EXPECT_EQ(formatMLA(item), QString::fromUtf8(c.mla));
    EXPECT_EQ(formatChicago(item), QString::fromUtf8(c.chicago));
}

// An item without data gives an empty string, not a lone period. In givenOnlyAuthor the APA
// initial "A." already ends in a period, and no second one follows.
INSTANTIATE_TEST_SUITE_P(
    Edges, FormattedReferenceEdges,
    ::testing::Values(
        EdgeCase{"nothing", [] { return CSLItem(QStringLiteral("book")); }, "", "", ""},
        EdgeCase{"titleOnly",
                 [] {
                     CSLItem i(QStringLiteral("book"));
                     // A question mark does not stand in for the closing period, so "Why?" comes
                     // out as "Why?.".
                     i.setField(QStringLiteral("Why?"), CSLFieldKey::title);
                     return i;
                 },
                 "Why?.", "*Why?*.", "*Why?*."},
        EdgeCase{"heldEmptyTitleAndContainer",
                 [] {
                     CSLItem i(QStringLiteral("book"));
                     // Written straight into the map so that the keys are present with empty
                     // values. The expected text shows that presence counts, not content: the
                     // empty container still gets its pair of asterisks, and it makes MLA and
                     // Chicago quote the empty title.
                     i.fields[CSLFieldKey::title] = QString();
                     i.fields[CSLFieldKey::containerTitle] = QString();
                     return i;
                 },
                 ". **.", "\".\" **.", "\".\" **."},
        EdgeCase{"volumeWithoutContainer",
                 [] {
                     // Volume and pages hang on the container. Without one they are dropped, and
                     // only the author is left.
                     CSLItem i = withAuthors({person("Doe", "Jane")});
                     i.setField(QStringLiteral("7"), CSLFieldKey::volume);
                     i.setField(QStringLiteral("1-2"), CSLFieldKey::page);
                     return i;
                 },
                 "Doe J.", "Doe, Jane.", "Doe, Jane."},
        EdgeCase{"issueWithoutVolume",
                 [] {
                     // APA writes the issue in brackets after the volume, so it drops the issue
                     // when there is no volume. The other two styles print "no. 4" by itself.
                     CSLItem i(QStringLiteral("article-journal"));
                     i.setField(QStringLiteral("J"), CSLFieldKey::containerTitle);
                     i.setField(QStringLiteral("4"), CSLFieldKey::issue);
                     return i;
                 },
                 "*J*.", "*J*, no. 4.", "*J*, no. 4."},
        EdgeCase{"rawDateOnly",
                 [] {
                     CSLItem i(QStringLiteral("book"));
                     i.setField(QStringLiteral("P"), CSLFieldKey::publisher);
                     // Only the raw text is filled and no year part. The styles do not read a year
                     // out of it, so "2019" appears nowhere.
                     CSLDate d;
                     d.raw = QStringLiteral("2019");
                     i.issued = d;
                     return i;
                 },
                 "P.", "P.", "P."},
        EdgeCase{"negativeYearWithoutContainerOrPublisher",
                 [] {
                     CSLItem i = withAuthors({institution("Senate")});
                     // APA places the year after the author and prints it with its sign. MLA and
                     // Chicago leave it out here, having neither container nor publisher to attach
                     // it to.
                     i.issued = CSLDate::fromParts(-44);
                     return i;
                 },
                 "Senate. (-44).", "Senate.", "Senate."},
        EdgeCase{"suffixEndsWithPeriod",
                 [] {
                     // The suffix brings its own period, and the end of the reference must not
                     // double it.
                     CSLName n = person("Doe", "Jane");
                     n.suffix = QStringLiteral("Jr.");
                     return withAuthors({n});
                 },
                 "Doe J., Jr.", "Doe, Jane, Jr.", "Doe, Jane, Jr."},
        EdgeCase{"givenOnlyAuthor", [] { return withAuthors({person("", "Ada")}); }, "A.", "Ada.", "Ada."}),
    [](const auto &info) { return std::string(info.param.name); });

// --- author lists

struct AuthorListCase
{
    const char *name;
    // Handed to people(), so the rows with 3 and 4 or 10 and 11 sit on either side of a limit.
    int count;
    const char *apa;
    const char *mla;
    const char *chicago;
};

class AuthorLists : public ::testing::TestWithParam<AuthorListCase> {};

// Calls the list functions directly, which shows the lists before a style closes them: MLA and
// Chicago lists come back without a final period.
TEST_P(AuthorLists, Thresholds)
{
    const auto &c = GetParam();
    const QList<CSLName> names = people(c.count);
    EXPECT_EQ(formatAPAAuthors(names), QString::fromUtf8(c.apa));
    EXPECT_EQ(formatMLAAuthors(names), QString::fromUtf8(c.mla));
    EXPECT_EQ(formatChicagoAuthors(names), QString::fromUtf8(c.chicago));
}

// MLA names up to three authors and from four on only the first with "et al". Chicago names all
// ten, but at eleven cuts back to the first seven. APA still lists all eleven. Only the first name
// is inverted in MLA and Chicago, and the comma before "and" is there even with two names.
INSTANTIATE_TEST_SUITE_P(
    Counts, AuthorLists,
    ::testing::Values(
        AuthorListCase{"none", 0, "", "", ""},
        AuthorListCase{"one", 1, "F0 G.", "F0, G0", "F0, G0"},
        AuthorListCase{"two", 2, "F0 G. & F1 G.", "F0, G0, and G1 F1", "F0, G0, and G1 F1"},
        AuthorListCase{"three", 3, "F0 G., F1 G., & F2 G.", "F0, G0, G1 F1, and G2 F2", "F0, G0, G1 F1, and G2 F2"},
        AuthorListCase{"four", 4, "F0 G., F1 G., F2 G., & F3 G.", "F0, G0, et al", "F0, G0, G1 F1, G2 F2, and G3 F3"},
        AuthorListCase{"ten", 10, "F0 G., F1 G., F2 G., F3 G., F4 G., F5 G., F6 G., F7 G., F8 G., & F9 G.", "F0, G0, et al",
                       "F0, G0, G1 F1, G2 F2, G3 F3, G4 F4, G5 F5, G6 F6, G7 F7, G8 F8, and G9 F9"},
        AuthorListCase{"eleven", 11,
                       "F0 G., F1 G., F2 G., F3 G., F4 G., F5 G., F6 G., F7 G., F8 G., F9 G., & F10 G.", "F0, G0, et al",
                       "F0, G0, G1 F1, G2 F2, G3 F3, G4 F4, G5 F5, G6 F6, et al"}),
    [](const auto &info) { return std::string(info.param.name); });

// Although it shares its suite name with the table above, this is a plain test: the table's tests
// run under the prefix "Counts/", so a filter on "AuthorLists.*" picks only this one.
TEST(AuthorLists, EtAlGetsTheClosingPeriodFromTheStyle)
{
    CSLItem item = withAuthors(people(11));
    EXPECT_EQ(formatChicago(item), QStringLiteral("F0, G0, G1 F1, G2 F2, G3 F3, G4 F4, G5 F5, G6 F6, et al."));
    // Four is the smallest count at which MLA shortens the list.
    item.setCreators(people(4), CSLCreatorRole::author);
    EXPECT_EQ(formatMLA(item), QStringLiteral("F0, G0, et al."));
}

TEST(NameForms, LiteralNeverInvertedOrAbbreviated)
{
    const CSLName org = institution("Quiet Rivers Institute");
    EXPECT_EQ(formatAPAName(org), QStringLiteral("Quiet Rivers Institute"));
    // The second argument is the position in the list. Zero asks for the inverted form and later
    // positions for the natural order, but a literal name reads the same in both.
    EXPECT_EQ(formatListName(org, 0), QStringLiteral("Quiet Rivers Institute"));
    EXPECT_EQ(formatListName(org, 3), QStringLiteral("Quiet Rivers Institute"));
    // The APA list adds its own final period when the last name does not end in one, as with an
    // institution.
    EXPECT_EQ(formatAPAAuthors({person("Roe", "Ann"), org}), QStringLiteral("Roe A. & Quiet Rivers Institute."));

    CSLName vanRoe = person("Roe", "Ann");
    // All the optional parts at once. The non-dropping "van" stays with the family name in every
    // form, while the dropping "de" shows only in natural order, "Ann de van Roe, Jr.", and is
    // left out when the name is inverted or abbreviated.
    vanRoe.nonDroppingParticle = QStringLiteral("van");
    vanRoe.droppingParticle = QStringLiteral("de");
    vanRoe.suffix = QStringLiteral("Jr.");
    EXPECT_EQ(formatListName(vanRoe, 0), QStringLiteral("van Roe, Ann, Jr."));
    EXPECT_EQ(formatListName(vanRoe, 1), QStringLiteral("Ann de van Roe, Jr."));
    EXPECT_EQ(formatAPAName(vanRoe), QStringLiteral("van Roe A., Jr."));
    // Only the first given name becomes an initial; "Mary" is dropped.
    EXPECT_EQ(formatAPAName(person("Doe", "Jane Mary")), QStringLiteral("Doe J."));
}

// --- names in CJK scripts: family name then given name, nothing between,
// never an initial, in every style and position

struct CJKNameCase
{
    const char *name;
    // Inside this struct the member hides the function person(); the rows below are written
    // outside it and still call the function.
    CSLName person;
    const char *apa;      // formatAPAName
    const char *first;    // formatListName, position 0
    const char *later;    // formatListName, position 1
};

class CJKNames : public ::testing::TestWithParam<CJKNameCase> {};

TEST_P(CJKNames, FamilyThenGiven)
{
    const auto &c = GetParam();
    EXPECT_EQ(formatAPAName(c.person), QString::fromUtf8(c.apa));
    EXPECT_EQ(formatListName(c.person, 0), QString::fromUtf8(c.first));
    EXPECT_EQ(formatListName(c.person, 1), QString::fromUtf8(c.later));
}

// The script test looks at the whole name. With "Wang" and "小明" one part is Latin, so the ordinary
// rules apply to both, and APA even makes an initial of the first character: "Wang 小.".
INSTANTIATE_TEST_SUITE_P(
    Scripts, CJKNames,
    ::testing::Values(
        CJKNameCase{"chinese", person("王", "小明"), "王小明", "王小明", "王小明"},
        CJKNameCase{"chineseOneCharacterGiven", person("李", "华"), "李华", "李华", "李华"},
        CJKNameCase{"japaneseKanji", person("山田", "太郎"), "山田太郎", "山田太郎", "山田太郎"},
        CJKNameCase{"japaneseHiraganaGiven", person("佐藤", "さくら"), "佐藤さくら", "佐藤さくら", "佐藤さくら"},
        // The prolonged sound mark belongs to no script of its own.
        CJKNameCase{"japaneseKatakana", person("タナカ", "ユーコ"), "タナカユーコ", "タナカユーコ", "タナカユーコ"},
        CJKNameCase{"korean", person("김", "민준"), "김민준", "김민준", "김민준"},
        // Latin neighbours keep their forms.
        CJKNameCase{"latin", person("Doe", "Jane"), "Doe J.", "Doe, Jane", "Jane Doe"},
        CJKNameCase{"romanisedChinese", person("Wang", "Xiaoming"), "Wang X.", "Wang, Xiaoming", "Xiaoming Wang"},
        // Only a name written wholly in CJK scripts counts.
        CJKNameCase{"mixedScripts", person("Wang", "小明"), "Wang 小.", "Wang, 小明", "小明 Wang"},
        CJKNameCase{"familyOnly", person("王", nullptr), "王", "王", "王"},
        CJKNameCase{"literal", institution("东京大学"), "东京大学", "东京大学", "东京大学"}),
    [](const auto &info) { return std::string(info.param.name); });

// The CJK rule changes a name, not the list around it: separators, "&", "and" and the limits for
// "et al" stay those of the style.
TEST(CJKNames, MixedAuthorListsKeepInversionAndEtAl)
{
    const CSLName wang = person("王", "小明");
    const CSLName kim = person("김", "민준");
    const CSLName doe = person("Doe", "Jane");
    const CSLName roe = person("Roe", "Ann");

    EXPECT_EQ(formatAPAAuthors({wang, doe}), QString::fromUtf8("王小明 & Doe J."));
    // The last name has no initial and so no period of its own, and the APA list supplies one.
    EXPECT_EQ(formatAPAAuthors({doe, wang, kim}), QString::fromUtf8("Doe J., 王小明, & 김민준."));
    // The Latin name comes second, so it is in natural order even though the name before it has no
    // inverted form.
    EXPECT_EQ(formatMLAAuthors({wang, doe}), QString::fromUtf8("王小明, and Jane Doe"));
    EXPECT_EQ(formatMLAAuthors({doe, wang, kim}), QString::fromUtf8("Doe, Jane, 王小明, and 김민준"));
    EXPECT_EQ(formatMLAAuthors({wang, doe, roe, kim}), QString::fromUtf8("王小明, et al"));
    EXPECT_EQ(formatChicagoAuthors({kim, roe}), QString::fromUtf8("김민준, and Ann Roe"));

    // One name plus ten makes eleven, just past the Chicago limit. Seven are printed: this one and
    // F0 to F5. Since F0 is now in second place, it appears as "G0 F0".
    QList<CSLName> eleven{wang};
    eleven.append(people(10));
    EXPECT_EQ(formatChicagoAuthors(eleven),
              QString::fromUtf8("王小明, G0 F0, G1 F1, G2 F2, G3 F3, G4 F4, G5 F5, et al"));
}

// Checks that CJK names and titles fit into full references, where the Latin punctuation and the
// asterisks remain.
TEST(CJKNames, WholeReferencesInEachStyle)
{
    CSLItem item = withAuthors({person("李", "华"), person("Doe", "Jane")});
    item.setField(QString::fromUtf8("河流研究"), CSLFieldKey::title);
    item.setField(QString::fromUtf8("水文学报"), CSLFieldKey::containerTitle);
    item.setField(QStringLiteral("3"), CSLFieldKey::volume);
    item.issued = CSLDate::fromParts(2020);
    EXPECT_EQ(formatAPA(item), QString::fromUtf8("李华 & Doe J. (2020). 河流研究. *水文学报*, *3*."));
    EXPECT_EQ(formatMLA(item), QString::fromUtf8("李华, and Jane Doe. \"河流研究.\" *水文学报*, vol. 3, 2020."));
    // There are no pages, so the Chicago text ends after the bracketed year without a colon.
    EXPECT_EQ(formatChicago(item), QString::fromUtf8("李华, and Jane Doe. \"河流研究.\" *水文学报* 3 (2020)."));

    // Takes the place of both earlier authors while the other fields stay. With no initial at the
    // end of the list, APA has to add a period before "(2020)".
    item.setCreators(QList<CSLName>{person("김", "민준")}, CSLCreatorRole::author);
    EXPECT_EQ(formatAPA(item), QString::fromUtf8("김민준. (2020). 河流研究. *水文学报*, *3*."));
    EXPECT_EQ(formatMLA(item), QString::fromUtf8("김민준. \"河流研究.\" *水文学报*, vol. 3, 2020."));
}

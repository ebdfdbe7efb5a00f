/*
 * Checks how ReferenceService stores a CSL record for a library item, and how its text helpers
 * read identifiers and fields out of free text. The database tests add an item, call saveMetadata,
 * and read the citations and items rows back, so they assert on stored columns and not on return
 * values. Failing writes are forced with SQL triggers, which show the writes that are undone
 * together and the one that stands apart. The extractIdentifier and applyExtraFields tests work on
 * an item in memory and need no database.
 */
#include "ReferenceFixtures.h"
#include "citations/ReferenceService.h"

#include "CatalogFixture.h"
#include "library/model/CSLItemJson.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

using vesk::test::person;

// Builds an equal record on every call, so a test can save one and compare what was stored with
// another. The expected columns, the author text and the cite key in the tests below are derived
// from these values, so a change here has to be carried over to them.
CSLItem article()
{
    CSLItem item(QStringLiteral("article-journal"));
    item.setField(QStringLiteral("Structure of Quiet Rivers"), CSLFieldKey::title);
    item.setField(QStringLiteral("Journal of Hydrology"), CSLFieldKey::containerTitle);
    item.setField(QStringLiteral("10.1234/jh.1"), CSLFieldKey::DOI);
    item.setField(QStringLiteral("Slow."), CSLFieldKey::abstract);
    item.setField(QStringLiteral("978-0"), CSLFieldKey::ISBN);
    item.setField(QStringLiteral("0022-1694"), CSLFieldKey::ISSN);
    item.setCreators(QList<CSLName>{person("Roe", "Ann"), person("Dam", "Ada")}, CSLCreatorRole::author);
    item.issued = CSLDate::fromParts(2021, 3);
    return item;
}

class ReferenceServiceTest : public vesk::test::CatalogFixture
{
protected:
    // Each call makes a new service over the fixture's queue. When a test saves twice, the second
    // save can therefore rely on nothing but what the first one left in the database.
    ReferenceService service() { return ReferenceService(queue()); }
};

} // namespace

TEST_F(ReferenceServiceTest, WritesRowDerivedColumnsAndItemColumns)
{
    const QString id = addItem(QStringLiteral("old title"), QStringLiteral("old author"));
    // The record has no field for a PubMed or arXiv number here, so both columns checked below
    // have to come out of the lines of this extra text.
    service().saveMetadata(article(), id, QStringLiteral("PMID: 123\narXiv: 2101.00001"));

    const auto row = citationRow(id);
    ASSERT_TRUE(row);
    // The first check pins the exact stored bytes, the next one that decoding them gives back an
    // equal record. A change of layout would break the first and leave the second passing.
    EXPECT_EQ(row->text(QStringLiteral("csl_json")), QString::fromUtf8(encodeCSLJson(article(), CSLJsonLayout::compact)));
    EXPECT_EQ(cslItemFromJsonText(row->text(QStringLiteral("csl_json")).toUtf8()), article());
    EXPECT_EQ(row->text(QStringLiteral("csl_type")), QStringLiteral("article-journal"));
    EXPECT_EQ(row->text(QStringLiteral("doi")), QStringLiteral("10.1234/jh.1"));
    EXPECT_EQ(row->optInt64(QStringLiteral("year")), 2021);
    EXPECT_EQ(row->text(QStringLiteral("container_title")), QStringLiteral("Journal of Hydrology"));
    EXPECT_EQ(row->text(QStringLiteral("abstract")), QStringLiteral("Slow."));
    EXPECT_EQ(row->text(QStringLiteral("isbn")), QStringLiteral("978-0"));
    EXPECT_EQ(row->text(QStringLiteral("issn")), QStringLiteral("0022-1694"));
    EXPECT_EQ(row->text(QStringLiteral("pmid")), QStringLiteral("123"));
    EXPECT_EQ(row->text(QStringLiteral("arxiv_id")), QStringLiteral("2101.00001"));
    EXPECT_TRUE(CatalogDatabase::parseDate(row->text(QStringLiteral("created_at"))));

    const db::Row item = itemRow(id);
    // The family name comes first and the given name is cut to an initial: Roe with Ann becomes
    // "Roe, A.", and the two people are joined in creator order.
    EXPECT_EQ(item.text(QStringLiteral("author")), QStringLiteral("Roe, A., Dam, A."));
    EXPECT_EQ(item.text(QStringLiteral("title")), QStringLiteral("Structure of Quiet Rivers"));
    EXPECT_EQ(item.text(QStringLiteral("extra")), QStringLiteral("PMID: 123\narXiv: 2101.00001"));
    // Stamped by this save (and then by the cite-key write).
    EXPECT_GE(item.text(QStringLiteral("updated_at")), row->text(QStringLiteral("updated_at")));
    // The cite key follows in its own write.
    EXPECT_EQ(item.text(QStringLiteral("cite_key")), QStringLiteral("roeStructureQuietRivers2021"));
}

TEST_F(ReferenceServiceTest, SecondSaveUpdatesTheSameRow)
{
    const QString id = addItem();
    service().saveMetadata(article(), id);
    // Both stamps are pushed back to a known old value. Two saves in quick succession might
    // otherwise carry the same time, and the checks below could not tell a kept stamp from a
    // rewritten one.
    queue().write([&](db::Database &d) {
        d.execute(QStringLiteral("UPDATE citations SET created_at = ?, updated_at = ? WHERE item_id = ?"),
                  {kOldStamp, kOldStamp, id});
    });
    CSLItem changed = article();
    // A field that the new record no longer has must become NULL in its column, not keep the value
    // of the first save.
    changed.setField(std::nullopt, CSLFieldKey::DOI);
    CSLDate raw;
    raw.raw = QStringLiteral("Spring 2021");
    changed.issued = raw;
    service().saveMetadata(changed, id);

    const auto row = citationRow(id);
    EXPECT_EQ(row->text(QStringLiteral("created_at")), kOldStamp);
    EXPECT_NE(row->text(QStringLiteral("updated_at")), kOldStamp);
    EXPECT_TRUE(row->isNull(QStringLiteral("doi")));
    EXPECT_TRUE(row->isNull(QStringLiteral("year"))); // a raw date has no year
    // The test has a single item, so a count over the whole table is enough: a second save that
    // inserted instead of updating would give 2.
    const auto count = queue().read([](db::Database &d) { return d.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM citations")); });
    EXPECT_EQ(count->toInt(), 1);
}

TEST_F(ReferenceServiceTest, ItemColumnsChangeOnlyForNonEmptyValues)
{
    const QString id = addItem(QStringLiteral("Kept title"), QStringLiteral("Kept author"), QStringLiteral("kept extra"));
    CSLItem bare(QStringLiteral("book"));
    bare.fields[CSLFieldKey::title] = QString(); // held but empty
    bare.setField(QStringLiteral("a note\nPMID: 9"), CSLFieldKey::note);
    // The extra text is null and the title empty, so neither may overwrite its column. The PubMed
    // number is then taken from the note, giving 9.
    service().saveMetadata(bare, id, QString());

    const db::Row item = itemRow(id);
    EXPECT_EQ(item.text(QStringLiteral("title")), QStringLiteral("Kept title"));
    EXPECT_EQ(item.text(QStringLiteral("author")), QStringLiteral("Kept author"));
    EXPECT_EQ(item.text(QStringLiteral("extra")), QStringLiteral("kept extra")); // the note never goes there
    // With no item column to change, the items row is not written at all, and its stamp stays as
    // addItem left it.
    EXPECT_EQ(item.text(QStringLiteral("updated_at")), kOldStamp);
    EXPECT_EQ(citationRow(id)->text(QStringLiteral("pmid")), QStringLiteral("9"));
    EXPECT_TRUE(item.isNull(QStringLiteral("cite_key"))); // "Kept author" has no record to build from
}

// The citation row and the item columns are one unit: if the item update fails, the new record
// must not stay behind and disagree with the item's title and author.
TEST_F(ReferenceServiceTest, FailedItemUpdateLeavesEverythingAsItWas)
{
    const QString id = addItem(QStringLiteral("T0"), QStringLiteral("A0"));
    service().saveMetadata(article(), id);
    const auto before = citationRow(id);
    // The trigger fires for an update that sets the title, not for writes to citations. The
    // record's own write can therefore succeed, and the test shows that it is rolled back with the
    // refused one.
    queue().write([](db::Database &d) {
        d.execute(QStringLiteral("CREATE TRIGGER fail_title BEFORE UPDATE OF title ON items "
                                 "BEGIN SELECT RAISE(ABORT, 'title refused'); END"));
    });
    CSLItem other = article();
    other.setField(QStringLiteral("New title"), CSLFieldKey::title);
    other.setCreators(QList<CSLName>{person("New", "N")}, CSLCreatorRole::author);
    EXPECT_THROW(service().saveMetadata(other, id), db::DatabaseError);

    EXPECT_EQ(citationRow(id)->text(QStringLiteral("csl_json")), before->text(QStringLiteral("csl_json")));
    // Still the author text of the first save. Had the columns been written one by one outside a
    // transaction, "New" could have landed here.
    EXPECT_EQ(itemRow(id).text(QStringLiteral("author")), QStringLiteral("Roe, A., Dam, A."));
}

// The cite key is written after the record and counts as a bonus: its failure neither reaches the
// caller nor undoes the save. The trigger refuses cite_key alone, so the write before it goes
// through.
TEST_F(ReferenceServiceTest, CiteKeyFailureIsDropped)
{
    const QString id = addItem();
    queue().write([](db::Database &d) {
        d.execute(QStringLiteral("CREATE TRIGGER fail_key BEFORE UPDATE OF cite_key ON items "
                                 "BEGIN SELECT RAISE(ABORT, 'no keys'); END"));
    });
    EXPECT_NO_THROW(service().saveMetadata(article(), id));
    EXPECT_TRUE(citationRow(id));
    EXPECT_TRUE(itemRow(id).isNull(QStringLiteral("cite_key")));
}

// One line-scanning case. The name becomes the test's suffix, so it must be unique and hold just
// letters, digits and underscores. An empty expected value means that nothing may be found.
struct IdentifierCase
{
    const char *name;
    const char *extra; // nullptr: none
    const char *note;  // nullptr: none
    const char *prefix;
    std::optional<const char *> expected;
};

class ExtractIdentifier : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(ExtractIdentifier, Lines)
{
    const auto &c = GetParam();
    CSLItem item(QStringLiteral("book"));
    if (c.note)
        item.setField(QString::fromUtf8(c.note), CSLFieldKey::note);
    // A missing extra text is passed as no value, which is a different input from an empty string.
    const std::optional<QString> extra = c.extra ? std::optional<QString>(QString::fromUtf8(c.extra)) : std::nullopt;
    const auto found = ReferenceService::extractIdentifier(item, extra, QLatin1String(c.prefix));
    if (c.expected)
        EXPECT_EQ(found, QString::fromUtf8(*c.expected));
    else
        EXPECT_FALSE(found);
}

// A line with the prefix but a blank value does not end the search: "PMID:   " is passed over and
// " pmid: 77 " on the next line gives 77. The prefix is matched in any case at the start of the
// trimmed line, so "see PMID: 1" gives nothing. U+2028 also ends a line, which is how the note
// "x", U+2028, "arXiv:2101.5" gives 2101.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractIdentifier,
    ::testing::Values(IdentifierCase{"anyCase", "PMID: 42", nullptr, "pmid:", "42"},
                      IdentifierCase{"emptyValueSkipped", "PMID:   \r\n pmid: 77 ", nullptr, "pmid:", "77"},
                      IdentifierCase{"extraWinsOverNote", "arXiv: 1", "arxiv: 2", "arxiv:", "1"},
                      IdentifierCase{"noteWhenExtraHasNone", "nothing here", "x\u2028arXiv:2101.5", "arxiv:", "2101.5"},
                      IdentifierCase{"notAtLineStart", "see PMID: 1", nullptr, "pmid:", std::nullopt},
                      IdentifierCase{"caseOfValueKept", "arxiv: HEP-th/9901", nullptr, "arxiv:", "HEP-th/9901"},
                      IdentifierCase{"none", nullptr, nullptr, "pmid:", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Traces one text with a case per line. The first DOI wins over the second, "Pages" lands in page,
// Volume loses to the 7 already held, an empty Issue is dropped, and "A: B" shows that a line is
// split at its first colon.
TEST(ApplyExtraFields, FillsOnlyMissingKnownVariables)
{
    CSLItem item(QStringLiteral("article-journal"));
    item.setField(QStringLiteral("7"), CSLFieldKey::volume);
    ReferenceService::applyExtraFields(QStringLiteral("DOI: a\ndoi: b\n  Pages: 5-9 \nVolume: 8\nIssue:\nurl: x\n"
                                                      "no colon here\nPublisher: A: B\n: empty key"),
                                       item);
    EXPECT_EQ(item.doi(), QStringLiteral("a"));
    EXPECT_EQ(item.page(), QStringLiteral("5-9"));
    EXPECT_EQ(item.volume(), QStringLiteral("7"));
    EXPECT_FALSE(item.issue());
    EXPECT_FALSE(item.url());
    EXPECT_EQ(item.publisher(), QStringLiteral("A: B"));
    // The four are volume, DOI, page and publisher. The count catches a stray entry from the line
    // without a colon or the one with an empty key, which the checks by name would miss.
    EXPECT_EQ(item.fields.size(), 4u);
    // The whole key table is pinned by a golden file, so adding or renaming a key means updating
    // that file as well.
    test::expectGolden(QStringLiteral("citations/golden/extra-field-keys.tsv"),
                       test::sortedTable(ReferenceService::extraFieldKeys()));
    EXPECT_EQ(ReferenceService::extraFieldKeys().value(QStringLiteral("pages")), QStringLiteral("page"));
}

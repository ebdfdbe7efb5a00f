// LibraryStore::tagOptionsWithCounts counts in memory what used to be one
// grouped statement; over crafted catalogues its answer must stay exactly
// what that statement gave (the oracle below keeps it).
#include "StoreTestSupport.h"

#include "library/model/PropertyDefinition.h"
#include "platform/db/DatabaseQueue.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vesk::test {
namespace tag_counts_test {

// The former reading: COUNT(DISTINCT item) per option text over values
// joined to items outside the Bin, looked up by each option's id text,
// options by position, then most used first.
QList<LibraryStore::TagCount> groupedStatementAnswer(LibraryStore &store, CatalogDatabase &catalog)
{
    // Definitions come from the store under test, so the comparison checks the counting and the
    // order, not how the definitions themselves are read.
    const std::optional<PropertyDefinition> tags = store.tagsProperty();
    if (!tags)
        return {};
    QHash<QString, qint64> counts;
    catalog.dbQueue().read([&](db::Database &db) {
        // The join drops values whose item no longer exists, and DISTINCT makes two rows of the
        // same item and option count once. Grouping is by the option id as stored, so two
        // spellings of one id form two groups.
        for (const db::Row &row : db.fetchAll(QStringLiteral("SELECT ipv.option_id, COUNT(DISTINCT ipv.item_id) AS cnt "
                                                             "FROM item_property_values ipv JOIN items i ON i.id = ipv.item_id "
                                                             "WHERE ipv.property_id = ? AND ipv.option_id IS NOT NULL "
                                                             "AND i.deleted_at IS NULL GROUP BY ipv.option_id"),
                                              {CatalogDatabase::uuidText(tags->id)}))
            counts.insert(row.text(QStringLiteral("option_id")), row.int64(QStringLiteral("cnt")));
    });
    QList<PropertyOption> options = tags->options;
    std::stable_sort(options.begin(), options.end(),
                     [](const PropertyOption &a, const PropertyOption &b) { return a.position < b.position; });
    QList<LibraryStore::TagCount> out;
    // The lookup uses the canonical text of the id, so a group stored under another letter case is
    // not found and the option gets 0. Options without a group stay in the list at 0 as well.
    for (const PropertyOption &option : options)
        out.append({option, counts.value(CatalogDatabase::uuidText(option.id), 0)});
    // Stability carries the position order into ties: counts 0, 2, 2 at positions 0, 1, 2 come out
    // as positions 1, 2, 0. An unstable sort could swap the two equal ones and make the comparison
    // flicker.
    std::stable_sort(out.begin(), out.end(),
                     [](const LibraryStore::TagCount &a, const LibraryStore::TagCount &b) { return a.count > b.count; });
    return out;
}

// The fixture's helpers are protected, and the case lambdas are not members, so the using
// declarations republish the ones those lambdas call on the TagCountsTest they receive.
class TagCountsTest : public StoreFixture
{
public:
    // For the cases' fill functions.
    using StoreFixture::addItem;
    using StoreFixture::addOption;
    using StoreFixture::addValue;

    QString tagsId() const { return CatalogDatabase::uuidText(PropertyDefinition::tagsId); }
    void addTagValue(const QString &itemId, const QString &optionId)
    {
        // Foreign keys are off for this insert because some cases point a value at an item that
        // does not exist. A new row id per call also lets the same item and tag be inserted twice.
        execUnchecked(QStringLiteral("INSERT INTO item_property_values (id, item_id, property_id, option_id) VALUES (?, ?, ?, ?)"),
                      {CatalogDatabase::newIdText(), itemId, tagsId(), optionId});
    }
    // Takes the id as literal text, whereas addOption makes its own, so a case can choose the
    // letter case that is stored.
    void addOptionWithId(const QString &id, const QString &name, qint64 position)
    {
        exec(QStringLiteral("INSERT INTO property_options (id, property_id, name, color_hex, position) VALUES (?, ?, ?, 'FF0000', ?)"),
             {id, tagsId(), name, position});
    }
};

struct TagCountCase
{
    const char *name;
    // Runs before the test asks for the store, so the rows are in place when the store is first
    // built.
    std::function<void(TagCountsTest &)> fill;
    // The counts expected, most used first (names and numbers).
    QStringList names;
    // Runs parallel to names: the number at an index belongs to the name at that index. When names
    // is empty, neither list is checked.
    QList<qint64> numbers;
};

class TagCountCases : public TagCountsTest, public ::testing::WithParamInterface<TagCountCase>
{
};

TEST_P(TagCountCases, MatchTheGroupedStatement)
{
    GetParam().fill(*this);
    LibraryStore &s = store();
    s.invalidateCaches();
    const QList<LibraryStore::TagCount> counts = s.tagOptionsWithCounts();
    // Comparing whole lists checks the options, their counts and their order in one go.
    EXPECT_EQ(counts, groupedStatementAnswer(s, *catalog));
    // The literal expectations guard against the store and the oracle being wrong in the same way;
    // a case too large to spell out leaves them empty and rests on the oracle.
    if (!GetParam().names.isEmpty()) {
        QStringList names;
        QList<qint64> numbers;
        for (const LibraryStore::TagCount &c : counts) {
            names << c.option.name;
            numbers << c.count;
        }
        EXPECT_EQ(names, GetParam().names);
        EXPECT_EQ(numbers, GetParam().numbers);
    }
}

// Counted on the catalogue's worker thread: the same answer, then kept as
// the synchronous call's until a tag table is written.
TEST_P(TagCountCases, CountedOffTheMainThreadTheSame)
{
    GetParam().fill(*this);
    LibraryStore &s = store();
    s.invalidateCaches();
    // Nothing may be held yet, otherwise the later answer could come from an earlier count instead
    // of the worker's.
    ASSERT_FALSE(s.heldTagOptionsWithCounts());
    QObject receiver;
    std::optional<QList<LibraryStore::TagCount>> landed;
    s.countTagOptionsLater(&receiver, [&](const QList<LibraryStore::TagCount> &counts) { landed = counts; });
    EXPECT_FALSE(landed) << "called back inside the call";
    // Waiting this way keeps the event loop running, which a plain sleep would not, so an answer
    // posted back to this thread can be delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return landed.has_value(); }, 5000));
    EXPECT_EQ(*landed, groupedStatementAnswer(s, *catalog));
    EXPECT_EQ(s.heldTagOptionsWithCounts(), landed);
    // Sharing, unlike equality, shows that the synchronous call handed out the very list that
    // landed; an equal list counted afresh would fail here.
    EXPECT_TRUE(s.tagOptionsWithCounts().isSharedWith(*landed));
    // A new option and a new value write both tag tables, so after the invalidation the held
    // answer must be gone rather than merely checked and kept.
    const QString added = addOption(PropertyDefinition::tagsId, QStringLiteral("added later"), 99);
    addTagValue(addItem().id, added);
    s.invalidateCaches();
    EXPECT_FALSE(s.heldTagOptionsWithCounts());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TagCountCases,
    ::testing::Values(
        TagCountCase{"NoValuesKeepPositionOrder",
                     [](TagCountsTest &t) {
                         // Inserted as b, a, c but positioned 1, 0, 2, so insertion order cannot
                         // pass for position order. With every count at 0 the position alone
                         // decides.
                         t.addOption(PropertyDefinition::tagsId, QStringLiteral("b"), 1);
                         t.addOption(PropertyDefinition::tagsId, QStringLiteral("a"), 0);
                         t.addOption(PropertyDefinition::tagsId, QStringLiteral("c"), 2);
                     },
                     {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                     {0, 0, 0}},
        TagCountCase{"AnItemHoldingATagTwiceCountsOnce",
                     [](TagCountsTest &t) {
                         // "twice" has two rows but one item, giving 1; "once" has items a and b,
                         // giving 2. Counting rows would make it a 2 to 2 tie and put "twice"
                         // first by position.
                         const QString tag = t.addOption(PropertyDefinition::tagsId, QStringLiteral("twice"), 0);
                         const QString other = t.addOption(PropertyDefinition::tagsId, QStringLiteral("once"), 1);
                         const AddedItem a = t.addItem(), b = t.addItem();
                         t.addTagValue(a.id, tag);
                         t.addTagValue(a.id, tag);
                         t.addTagValue(b.id, other);
                         t.addTagValue(a.id, other);
                     },
                     {QStringLiteral("once"), QStringLiteral("twice")},
                     {2, 1}},
        TagCountCase{"BinnedAndVanishedItemsDoNotCount",
                     [](TagCountsTest &t) {
                         // "kept" has a live and a binned item and so counts 1. "gone" has a
                         // binned item and one that does not exist and so counts 0, yet stays in
                         // the list.
                         const QString tag = t.addOption(PropertyDefinition::tagsId, QStringLiteral("kept"), 0);
                         const QString gone = t.addOption(PropertyDefinition::tagsId, QStringLiteral("gone"), 1);
                         const AddedItem live = t.addItem();
                         const AddedItem binned = t.addItem({.deletedAt = QStringLiteral("2026-02-01T00:00:00.000Z")});
                         t.addTagValue(live.id, tag);
                         t.addTagValue(binned.id, tag);
                         t.addTagValue(binned.id, gone);
                         // A row another program left behind for an item no longer there.
                         t.addTagValue(CatalogDatabase::newIdText(), gone);
                     },
                     {QStringLiteral("kept"), QStringLiteral("gone")},
                     {1, 0}},
        TagCountCase{"OtherPropertiesAndEmptyValuesAreIgnored",
                     [](TagCountsTest &t) {
                         const QString tag = t.addOption(PropertyDefinition::tagsId, QStringLiteral("tag"), 0);
                         const AddedItem a = t.addItem(), b = t.addItem();
                         t.addTagValue(a.id, tag);
                         // The tag's id under Status, and a tags row without an option.
                         t.addValue(b.id, PropertyDefinition::statusId, tag);
                         // This row has the right property but a null option, so it belongs to no
                         // tag. Were either of b's rows counted for the tag, its number would be 2
                         // instead of 1.
                         t.addValue(b.id, PropertyDefinition::tagsId, std::nullopt, QStringLiteral("text"));
                     },
                     {QStringLiteral("tag")},
                     {1}},
        TagCountCase{"IdsStoredInLowerCase",
                     [](TagCountsTest &t) {
                         // The same id in both cases: both options read to one id,
                         // and only values naming the canonical (upper-case) text count.
                         const QString id = CatalogDatabase::newIdText();
                         // Item a's value names the upper-case text and counts for both "lower"
                         // and "upper", as both options look up that one text. Item b's value in
                         // lower case counts for neither, which is why each shows 1 and not 2.
                         t.addOptionWithId(id.toLower(), QStringLiteral("lower"), 0);
                         t.addOptionWithId(id, QStringLiteral("upper"), 1);
                         const QString plain = CatalogDatabase::newIdText().toLower();
                         // Option and value agree in lower case here, but the lookup is by the
                         // upper-case text, so the count is 0.
                         t.addOptionWithId(plain, QStringLiteral("plain"), 2);
                         const AddedItem a = t.addItem(), b = t.addItem();
                         t.addTagValue(a.id, id);
                         t.addTagValue(b.id, id.toLower());
                         t.addTagValue(b.id, plain);
                     },
                     {QStringLiteral("lower"), QStringLiteral("upper"), QStringLiteral("plain")},
                     {1, 1, 0}},
        TagCountCase{"ManyTagsWithTiesKeepPositionOrder",
                     [](TagCountsTest &t) {
                         QStringList tags;
                         // 37 and 60 share no factor, so the positions are a permutation of 0 to
                         // 59 (tags 0, 1, 2 land at 0, 37, 14) and no two tags tie on position.
                         for (int i = 0; i < 60; ++i)
                             tags << t.addOption(PropertyDefinition::tagsId, QStringLiteral("t%1").arg(i), (i * 37) % 60);
                         for (int i = 0; i < 80; ++i) {
                             // Items 0, 9, 18 and so on up to 72 go to the Bin, which leaves 71 of
                             // the 80 to be counted.
                             const AddedItem item = i % 9 == 0 ? t.addItem({.deletedAt = QStringLiteral("2026-02-01T00:00:00.000Z")})
                                                               : t.addItem();
                             // Item 1 gets tags 3, 15 and 27. Item 49 gets tag 27 for both k = 0
                             // (147 % 60) and k = 1 (207 % 60), so repeated rows occur too. At
                             // most 213 live rows over 60 tags make ties certain.
                             for (int k = 0; k < 3; ++k)
                                 t.addTagValue(item.id, tags.at((i * (k + 3) + k * 11) % 60));
                         }
                     },
                     {},
                     {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TagCountsTest, AFailingReadGivesEveryTagZero)
{
    const QString tag = addOption(PropertyDefinition::tagsId, QStringLiteral("tag"), 0);
    const AddedItem a = addItem();
    addTagValue(a.id, tag);
    LibraryStore &s = store();
    ASSERT_TRUE(s.tagsProperty()); // the property list read and cached
    // With the table renamed, the counting read fails while the cached definitions still name the
    // tag. The result must be a list of zeros, not an empty list or an exception.
    exec(QStringLiteral("ALTER TABLE item_property_values RENAME TO values_elsewhere"));
    const QList<LibraryStore::TagCount> counts = s.tagOptionsWithCounts();
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.front().option.name, QStringLiteral("tag"));
    EXPECT_EQ(counts.front().count, 0);
}

TEST_F(TagCountsTest, ACountLaterOfAFreshStoreReadsTheDefinitionsBesideAndKeepsThem)
{
    const QString tag = addOption(PropertyDefinition::tagsId, QStringLiteral("tag"), 0);
    addTagValue(addItem().id, tag);
    addTagValue(addItem().id, tag);
    // Unlike the failing-read tests, this one does not call tagsProperty() first, so the later
    // count starts without definitions and has to obtain them itself.
    LibraryStore &s = store();
    QObject receiver;
    std::optional<QList<LibraryStore::TagCount>> landed;
    s.countTagOptionsLater(&receiver, [&](const QList<LibraryStore::TagCount> &counts) { landed = counts; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return landed.has_value(); }, 5000));
    ASSERT_EQ(landed->size(), 1);
    EXPECT_EQ(landed->constFirst().count, 2);
    // Both the definitions and the counts are held now: nothing is read.
    resetStatements();
    // Size 1 with no statement run shows that the definitions fetched for the count were kept for
    // the synchronous callers as well.
    EXPECT_EQ(s.tagsProperty()->options.size(), 1);
    EXPECT_TRUE(s.tagOptionsWithCounts().isSharedWith(*landed));
    EXPECT_EQ(statements(), 0);
}

TEST_F(TagCountsTest, ACountLaterAnswersNoReceiverThatIsGoneAndFailsToZeros)
{
    const QString tag = addOption(PropertyDefinition::tagsId, QStringLiteral("tag"), 0);
    addTagValue(addItem().id, tag);
    LibraryStore &s = store();
    // Reads the definitions while the tables are intact, so that the failure below hits the
    // counting alone.
    ASSERT_TRUE(s.tagsProperty());
    bool goneCalled = false;
    auto gone = std::make_unique<QObject>();
    s.countTagOptionsLater(gone.get(), [&](const QList<LibraryStore::TagCount> &) { goneCalled = true; });
    // Destroyed before the event loop has had a chance to run, so the first answer finds its
    // receiver gone.
    gone.reset();
    // A failing read: the answer still lands, every tag at zero, and is not
    // kept past the revision.
    exec(QStringLiteral("ALTER TABLE item_property_values RENAME TO values_elsewhere"));
    QObject receiver;
    std::optional<QList<LibraryStore::TagCount>> landed;
    s.countTagOptionsLater(&receiver, [&](const QList<LibraryStore::TagCount> &counts) { landed = counts; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return landed.has_value(); }, 5000));
    // Checked after the loop has run until the second, later request was answered, which gives the
    // first one time to arrive if it were going to.
    EXPECT_FALSE(goneCalled);
    ASSERT_EQ(landed->size(), 1);
    EXPECT_EQ(landed->constFirst().count, 0);
    s.invalidateCaches();
    EXPECT_FALSE(s.heldTagOptionsWithCounts());
}

// The definitions, the tag counts and the collections are kept across
// revisions while their tables are not written. Each case writes one way
// the application or another program can, then invalidates: what the store
// gives must be read again and show the write.
class KeptListCases;
// The defaults describe the state before the write: one tag with one item, one empty folder. A
// case spells out what its write changes, plus the fields before it, since the values are given by
// position.
struct KeptListCase
{
    const char *name;
    std::function<void(KeptListCases &, const QString &tag, const AddedItem &item, const QString &collection)> write;
    QString tagName = QStringLiteral("tag");
    qint64 tagCount = 1;
    QString collectionName = QStringLiteral("Folder");
    qint64 collectionCount = 0;
};

// Opens up the further fixture members that the write functions need; catalogue() serves the cases
// that open a second connection on the same database path.
class KeptListCases : public TagCountsTest, public ::testing::WithParamInterface<KeptListCase>
{
public:
    using StoreFixture::exec;
    using StoreFixture::addMembership;
    using StoreFixture::store;
    CatalogDatabase &catalogue() { return *catalog; }
};

TEST_P(KeptListCases, AWriteIsSeenAtTheNextRevision)
{
    const QString tag = addOption(PropertyDefinition::tagsId, QStringLiteral("tag"), 0);
    const AddedItem item = addItem();
    addTagValue(item.id, tag);
    const QString collection = addCollection(QStringLiteral("Folder"));
    LibraryStore &s = store();
    // Asks the store again at each call, so the same lambda serves before and after the write. A
    // missing collection yields a default one, and the comparison of names then fails without a
    // crash.
    auto folder = [&] {
        for (const PDFCollection &c : s.collections(LibraryStore::Counts::included))
            if (c.id == QUuid::fromString(collection))
                return c;
        return PDFCollection{};
    };
    // These two reads fill the caches. Without them the reads after the write would be the first
    // ones and could not show a stale list.
    ASSERT_EQ(s.tagOptionsWithCounts().size(), 1);
    ASSERT_EQ(folder().name, QStringLiteral("Folder"));

    GetParam().write(*this, tag, item, collection);
    s.invalidateCaches();

    // The name comes from the definitions and the number from the counts; they depend on different
    // tables, so one may be stale while the other is fresh.
    const QList<LibraryStore::TagCount> counts = s.tagOptionsWithCounts();
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.front().option.name, GetParam().tagName);
    EXPECT_EQ(counts.front().count, GetParam().tagCount);
    ASSERT_TRUE(s.tagsProperty());
    EXPECT_EQ(s.tagsProperty()->options.value(0).name, GetParam().tagName);
    EXPECT_EQ(folder().name, GetParam().collectionName);
    EXPECT_EQ(folder().itemCount, GetParam().collectionCount);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, KeptListCases,
    ::testing::Values(
        KeptListCase{"nothingWritten", [](auto &, auto &, auto &, auto &) {}},
        KeptListCase{"tagRenamedByTheStore",
                     [](KeptListCases &t, const QString &tag, auto &, auto &) {
                         // store() returns the store the test already holds, so this write goes
                         // through the object whose caches are being checked.
                         t.store().renamePropertyOption(QUuid::fromString(tag), QStringLiteral("renamed"));
                     },
                     QStringLiteral("renamed")},
        KeptListCase{"itemTaggedAgainRemoved",
                     [](KeptListCases &t, auto &, const AddedItem &item, auto &) {
                         // Removes the value and leaves the option, so the tag must remain in the
                         // list with its count down from 1 to 0.
                         t.exec(
                             QStringLiteral("DELETE FROM item_property_values WHERE item_id = ?"), {item.id});
                     },
                     QStringLiteral("tag"), 0},
        KeptListCase{"itemMovedToTheBin",
                     [](KeptListCases &t, auto &, const AddedItem &item, auto &) {
                         // Writes items alone. The value row is untouched, yet the count falls to
                         // 0, so the counts must also go stale on writes to items.
                         t.exec(
                             QStringLiteral("UPDATE items SET deleted_at = '2026-02-01T00:00:00.000Z' WHERE id = ?"),
                             {item.id});
                     },
                     QStringLiteral("tag"), 0},
        KeptListCase{"itemAddedToTheCollection",
                     [](KeptListCases &t, auto &, const AddedItem &item, const QString &collection) {
                         // The folder's number goes from 0 to 1 while the tag's stays at 1.
                         t.addMembership(item.id, collection);
                     },
                     QStringLiteral("tag"), 1, QStringLiteral("Folder"), 1},
        // The counts were read with the membership; deleting the item takes
        // it along without a statement on the membership table.
        KeptListCase{"memberDeletedForGood",
                     [](KeptListCases &t, auto &, const AddedItem &item, const QString &collection) {
                         // The membership is added and read back first, so the held folder count
                         // is 1 before the delete; otherwise the expected 0 would match the list
                         // read at the start of the test.
                         t.addMembership(item.id, collection);
                         t.store().invalidateCaches();
                         (void)t.store().collections(LibraryStore::Counts::included);
                         t.exec(QStringLiteral("DELETE FROM items WHERE id = ?"), {item.id});
                     },
                     QStringLiteral("tag"), 0, QStringLiteral("Folder"), 0},
        KeptListCase{"collectionRenamedByAnotherConnection",
                     [](KeptListCases &t, auto &, auto &, const QString &collection) {
                         // A second queue on the same path writes through its own connection, so
                         // the store's connection runs no statement of its own for this change and
                         // the change has to be noticed from the database.
                         db::DatabaseQueue other(t.catalogue().dbQueue().path());
                         other.write([&](db::Database &db) {
                             db.execute(QStringLiteral("UPDATE collections SET name = 'Elsewhere' WHERE id = ?"),
                                        {collection});
                         });
                     },
                     QStringLiteral("tag"), 1, QStringLiteral("Elsewhere")},
        KeptListCase{"tagRenamedByAnotherConnection",
                     [](KeptListCases &t, const QString &tag, auto &, auto &) {
                         // The renamed option feeds both tagsProperty() and the tag counts, and
                         // the test checks the new name in both.
                         db::DatabaseQueue other(t.catalogue().dbQueue().path());
                         other.write([&](db::Database &db) {
                             db.execute(QStringLiteral("UPDATE property_options SET name = 'theirs' WHERE id = ?"), {tag});
                         });
                     },
                     QStringLiteral("theirs")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TagCountsTest, AnInvalidationWithoutAWriteKeepsTheListsRead)
{
    addOption(PropertyDefinition::tagsId, QStringLiteral("tag"), 0);
    addCollection(QStringLiteral("Folder"));
    LibraryStore &s = store();
    // Kept as copies so that the lists read later can be compared with them for shared data.
    const QList<LibraryStore::TagCount> counts = s.tagOptionsWithCounts();
    const QList<PDFCollection> collections = s.collections();
    resetStatements();
    s.invalidateCaches();
    EXPECT_TRUE(s.tagOptionsWithCounts().isSharedWith(counts));
    EXPECT_TRUE(s.collections().isSharedWith(collections));
    // Only the two stamps were read (each a transaction of two pragmas).
    EXPECT_LE(statements(), 8);
}

TEST_F(TagCountsTest, ASchemaChangeMakesTheListsStale)
{
    const QString tag = addOption(PropertyDefinition::tagsId, QStringLiteral("tag"), 0);
    const AddedItem a = addItem();
    addTagValue(a.id, tag);
    LibraryStore &s = store();
    // Puts a count of 1 in the cache, so the 0 expected at the end cannot be the old list.
    ASSERT_EQ(s.tagOptionsWithCounts().value(0).count, 1);
    // A rename writes no row; the counts' read then fails.
    exec(QStringLiteral("ALTER TABLE item_property_values RENAME TO values_elsewhere"));
    s.invalidateCaches();
    // A store that watched for row changes alone would still answer 1 here.
    EXPECT_EQ(s.tagOptionsWithCounts().value(0).count, 0);
}

} // namespace tag_counts_test
} // namespace vesk::test

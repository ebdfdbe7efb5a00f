// Revision and caches, observed fields, the full-text search delay, and the
// property operations, against a real catalogue.

#include "StoreTestSupport.h"

#include "platform/db/FaultInjector.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QTimer>
#include <QSignalSpy>

#include <algorithm>

namespace vesk::test {
namespace {

using Field = LibraryStore::Field;
using SearchResult = LibraryStore::SearchResult;

// changed carries the field as its first argument. Counting by field keeps a check independent of
// signals that the same call sends for other fields.
int notifications(const QSignalSpy &spy, Field field)
{
    return int(std::count_if(spy.cbegin(), spy.cend(),
                             [field](const QList<QVariant> &args) { return args.at(0).value<Field>() == field; }));
}

class StoreStateTest : public StoreFixture
{
};

TEST_F(StoreStateTest, NewStoreStartsAtRevisionZeroOnTheReadingListWithoutReadingTheCatalogue)
{
    // Cleared before store() is called, so that statements run inside store() are counted along
    // with those of the getters below.
    resetStatements();
    LibraryStore &s = store();
    EXPECT_EQ(s.revision(), 0);
    EXPECT_EQ(s.selectedCollectionId(), PDFCollection::readingListId);
    EXPECT_TRUE(s.isReadingListSelected());
    EXPECT_FALSE(s.fullTextSearchResults().has_value());
    EXPECT_FALSE(s.fullTextSearchOrder().has_value());
    EXPECT_FALSE(s.isFullTextSearching());
    EXPECT_FALSE(s.hasFullTextSearch());
    EXPECT_EQ(s.currentSort(), LibrarySortOrder::dateAdded);
    EXPECT_FALSE(s.sortAscending());
    EXPECT_EQ(statements(), 0);
}

TEST_F(StoreStateTest, ItemsAreReadOncePerRevisionAndAgainAfterAWrite)
{
    const AddedItem a = addItem({.title = QStringLiteral("First")});
    LibraryStore &s = store();
    resetStatements();
    ASSERT_EQ(s.items().size(), 1);
    // How many statements one read takes is left open. The test only asks that it is more than
    // none and does not grow on the second call.
    const int firstRead = statements();
    EXPECT_GT(firstRead, 0);
    ASSERT_EQ(s.items().size(), 1);
    EXPECT_EQ(statements(), firstRead) << "a second read in the same revision must not reach the catalogue";

    // A write through the store moves the revision to 1 and so makes the cached list stale; the
    // next items() must go back to the catalogue and show the new lastOpenedAt.
    s.markOpened(a.uuid());
    EXPECT_EQ(s.revision(), 1);
    resetStatements();
    const QList<LibraryItem> after = s.items();
    EXPECT_GT(statements(), 0);
    ASSERT_EQ(after.size(), 1);
    EXPECT_TRUE(after.front().lastOpenedAt.has_value());
}

TEST_F(StoreStateTest, AWriteThatChangesNoRowStillAdvancesTheRevisionOnceAndDropsTheCaches)
{
    LibraryStore &s = store();
    QSignalSpy spy(&s, &LibraryStore::changed);
    EXPECT_TRUE(s.items().isEmpty());
    addItem(); // behind the store's back
    EXPECT_TRUE(s.items().isEmpty()) << "still the cached list";
    // The random id matches no row, so the write succeeds without changing anything. The revision
    // still goes from 0 to 1, and the list read next includes the item added behind the store.
    s.markOpened(QUuid::createUuid());
    EXPECT_EQ(s.revision(), 1);
    EXPECT_EQ(notifications(spy, Field::revision), 1);
    EXPECT_EQ(s.items().size(), 1);
}

TEST_F(StoreStateTest, AFailedWriteKeepsRevisionAndCachesAndLogsTheOperation)
{
    addItem({.title = QStringLiteral("Kept")});
    LibraryStore &s = store();
    ASSERT_EQ(s.items().size(), 1);
    // Added behind the store, so the cached list has one item and the catalogue two. A cache
    // dropped by the failed write would show up as a size of 2.
    addItem({.title = QStringLiteral("Unseen")});
    // Armed only after the read and both inserts, because the fault hits the next statement on
    // that database and would otherwise strike one of those. It is cleared again before the
    // checks.
    db::FaultInjector::failNthStatement(1, QStringLiteral("library.sqlite"));
    s.renamePropertyOption(QUuid::createUuid(), QStringLiteral("x"));
    db::FaultInjector::clear();
    EXPECT_EQ(s.revision(), 0);
    EXPECT_EQ(s.items().size(), 1) << "the list cached before the failed write stands";
    const QStringList lines = log.linesStartingWith(QStringLiteral("error: renamePropertyOption failed: "));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(QStringLiteral("injected fault")));
}

// A failed read is kept as an empty list for the rest of the revision: later calls neither try
// again nor log again, even once the fault is gone. Any successful write ends that state, here one
// whose id matches no row.
TEST_F(StoreStateTest, AFailedItemReadIsLoggedOnceAndStaysEmptyUntilTheNextWrite)
{
    addItem();
    LibraryStore &s = store();
    db::FaultInjector::failNthStatement(1, QStringLiteral("library.sqlite"));
    EXPECT_TRUE(s.items().isEmpty());
    db::FaultInjector::clear();
    EXPECT_TRUE(s.items().isEmpty());
    // Gives an empty list too and adds no second log line, so filtering does not start a read of
    // its own after the failure.
    EXPECT_TRUE(s.filteredItems().isEmpty());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: fetchAllItems failed: ")).size(), 1);
    s.markOpened(QUuid::createUuid());
    EXPECT_EQ(s.items().size(), 1);
}

TEST_F(StoreStateTest, EqualAssignmentsAreSilentExceptForFullTextResults)
{
    LibraryStore &s = store();
    QSignalSpy spy(&s, &LibraryStore::changed);
    // These four assignments repeat the values a new store starts with, so none of them may send a
    // signal.
    s.setSearchText(QString());
    s.setSelectedTypes({});
    s.setSelectedCollectionId(PDFCollection::readingListId);
    s.setSortAscending(false);
    EXPECT_EQ(spy.count(), 0);
    s.setSearchText(QStringLiteral("a"));
    s.setSelectedTypes({QStringLiteral("pdf")});
    s.setSelectedTypes({QStringLiteral("pdf")});
    EXPECT_EQ(notifications(spy, Field::searchText), 1);
    EXPECT_EQ(notifications(spy, Field::selectedTypes), 1);
    // The results are already none, yet both assignments notify. Code that listens to this field
    // cannot take a signal as proof that the value differs.
    s.setFullTextSearchResults(std::nullopt);
    s.setFullTextSearchResults(std::nullopt);
    EXPECT_EQ(notifications(spy, Field::fullTextSearchResults), 2);
}

TEST_F(StoreStateTest, HiddenSystemCollectionsArePersistedOnEveryAssignmentAndReadBack)
{
    LibraryStore &s = store();
    EXPECT_TRUE(s.hiddenSystemCollectionIds().isEmpty());
    QSignalSpy spy(&s, &LibraryStore::changed);
    s.setHiddenSystemCollectionIds({PDFCollection::binId});
    // With the stored value taken away, the equal assignment that follows must write it again to
    // pass, although it sends no second notification.
    preferences->remove(QStringLiteral("hiddenSystemCollectionIds"));
    s.setHiddenSystemCollectionIds({PDFCollection::binId});
    EXPECT_EQ(notifications(spy, Field::hiddenSystemCollectionIds), 1);
    // The text form is upper case without braces, whereas QUuid::toString gives lower case with
    // braces by default, so the id has to be converted on writing.
    EXPECT_EQ(preferences->stringListValue(QStringLiteral("hiddenSystemCollectionIds")),
              QStringList{QStringLiteral("00000000-0000-0000-0000-00000000000F")})
        << "an equal assignment still rewrites the stored value";
    // Destroys the store, so s must not be used after this. The next store() call builds a new
    // one, which can know the hidden id only from the preferences.
    m_store.reset();
    EXPECT_EQ(store().hiddenSystemCollectionIds(), QSet<QUuid>{PDFCollection::binId});
}

TEST_F(StoreStateTest, SelectedCollectionIsLookedUpAndAnUnknownIdGivesNone)
{
    LibraryStore &s = store();
    ASSERT_TRUE(s.selectedCollection().has_value());
    EXPECT_EQ(s.selectedCollection()->name, QStringLiteral("Reading List"));
    const QUuid unknown = QUuid::createUuid();
    s.setSelectedCollectionId(unknown);
    EXPECT_FALSE(s.selectedCollection().has_value());
    // True for a random id that belongs to no collection: the call compares the id with the
    // selection and does not check that it is a system collection.
    EXPECT_TRUE(s.isSystemCollectionSelected(unknown));
    // No selection at all is a valid state, and it does not fall back to the Reading List.
    s.setSelectedCollectionId(std::nullopt);
    EXPECT_FALSE(s.isReadingListSelected());
}

TEST_F(StoreStateTest, OnlyTheThreeFilterSetsCountAsActiveFilters)
{
    LibraryStore &s = store();
    // A tag and a search text narrow the list, but neither counts as an active filter. One status
    // id is enough to change the answer.
    s.setSelectedTagOptionId(QUuid::createUuid());
    s.setSearchText(QStringLiteral("x"));
    EXPECT_FALSE(s.hasActiveFilters());
    s.setSelectedStatusOptionIds({PropertyOption::readingId});
    EXPECT_TRUE(s.hasActiveFilters());
}

// --- Full-text search delay ---------------------------------------------------------

// A search the test answers by hand: each call waits until the test
// releases it with results.
struct ControlledSearch
{
    struct Call
    {
        QString query;
        // Appending a Call to the list copies it, so the slot is shared by pointer; otherwise the
        // answer would reach the list's copy and never the waiting search. No value means not yet
        // answered, while an empty vector means answered with nothing found.
        std::shared_ptr<std::optional<std::vector<SearchResult>>> answer =
            std::make_shared<std::optional<std::vector<SearchResult>>>();
    };
    // Shared with the function given to the store, because the store can outlive this object: the
    // fixture's store is destroyed after a ControlledSearch that is local to a test.
    std::shared_ptr<QList<Call>> calls = std::make_shared<QList<Call>>();
    // A plain QObject whose objectNameChanged signal serves as the wake-up call for suspended
    // searches.
    std::shared_ptr<QObject> signaller = std::make_shared<QObject>();

    // A coroutine lambda keeps its captures in the lambda object and not in the coroutine frame,
    // so the function object must outlive a suspended search. The parameters are taken by value
    // and are copied into the frame.
    LibraryStore::FullTextSearch function()
    {
        auto calls = this->calls;
        auto signaller = this->signaller;
        return [calls, signaller](QString query, int limit, std::optional<QStringList> ids,
                                  bool bestPerItem) -> QCoro::Task<std::vector<SearchResult>> {
            // These checks fix what the store asks for: at most 50 results, no restriction to
            // certain ids, and the best hit per item. They have to be EXPECT, since ASSERT
            // contains a plain return, which a coroutine does not allow.
            EXPECT_EQ(limit, 50);
            EXPECT_FALSE(ids.has_value());
            EXPECT_TRUE(bestPerItem);
            Call call{query};
            calls->append(call);
            auto answer = call.answer;
            // One signal wakes every suspended search. Each looks at its own slot again and goes
            // back to waiting if the answer was meant for another.
            while (!answer->has_value())
                co_await qCoro(signaller.get(), &QObject::objectNameChanged);
            co_return **answer;
        };
    }
    // index counts searches in the order they started, and that search must already have begun, or
    // the list has no such entry.
    void answer(int index, std::vector<SearchResult> results)
    {
        *(*calls)[index].answer = std::move(results);
        // setObjectName sends its signal only when the name changes, so the name is a counter:
        // empty reads as 0 and becomes "1", then "2". The answer is stored before this, so that
        // the woken search finds it.
        signaller->setObjectName(QString::number(signaller->objectName().toInt() + 1));
        // The waiting search resumes from the event loop.
        QCoreApplication::processEvents();
    }
};

class FullTextDelayTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the store built below needs the fixture's catalogue
        // and preferences.
        StoreFixture::SetUp();
        store().setFullTextSearch(search.function());
        store().setFullTextSearchActive(true);
    }
    ControlledSearch search;
};

// The item id is plain text, which lets a test return one that is not a UUID.
SearchResult result(const QString &itemId, double score)
{
    SearchResult r;
    r.itemId = itemId;
    r.score = score;
    r.chunkType = QStringLiteral("page");
    return r;
}

TEST_F(FullTextDelayTest, TwoSchedulesWithinTheDelayRunOneSearchForTheSecondText)
{
    LibraryStore &s = store();
    s.setSearchText(QStringLiteral("qua"));
    s.scheduleFullTextSearch();
    // Already true while only the delay is running and no search has started.
    EXPECT_TRUE(s.isFullTextSearching());
    s.setSearchText(QStringLiteral("quantum"));
    s.scheduleFullTextSearch();
    // Fires the one pending delay by hand. The second schedule replaced the first, so a single
    // search runs, and with the later text.
    ASSERT_TRUE(fireDelay());
    EXPECT_FALSE(fireDelay()) << "the first delay was replaced";
    ASSERT_EQ(search.calls->size(), 1);
    EXPECT_EQ(search.calls->front().query, QStringLiteral("quantum"));

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The entry with the unreadable id has the higher score, 9.0 against 2.0, and still appears
    // neither in the order nor in the results. Such hits are dropped, not placed first.
    search.answer(0, {result(id, 2.0), result(QStringLiteral("not-a-uuid"), 9.0)});
    EXPECT_FALSE(s.isFullTextSearching());
    ASSERT_TRUE(s.fullTextSearchOrder().has_value());
    EXPECT_EQ(*s.fullTextSearchOrder(), QList<QUuid>{QUuid::fromString(id)});
    EXPECT_EQ(s.fullTextSearchResults()->size(), 1);
}

// The first search is already suspended when the second is scheduled, so dropping its delay is not
// enough: its late answer must be recognised as outdated and thrown away.
TEST_F(FullTextDelayTest, ASearchSupersededWhileRunningNeverStoresItsResults)
{
    LibraryStore &s = store();
    s.setSearchText(QStringLiteral("first"));
    s.scheduleFullTextSearch();
    ASSERT_TRUE(fireDelay());
    ASSERT_EQ(search.calls->size(), 1);
    s.setSearchText(QStringLiteral("second"));
    s.scheduleFullTextSearch();
    search.answer(0, {result(QUuid::createUuid().toString(QUuid::WithoutBraces), 1.0)});
    EXPECT_FALSE(s.fullTextSearchResults().has_value());
    // The outdated search has finished, but it must not switch the flag off, because the newer one
    // is still waiting for its delay.
    EXPECT_TRUE(s.isFullTextSearching());
    EXPECT_EQ(search.calls->size(), 1) << "the second search waits for its own delay";
    ASSERT_TRUE(fireDelay());
    ASSERT_EQ(search.calls->size(), 2);
    EXPECT_EQ(search.calls->at(1).query, QStringLiteral("second"));
    search.answer(1, {});
    ASSERT_TRUE(s.fullTextSearchResults().has_value());
    EXPECT_TRUE(s.fullTextSearchResults()->isEmpty()) << "nothing found is an empty result, not none";
    ASSERT_TRUE(s.fullTextSearchOrder().has_value());
    EXPECT_TRUE(s.fullTextSearchOrder()->isEmpty());
    EXPECT_FALSE(s.isFullTextSearching());
}

struct ClearCase
{
    const char *name;
    bool active;
    QString text;
    // Whether a search function is set at all; false stands for a store whose index is not there
    // yet.
    bool index;
};

class FullTextClearTest : public StoreFixture, public ::testing::WithParamInterface<ClearCase>
{
};

TEST_P(FullTextClearTest, SchedulingThatCannotSearchClears)
{
    const ClearCase &c = GetParam();
    LibraryStore &s = store();
    ControlledSearch search;
    if (c.index)
        s.setFullTextSearch(search.function());
    s.setFullTextSearchActive(c.active);
    s.setSearchText(c.text);
    // Present but empty values, so that clearing is visible as a change from an empty result to
    // none. Without them the checks below would hold from the start.
    s.setFullTextSearchOrder(QList<QUuid>{});
    s.setFullTextSearchResults(QHash<QUuid, SearchResult>{});
    s.scheduleFullTextSearch();
    // False means that no delay was pending, so the call cleared at once instead of scheduling a
    // search that would find out later.
    EXPECT_FALSE(fireDelay());
    EXPECT_FALSE(s.fullTextSearchResults().has_value());
    EXPECT_FALSE(s.fullTextSearchOrder().has_value());
    EXPECT_FALSE(s.isFullTextSearching());
    EXPECT_TRUE(search.calls->isEmpty());
    EXPECT_EQ(s.searchText(), c.text);
    EXPECT_EQ(s.isFullTextSearchActive(), c.active);
}

// Each case breaks exactly one of the three conditions for a search (mode on, text not empty,
// function set) and keeps the other two, so a failure points to the one that was missed.
INSTANTIATE_TEST_SUITE_P(Cases, FullTextClearTest,
                         ::testing::Values(ClearCase{"ModeOff", false, QStringLiteral("text"), true},
                                           ClearCase{"EmptyText", true, QString(), true},
                                           ClearCase{"NoIndexYet", true, QStringLiteral("text"), false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Clearing removes the pending delay and the searching flag but leaves what the user entered, so a
// later schedule can start from the same text and mode.
TEST_F(FullTextDelayTest, ClearingDropsAPendingSearchButKeepsTextAndMode)
{
    LibraryStore &s = store();
    s.setSearchText(QStringLiteral("text"));
    s.scheduleFullTextSearch();
    s.clearFullTextSearch();
    EXPECT_FALSE(fireDelay());
    EXPECT_FALSE(s.isFullTextSearching());
    EXPECT_EQ(s.searchText(), QStringLiteral("text"));
    EXPECT_TRUE(s.isFullTextSearchActive());
}

TEST_F(StoreStateTest, TheDefaultDelayWaitsOnARealTimer)
{
    // Only the preferences are set, so the store uses its own delay and not the one that the other
    // tests fire by hand.
    LibraryStore::Options options;
    options.preferences = preferences.get();
    LibraryStore s(*catalog, std::move(options));
    ControlledSearch search;
    s.setFullTextSearch(search.function());
    s.setFullTextSearchActive(true);
    s.setSearchText(QStringLiteral("timer"));
    s.scheduleFullTextSearch();
    // Scheduling must return without starting the search, whatever the length of the delay.
    EXPECT_TRUE(search.calls->isEmpty());
    QSignalSpy spy(&s, &LibraryStore::changed);
    search.signaller->setObjectName(QString());
    // The store's timer fires only while an event loop runs, and waitFor provides one until the
    // coroutine ends. The list is passed as a parameter, so the frame owns its copy of the
    // pointer.
    QCoro::waitFor([](std::shared_ptr<QList<ControlledSearch::Call>> calls) -> QCoro::Task<void> {
        QTimer poll;
        // Looks every 10 ms whether the search has begun, which keeps the test independent of how
        // long the default delay is.
        while (calls->isEmpty()) {
            poll.start(10);
            co_await qCoro(&poll, &QTimer::timeout);
        }
    }(search.calls));
    ASSERT_EQ(search.calls->size(), 1);
    search.answer(0, {});
    EXPECT_TRUE(s.fullTextSearchResults().has_value());
}

// --- Properties -----------------------------------------------------------------------

class PropertyOperationsTest : public StoreFixture
{
protected:
    // An unknown property and one without options both give an empty list. The result is a copy,
    // so it has to be fetched again after each write.
    QList<PropertyOption> optionsOf(const QUuid &propertyId)
    {
        for (const PropertyDefinition &d : store().properties()) {
            if (d.id == propertyId)
                return d.options;
        }
        return {};
    }
    // Counts rows by SQL, so duplicates show even if the store would merge them on reading. The id
    // goes through uuidText to match the stored text form.
    qint64 valueRows(const QString &itemId, const QUuid &propertyId)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM item_property_values WHERE item_id = ? AND property_id = ?"),
                     {itemId, CatalogDatabase::uuidText(propertyId)});
    }
};

TEST_F(PropertyOperationsTest, NewOptionsTakeTheMaximumPositionPlusOne)
{
    const QUuid user = QUuid::createUuid();
    exec(QStringLiteral("INSERT INTO properties (id, name, type, icon, position, is_system) VALUES (?, 'Topic', 'multi_select', 'tag', 9, 0)"),
         {CatalogDatabase::uuidText(user)});
    LibraryStore &s = store();
    s.addPropertyOption(user, QStringLiteral("a"), QStringLiteral("111111"));
    s.addPropertyOption(user, QStringLiteral("b"), QStringLiteral("222222"));
    EXPECT_EQ(s.revision(), 2);
    QList<PropertyOption> options = optionsOf(user);
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0].position, 0);
    EXPECT_EQ(options[1].position, 1);
    EXPECT_EQ(options[1].colorHex, QStringLiteral("222222"));
    // Leaves b alone at position 1. The next option gets 1 + 1 = 2, while a position taken from
    // the number of options would be 1 and collide with b.
    s.removePropertyOption(options[0].id);
    s.addPropertyOption(user, QStringLiteral("c"), QStringLiteral("333333"));
    options = optionsOf(user);
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[1].name, QStringLiteral("c"));
    EXPECT_EQ(options[1].position, 2);
    s.renamePropertyOption(options[1].id, QStringLiteral("renamed"));
    // The colour is stored as given, without a check that it is one.
    s.updatePropertyOptionColor(options[1].id, QStringLiteral("not a colour"));
    options = optionsOf(user);
    EXPECT_EQ(options[1].name, QStringLiteral("renamed"));
    EXPECT_EQ(options[1].colorHex, QStringLiteral("not a colour"));
    EXPECT_EQ(options[1].position, 2);
}

TEST_F(PropertyOperationsTest, SingleSelectKeepsOneValueAndMultiSelectInsertsNoDuplicate)
{
    const AddedItem item = addItem();
    LibraryStore &s = store();
    // The full definitions are fetched because setItemSelectValue takes one, and the same call
    // replaces the value for status but adds to the values for tags.
    std::optional<PropertyDefinition> status, tags;
    for (const PropertyDefinition &d : s.properties()) {
        if (d.id == PropertyDefinition::statusId)
            status = d;
        if (d.id == PropertyDefinition::tagsId)
            tags = d;
    }
    ASSERT_TRUE(status && tags);
    s.setItemSelectValue(item.uuid(), *status, PropertyOption::toReadId);
    s.setItemSelectValue(item.uuid(), *status, PropertyOption::finishedId);
    EXPECT_EQ(valueRows(item.id, status->id), 1);
    // No property is named in the query, which works only because the status is the item's single
    // value at this point; the tag comes later.
    EXPECT_EQ(scalar(QStringLiteral("SELECT option_id FROM item_property_values WHERE item_id = ?"), {item.id})->toString(),
              CatalogDatabase::uuidText(PropertyOption::finishedId));

    const QString tag = addOption(tags->id, QStringLiteral("ml"), 0);
    s.setItemSelectValue(item.uuid(), *tags, QUuid::fromString(tag));
    // Taken just before the repeated call, so the check does not depend on how many writes came
    // earlier.
    const qint64 before = s.revision();
    s.setItemSelectValue(item.uuid(), *tags, QUuid::fromString(tag));
    EXPECT_EQ(s.revision(), before + 1) << "nothing inserted still counts as a write";
    EXPECT_EQ(valueRows(item.id, tags->id), 1);
    s.removeItemSelectValue(item.uuid(), tags->id, QUuid::fromString(tag));
    EXPECT_EQ(valueRows(item.id, tags->id), 0);
}

// "third" is on two items, "first" and "second" on one each, and the tie goes to the lower
// position. "binned" is used only by a trashed item, so its count is 0, but it is still listed.
TEST_F(PropertyOperationsTest, TagCountsSkipTheBinOrderByCountThenPositionAndLoseRemovedTags)
{
    const QString first = addOption(PropertyDefinition::tagsId, QStringLiteral("first"), 0);
    const QString second = addOption(PropertyDefinition::tagsId, QStringLiteral("second"), 1);
    const QString third = addOption(PropertyDefinition::tagsId, QStringLiteral("third"), 2);
    const QString binOnly = addOption(PropertyDefinition::tagsId, QStringLiteral("binned"), 3);
    const AddedItem a = addItem(), b = addItem();
    const AddedItem trashed = addItem({.deletedAt = QStringLiteral("2026-02-01T00:00:00.000Z")});
    addValue(a.id, PropertyDefinition::tagsId, third);
    addValue(b.id, PropertyDefinition::tagsId, third);
    addValue(a.id, PropertyDefinition::tagsId, first);
    addValue(b.id, PropertyDefinition::tagsId, second);
    addValue(trashed.id, PropertyDefinition::tagsId, binOnly);
    LibraryStore &s = store();
    QList<LibraryStore::TagCount> counts = s.tagOptionsWithCounts();
    QStringList names;
    QList<qint64> numbers;
    for (const auto &c : counts) {
        names << c.option.name;
        numbers << c.count;
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("third"), QStringLiteral("first"), QStringLiteral("second"),
                                  QStringLiteral("binned")}));
    EXPECT_EQ(numbers, (QList<qint64>{2, 1, 1, 0}));

    // Must also delete the two values that used the option. The list then shrinks from four tags
    // to three, which shows that it was read anew.
    s.removePropertyOption(QUuid::fromString(third));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM item_property_values WHERE option_id = ?"), {third}), 0);
    EXPECT_EQ(s.tagOptionsWithCounts().size(), 3);
}

TEST_F(PropertyOperationsTest, UnknownTypeTextsReadAsTextAndOrphanOptionsBelongNowhere)
{
    const QString id = CatalogDatabase::newIdText();
    // The known spelling, used in another test here, is multi_select. "MultiSelect" is not
    // recognised and must fall back to text instead of dropping the property or failing the read.
    exec(QStringLiteral("INSERT INTO properties (id, name, type, icon, position, is_system) VALUES (?, 'Odd', 'MultiSelect', 'x', 50, 0)"),
         {id});
    // Both ids are freshly made, so the option's property_id matches no property.
    execUnchecked(QStringLiteral("INSERT INTO property_options (id, property_id, name, color_hex, position) "
                                 "VALUES (?, ?, 'orphan', '000000', 0)"),
                  {CatalogDatabase::newIdText(), CatalogDatabase::newIdText()});
    const QList<PropertyDefinition> all = store().properties();
    const auto odd = std::find_if(all.cbegin(), all.cend(), [&](const auto &d) { return d.id == QUuid::fromString(id); });
    ASSERT_NE(odd, all.cend());
    EXPECT_EQ(odd->type, PropertyType::text);
    for (const PropertyDefinition &d : all) {
        // The option has no property to belong to, so it must not turn up under any of those
        // returned, the odd one included.
        for (const PropertyOption &o : d.options)
            EXPECT_NE(o.name, QStringLiteral("orphan"));
    }
    // The lookup of the tags property still works with the odd rows in the catalogue.
    EXPECT_EQ(store().tagsProperty()->id, PropertyDefinition::tagsId);
}

} // namespace
} // namespace vesk::test

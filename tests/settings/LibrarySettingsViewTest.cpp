// The Library pane over a real catalogue and index: the counts and their
// rows, the rebuild through the application's index, a failing clear, and
// the sidebar switches across stores.
#include "SettingsTestSupport.h"

#include "ui/DocumentAction.h"
#include "library/fulltext/FTSIndexService.h"
#include "platform/db/FaultInjector.h"
#include "settings/SearchIndexStatus.h"
#include "settings/views/LibrarySettingsView.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include "support/QtWaits.h"

namespace vesk::library_settings_test {

using namespace settings_test;
using L = LibrarySettingsView;

// These ids have to equal those in L::systemCollections(), since the switches are looked up by id.
// The last test also writes the first one out as a string in the stored list.
const QUuid kAllItems(QStringLiteral("00000000-0000-0000-0000-000000000002"));
const QUuid kPDFs(QStringLiteral("00000000-0000-0000-0000-000000000005"));
const QUuid kWeb(QStringLiteral("00000000-0000-0000-0000-000000000006"));

class LibrarySettingsViewTest : public LibraryFixture
{
protected:
    // The injected fault is global state. Clearing it here keeps it from reaching the next test
    // even if this one stops at an ASSERT.
    void TearDown() override { db::FaultInjector::clear(); }

    // A shown pane after its first count.
    std::unique_ptr<L> shownPane(LibraryStore *over = nullptr)
    {
        auto pane = std::make_unique<L>(over ? over : store.get());
        // An hour between polls means that, after the first count, the numbers change only through
        // what the test does. It also keeps a later count from using up an injected fault.
        pane->indexStatus()->setPollInterval(std::chrono::hours(1));
        // The spy must exist before appear(), since the first count may end inside that call. In
        // that case wait() would look for a second cycle, which is an hour away, so the spy is
        // checked for an entry first.
        QSignalSpy cycles(pane->indexStatus(), &SearchIndexStatus::cycleFinished);
        pane->show();
        pane->appear();
        EXPECT_TRUE(!cycles.isEmpty() || cycles.wait(10000)); // the first count may end while it appears
        return pane;
    }
    // The application's index, as AppState installs it in the store.
    std::shared_ptr<FTSDatabase> installIndex()
    {
        auto index = std::make_shared<FTSDatabase>(dataFolder());
        // The service and the test share one index object, so a test can read directly what a
        // rebuild through the store did to it.
        store->setFtsIndexService(std::make_shared<FTSIndexService>(index, catalog->dbQueue()));
        return index;
    }
    static QString text(const QWidget &pane, const QString &name) { return pane.findChild<QLabel *>(name)->text(); }
    static bool visible(const QWidget &pane, const QString &name) { return pane.findChild<QWidget *>(name)->isVisible(); }
    static QCheckBox *collectionSwitch(const QWidget &pane, const QUuid &id)
    {
        // The switch's object name holds the id without braces and in upper case. A lookup that
        // writes the id differently finds nothing and returns null.
        return pane.findChild<QCheckBox *>(L::kCollectionSwitchName + id.toString(QUuid::WithoutBraces).toUpper());
    }
};

TEST_F(LibrarySettingsViewTest, AnEmptyLibraryReadsZeroOfZero)
{
    auto pane = shownPane();
    EXPECT_EQ(text(*pane, L::kIndexedName), QStringLiteral("0 / 0"));
    EXPECT_EQ(text(*pane, L::kChunksName), QStringLiteral("0"));
    EXPECT_FALSE(visible(*pane, L::kProgressName));
    EXPECT_FALSE(visible(*pane, L::kRemainingName));
}

TEST_F(LibrarySettingsViewTest, AnItemWithoutChunksStaysRemaining)
{
    auto index = installIndex();
    addChunks(*index, addItem(), 3);
    addItem(QStringLiteral("html")); // its text gave no chunk
    addItem(QStringLiteral("audio"));
    auto pane = shownPane();
    // Three items were added, but the audio item is not part of the total: one indexed and one
    // html item without chunks give "1 / 2", and 2 - 1 = 1 is left over.
    EXPECT_EQ(text(*pane, L::kIndexedName), QStringLiteral("1 / 2"));
    EXPECT_EQ(text(*pane, L::kChunksName), QStringLiteral("3"));
    EXPECT_TRUE(visible(*pane, L::kProgressName));
    EXPECT_EQ(pane->findChild<QProgressBar *>(L::kProgressName)->value(), 1);
    ASSERT_TRUE(visible(*pane, L::kRemainingName));
    // The remaining row is a container, and its text is in the first label inside it.
    EXPECT_TRUE(pane->findChild<QWidget *>(L::kRemainingName)
                    ->findChildren<QLabel *>()
                    .constFirst()
                    ->text()
                    .contains(QStringLiteral("Indexing... 1 item(s) remaining")));
}

TEST_F(LibrarySettingsViewTest, RebuildEmptiesTheIndexAndPostsOnce)
{
    auto index = installIndex();
    addChunks(*index, addItem(), 2);
    addChunks(*index, addItem(), 5);
    auto pane = shownPane();
    ASSERT_EQ(text(*pane, L::kChunksName), QStringLiteral("7"));
    QSignalSpy posted(&DocumentNotifications::shared(), &DocumentNotifications::searchIndexRebuildRequested);
    QSignalSpy finished(pane.get(), &L::rebuildFinished);
    QPushButton *rebuild = pane->findChild<QPushButton *>(L::kRebuildName);
    // Three outcomes are told apart: empty if the signal never came, otherwise whether the button
    // was enabled at that moment.
    std::optional<bool> enabledWhenPosted;
    QObject::connect(&DocumentNotifications::shared(), &DocumentNotifications::searchIndexRebuildRequested, rebuild,
                     [&] { enabledWhenPosted = rebuild->isEnabled(); });

    // Another writer holds the index, so the clear waits; a second press
    // meanwhile does nothing.
    db::DatabaseQueue writer(index->path(), FTSDatabase::databaseConfiguration());
    // BEGIN IMMEDIATE takes SQLite's write lock at once without changing any data. The clear is
    // thus held up until the COMMIT below, which leaves time to look at the button in between.
    writer.inDatabase([](db::Database &d) { d.execute(QStringLiteral("BEGIN IMMEDIATE")); });
    rebuild->click();
    EXPECT_FALSE(rebuild->isEnabled());
    rebuild->click();
    writer.inDatabase([](db::Database &d) { d.execute(QStringLiteral("COMMIT")); });
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    EXPECT_EQ(posted.size(), 1);
    // The request is posted while the button is still disabled, and the button is enabled again by
    // the time rebuildFinished arrives.
    EXPECT_EQ(enabledWhenPosted, false);
    EXPECT_TRUE(rebuild->isEnabled());
    // The 2 + 5 = 7 chunks are gone from the index, while both items are still in the catalogue.
    // That is why the pane reads "0 / 2" and not "0 / 0".
    EXPECT_EQ(index->indexStats(), (FTSDatabase::IndexStats{0, 0}));
    EXPECT_EQ(text(*pane, L::kIndexedName), QStringLiteral("0 / 2")) << "the total stays";
    EXPECT_EQ(text(*pane, L::kChunksName), QStringLiteral("0"));
    EXPECT_FALSE(visible(*pane, L::kFailureName));
}

// A clear that fails keeps the counts, says why in red, and still posts.
TEST_F(LibrarySettingsViewTest, AFailedClearKeepsTheCountsAndShowsTheFailure)
{
    {
        FTSDatabase index(dataFolder()); // the pane's own connection reads it
        addChunks(index, addItem(), 2);
    }
    auto pane = shownPane();
    ASSERT_EQ(text(*pane, L::kIndexedName), QStringLiteral("1 / 1"));
    QSignalSpy posted(&DocumentNotifications::shared(), &DocumentNotifications::searchIndexRebuildRequested);
    QSignalSpy finished(pane.get(), &L::rebuildFinished);
    // Armed only after the first count. Set earlier, the fault would hit the counting, as it
    // strikes the first statement on the index file that comes next.
    db::FaultInjector::failNthStatement(1, QStringLiteral("search.sqlite"));
    pane->findChild<QPushButton *>(L::kRebuildName)->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    EXPECT_EQ(text(*pane, L::kIndexedName), QStringLiteral("1 / 1"));
    EXPECT_EQ(text(*pane, L::kChunksName), QStringLiteral("2"));
    ASSERT_TRUE(visible(*pane, L::kFailureName));
    EXPECT_TRUE(text(*pane, L::kFailureName).startsWith(QStringLiteral("Failed to clear search index: ")));
    EXPECT_TRUE(text(*pane, L::kFailureName).contains(QStringLiteral("injected fault")));
    EXPECT_EQ(posted.size(), 1);
    EXPECT_TRUE(pane->findChild<QPushButton *>(L::kRebuildName)->isEnabled());
    // Read through a new connection, so this is what the file holds and not what the pane still
    // shows.
    EXPECT_EQ(FTSDatabase(dataFolder()).indexStats().totalChunkCount, 2);
}

TEST_F(LibrarySettingsViewTest, SwitchesHideCollectionsAcrossANewStore)
{
    {
        auto pane = std::make_unique<L>(store.get());
        for (const L::SystemCollection &collection : L::systemCollections())
            EXPECT_TRUE(collectionSwitch(*pane, collection.id)->isChecked()) << qPrintable(collection.name);
        collectionSwitch(*pane, kPDFs)->click();
        collectionSwitch(*pane, kWeb)->click();
        // One click hides and the next one shows again: after PDFs, Web, Web only the PDFs
        // collection stays hidden, which is what the new store must find.
        EXPECT_EQ(store->hiddenSystemCollectionIds(), (QSet<QUuid>{kPDFs, kWeb}));
        collectionSwitch(*pane, kWeb)->click();
    }
    // A second store over the same catalogue has none of the first one's state in memory, so the
    // hidden set has to come from what was saved.
    LibraryStore reopened(*catalog);
    EXPECT_EQ(reopened.hiddenSystemCollectionIds(), QSet<QUuid>{kPDFs});
    L pane(&reopened);
    EXPECT_FALSE(collectionSwitch(pane, kPDFs)->isChecked());
    EXPECT_TRUE(collectionSwitch(pane, kWeb)->isChecked());
}

TEST_F(LibrarySettingsViewTest, StoredIdsThatAreNoUUIDsAreSkippedAndKept)
{
    Preferences::shared().setValue(prefkeys::hiddenSystemCollectionIds,
                                   QStringList{"not-an-id", "00000000-0000-0000-0000-000000000002", "42"});
    LibraryStore reopened(*catalog);
    // Taken after the store is built, so the comparison covers the pane alone. The two entries
    // that are no ids must still be in the file afterwards.
    const QByteArray before = settingsBytes();
    L pane(&reopened);
    EXPECT_FALSE(collectionSwitch(pane, kAllItems)->isChecked());
    EXPECT_TRUE(collectionSwitch(pane, kPDFs)->isChecked());
    EXPECT_EQ(settingsBytes(), before) << "building the pane writes nothing";
}

} // namespace vesk::library_settings_test

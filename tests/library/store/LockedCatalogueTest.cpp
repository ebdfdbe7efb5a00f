// The store while another program holds the catalogue: changes asked for
// during another program's write lock are kept and land once it goes, in
// the order asked for, or are given up with words for the user (never
// reported as made); and another program's commit is read again on the
// catalogue's worker while the list at hand stands.
#include "CatalogueHold.h"
#include "OtherProgramLock.h"
#include "StoreTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include "support/QtWaits.h"

namespace vesk::test {
namespace {

class LockedCatalogue : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ASSERT_TRUE(other.started()) << "the sqlite3 shell is needed (scripts/install-deps installs it)";
    }
    [[nodiscard]] qint64 collectionsNamed(const QString &name)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM collections WHERE name = ?"), {name});
    }
    [[nodiscard]] bool storeShows(const QString &name)
    {
        for (const PDFCollection &c : store().userCollections())
            if (c.name == name)
                return true;
        return false;
    }

    OtherProgramLock other{CatalogDatabase::databasePath()};
};

TEST_F(LockedCatalogue, ACollectionAskedForDuringTheLockIsMadeOnceItGoes)
{
    (void)store().collections();
    QSignalSpy notMade(&store(), &LibraryStore::writeNotMade);
    ASSERT_TRUE(other.lock());
    (void)store().createCollection(QStringLiteral("Thesis"));
    EXPECT_EQ(collectionsNamed(QStringLiteral("Thesis")), 0); // nothing can be written yet
    ASSERT_TRUE(other.commit());
    QTRY_VERIFY_WITH_TIMEOUT(storeShows(QStringLiteral("Thesis")), 10000);
    EXPECT_EQ(collectionsNamed(QStringLiteral("Thesis")), 1);
    EXPECT_EQ(notMade.count(), 0);
    EXPECT_TRUE(log.linesStartingWith(QStringLiteral("error:")).isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(LockedCatalogue, KeptChangesLandInTheOrderAskedFor)
{
    ASSERT_TRUE(other.lock());
    const std::optional<PDFCollection> made = store().createCollection(QStringLiteral("Draft"));
    ASSERT_TRUE(made);
    store().renameCollection(*made, QStringLiteral("Chapter One"));
    EXPECT_EQ(store().keptWrites(), 2);
    ASSERT_TRUE(other.commit());
    QTRY_VERIFY_WITH_TIMEOUT(store().keptWrites() == 0, 10000);
    EXPECT_TRUE(storeShows(QStringLiteral("Chapter One")));
    EXPECT_EQ(collectionsNamed(QStringLiteral("Draft")), 0);
    EXPECT_EQ(collectionsNamed(QStringLiteral("Chapter One")), 1);
}

TEST_F(LockedCatalogue, ALockThatNeverGoesIsToldInWordsAndNothingIsWritten)
{
    const AddedItem kept = addItem(NewItem{.title = QStringLiteral("Kept paper")});
    store().setLockPatience(std::chrono::milliseconds(300));
    QSignalSpy notMade(&store(), &LibraryStore::writeNotMade);
    ASSERT_TRUE(other.lock());
    (void)store().createCollection(QStringLiteral("Reading group"));
    ASSERT_TRUE(notMade.wait(20000)) << "a change given up for a lock was not told";
    ASSERT_EQ(notMade.count(), 1);
    EXPECT_EQ(notMade.at(0).at(0).toString(), QStringLiteral("createCollection"));
    const QString words = notMade.at(0).at(1).toString();
    EXPECT_TRUE(words.contains(QStringLiteral("“Reading group”"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("was not saved"))) << words.toStdString();
    EXPECT_EQ(store().keptWrites(), 0);
    EXPECT_EQ(collectionsNamed(QStringLiteral("Reading group")), 0);
    EXPECT_FALSE(storeShows(QStringLiteral("Reading group")));
    // What was there stays readable and whole.
    const QList<LibraryItem> items = store().items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.front().id, kept.uuid());
}

TEST_F(LockedCatalogue, AnOutsideCommitIsReadOnTheWorkerWhileTheListAtHandStands)
{
    const AddedItem first = addItem(NewItem{.title = QStringLiteral("Old title")});
    (void)addItem(NewItem{.title = QStringLiteral("Second")});
    ASSERT_EQ(store().items().size(), 2);
    {
        // Another connection, as the tool's process is.
        db::DatabaseQueue tool(CatalogDatabase::databasePath());
        tool.write([&](db::Database &db) {
            db.execute(QStringLiteral("UPDATE items SET title = 'Retitled by the tool' WHERE id = ?"), {first.id});
        });
    }
    QSignalSpy lists(&store(), &LibraryStore::listsChanged);
    store().invalidateCaches(); // what the library-change notice does
    CatalogueHold hold(catalog->dbQueue());
    hold.hold();
    // With the catalogue's queue busy, the list at hand must come without
    // a read here.
    EXPECT_EQ(store().items().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(hold.answersWhileHeld() >= 20, 10000);
    hold.letGo();
    auto retitled = [&] {
        const QList<LibraryItem> items = store().items();
        return std::any_of(items.begin(), items.end(),
                           [](const LibraryItem &i) { return i.title == QStringLiteral("Retitled by the tool"); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(retitled(), 10000);
    EXPECT_GE(lists.count(), 1);
}

} // namespace
} // namespace vesk::test

// A new item's files staged until its rows are committed, and what the
// next start does with staging folders a crash left behind.
#include "CatalogTestSupport.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/catalog/StagedItemFolder.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <memory>

using namespace vesk;
using vesk::test::fileBytes;
using vesk::test::writeFile;

namespace {

// Staged files reach their final place in two ways: through moveIntoPlace() while the staging
// object lives, or through the recovery when a catalogue is opened. The fixture has helpers to set
// up and inspect both.
class StagedItemFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { catalog = std::make_unique<CatalogDatabase>(); }

    // Adds the database row alone and no files; the row is what makes recovery keep a staged
    // folder.
    void addItemRow(const QString &storageKey)
    {
        ItemRecord item;
        item.id = CatalogDatabase::newIdText();
        item.userId = QStringLiteral("local");
        item.storageKey = storageKey;
        item.title = storageKey;
        item.createdAt = item.updatedAt = CatalogDatabase::nowText();
        catalog->dbQueue().write([&](db::Database &db) { db.insert(item); });
    }

    // A staging folder with one attachment file, as a killed import leaves
    // it (its lock released with the process).
    static QString leaveStagedFolder(const QString &key)
    {
        // Built by hand instead of through create(), whose object would hold the lock and clean up
        // the folder when destroyed.
        const QString file = StagedItemFolder::stagingPath(key) + QStringLiteral("/attachments/ATTACHED/paper.pdf");
        QDir().mkpath(QFileInfo(file).path());
        writeFile(file, "%PDF-1.4 staged");
        return file;
    }

    static QStringList storageEntries()
    {
        // Hidden and System make dot names and broken links show up too, so leftovers of staging
        // cannot go unnoticed. A missing storage folder also gives an empty list.
        return QDir(CatalogDatabase::dataDirectory() + QStringLiteral("/storage"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The next start's recovery.
    void restart()
    {
        // Closes the old catalogue before the new one opens; the recovery runs in the constructor.
        catalog.reset();
        catalog = std::make_unique<CatalogDatabase>();
    }

    // Declared before catalog, so it is destroyed after it.
    test::TempHome home;
    std::unique_ptr<CatalogDatabase> catalog;
};

TEST_F(StagedItemFolderTest, StagesMovesIntoPlaceOnceAndCleansUpWhatIsNotPlaced)
{
    {
        const auto staged = StagedItemFolder::create(QStringLiteral("ITEMKEY1"));
        ASSERT_TRUE(staged);
        EXPECT_TRUE(QFileInfo(staged->path()).isDir());
        EXPECT_FALSE(StagedItemFolder::create(QStringLiteral("ITEMKEY1"))) << "its lock is held";
        writeFile(staged->attachmentDirectory(QStringLiteral("ATTACHED")) + QStringLiteral("/a.pdf"), "a");
    }
    EXPECT_TRUE(storageEntries().isEmpty()) << "not placed: folder and lock go";

    {
        const auto staged = StagedItemFolder::create(QStringLiteral("ITEMKEY2"));
        ASSERT_TRUE(staged);
        QDir().mkpath(staged->attachmentDirectory(QStringLiteral("ATTACHED")));
        writeFile(staged->attachmentDirectory(QStringLiteral("ATTACHED")) + QStringLiteral("/a.pdf"), "a");
        // After a successful move the object is still destroyed at the end of the block, and that
        // must leave the placed folder alone.
        ASSERT_TRUE(staged->moveIntoPlace());
    }
    // Exactly one entry: neither a staging folder nor a lock remains beside the placed folder.
    EXPECT_EQ(storageEntries(), QStringList{"ITEMKEY2"});
    EXPECT_EQ(fileBytes(CatalogDatabase::attachmentDirectory("ITEMKEY2", "ATTACHED") + "/a.pdf"), QByteArray("a"));
    EXPECT_FALSE(StagedItemFolder::create(QStringLiteral("ITEMKEY2"))) << "a key in use is never staged again";
    EXPECT_FALSE(StagedItemFolder::create(QStringLiteral("../escape"))) << "only storage keys";
}

TEST_F(StagedItemFolderTest, NeverMovesOverAFolderThatAppearedMeanwhile)
{
    const auto staged = StagedItemFolder::create(QStringLiteral("ITEMKEY3"));
    ASSERT_TRUE(staged);
    QDir().mkpath(CatalogDatabase::storageDirectory(QStringLiteral("ITEMKEY3"))); // empty: rename(2) would replace it
    // The move has to refuse even an empty target, and the staged folder has to stay where it is
    // while its object lives.
    EXPECT_FALSE(staged->moveIntoPlace());
    EXPECT_TRUE(QFileInfo(staged->path()).isDir());
}

struct AbandonedCase
{
    const char *name;
    bool rows;           // an item row has the key
    bool finalExists;    // storage/<key> exists already
    bool stagedStays;    // after the next start
    bool placed;         // the staged file is in storage/<key>
};

class AbandonedStagingTest : public StagedItemFolderTest, public ::testing::WithParamInterface<AbandonedCase>
{
};

TEST_P(AbandonedStagingTest, NextStartRemovesOrFinishesItButNeverDropsAFolderWithRows)
{
    const AbandonedCase &c = GetParam();
    const QString key = QStringLiteral("ABANDON1");
    leaveStagedFolder(key);
    if (c.rows)
        addItemRow(key);
    // Named differently from the staged file, so that a merge of the two folders would show up in
    // the checks as well as a replacement.
    if (c.finalExists)
        writeFile(CatalogDatabase::storageDirectory(key) + QStringLiteral("/other.txt"), "other");

    restart();
    EXPECT_EQ(QFileInfo(StagedItemFolder::stagingPath(key)).isDir(), c.stagedStays);
    // Expected in all three cases, even where the folder is kept: recovery leaves no lock file
    // behind.
    EXPECT_FALSE(QFileInfo::exists(StagedItemFolder::lockPath(key)));
    const QString placedFile = CatalogDatabase::attachmentDirectory(key, QStringLiteral("ATTACHED")) + "/paper.pdf";
    // fileBytes gives an empty array for a missing file, so this one check covers both outcomes.
    EXPECT_EQ(fileBytes(placedFile), c.placed ? QByteArray("%PDF-1.4 staged") : QByteArray());
    if (c.finalExists) {
        EXPECT_EQ(fileBytes(CatalogDatabase::storageDirectory(key) + "/other.txt"), QByteArray("other"));
    }
}

// Rows decide first: without them the folder is removed. With them it is moved, unless
// storage/ABANDON1 exists already; then both folders stay and paper.pdf does not appear in the
// final one.
INSTANTIATE_TEST_SUITE_P(
    Leftovers, AbandonedStagingTest,
    ::testing::Values(AbandonedCase{"WithoutRowsIsRemoved", false, false, false, false},
                      AbandonedCase{"WithRowsIsMovedIntoPlace", true, false, false, true},
                      AbandonedCase{"WithRowsAndAFolderInTheWayIsKept", true, true, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StagedItemFolderTest, NextStartLeavesWhatALiveImportIsFillingAndWhatIsNotOurs)
{
    // live has to stay in scope across restart(): its lock, held by this same process, is what
    // tells recovery that the folder is in use.
    const auto live = StagedItemFolder::create(QStringLiteral("LIVEKEY1"));
    ASSERT_TRUE(live);
    writeFile(live->path() + QStringLiteral("/inprogress"), "x");
    // A link named like a staging folder: what it points at is not ours.
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
    writeFile(elsewhere + QStringLiteral("/keep.txt"), "keep");
    // Recovery may neither follow the link nor delete it, although LINKKEY1 has no item row and a
    // real folder of that name would be removed.
    ASSERT_TRUE(QFile::link(elsewhere, StagedItemFolder::stagingPath(QStringLiteral("LINKKEY1"))));
    // A name that only starts like one.
    QDir().mkpath(CatalogDatabase::dataDirectory() + QStringLiteral("/storage/.staging-notes"));

    restart();
    EXPECT_EQ(fileBytes(live->path() + QStringLiteral("/inprogress")), QByteArray("x"));
    EXPECT_EQ(fileBytes(elsewhere + QStringLiteral("/keep.txt")), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(StagedItemFolder::stagingPath(QStringLiteral("LINKKEY1"))).isSymLink());
    EXPECT_TRUE(QFileInfo(CatalogDatabase::dataDirectory() + QStringLiteral("/storage/.staging-notes")).isDir());
    EXPECT_TRUE(live->moveIntoPlace()) << "the live import finishes as if nothing happened";
}

} // namespace

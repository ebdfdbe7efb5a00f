// What a failed or killed import leaves behind: never a copied file
// without its item, never an item without its file, never an imported
// item outside the collection it was imported into.

#include "StoreTestSupport.h"

#include "library/catalog/StagedItemFolder.h"
#include "library/store/BasicFileImportService.h"
#include "platform/db/FaultInjector.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

namespace vesk::test {
namespace {

// Breaks imports off at chosen points and then compares the storage folder with the rows. The kill
// tests run a helper process that dies at a given step, open the catalogue afterwards and examine
// what is left with checkImportedStorage(). The other tests stay in this process: most make one
// numbered database statement fail through FaultInjector or have afterCommit report failure, then
// count rows and folders. An import copies into a .staging- folder, commits its rows and then
// moves the folder to its final name, so each gap between these steps has its own kind of
// leftover.
const QByteArray kImportedPaperBytes = "%PDF-1.4 paper";

// Every folder in storage/ and what the catalogue says about it.
struct StorageCheck
{
    QStringList stagingLeft;       // storage/.staging-*
    QStringList foldersWithoutRows;
    QStringList itemsWithoutFiles; // an attachment file missing or not the source's bytes
    QStringList itemsOutsideCollection;
    // Counts pairs of item and attachment, which equals the items as long as each has one
    // attachment.
    int items = 0;
};

// Looks from both sides: from each folder to its row, then from each row to its file. The sources
// are keyed by bare file name, so those names must differ from one another.
StorageCheck checkImportedStorage(CatalogDatabase &catalog, const QString &collectionName,
                          const QHash<QString, QByteArray> &sources)
{
    StorageCheck check;
    const QDir storage(CatalogDatabase::dataDirectory() + QStringLiteral("/storage"));
    // Without Hidden the staging folders, whose names begin with a dot, would not be listed.
    for (const QString &name : storage.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.startsWith(QLatin1String(".staging-"))) {
            check.stagingLeft << name;
            continue;
        }
        const bool hasRows = catalog.dbQueue().read([&](db::Database &db) {
            // COUNT gives one row even for an unknown key, so there is a value to dereference.
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM items WHERE storage_key = ?"), {name})->toLongLong() > 0;
        });
        if (!hasRows)
            check.foldersWithoutRows << name;
    }
    catalog.dbQueue().read([&](db::Database &db) {
        for (const db::Row &row : db.fetchAll(QStringLiteral(
                 "SELECT i.id, i.storage_key, a.storage_key, a.file_name, "
                 "  (SELECT COUNT(*) FROM collection_items ci JOIN collections c ON c.id = ci.collection_id "
                 "   WHERE ci.item_id = i.id AND c.name = ?) "
                 "FROM items i JOIN attachments a ON a.item_id = i.id"),
                 {collectionName})) {
            ++check.items;
            const QString fileName = row.value(3).toString();
            const QString file = CatalogDatabase::attachmentDirectory(row.value(1).toString(), row.value(2).toString()) +
                                 QLatin1Char('/') + fileName;
            // The whole content is compared, so a copy cut short is reported like a missing file.
            if (readFile(file) != sources.value(fileName))
                check.itemsWithoutFiles << fileName;
            // 0 means the item is outside the collection; more than 1 means a second membership or
            // a second collection of that name.
            if (row.value(4).toLongLong() != 1)
                check.itemsOutsideCollection << fileName;
        }
    });
    return check;
}

struct KillCase
{
    const char *name;
    const char *step; // where the import is killed
    int file;         // at the how-manieth file (from 0)
    int itemsAfter;   // items the next start finds
};

class ImportKillTest : public ::testing::TestWithParam<KillCase>
{
protected:
    TempHome home;
};

TEST_P(ImportKillTest, TheNextStartFindsNothingStrandedAndEveryItemInItsCollection)
{
    const KillCase &c = GetParam();
    const QString folder = home.path() + QStringLiteral("/Papers");
    // The contents differ, so a file stored under another one's name is noticed.
    const QHash<QString, QByteArray> sources{{"a.pdf", kImportedPaperBytes + " a"},
                                             {"b.md", "# b"},
                                             {"c.html", "<p>c</p>"}};
    for (auto it = sources.begin(); it != sources.end(); ++it)
        writeFile(folder + QLatin1Char('/') + it.key(), it.value());

    // A process of its own, because a kill must skip destructors and rollbacks and would otherwise
    // end the test run as well.
    QProcess helper;
    helper.start(QStringLiteral(VESK_IMPORT_CRASH_HELPER), {folder, QString::fromLatin1(c.step), QString::number(c.file)});
    ASSERT_TRUE(helper.waitForFinished(60000));
    // A helper that ended normally never reached the step, and the checks below would then say
    // nothing about a kill.
    ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit)
        << "not killed: " << helper.readAllStandardOutput().constData() << helper.readAllStandardError().constData();

    // Opened only after the helper is gone. Whatever the kill left behind has to be put right by
    // the time this constructor returns, since the check follows at once.
    CatalogDatabase catalog; // the next start
    const StorageCheck check = checkImportedStorage(catalog, QStringLiteral("Papers"), sources);
    EXPECT_TRUE(check.stagingLeft.isEmpty()) << qPrintable(check.stagingLeft.join(u' '));
    EXPECT_TRUE(check.foldersWithoutRows.isEmpty()) << qPrintable(check.foldersWithoutRows.join(u' '));
    EXPECT_TRUE(check.itemsWithoutFiles.isEmpty()) << qPrintable(check.itemsWithoutFiles.join(u' '));
    EXPECT_TRUE(check.itemsOutsideCollection.isEmpty()) << qPrintable(check.itemsOutsideCollection.join(u' '));
    EXPECT_EQ(check.items, c.itemsAfter);

    // And the library reads them as whole items: each opens its file.
    LibraryStore store(catalog);
    for (const LibraryItem &item : store.items()) {
        const auto path = item.primaryFilePath();
        ASSERT_TRUE(path.has_value());
        EXPECT_TRUE(QFileInfo(*path).isFile()) << qPrintable(*path);
    }
}

// Files count from 0. Killed with the first copy staged, nothing is committed: 0 items. With the
// second staged, the first is complete and the second is only a copy: 1. After the second commit
// its row exists while its files are still in staging, so the next start has to finish the move:
// 2.
INSTANTIATE_TEST_SUITE_P(
    Steps, ImportKillTest,
    ::testing::Values(KillCase{"KilledWithTheFirstCopyStaged", "staged", 0, 0},
                      KillCase{"KilledWithTheSecondCopyStaged", "staged", 1, 1},
                      KillCase{"KilledBetweenCommitAndMove", "committed", 1, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Failures without a crash ------------------------------------------------------

class ImportFailureTest : public StoreFixture
{
protected:
    QString source()
    {
        const QString path = home.path() + QStringLiteral("/in/paper.pdf");
        writeFile(path, kImportedPaperBytes);
        return path;
    }
    // Lists hidden entries too, so a staging folder left behind makes the result non-empty.
    [[nodiscard]] QStringList storageEntries() const
    {
        return QDir(CatalogDatabase::dataDirectory() + QStringLiteral("/storage"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

// The statements of one import with a collection: BEGIN, the item, the
// attachment, the membership, COMMIT. Failing any of them leaves nothing.
class ImportStatementFailureTest : public ImportFailureTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(ImportStatementFailureTest, LeavesNoRowAndNoFile)
{
    const QString collection = addCollection(QStringLiteral("Papers"));
    const QString path = source();
    BasicFileImportService importer(store());
    // Armed only once the collection exists, so that counting begins with the import's BEGIN.
    db::FaultInjector::failNthStatement(GetParam(), QStringLiteral("library.sqlite"));
    EXPECT_FALSE(importer.importFile(path, QUuid::fromString(collection)).has_value());
    // Shows that the counted statement was reached; otherwise the import would have failed for
    // another reason.
    EXPECT_TRUE(db::FaultInjector::fired());
    // Comes before the counts, which run statements of their own.
    db::FaultInjector::clear();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attachments")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items")), 0);
    EXPECT_TRUE(storageEntries().isEmpty()) << qPrintable(storageEntries().join(u' '));
}

// Statement numbers begin at 1, so entry 0 is a filler: parameter 3 gives "Attachment".
const char *const kImportStatementNames[] = {"", "Begin", "Item", "Attachment", "Membership", "Commit"};

INSTANTIATE_TEST_SUITE_P(Statements, ImportStatementFailureTest, ::testing::Values(1, 2, 3, 4, 5),
                         [](const auto &info) { return std::string(kImportStatementNames[info.param]); });

TEST_F(ImportFailureTest, AnImportIntoACollectionJoinsItWithItsRowsAndLandsInItsFolder)
{
    const QString collection = addCollection(QStringLiteral("Papers"));
    BasicFileImportService importer(store());
    QList<QStringList> seenAtSteps;
    // Called from within importFile(), so each entry is the storage folder as it stood at that
    // moment.
    importer.onStep = [&](BasicFileImportService::Step, const QString &) { seenAtSteps << storageEntries(); };
    const auto item = importer.importFile(source(), QUuid::fromString(collection));
    ASSERT_TRUE(item.has_value());
    ASSERT_EQ(item->collections.size(), 1);
    EXPECT_EQ(item->collections.front().id, QUuid::fromString(collection));
    EXPECT_EQ(readFile(*item->primaryFilePath()), kImportedPaperBytes);
    EXPECT_EQ(storageEntries(), QStringList{item->storageKey});
    // Staged, then committed, and only then in the item's own folder.
    ASSERT_EQ(seenAtSteps.size(), 2);
    // The staging folder is still there at the second step, after the commit: the move comes
    // later, and that is the gap the "committed" kill case hits.
    for (const QStringList &seen : seenAtSteps) {
        EXPECT_TRUE(seen.contains(QStringLiteral(".staging-") + item->storageKey)) << qPrintable(seen.join(u' '));
        EXPECT_FALSE(seen.contains(item->storageKey)) << qPrintable(seen.join(u' '));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items WHERE item_id = ? AND collection_id = ?"),
                    {CatalogDatabase::uuidText(item->id), collection}),
              1);

    // A collection that is gone: the one transaction fails whole.
    EXPECT_FALSE(importer.importFile(source(), QUuid::createUuid()).has_value());
    // The one item is from the first import; the failed second one added neither row nor folder.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 1);
    EXPECT_EQ(storageEntries(), QStringList{item->storageKey});
}

TEST_F(ImportFailureTest, FilesThatCannotBePutInPlaceUndoTheRows)
{
    // Built together so that the attachment takes its item id and times from the same record. No
    // files are made, since only the rows matter here.
    auto [item, attachment] = [] {
        ItemRecord i;
        i.id = CatalogDatabase::newIdText();
        i.userId = QStringLiteral("local");
        i.storageKey = QStringLiteral("UNDONE01");
        i.title = QStringLiteral("Undone");
        i.createdAt = i.updatedAt = CatalogDatabase::nowText();
        AttachmentRecord a;
        a.id = CatalogDatabase::newIdText();
        a.itemId = i.id;
        a.storageKey = QStringLiteral("UNDONE02");
        a.fileName = QStringLiteral("paper.pdf");
        a.createdAt = a.updatedAt = i.createdAt;
        return std::make_pair(i, a);
    }();
    const QString collection = addCollection(QStringLiteral("Papers"));
    LibraryStore &s = store();
    ItemInsertOptions options;
    options.collectionId = QUuid::fromString(collection);
    // Reports that the files could not be put in place. The item, the attachment and the
    // membership must then all be gone again.
    options.afterCommit = [] { return false; };
    EXPECT_FALSE(s.insertItem(item, attachment, options).has_value());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attachments")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items")), 0);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: insertItem failed: ")).size(), 1);
}

TEST_F(ImportFailureTest, AFolderImportWhoseCollectionFailedStillImportsAndReportsEachMembership)
{
    const QString folder = home.path() + QStringLiteral("/Papers");
    writeFile(folder + QStringLiteral("/a.pdf"), kImportedPaperBytes);
    writeFile(folder + QStringLiteral("/b.pdf"), kImportedPaperBytes);
    LibraryStore &s = store();
    BasicFileImportService importer(s);
    (void)s.collections(); // cached: the import's first write is the collection's
    // Statement 1 is the collection's BEGIN and 2 its insert. The count is right only because
    // collections() was read beforehand.
    db::FaultInjector::failNthStatement(2, QStringLiteral("library.sqlite")); // its insert
    EXPECT_EQ(QCoro::waitFor(s.importFolder(folder, importer)), 2);
    db::FaultInjector::clear();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 2);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: createCollection failed: ")).size(), 1);
    // One for each file: without the collection's row each membership fails separately, and
    // neither failure takes its item back.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: addItem to collection failed: ")).size(), 2);
}

} // namespace
} // namespace vesk::test

// What a killed or failed import leaves behind: never a copied file
// without its item, never an item without its file, never an imported item
// outside the collection it was imported into.

#include "../library/store/StoreTestSupport.h"

#include "citations/ReferenceService.h"
#include "import/ImportService.h"
#include "library/store/LibraryStore.h"
#include "platform/db/FaultInjector.h"
#include "support/QtWaits.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace import_crash_test_suite {

using namespace vesk;
using namespace vesk::test;

namespace {

// A one-page PDF MuPDF reads (by repair: it has no cross-reference table),
// told apart by `mark`.
QByteArray onePagePDF(const QByteArray &mark)
{
    return "%PDF-1.4\n% " + mark
           + "\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
             "2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj\n"
             "3 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]>> endobj\n"
             "trailer <</Root 1 0 R>>\n%%EOF\n";
}

// Whether a staging lock left in storage/ is still held by some process. A
// child the killed program had just forked holds the program's descriptors
// until it execs; the next start rightly leaves a folder alone while its
// lock is held, so the check waits for such a child to let go.
bool aStagingLockIsHeld()
{
    const QDir storage(CatalogDatabase::dataDirectory() + QStringLiteral("/storage"));
    for (const QString &name : storage.entryList({QStringLiteral(".staging-*.lock")}, QDir::Files | QDir::Hidden)) {
        const int fd = ::open(QFile::encodeName(storage.filePath(name)).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        if (held)
            return true;
    }
    return false;
}

} // namespace

// Every folder in storage/ and what the catalogue says about it.
struct ImportedStorage
{
    QStringList stagingLeft; // storage/.staging-*
    QStringList foldersWithoutRows;
    QStringList itemsWithoutFiles; // an attachment file missing or not the source's bytes
    QStringList itemsOutsideCollection;
    int items = 0;
};

ImportedStorage inspectStorage(CatalogDatabase &catalog, const QString &collectionName,
                               const QHash<QString, QByteArray> &sources)
{
    ImportedStorage check;
    const QDir storage(CatalogDatabase::dataDirectory() + QStringLiteral("/storage"));
    for (const QString &name : storage.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.startsWith(QLatin1String(".staging-"))) {
            check.stagingLeft << name;
            continue;
        }
        const bool hasRows = catalog.dbQueue().read([&](db::Database &db) {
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
            const QString file = CatalogDatabase::attachmentDirectory(row.value(1).toString(), row.value(2).toString())
                                 + QLatin1Char('/') + fileName;
            if (readFile(file) != sources.value(fileName))
                check.itemsWithoutFiles << fileName;
            if (row.value(4).toLongLong() != 1)
                check.itemsOutsideCollection << fileName;
        }
    });
    return check;
}

struct ImportKillCase
{
    const char *name;
    const char *step; // where the import is killed
    int file;         // at the how-manieth file (from 0)
    int itemsAfter;   // items the next start finds
};

class ImportServiceKillTest : public ::testing::TestWithParam<ImportKillCase>
{
protected:
    TempHome home;
};

TEST_P(ImportServiceKillTest, TheNextStartFindsNothingStrandedAndEveryItemInItsCollection)
{
    const ImportKillCase &c = GetParam();
    const QString folder = home.path() + QStringLiteral("/Papers");
    const QHash<QString, QByteArray> sources{
        {"a.pdf", onePagePDF("paper a")}, {"b.md", "# b"}, {"c.html", "<p>c</p>"}};
    for (auto it = sources.begin(); it != sources.end(); ++it)
        writeFile(folder + QLatin1Char('/') + it.key(), it.value());

    QProcess helper;
    helper.start(QStringLiteral(VESK_IMPORT_SERVICE_CRASH_HELPER), {folder, QString::fromLatin1(c.step), QString::number(c.file)});
    ASSERT_TRUE(helper.waitForFinished(60000));
    ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit)
        << "not killed: " << helper.readAllStandardOutput().constData() << helper.readAllStandardError().constData();

    QTRY_VERIFY_WITH_TIMEOUT(!aStagingLockIsHeld(), 30000);
    CatalogDatabase catalog; // the next start
    const ImportedStorage check = inspectStorage(catalog, QStringLiteral("Papers"), sources);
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

INSTANTIATE_TEST_SUITE_P(
    Steps, ImportServiceKillTest,
    ::testing::Values(ImportKillCase{"KilledWithTheFirstCopyStaged", "staged", 0, 0},
                      ImportKillCase{"KilledWithTheSecondCopyStaged", "staged", 1, 1},
                      ImportKillCase{"KilledBetweenCommitAndMove", "committed", 1, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Failures without a crash ------------------------------------------------------

class ImportFailureTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        references = std::make_unique<ReferenceService>(catalog->dbQueue());
        importer = std::make_unique<ImportService>(store(), *references);
    }
    void TearDown() override
    {
        importer.reset();
        StoreFixture::TearDown();
    }
    // A new source each time: the same bytes again would be the item already there.
    QString source()
    {
        const QString path = home.path() + QStringLiteral("/in/paper%1.md").arg(++sources);
        writeFile(path, QStringLiteral("# paper %1").arg(sources).toUtf8());
        return path;
    }
    [[nodiscard]] QStringList storageEntries() const
    {
        return QDir(CatalogDatabase::dataDirectory() + QStringLiteral("/storage"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    int sources = 0;
    std::unique_ptr<ReferenceService> references;
    std::unique_ptr<ImportService> importer;
};

// Each statement of one import into a collection is refused in turn (the
// duplicate check's reads, BEGIN, the item, the attachment, the membership,
// COMMIT) until one import runs through untouched. Every import either
// lands whole, in its collection and its own folder, or leaves no row and
// no file.
TEST_F(ImportFailureTest, ARefusedStatementLeavesTheImportWholeOrAbsent)
{
    const QString collection = addCollection(QStringLiteral("Papers"));
    int refusedImports = 0;
    bool ranThrough = false;
    for (int n = 1; n <= 40 && !ranThrough; ++n) {
        const qint64 itemsBefore = count(QStringLiteral("SELECT COUNT(*) FROM items"));
        const qint64 attachmentsBefore = count(QStringLiteral("SELECT COUNT(*) FROM attachments"));
        const qint64 membersBefore = count(QStringLiteral("SELECT COUNT(*) FROM collection_items"));
        const QStringList entriesBefore = storageEntries();
        const QString path = source();
        db::FaultInjector::failNthStatement(n, QStringLiteral("library.sqlite"));
        const std::optional<LibraryItem> item = importer->importFile(path, QUuid::fromString(collection));
        ranThrough = !db::FaultInjector::fired();
        db::FaultInjector::clear();
        if (item) {
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items WHERE item_id = ? AND collection_id = ?"),
                            {CatalogDatabase::uuidText(item->id), collection}),
                      1) << n;
            EXPECT_EQ(readFile(*item->primaryFilePath()), readFile(path)) << n;
            EXPECT_TRUE(storageEntries().contains(item->storageKey)) << n;
            continue;
        }
        ++refusedImports;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), itemsBefore) << n;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attachments")), attachmentsBefore) << n;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items")), membersBefore) << n;
        // The staged copy is gone by the time the call returns.
        EXPECT_EQ(storageEntries(), entriesBefore) << n;
    }
    EXPECT_TRUE(ranThrough) << "an import with no refused statement";
    // Which statement is the Nth varies with the worker's reads, so only
    // that some import was refused is certain.
    EXPECT_GT(refusedImports, 0);
}

TEST_F(ImportFailureTest, AnImportIntoACollectionJoinsItWithItsRowsAndLandsInItsFolder)
{
    const QString collection = addCollection(QStringLiteral("Papers"));
    QList<QStringList> seenAtSteps; // "staged" comes from the import's worker, one step at a time
    importer->onStep = [&](ImportService::Step, const QString &) { seenAtSteps << storageEntries(); };
    const QString path = source();
    const auto item = importer->importFile(path, QUuid::fromString(collection));
    ASSERT_TRUE(item.has_value());
    ASSERT_EQ(item->collections.size(), 1);
    EXPECT_EQ(item->collections.front().id, QUuid::fromString(collection));
    EXPECT_EQ(readFile(*item->primaryFilePath()), readFile(path));
    EXPECT_EQ(storageEntries(), QStringList{item->storageKey});
    // Staged, then committed, and only then in the item's own folder.
    ASSERT_EQ(seenAtSteps.size(), 2);
    for (const QStringList &seen : seenAtSteps) {
        EXPECT_TRUE(seen.contains(QStringLiteral(".staging-") + item->storageKey)) << qPrintable(seen.join(u' '));
        EXPECT_FALSE(seen.contains(item->storageKey)) << qPrintable(seen.join(u' '));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items WHERE item_id = ? AND collection_id = ?"),
                    {CatalogDatabase::uuidText(item->id), collection}),
              1);

    // A collection that is gone: the one transaction fails whole.
    importer->onStep = {};
    EXPECT_FALSE(importer->importFile(source(), QUuid::createUuid()).has_value());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 1);
    EXPECT_EQ(storageEntries(), QStringList{item->storageKey});
}

TEST_F(ImportFailureTest, AFolderImportWhoseCollectionFailedStillImportsAndReportsEachMembership)
{
    const QString folder = home.path() + QStringLiteral("/Papers");
    writeFile(folder + QStringLiteral("/a.pdf"), onePagePDF("paper a"));
    writeFile(folder + QStringLiteral("/b.pdf"), onePagePDF("paper b"));
    LibraryStore &s = store();
    (void)s.collections(); // cached: the import's first write is the collection's
    db::FaultInjector::failNthStatement(2, QStringLiteral("library.sqlite")); // its insert
    EXPECT_EQ(QCoro::waitFor(s.importFolder(folder, *importer)), 2);
    db::FaultInjector::clear();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 2);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: createCollection failed: ")).size(), 1);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: addItem to collection failed: ")).size(), 2);
}

} // namespace import_crash_test_suite

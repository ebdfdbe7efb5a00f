// What a killed import leaves behind: never a copied file without its
// item, never an item without its file, never an imported item outside
// the collection it was imported into.

#include "../library/store/StoreTestSupport.h"

#include "library/store/LibraryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace import_crash_test_suite {

using namespace vesk;
using namespace vesk::test;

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
        {"a.pdf", "%PDF-1.4 paper a"}, {"b.md", "# b"}, {"c.html", "<p>c</p>"}};
    for (auto it = sources.begin(); it != sources.end(); ++it)
        writeFile(folder + QLatin1Char('/') + it.key(), it.value());

    QProcess helper;
    helper.start(QStringLiteral(VESK_IMPORT_SERVICE_CRASH_HELPER), {folder, QString::fromLatin1(c.step), QString::number(c.file)});
    ASSERT_TRUE(helper.waitForFinished(60000));
    ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit)
        << "not killed: " << helper.readAllStandardOutput().constData() << helper.readAllStandardError().constData();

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

} // namespace import_crash_test_suite

// The one-time import of an earlier store, built with SQL in the place the
// earlier version kept it.

#include "StoreTestSupport.h"

#include "library/store/MigrationService.h"
#include "platform/db/DatabaseQueue.h"

#include <QDir>
#include <QFile>

namespace vesk::test {
namespace {

// Each test first lays an earlier store at storePath(), or leaves the place empty, then builds a
// MigrationService over the fixture's store and preferences. It judges migrateIfNeeded() by the
// returned count, the log lines, the done flag and what the catalogue holds. The earlier store and
// the catalogue are two separate databases: makeStore() fills the first, while count() and exec()
// work on the second.
class MigrationTest : public StoreFixture
{
protected:
    // The tests use the first candidate path only, so the list must not be empty.
    QString storePath() const { return MigrationService::candidatePaths().front(); }

    // An earlier store with one table; rows are bound as given (so a test
    // can store a date as an integer or leave a column NULL).
    void makeStore(const QString &table, const QList<QVariantList> &rows)
    {
        // SQLite creates a missing database file but not its folder, so the folder has to be there
        // first.
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        // The queue is local to this function, so it is gone before a test's service opens the
        // same path.
        db::DatabaseQueue old(storePath());
        old.write([&](db::Database &db) {
            // The two date columns have no declared type, so SQLite keeps each value as it was
            // bound: 1.0 stays a real and qint64(5) an integer. With a REAL column the integer
            // would be converted and the integer date case could not be stored. The table name
            // goes in through arg() because an identifier cannot be bound.
            db.execute(QStringLiteral("CREATE TABLE %1 (Z_PK INTEGER PRIMARY KEY, ZFILEBOOKMARKDATA BLOB, ZFILENAME TEXT, "
                                      "ZFILEPATH TEXT, ZTITLE TEXT, ZAUTHOR TEXT, ZDATEADDED, ZDATELASTOPENED, "
                                      "ZPAGECOUNT INTEGER, ZFILESIZE INTEGER, ZCOVERIMAGEDATA BLOB)")
                           .arg(table));
            // Each row needs ten values in the order of the column list. Z_PK is left out, so
            // SQLite numbers the rows itself.
            for (const QVariantList &row : rows)
                db.execute(QStringLiteral("INSERT INTO %1 (ZFILEBOOKMARKDATA, ZFILENAME, ZFILEPATH, ZTITLE, ZAUTHOR, "
                                          "ZDATEADDED, ZDATELASTOPENED, ZPAGECOUNT, ZFILESIZE, ZCOVERIMAGEDATA) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                               .arg(table),
                           row);
        });
    }
    // The name is part of the content, so two files with different names also differ in their
    // bytes. There are no pages in it, so a page count seen after the import can only come from
    // the row.
    QString pdf(const QString &name)
    {
        const QString path = home.path() + QStringLiteral("/old/") + name;
        writeFile(path, "%PDF-1.4 " + name.toUtf8());
        return path;
    }
    // A missing storage folder gives an empty list, so lists from before and after a run can be
    // compared even if nothing was ever stored.
    QStringList storageFolders() const
    {
        return QDir(CatalogDatabase::dataDirectory() + QStringLiteral("/storage")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

// The store holds a row whose file exists, so the flag alone accounts for the count of 0. The
// empty log shows that this path is also silent about the skip.
TEST_F(MigrationTest, WithTheFlagSetNothingIsReadOrLogged)
{
    preferences->setValue(MigrationService::doneFlag, true);
    makeStore(QStringLiteral("ZPDFLIBRARYITEM"), {{QVariant(), QVariant(), pdf(QStringLiteral("a.pdf")), QStringLiteral("A"),
                                                   QVariant(), 1.0, QVariant(), 1, 10, QVariant()}});
    MigrationService service(store(), preferences.get());
    EXPECT_EQ(service.migrateIfNeeded(), 0);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 0);
}

TEST_F(MigrationTest, WithoutAStoreTheSkipIsLoggedAndTheFlagSet)
{
    MigrationService service(store(), preferences.get());
    EXPECT_EQ(service.migrateIfNeeded(), 0);
    // Here the absence is logged once and the flag is set, so a later run takes the silent path of
    // the test above.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("info: No old ")).size(), 1);
    EXPECT_TRUE(preferences->boolValue(MigrationService::doneFlag));
}

TEST_F(MigrationTest, AFileThatIsNotADatabaseFailsToOpenAndIsNotTriedAgain)
{
    // The content matters: SQLite takes a file of zero bytes as an empty database, while these
    // bytes lack its header and are refused.
    writeFile(storePath(), QByteArray(4096, 'x'));
    MigrationService service(store(), preferences.get());
    EXPECT_EQ(service.migrateIfNeeded(), 0);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: Failed to open old database")).size(), 1);
    EXPECT_TRUE(preferences->boolValue(MigrationService::doneFlag));
    EXPECT_EQ(readFile(storePath()), QByteArray(4096, 'x')) << "the earlier store is never changed";
}

TEST_F(MigrationTest, RowsBecomeItemsWithCopiesCoversAndDefaults)
{
    // Two rows point at this one file, which lets the end of the test check that their copies have
    // different paths.
    const QString a = pdf(QStringLiteral("a.pdf"));
    // 2001-01-01 + 86400 s; an integer date reads as "now" / never opened.
    makeStore(QStringLiteral("PDFLibraryItem"),
              {{QByteArray("stale bookmark"), QStringLiteral("ignored.pdf"), a, QVariant(), QVariant(), 86400.0, 172800.0, 12,
                qint64(2048), QByteArray("cover")},
               {QVariant(), QVariant(), a, QStringLiteral("Second copy"), QStringLiteral("Ann"), qint64(5), qint64(6), 1, 1,
                QByteArray()},
               {QVariant(), QVariant(), home.path() + QStringLiteral("/old/gone.pdf"), QStringLiteral("Gone"), QVariant(), 1.0,
                QVariant(), 1, 1, QVariant()}});
    MigrationService service(store(), preferences.get());
    // The third row's file is never written, so it is found but not imported: 2 of 3. The first
    // row counts although its bookmark is useless, because its path still leads to the file.
    EXPECT_EQ(service.migrateIfNeeded(), 2);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("info: Found 3 items to migrate")).size(), 1);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: Cannot resolve URL for: Gone")).size(), 1);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("info: Successfully migrated 2/3 items")).size(), 1);

    QList<LibraryItem> items = store().items();
    ASSERT_EQ(items.size(), 2);
    // Sorting by title, descending, puts "Untitled" before "Second copy", so the indexes below do
    // not depend on the store's own order.
    std::sort(items.begin(), items.end(), [](const auto &x, const auto &y) { return x.title > y.title; });
    const LibraryItem &untitled = items[0];
    EXPECT_EQ(untitled.title, QStringLiteral("Untitled"));
    EXPECT_EQ(untitled.author, QString());
    // 86400.0 seconds are one day after 2001-01-01, giving 2 January; 172800.0 are two days,
    // giving 3 January.
    EXPECT_EQ(untitled.dateAdded, QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(untitled.lastOpenedAt, QDateTime(QDate(2001, 1, 3), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(store().readCover(untitled), QByteArray("cover"));
    ASSERT_EQ(untitled.attachments.size(), 1);
    // The name comes from the path; the row's ZFILENAME, "ignored.pdf", is not used.
    EXPECT_EQ(untitled.attachments.front().fileName, QStringLiteral("a.pdf"));
    EXPECT_EQ(untitled.attachments.front().pageCount, 12);
    EXPECT_EQ(readFile(*untitled.attachments.front().filePath()), readFile(a));
    EXPECT_TRUE(untitled.citeKey.has_value());
    const LibraryItem &second = items[1];
    EXPECT_FALSE(second.lastOpenedAt.has_value());
    // Read as seconds, the integer 5 would give a date in 2001. The ten minutes leave room for a
    // slow run.
    EXPECT_LT(qAbs(second.dateAdded.secsTo(QDateTime::currentDateTimeUtc())), 600);
    // An empty cover blob counts as no cover, not as a cover of zero bytes.
    EXPECT_FALSE(store().readCover(second).has_value());
    EXPECT_NE(second.attachments.front().filePath(), untitled.attachments.front().filePath()) << "each item has its own copy";
    EXPECT_TRUE(QFile::exists(a)) << "the earlier file stays";
}

TEST_F(MigrationTest, AnItemWhoseInsertFailsIsNotCountedAndLeavesNoFiles)
{
    makeStore(QStringLiteral("ZPDFLIBRARY_ITEM"),
              {{QVariant(), QVariant(), pdf(QStringLiteral("b.pdf")), QStringLiteral("Blocked"), QVariant(), 1.0, QVariant(), 1, 1,
                QByteArray("cover")}});
    // The trigger sits in the catalogue, not in the earlier store, so reading the row succeeds and
    // the failure comes only when the item is inserted.
    exec(QStringLiteral("CREATE TRIGGER no_items BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'blocked'); END"));
    // Taken before the run, so that a folder left over from the failed item would show as a
    // difference at the end.
    const QStringList before = storageFolders();
    MigrationService service(store(), preferences.get());
    EXPECT_EQ(service.migrateIfNeeded(), 0);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: insertItem failed: ")).size(), 1);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("info: Successfully migrated 0/1 items")).size(), 1);
    EXPECT_EQ(storageFolders(), before);
}

// A readable database without a known table is not an error: the run goes through with nothing
// found and logs 0/0, unlike the file that cannot be opened.
TEST_F(MigrationTest, AStoreWithoutKnownTablesMigratesNothing)
{
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    {
        db::DatabaseQueue old(storePath());
        old.write([](db::Database &db) { db.execute(QStringLiteral("CREATE TABLE other (x)")); });
    }
    MigrationService service(store(), preferences.get());
    EXPECT_EQ(service.migrateIfNeeded(), 0);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("info: Found 0 items to migrate")).size(), 1);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("info: Successfully migrated 0/0 items")).size(), 1);
}

} // namespace
} // namespace vesk::test

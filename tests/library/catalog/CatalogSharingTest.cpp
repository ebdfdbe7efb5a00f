// The catalogue as the application and the command-line tool share it: the
// write-ahead log (also for a catalogue made before it), two processes
// writing at once, a lock the other one holds for a while.

#include "CatalogTestSupport.h"
#include "library/catalog/CatalogDatabase.h"
#include "platform/db/DatabaseError.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

using namespace vesk;
using vesk::test::rowsAsText;

namespace {

// The fixture sets up the home but opens no catalogue, so a test can prepare the file on disk
// first.
class CatalogSharingTest : public ::testing::Test
{
protected:
    test::TempHome home;

    static QString journalMode(CatalogDatabase &catalog)
    {
        return catalog.dbQueue().inDatabase(
            [](db::Database &db) { return db.fetchScalar("PRAGMA journal_mode")->toString(); });
    }
    static QStringList collectionNames(CatalogDatabase &catalog, const QString &like)
    {
        return catalog.dbQueue().read([&](db::Database &db) {
            // LIKE serves two uses: "mine" has no wildcard and matches that name alone (ASCII case
            // aside), while "mine %" matches "mine 0" but not "mine".
            return rowsAsText(db, "SELECT name FROM collections WHERE name LIKE ? ORDER BY name", {like});
        });
    }
    // Opens its own SQLite connection, past CatalogDatabase, so that nothing the class does on
    // opening touches the file. ASSERT_EQ needs a void function, and on failure it leaves this
    // helper, not the calling test.
    static void execRaw(const QString &sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(CatalogDatabase::databasePath()).constData(), &db), SQLITE_OK);
        char *error = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // Starts the helper; with `until`, waits for that line on its output.
    static std::unique_ptr<QProcess> startHelper(const QStringList &arguments, const QByteArray &until = {})
    {
        // The caller owns the process; destroying a QProcess that is still running kills it. The
        // checks are EXPECTs because ASSERT cannot be used in a function that returns a value.
        auto helper = std::make_unique<QProcess>();
        helper->start(QStringLiteral(VESK_CATALOG_OPEN_HELPER), arguments);
        EXPECT_TRUE(helper->waitForStarted(30000));
        if (!until.isEmpty()) {
            QByteArray seen;
            // Output can arrive in pieces, such as "loc" and then "ked", so it is collected before
            // the search. The loop also ends when the helper exits or stays silent for 30 s, and
            // the check below then reports what was seen. What is read here is gone from later
            // reads.
            while (!seen.contains(until) && helper->state() == QProcess::Running && helper->waitForReadyRead(30000))
                seen += helper->readAllStandardOutput();
            EXPECT_TRUE(seen.contains(until)) << seen.constData();
        }
        return helper;
    }
};

TEST_F(CatalogSharingTest, ANewCatalogueIsInTheLogWithNormalSyncs)
{
    CatalogDatabase catalog;
    EXPECT_EQ(journalMode(catalog), "wal");
    catalog.dbQueue().inDatabase([](db::Database &db) {
        // Unlike the WAL mode, synchronous belongs to a connection and is not kept in the file, so
        // it has to be asked of the catalogue's own connection.
        EXPECT_EQ(db.fetchScalar("PRAGMA synchronous")->toLongLong(), 1) << "NORMAL";
    });
    // Set in the file: any other connection (the command-line tool) reads it so.
    auto other = CatalogDatabase::openExisting();
    EXPECT_EQ(journalMode(*other), "wal");
}

struct OldJournalCase
{
    const char *name;
    bool hotJournal; // a writer died mid-transaction and left its journal
};

class CatalogOldJournalTest : public CatalogSharingTest, public ::testing::WithParamInterface<OldJournalCase>
{
};

TEST_P(CatalogOldJournalTest, SwitchesInPlaceKeepingEveryCommittedRow)
{
    {
        // Creates the file with its tables, then closes it: SQLite cannot leave WAL mode while
        // another connection is open.
        CatalogDatabase catalog;
    }
    // As an earlier version left it: the rollback journal and a row of the user's.
    execRaw("PRAGMA journal_mode = DELETE; INSERT INTO collections (id, user_id, name, icon, sort_order, is_smart, "
            "is_system, created_at, updated_at) VALUES ('C1', 'local', 'mine', 'folder', 40, 0, 0, 'x', 'x')");
    if (GetParam().hotJournal) {
        auto helper = startHelper({QStringLiteral("crash-mid-write")}, "torn");
        ASSERT_TRUE(helper->waitForFinished(30000));
        // Without the journal this case would quietly repeat the clean one, so its presence is a
        // precondition.
        ASSERT_TRUE(QFileInfo::exists(CatalogDatabase::databasePath() + "-journal")) << "no hot journal was left";
    }

    // The step under test: opening has to deal with a hot journal and change the mode, in a file
    // that already holds rows.
    CatalogDatabase catalog;
    EXPECT_EQ(journalMode(catalog), "wal");
    EXPECT_EQ(collectionNames(catalog, "mine"), QStringList{"mine"});
    EXPECT_TRUE(collectionNames(catalog, "torn").isEmpty()) << "the dead writer's change was rolled back";
    catalog.dbQueue().read([](db::Database &db) {
        EXPECT_EQ(db.fetchScalar("PRAGMA integrity_check")->toString(), "ok");
        // Looks by updated_at as well, to catch a torn change to a row that kept its name.
        EXPECT_TRUE(rowsAsText(db, "SELECT name FROM collections WHERE updated_at = 'torn'").isEmpty());
    });
    EXPECT_FALSE(QFileInfo::exists(CatalogDatabase::databasePath() + "-journal"));
}

INSTANTIATE_TEST_SUITE_P(Journals, CatalogOldJournalTest,
                         ::testing::Values(OldJournalCase{"CleanRollbackJournal", false},
                                           OldJournalCase{"HotJournalOfADeadWriter", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CatalogSharingTest, TwoProcessesWritingAtOnceLoseNoWrite)
{
    CatalogDatabase catalog;
    constexpr int kWrites = 150;
    // With no line to wait for, this returns once the process has started, so the two loops can
    // overlap.
    auto helper = startHelper({QStringLiteral("write"), QString::number(kWrites), QStringLiteral("theirs")});
    QStringList failures;
    for (int i = 0; i < kWrites; ++i) {
        try {
            // One write() per row, so this side asks for the lock 150 times and the other process
            // can get its turns in between.
            catalog.dbQueue().write([&](db::Database &db) {
                const QString now = CatalogDatabase::nowText();
                db.execute("INSERT INTO collections (id, user_id, name, icon, sort_order, is_smart, is_system, "
                           "created_at, updated_at) VALUES (?, 'local', ?, 'folder', 50, 0, 0, ?, ?)",
                           {CatalogDatabase::newIdText(), QStringLiteral("mine %1").arg(i), now, now});
            });
        } catch (const db::DatabaseError &e) {
            failures << e.description();
        }
    }
    ASSERT_TRUE(helper->waitForFinished(60000));
    // The streamed message is evaluated only when the check fails; on success the output is still
    // unread for the next line.
    EXPECT_EQ(helper->exitCode(), 0) << helper->readAllStandardOutput().constData();
    EXPECT_EQ(QString::fromLocal8Bit(helper->readAllStandardOutput()).trimmed(), "wrote");
    EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures.join('\n'));
    QStringList mine, theirs;
    for (int i = 0; i < kWrites; ++i) {
        mine << QStringLiteral("mine %1").arg(i);
        theirs << QStringLiteral("theirs %1").arg(i);
    }
    // Text order, as ORDER BY name gives it: "mine 10" comes before "mine 2". Equal lists then
    // rule out both lost and doubled rows.
    mine.sort();
    theirs.sort();
    EXPECT_EQ(collectionNames(catalog, "mine %"), mine);
    EXPECT_EQ(collectionNames(catalog, "theirs %"), theirs);
}

struct HeldLockCase
{
    const char *name;
    int heldMs;
    bool waitsItOut; // shorter than the 5 s busy timeout
};

class CatalogHeldLockTest : public CatalogSharingTest, public ::testing::WithParamInterface<HeldLockCase>
{
};

TEST_P(CatalogHeldLockTest, AWriteWaitsForTheOtherProgramUpToTheTimeout)
{
    const HeldLockCase &c = GetParam();
    CatalogDatabase catalog;
    // Waiting for "locked" makes sure the write below meets a held lock instead of getting in
    // first.
    auto helper = startHelper({QStringLiteral("hold"), QString::number(c.heldMs)}, "locked");
    std::optional<db::DatabaseError> error;
    try {
        // With the lock held for 3000 ms the insert waits and goes through; with 10000 ms it gives
        // up after about 5 s and throws.
        catalog.dbQueue().write([](db::Database &db) {
            db.execute("INSERT INTO collections (id, user_id, name, icon, sort_order, is_smart, is_system, created_at, "
                       "updated_at) VALUES ('MINE', 'local', 'waited', 'folder', 50, 0, 0, 'x', 'x')");
        });
    } catch (const db::DatabaseError &e) {
        error = e;
    }
    if (c.waitsItOut) {
        EXPECT_FALSE(error) << qPrintable(error->description());
        ASSERT_TRUE(helper->waitForFinished(30000));
        EXPECT_EQ(helper->exitCode(), 0);
        EXPECT_EQ(collectionNames(catalog, "held"), QStringList{"held"});
        EXPECT_EQ(collectionNames(catalog, "waited"), QStringList{"waited"});
    } else {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), SQLITE_BUSY);
        // The helper would otherwise hold the lock for about 5 s more. Killing it before it
        // commits discards its row, and waiting for its end makes sure the process is gone before
        // the reads.
        helper->kill();
        helper->waitForFinished(30000);
        // Neither half of anything: the other program's write died with
        // it, mine was never begun.
        EXPECT_TRUE(collectionNames(catalog, "waited").isEmpty());
        EXPECT_TRUE(collectionNames(catalog, "held").isEmpty());
        catalog.dbQueue().read(
            [](db::Database &db) { EXPECT_EQ(db.fetchScalar("PRAGMA integrity_check")->toString(), "ok"); });
    }
}

INSTANTIATE_TEST_SUITE_P(Locks, CatalogHeldLockTest,
                         ::testing::Values(HeldLockCase{"ThreeSeconds", 3000, true},
                                           HeldLockCase{"TenSeconds", 10000, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

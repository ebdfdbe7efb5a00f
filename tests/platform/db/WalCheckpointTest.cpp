// The write-ahead log written back by the queue's own checkpoint thread,
// and the keys of the rows a write touched.
#include "DbTestSupport.h"

#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

using namespace vesk::db;
using vesk::db::test::TempDatabaseFile;

namespace {

// Waits for `done` up to 20 s, yielding the thread between looks.
template <class F>
bool waitUntil(F done)
{
    // The steady clock keeps a change of the system time from shortening or stretching the wait.
    // The condition is looked at before the deadline, so one that already holds returns true at
    // once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(WalCheckpoint, AFullLogIsWrittenBackOnTheQueuesOwnThreadWithNothingLost)
{
    TempDatabaseFile file;
    Configuration configuration = vesk::db::test::walConfiguration();
    // Each of the 60 commits below adds at least one page to the log, so the threshold of 8 is
    // passed long before the loop ends.
    configuration.backgroundCheckpointPages = 8;
    DatabaseQueue queue(file.path(), configuration);
    queue.write([](Database &db) { db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, body BLOB)")); });
    const QByteArray body(3000, 'x');
    for (int i = 0; i < 60; ++i)
        queue.write([&](Database &db) { db.execute(QStringLiteral("INSERT INTO t (body) VALUES (?)"), {body}); });
    // The checkpoint runs on another thread and may not have finished when the last write returns,
    // so its counter is polled and not read once.
    ASSERT_TRUE(waitUntil([&] { return queue.backgroundCheckpoints() > 0; }));
    EXPECT_TRUE(queue.checkpointNow());

    // Every commit is there for another connection, and the file is whole.
    sqlite3 *other = nullptr;
    // A bare SQLite connection outside the queue sees what another program would see: the file and
    // its log, with none of the queue's own state.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file.path()).constData(), &other), SQLITE_OK);
    sqlite3_stmt *count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT count(*) FROM t", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 60);
    // The statement still holds a read transaction after its first row. Without this step the
    // checkpoint below would be refused as locked, and the close would fail with the statement
    // open.
    sqlite3_finalize(count);
    int log = -1, done = -1;
    // Passive mode waits for no reader or writer. It reports the frames in the log and those
    // written back, so 12 against 9 would mean three frames are still waiting.
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(other, "main", SQLITE_CHECKPOINT_PASSIVE, &log, &done), SQLITE_OK);
    EXPECT_EQ(log, done) << "nothing left in the log that a checkpoint could write back";
    sqlite3_close(other);
    EXPECT_EQ(queue.read([](Database &db) { return db.fetchScalar(QStringLiteral("PRAGMA integrity_check"))->toString(); }),
              QStringLiteral("ok"));
}

// With backgroundCheckpointPages left unset, checkpointNow() has nothing to run and says so with
// false, and the counter stays at 0.
TEST(WalCheckpoint, WithoutTheOptionSQLitesOwnCheckpointStays)
{
    TempDatabaseFile file;
    DatabaseQueue queue(file.path(), vesk::db::test::walConfiguration());
    queue.write([](Database &db) { db.execute(QStringLiteral("CREATE TABLE t (x)")); });
    EXPECT_FALSE(queue.checkpointNow());
    EXPECT_EQ(queue.backgroundCheckpoints(), 0);
}

struct KeyCase
{
    const char *name;
    const char *sql;
    // The test sorts the collected keys before comparing, so a list out of order here would fail.
    QStringList keys; // sorted
    // True when the watch can no longer name every row: either a whole-table write was seen or the
    // key limit was passed.
    bool whole = false;
};

class KeyWatchTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(KeyWatchTest, NamesEveryRowTheWriteReached)
{
    TempDatabaseFile file;
    Configuration configuration;
    configuration.countTableWrites = true;
    configuration.foreignKeysEnabled = true;
    DatabaseQueue queue(file.path(), configuration);
    queue.write([](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE item (id TEXT PRIMARY KEY, title TEXT);"
                                  "CREATE TABLE part (id TEXT PRIMARY KEY, item_id TEXT REFERENCES item(id) ON DELETE CASCADE);"
                                  "CREATE TABLE folder (id TEXT PRIMARY KEY);"
                                  "CREATE TABLE other (x);"
                                  "INSERT INTO item VALUES ('A', 'a'), ('B', 'b'), ('C', 'c');"
                                  "INSERT INTO part VALUES ('p1', 'A'), ('p2', 'B');"));
    });
    Database::KeyWatch watch;
    // For part the watched column is item_id and not its own id, so a change to part 'p1' is
    // reported as item 'A', the item it belongs to.
    watch.keyColumns = {{QStringLiteral("item"), QStringLiteral("id")}, {QStringLiteral("part"), QStringLiteral("item_id")}};
    watch.wholeTables = {QStringLiteral("folder")};
    // Three keys fit. The last case updates A, B and C and then inserts D, so the fourth key sets
    // the overflow flag and the first three remain.
    watch.limit = 3;
    // Added after the seed rows are in, so those are not reported. The database is handed the
    // address of a local, which is why the watch is removed again before this function ends.
    queue.inDatabase([&](Database &db) { db.addKeyWatch(&watch); });
    queue.write([](Database &db) { db.execute(QString::fromUtf8(GetParam().sql)); });
    QStringList keys;
    bool whole = false, overflowed = false;
    // The results are copied out on the queue, in the same block that detaches the watch, so no
    // write can come between the two.
    queue.inDatabase([&](Database &db) {
        keys = QStringList(watch.keys.cbegin(), watch.keys.cend());
        whole = watch.wholeWritten;
        overflowed = watch.overflowed;
        db.removeKeyWatch(&watch);
    });
    keys.sort();
    EXPECT_EQ(keys, GetParam().keys);
    EXPECT_EQ(whole || overflowed, GetParam().whole);
}

// Moving 'p1' from A to C yields both the old and the new parent. Deleting A also removes 'p1',
// whose item_id is A as well, yet the key appears once.
INSTANTIATE_TEST_SUITE_P(
    Writes, KeyWatchTest,
    ::testing::Values(KeyCase{"Insert", "INSERT INTO item VALUES ('D', 'd')", {"D"}},
                      KeyCase{"Update", "UPDATE item SET title = 'x' WHERE id = 'B'", {"B"}},
                      KeyCase{"ChildMovesBetweenParents", "UPDATE part SET item_id = 'C' WHERE id = 'p1'", {"A", "C"}},
                      KeyCase{"DeleteCascades", "DELETE FROM item WHERE id = 'A'", {"A"}},
                      KeyCase{"UnwatchedTable", "INSERT INTO other VALUES (1)", {}},
                      KeyCase{"WholeTable", "INSERT INTO folder VALUES ('f')", {}, true},
                      KeyCase{"PastTheLimit", "UPDATE item SET title = 'x'; INSERT INTO item VALUES ('D', 'd')",
                              {"A", "B", "C"}, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

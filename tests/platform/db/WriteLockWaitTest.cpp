// A write that meets another program's write lock, against the queue's
// other users: it waits for the lock without holding the queue, and the
// write that must not wait (tryWrite) says busy at once and runs nothing.
#include "DbTestSupport.h"
#include "../../library/store/OtherProgramLock.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QSignalSpy>

#include <sqlite3.h>

#include <atomic>

using namespace vesk::db;
using vesk::db::test::TempDatabaseFile;
using vesk::test::OtherProgramLock;

namespace {

class WriteAgainstAnotherProgramsLock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Configuration c = vesk::db::test::walConfiguration();
        c.busyTimeoutMs = 20000;
        queue = std::make_unique<DatabaseQueue>(file.path(), c);
        queue->write([](Database &db) { db.execute(QStringLiteral("CREATE TABLE t (v INTEGER)")); });
        ASSERT_TRUE(holder.started()) << "the sqlite3 shell is needed (scripts/install-deps installs it)";
        ASSERT_TRUE(holder.lock());
    }

    TempDatabaseFile file;
    std::unique_ptr<DatabaseQueue> queue;
    OtherProgramLock holder{file.path()};
};

TEST_F(WriteAgainstAnotherProgramsLock, AWaitingWriteLeavesTheQueueToReadersThenLands)
{
    using Outcome = DatabaseQueue::AsyncResult<std::function<void(Database &)>>;
    QFuture<Outcome> writing = queue->asyncWrite(std::function<void(Database &)>(
        [](Database &db) { db.execute(QStringLiteral("INSERT INTO t VALUES (7)")); }));
    // The write is on the worker, waiting for the lock; a read on this
    // thread must not wait behind it (with the wait inside the queue it
    // would, until the timeout failed the write).
    std::atomic_bool readDone = false;
    QFuture<void> reading = QtConcurrent::run([&] {
        (void)vesk::db::test::countRows(*queue, QStringLiteral("t"));
        readDone = true;
    });
    QFutureWatcher<void> readWatch;
    QSignalSpy readEnded(&readWatch, &QFutureWatcherBase::finished);
    readWatch.setFuture(reading);
    ASSERT_TRUE(readEnded.wait(3000)) << "a read waited behind a write waiting for another program's lock";
    EXPECT_TRUE(readDone);
    EXPECT_FALSE(writing.isFinished());

    ASSERT_TRUE(holder.commit());
    QFutureWatcher<Outcome> writeWatch;
    QSignalSpy writeEnded(&writeWatch, &QFutureWatcherBase::finished);
    writeWatch.setFuture(writing);
    ASSERT_TRUE(writing.isFinished() || writeEnded.wait(20000));
    ASSERT_TRUE(writing.result().ok()) << writing.result().error().description().toStdString();
    EXPECT_EQ(vesk::db::test::countRows(*queue, QStringLiteral("t")), 1);
}

TEST_F(WriteAgainstAnotherProgramsLock, TryWriteSaysBusyAtOnceRunsNothingAndCommitsOnceFree)
{
    int runs = 0;
    auto body = [&runs](Database &db) {
        ++runs;
        db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    };
    EXPECT_EQ(queue->tryWrite(body), DatabaseQueue::TryOutcome::busy);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(vesk::db::test::countRows(*queue, QStringLiteral("t")), 0);

    ASSERT_TRUE(holder.commit());
    EXPECT_EQ(queue->tryWrite(body), DatabaseQueue::TryOutcome::committed);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(vesk::db::test::countRows(*queue, QStringLiteral("t")), 1);
}

TEST_F(WriteAgainstAnotherProgramsLock, AWriteThatOutwaitsTheTimeoutFailsBusyAndRunsNothing)
{
    Configuration c = vesk::db::test::walConfiguration();
    c.busyTimeoutMs = 200;
    DatabaseQueue impatient(file.path(), c);
    int runs = 0;
    try {
        impatient.write([&runs](Database &) { ++runs; });
        FAIL() << "wrote while another program held the write lock";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.code(), SQLITE_BUSY);
    }
    EXPECT_EQ(runs, 0);
}

} // namespace

// A snapshot read against the queue's writer: in the write-ahead log it
// answers with the last commit while another thread is inside a write of
// the queue (it neither waits for the writer's mutex nor sees what is not
// committed); without the log it reads through the writer, in order.
#include "DbTestSupport.h"

#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <future>

using namespace vesk::db;
using vesk::db::test::TempDatabaseFile;

namespace {

struct JournalCase
{
    const char *name;
    bool wal;
};

class SnapshotRead : public ::testing::TestWithParam<JournalCase>
{
protected:
    void SetUp() override
    {
        Configuration c = GetParam().wal ? vesk::db::test::walConfiguration() : Configuration{};
        queue = std::make_unique<DatabaseQueue>(file.path(), c);
        queue->write([](Database &db) {
            db.execute(QStringLiteral("CREATE TABLE t (v INTEGER)"));
            db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        });
    }
    [[nodiscard]] qint64 snapshotCount()
    {
        return queue->snapshotRead(
            [](Database &db) { return db.fetchScalar(QStringLiteral("SELECT count(*) FROM t"))->toLongLong(); });
    }

    TempDatabaseFile file;
    std::unique_ptr<DatabaseQueue> queue;
};

TEST_P(SnapshotRead, AnswersWithTheLastCommitWhileAWriteHoldsTheQueue)
{
    std::promise<void> inside;
    std::promise<void> finish;
    std::shared_future<void> finishing = finish.get_future().share();
    // A write that has inserted a row and does not end until told.
    QFuture<void> writing = QtConcurrent::run([&] {
        queue->write([&](Database &db) {
            db.execute(QStringLiteral("INSERT INTO t VALUES (2)"));
            inside.set_value();
            finishing.wait();
        });
    });
    inside.get_future().wait();
    if (GetParam().wal) {
        std::future<qint64> counted = std::async(std::launch::async, [&] { return snapshotCount(); });
        const bool answered = counted.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        finish.set_value();
        writing.waitForFinished();
        ASSERT_TRUE(answered) << "a snapshot read waited for the writer";
        EXPECT_EQ(counted.get(), 1); // the open write's row is not seen
        EXPECT_TRUE(queue->hasSnapshotReaders());
        EXPECT_EQ(snapshotCount(), 2); // the next one sees the commit
    } else {
        // Through the writer, after the write: never a second connection
        // whose lock would hold our own commit up.
        std::future<qint64> counted = std::async(std::launch::async, [&] { return snapshotCount(); });
        finish.set_value();
        writing.waitForFinished();
        EXPECT_EQ(counted.get(), 2);
        EXPECT_FALSE(queue->hasSnapshotReaders());
    }
}

TEST_P(SnapshotRead, AFailedReadEndsItsTransactionAndTheNextOneWorks)
{
    EXPECT_THROW((void)queue->snapshotRead([](Database &db) { return db.fetchScalar(QStringLiteral("SELECT * FROM missing")); }),
                 DatabaseError);
    EXPECT_EQ(snapshotCount(), 1);
    queue->write([](Database &db) { db.execute(QStringLiteral("INSERT INTO t VALUES (3)")); });
    EXPECT_EQ(snapshotCount(), 2);
}

TEST_P(SnapshotRead, RunsOnTheWorkerInOrderWithTheQueuesWrites)
{
    (void)queue->asyncWrite([](Database &db) { db.execute(QStringLiteral("INSERT INTO t VALUES (4)")); });
    auto counted = queue->asyncSnapshotRead(
        [](Database &db) { return db.fetchScalar(QStringLiteral("SELECT count(*) FROM t"))->toLongLong(); });
    counted.waitForFinished();
    ASSERT_TRUE(counted.result().ok());
    EXPECT_EQ(counted.result().value(), 2);
}

INSTANTIATE_TEST_SUITE_P(Journals, SnapshotRead,
                         ::testing::Values(JournalCase{"writeAheadLog", true}, JournalCase{"rollbackJournal", false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

// Busy waiting against a second process (the sqlite3 shell) that holds the
// database's write lock.
#include "DbTestSupport.h"

#include <QFutureWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

#include <sqlite3.h>

using namespace vesk::db;
using vesk::db::test::TempDatabaseFile;

namespace {

// The other process: a sqlite3 shell fed over stdin, kept open between steps.
class LockHolder
{
public:
    explicit LockHolder(const QString &path)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (program.isEmpty())
            return;
        m_process.start(program, {QStringLiteral("-batch"), path});
        m_started = m_process.waitForStarted(10000);
    }
    ~LockHolder()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write(".quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    [[nodiscard]] bool started() const { return m_started; }

    // Takes the write lock; returns once the shell reports holding it.
    [[nodiscard]] bool lock()
    {
        // Its commit waits out a reader's moment of the lock (a waiting
        // writer's tries take it in the rollback journal), as the vesk
        // tool's does with its busy timeout.
        m_process.write(".timeout 10000\nBEGIN IMMEDIATE;\nINSERT INTO t VALUES (1);\nSELECT 'locked';\n");
        QByteArray out;
        while (!out.contains("locked")) {
            if (!m_process.waitForReadyRead(10000))
                return false;
            out += m_process.readAllStandardOutput();
        }
        return true;
    }
    void commit() { m_process.write("COMMIT;\n"); }

private:
    QProcess m_process;
    bool m_started = false;
};

class BusyAgainstSecondProcess : public ::testing::TestWithParam<bool> // WAL or rollback journal
{
protected:
    Configuration config(std::optional<int> busyTimeoutMs) const
    {
        Configuration c = GetParam() ? vesk::db::test::walConfiguration() : Configuration{};
        c.busyTimeoutMs = busyTimeoutMs;
        return c;
    }

    void SetUp() override
    {
        DatabaseQueue setup(file.path(), config(std::nullopt));
        setup.write([](Database &db) { db.execute(QStringLiteral("CREATE TABLE t (v INTEGER)")); });
    }

    TempDatabaseFile file;
};

TEST_P(BusyAgainstSecondProcess, WithoutTimeoutFailsAtOnceWithTimeoutWaitsForTheCommit)
{
    LockHolder holder(file.path());
    ASSERT_TRUE(holder.started()) << "the sqlite3 shell is needed (scripts/install-deps installs it)";
    ASSERT_TRUE(holder.lock());

    DatabaseQueue impatient(file.path(), config(std::nullopt));
    try {
        impatient.write([](Database &db) { db.execute(QStringLiteral("INSERT INTO t VALUES (3)")); });
        FAIL() << "wrote while another process held the write lock";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.code(), SQLITE_BUSY);
    }
    // Readers are not blocked by a pending write, and do not see it.
    EXPECT_EQ(vesk::db::test::countRows(impatient, QStringLiteral("t")), 0);

    DatabaseQueue patient(file.path(), config(60000));
    auto future = patient.asyncWrite([](Database &db) { db.execute(QStringLiteral("INSERT INTO t VALUES (2)")); });
    QFutureWatcher<DatabaseQueue::AsyncResult<std::function<void(Database &)>>> watcher;
    QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(future);

    // Release the lock while the write is still waiting on it.
    bool waitingAtRelease = false;
    QObject context;
    QTimer::singleShot(200, &context, [&] {
        waitingAtRelease = !future.isFinished();
        holder.commit();
    });
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(waitingAtRelease);
    ASSERT_TRUE(future.result().ok()) << future.result().error().description().toStdString();

    const auto values = patient.read([](Database &db) {
        QList<qint64> out;
        for (const Row &r : db.fetchAll(QStringLiteral("SELECT v FROM t ORDER BY rowid")))
            out << r.int64(QStringLiteral("v"));
        return out;
    });
    EXPECT_EQ(values, (QList<qint64>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(JournalModes, BusyAgainstSecondProcess, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("WAL") : std::string("RollbackJournal"); });

} // namespace

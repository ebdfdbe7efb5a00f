// Transactions, async accessors, re-entrancy and opening of the serial queue.
#include "DbTestSupport.h"

#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"

#include <QFile>

#include <sqlite3.h>

#include <functional>
#include <stdexcept>
#include <thread>

using namespace vesk::db;
using vesk::db::test::countRows;
using vesk::db::test::TempDatabaseFile;

namespace {

// Drives a DatabaseQueue through writes, reads, direct access and the asynchronous forms, and
// checks what is committed, rolled back or reported. The main fixture opens a queue on a temporary
// file and creates table t before each test; tests needing another schema, journal mode or file
// state open queues of their own. A typical test changes rows inside a write closure, lets it
// return or throw, then looks at the rows through a separate access to see how the transaction
// ended. Synchronous calls throw the failure to the caller, while asynchronous ones carry it in
// the future's result.
class DatabaseQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        queue = std::make_unique<DatabaseQueue>(file.path());
        queue->write([](Database &db) {
            // NOT NULL on name gives the tests a statement that fails on demand. The id is
            // SQLite's rowid, so ordering by it gives insertion order here.
            db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL)"));
        });
    }

    TempDatabaseFile file;
    // Declared after file and therefore destroyed before it, so the connection goes first.
    std::unique_ptr<DatabaseQueue> queue;
};

TEST_F(DatabaseQueueTest, WriteCommitsAndReadSeesIt)
{
    queue->write([](Database &db) {
        db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QStringLiteral("a")});
        db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QStringLiteral("b")});
    });
    const auto names = queue->read([](Database &db) {
        QStringList out;
        for (const Row &r : db.fetchAll(QStringLiteral("SELECT name FROM t ORDER BY id")))
            out << r.text(QStringLiteral("name"));
        return out;
    });
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // A second connection on the file sees the committed rows.
    DatabaseQueue other(file.path());
    // Rows still in an open transaction would be invisible to this connection, so the count of 2
    // proves the commit.
    EXPECT_EQ(countRows(other, QStringLiteral("t")), 2);
}

TEST_F(DatabaseQueueTest, ExceptionInsideWriteLeavesNothingAndIsRethrownUnchanged)
{
    EXPECT_THROW(queue->write([](Database &db) {
        db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('a')"));
        db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('b')"));
        // Both inserts have succeeded by now, so SQLite reports no error; the rollback has to be
        // caused by the exception leaving the closure. Expecting std::runtime_error also rules out
        // wrapping it in a DatabaseError.
        throw std::runtime_error("caller failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(countRows(*queue, QStringLiteral("t")), 0);
    EXPECT_FALSE(queue->inDatabase([](Database &db) { return db.isInTransaction(); }));
}

TEST_F(DatabaseQueueTest, FailingStatementRollsBackEarlierStatementsOfTheWrite)
{
    try {
        queue->write([](Database &db) {
            db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('a')"));
            // An empty QVariant is bound as NULL, which breaks the constraint on name after the
            // first insert has already succeeded.
            db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QVariant()}); // NOT NULL
        });
        FAIL() << "expected a constraint error";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT);
        EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_NOTNULL);
    }
    EXPECT_EQ(countRows(*queue, QStringLiteral("t")), 0);
}

// A step of a write whose failure is dropped: the step's own rows go, the
// rest of the write commits; a failure that ended the whole transaction
// fails the write.
struct StepCase
{
    // Becomes the test's name suffix, so it must hold only characters GoogleTest accepts there,
    // such as letters and digits.
    const char *name;
    std::function<void(Database &)> step;
    // The value tryStep is expected to return; writeFails below is separate, since a dropped step
    // normally leaves the enclosing write successful.
    bool stepKept;
    bool writeFails;
    // Names expected in t after the write, in id order; empty when the whole write is lost.
    QStringList committed;
};

// Takes WithParamInterface and not TestWithParam, because the latter would bring in a second
// ::testing::Test base beside the one from DatabaseQueueTest.
class DatabaseStepTest : public DatabaseQueueTest, public ::testing::WithParamInterface<StepCase>
{
};

TEST_P(DatabaseStepTest, AFailedStepLosesOnlyItsOwnChanges)
{
    const StepCase &c = GetParam();
    // Starts as false so that the comparison with stepKept also holds if tryStep throws and never
    // assigns it.
    bool kept = false;
    auto write = [&] {
        queue->write([&](Database &db) {
            db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('before')"));
            kept = db.tryStep(c.step);
            // In the TransactionEnded case this row must not survive either: with no transaction
            // open, SQLite would commit the insert by itself.
            db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('after')"));
        });
    };
    if (c.writeFails)
        EXPECT_ANY_THROW(write());
    else
        EXPECT_NO_THROW(write());
    EXPECT_EQ(kept, c.stepKept);
    const QStringList names = queue->read([](Database &db) {
        QStringList out;
        for (const Row &r : db.fetchAll(QStringLiteral("SELECT name FROM t ORDER BY id")))
            out << r.text(QStringLiteral("name"));
        return out;
    });
    EXPECT_EQ(names, c.committed);
    EXPECT_FALSE(queue->inDatabase([](Database &db) { return db.isInTransaction(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DatabaseStepTest,
    ::testing::Values(
        StepCase{"Succeeds",
                 [](Database &db) { db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('step')")); }, true,
                 false, {"before", "step", "after"}},
        StepCase{"FailingStatementAfterAWrite",
                 [](Database &db) {
                     // This insert works and must still vanish, so undoing only the failing
                     // statement is not enough; everything since the start of the step has to go.
                     db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('step')"));
                     db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QVariant()}); // NOT NULL
                 },
                 false, false, {"before", "after"}},
        StepCase{"CallerThrows",
                 [](Database &db) {
                     db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('step')"));
                     throw std::runtime_error("no key");
                 },
                 false, false, {"before", "after"}},
        // As when SQLite rolls the whole transaction back (a full disk).
        StepCase{"TransactionEnded",
                 [](Database &db) {
                     // Ends the transaction from inside the step, which also discards 'before'.
                     // Nothing is left to return to, so the write has to fail instead of reporting
                     // success.
                     db.execute(QStringLiteral("ROLLBACK"));
                     throw std::runtime_error("gone");
                 },
                 false, true, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DatabaseQueueTest, FailingCommitRollsBackAndThrows)
{
    // A deferred foreign key is only checked at COMMIT, so COMMIT itself fails.
    DatabaseQueue fk(file.dir() + QStringLiteral("/fk.sqlite"));
    // No configuration is passed for this queue, so the test relies on foreign keys being enforced
    // by default.
    fk.write([](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                                  "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER "
                                  "REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)"));
    });
    try {
        fk.write([](Database &db) {
            db.execute(QStringLiteral("INSERT INTO parent (id) VALUES (1)"));
            // No parent 42 exists, yet the insert succeeds because the check is deferred. The
            // valid parent row 1 is there to show that good rows are lost along with the bad one.
            db.execute(QStringLiteral("INSERT INTO child (parent_id) VALUES (42)"));
        });
        FAIL() << "expected COMMIT to fail";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
        // Proves that both inserts passed and that the failure came from ending the transaction.
        EXPECT_EQ(e.sql(), QStringLiteral("COMMIT"));
    }
    // SQLite keeps the transaction open when COMMIT fails on a deferred foreign key, so the queue
    // must roll back explicitly or the next write would start inside the old transaction.
    EXPECT_FALSE(fk.inDatabase([](Database &db) { return db.isInTransaction(); }));
    EXPECT_EQ(countRows(fk, QStringLiteral("parent")), 0);
    EXPECT_EQ(countRows(fk, QStringLiteral("child")), 0);
    // The queue is usable afterwards.
    fk.write([](Database &db) { db.execute(QStringLiteral("INSERT INTO parent (id) VALUES (2)")); });
    EXPECT_EQ(countRows(fk, QStringLiteral("parent")), 1);
}

TEST_F(DatabaseQueueTest, ReadSeesOneSnapshotWhileAnotherConnectionWrites)
{
    TempDatabaseFile walFile;
    // WAL is required here: with a rollback journal, the open read would keep the other connection
    // from committing.
    DatabaseQueue reader(walFile.path(), vesk::db::test::walConfiguration());
    DatabaseQueue writer(walFile.path(), vesk::db::test::walConfiguration());
    writer.write([](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1)"));
    });

    const auto [before, after] = reader.read([&](Database &db) {
        // The first SELECT fixes the snapshot, so it has to run before the other connection
        // writes.
        const qint64 first = db.fetchScalar(QStringLiteral("SELECT count(*) FROM t"))->toLongLong();
        // Nesting is allowed because writer is a different queue; the same call on reader would be
        // refused as re-entrant.
        writer.write([](Database &w) { w.execute(QStringLiteral("INSERT INTO t VALUES (2)")); });
        const qint64 second = db.fetchScalar(QStringLiteral("SELECT count(*) FROM t"))->toLongLong();
        return std::pair{first, second};
    });
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    // A new read takes a new snapshot and sees both rows, so the 1 above came from isolation and
    // not from a lost write.
    EXPECT_EQ(countRows(reader, QStringLiteral("t")), 2);
}

TEST_F(DatabaseQueueTest, WritesFromManyThreadsAreSerialised)
{
    queue->write([](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE counter (n INTEGER); INSERT INTO counter VALUES (0)"));
    });
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < kPerThread; ++j) {
                queue->write([](Database &db) {
                    // Read-modify-write: loses updates unless accesses never overlap.
                    const qint64 n = db.fetchScalar(QStringLiteral("SELECT n FROM counter"))->toLongLong();
                    db.execute(QStringLiteral("UPDATE counter SET n = ?"), {n + 1});
                });
            }
        });
    }
    for (auto &t : threads)
        t.join();
    // 4 threads of 50 increments give 200; an overlapping pair that read the same n would leave
    // the total lower.
    EXPECT_EQ(queue->read([](Database &db) { return db.fetchScalar(QStringLiteral("SELECT n FROM counter"))->toLongLong(); }),
              kThreads * kPerThread);
}

TEST_F(DatabaseQueueTest, AsyncAccessesRunInOrderAndDeliverErrorsAsValues)
{
    // The result type depends on the closure's type, so each closure is wrapped in std::function
    // to give a type that can be written out here.
    std::vector<QFuture<DatabaseQueue::AsyncResult<std::function<void(Database &)>>>> writes;
    for (int i = 0; i < 20; ++i) {
        // Captures i by value because the job may run after the loop has moved on.
        writes.push_back(queue->asyncWrite(std::function<void(Database &)>([i](Database &db) {
            db.execute(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {i, QString::number(i)});
        })));
    }
    auto failing = queue->asyncWrite([](Database &db) {
        db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('x')"));
        db.execute(QStringLiteral("INSERT INTO nowhere VALUES (1)"));
    });
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void.
    auto throwing = queue->asyncWrite([](Database &) -> int { throw std::runtime_error("plain failure"); });
    // Queued behind two failing jobs, so it also shows that a failure does not stop the queue.
    auto read = queue->asyncRead([](Database &db) {
        QList<qint64> ids;
        for (const Row &r : db.fetchAll(QStringLiteral("SELECT id FROM t ORDER BY rowid")))
            ids << r.int64(QStringLiteral("id"));
        return ids;
    });

    read.waitForFinished();
    for (auto &w : writes) {
        ASSERT_TRUE(w.isFinished()); // FIFO: every earlier job is done
        EXPECT_TRUE(w.result().ok());
    }
    QList<qint64> expected;
    for (int i = 0; i < 20; ++i)
        expected << i;
    ASSERT_TRUE(read.result().ok());
    // The ids 0 to 19 in rowid order show that the writes ran in the order they were queued.
    EXPECT_EQ(read.result().value(), expected); // the failed write left no 'x' row

    ASSERT_FALSE(failing.result().ok());
    EXPECT_EQ(failing.result().error().code(), SQLITE_ERROR);
    EXPECT_TRUE(failing.result().error().userMessage().contains(QStringLiteral("nowhere")));
    ASSERT_FALSE(throwing.result().ok());
    // An exception that is not a DatabaseError is turned into one, with its what() text as the
    // user message.
    EXPECT_EQ(throwing.result().error().userMessage(), QStringLiteral("plain failure"));
}

TEST_F(DatabaseQueueTest, ReentrantUseThrowsInsteadOfDeadlocking)
{
    try {
        queue->write([&](Database &db) {
            db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('a')"));
            (void)queue->read([](Database &) { return 0; });
        });
        FAIL() << "expected a misuse error";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.code(), SQLITE_MISUSE);
    }
    // The misuse error leaves the outer closure like any other exception, so the insert made
    // before it is rolled back.
    EXPECT_EQ(countRows(*queue, QStringLiteral("t")), 0);

    // Also from the worker thread of an async access.
    auto nested = queue->asyncRead([&](Database &) { return queue->inDatabase([](Database &) { return 1; }); });
    // If the nested call waited for its own queue instead of throwing, this would never return.
    nested.waitForFinished();
    ASSERT_FALSE(nested.result().ok());
    EXPECT_EQ(nested.result().error().code(), SQLITE_MISUSE);
}

TEST_F(DatabaseQueueTest, ErrorNamesTheStatementButNotItsValues)
{
    try {
        queue->write([](Database &db) {
            db.execute(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {1, QStringLiteral("one")});
            // Reuses id 1 to break the primary key, while the bound text is the value that must
            // not show up in the message.
            db.execute(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {1, QStringLiteral("secret-value")});
        });
        FAIL();
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
        // 19 is the primary code SQLITE_CONSTRAINT; the description starts with that and not with
        // the extended code, 1555.
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("SQLite error 19: ")));
        EXPECT_TRUE(e.description().contains(QStringLiteral("while executing `INSERT INTO t (id, name) VALUES (?, ?)`")));
        EXPECT_FALSE(e.description().contains(QStringLiteral("secret-value")));
    }
}

TEST_F(DatabaseQueueTest, StatementShapeMistakesAreRefused)
{
    queue->write([](Database &db) {
        // Without arguments, several statements run in order.
        db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('a'); -- note\n INSERT INTO t (name) VALUES ('b');"));
    });
    EXPECT_EQ(countRows(*queue, QStringLiteral("t")), 2);

    // Runs f in a write of its own and turns the outcome into a code, with SQLITE_OK when nothing
    // is thrown. Exceptions other than DatabaseError pass through and fail the test.
    auto codeOf = [&](auto f) {
        try {
            queue->write(f);
        } catch (const DatabaseError &e) {
            return e.code();
        }
        return SQLITE_OK;
    };
    // Too few / too many arguments, and a parameter left unbound.
    EXPECT_EQ(codeOf([](Database &db) { db.execute(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {1}); }),
              SQLITE_RANGE);
    // The statement has no parameters, so even one argument is too many.
    EXPECT_EQ(codeOf([](Database &db) { (void)db.fetchAll(QStringLiteral("SELECT * FROM t"), {1}); }), SQLITE_RANGE);
    EXPECT_EQ(codeOf([](Database &db) { db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)")); }),
              SQLITE_RANGE);
    // With arguments, a second statement would be dropped silently.
    EXPECT_EQ(codeOf([](Database &db) {
                  db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?); DELETE FROM t"), {QStringLiteral("c")});
              }),
              SQLITE_MISUSE);
    // Still the two rows from the start: the refused pair neither added 'c' nor emptied the table.
    EXPECT_EQ(countRows(*queue, QStringLiteral("t")), 2);
}

TEST(DatabaseQueueOpen, FileThatIsNotADatabaseThrowsAtOpen)
{
    TempDatabaseFile file;
    {
        QFile f(file.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // These bytes lack SQLite's file header. The file must not be empty, because SQLite
        // accepts an empty file as a new database.
        f.write(QByteArray(4096, 'x'));
    }
    try {
        // SQLite itself reads the file lazily, so the constructor has to touch its contents for
        // the error to appear here and not at the first query.
        DatabaseQueue q(file.path());
        FAIL() << "opened a file that is not a database";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.code(), SQLITE_NOTADB);
    }
    EXPECT_TRUE(DatabaseQueue::removeDatabaseFiles(file.path()));
    EXPECT_FALSE(QFile::exists(file.path()));
    DatabaseQueue fresh(file.path()); // the caller can start over
}

TEST(DatabaseQueueOpen, ReadOnlyOpenOfMissingFileFailsAndCreatesNothing)
{
    TempDatabaseFile file;
    Configuration c;
    c.readOnly = true;
    // A read-write open would create the missing file; read-only has to fail, and the next check
    // confirms that no empty file is left behind.
    EXPECT_THROW(DatabaseQueue(file.path(), c), DatabaseError);
    EXPECT_FALSE(QFile::exists(file.path()));
}

TEST(DatabaseQueueOpen, ConfigurationIsAppliedToTheConnection)
{
    TempDatabaseFile file;
    // The two queues are open on the same file at once and differ only in the argument, which
    // shows that foreign-key enforcement belongs to the connection.
    DatabaseQueue on(file.path(), vesk::db::test::walConfiguration(true));
    DatabaseQueue off(file.path(), vesk::db::test::walConfiguration(false));
    auto pragma = [](DatabaseQueue &q, const char *name) {
        return q.inDatabase([&](Database &db) {
            return db.fetchScalar(QStringLiteral("PRAGMA %1").arg(QLatin1String(name)))->toString();
        });
    };
    EXPECT_EQ(pragma(on, "foreign_keys"), QStringLiteral("1"));
    EXPECT_EQ(pragma(off, "foreign_keys"), QStringLiteral("0"));
    EXPECT_EQ(pragma(on, "journal_mode"), QStringLiteral("wal"));
}

} // namespace

#pragma once

// Serial access queue over one SQLite connection.
//
// Design: one connection per database file, one mutex. Every access runs the
// caller's function under the mutex, so no two threads ever use the connection
// at once. `write` wraps the function in BEGIN IMMEDIATE ... COMMIT and rolls
// back when it throws (the exception is rethrown unchanged); `read` wraps it
// in a deferred read transaction so it sees one consistent snapshot. Async
// variants run on the queue's own single worker thread, in submission order,
// and deliver a Result (exceptions never cross the thread). Using the queue
// from inside one of its own accessors on the same thread is a programming
// error and throws DatabaseError (SQLITE_MISUSE) instead of deadlocking.
//
// States: idle (mutex free, no transaction open) or inside one accessor
// (mutex held by one thread, recorded in m_owner; for read/write exactly one
// transaction open). Invariant: when an accessor returns or throws, no
// transaction is left open on the connection. The async worker pool is made
// on first use; the destructor waits for queued jobs before closing the file.
//
// Another program's lock: a write's BEGIN IMMEDIATE never waits inside
// SQLite's busy handler while holding the queue's mutex. It tries once; when
// another connection holds the write lock it lets the mutex go, waits a few
// milliseconds on its own thread, and tries again until the busy timeout
// has passed (then it throws SQLITE_BUSY). Reads and the writer's own
// statements meanwhile run as usual, and the write starts within a few
// milliseconds of the lock's release rather than at SQLite's next sleep.
// tryWrite() is the same write that does not wait at all, for the main
// thread. Other statements that meet a lock (rare in the write-ahead log)
// still wait for it inside SQLite, up to the busy timeout.
//
// Snapshot reads: a long read of the whole file (a list of every item)
// need not hold the writer's mutex. snapshotRead() runs on one of a few
// read-only connections of the queue's own, each behind a mutex of its own,
// so the one-thread-per-connection rule holds for each of them as for the
// writer's: a thread takes a free reader for one read transaction and
// gives it back. In the write-ahead log such a read sees the last commit
// made before it began, and neither waits for the writer nor makes it
// wait. A file not in the write-ahead log (where a reader's lock would hold
// up our own commits) and an in-memory database read on the writer's
// connection instead. A snapshot read has no part in the writer
// connection's bookkeeping (table write counts, key watches, its data
// version): what needs those reads with read().

#include "platform/core/Result.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QtConcurrent/QtConcurrentRun> // kept for callers that combine queue futures with QtConcurrent

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

class QThreadPool;

namespace vesk::db {

struct Configuration
{
    // PRAGMA foreign_keys on the connection.
    bool foreignKeysEnabled = true;
    // sqlite3_busy_timeout. Empty: a lock held by another connection or
    // process fails a statement at once with SQLITE_BUSY.
    std::optional<int> busyTimeoutMs;
    bool readOnly = false;
    // Runs once on the new connection, outside any transaction
    // (for example "PRAGMA journal_mode = WAL").
    std::function<void(Database &)> prepareDatabase;
    // Count the rows each table is written through this connection
    // (Database::tableWrites), for caches that need to know whether the
    // tables they were read from changed.
    bool countTableWrites = false;
    // In the write-ahead log: instead of SQLite's own checkpoint, which
    // runs inside the commit that fills the log past its limit (and syncs
    // the disk there, on whatever thread committed), a commit that leaves
    // at least this many pages in the log has a passive checkpoint run on
    // a connection and thread of the queue's own, beside the writers.
    // Empty: SQLite's automatic checkpoint.
    std::optional<int> backgroundCheckpointPages;
};

class DatabaseQueue final
{
public:
    // Opens (creating when missing, unless read-only) the file at `path`;
    // ":memory:" opens a private in-memory database. Throws DatabaseError,
    // also when the file exists but is not a database.
    explicit DatabaseQueue(const QString &path, Configuration configuration = {});
    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue &) = delete;
    DatabaseQueue &operator=(const DatabaseQueue &) = delete;

    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] const Configuration &configuration() const { return m_configuration; }

    // Deletes a database file and its -wal, -shm and -journal companions
    // (missing ones are fine). Only for a file no queue has open, e.g. a
    // derived database found corrupt. False when one of them stays.
    static bool removeDatabaseFiles(const QString &path);

    // Blocking. Runs f(Database&) in a read transaction; returns its result.
    template <class F>
    auto read(F &&f) -> std::invoke_result_t<F, Database &>
    {
        Guard guard(*this);
        return inTransaction(TransactionKind::Read, std::forward<F>(f));
    }

    // Blocking. Runs f(Database&) in one write transaction (BEGIN IMMEDIATE),
    // committed when f returns, rolled back when f or the commit throws.
    // Waits for another program's write lock up to the busy timeout
    // (outside the queue's mutex, see above), then throws SQLITE_BUSY; f runs
    // once, after the lock was had.
    template <class F>
    auto write(F &&f) -> std::invoke_result_t<F, Database &>
    {
        LockWait wait(*this);
        for (;;) {
            {
                Guard guard(*this);
                if (tryBeginWrite())
                    return inOpenTransaction(std::forward<F>(f));
            }
            wait.pause(); // throws once the busy timeout has passed
        }
    }

    // What tryWrite() did.
    enum class TryOutcome { committed, busy };

    // Runs f(Database&) in one write transaction only when the write lock
    // can be had at once: busy (f not run, nothing written) when another
    // connection or process holds it. Waits only for this queue's own mutex
    // (the real contention of this process). Throws as write() does.
    template <class F>
    TryOutcome tryWrite(F &&f)
    {
        Guard guard(*this);
        if (!tryBeginWrite())
            return TryOutcome::busy;
        inOpenTransaction(std::forward<F>(f));
        return TryOutcome::committed;
    }

    // Blocking. Runs f(Database&) in a read transaction on a read-only
    // connection, without the queue's mutex (see the head); read() where
    // the file has no write-ahead log. Never waits for a write.
    template <class F>
    auto snapshotRead(F &&f) -> std::invoke_result_t<F, Database &>
    {
        SnapshotLease lease(*this);
        if (!lease.database())
            return read(std::forward<F>(f));
        Database &db = *lease.database();
        db.execute(QStringLiteral("BEGIN DEFERRED"));
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F, Database &>>) {
                f(db);
                db.execute(QStringLiteral("COMMIT"));
            } else {
                auto result = f(db);
                db.execute(QStringLiteral("COMMIT"));
                return result;
            }
        } catch (...) {
            lease.rollbackQuietly();
            throw;
        }
    }

    // Whether snapshot reads have connections of their own (false before
    // the first one, and for a file without the write-ahead log).
    [[nodiscard]] bool hasSnapshotReaders() const { return m_readersOpened.load(); }

    // Blocking. Runs f(Database&) under the queue's lock without a
    // transaction (pragmas, VACUUM, the migrator's own transactions).
    template <class F>
    auto inDatabase(F &&f) -> std::invoke_result_t<F, Database &>
    {
        Guard guard(*this);
        return f(*m_db);
    }

    template <class F>
    using AsyncResult = Result<std::invoke_result_t<F, Database &>, DatabaseError>;

    // Non-blocking variants: run on the queue's worker thread, in order. The
    // queue must outlive the returned futures' jobs (its destructor waits).
    // Never wait on one of these futures from inside an accessor of the same
    // queue: the job needs the lock that accessor holds.
    template <class F>
    QFuture<AsyncResult<F>> asyncRead(F f)
    {
        return runAsync<F>([this, f = std::move(f)]() mutable { return read(f); });
    }
    // snapshotRead() on the queue's worker, in order with the other jobs.
    template <class F>
    QFuture<AsyncResult<F>> asyncSnapshotRead(F f)
    {
        return runAsync<F>([this, f = std::move(f)]() mutable { return snapshotRead(f); });
    }
    template <class F>
    QFuture<AsyncResult<F>> asyncWrite(F f)
    {
        return runAsync<F>([this, f = std::move(f)]() mutable { return write(f); });
    }

private:
    enum class TransactionKind { Read, Write };

    class Guard
    {
    public:
        explicit Guard(DatabaseQueue &q);
        ~Guard();
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;

    private:
        DatabaseQueue &m_q;
    };

    template <class F>
    auto inTransaction(TransactionKind kind, F &&f) -> std::invoke_result_t<F, Database &>
    {
        begin(kind);
        return inOpenTransaction(std::forward<F>(f));
    }

    // The body of a transaction begun already: commit, or roll back and rethrow.
    template <class F>
    auto inOpenTransaction(F &&f) -> std::invoke_result_t<F, Database &>
    {
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F, Database &>>) {
                f(*m_db);
                commit();
            } else {
                auto result = f(*m_db);
                commit();
                return result;
            }
        } catch (...) {
            rollbackQuietly();
            throw;
        }
    }

    // A pool job owns a promise rather than being a QtConcurrent task: waiting
    // on a QtConcurrent future may run a not-yet-started task on the waiting
    // thread, out of turn, which would break the queue's FIFO order.
    template <class F, class Job>
    QFuture<AsyncResult<F>> runAsync(Job job)
    {
        using R = std::invoke_result_t<F, Database &>;
        using Out = AsyncResult<F>;
        auto promise = std::make_shared<QPromise<Out>>();
        auto shared = std::make_shared<Job>(std::move(job));
        QFuture<Out> future = promise->future();
        promise->start();
        startOnWorker([promise, shared]() {
            auto outcome = [&]() -> Out {
                try {
                    if constexpr (std::is_void_v<R>) {
                        (*shared)();
                        return Out();
                    } else {
                        return Out((*shared)());
                    }
                } catch (const DatabaseError &e) {
                    return Out(e);
                } catch (const std::exception &e) {
                    return Out(DatabaseError(1, 1, QString::fromUtf8(e.what())));
                } catch (...) {
                    return Out(DatabaseError(1, 1, QStringLiteral("unknown error")));
                }
            }();
            promise->addResult(std::move(outcome));
            promise->finish();
        });
        return future;
    }

    // One read-only connection lent to one thread for a snapshot read;
    // none (database() null) where the file has no write-ahead log.
    struct Readers;
    class SnapshotLease
    {
    public:
        explicit SnapshotLease(DatabaseQueue &q);
        ~SnapshotLease();
        SnapshotLease(const SnapshotLease &) = delete;
        SnapshotLease &operator=(const SnapshotLease &) = delete;
        [[nodiscard]] Database *database() const { return m_db; }
        void rollbackQuietly();

    private:
        DatabaseQueue &m_q;
        Database *m_db = nullptr;
        int m_slot = -1;
    };

    // The waits of one write for another connection's lock: short sleeps
    // on the calling thread, the queue's mutex free, until the busy timeout.
    class LockWait
    {
    public:
        explicit LockWait(const DatabaseQueue &q);
        // Sleeps before the next try; throws SQLITE_BUSY once the timeout
        // has passed (at once when the queue has none).
        void pause();

    private:
        const DatabaseQueue &m_q;
        int m_tries = 0;
        qint64 m_startNs = 0;
    };

    void begin(TransactionKind kind);
    // BEGIN IMMEDIATE without waiting: false (no transaction) when another
    // connection holds the write lock; other errors are thrown.
    bool tryBeginWrite();
    void commit();
    void rollbackQuietly();
    QThreadPool *workerPool();
    void startOnWorker(std::function<void()> job);

    QString m_path;
    Configuration m_configuration;
    std::unique_ptr<Database> m_db;
    std::mutex m_mutex;
    // Thread inside an accessor, for the re-entrancy check. Only the owning
    // thread can ever find its own id here, so relaxed loads suffice.
    std::atomic<std::thread::id> m_owner{};
    std::unique_ptr<QThreadPool> m_pool;
    std::once_flag m_poolOnce;
    // The snapshot readers, opened on first use; closed before the writer.
    std::unique_ptr<Readers> m_readers;
    std::atomic_bool m_readersOpened{false};

    // The background checkpoint (see Configuration): its own connection,
    // opened on first use on its own thread; one run queued at a time.
    struct Checkpointer;
    std::unique_ptr<Checkpointer> m_checkpointer;
    static int onWalCommit(void *queue, sqlite3 *, const char *database, int pages);

public:
    // Runs a passive checkpoint now on the checkpoint connection and waits
    // for it (for tests and a quiet moment). False when there is none or
    // SQLite refused.
    bool checkpointNow();
    // Checkpoints run in the background so far.
    [[nodiscard]] int backgroundCheckpoints() const;
};

} // namespace vesk::db

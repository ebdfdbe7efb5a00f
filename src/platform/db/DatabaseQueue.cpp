#include "platform/db/DatabaseQueue.h"

#include <QFile>
#include <QThreadPool>

#include <sqlite3.h>

#include <QElapsedTimer>

#include <algorithm>
#include <condition_variable>
#include <chrono>
#include <thread>

namespace vesk::db {

namespace {

[[noreturn]] void failOpen(sqlite3 *handle, int rc, const QString &path)
{
    QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
    const int extended = handle ? sqlite3_extended_errcode(handle) : rc;
    sqlite3_close_v2(handle);
    throw DatabaseError(extended & 0xff, extended, message + QStringLiteral(" (%1)").arg(path));
}

} // namespace

struct DatabaseQueue::Checkpointer
{
    QString path;
    int pages = 0;
    QThreadPool thread;
    sqlite3 *db = nullptr; // used on `thread` only
    std::atomic_bool queued{false};
    std::atomic_int runs{0};

    bool run()
    {
        if (!db) {
            if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                nullptr)
                != SQLITE_OK) {
                sqlite3_close_v2(db);
                db = nullptr;
                return false;
            }
            sqlite3_busy_timeout(db, 5000);
        }
        const int rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        ++runs;
        return rc == SQLITE_OK;
    }
    ~Checkpointer()
    {
        thread.waitForDone();
        if (db)
            sqlite3_close_v2(db);
    }
};

// A few read-only connections, each lent to one thread at a time.
struct DatabaseQueue::Readers
{
    static constexpr int kCount = 2;
    std::mutex mutex;
    std::condition_variable freed;
    std::unique_ptr<Database> connections[kCount];
    bool lent[kCount] = {};
    // Decided at the first lease: whether the file is in the write-ahead
    // log (1), not (0), or not known yet (-1).
    std::atomic_int usable{-1};
};

DatabaseQueue::SnapshotLease::SnapshotLease(DatabaseQueue &q)
    : m_q(q)
{
    Readers &readers = *q.m_readers;
    if (readers.usable.load() == 0 || q.m_path == QLatin1String(":memory:") || q.m_path.isEmpty())
        return;
    std::unique_lock lock(readers.mutex);
    readers.freed.wait(lock, [&] { return std::find(std::begin(readers.lent), std::end(readers.lent), false) != std::end(readers.lent); });
    m_slot = int(std::find(std::begin(readers.lent), std::end(readers.lent), false) - std::begin(readers.lent));
    readers.lent[m_slot] = true;
    lock.unlock();
    std::unique_ptr<Database> &connection = readers.connections[m_slot];
    if (!connection) {
        sqlite3 *handle = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(q.m_path).constData(), &handle,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            {
                std::lock_guard relock(readers.mutex);
                readers.lent[m_slot] = false;
            }
            readers.freed.notify_one();
            failOpen(handle, rc, q.m_path);
        }
        sqlite3_extended_result_codes(handle, 1);
        if (q.m_configuration.busyTimeoutMs)
            sqlite3_busy_timeout(handle, *q.m_configuration.busyTimeoutMs);
        connection = std::make_unique<Database>(handle, q.m_path);
    }
    if (readers.usable.load() < 0) {
        // Asked of the reader, so the writer's mutex is never waited for:
        // the mode the file is in.
        QString mode;
        try {
            mode = connection->fetchScalar(QStringLiteral("PRAGMA journal_mode")).value_or(QString()).toString();
        } catch (const DatabaseError &) {
            mode.clear();
        }
        const bool wal = mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        readers.usable = wal ? 1 : 0;
        if (!wal) {
            connection.reset();
            {
                std::lock_guard relock(readers.mutex);
                readers.lent[m_slot] = false;
            }
            readers.freed.notify_one();
            m_slot = -1;
            return;
        }
    }
    q.m_readersOpened = true;
    m_db = connection.get();
}

DatabaseQueue::SnapshotLease::~SnapshotLease()
{
    if (m_slot < 0)
        return;
    Readers &readers = *m_q.m_readers;
    {
        std::lock_guard lock(readers.mutex);
        readers.lent[m_slot] = false;
    }
    readers.freed.notify_one();
}

void DatabaseQueue::SnapshotLease::rollbackQuietly()
{
    if (m_db && m_db->isInTransaction())
        sqlite3_exec(m_db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

int DatabaseQueue::onWalCommit(void *context, sqlite3 *, const char *, int pages)
{
    auto *checkpointer = static_cast<Checkpointer *>(context);
    if (pages >= checkpointer->pages && !checkpointer->queued.exchange(true)) {
        checkpointer->thread.start([checkpointer] {
            checkpointer->queued = false;
            (void)checkpointer->run();
        });
    }
    return SQLITE_OK;
}

bool DatabaseQueue::checkpointNow()
{
    if (!m_checkpointer)
        return false;
    bool ok = false;
    m_checkpointer->thread.start([&] { ok = m_checkpointer->run(); });
    m_checkpointer->thread.waitForDone();
    return ok;
}

int DatabaseQueue::backgroundCheckpoints() const { return m_checkpointer ? m_checkpointer->runs.load() : 0; }

DatabaseQueue::DatabaseQueue(const QString &path, Configuration configuration)
    : m_path(path)
    , m_configuration(std::move(configuration))
{
    // Serialised by our own mutex, so SQLite's per-connection mutex is not needed.
    const int flags = (m_configuration.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
        | SQLITE_OPEN_NOMUTEX;
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK)
        failOpen(handle, rc, path);
    sqlite3_extended_result_codes(handle, 1);
    m_db = std::make_unique<Database>(handle, path);
    m_readers = std::make_unique<Readers>();

    if (m_configuration.busyTimeoutMs)
        sqlite3_busy_timeout(handle, *m_configuration.busyTimeoutMs);
    // Opening is lazy: read the schema now so that a file that is not a
    // database fails here and not at the first query.
    (void)m_db->fetchScalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    m_db->execute(m_configuration.foreignKeysEnabled ? QStringLiteral("PRAGMA foreign_keys = ON")
                                                     : QStringLiteral("PRAGMA foreign_keys = OFF"));
    if (m_configuration.countTableWrites)
        m_db->countTableWrites();
    if (m_configuration.prepareDatabase)
        m_configuration.prepareDatabase(*m_db);
    if (m_configuration.backgroundCheckpointPages && !m_configuration.readOnly && path != QLatin1String(":memory:")) {
        m_checkpointer = std::make_unique<Checkpointer>();
        m_checkpointer->path = path;
        m_checkpointer->pages = std::max(1, *m_configuration.backgroundCheckpointPages);
        m_checkpointer->thread.setMaxThreadCount(1);
        m_checkpointer->thread.setExpiryTimeout(-1);
        // Replaces SQLite's automatic checkpoint, which is a hook of this kind.
        sqlite3_wal_hook(handle, &DatabaseQueue::onWalCommit, m_checkpointer.get());
    }
}

DatabaseQueue::~DatabaseQueue()
{
    if (m_pool)
        m_pool->waitForDone();
    m_readers.reset(); // the readers go before the file's writer
    if (m_db)
        sqlite3_wal_hook(m_db->handle(), nullptr, nullptr);
    // A checkpoint under way ends before the file's last connection closes.
    m_checkpointer.reset();
}

bool DatabaseQueue::removeDatabaseFiles(const QString &path)
{
    bool ok = true;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = path + QLatin1String(suffix);
        if (QFile::exists(file) && !QFile::remove(file))
            ok = false;
    }
    return ok;
}

DatabaseQueue::Guard::Guard(DatabaseQueue &q)
    : m_q(q)
{
    const auto self = std::this_thread::get_id();
    if (q.m_owner.load(std::memory_order_relaxed) == self)
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE,
                            QStringLiteral("database queue used from inside its own access on the same thread"));
    q.m_mutex.lock();
    q.m_owner.store(self, std::memory_order_relaxed);
}

DatabaseQueue::Guard::~Guard()
{
    m_q.m_owner.store(std::thread::id{}, std::memory_order_relaxed);
    m_q.m_mutex.unlock();
}

void DatabaseQueue::begin(TransactionKind kind)
{
    m_db->execute(kind == TransactionKind::Write ? QStringLiteral("BEGIN IMMEDIATE")
                                                 : QStringLiteral("BEGIN DEFERRED"));
}

namespace {

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Short first, so a lock held for a moment costs a moment; then 10 ms, so a
// long one costs little CPU and is noticed within 10 ms of its release.
std::chrono::microseconds pauseAfter(int tries)
{
    static constexpr int kSteps[] = {250, 500, 1000, 2000, 4000, 8000};
    return std::chrono::microseconds(tries < int(std::size(kSteps)) ? kSteps[tries] : 10000);
}

} // namespace

bool DatabaseQueue::tryBeginWrite()
{
    // No wait inside SQLite here, where the queue's mutex is held: the
    // caller waits outside it (LockWait). The connection's own timeout
    // stays for every other statement.
    const int timeout = m_configuration.busyTimeoutMs.value_or(0);
    if (timeout > 0)
        sqlite3_busy_timeout(m_db->handle(), 0);
    try {
        m_db->execute(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (const DatabaseError &e) {
        if (timeout > 0)
            sqlite3_busy_timeout(m_db->handle(), timeout);
        if (e.code() == SQLITE_BUSY)
            return false;
        throw;
    }
    if (timeout > 0)
        sqlite3_busy_timeout(m_db->handle(), timeout);
    return true;
}

DatabaseQueue::LockWait::LockWait(const DatabaseQueue &q)
    : m_q(q)
    , m_startNs(monotonicNs())
{
}

void DatabaseQueue::LockWait::pause()
{
    const qint64 limitNs = qint64(m_q.m_configuration.busyTimeoutMs.value_or(0)) * 1000000;
    if (monotonicNs() - m_startNs >= limitNs)
        throw DatabaseError(SQLITE_BUSY, SQLITE_BUSY,
                            QStringLiteral("database is locked: another program holds its write lock (%1)").arg(m_q.m_path));
    std::this_thread::sleep_for(pauseAfter(m_tries++));
}

void DatabaseQueue::commit()
{
    m_db->execute(QStringLiteral("COMMIT"));
}

void DatabaseQueue::rollbackQuietly()
{
    // Not through Database::execute: this cleanup must not count for (or be
    // failed by) the fault injector, and a failed COMMIT may already have
    // rolled back on its own.
    if (m_db->isInTransaction())
        sqlite3_exec(m_db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

QThreadPool *DatabaseQueue::workerPool()
{
    std::call_once(m_poolOnce, [this] {
        m_pool = std::make_unique<QThreadPool>();
        m_pool->setMaxThreadCount(1); // one worker: jobs run one at a time, in order
    });
    return m_pool.get();
}

void DatabaseQueue::startOnWorker(std::function<void()> job)
{
    workerPool()->start(std::move(job));
}

} // namespace vesk::db

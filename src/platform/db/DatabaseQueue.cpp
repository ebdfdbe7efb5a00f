#include "platform/db/DatabaseQueue.h"

#include <QFile>
#include <QThreadPool>

#include <sqlite3.h>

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
}

DatabaseQueue::~DatabaseQueue()
{
    if (m_pool)
        m_pool->waitForDone();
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

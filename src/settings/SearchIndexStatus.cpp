/*
 * Polls the full-text index and the catalogue for counts, and clears the index on request, with
 * the blocking work done on the worker pool. runCycle() picks up the index, the fallback
 * connection and the queue pointer on the calling thread, reads on a worker, then stores the
 * numbers and rearms a single-shot timer. A generation number ties each result to the loop that
 * asked for it. clearIndex() uses the same choice of index but leaves the counts alone, so the
 * cleared numbers show after the next cycle.
 */
#include "settings/SearchIndexStatus.h"

#include "library/fulltext/FTSDatabase.h"
#include "library/support/LogCategory.h"
#include "platform/core/Error.h"
#include "platform/core/WorkerPool.h"
#include "platform/db/DatabaseQueue.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>
#include <mutex>
#include <stdexcept>

namespace vesk {

// COUNT(*) counts joined rows, so the total equals the number of items only while an item has at
// most one primary attachment. Items without one are left out by the join.
const QString SearchIndexStatus::kIndexableItemsQuery =
    QStringLiteral("SELECT COUNT(*) FROM items i\n"
                   "JOIN attachments a ON a.item_id = i.id AND a.is_primary = 1\n"
                   "WHERE a.content_type IN ('pdf', 'html', 'markdown', 'link')");

// The connection of our own, opened on first need by whichever worker gets
// there; a failed open is tried again next time.
struct SearchIndexStatus::OwnIndex
{
    // Held for the whole use of the connection, not just for opening it, so a poll and a clear on
    // different workers take turns.
    std::mutex mutex;
    QString folder;
    std::unique_ptr<FTSDatabase> database;

    // Blocks; throws what opening throws.
    FTSDatabase &open()
    {
        if (!database)
            database = folder.isEmpty() ? std::make_unique<FTSDatabase>() : std::make_unique<FTSDatabase>(folder);
        return *database;
    }
};

namespace {

// Runs `use` on the index handed over, else on our own connection.
template <class F>
auto withIndex(const std::shared_ptr<FTSDatabase> &index, const std::shared_ptr<SearchIndexStatus::OwnIndex> &own,
               F &&use)
{
    // The application's index is used without the mutex, which guards only the connection owned
    // here.
    if (index)
        return use(*index);
    if (!own)
        throw std::runtime_error("no index to read");
    std::lock_guard lock(own->mutex);
    return use(own->open());
}

QString describe(const std::exception_ptr &failure)
{
    // Rethrowing recovers the exception's type, so a VeskError can give its user message where
    // other exceptions give their what() text.
    try {
        std::rethrow_exception(failure);
    } catch (const VeskError &error) {
        return error.userMessage();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

SearchIndexStatus::SearchIndexStatus(db::DatabaseQueue *catalogQueue, IndexSource appIndex, QString ownIndexFolder,
                                     QObject *parent)
    : QObject(parent), m_catalogQueue(catalogQueue), m_appIndex(std::move(appIndex)),
      m_own(std::make_shared<OwnIndex>())
{
    // Set before any worker can hold m_own, so this write needs no lock.
    m_own->folder = std::move(ownIndexFolder);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kPollInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] { (void)runCycle(); });
}

SearchIndexStatus::~SearchIndexStatus()
{
    // The read holds the catalogue queue by pointer: it must end before its
    // owner can go.
    m_reading.waitForFinished();
}

std::shared_ptr<FTSDatabase> SearchIndexStatus::appIndex() const
{
    return m_appIndex ? m_appIndex() : nullptr;
}

void SearchIndexStatus::start()
{
    // Stopping first clears the in-flight flag and bumps the generation, so a restart during a
    // read begins a new cycle at once instead of being turned away by runCycle().
    stop();
    m_polling = true;
    (void)runCycle();
}

void SearchIndexStatus::stop()
{
    m_polling = false;
    m_timer.stop();
    ++m_generation;
    // The coroutine still waiting returns early on its old generation and never resets this flag,
    // so it has to be cleared here.
    m_inFlight = false;
}

SearchIndexCounts SearchIndexStatus::readCounts(const std::shared_ptr<FTSDatabase> &index,
                                                const std::shared_ptr<OwnIndex> &own,
                                                db::DatabaseQueue *catalogQueue)
{
    SearchIndexCounts counts;
    try {
        const FTSDatabase::IndexStats stats =
            withIndex(index, own, [](FTSDatabase &database) { return database.indexStats(); });
        counts.indexedItemCount = stats.indexedItemCount;
        counts.totalChunkCount = stats.totalChunkCount;
    } catch (...) {
        // An index that cannot be opened or read shows 0 this cycle.
    }
    if (catalogQueue) {
        try {
            counts.totalCount = catalogQueue->read([](db::Database &database) {
                const std::optional<QVariant> value = database.fetchScalar(kIndexableItemsQuery);
                return value ? value->toInt() : 0;
            });
        } catch (...) {
            counts.totalCount = 0;
        }
    }
    return counts;
}

QCoro::Task<void> SearchIndexStatus::runCycle()
{
    if (!m_polling || m_inFlight)
        co_return;
    m_inFlight = true;
    // The object may be destroyed while the coroutine is suspended, so this pointer is tested
    // after the co_await before any member is touched.
    QPointer<SearchIndexStatus> self(this);
    const quint64 generation = m_generation;
    QFuture<SearchIndexCounts> reading =
        QtConcurrent::run(workerPool(), [index = appIndex(), own = m_own, queue = m_catalogQueue] {
            return readCounts(index, own, queue);
        });
    m_reading = reading;
    const SearchIndexCounts counts = co_await reading;
    if (!self || generation != m_generation)
        co_return;
    m_inFlight = false;
    m_counts = counts;
    ++m_cycles;
    emit cycleFinished();
    // A slot on cycleFinished() may delete this object, stop the loop or restart it, so everything
    // is tested again before the timer is armed.
    if (self && m_polling && generation == m_generation)
        m_timer.start();
}

QCoro::Task<std::optional<QString>> SearchIndexStatus::clearIndex()
{
    // The worker captures no `this` and no member is read after the co_await, so the clear can
    // finish without the status object.
    QFuture<std::optional<QString>> clearing =
        QtConcurrent::run(workerPool(), [index = appIndex(), own = m_own]() -> std::optional<QString> {
            try {
                withIndex(index, own, [](FTSDatabase &database) { database.clearAll(); });
                return std::nullopt;
            } catch (...) {
                return describe(std::current_exception());
            }
        });
    std::optional<QString> failure = co_await clearing;
    if (failure)
        logError(LogCategory::fts, QStringLiteral("Failed to clear search index: ") + *failure);
    co_return failure;
}

} // namespace vesk

/*
 * Gathers single saves into batches and writes them from a one-thread pool. save() appends an
 * entry under the mutex and starts drain() when no job is running; drain() waits for company,
 * takes a batch, writes it with the mutex released, reports the saved ids and then completes the
 * futures, until nothing is queued. The mutex guards the queue, the held records and both flags.
 */
#include "citations/ReferenceSaveQueue.h"

#include <QPromise>

#include <algorithm>
#include <iterator>

namespace vesk {

// A batch size of 0 would take nothing and leave drain() looping over the same entries, so it is
// raised to 1.
ReferenceSaveQueue::ReferenceSaveQueue(ReferenceService references, std::chrono::milliseconds gather,
                                       std::size_t maxBatch, Written written)
    : m_references(references), m_gather(gather), m_maxBatch(std::max<std::size_t>(1, maxBatch)),
      m_written(std::move(written))
{
    m_worker.setMaxThreadCount(1);
}

ReferenceSaveQueue::~ReferenceSaveQueue()
{
    {
        // Set under the mutex so that drain() cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
    m_worker.waitForDone();
}

QFuture<std::optional<QString>> ReferenceSaveQueue::save(CSLItem item, QString itemId, std::optional<QString> extra)
{
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> future = promise->future();
    bool start = false;
    bool full = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending.empty())
            m_firstQueued = std::chrono::steady_clock::now();
        m_pending.push_back(Entry{ReferenceService::Save{std::move(item), std::move(itemId), std::move(extra)}, promise});
        full = m_pending.size() >= m_maxBatch;
        // drain() clears the flag under this same mutex once it finds nothing queued, so an entry
        // is either seen by the running job or starts a new one.
        if (!m_draining) {
            m_draining = true;
            start = true;
        }
    }
    if (full)
        m_wake.notify_all();
    if (start)
        m_worker.start([this] { drain(); });
    return future;
}

void ReferenceSaveQueue::hold(QString itemId, CSLItem record)
{
    std::lock_guard lock(m_mutex);
    m_held.insert(std::move(itemId), std::move(record));
}

void ReferenceSaveQueue::drain()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        if (m_pending.empty()) {
            m_draining = false;
            return;
        }
        if (m_gather.count() > 0)
            m_wake.wait_until(lock, m_firstQueued + m_gather,
                              [this] { return m_closing || m_pending.size() >= m_maxBatch; });
        std::vector<Entry> batch;
        if (m_pending.size() <= m_maxBatch) {
            batch.swap(m_pending);
        } else {
            // The rest keep the first's time: saves are flowing, so they go
            // at once.
            const auto cut = m_pending.begin() + std::ptrdiff_t(m_maxBatch);
            batch.assign(std::make_move_iterator(m_pending.begin()), std::make_move_iterator(cut));
            m_pending.erase(m_pending.begin(), cut);
        }
        // Looked up as the batch is taken, still under the mutex, so a record held after its save
        // was queued still replaces it.
        for (Entry &entry : batch)
            if (const auto held = m_held.constFind(entry.save.itemId); held != m_held.cend())
                entry.save.item = held.value();
        lock.unlock();
        std::vector<ReferenceService::Save> saves;
        saves.reserve(batch.size());
        for (Entry &entry : batch)
            saves.push_back(std::move(entry.save));
        const std::vector<std::optional<QString>> outcomes = m_references.saveMetadataBatch(saves);
        if (m_written) {
            QStringList saved;
            // An item saved twice in one batch is reported once.
            for (std::size_t i = 0; i < saves.size(); ++i) {
                if (!outcomes[i] && !saved.contains(saves[i].itemId))
                    saved << saves[i].itemId;
            }
            if (!saved.isEmpty())
                m_written(saved);
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            batch[i].promise->addResult(outcomes[i]);
            batch[i].promise->finish();
        }
        lock.lock();
    }
}

} // namespace vesk

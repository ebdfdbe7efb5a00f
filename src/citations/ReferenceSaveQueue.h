#pragma once

// Reference saves from background tasks, gathered so that saves arriving
// close together share one catalogue write: each commit of the catalogue
// syncs the disk several times, and an import of many files would
// otherwise pay that twice per file (its rows, then its record).
//
// States: idle (nothing queued, no worker job), gathering (the first save
// of a batch waits up to the gather time for others, or until the batch is
// full), writing (the batch is one ReferenceService::saveMetadataBatch on
// the worker; saves arriving meanwhile start the next batch). Every save
// gets its own outcome, as if it had been saved alone: one that fails
// loses only its own changes. The destructor writes what is queued, without
// waiting out the gather time, and returns when every future has its
// result.
//
// Threading: save() from any thread; the writes run on the queue's own
// worker, one batch at a time, in arrival order. `written` hears each
// batch's saved item ids on that worker, before any of their futures has
// its result.

#include "citations/ReferenceService.h"

#include <QFuture>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QHash>
#include <QStringList>

template <class T>
class QPromise;

namespace vesk {

class ReferenceSaveQueue final
{
public:
    // `gather`: how long the first save of a batch waits for others to join
    // it (0: none; saves that arrive while a write runs still go together
    // in the next). `maxBatch`: the most records one write takes.
    // `written`: the ids of the items whose records a write saved (never
    // empty), so their readers can be told with one notice per write.
    using Written = std::function<void(const QStringList &itemIds)>;
    ReferenceSaveQueue(ReferenceService references, std::chrono::milliseconds gather, std::size_t maxBatch = 64,
                       Written written = {});
    ~ReferenceSaveQueue();
    ReferenceSaveQueue(const ReferenceSaveQueue &) = delete;
    ReferenceSaveQueue &operator=(const ReferenceSaveQueue &) = delete;

    // Queues the record as ReferenceService::saveMetadata would save it.
    // The future gives none once it is saved, else the text of its failure.
    // Any thread; never blocks on the catalogue.
    [[nodiscard]] QFuture<std::optional<QString>> save(CSLItem item, QString itemId,
                                                       std::optional<QString> extra = std::nullopt);

    // From now on every save of the item, queued or to come, saves this
    // record instead: a record the user's own source gave (a clip's) wins
    // over what an import reads from the page. Any thread.
    void hold(QString itemId, CSLItem record);

private:
    struct Entry
    {
        ReferenceService::Save save;
        std::shared_ptr<QPromise<std::optional<QString>>> promise;
    };
    void drain();

    ReferenceService m_references;
    const std::chrono::milliseconds m_gather;
    const std::size_t m_maxBatch;
    const Written m_written;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Entry> m_pending;                     // under m_mutex
    std::chrono::steady_clock::time_point m_firstQueued; // of m_pending's first entry
    bool m_draining = false;                          // a worker job runs or is queued
    bool m_closing = false;                           // the destructor has begun
    QHash<QString, CSLItem> m_held;                   // under m_mutex
    QThreadPool m_worker;
};

} // namespace vesk

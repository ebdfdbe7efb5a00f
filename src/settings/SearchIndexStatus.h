#pragma once

// The full-text index's progress as the Library settings pane shows it,
// and the clear that starts a rebuild.
//
// Counting a large index takes far longer than a frame, so every read runs
// on a worker thread and only the numbers come back to the main thread.
// The index read is the one the application already holds (handed over by
// `IndexSource`); while it has none, the status opens one connection of its
// own on the worker, once, and keeps it for its life. The catalogue count
// runs on the catalogue's queue from the same worker.
//
// Poll: start() runs a cycle at once; each further cycle starts one
// interval after the previous one's result arrived, so cycles never
// overlap. stop() ends the loop; a result still on its way is dropped.
// A failed read counts as 0 for that cycle (index and catalogue apart).
//
// Main thread; the object may go away with a read in flight (the worker
// keeps what it reads from alive and its result finds nobody).

#include <QObject>
#include <QString>
#include <QFuture>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class FTSDatabase;
namespace db {
class DatabaseQueue;
}

struct SearchIndexCounts
{
    int indexedItemCount = 0; // items with at least one chunk
    int totalChunkCount = 0;
    int totalCount = 0; // items whose primary attachment can be indexed
    bool operator==(const SearchIndexCounts &) const = default;
};

class SearchIndexStatus final : public QObject
{
    Q_OBJECT
public:
    // The application's open index, or none. Called on the main thread.
    using IndexSource = std::function<std::shared_ptr<FTSDatabase>()>;

    static constexpr std::chrono::milliseconds kPollInterval{2000};
    // The count of indexable items, as three lines.
    static const QString kIndexableItemsQuery;

    // `catalogQueue` must outlive every read (the application's catalogue
    // does); none counts 0 items. `ownIndexFolder` is where a connection of
    // our own opens "search.sqlite" (empty: the data folder).
    SearchIndexStatus(db::DatabaseQueue *catalogQueue, IndexSource appIndex, QString ownIndexFolder = {},
                      QObject *parent = nullptr);
    ~SearchIndexStatus() override;

    void setPollInterval(std::chrono::milliseconds interval) { m_timer.setInterval(interval); }
    void start();
    void stop();
    [[nodiscard]] bool isPolling() const { return m_polling; }
    // The last cycle's numbers (all 0 before the first).
    [[nodiscard]] const SearchIndexCounts &counts() const { return m_counts; }
    [[nodiscard]] int cyclesDone() const { return m_cycles; }

    // Deletes every chunk on a worker. The error's description when the
    // index cannot be opened or cleared; none on success.
    [[nodiscard]] QCoro::Task<std::optional<QString>> clearIndex();

    // One cycle's reads, blocking (what the worker runs; benchmarks call it).
    struct OwnIndex;
    [[nodiscard]] static SearchIndexCounts readCounts(const std::shared_ptr<FTSDatabase> &index,
                                                      const std::shared_ptr<OwnIndex> &own,
                                                      db::DatabaseQueue *catalogQueue);

signals:
    // After each cycle, whether or not the numbers moved.
    void cycleFinished();

private:
    QCoro::Task<void> runCycle();
    [[nodiscard]] std::shared_ptr<FTSDatabase> appIndex() const;

    db::DatabaseQueue *m_catalogQueue;
    IndexSource m_appIndex;
    std::shared_ptr<OwnIndex> m_own;
    QTimer m_timer;
    SearchIndexCounts m_counts;
    bool m_polling = false;
    bool m_inFlight = false;
    // The last read, waited for on destruction.
    QFuture<SearchIndexCounts> m_reading;
    int m_cycles = 0;
    // Bumped by stop(), so a result of an earlier loop is dropped.
    quint64 m_generation = 0;
};

} // namespace vesk

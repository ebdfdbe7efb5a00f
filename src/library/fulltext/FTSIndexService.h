#pragma once

// Joins the catalogue to the full-text index: finds items that still need
// indexing, turns an item's files and abstract into chunks, stores and
// removes chunks, and answers ranked searches per chunk or per item.
//
// The service holds no state besides its two databases; which items are
// indexed is read from the index each time. Two passes may overlap: the
// background pass re-reads an item's chunk count just before indexing it.
//
// Passes (indexAllInBackground, indexCollection) go through the states
// reading the index, reading the catalogue, working through the list, done.
// They check their IndexCancellation at each item boundary (an item in
// progress, with its write, is finished first) and pause 50 ms between items
// through the injected IndexPause.
//
// Threads: the coroutines run on the calling thread, which needs an event
// loop; blocking work (catalogue and index queries, reading and parsing
// files) runs on worker threads and is awaited, so the caller's thread never
// blocks on the disk. Each coroutine works on its own copy of the service's
// handles, so releasing the service (a rebuild hands out a new one) never
// pulls the databases from under a running pass; the catalogue queue must
// outlive them all.
// Nothing here throws: failures are logged in the "fts" category and give
// fewer or no results.

#include "library/fulltext/ContentChunker.h"
#include "library/fulltext/FTSDatabase.h"
#include "library/fulltext/IndexCancellation.h"
#include "platform/core/Result.h"
#include "platform/db/DatabaseError.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vesk {

namespace db {
class DatabaseQueue;
}

class FTSIndexService final
{
public:
    using Chunk = ContentChunker::Chunk;

    struct SearchResult
    {
        QString itemId;
        double score = 0;   // larger is better
        QString excerpt;    // the snippet, or the chunk's first 300 characters
        QString chunkType;  // "page", "section" or "abstract"
        std::optional<int> pageStart; // counted from 0; page chunks only
        std::optional<int> pageEnd;
        bool operator==(const SearchResult &) const = default;
    };

    static constexpr std::chrono::milliseconds kPauseBetweenItems{50};

    // No work at creation. `catalogDBQueue` is only read and must outlive
    // the service.
    FTSIndexService(std::shared_ptr<FTSDatabase> ftsDB, db::DatabaseQueue &catalogDBQueue,
                    IndexPause pause = timerIndexPause());

    [[nodiscard]] FTSDatabase &ftsDB() const { return *m_ftsDB; }
    [[nodiscard]] db::DatabaseQueue &catalogDBQueue() const { return m_catalog; }

    // Indexes every indexable item that has no chunks yet, recently opened
    // first, then newest first.
    [[nodiscard]] QCoro::Task<void> indexAllInBackground(IndexCancellation cancellation = {}) const;
    // Re-indexes the given items (their old chunks are removed first).
    [[nodiscard]] QCoro::Task<void> indexCollection(QStringList itemIds, IndexCancellation cancellation = {}) const;

    // Ranked search. With bestPerItem one result per item (its best), ordered
    // by score. A limit below 1 gives nothing. Failures are logged and give
    // an empty list.
    [[nodiscard]] QCoro::Task<std::vector<SearchResult>> search(QString query, int limit,
                                                                std::optional<QStringList> itemIds,
                                                                bool bestPerItem) const;
    // The same, but a failure comes back as the error (also logged), for
    // callers that must not mistake it for "nothing found". Chunks of
    // `excludedItemIds` (the Bin, for the agent) never match.
    [[nodiscard]] QCoro::Task<Result<std::vector<SearchResult>, db::DatabaseError>>
    searchOrError(QString query, int limit, std::optional<QStringList> itemIds, bool bestPerItem,
                  QStringList excludedItemIds = {}) const;

    [[nodiscard]] QCoro::Task<void> deleteChunks(QString itemId) const;
    // Makes these the item's chunks in one write (all or none): older ones
    // go in the same write, so an import's index task that meets the
    // background pass leaves one set. Blocks; logs success and failure; any
    // thread.
    void saveChunks(const QString &itemId, const std::vector<Chunk> &chunks) const;

    // Text extraction (blocking, any thread, never throws; write nothing).
    // "content.md" beside a PDF or web page wins over the file itself.
    [[nodiscard]] static std::vector<Chunk> extractPDFChunks(const QString &file, const QString &folder);
    [[nodiscard]] static std::vector<Chunk> extractHTMLChunks(const QString &folder, const QString &file);
    [[nodiscard]] static std::vector<Chunk> chunkTextFile(const QString &file);
    // The item's abstract as one "abstract" chunk, when its reference
    // metadata has a non-empty one. Blocking; never throws.
    [[nodiscard]] std::vector<Chunk> abstractChunks(const QString &itemId) const;
    // The ".md" and ".txt" files of a link item's folder, by file name.
    [[nodiscard]] static std::vector<Chunk> extractMarkdownChunks(const QString &folder);

private:
    struct IndexableItem
    {
        QString itemId;
        QString storageKey;
        QString attStorageKey;
        QString fileName;
        QString contentType;
    };

    // Runs inside a catalogue read; throws the database's errors.
    [[nodiscard]] static std::vector<IndexableItem> fetchIndexableItems(db::Database &db,
                                                                        const std::optional<QStringList> &itemIds);
    // Blocking: the abstract chunk (if any) and the content chunks.
    [[nodiscard]] std::vector<Chunk> chunksForItem(const IndexableItem &item) const;
    [[nodiscard]] std::vector<SearchResult> searchBlocking(const QString &query, int limit,
                                                           const std::optional<QStringList> &itemIds,
                                                           bool bestPerItem, const QStringList &excludedItemIds) const;

    std::shared_ptr<FTSDatabase> m_ftsDB;
    db::DatabaseQueue &m_catalog;
    IndexPause m_pause;
};

} // namespace vesk

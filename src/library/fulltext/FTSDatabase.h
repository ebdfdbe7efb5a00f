#pragma once

// The full-text index: "search.sqlite" in the data folder, beside the
// catalogue. Everything in it is derived from the library and can be
// rebuilt by indexing, so the file is treated as disposable:
//   - a file recorded by another schema version, or whose schema differs
//     from the one "v1-chunks" produces, is erased and rebuilt empty;
//   - a file that is not a database at all (corrupt, truncated, garbage)
//     is removed and created again;
//   - files of an older semantic index are removed on every open.
//
// Schema: `chunks` (the text, one row per chunk) and `chunks_fts`, an FTS5
// external-content table over chunks.chunk_text (tokenizer unicode61,
// content rowid chunks.id) kept in step by three triggers, so the text is
// stored once.
//
// Threads: one serial queue (one connection, WAL synced at checkpoints only,
// foreign keys off, 5 s busy timeout). Every method blocks on that queue, may be called from any thread
// and throws db::DatabaseError on failure; each write is one transaction, so
// a failed call changes nothing. Never call one from inside an accessor of
// the same queue.

#include "library/fulltext/FTSChunk.h"
#include "platform/db/DatabaseMigrator.h"
#include "platform/db/DatabaseQueue.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class FTSDatabase final
{
public:
    static inline const QString kFileName = QStringLiteral("search.sqlite");
    static inline const QString kMigrationName = QStringLiteral("v1-chunks");

    // One match of a search: larger score is better (negated BM25).
    struct Hit
    {
        qint64 chunkId = 0;
        double score = 0;
        QString snippet;
        bool operator==(const Hit &) const = default;
    };

    // A match together with its chunk row, read in the same statement.
    struct ChunkHit
    {
        Hit hit;
        FTSChunk chunk;
    };

    struct IndexStats
    {
        int indexedItemCount = 0;
        int totalChunkCount = 0;
        bool operator==(const IndexStats &) const = default;
    };

    // Opens "search.sqlite" in the data folder (~/Vesklore), creating the
    // folder when missing. Blocks; throws DataFolderError or DatabaseError.
    FTSDatabase();
    // The same in another folder (tests and benchmarks).
    explicit FTSDatabase(const QString &folder);
    ~FTSDatabase();
    FTSDatabase(const FTSDatabase &) = delete;
    FTSDatabase &operator=(const FTSDatabase &) = delete;

    [[nodiscard]] db::DatabaseQueue &dbQueue() { return *m_queue; }
    [[nodiscard]] QString path() const { return m_queue->path(); }

    // Inserts the records in order in one write; sets each record's id and
    // returns the new ids in the same order.
    std::vector<qint64> insertChunks(std::vector<FTSChunk> &chunks);
    // The item's chunks become exactly these: the old ones go and the new
    // ones come in one write, so two writers of one item never leave two
    // sets. Sets ids as insertChunks does.
    std::vector<qint64> replaceChunks(const QString &itemId, std::vector<FTSChunk> &chunks);
    void deleteChunks(const QString &itemId);
    // Rows in the order SQLite returns them. Any number of ids.
    [[nodiscard]] std::vector<FTSChunk> fetchChunks(const std::vector<qint64> &ids);
    [[nodiscard]] int chunkCount(const QString &itemId);
    [[nodiscard]] QSet<QString> indexedItemIds();
    [[nodiscard]] IndexStats indexStats();
    void clearAll();

    // Best matches first, at most `limit` (none for a limit below 1 or a
    // query without terms; then no statement runs). With a non-empty
    // `itemIds` only chunks of those items match, and chunks of
    // `excludedItemIds` never do; any number of ids in both.
    [[nodiscard]] std::vector<Hit> search(const QString &query, int limit,
                                          const std::optional<QStringList> &itemIds = std::nullopt,
                                          const QStringList &excludedItemIds = {});
    // The same matches with their chunk rows joined in, so a search needs one
    // statement and no second read by row id.
    [[nodiscard]] std::vector<ChunkHit> searchChunks(const QString &query, int limit,
                                                     const std::optional<QStringList> &itemIds = std::nullopt,
                                                     const QStringList &excludedItemIds = {});

    // The MATCH text for a user's query: each whitespace-separated word,
    // trimmed of punctuation, as a quoted prefix term, joined by " OR ".
    // A word repeated (same text after case folding) is left out, and only
    // the first kMaxMatchTerms distinct words are kept, so a pasted page of
    // text costs no more than a long query. Empty when no word is left.
    // User input can never form FTS5 syntax.
    static constexpr int kMaxMatchTerms = 64;
    [[nodiscard]] static QString buildMatchQuery(const QString &query);

    // The schema, for the migrator (erases on schema change).
    [[nodiscard]] static db::DatabaseMigrator makeMigrator();
    [[nodiscard]] static db::Configuration databaseConfiguration();

private:
    std::unique_ptr<db::DatabaseQueue> m_queue;
};

} // namespace vesk

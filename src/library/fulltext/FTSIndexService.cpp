#include "library/fulltext/FTSIndexService.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/SqlIdList.h"
#include "library/support/LogCategory.h"
#include "platform/core/Text.h"
#include "platform/core/WorkerPool.h"
#include "platform/db/DatabaseQueue.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <QDateTime>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>

namespace vesk {

namespace {

void info(const QString &message)
{
    logInfo(LogCategory::fts, message);
}

void error(const QString &message)
{
    logError(LogCategory::fts, message);
}

// Runs blocking work on a worker thread; the coroutine resumes on its own
// thread once it is done. `f` must not throw. Futures and tasks are always
// held in a named local before co_await: GCC 12 destroys temporaries of a
// co_await full-expression twice.
template <class F>
auto onWorker(F f)
{
    return QtConcurrent::run(workerPool(), std::move(f));
}

using ItemIdsResult = Result<QSet<QString>, db::DatabaseError>;

} // namespace

IndexPause timerIndexPause()
{
    return [](std::chrono::milliseconds duration, IndexCancellation) -> QCoro::Task<void> {
        co_await QCoro::sleepFor(duration);
    };
}

FTSIndexService::FTSIndexService(std::shared_ptr<FTSDatabase> ftsDB, db::DatabaseQueue &catalogDBQueue,
                                 IndexPause pause)
    : m_ftsDB(std::move(ftsDB))
    , m_catalog(catalogDBQueue)
    , m_pause(pause ? std::move(pause) : timerIndexPause())
{
}

// --- The item query ------------------------------------------------------------

namespace {

// The indexable items' statement: those of `itemIds` when given, else all,
// the most recently opened and added first.
QString indexableItemsSQL(const std::optional<QStringList> &itemIds, QVariantList &args)
{
    QString sql = QStringLiteral("SELECT i.id, i.storage_key, a.storage_key AS att_key, a.file_name, a.content_type\n"
                                 "FROM items i\n"
                                 "JOIN attachments a ON a.item_id = i.id AND a.is_primary = 1\n"
                                 "WHERE a.content_type IN ('pdf', 'html', 'markdown', 'link')");
    if (itemIds) {
        const fulltext::SqlIdList list = fulltext::sqlIdList(*itemIds);
        sql += QStringLiteral(" AND i.id IN (") + list.placeholders + QStringLiteral(")");
        args = list.args;
    } else {
        sql += QStringLiteral(" ORDER BY\n"
                              "    CASE WHEN i.last_opened_at IS NOT NULL THEN 0 ELSE 1 END,\n"
                              "    i.last_opened_at DESC,\n"
                              "    i.created_at DESC");
    }
    return sql;
}

} // namespace

std::vector<FTSIndexService::IndexableItem>
FTSIndexService::fetchIndexableItems(db::Database &db, const std::optional<QStringList> &itemIds)
{
    QVariantList args;
    const QString sql = indexableItemsSQL(itemIds, args);
    std::vector<IndexableItem> items;
    for (const db::Row &row : db.fetchAll(sql, args)) {
        items.push_back(IndexableItem{row.text(QStringLiteral("id")), row.text(QStringLiteral("storage_key")),
                                      row.text(QStringLiteral("att_key")), row.text(QStringLiteral("file_name")),
                                      row.text(QStringLiteral("content_type"))});
    }
    return items;
}

// --- Indexing one item ---------------------------------------------------------

std::vector<FTSIndexService::Chunk> FTSIndexService::abstractChunks(const QString &itemId) const
{
    try {
        const auto value = m_catalog.read([&](db::Database &db) {
            return db.fetchScalar(QStringLiteral("SELECT abstract FROM citations WHERE item_id = ?"), {itemId});
        });
        if (!value)
            return {};
        const QString text = value->toString();
        if (text.isEmpty())
            return {};
        return {Chunk{text, ContentChunker::kAbstract, std::nullopt, std::nullopt}};
    } catch (const std::exception &) {
        return {};
    }
}

std::vector<FTSIndexService::Chunk> FTSIndexService::chunksForItem(const IndexableItem &item) const
{
    std::vector<Chunk> chunks = abstractChunks(item.itemId);

    // Keys and file name come from rows another program may have written:
    // only checked paths are read, never one outside the attachment folder.
    const auto folder = CatalogDatabase::checkedAttachmentDirectory(item.storageKey, item.attStorageKey);
    const auto file = CatalogDatabase::checkedAttachmentFile(item.storageKey, item.attStorageKey, item.fileName);
    std::vector<Chunk> content;
    const bool convertible = item.contentType == QLatin1String("pdf") || item.contentType == QLatin1String("html");
    if (folder && !file && convertible) {
        // The stored name is unusable (empty, or not one path component),
        // but the converted text beside it is safe and wins over the file
        // anyway.
        content = chunkTextFile(*folder + QStringLiteral("/content.md"));
        if (content.empty())
            error(QStringLiteral("Not reading the files of item ") + item.itemId
                  + QStringLiteral(": its attachment path leaves the attachment folder"));
    } else if (!folder || (!file && item.contentType != QLatin1String("link"))) {
        error(QStringLiteral("Not reading the files of item ") + item.itemId
              + QStringLiteral(": its attachment path leaves the attachment folder"));
    } else if (item.contentType == QLatin1String("pdf")) {
        content = extractPDFChunks(*file, *folder);
    } else if (item.contentType == QLatin1String("html")) {
        content = extractHTMLChunks(*folder, *file);
    } else if (item.contentType == QLatin1String("markdown")) {
        content = chunkTextFile(*file);
    } else if (item.contentType == QLatin1String("link")) {
        content = extractMarkdownChunks(*folder);
    }
    chunks.insert(chunks.end(), std::make_move_iterator(content.begin()), std::make_move_iterator(content.end()));
    return chunks;
}

void FTSIndexService::saveChunks(const QString &itemId, const std::vector<Chunk> &chunks) const
{
    const QString createdAt = CatalogDatabase::formatDate(QDateTime::currentDateTimeUtc());
    std::vector<FTSChunk> records;
    records.reserve(chunks.size());
    for (const Chunk &chunk : chunks) {
        FTSChunk record;
        record.itemId = itemId;
        record.chunkType = chunk.type;
        record.pageStart = chunk.pageStart;
        record.pageEnd = chunk.pageEnd;
        record.chunkText = chunk.text;
        record.tokenCount = ContentChunker::estimateTokens(chunk.text);
        record.createdAt = createdAt;
        records.push_back(std::move(record));
    }
    try {
        (void)m_ftsDB->replaceChunks(itemId, records);
        info(QStringLiteral("Indexed %1 chunks for item %2").arg(records.size()).arg(itemId));
    } catch (const db::DatabaseError &e) {
        error(QStringLiteral("Failed to save chunk records for item ") + itemId + QStringLiteral(": ") + e.description());
    }
}

QCoro::Task<void> FTSIndexService::deleteChunks(QString itemId) const
{
    const FTSIndexService self = *this;
    auto work = onWorker([self, itemId] {
        try {
            self.m_ftsDB->deleteChunks(itemId);
        } catch (const db::DatabaseError &e) {
            error(QStringLiteral("Failed to delete chunk records for item ") + itemId + QStringLiteral(": ")
                  + e.description());
        }
    });
    co_await work;
}

// --- Passes --------------------------------------------------------------------

QCoro::Task<void> FTSIndexService::indexAllInBackground(IndexCancellation cancellation) const
{
    // From here on only this copy is used: the pass may outlive the service
    // object it was started from (a rebuild replaces it).
    const FTSIndexService self = *this;
    // Only the ids wait, and only those not indexed yet: a large library's
    // pass runs for a long time, and each item's row is read again when its
    // turn comes (it may have changed or gone meanwhile). The block ends
    // the reads' results with it.
    std::vector<QByteArray> pending;
    {
        auto indexedWork = onWorker([self]() -> ItemIdsResult {
            try {
                return self.m_ftsDB->indexedItemIds();
            } catch (const db::DatabaseError &e) {
                return e;
            }
        });
        ItemIdsResult indexed = co_await indexedWork;
        if (!indexed.ok()) {
            error(QStringLiteral("Failed to query indexed items: ") + indexed.error().description());
            co_return;
        }
        auto idsWork = self.m_catalog.asyncRead([done = indexed.value()](db::Database &db) {
            QVariantList args;
            const QString sql = indexableItemsSQL(std::nullopt, args);
            std::vector<QByteArray> ids;
            db.forEachRow(sql, args, [&](const db::RowReader &row) {
                const QString id = row.text(0);
                if (!done.contains(id))
                    ids.push_back(id.toUtf8());
            });
            ids.shrink_to_fit();
            return ids;
        });
        auto ids = co_await idsWork;
        if (!ids.ok()) {
            error(QStringLiteral("Failed to query items: ") + ids.error().description());
            co_return;
        }
        pending = std::move(ids.value());
    }
    if (pending.empty()) {
        info(QStringLiteral("All items already indexed"));
        co_return;
    }
    info(QStringLiteral("Background indexing %1 items").arg(pending.size()));
    for (QByteArray &pendingId : pending) {
        if (cancellation.isCancelled())
            break;
        auto work = onWorker([self, itemId = QString::fromUtf8(std::exchange(pendingId, {}))] {
            int count = 0;
            try {
                count = self.m_ftsDB->chunkCount(itemId);
            } catch (const db::DatabaseError &) {
                // Counted as not indexed: at worst the item is indexed twice.
            }
            if (count > 0)
                return; // indexed meanwhile, for instance by an import
            std::vector<IndexableItem> rows;
            try {
                rows = self.m_catalog.read([&](db::Database &db) { return fetchIndexableItems(db, QStringList{itemId}); });
            } catch (const std::exception &) {
                return; // not readable now: the next pass takes it
            }
            if (rows.empty())
                return; // removed, or no longer indexable
            const std::vector<Chunk> chunks = self.chunksForItem(rows.front());
            if (chunks.empty())
                info(QStringLiteral("No text to index for item ") + itemId);
            else
                self.saveChunks(itemId, chunks);
        });
        co_await work;
        auto pause = self.m_pause(kPauseBetweenItems, cancellation);
        co_await pause;
    }
    info(QStringLiteral("Background indexing complete"));
}

QCoro::Task<void> FTSIndexService::indexCollection(QStringList itemIds, IndexCancellation cancellation) const
{
    const FTSIndexService self = *this; // see indexAllInBackground
    auto itemsWork = self.m_catalog.asyncRead([itemIds](db::Database &db) { return fetchIndexableItems(db, itemIds); });
    auto items = co_await itemsWork;
    if (!items.ok()) {
        error(QStringLiteral("Failed to query items for collection indexing: ") + items.error().description());
        co_return;
    }

    info(QStringLiteral("Indexing %1 items from collection").arg(items.value().size()));
    for (const IndexableItem &item : items.value()) {
        if (cancellation.isCancelled())
            break;
        auto work = onWorker([self, item] {
            try {
                self.m_ftsDB->deleteChunks(item.itemId);
            } catch (const db::DatabaseError &) {
                // The new chunks are stored all the same.
            }
            const std::vector<Chunk> chunks = self.chunksForItem(item);
            if (chunks.empty())
                return false;
            self.saveChunks(item.itemId, chunks);
            return true;
        });
        const bool stored = co_await work;
        if (stored) {
            auto pause = self.m_pause(kPauseBetweenItems, cancellation);
            co_await pause;
        }
    }
    info(QStringLiteral("Collection indexing complete"));
}

// --- Search --------------------------------------------------------------------

std::vector<FTSIndexService::SearchResult> FTSIndexService::searchBlocking(const QString &query, int limit,
                                                                           const std::optional<QStringList> &itemIds,
                                                                           bool bestPerItem,
                                                                           const QStringList &excludedItemIds) const
{
    if (limit < 1)
        return {};
    // Matches come with their chunk rows from one statement, so every hit's
    // chunk is there and a per-chunk search needs no spare hits; one result
    // per item asks for three times the limit to find enough items.
    const qint64 wanted = bestPerItem ? qint64(limit) * 3 : qint64(limit);
    const int hitLimit = int(std::min<qint64>(wanted, std::numeric_limits<int>::max()));
    const std::vector<FTSDatabase::ChunkHit> hits = m_ftsDB->searchChunks(query, hitLimit, itemIds, excludedItemIds);

    std::vector<SearchResult> results;
    results.reserve(hits.size());
    for (const FTSDatabase::ChunkHit &hit : hits) {
        SearchResult result;
        result.itemId = hit.chunk.itemId;
        result.score = hit.hit.score;
        result.excerpt = hit.hit.snippet.isEmpty() ? text::leftGraphemes(hit.chunk.chunkText, 300) : hit.hit.snippet;
        result.chunkType = hit.chunk.chunkType;
        result.pageStart = hit.chunk.pageStart;
        result.pageEnd = hit.chunk.pageEnd;
        results.push_back(std::move(result));
        if (!bestPerItem && int(results.size()) >= limit)
            break;
    }
    if (!bestPerItem)
        return results;

    // One per item: a later hit replaces the kept one only with a strictly
    // greater score, so ties keep the earlier (better-ranked) hit.
    std::vector<SearchResult> best;
    QHash<QString, size_t> slot;
    for (SearchResult &result : results) {
        const auto it = slot.constFind(result.itemId);
        if (it == slot.constEnd()) {
            slot.insert(result.itemId, best.size());
            best.push_back(std::move(result));
        } else if (result.score > best[*it].score) {
            best[*it] = std::move(result);
        }
    }
    std::stable_sort(best.begin(), best.end(),
                     [](const SearchResult &a, const SearchResult &b) { return a.score > b.score; });
    if (int(best.size()) > limit)
        best.resize(size_t(limit));
    return best;
}

QCoro::Task<Result<std::vector<FTSIndexService::SearchResult>, db::DatabaseError>>
FTSIndexService::searchOrError(QString query, int limit, std::optional<QStringList> itemIds, bool bestPerItem,
                               QStringList excludedItemIds) const
{
    using Out = Result<std::vector<SearchResult>, db::DatabaseError>;
    const FTSIndexService self = *this;
    auto work = onWorker([=]() -> Out {
        try {
            return self.searchBlocking(query, limit, itemIds, bestPerItem, excludedItemIds);
        } catch (const db::DatabaseError &e) {
            error(QStringLiteral("Full-text search failed: ") + e.description());
            return e;
        } catch (const std::exception &e) {
            const db::DatabaseError unexpected(1, 1, QString::fromUtf8(e.what()));
            error(QStringLiteral("Full-text search failed: ") + unexpected.description());
            return unexpected;
        }
    });
    Out outcome = co_await work;
    co_return outcome;
}

QCoro::Task<std::vector<FTSIndexService::SearchResult>>
FTSIndexService::search(QString query, int limit, std::optional<QStringList> itemIds, bool bestPerItem) const
{
    auto task = searchOrError(std::move(query), limit, std::move(itemIds), bestPerItem);
    auto outcome = co_await task;
    if (!outcome.ok())
        co_return {};
    co_return std::move(outcome).value();
}

} // namespace vesk

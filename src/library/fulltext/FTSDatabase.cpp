#include "library/fulltext/FTSDatabase.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/SqlIdList.h"
#include "library/support/DataFolder.h"
#include "platform/db/SchemaHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringView>

#include <sqlite3.h>

namespace vesk {

// --- FTSChunk ----------------------------------------------------------------

FTSChunk FTSChunk::fromRow(const db::Row &row)
{
    FTSChunk chunk;
    chunk.id = row.optInt64(Columns::id);
    chunk.itemId = row.text(Columns::itemId);
    chunk.chunkType = row.text(Columns::chunkType);
    if (auto v = row.optInt64(Columns::pageStart))
        chunk.pageStart = int(*v);
    if (auto v = row.optInt64(Columns::pageEnd))
        chunk.pageEnd = int(*v);
    chunk.chunkText = row.text(Columns::chunkText);
    if (auto v = row.optInt64(Columns::tokenCount))
        chunk.tokenCount = int(*v);
    chunk.createdAt = row.text(Columns::createdAt);
    return chunk;
}

db::ColumnValues FTSChunk::columns() const
{
    auto optional = [](const std::optional<int> &v) { return v ? QVariant(*v) : QVariant(); };
    db::ColumnValues out;
    if (id)
        out.emplace_back(Columns::id, QVariant(*id));
    out.emplace_back(Columns::itemId, itemId);
    out.emplace_back(Columns::chunkType, chunkType);
    out.emplace_back(Columns::pageStart, optional(pageStart));
    out.emplace_back(Columns::pageEnd, optional(pageEnd));
    out.emplace_back(Columns::chunkText, chunkText);
    out.emplace_back(Columns::tokenCount, optional(tokenCount));
    out.emplace_back(Columns::createdAt, createdAt);
    return out;
}

// --- Opening -------------------------------------------------------------------

namespace {

// Codes that mean the file is not a usable database, as opposed to a busy
// or missing one: only these make us throw the file away.
bool isUnreadableFile(const db::DatabaseError &error)
{
    return error.code() == SQLITE_NOTADB || error.code() == SQLITE_CORRUPT;
}

void removeOlderIndexFiles(const QString &folder)
{
    for (const char *name : {"semantic.usearch", "semantic.sqlite", "semantic.sqlite-wal", "semantic.sqlite-shm"})
        QFile::remove(QDir(folder).filePath(QLatin1String(name)));
}

std::unique_ptr<db::DatabaseQueue> openAndMigrate(const QString &path)
{
    auto queue = std::make_unique<db::DatabaseQueue>(path, FTSDatabase::databaseConfiguration());
    FTSDatabase::makeMigrator().migrate(*queue);
    return queue;
}

} // namespace

db::Configuration FTSDatabase::databaseConfiguration()
{
    db::Configuration configuration;
    configuration.foreignKeysEnabled = false;
    configuration.busyTimeoutMs = 5000;
    configuration.prepareDatabase = [](db::Database &db) {
        db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        // Commits are not synced one by one, only at checkpoints: WAL keeps
        // the file whole either way, and what a power cut takes back (the
        // last items' chunks) the background pass indexes again. Each
        // import's save would otherwise sync the disk once more, beside the
        // catalogue's own syncs.
        db.execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
    };
    return configuration;
}

db::DatabaseMigrator FTSDatabase::makeMigrator()
{
    db::DatabaseMigrator migrator;
    migrator.deferForeignKeyChecks = false;
    migrator.eraseDatabaseOnSchemaChange = true;
    migrator.registerMigration(kMigrationName, [](db::Database &db) {
        db::TableBuilder chunks(FTSChunk::tableName());
        chunks.column(FTSChunk::Columns::id, QStringLiteral("INTEGER")).primaryKey(true);
        chunks.column(FTSChunk::Columns::itemId, QStringLiteral("TEXT")).notNull();
        chunks.column(FTSChunk::Columns::chunkType, QStringLiteral("TEXT")).notNull();
        chunks.column(FTSChunk::Columns::pageStart, QStringLiteral("INTEGER"));
        chunks.column(FTSChunk::Columns::pageEnd, QStringLiteral("INTEGER"));
        chunks.column(FTSChunk::Columns::chunkText, QStringLiteral("TEXT")).notNull();
        chunks.column(FTSChunk::Columns::tokenCount, QStringLiteral("INTEGER"));
        chunks.column(FTSChunk::Columns::createdAt, QStringLiteral("TEXT")).notNull();
        chunks.create(db);
        db::createIndex(db, QStringLiteral("idx_chunks_item_id"), FTSChunk::tableName(), {FTSChunk::Columns::itemId});

        db::FTS5ExternalContent fts;
        fts.table = QStringLiteral("chunks_fts");
        fts.contentTable = FTSChunk::tableName();
        fts.contentRowid = FTSChunk::Columns::id;
        fts.columns = {FTSChunk::Columns::chunkText};
        fts.tokenizer = QStringLiteral("unicode61");
        db::createFTS5ExternalContentTable(db, fts);
        db::rebuildFTS5(db, fts.table);
    });
    return migrator;
}

FTSDatabase::FTSDatabase()
    : FTSDatabase(dataFolderPath())
{
}

FTSDatabase::FTSDatabase(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw DataFolderError(folder, QStringLiteral("the folder could not be created"));
    removeOlderIndexFiles(folder);

    const QString path = QDir(folder).filePath(kFileName);
    try {
        m_queue = openAndMigrate(path);
    } catch (const db::DatabaseError &error) {
        // Derived data: a damaged file is replaced by an empty index, which
        // the background pass fills again. Anything else (a lock held too
        // long, a folder we may not write) is the caller's to report.
        if (!isUnreadableFile(error))
            throw;
        m_queue.reset();
        if (!db::DatabaseQueue::removeDatabaseFiles(path))
            throw;
        m_queue = openAndMigrate(path);
    }
}

FTSDatabase::~FTSDatabase() = default;

// --- Operations ----------------------------------------------------------------

std::vector<qint64> FTSDatabase::insertChunks(std::vector<FTSChunk> &chunks)
{
    std::vector<qint64> ids = m_queue->write([&chunks](db::Database &db) {
        std::vector<qint64> out;
        out.reserve(chunks.size());
        for (const FTSChunk &chunk : chunks) {
            db.insert(chunk);
            out.push_back(db.lastInsertRowId());
        }
        return out;
    });
    // Only after the commit: a rolled-back write leaves the records as given.
    for (size_t i = 0; i < chunks.size(); ++i)
        chunks[i].id = ids[i];
    return ids;
}

std::vector<qint64> FTSDatabase::replaceChunks(const QString &itemId, std::vector<FTSChunk> &chunks)
{
    std::vector<qint64> ids = m_queue->write([&](db::Database &db) {
        db.execute(QStringLiteral("DELETE FROM chunks WHERE item_id = ?"), {itemId});
        std::vector<qint64> out;
        out.reserve(chunks.size());
        for (const FTSChunk &chunk : chunks) {
            db.insert(chunk);
            out.push_back(db.lastInsertRowId());
        }
        return out;
    });
    for (size_t i = 0; i < chunks.size(); ++i)
        chunks[i].id = ids[i];
    return ids;
}

void FTSDatabase::deleteChunks(const QString &itemId)
{
    m_queue->write([&](db::Database &db) {
        db.execute(QStringLiteral("DELETE FROM chunks WHERE item_id = ?"), {itemId});
    });
}

std::vector<FTSChunk> FTSDatabase::fetchChunks(const std::vector<qint64> &ids)
{
    const fulltext::SqlIdList list = fulltext::sqlIdList(ids);
    return m_queue->read([&](db::Database &db) {
        return db.fetchAll<FTSChunk>(QStringLiteral("SELECT * FROM chunks WHERE id IN (") + list.placeholders
                                         + QStringLiteral(")"),
                                     list.args);
    });
}

int FTSDatabase::chunkCount(const QString &itemId)
{
    return m_queue->read([&](db::Database &db) {
        const auto v = db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM chunks WHERE item_id = ?"), {itemId});
        return v ? v->toInt() : 0;
    });
}

QSet<QString> FTSDatabase::indexedItemIds()
{
    return m_queue->read([](db::Database &db) {
        QSet<QString> out;
        for (const db::Row &row : db.fetchAll(QStringLiteral("SELECT DISTINCT item_id FROM chunks")))
            out.insert(row.value(0).toString());
        return out;
    });
}

FTSDatabase::IndexStats FTSDatabase::indexStats()
{
    return m_queue->read([](db::Database &db) {
        IndexStats stats;
        if (auto v = db.fetchScalar(QStringLiteral("SELECT COUNT(DISTINCT item_id) FROM chunks")))
            stats.indexedItemCount = v->toInt();
        if (auto v = db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM chunks")))
            stats.totalChunkCount = v->toInt();
        return stats;
    });
}

void FTSDatabase::clearAll()
{
    m_queue->write([](db::Database &db) { db.execute(QStringLiteral("DELETE FROM chunks")); });
}

// --- Search --------------------------------------------------------------------

namespace {

bool isPunctuation(char32_t c)
{
    // "#" is Unicode punctuation but reads as a symbol ("#tag", "C#"), like
    // "+"; keep it. The tokenizer drops it either way.
    if (c == U'#')
        return false;
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

// The code point starting at `i` and its length in UTF-16 units.
char32_t codePointAt(QStringView s, qsizetype i, qsizetype *length)
{
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    *length = 1;
    return c.unicode();
}

char32_t codePointBefore(QStringView s, qsizetype end, qsizetype *length)
{
    const QChar c = s[end - 1];
    if (c.isLowSurrogate() && end >= 2 && s[end - 2].isHighSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(s[end - 2], c);
    }
    *length = 1;
    return c.unicode();
}

QStringView trimPunctuation(QStringView piece)
{
    qsizetype begin = 0;
    qsizetype end = piece.size();
    qsizetype length = 0;
    while (begin < end && isPunctuation(codePointAt(piece, begin, &length)))
        begin += length;
    while (end > begin && isPunctuation(codePointBefore(piece, end, &length)))
        end -= length;
    return piece.sliced(begin, end - begin);
}

void appendMatchTerm(QString &out, QStringView word)
{
    if (!out.isEmpty())
        out += QLatin1String(" OR ");
    out += QLatin1Char('"');
    for (QChar c : word) {
        if (c == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1String("\"*");
}

} // namespace

QString FTSDatabase::buildMatchQuery(const QString &query)
{
    // Every whitespace or line-break character separates; no such character
    // lies outside the basic plane, so units can be tested one by one. A NUL
    // separates too: FTS5 reads the MATCH text up to the first one, which
    // would leave a quoted term open (a syntax error).
    //
    // FTS5's cost grows much faster than the number of OR'd terms, and a
    // search holds the index's only queue while it runs: a pasted page of
    // text would stall indexing and every other search for minutes. So a
    // word whose case-folded text came before adds nothing, and only the
    // first kMaxMatchTerms distinct words count; the rest of the query is
    // ignored.
    QString out;
    QSet<QString> seen;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= query.size() && seen.size() < kMaxMatchTerms; ++i) {
        if (i == query.size() || query.at(i).isSpace() || query.at(i).isNull()) {
            const QStringView word = trimPunctuation(QStringView(query).sliced(start, i - start));
            start = i + 1;
            if (word.isEmpty())
                continue;
            const QString folded = word.toString().toCaseFolded();
            if (seen.contains(folded))
                continue;
            seen.insert(folded);
            appendMatchTerm(out, word);
        }
    }
    return out;
}

namespace {

// The ranked statement shared by search() and searchChunks(); `columns` are
// selected after the three match columns. Empty SQL when nothing can match.
struct SearchStatement
{
    QString sql;
    QVariantList args;
};

SearchStatement searchStatement(const QString &query, int limit, const std::optional<QStringList> &itemIds,
                                const QStringList &excludedItemIds, bool withChunk)
{
    const QString match = FTSDatabase::buildMatchQuery(query);
    // A limit below 1 would read as "no limit" in SQLite.
    if (match.isEmpty() || limit < 1)
        return {};

    SearchStatement out;
    out.sql = QStringLiteral("SELECT chunks_fts.rowid AS rowid,\n"
                             "       bm25(chunks_fts) AS score,\n"
                             "       snippet(chunks_fts, 0, '', '', '\u2026', 16) AS snip");
    out.sql += withChunk ? QStringLiteral(", chunks.*\nFROM chunks_fts") : QStringLiteral("\nFROM chunks_fts");
    out.args << match;
    const bool included = itemIds && !itemIds->isEmpty();
    if (withChunk || included || !excludedItemIds.isEmpty()) {
        out.sql += QStringLiteral(" JOIN chunks ON chunks.id = chunks_fts.rowid\n"
                                  "WHERE chunks_fts MATCH ?");
        if (included) {
            const fulltext::SqlIdList list = fulltext::sqlIdList(*itemIds);
            out.sql += QStringLiteral(" AND chunks.item_id IN (") + list.placeholders + QStringLiteral(")");
            out.args += list.args;
        }
        if (!excludedItemIds.isEmpty()) {
            const fulltext::SqlIdList list = fulltext::sqlIdList(excludedItemIds);
            out.sql += QStringLiteral(" AND chunks.item_id NOT IN (") + list.placeholders + QStringLiteral(")");
            out.args += list.args;
        }
    } else {
        out.sql += QStringLiteral(" WHERE chunks_fts MATCH ?");
    }
    out.sql += QStringLiteral(" ORDER BY rank LIMIT ?");
    out.args << limit;
    return out;
}

FTSDatabase::Hit hitFromRow(const db::Row &row)
{
    FTSDatabase::Hit hit;
    hit.chunkId = row.int64(QStringLiteral("rowid"));
    hit.score = -row.real(QStringLiteral("score"));
    hit.snippet = row.text(QStringLiteral("snip"));
    return hit;
}

} // namespace

std::vector<FTSDatabase::Hit> FTSDatabase::search(const QString &query, int limit,
                                                  const std::optional<QStringList> &itemIds,
                                                  const QStringList &excludedItemIds)
{
    const SearchStatement statement = searchStatement(query, limit, itemIds, excludedItemIds, false);
    if (statement.sql.isEmpty())
        return {};
    return m_queue->read([&](db::Database &db) {
        std::vector<Hit> hits;
        for (const db::Row &row : db.fetchAll(statement.sql, statement.args))
            hits.push_back(hitFromRow(row));
        return hits;
    });
}

std::vector<FTSDatabase::ChunkHit> FTSDatabase::searchChunks(const QString &query, int limit,
                                                             const std::optional<QStringList> &itemIds,
                                                             const QStringList &excludedItemIds)
{
    const SearchStatement statement = searchStatement(query, limit, itemIds, excludedItemIds, true);
    if (statement.sql.isEmpty())
        return {};
    return m_queue->read([&](db::Database &db) {
        std::vector<ChunkHit> hits;
        for (const db::Row &row : db.fetchAll(statement.sql, statement.args))
            hits.push_back(ChunkHit{hitFromRow(row), FTSChunk::fromRow(row)});
        return hits;
    });
}

} // namespace vesk

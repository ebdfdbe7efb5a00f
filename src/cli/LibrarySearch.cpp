/*
 * Finds items in the catalogue and the full-text index and joins the answers into one list: cite
 * key or DOI matches first, then title and author matches, then content matches by rank. An item
 * appears once, under the first kind that found it. The index is optional: when it is absent,
 * unsuitable or fails, the metadata hits stand alone and indexUsed stays false. search() remembers
 * the best chunk of each content hit and fillPassages() needs it, so search() comes first, on the
 * same object and with the same query.
 */
#include "cli/LibrarySearch.h"

#include "library/fulltext/FTSDatabase.h"
#include "platform/db/DatabaseMigrator.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace vesk::cli {

QString toRawValue(SearchHit::Match match)
{
    switch (match) {
    case SearchHit::Match::citeKey:
        return QStringLiteral("citeKey");
    case SearchHit::Match::doi:
        return QStringLiteral("doi");
    case SearchHit::Match::title:
        return QStringLiteral("title");
    case SearchHit::Match::content:
        return QStringLiteral("content");
    }
    return QStringLiteral("title");
}

// by_key is 1 for a cite key match, so the descending order puts it ahead of items matched by DOI.
// The left join keeps items without a citation row, and can repeat an item that has several;
// search() drops the repeats.
const QString LibrarySearch::kExactStatement = QStringLiteral(
    "SELECT i.id AS id, i.cite_key = ?1 AS by_key FROM items i LEFT JOIN citations c ON c.item_id = i.id "
    "WHERE i.deleted_at IS NULL AND (i.cite_key = ?1 OR (c.doi IS NOT NULL AND lower(c.doi) = lower(?1))) "
    "ORDER BY by_key DESC, i.title");

// Gives one row for each matching chunk, not for each item; search() reduces them to one per item.
const QString LibrarySearch::kIndexRankStatement = QStringLiteral(
    "SELECT chunks.item_id AS item_id, chunks_fts.rowid AS rowid, bm25(chunks_fts) AS score "
    "FROM chunks_fts JOIN chunks ON chunks.id = chunks_fts.rowid WHERE chunks_fts MATCH ?1");

namespace {

// LIKE with our own escape character, so % and _ in a query are plain.
QString likePattern(const QString &word)
{
    QString escaped = word;
    // The backslash goes first, or the ones added for % and _ would be doubled in turn. "50%"
    // becomes "%50\%%": any text, a literal "50%", any text.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Words after the sixteenth do not narrow the title search, but still count in the exact and
// full-text searches.
constexpr int kMaxTitleWords = 16;
// Candidates looked up by id in one statement; above this many, the items
// are scanned instead (and SQLite limits the number of bound values).
constexpr qsizetype kLookupBatch = 500;

// Null means searching by metadata only. The file is opened read-only and must already hold the
// expected tables, so a search neither creates nor upgrades an index.
std::unique_ptr<db::DatabaseQueue> openIndex(const QString &dataFolder)
{
    const QString path = dataFolder + QLatin1Char('/') + FTSDatabase::kFileName;
    if (!QFileInfo(path).isFile())
        return nullptr;
    try {
        db::Configuration configuration;
        configuration.foreignKeysEnabled = false;
        configuration.busyTimeoutMs = 5000;
        configuration.readOnly = true;
        auto queue = std::make_unique<db::DatabaseQueue>(path, configuration);
        const bool usable = queue->read([](db::Database &db) {
            if (!db.tableExists(db::DatabaseMigrator::kTableName) || !db.tableExists(QStringLiteral("chunks"))
                || !db.tableExists(QStringLiteral("chunks_fts")))
                return false;
            QStringList recorded;
            for (const db::Row &row :
                 db.fetchAll(QStringLiteral("SELECT identifier FROM ") + db::DatabaseMigrator::kTableName))
                recorded.append(row.text(QStringLiteral("identifier")));
            // The recorded migrations must be exactly this one; an additional or differently named
            // entry makes the index count as unusable.
            return recorded == QStringList{FTSDatabase::kMigrationName};
        });
        if (!usable)
            return nullptr;
        return queue;
    } catch (const std::exception &) {
        return nullptr; // damaged or unreadable: metadata only
    }
}

} // namespace

LibrarySearch::LibrarySearch(db::DatabaseQueue &catalog, const QString &dataFolder)
    : m_catalog(catalog), m_index(openIndex(dataFolder))
{
}

LibrarySearch::~LibrarySearch() = default;

SearchAnswer LibrarySearch::search(const QString &query)
{
    SearchAnswer answer;
    QSet<QString> seen;
    const QString trimmed = query.trimmed();
    m_catalog.read([&](db::Database &db) {
        db.forEachRow(kExactStatement, {trimmed}, [&](const db::RowReader &row) {
            const QString id = row.text(0);
            if (seen.contains(id))
                return;
            seen.insert(id);
            answer.hits.push_back({id, row.int64(1) ? SearchHit::Match::citeKey : SearchHit::Match::doi, {}, {}});
        });

        QStringList words = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        words = words.mid(0, kMaxTitleWords);
        // An empty query must not get past this test: with no LIKE condition the statement would
        // return every item outside the Bin.
        if (!words.isEmpty()) {
            QString sql = QStringLiteral("SELECT id FROM items WHERE deleted_at IS NULL");
            QVariantList args;
            for (const QString &word : std::as_const(words)) {
                // Each word must occur somewhere in the title or author, in any order: "smith
                // graph" finds "Graph Theory" by Smith. The space between the columns stops a word
                // from matching across their border.
                sql += QStringLiteral(" AND (title || ' ' || author) LIKE ? ESCAPE '\\'");
                args.append(likePattern(word));
            }
            sql += QStringLiteral(" ORDER BY title COLLATE NOCASE, id");
            db.forEachRow(sql, args, [&](const db::RowReader &row) {
                const QString id = row.text(0);
                if (seen.contains(id))
                    return;
                seen.insert(id);
                answer.hits.push_back({id, SearchHit::Match::title, {}, {}});
            });
        }
    });

    // Leaves indexUsed false, which tells the caller that contents were not searched.
    if (!m_index)
        return answer;
    const QString match = FTSDatabase::buildMatchQuery(trimmed);
    // The query holds nothing to look up, yet the index is available, so it counts as used.
    if (match.isEmpty()) {
        answer.indexUsed = true;
        return answer;
    }
    struct Best
    {
        qint64 rowid = 0;
        double score = 0;
    };
    // Keeps the lowest-scoring chunk of each item: with chunks at -2.5 and -4.1, the one at -4.1
    // stands for the item.
    QHash<QString, Best> best;
    try {
        m_index->read([&](db::Database &db) {
            db.forEachRow(kIndexRankStatement, {match}, [&](const db::RowReader &row) {
                const QString item = row.text(0);
                const double score = row.real(2); // bm25: lower is better
                auto it = best.find(item);
                if (it == best.end())
                    best.insert(item, Best{row.int64(1), score});
                else if (score < it->score)
                    *it = Best{row.int64(1), score};
            });
        });
    } catch (const std::exception &) {
        return answer; // a damaged index: the metadata answers stand
    }
    answer.indexUsed = true;

    // Items the index knows but the catalogue no longer holds, or holds in
    // the Bin, are dropped.
    QStringList candidates;
    // Items already found by metadata keep their earlier place and are not ranked again.
    for (auto it = best.cbegin(); it != best.cend(); ++it) {
        if (!seen.contains(it.key()))
            candidates.append(it.key());
    }
    QSet<QString> present;
    m_catalog.read([&](db::Database &db) {
        if (candidates.isEmpty())
            return;
        // 500 candidates still go into one IN list; 501 switch to the scan.
        if (candidates.size() > kLookupBatch) {
            // A common term names most of the library: one scan of the
            // items (as a scan: "+" keeps SQLite off the index) costs less
            // than looking each one up.
            db.forEachRow(QStringLiteral("SELECT id FROM items WHERE +deleted_at IS NULL"), {},
                          [&](const db::RowReader &row) {
                              QString id = row.text(0);
                              // The scan passes over the whole library, so candidates are picked
                              // out here by the same two conditions that built the list.
                              if (best.contains(id) && !seen.contains(id))
                                  present.insert(std::move(id));
                          });
            return;
        }
        QString sql = QStringLiteral("SELECT id FROM items WHERE deleted_at IS NULL AND id IN (");
        QVariantList args;
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            // Three candidates give "?,?,?", bound in the order of args.
            sql += i ? QStringLiteral(",?") : QStringLiteral("?");
            args.append(candidates.at(i));
        }
        sql += QLatin1Char(')');
        db.forEachRow(sql, args, [&](const db::RowReader &row) { present.insert(row.text(0)); });
    });
    // Scores looked up once, not at every comparison: a common term ranks
    // thousands of items.
    struct Ranked
    {
        double score;
        qint64 rowid;
        QString id;
    };
    std::vector<Ranked> ordered;
    ordered.reserve(std::size_t(present.size()));
    for (const QString &id : std::as_const(present)) {
        // The lookup cannot miss: both branches above put only keys of best into present.
        const Best &found = *best.constFind(id);
        ordered.push_back(Ranked{found.score, found.rowid, id});
    }
    // Equal scores fall back to the id, since the order of a QSet can change between runs and the
    // answer should not.
    std::sort(ordered.begin(), ordered.end(), [](const Ranked &a, const Ranked &b) {
        return a.score != b.score ? a.score < b.score : a.id < b.id;
    });
    answer.hits.reserve(answer.hits.size() + ordered.size());
    for (const Ranked &ranked : ordered) {
        answer.hits.push_back({ranked.id, SearchHit::Match::content, {}, {}});
        // Kept for fillPassages(), which makes a snippet from this chunk alone.
        m_bestChunk.insert(ranked.id, ranked.rowid);
    }
    return answer;
}

// Works on the hits passed in, so a caller can shorten the list first and pay for the snippets it
// will show. Only content hits with a remembered chunk are filled; others are left as they are.
void LibrarySearch::fillPassages(std::vector<SearchHit> &hits, const QString &query)
{
    if (!m_index)
        return;
    const QString match = FTSDatabase::buildMatchQuery(query.trimmed());
    QHash<qint64, SearchHit *> byChunk;
    // The match text is bound first because its placeholder comes first in the statement; the row
    // ids follow in the order their placeholders are added.
    QVariantList args{match};
    QString placeholders;
    for (SearchHit &hit : hits) {
        if (hit.match != SearchHit::Match::content || !m_bestChunk.contains(hit.itemId))
            continue;
        const qint64 rowid = m_bestChunk.value(hit.itemId);
        // Points into the caller's vector, which must not grow or shrink until the rows are read.
        byChunk.insert(rowid, &hit);
        placeholders += placeholders.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
        args.append(rowid);
    }
    if (byChunk.isEmpty() || match.isEmpty())
        return;
    try {
        m_index->read([&](db::Database &db) {
            // snippet() works only within a full-text query, so MATCH is repeated beside the row
            // ids. It takes up to 16 tokens of the first column, without highlight marks and with
            // an ellipsis where text is cut.
            db.forEachRow(QStringLiteral("SELECT chunks_fts.rowid, snippet(chunks_fts, 0, '', '', '\u2026', 16), "
                                         "chunks.page_start FROM chunks_fts JOIN chunks ON chunks.id = chunks_fts.rowid "
                                         "WHERE chunks_fts MATCH ? AND chunks_fts.rowid IN (")
                              + placeholders + QLatin1Char(')'),
                          args, [&](const db::RowReader &row) {
                              SearchHit *hit = byChunk.value(row.int64(0));
                              if (!hit)
                                  return;
                              // Pages are stored counting from 0 and shown from 1: a page_start of
                              // 4 becomes page 5. A null page_start leaves the hit's page
                              // untouched.
                              hit->snippet = row.text(1);
                              if (!row.isNull(2))
                                  hit->page = int(row.int64(2)) + 1;
                          });
        });
    } catch (const std::exception &) {
        // The hits stay without passages.
    }
}

} // namespace vesk::cli

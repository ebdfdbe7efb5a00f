// The full-text index against SQLite's FTS5 itself, in the same run:
//   - saveChunks against bare prepared inserts of the same rows (same
//     transaction per item, same triggers);
//   - search (the index layer and the whole service) against the bare
//     "MATCH ... ORDER BY bm25" query with the same match text, per query
//     shape chosen by hit count, and by length (8, 64 and 5,000 words, the
//     last bounded to its first 64 distinct words), as median and 95th
//     percentile; beside it the hop alone (an empty job sent to the worker
//     pool and awaited as the service's is), the floor the service adds;
//   - chunking throughput in MB/s.
// The corpus is generated: 100,000 chunks (a few thousand in a smoke run) of
// words drawn from a Zipf distribution over 30,000 five-letter words, so no
// word is a prefix of another and hit counts are known.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "library/fulltext/ContentChunker.h"
#include "library/fulltext/FTSDatabase.h"
#include "library/fulltext/FTSIndexService.h"
#include "platform/core/WorkerPool.h"
#include "platform/db/DatabaseQueue.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace vesk;
using Clock = std::chrono::steady_clock;

namespace {

const std::int64_t kChunks = bench::size(100000, 3000);
constexpr int kChunksPerItem = 20;
constexpr int kWordsPerChunk = 60;
constexpr int kVocabulary = 30000;

QString word(int index)
{
    // A fixed-length spelling scrambled by a multiplicative bijection.
    std::uint32_t v = std::uint32_t((std::uint64_t(index) * 2654435761u) % 11881376u); // 26^5
    QString out(5, QLatin1Char('a'));
    for (int i = 0; i < 5; ++i) {
        out[i] = QChar(u'a' + v % 26);
        v /= 26;
    }
    return out;
}

struct Corpus
{
    std::vector<QString> texts;          // one per chunk
    std::vector<int> documentFrequency;  // per word index
    std::vector<QString> vocabulary;
};

const Corpus &corpus()
{
    static const Corpus c = [] {
        Corpus out;
        out.vocabulary.reserve(kVocabulary);
        for (int i = 0; i < kVocabulary; ++i)
            out.vocabulary.push_back(word(i));
        std::vector<double> weights(kVocabulary);
        for (int i = 0; i < kVocabulary; ++i)
            weights[size_t(i)] = 1.0 / std::pow(double(i + 1), 1.07);
        std::discrete_distribution<int> zipf(weights.begin(), weights.end());
        std::mt19937 rng(42);
        out.documentFrequency.assign(kVocabulary, 0);
        std::vector<int> lastSeen(kVocabulary, -1);
        out.texts.reserve(size_t(kChunks));
        for (int chunk = 0; chunk < kChunks; ++chunk) {
            QString text;
            for (int w = 0; w < kWordsPerChunk; ++w) {
                const int index = zipf(rng);
                if (lastSeen[size_t(index)] != chunk) {
                    lastSeen[size_t(index)] = chunk;
                    ++out.documentFrequency[size_t(index)];
                }
                if (w)
                    text += (w % 12 == 0) ? QStringLiteral(". ") : QStringLiteral(" ");
                text += out.vocabulary[size_t(index)];
            }
            out.texts.push_back(text + QLatin1Char('.'));
        }
        return out;
    }();
    return c;
}

QString itemIdOf(std::int64_t chunk)
{
    return QStringLiteral("ITEM-%1").arg(chunk / kChunksPerItem);
}

std::vector<ContentChunker::Chunk> chunksOfItem(std::int64_t item)
{
    std::vector<ContentChunker::Chunk> out;
    const auto &texts = corpus().texts;
    for (std::int64_t i = item * kChunksPerItem; i < std::min<std::int64_t>((item + 1) * kChunksPerItem, kChunks); ++i)
        out.push_back(ContentChunker::Chunk{texts[size_t(i)], ContentChunker::kPage, int(i % kChunksPerItem),
                                            int(i % kChunksPerItem)});
    return out;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

using bench::percentile;

sqlite3 *openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// An index in a fresh folder; the catalogue is an empty in-memory database,
// since neither saving nor searching reads it.
struct Library
{
    QTemporaryDir dir;
    db::DatabaseQueue catalog{QStringLiteral(":memory:")};
    std::shared_ptr<FTSDatabase> fts = std::make_shared<FTSDatabase>(dir.filePath(QStringLiteral("index")));
    std::unique_ptr<FTSIndexService> service = std::make_unique<FTSIndexService>(fts, catalog);
};

// --- saveChunks ------------------------------------------------------------------

void bareInsertAll(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO chunks (item_id, chunk_type, page_start, page_end, chunk_text, token_count, "
                       "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       -1, &stmt, nullptr);
    const std::int64_t items = (kChunks + kChunksPerItem - 1) / kChunksPerItem;
    for (std::int64_t item = 0; item < items; ++item) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const QByteArray id = itemIdOf(item * kChunksPerItem).toUtf8();
        for (const ContentChunker::Chunk &chunk : chunksOfItem(item)) {
            const QByteArray text = chunk.text.toUtf8();
            sqlite3_bind_text(stmt, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, "page", 4, SQLITE_STATIC);
            sqlite3_bind_int(stmt, 3, *chunk.pageStart);
            sqlite3_bind_int(stmt, 4, *chunk.pageEnd);
            sqlite3_bind_text(stmt, 5, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(stmt, 6, int(chunk.text.size() * 3 / 4));
            sqlite3_bind_text(stmt, 7, "2026-01-01T00:00:00.000Z", -1, SQLITE_STATIC);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(stmt);
}

void BM_SaveChunks_vsBareFTS5(benchmark::State &state)
{
    // One info line per saved item would swamp the output.
    QLoggingCategory::setFilterRules(QStringLiteral("*.fts.info=false"));
    (void)corpus();
    const std::int64_t items = (kChunks + kChunksPerItem - 1) / kChunksPerItem;
    double oursTotal = 0, bareTotal = 0;
    for (auto _ : state) {
        double ours = 0, bare = 0;
        {
            Library bareLibrary; // the same schema, filled with bare statements
            sqlite3 *db = openRaw(bareLibrary.fts->path());
            const auto t0 = Clock::now();
            bareInsertAll(db);
            bare = ms(Clock::now() - t0);
            sqlite3_close(db);
        }
        {
            Library library;
            const auto t0 = Clock::now();
            for (std::int64_t item = 0; item < items; ++item)
                library.service->saveChunks(itemIdOf(item * kChunksPerItem), chunksOfItem(item));
            ours = ms(Clock::now() - t0);
        }
        state.SetIterationTime(ours / 1000.0);
        oursTotal += ours;
        bareTotal += bare;
    }
    state.counters["ours_ms"] = oursTotal / double(state.iterations());
    state.counters["bare_ms"] = bareTotal / double(state.iterations());
    state.counters["ratio"] = oursTotal / bareTotal;
    state.SetItemsProcessed(state.iterations() * kChunks);
}

// --- search ------------------------------------------------------------------------

struct SearchCorpus
{
    Library library;
    sqlite3 *raw = nullptr;

    SearchCorpus()
    {
        std::vector<FTSChunk> records;
        records.reserve(size_t(kChunks));
        for (std::int64_t i = 0; i < kChunks; ++i) {
            FTSChunk c;
            c.itemId = itemIdOf(i);
            c.chunkType = ContentChunker::kPage;
            c.pageStart = c.pageEnd = int(i % kChunksPerItem);
            c.chunkText = corpus().texts[size_t(i)];
            c.tokenCount = 1;
            c.createdAt = QStringLiteral("2026-01-01T00:00:00.000Z");
            records.push_back(std::move(c));
        }
        (void)library.fts->insertChunks(records);
        raw = openRaw(library.fts->path());
    }
    ~SearchCorpus() { sqlite3_close(raw); }
};

SearchCorpus &searchCorpus()
{
    static SearchCorpus c;
    return c;
}

// The word whose share of chunks is closest to `share`.
QString wordWithShare(double share, int skip = 0)
{
    const auto &df = corpus().documentFrequency;
    std::vector<std::pair<double, int>> byDistance;
    for (int i = 0; i < kVocabulary; ++i) {
        if (df[size_t(i)] == 0)
            continue;
        byDistance.push_back({std::abs(double(df[size_t(i)]) / double(kChunks) - share), i});
    }
    std::sort(byDistance.begin(), byDistance.end());
    return corpus().vocabulary[size_t(byDistance[size_t(skip)].second)];
}

int bareSearch(sqlite3 *db, const QByteArray &match, int limit, bool withSnippet = false)
{
    const char *sql = withSnippet ? "SELECT rowid, bm25(chunks_fts), snippet(chunks_fts, 0, '', '', '...', 16) "
                                    "FROM chunks_fts WHERE chunks_fts MATCH ? ORDER BY rank LIMIT ?"
                                  : "SELECT rowid, bm25(chunks_fts) FROM chunks_fts WHERE chunks_fts MATCH ? "
                                    "ORDER BY bm25(chunks_fts) LIMIT ?";
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, match.constData(), int(match.size()), SQLITE_STATIC);
    sqlite3_bind_int(stmt, 2, limit);
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
        benchmark::DoNotOptimize(sqlite3_column_double(stmt, 1));
        if (withSnippet)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 2));
        ++rows;
    }
    sqlite3_finalize(stmt);
    return rows;
}

int bareHitCount(sqlite3 *db, const QByteArray &match)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM chunks_fts WHERE chunks_fts MATCH ?", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, match.constData(), int(match.size()), SQLITE_STATIC);
    int count = 0;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        count = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return count;
}

std::vector<FTSIndexService::SearchResult> serviceSearch(const FTSIndexService &service, const QString &query,
                                                         int limit)
{
    std::vector<FTSIndexService::SearchResult> out;
    QCoro::waitFor([](const FTSIndexService &s, QString q, int l,
                      std::vector<FTSIndexService::SearchResult> &o) -> QCoro::Task<void> {
        auto task = s.search(std::move(q), l, std::nullopt, false);
        o = co_await task;
    }(service, query, limit, out));
    return out;
}

// The floor under the service: an empty job sent to the worker pool and its
// end awaited the same way, so the service's figure can be read as the
// index's own time plus this hop.
void emptyHop()
{
    QCoro::waitFor([]() -> QCoro::Task<void> {
        auto work = QtConcurrent::run(workerPool(), [] {});
        co_await work;
    }());
}

// One shape: `query` as the user would type it. Ours and bare alternate
// within each iteration so both see the same cache state. "bare" is the
// plain ranked MATCH; "bare_snip" adds the snippets every search must make,
// which is most of the gap for queries with few hits.
void BM_Search_vsBareFTS5(benchmark::State &state, QString (*makeQuery)())
{
    SearchCorpus &c = searchCorpus();
    const QString query = makeQuery();
    const QByteArray match = FTSDatabase::buildMatchQuery(query).toUtf8();
    constexpr int kLimit = 10; // what the tool asks by default; one result per chunk

    std::vector<double> bare, bareSnip, index, service, hop;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(bareSearch(c.raw, match, kLimit));
        bare.push_back(ms(Clock::now() - t0));

        t0 = Clock::now();
        benchmark::DoNotOptimize(bareSearch(c.raw, match, kLimit, true));
        bareSnip.push_back(ms(Clock::now() - t0));

        t0 = Clock::now();
        benchmark::DoNotOptimize(c.library.fts->searchChunks(query, kLimit));
        index.push_back(ms(Clock::now() - t0));

        t0 = Clock::now();
        benchmark::DoNotOptimize(serviceSearch(*c.library.service, query, kLimit));
        service.push_back(ms(Clock::now() - t0));

        t0 = Clock::now();
        emptyHop();
        hop.push_back(ms(Clock::now() - t0));
    }
    const double bareMedian = percentile(bare, 0.5), bareP95 = percentile(bare, 0.95);
    state.counters["hits"] = bareHitCount(c.raw, match);
    state.counters["terms"] = double(match.count(" OR ") + (match.isEmpty() ? 0 : 1));
    state.counters["bare_med_ms"] = bareMedian;
    state.counters["bare_p95_ms"] = bareP95;
    state.counters["bare_snip_med_ms"] = percentile(bareSnip, 0.5);
    state.counters["index_med_ms"] = percentile(index, 0.5);
    state.counters["index_p95_ms"] = percentile(index, 0.95);
    state.counters["svc_med_ms"] = percentile(service, 0.5);
    state.counters["svc_p95_ms"] = percentile(service, 0.95);
    state.counters["hop_med_ms"] = percentile(hop, 0.5);
    state.counters["index_ratio_med"] = percentile(index, 0.5) / bareMedian;
    state.counters["index_ratio_p95"] = percentile(index, 0.95) / bareP95;
    state.counters["svc_ratio_med"] = percentile(service, 0.5) / bareMedian;
    state.counters["svc_ratio_p95"] = percentile(service, 0.95) / bareP95;
}

// Shares of chunks: rare about 0.05%, medium about 0.5%, common about 30%.
QString rare1() { return wordWithShare(0.0005); }
QString rare2() { return wordWithShare(0.0005) + " " + wordWithShare(0.0005, 1); }
QString rare3() { return wordWithShare(0.0005) + " " + wordWithShare(0.0005, 1) + " " + wordWithShare(0.0005, 2); }
QString medium1() { return wordWithShare(0.005); }
QString medium2() { return wordWithShare(0.005) + ", " + wordWithShare(0.005, 1) + "!"; }
QString medium3() { return wordWithShare(0.005) + " " + wordWithShare(0.005, 1) + " " + wordWithShare(0.005, 2); }
QString common1() { return wordWithShare(0.3); }
QString common2() { return wordWithShare(0.3) + " " + wordWithShare(0.2); }
QString common3() { return wordWithShare(0.3) + " " + wordWithShare(0.2) + " " + wordWithShare(0.1); }
QString prefix() { return wordWithShare(0.005).left(3); }
QString noHits() { return QStringLiteral("zzzzzzz"); }

// Long queries, by number of words: distinct words of about 0.2% of chunks
// each (Zipf rank 2,000 on), so the time goes to the number of OR'd terms
// rather than to the hits. The 5,000 words are 2,500 distinct ones, each
// twice (the second time in capitals), as a pasted page repeats its words;
// they are bounded to their first FTSDatabase::kMaxMatchTerms distinct
// words, the words_64 query.
QString lengthQuery(int count)
{
    constexpr int kFirstRank = 2000;
    constexpr int kDistinct = 2500;
    QStringList words;
    for (int i = 0; i < count; ++i) {
        const QString &w = corpus().vocabulary[size_t(kFirstRank + i % kDistinct)];
        words << (i < kDistinct ? w : w.toUpper());
    }
    return words.join(QLatin1Char(' '));
}

QString words8() { return lengthQuery(8); }
QString words64() { return lengthQuery(64); }
QString words5000() { return lengthQuery(5000); }

// --- chunking --------------------------------------------------------------------

QString markdownDocument()
{
    QString doc;
    const auto &texts = corpus().texts;
    for (size_t i = 0; doc.size() < bench::size(1 << 20, 64 << 10); ++i) {
        if (i % 8 == 0)
            doc += QStringLiteral("\n## Section %1\n\n").arg(i / 8);
        doc += texts[i % texts.size()] + QStringLiteral("\n\n");
    }
    return doc;
}

void BM_ChunkMarkdown(benchmark::State &state)
{
    const QString doc = markdownDocument();
    const qint64 bytes = doc.toUtf8().size();
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentChunker::chunkMarkdown(doc));
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ChunkPlainText(benchmark::State &state)
{
    QString doc = markdownDocument();
    const qint64 bytes = doc.toUtf8().size();
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentChunker::chunkPlainText(doc, ContentChunker::kPage, 0));
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ChunkPlainText_Accented(benchmark::State &state)
{
    // Text beyond U+0300 takes the grapheme-cluster road.
    QString doc = markdownDocument();
    doc.replace(QLatin1Char('e'), QString::fromUtf8("\u00e9"));
    doc.replace(QLatin1Char('a'), QString::fromUtf8("a\u0301"));
    const qint64 bytes = doc.toUtf8().size();
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentChunker::chunkPlainText(doc, ContentChunker::kPage, 0));
    state.SetBytesProcessed(state.iterations() * bytes);
}

const int kSearchIterations = int(bench::size(200, 5));

struct Registration
{
    Registration()
    {
        benchmark::RegisterBenchmark("BM_SaveChunks_vsBareFTS5", BM_SaveChunks_vsBareFTS5)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        const std::pair<const char *, QString (*)()> shapes[] = {
            {"rare_1", rare1},     {"rare_2", rare2},     {"rare_3", rare3},     {"medium_1", medium1},
            {"medium_2", medium2}, {"medium_3", medium3}, {"common_1", common1}, {"common_2", common2},
            {"common_3", common3}, {"prefix", prefix},    {"no_hits", noHits},
            {"words_8", words8},   {"words_64", words64}, {"words_5000", words5000},
        };
        for (const auto &[name, make] : shapes) {
            benchmark::RegisterBenchmark((std::string("BM_Search_vsBareFTS5/") + name).c_str(), BM_Search_vsBareFTS5,
                                         make)
                ->Iterations(kSearchIterations)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark("BM_ChunkMarkdown", BM_ChunkMarkdown)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ChunkPlainText", BM_ChunkPlainText)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ChunkPlainText_Accented", BM_ChunkPlainText_Accented)
            ->Unit(benchmark::kMillisecond);
    }
} registration;

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_SaveChunks_vsBareFTS5", "ratio", 1.2, "ours_ms", "bare_ms"));
VESK_BENCH_GOAL(ratio("BM_Search_vsBareFTS5", "index_ratio_med", 1.5, "index_med_ms", "bare_snip_med_ms"));
VESK_BENCH_GOAL(ratio("BM_Search_vsBareFTS5", "svc_ratio_med", 1.5, "svc_med_ms", "bare_snip_med_ms"));

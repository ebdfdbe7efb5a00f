// The Library settings pane's poll over a large library: 200,000 items with
// an indexable primary attachment and 2,000,000 chunks (a few thousand in a
// smoke run).
//   - PollCycle: one cycle of SearchIndexStatus (the counts on a worker over
//     the index the application holds); "main_stall_ms" is the longest time
//     the main thread's event loop went without a turn during the cycle.
//   - MainThreadRead: the same counts read on the calling thread, opening
//     the index afresh each time (what a pane reading on the main thread
//     would stall for).
//   - BareSQLite: the same three queries through the SQLite C API on fresh
//     connections, the baseline.
//   - BareWorkerStall: BareSQLite's queries on a plain thread while the main
//     loop ticks, measured like PollCycle: the stall a loaded machine gives
//     any event loop, for comparison with "main_stall_ms".
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/FTSDatabase.h"
#include "platform/db/DatabaseQueue.h"
#include "settings/SearchIndexStatus.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <thread>

using namespace vesk;

namespace {

const std::int64_t kItems = bench::size(200000, 200);
const std::int64_t kChunks = bench::size(2000000, 2000);

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        qFatal("%s: %s", sql, error ? error : "?");
    }
}

struct Library
{
    std::unique_ptr<CatalogDatabase> catalog;
    std::shared_ptr<FTSDatabase> index;
    QString folder;
};

// Items and attachments through the catalogue's own schema; chunks with the
// text-index triggers set aside, so the load is quick (only counts are read).
Library &library()
{
    static Library lib = [] {
        Library out;
        out.folder = QDir::homePath() + QStringLiteral("/Vesklore");
        out.catalog = std::make_unique<CatalogDatabase>();
        out.index = std::make_shared<FTSDatabase>(out.folder);
        out.catalog->dbQueue().inDatabase([&](db::Database &d) {
            sqlite3 *h = d.handle();
            exec(h, "BEGIN");
            sqlite3_stmt *item = nullptr;
            sqlite3_stmt *attachment = nullptr;
            sqlite3_prepare_v2(h,
                               "INSERT INTO items (id, user_id, storage_key, title, created_at, updated_at) "
                               "VALUES (?1, 'local', ?1, 'Item', '2026', '2026')",
                               -1, &item, nullptr);
            sqlite3_prepare_v2(h,
                               "INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, "
                               "is_primary, created_at, updated_at) VALUES ('a' || ?1, ?1, 'a' || ?1, 'f', ?2, 1, "
                               "'2026', '2026')",
                               -1, &attachment, nullptr);
            static const char *types[] = {"pdf", "html", "markdown", "link", "audio"};
            for (std::int64_t i = 0; i < kItems; ++i) {
                const QByteArray id = QByteArray::number(i);
                sqlite3_bind_text(item, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
                sqlite3_step(item);
                sqlite3_reset(item);
                sqlite3_bind_text(attachment, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(attachment, 2, types[i % 5], -1, SQLITE_STATIC);
                sqlite3_step(attachment);
                sqlite3_reset(attachment);
            }
            sqlite3_finalize(item);
            sqlite3_finalize(attachment);
            exec(h, "COMMIT");
        });
        out.index->dbQueue().inDatabase([&](db::Database &d) {
            sqlite3 *h = d.handle();
            QList<QByteArray> triggers;
            sqlite3_stmt *list = nullptr;
            sqlite3_prepare_v2(h, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'chunks'",
                               -1, &list, nullptr);
            QList<QByteArray> names;
            while (sqlite3_step(list) == SQLITE_ROW) {
                names << reinterpret_cast<const char *>(sqlite3_column_text(list, 0));
                triggers << reinterpret_cast<const char *>(sqlite3_column_text(list, 1));
            }
            sqlite3_finalize(list);
            exec(h, "BEGIN");
            for (const QByteArray &name : names)
                exec(h, ("DROP TRIGGER " + name).constData());
            sqlite3_stmt *chunk = nullptr;
            sqlite3_prepare_v2(h,
                               "INSERT INTO chunks (item_id, chunk_type, page_start, page_end, chunk_text, "
                               "created_at) VALUES (?1, 'page', 0, 0, 'x', '2026')",
                               -1, &chunk, nullptr);
            // Ten chunks per item over the first fifth of the items, then
            // the rest spread over the remaining ones.
            for (std::int64_t i = 0; i < kChunks; ++i) {
                const QByteArray id = QByteArray::number((i * 7919) % kItems);
                sqlite3_bind_text(chunk, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
                sqlite3_step(chunk);
                sqlite3_reset(chunk);
            }
            sqlite3_finalize(chunk);
            for (const QByteArray &sql : triggers)
                exec(h, sql.constData());
            exec(h, "COMMIT");
        });
        return out;
    }();
    return lib;
}

void PollCycle(benchmark::State &state)
{
    Library &lib = library();
    SearchIndexStatus status(&lib.catalog->dbQueue(), [index = lib.index] { return index; });
    status.setPollInterval(std::chrono::hours(1));
    double worstStall = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer sinceTurn;
        double stall = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            stall = std::max(stall, double(sinceTurn.nsecsElapsed()) / 1e6);
            sinceTurn.restart();
        });
        QObject::connect(&status, &SearchIndexStatus::cycleFinished, &loop, &QEventLoop::quit);
        sinceTurn.start();
        ticker.start();
        QElapsedTimer startCost;
        startCost.start();
        status.start();
        stall = std::max(stall, double(startCost.nsecsElapsed()) / 1e6);
        loop.exec();
        status.stop();
        worstStall = std::max(worstStall, stall);
        benchmark::DoNotOptimize(status.counts());
    }
    state.counters["main_stall_ms"] = worstStall;
    state.counters["chunks"] = double(status.counts().totalChunkCount);
    state.counters["items"] = double(status.counts().totalCount);
}
BENCHMARK(PollCycle)->Unit(benchmark::kMillisecond)->UseRealTime();

void MainThreadRead(benchmark::State &state)
{
    Library &lib = library();
    for (auto _ : state) {
        auto index = std::make_shared<FTSDatabase>(lib.folder);
        benchmark::DoNotOptimize(SearchIndexStatus::readCounts(index, nullptr, &lib.catalog->dbQueue()));
    }
}
BENCHMARK(MainThreadRead)->Unit(benchmark::kMillisecond)->UseRealTime();

std::int64_t bareCounts(const Library &lib)
{
    const QByteArray index = (lib.folder + QStringLiteral("/search.sqlite")).toUtf8();
    const QByteArray catalog = (lib.folder + QStringLiteral("/library.sqlite")).toUtf8();
    const QByteArray count = SearchIndexStatus::kIndexableItemsQuery.toUtf8();
    const auto scalar = [](const QByteArray &path, const char *sql) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        const std::int64_t value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return value;
    };
    return scalar(index, "SELECT COUNT(DISTINCT item_id) FROM chunks")
           + scalar(index, "SELECT COUNT(*) FROM chunks") + scalar(catalog, count.constData());
}

void BareSQLite(benchmark::State &state)
{
    Library &lib = library();
    for (auto _ : state)
        benchmark::DoNotOptimize(bareCounts(lib));
}
BENCHMARK(BareSQLite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BareWorkerStall(benchmark::State &state)
{
    Library &lib = library();
    double worstStall = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer sinceTurn;
        double stall = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            stall = std::max(stall, double(sinceTurn.nsecsElapsed()) / 1e6);
            sinceTurn.restart();
        });
        sinceTurn.start();
        ticker.start();
        std::thread worker([&] {
            benchmark::DoNotOptimize(bareCounts(lib));
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
        worstStall = std::max(worstStall, stall);
    }
    state.counters["main_stall_ms"] = worstStall;
}
BENCHMARK(BareWorkerStall)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(limit("PollCycle", "main_stall_ms", 16, "ms", "a frame at 60 Hz"));
VESK_BENCH_GOAL(pair("PollCycle", "BareSQLite", 1.5));

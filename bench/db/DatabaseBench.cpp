// The access layer against bare sqlite3 calls: one write of N rows, and a
// fetchAll of them. Each pair runs side by side so the layer's overhead
// (QVariant binding, row materialisation) reads off directly.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "platform/db/DatabaseQueue.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace vesk::db;

namespace {

// 10,000 rows, or 50 in a smoke run. Writers and rate counters share this count, so both sides of
// a pair handle the same number of rows.
const std::int64_t kRows = vesk::bench::size(10000, 50);

// id is an alias of SQLite's rowid, so the inserts leave it out and SQLite assigns it. The raw
// fetch reads SELECT * by position and depends on this column order.
const char *kCreate = "CREATE TABLE IF NOT EXISTS chunks (id INTEGER PRIMARY KEY, item_id TEXT NOT NULL, "
                      "page INTEGER, chunk_text TEXT NOT NULL)";

QString chunkText(std::int64_t i)
{
    return QStringLiteral("Chunk %1 of a document about neural networks and their training.").arg(i);
}

struct TempFile
{
    // Must stay above path, whose initialiser uses it. Its destructor deletes the folder with the
    // database inside.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("bench.sqlite"));
};

void layerInsert(DatabaseQueue &q)
{
    // Deleting first keeps the table at kRows rows however many iterations run; without it each
    // pass would write into a larger table.
    q.write([](Database &db) {
        db.execute(QStringLiteral("DELETE FROM chunks"));
        for (std::int64_t i = 0; i < kRows; ++i)
            db.execute(QStringLiteral("INSERT INTO chunks (item_id, page, chunk_text) VALUES (?, ?, ?)"),
                       {QStringLiteral("ITEM-%1").arg(i % 17), qint64(i), chunkText(i)});
    });
}

void rawInsert(sqlite3 *db)
{
    // One explicit transaction covers the delete and all the inserts; otherwise each insert would
    // commit on its own and the figure would mostly measure commits.
    sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM chunks;", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO chunks (item_id, page, chunk_text) VALUES (?, ?, ?)", -1, &stmt, nullptr);
    for (std::int64_t i = 0; i < kRows; ++i) {
        // Item ids repeat every 17 rows: row 20 gets ITEM-3. The UTF-8 conversion is part of the
        // timed work.
        const QByteArray item = QStringLiteral("ITEM-%1").arg(i % 17).toUtf8();
        const QByteArray text = chunkText(i).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as item and text are destroyed at the end
        // of each round.
        sqlite3_bind_text(stmt, 1, item.constData(), int(item.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 2, i);
        sqlite3_bind_text(stmt, 3, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        // A stepped statement must be reset before it takes new bindings; the next round then
        // overwrites all three.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_Insert_Layer(benchmark::State &state)
{
    // Declared before the queue so that it is destroyed after it, and the folder goes only once
    // the queue is gone.
    TempFile file;
    DatabaseQueue q(file.path);
    q.write([](Database &db) { db.execute(QString::fromLatin1(kCreate)); });
    for (auto _ : state)
        layerInsert(q);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Insert_RawSQLite(benchmark::State &state)
{
    TempFile file;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file.path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    for (auto _ : state)
        rawInsert(db);
    // Counts rows, not passes: 3 iterations of 10,000 rows report 30,000 items.
    state.SetItemsProcessed(state.iterations() * kRows);
    sqlite3_close_v2(db);
}

void BM_FetchAll_Layer(benchmark::State &state)
{
    TempFile file;
    DatabaseQueue q(file.path);
    q.write([](Database &db) { db.execute(QString::fromLatin1(kCreate)); });
    layerInsert(q);
    for (auto _ : state) {
        auto rows = q.read([](Database &db) { return db.fetchAll(QStringLiteral("SELECT * FROM chunks")); });
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Fields follow the column order, since rows are built by position. The strings own their text
// because SQLite's column pointers don't outlive the next step.
struct RawChunk
{
    qint64 id;
    QString itemId;
    qint64 page;
    QString text;
};

void BM_FetchAll_RawSQLite(benchmark::State &state)
{
    TempFile file;
    {
        // The inner scope destroys the queue before the raw connection opens the same file.
        DatabaseQueue q(file.path);
        q.write([](Database &db) { db.execute(QString::fromLatin1(kCreate)); });
        layerInsert(q);
    }
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file.path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM chunks", -1, &stmt, nullptr);
    for (auto _ : state) {
        std::vector<RawChunk> rows;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            rows.push_back({sqlite3_column_int64(stmt, 0),
                            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)),
                                              sqlite3_column_bytes(stmt, 1)),
                            sqlite3_column_int64(stmt, 2),
                            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3)),
                                              sqlite3_column_bytes(stmt, 3))});
        }
        // Rewinds the statement so the next iteration starts at the first row, and ends the read
        // before COMMIT.
        sqlite3_reset(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
}

} // namespace

BENCHMARK(BM_Insert_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_RawSQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchAll_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchAll_RawSQLite)->Unit(benchmark::kMillisecond);

// The goals judged beside the figures.
VESK_BENCH_GOAL(pair("BM_Insert_Layer", "BM_Insert_RawSQLite", 1.5));
// With a raw fetch of 10 ms, the layer may take up to 15 ms.
VESK_BENCH_GOAL(pair("BM_FetchAll_Layer", "BM_FetchAll_RawSQLite", 1.5));

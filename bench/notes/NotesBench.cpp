// The notes of one item with 5,000 notes (500 in a smoke run):
//   load   a notes model made over the catalogue (the item's id and cite
//          key, then every note as a Note), against bare sqlite3 calls
//          reading the same two queries into the same values;
//   group  the list's groups (Pinned, then one per month) of those notes.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "notes/NotesViewModel.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace vesk;

namespace {

// Measures loading and grouping the notes of one item in a catalogue that the first benchmark to
// run builds and the others reuse. The model benchmark goes through NotesViewModel, and the raw
// one opens the same database file read-only and fills the same Note fields by hand. Both find the
// item by this storage key, so it must match the key stored on the inserted item. Every benchmark
// calls library() before touching the database, because that call creates the file.
const QString kKey = QStringLiteral("BENCHKEY");

// Members are destroyed in reverse order, so the catalogue goes before the temporary folder that
// holds its files.
struct Library
{
    QTemporaryDir home;
    std::unique_ptr<CatalogDatabase> catalog;
    qint64 notes = 0;
};

// The static local is filled once, on the first call, so the cost of the inserts stays out of the
// timed loops. Both environment variables are set before the catalogue is constructed, so that
// paths taken from them fall inside the temporary folder.
Library &library()
{
    static Library lib = [] {
        Library l;
        qputenv("HOME", l.home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (l.home.path() + QStringLiteral("/.config")).toUtf8());
        l.catalog = std::make_unique<CatalogDatabase>();
        l.notes = bench::size(5000, 500);
        const QString item = CatalogDatabase::newIdText();
        l.catalog->dbQueue().write([&](db::Database &db) {
            ItemRecord r;
            r.id = item;
            r.userId = QStringLiteral("local");
            r.storageKey = kKey;
            r.title = QStringLiteral("Bench");
            r.citeKey = QStringLiteral("bench2026");
            r.syncStatus = QStringLiteral("local");
            r.processingStatus = QStringLiteral("none");
            r.createdAt = r.updatedAt = CatalogDatabase::nowText();
            db.insert(r);
            const QDateTime start(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
            for (qint64 i = 0; i < l.notes; ++i) {
                NoteRecord n;
                n.id = CatalogDatabase::newIdText();
                n.userId = QStringLiteral("local");
                n.itemId = item;
                n.title = QStringLiteral("Note %1 about attention").arg(i);
                // Every hundredth note is pinned: 50 of 5,000, or 5 of 500.
                n.isPinned = i % 100 == 0;
                // Notes are seven hours apart, which spreads them over many month groups. Note
                // 4,999 falls 34,993 hours after the start, on 29 December 2023, so the full set
                // covers 48 months.
                n.createdAt = n.updatedAt = CatalogDatabase::formatDate(start.addSecs(i * 3600 * 7));
                db.insert(n);
            }
        });
        return l;
    }();
    return lib;
}

void BM_NotesLoad_Model(benchmark::State &state)
{
    Library &lib = library();
    for (auto _ : state) {
        // A new model each iteration makes the whole load part of the time.
        NotesViewModel model(nullptr, NoteService(*lib.catalog), kKey);
        benchmark::DoNotOptimize(model.notes().size());
    }
    state.SetItemsProcessed(state.iterations() * lib.notes);
}

// Copies the text out at once, because SQLite's pointer is good only until the statement is
// stepped or reset. A NULL column gives a null string. Columns count from 0, while bound
// parameters count from 1.
QString column(sqlite3_stmt *stmt, int i)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)), sqlite3_column_bytes(stmt, i));
}

void BM_NotesLoad_RawSQLite(benchmark::State &state)
{
    Library &lib = library();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(CatalogDatabase::databasePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *item = nullptr;
    sqlite3_stmt *notes = nullptr;
    // Both statements are compiled once, outside the loop, then reset and bound again in each
    // iteration.
    sqlite3_prepare_v2(db, "SELECT id, cite_key FROM items WHERE storage_key = ? LIMIT 1", -1, &item, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM notes WHERE item_id = ? ORDER BY is_pinned DESC, updated_at DESC", -1, &notes,
                       nullptr);
    const QByteArray key = kKey.toUtf8();
    for (auto _ : state) {
        sqlite3_bind_text(item, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        QByteArray itemId;
        if (sqlite3_step(item) == SQLITE_ROW)
            itemId = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(item, 0)), sqlite3_column_bytes(item, 0));
        const QString cite = column(item, 1);
        benchmark::DoNotOptimize(cite.size());
        sqlite3_reset(item);
        sqlite3_bind_text(notes, 1, itemId.constData(), int(itemId.size()), SQLITE_TRANSIENT);
        QList<Note> out;
        while (sqlite3_step(notes) == SQLITE_ROW) {
            Note n;
            n.id = QUuid::fromString(column(notes, 0));
            // SELECT * makes these indexes depend on the column order of the notes table.
            n.title = column(notes, 3);
            n.isPinned = sqlite3_column_int(notes, 4) != 0;
            n.createdAt = QDateTime::fromString(column(notes, 5), Qt::ISODateWithMs);
            n.updatedAt = QDateTime::fromString(column(notes, 6), Qt::ISODateWithMs);
            out.append(n);
        }
        sqlite3_reset(notes);
        benchmark::DoNotOptimize(out.size());
    }
    sqlite3_finalize(item);
    sqlite3_finalize(notes);
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations() * lib.notes);
}

void BM_NotesGroup(benchmark::State &state)
{
    Library &lib = library();
    // The model is loaded before the loop, so only the grouping is timed.
    NotesViewModel model(nullptr, NoteService(*lib.catalog), kKey);
    for (auto _ : state) {
        const QList<NoteGroup> groups = model.groupedNotes();
        benchmark::DoNotOptimize(groups.size());
    }
    state.SetItemsProcessed(state.iterations() * lib.notes);
}

} // namespace

BENCHMARK(BM_NotesLoad_Model)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotesLoad_RawSQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotesGroup)->Unit(benchmark::kMillisecond);

// The goals judged beside the figures.
VESK_BENCH_GOAL(pair("BM_NotesLoad_Model", "BM_NotesLoad_RawSQLite", 1.5));

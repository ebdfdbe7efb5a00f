// The tag list with item counts that the sidebar's tags mode rebuilds
// after a tag is written: LibraryStore::tagOptionsWithCounts() from a store
// that has cached nothing (so it reads the property list too; a revision
// that wrote no tag table keeps what it read), set against the
// SQLite C API reading the same rows into plain structs and sorting them
// the same way (the ratio is the store's overhead).
//
// 5,000 tags and 10,000 items (300 and 600 in a smoke run), none or three
// tags an item, one item in twenty in the Bin. Figures: store_ms, capi_ms and
// store/capi, per call. The sidebar counts with countTagOptionsLater(),
// beside the main thread: "main_ms" is what that costs the main thread (the
// call and the landing, not the wait between), against the 16 ms of a frame;
// "later_ms" is the wall time from the call to the landing.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/model/PropertyDefinition.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

using namespace vesk;

namespace tag_counts_bench {

const std::int64_t kTags = bench::size(5000, 300);
const std::int64_t kItems = bench::size(10000, 600);

struct Library
{
    QTemporaryDir home;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<CatalogDatabase> catalog;
    std::unique_ptr<LibraryStore> store;
};

// One library per number of tags an item holds, for the whole run.
Library &library(int tagsPerItem)
{
    static std::map<int, std::unique_ptr<Library>> libraries;
    std::unique_ptr<Library> &slot = libraries[tagsPerItem];
    if (!slot) {
        slot = std::make_unique<Library>();
        Library *lib = slot.get();
        qputenv("HOME", QFile::encodeName(lib->home.path()));
        lib->preferences = std::make_unique<Preferences>(lib->home.filePath(QStringLiteral("prefs.conf")));
        lib->catalog = std::make_unique<CatalogDatabase>();
        const QString tagsId = CatalogDatabase::uuidText(PropertyDefinition::tagsId);
        const QString now = CatalogDatabase::nowText();
        lib->catalog->dbQueue().write([&](db::Database &db) {
            QStringList tags;
            for (std::int64_t t = 0; t < kTags; ++t) {
                tags.append(CatalogDatabase::newIdText());
                db.execute(QStringLiteral("INSERT INTO property_options (id, property_id, name, color_hex, position) "
                                          "VALUES (?, ?, ?, '64B5F6', ?)"),
                           {tags.back(), tagsId, QStringLiteral("Topic %1/Part %2").arg(t % 97).arg(t), qint64(t)});
            }
            for (std::int64_t i = 0; i < kItems; ++i) {
                const QString id = CatalogDatabase::newIdText();
                db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, created_at, updated_at, "
                                          "deleted_at) VALUES (?, 'local', ?, ?, ?, ?, ?)"),
                           {id, QStringLiteral("I%1").arg(i, 7, 10, QLatin1Char('0')), QStringLiteral("Paper %1").arg(i), now,
                            now, i % 20 == 0 ? QVariant(now) : QVariant()});
                for (int k = 0; k < tagsPerItem; ++k)
                    db.execute(QStringLiteral("INSERT INTO item_property_values (id, item_id, property_id, option_id) "
                                              "VALUES (?, ?, ?, ?)"),
                               {CatalogDatabase::newIdText(), id, tagsId, tags.at(int((i * 7 + k * 1237) % kTags))});
            }
        });
        LibraryStore::Options options;
        options.preferences = lib->preferences.get();
        lib->store = std::make_unique<LibraryStore>(*lib->catalog, std::move(options));
    }
    return *slot;
}

// This thread's processor time: on a busy machine a steadier figure than
// the wall clock, which also counts the time spent waiting for a processor.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct PlainTag
{
    QString id, name, color;
    qint64 position = 0;
    qint64 count = 0;
};

QString columnText(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// The same answer from the C API: the tags property, its options in order
// with the number of items not in the Bin holding each, most used first.
std::vector<PlainTag> cAPITagCounts(sqlite3 *db)
{
    std::vector<PlainTag> tags;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "WITH tags AS (SELECT id FROM properties WHERE name = 'Tags' AND is_system = 1), "
                       "counts AS (SELECT v.option_id AS option_id, COUNT(DISTINCT v.item_id) AS n "
                       "  FROM item_property_values v JOIN items i ON i.id = v.item_id "
                       "  WHERE v.property_id IN tags AND v.option_id IS NOT NULL AND i.deleted_at IS NULL "
                       "  GROUP BY v.option_id) "
                       "SELECT o.id, o.name, o.color_hex, o.position, COALESCE(counts.n, 0) FROM property_options o "
                       "LEFT JOIN counts ON counts.option_id = o.id WHERE o.property_id IN tags ORDER BY o.position",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        tags.push_back(PlainTag{columnText(stmt, 0), columnText(stmt, 1), columnText(stmt, 2), sqlite3_column_int64(stmt, 3),
                                sqlite3_column_int64(stmt, 4)});
    sqlite3_finalize(stmt);
    std::stable_sort(tags.begin(), tags.end(), [](const PlainTag &a, const PlainTag &b) { return a.count > b.count; });
    return tags;
}

void BM_TagOptionsWithCounts(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    double storeSeconds = 0, cAPISeconds = 0, storeCPU = 0, cAPICPU = 0, mainCPU = 0, laterSeconds = 0;
    std::size_t laterCount = 0;
    std::size_t storeCount = 0, cAPICount = 0;
    qint64 storeTotal = 0, cAPITotal = 0;
    int turn = 0;
    for (auto _ : state) {
        double call = 0;
        // Taking turns at going first, the store's each time with nothing
        // cached, as after a write to the tags.
        for (int k = 0; k < 2; ++k) {
            LibraryStore::Options options;
            options.preferences = lib.preferences.get();
            lib.store = std::make_unique<LibraryStore>(*lib.catalog, std::move(options));
            QElapsedTimer timer;
            timer.start();
            const double cpu = threadSeconds();
            if ((turn + k) % 2 == 0) {
                const QList<LibraryStore::TagCount> counts = lib.store->tagOptionsWithCounts();
                call = double(timer.nsecsElapsed()) / 1e9;
                storeSeconds += call;
                storeCPU += threadSeconds() - cpu;
                storeCount = std::size_t(counts.size());
                storeTotal = 0;
                for (const LibraryStore::TagCount &c : counts)
                    storeTotal += c.count;
            } else {
                const std::vector<PlainTag> tags =
                    lib.catalog->dbQueue().read([](db::Database &db) { return cAPITagCounts(db.handle()); });
                cAPISeconds += double(timer.nsecsElapsed()) / 1e9;
                cAPICPU += threadSeconds() - cpu;
                cAPICount = tags.size();
                cAPITotal = 0;
                for (const PlainTag &t : tags)
                    cAPITotal += t.count;
            }
        }
        ++turn;
        state.SetIterationTime(call);
        {
            // The sidebar's path, nothing cached either.
            LibraryStore::Options options;
            options.preferences = lib.preferences.get();
            lib.store = std::make_unique<LibraryStore>(*lib.catalog, std::move(options));
            // The main thread's processor time from the call to the landing:
            // it sleeps in the event loop while the worker counts.
            QObject receiver;
            QEventLoop wait;
            QElapsedTimer wall;
            wall.start();
            const double cpu = threadSeconds();
            lib.store->countTagOptionsLater(&receiver, [&](const QList<LibraryStore::TagCount> &counts) {
                laterCount = std::size_t(counts.size());
                wait.quit();
            });
            wait.exec(); // never answered inside the call
            mainCPU += threadSeconds() - cpu;
            laterSeconds += double(wall.nsecsElapsed()) / 1e9;
        }
    }
    if (storeCount != std::size_t(kTags) || storeCount != cAPICount || storeTotal != cAPITotal || laterCount != storeCount)
        state.SkipWithError("the store and the C API did not count the same tags");
    const double n = double(state.iterations());
    state.counters["tags"] = double(kTags);
    state.counters["items"] = double(kItems);
    state.counters["store_ms"] = storeSeconds * 1000 / n;
    state.counters["capi_ms"] = cAPISeconds * 1000 / n;
    state.counters["store/capi"] = cAPISeconds > 0 ? storeSeconds / cAPISeconds : 0;
    state.counters["store_cpu_ms"] = storeCPU * 1000 / n;
    state.counters["capi_cpu_ms"] = cAPICPU * 1000 / n;
    state.counters["main_ms"] = mainCPU * 1000 / n;
    state.counters["later_ms"] = laterSeconds * 1000 / n;
}

} // namespace tag_counts_bench

// Without values (the sidebar benchmark's library) and with three tags an
// item.
BENCHMARK(tag_counts_bench::BM_TagOptionsWithCounts)
    ->Arg(0)
    ->Arg(3)
    ->Iterations(vesk::bench::size(20, 2))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("tag_counts_bench::BM_TagOptionsWithCounts", "store/capi", 1.5, "store_ms", "capi_ms"));
VESK_BENCH_GOAL(limit("tag_counts_bench::BM_TagOptionsWithCounts", "main_ms", 16, "ms", "a frame at 60 Hz"));

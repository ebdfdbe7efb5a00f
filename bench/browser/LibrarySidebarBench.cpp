// The library sidebar on the offscreen platform over 5,000 tags (up to six
// levels) and 1,000 collections (300 and 60 in a smoke run):
//   rebuild   one catalogue write and the revision it makes, until the
//             sidebar's visible tree area is rebuilt, against the bare work
//             of a full read: the collection list read with fetchCollections,
//             the tag options with their counts read by a store with no
//             cache, and the tag tree built with TagNode::buildTree; best of
//             three each ("vs_bare", target 1.3 or less, and "ms", target
//             under 16). Collections mode after an item is filed in a
//             collection; tags mode after an item is tagged (the store
//             re-reads the counts, not the 5,000 options nor the
//             collections) and after a tag is renamed ("renamed": every
//             list read again);
//   scroll    the expanded tag tree a page at a time: the frame time of
//             each step ("p95_ms", target under 16).
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "app/AppState.h"
#include "browser/TagNode.h"
#include "browser/views/LibrarySidebarView.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "platform/db/DatabaseQueue.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

using namespace vesk;

namespace {

using bench::percentile;

const QString itemId = QStringLiteral("0AB1E7C0-0000-4000-8000-000000000001");

void fill(CatalogDatabase &catalog, std::int64_t tags, std::int64_t collections)
{
    const QString now = CatalogDatabase::nowText();
    const QString tagsId = PropertyDefinition::tagsId.toString(QUuid::WithoutBraces).toUpper();
    const char *words[] = {"Physics", "Biology", "Methods", "Reading", "Thesis", "Review", "Data", "Theory"};
    catalog.dbQueue().write([&](db::Database &db) {
        for (std::int64_t i = 0; i < tags; ++i) {
            QStringList path;
            const int depth = 1 + int(i % 6);
            for (int level = 0; level < depth; ++level)
                path << QStringLiteral("%1 %2").arg(QLatin1String(words[(i / (level + 1)) % 8])).arg((i >> level) % 7);
            PropertyOptionRecord r;
            r.id = CatalogDatabase::newIdText();
            r.propertyId = tagsId;
            r.name = path.join(QLatin1Char('/'));
            r.colorHex = QStringLiteral("64B5F6");
            r.position = i;
            db.insert(r);
        }
        QStringList ids;
        for (std::int64_t i = 0; i < collections; ++i) {
            CollectionRecord r;
            r.id = CatalogDatabase::newIdText();
            r.userId = QStringLiteral("local");
            r.name = QStringLiteral("Collection %1").arg(i);
            r.icon = QStringLiteral("folder.fill");
            r.sortOrder = i;
            if (i % 4 != 0 && !ids.isEmpty())
                r.parentId = ids.at(int((i / 4) % ids.size()));
            r.createdAt = now;
            r.updatedAt = now;
            LibraryStore::insertCollectionRecord(db, r);
            if (i % 4 == 0)
                ids << r.id;
        }
        // One item for the writes the revisions make.
        db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, created_at, updated_at) "
                                  "VALUES (?, 'local', 'I0000001', 'Paper', ?, ?)"),
                   {itemId, now, now});
    });
}

// `prepare` runs before each timing, untimed.
double bestOf3(const std::function<void()> &work, const std::function<void()> &prepare = {})
{
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void BM_LibrarySidebar(benchmark::State &state)
{
    const std::int64_t tags = bench::size(5000, 300);
    const std::int64_t collections = bench::size(1000, 60);
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    AppState app;
    app.startServices();
    fill(*app.catalog(), tags, collections);
    LibraryStore &store = *app.libraryStore()->store();
    store.invalidateCaches();

    LibrarySidebarView sidebar(&app);
    sidebar.resize(280, 800);
    sidebar.show();
    QCoreApplication::processEvents();

    const QString tagsId = PropertyDefinition::tagsId.toString(QUuid::WithoutBraces).toUpper();
    const QString firstTag = app.catalog()->dbQueue().read([](db::Database &db) {
        return db.fetchScalar(QStringLiteral("SELECT id FROM property_options ORDER BY position LIMIT 1"))->toString();
    });
    const QString firstCollection = app.catalog()->dbQueue().read([](db::Database &db) {
        return db.fetchScalar(QStringLiteral("SELECT id FROM collections WHERE name = 'Collection 0'"))->toString();
    });
    // The writes, each undone by the next, made on the catalogue's queue
    // (as imports and the store's operations make them) before the timing:
    // the timing starts at the revision they announce, not at the disk.
    bool filed = false, tagged = false, renamed = false;
    const auto write = [&](const QString &sql, const QVariantList &args) {
        app.catalog()->dbQueue().write([&](db::Database &db) { db.execute(sql, args); });
    };
    const auto fileItem = [&] {
        if (filed)
            write(QStringLiteral("DELETE FROM collection_items WHERE item_id = ?"), {itemId});
        else
            write(QStringLiteral("INSERT INTO collection_items (collection_id, item_id, created_at) VALUES (?, ?, ?)"),
                  {firstCollection, itemId, CatalogDatabase::nowText()});
        filed = !filed;
    };
    const auto tagItem = [&] {
        if (tagged)
            write(QStringLiteral("DELETE FROM item_property_values WHERE item_id = ?"), {itemId});
        else
            write(QStringLiteral("INSERT INTO item_property_values (id, item_id, property_id, option_id) "
                                 "VALUES (?, ?, ?, ?)"),
                  {CatalogDatabase::newIdText(), itemId, tagsId, firstTag});
        tagged = !tagged;
    };
    const auto renameTag = [&] {
        write(QStringLiteral("UPDATE property_options SET name = ? WHERE id = ?"),
              {renamed ? QStringLiteral("Renamed/One") : QStringLiteral("Renamed/Two"), firstTag});
        renamed = !renamed;
    };
    // The store announces a revision's lists once per burst, from the event
    // loop: the timing runs until that notice has rebuilt the sidebar.
    bool rebuilt = false;
    QObject::connect(&store, &LibraryStore::listsChanged, &sidebar, [&] { rebuilt = true; });
    const auto revision = [&] {
        rebuilt = false;
        store.invalidateCaches();
        while (!rebuilt)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        sidebar.repaint();
    };

    for (auto _ : state) {
        // The bare work of a full read: the collection list, the tag
        // options with their counts from a store that has cached nothing,
        // and one tree build.
        const double bare = bestOf3([&] {
            QList<PDFCollection> list;
            app.catalog()->dbQueue().read([&](db::Database &db) { list = LibraryStore::fetchCollections(db); });
            LibraryStore uncached(*app.catalog());
            QList<std::pair<PropertyOption, qint64>> options;
            for (const LibraryStore::TagCount &t : uncached.tagOptionsWithCounts())
                options.append({t.option, t.count});
            const auto forest = TagNode::buildTree(options);
            benchmark::DoNotOptimize(forest.size() + size_t(list.size()));
        });
        const double collectionsMode = bestOf3(revision, fileItem);
        sidebar.setSidebarMode(LibrarySidebarMode::tags);
        QCoreApplication::processEvents();
        const double tagsMode = bestOf3(revision, tagItem);
        const double tagsRenamed = bestOf3(revision, renameTag);

        auto *area = sidebar.findChild<QScrollArea *>(QStringLiteral("sidebar_tags_area"));
        std::vector<double> frames;
        if (area) {
            QScrollBar *bar = area->verticalScrollBar();
            for (int v = 0; v <= bar->maximum() && frames.size() < 400; v += bar->pageStep()) {
                QElapsedTimer t;
                t.start();
                bar->setValue(v);
                sidebar.repaint();
                frames.push_back(t.nsecsElapsed() / 1e6);
            }
        }
        state.counters["tags"] = double(tags);
        state.counters["collections"] = double(collections);
        state.counters["bare_ms"] = bare;
        state.counters["rebuild_collections_ms"] = collectionsMode;
        state.counters["rebuild_collections_vs_bare"] = collectionsMode / std::max(bare, 1e-3);
        state.counters["rebuild_tags_ms"] = tagsMode;
        state.counters["rebuild_tags_vs_bare"] = tagsMode / std::max(bare, 1e-3);
        state.counters["rebuild_tags_renamed_ms"] = tagsRenamed;
        state.counters["rebuild_tags_renamed_vs_bare"] = tagsRenamed / std::max(bare, 1e-3);
        state.counters["scroll_p95_ms"] = percentile(frames, 0.95);
        state.counters["scroll_frames"] = double(frames.size());
        sidebar.setSidebarMode(LibrarySidebarMode::collections);
    }
}

BENCHMARK(BM_LibrarySidebar)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_LibrarySidebar", "rebuild_collections_vs_bare", 1.3, "rebuild_collections_ms", "bare_ms"));
VESK_BENCH_GOAL(ratio("BM_LibrarySidebar", "rebuild_tags_vs_bare", 1.3, "rebuild_tags_ms", "bare_ms"));
VESK_BENCH_GOAL(ratio("BM_LibrarySidebar", "rebuild_tags_renamed_vs_bare", 1.3, "rebuild_tags_renamed_ms", "bare_ms"));
VESK_BENCH_GOAL(limit("BM_LibrarySidebar", "rebuild_collections_ms", 16, "ms", "a frame at 60 Hz"));
VESK_BENCH_GOAL(limit("BM_LibrarySidebar", "rebuild_tags_ms", 16, "ms", "a frame at 60 Hz"));
VESK_BENCH_GOAL(limit("BM_LibrarySidebar", "scroll_p95_ms", 16, "ms", "a frame at 60 Hz"));

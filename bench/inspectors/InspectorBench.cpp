// The item inspectors on the offscreen platform:
//   menu     the Tags "+" menu over 5,000 options three levels deep (300 in
//            a smoke run): filling it from the property and opening it,
//            then opening one submenu, against a bare QMenu holding the
//            same entries (its tree built beforehand, submenus filled when
//            they open); best of five each ("vs_bare", target 1.5 or less);
//            ("menu_first_ms": the first opening, which builds the tree);
//   rebuild  the library inspector of an item with 200 values (40 in a smoke
//            run) after one store write: the store's fresh copy handed over
//            and the panel repainted ("rebuild_ms", target under 16), beside
//            the write and the store's re-reads of the item and the property
//            definitions themselves ("bare_write_read_ms").
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "app/AppState.h"
#include "browser/TagNode.h"
#include "browser/views/LibraryItemInspector.h"
#include "browser/views/PropertyOptionAssignmentMenuItems.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/store/LibraryStore.h"
#include "platform/db/DatabaseQueue.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

using namespace vesk;

namespace {

double bestOf(int runs, const std::function<void()> &work)
{
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void addOptions(CatalogDatabase &catalog, std::int64_t count)
{
    const QString tagsId = PropertyDefinition::tagsId.toString(QUuid::WithoutBraces).toUpper();
    catalog.dbQueue().write([&](db::Database &db) {
        for (std::int64_t i = 0; i < count; ++i) {
            PropertyOptionRecord r;
            r.id = CatalogDatabase::newIdText();
            r.propertyId = tagsId;
            r.name = QStringLiteral("Area %1/Topic %2/Tag %3").arg(i % 10).arg((i / 10) % 10).arg(i);
            r.colorHex = QStringLiteral("64B5F6");
            r.position = i;
            db.insert(r);
        }
    });
}

QString addItem(CatalogDatabase &catalog)
{
    const QString id = CatalogDatabase::newIdText();
    const QString now = CatalogDatabase::nowText();
    catalog.dbQueue().write([&](db::Database &db) {
        db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, created_at, updated_at) "
                                  "VALUES (?, 'local', ?, 'Bench', 'Ann Roe', ?, ?)"),
                   {id, CatalogDatabase::generateStorageKey(), now, now});
    });
    return id;
}

void openAndClose(QMenu &menu)
{
    menu.popup(QPoint(10, 10));
    QCoreApplication::processEvents();
    menu.repaint();
    menu.hide();
}

// A plain QMenu of the same tree: titles only, levels filled on opening.
void fillBare(QMenu *menu, const std::vector<TagNode> &nodes)
{
    for (const TagNode &node : nodes) {
        if (node.children.empty()) {
            menu->addAction(node.name);
            continue;
        }
        QMenu *sub = menu->addMenu(node.name);
        const std::vector<TagNode> *children = &node.children;
        QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, children] {
            if (sub->isEmpty())
                fillBare(sub, *children);
        });
    }
}

void BM_Inspectors(benchmark::State &state)
{
    const std::int64_t options = bench::size(5000, 300);
    const std::int64_t values = bench::size(200, 40);
    AppState app;
    app.startServices();
    LibraryStore &store = *app.libraryItemStore();
    addOptions(*app.catalog(), options);
    const QString itemId = addItem(*app.catalog());
    store.invalidateCaches();
    const PropertyDefinition tags = *store.tagsProperty();
    const QUuid id = QUuid::fromString(itemId);
    for (std::int64_t i = 0; i < values; ++i)
        store.setItemSelectValue(id, tags, tags.options.at(i).id);
    const LibraryItem item = *store.item(id);

    for (auto _ : state) {
        const auto openFirstSubmenu = [](QMenu &menu) {
            for (QAction *a : menu.actions())
                if (a->menu()) {
                    openAndClose(*a->menu());
                    break;
                }
        };
        const auto cold = [&] {
            QMenu menu;
            PropertyOptionAssignmentMenuItems::fill(&menu, item, tags, &store);
            openAndClose(menu);
        };
        QElapsedTimer coldTimer;
        coldTimer.start();
        cold(); // the first opening builds the option tree
        const double first = coldTimer.nsecsElapsed() / 1e6;
        const double ours = bestOf(5, [&] {
            QMenu menu;
            PropertyOptionAssignmentMenuItems::fill(&menu, item, tags, &store);
            openAndClose(menu);
            openFirstSubmenu(menu);
        });
        QList<std::pair<PropertyOption, qint64>> pairs;
        for (const PropertyOption &o : tags.options)
            pairs.append({o, 0});
        const std::vector<TagNode> tree = TagNode::buildTree(pairs);
        const double bare = bestOf(5, [&] {
            QMenu menu;
            fillBare(&menu, tree);
            openAndClose(menu);
            openFirstSubmenu(menu);
        });

        app.setLibraryDetailTab(LibraryDetailTab::metadata);
        LibraryItemInspector panel(item, &app);
        panel.resize(420, 900);
        panel.show();
        QCoreApplication::processEvents();
        std::int64_t next = values;
        // The write itself, then the rebuild the new revision asks for.
        double rebuild = 1e18, writeAndRebuild = 1e18;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            store.setItemSelectValue(id, tags, tags.options.at(next++ % options).id);
            // The store's own re-reads after the write (once per revision,
            // whoever asks first): the item and the property definitions.
            const LibraryItem fresh = *store.item(id);
            benchmark::DoNotOptimize(store.properties());
            const qint64 written = t.nsecsElapsed();
            panel.setItem(fresh);
            panel.repaint();
            rebuild = std::min(rebuild, (t.nsecsElapsed() - written) / 1e6);
            writeAndRebuild = std::min(writeAndRebuild, t.nsecsElapsed() / 1e6);
        }
        const double bareWrite = bestOf(5, [&] {
            store.setItemSelectValue(id, tags, tags.options.at(next++ % options).id);
            benchmark::DoNotOptimize(store.item(id));
            benchmark::DoNotOptimize(store.properties());
        });

        state.counters["options"] = double(options);
        state.counters["values"] = double(values);
        state.counters["menu_ms"] = ours;
        state.counters["menu_first_ms"] = first;
        state.counters["menu_bare_ms"] = bare;
        state.counters["menu_vs_bare"] = ours / std::max(bare, 1e-3);
        state.counters["rebuild_ms"] = rebuild;
        state.counters["write_and_rebuild_ms"] = writeAndRebuild;
        state.counters["bare_write_read_ms"] = bareWrite;
    }
}

BENCHMARK(BM_Inspectors)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_Inspectors", "menu_vs_bare", 1.5, "menu_ms", "menu_bare_ms"));
VESK_BENCH_GOAL(limit("BM_Inspectors", "rebuild_ms", 16, "ms", "a frame at 60 Hz"));

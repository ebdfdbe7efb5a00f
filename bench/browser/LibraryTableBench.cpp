// The library table on the offscreen platform at 1280 x 800 over 100,000
// items with one to three attachments each (300 in a smoke run), in one
// run against a bare QTreeView over a minimal model serving the same
// precomputed strings:
//   first_paint   the model set and the first frame painted, best of
//                 three each ("vs_bare", target 1.5 or less);
//   scroll        a page at a time from the top: the frame time of each
//                 step (scroll + paint), "p95_ms" (target under 16) and
//                 "median_vs_bare" (target 1.5 or less);
//   select_all    Select All until the application's selection holds
//                 every item ("ms", printed);
//   row_edit      one title change until the table shows it, against
//                 filteredItemList alone after the same change, best of three
//                 each ("vs_filtered", target 1.3 or less).
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "app/AppState.h"
#include "browser/views/LibraryTableModel.h"
#include "browser/views/LibraryTableView.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "platform/db/DatabaseQueue.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <vector>

using namespace vesk;

namespace {

using bench::percentile;

void fillCatalogue(CatalogDatabase &catalog, std::int64_t count)
{
    const char *words[] = {"Neural", "Quantum", "Protein", "Climate", "Graph", "Sparse", "Bayesian", "Ocean"};
    const QString now = CatalogDatabase::nowText();
    catalog.dbQueue().write([&](db::Database &db) {
        for (std::int64_t i = 0; i < count; ++i) {
            const QString id = CatalogDatabase::newIdText();
            const QString itemKey = QStringLiteral("I%1").arg(i, 7, 10, QLatin1Char('0'));
            const QString title = QStringLiteral("%1 %2 methods, part %3")
                                      .arg(QLatin1String(words[i % 8]), QLatin1String(words[(i / 8) % 8]))
                                      .arg(i);
            db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, created_at, updated_at) "
                                      "VALUES (?, 'local', ?, ?, ?, ?, ?)"),
                       {id, itemKey, title, QStringLiteral("Author %1").arg(i % 977), now, now});
            const int attachments = 1 + int(i % 3);
            for (int a = 0; a < attachments; ++a)
                db.execute(QStringLiteral("INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, "
                                          "file_size, is_primary, created_at, updated_at) VALUES (?, ?, ?, ?, 'pdf', ?, ?, ?, ?)"),
                           {CatalogDatabase::newIdText(), id, QStringLiteral("A%1%2").arg(i, 6, 10, QLatin1Char('0')).arg(a),
                            QStringLiteral("paper%1-%2.pdf").arg(i).arg(a), qint64(1000 + i * 37), a == 0 ? 1 : 0, now, now});
        }
    });
}

// The bare model: the same three strings per row, made beforehand.
class BareModel final : public QAbstractTableModel
{
public:
    std::vector<std::array<QString, 3>> rows;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return rows[size_t(index.row())][size_t(index.column())];
    }
    void reset(std::vector<std::array<QString, 3>> next)
    {
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }
};

void showExposed(QWidget &widget)
{
    widget.resize(1280, 800);
    widget.show();
    QElapsedTimer wait;
    wait.start();
    while ((!widget.windowHandle() || !widget.windowHandle()->isExposed()) && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

std::vector<double> scrollFrames(QTreeView &view)
{
    std::vector<double> frames;
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    const int steps = int(std::min<std::int64_t>(bench::size(400, 20), bar->maximum() / std::max(1, bar->pageStep()) + 1));
    for (int i = 0; i < steps; ++i) {
        QElapsedTimer t;
        t.start();
        bar->setValue(bar->value() + bar->pageStep());
        view.viewport()->repaint();
        frames.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return frames;
}

void BM_LibraryTable(benchmark::State &state)
{
    const std::int64_t count = bench::size(100000, 300);
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    AppState app;
    app.startServices();
    fillCatalogue(*app.catalog(), count);
    LibraryStore &store = *app.libraryStore()->store();
    store.invalidateCaches();
    store.setSelectedCollectionId(PDFCollection::allItemsId);
    const LibraryItemList items = store.filteredItemList();

    for (auto _ : state) {
        // Bare: the strings made beforehand, then reset and paint.
        std::vector<std::array<QString, 3>> strings;
        strings.reserve(size_t(items.size()));
        const QLocale locale;
        for (const LibraryItem &item : items)
            strings.push_back({item.title, item.author, locale.toString(item.dateAdded.toLocalTime().date(), QLocale::ShortFormat)});
        BareModel bareModel;
        QTreeView bare;
        bare.setUniformRowHeights(true);
        bare.setModel(&bareModel);
        showExposed(bare);
        bareModel.reset(strings); // warm: fonts and glyphs
        bare.viewport()->repaint();
        // First paints interleaved, the best of three each, so a busy
        // machine weighs on both alike.
        QElapsedTimer t;
        double bareFirst = 1e18, ourFirst = 1e18;
        LibraryTableView table(&app);
        showExposed(table);
        table.tree()->viewport()->repaint(); // warm: fonts, glyphs and symbols
        for (int round = 0; round < 3; ++round) {
            std::vector<std::array<QString, 3>> copy = strings;
            bareModel.reset({});
            bare.viewport()->repaint();
            t.start();
            bareModel.reset(std::move(copy));
            bare.viewport()->repaint();
            bareFirst = std::min(bareFirst, double(t.nsecsElapsed()) / 1e6);

            table.model()->setItems(LibraryItemList(), {});
            table.tree()->viewport()->repaint();
            t.restart();
            table.model()->setItems(items, {});
            table.tree()->viewport()->repaint();
            ourFirst = std::min(ourFirst, double(t.nsecsElapsed()) / 1e6);
        }
        const std::vector<double> bareFrames = scrollFrames(bare);
        const std::vector<double> ourFrames = scrollFrames(*table.tree());

        t.restart();
        table.tree()->selectAll();
        const double selectAll = double(t.nsecsElapsed()) / 1e6;
        if (app.selectedLibraryItemIDs().size() != items.size())
            state.SkipWithError("Select All did not select every item");
        table.tree()->clearSelection();

        // One title change: the table back in step, against filteredItemList
        // alone after the same change; interleaved, the best of three each,
        // so a busy machine weighs on both alike.
        table.flushRebuild();
        double ourEdit = 1e18, filteredOnly = 1e18;
        for (int round = 0; round < 3; ++round) {
            store.updateTitle(items.front(), QStringLiteral("Edited title %1").arg(round));
            t.restart();
            table.flushRebuild();
            ourEdit = std::min(ourEdit, double(t.nsecsElapsed()) / 1e6);
            store.updateTitle(items.front(), QStringLiteral("Edited again %1").arg(round));
            t.restart();
            const LibraryItemList again = store.filteredItemList();
            filteredOnly = std::min(filteredOnly, double(t.nsecsElapsed()) / 1e6);
            benchmark::DoNotOptimize(again.size());
            table.flushRebuild();
        }

        state.counters["items"] = double(count);
        state.counters["first_paint_ms"] = ourFirst;
        state.counters["first_paint_bare_ms"] = bareFirst;
        state.counters["first_paint_vs_bare"] = ourFirst / std::max(bareFirst, 1e-3);
        state.counters["scroll_p95_ms"] = percentile(ourFrames, 0.95);
        state.counters["scroll_median_ms"] = percentile(ourFrames, 0.5);
        state.counters["scroll_bare_median_ms"] = percentile(bareFrames, 0.5);
        state.counters["scroll_median_vs_bare"] = percentile(ourFrames, 0.5) / std::max(percentile(bareFrames, 0.5), 1e-3);
        state.counters["select_all_ms"] = selectAll;
        state.counters["row_edit_ms"] = ourEdit;
        state.counters["filtered_items_ms"] = filteredOnly;
        state.counters["row_edit_vs_filtered"] = ourEdit / std::max(filteredOnly, 1e-3);
    }
}
BENCHMARK(BM_LibraryTable)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_LibraryTable", "first_paint_vs_bare", 1.5, "first_paint_ms", "first_paint_bare_ms"));
VESK_BENCH_GOAL(ratio("BM_LibraryTable", "scroll_median_vs_bare", 1.5, "scroll_median_ms", "scroll_bare_median_ms"));
VESK_BENCH_GOAL(limit("BM_LibraryTable", "scroll_p95_ms", 16, "ms", "a frame at 60 Hz"));
VESK_BENCH_GOAL(ratio("BM_LibraryTable", "row_edit_vs_filtered", 1.3, "row_edit_ms", "filtered_items_ms"));

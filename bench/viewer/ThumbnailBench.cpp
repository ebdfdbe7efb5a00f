// The left sidebars on the offscreen platform, over generated
// text-and-figure PDFs (500 pages for the grid, 1,000 for the cache and
// the find; 6 in a smoke run):
//   thumbnail_scroll      the thumbnail grid 240 wide and 800 high scrolled
//                         from the top to the bottom at 1,500 px/s in 16 ms
//                         frames: the main thread's time per frame (scroll +
//                         paint), "median_ms" (target under 4) and "p99_ms"
//                         (target under 12), with "cpu_*" by the thread's
//                         own processor time;
//   thumbnail_throughput  every page's thumbnail at the grid's size through
//                         the cache (queued on its workers, handed to the
//                         main thread) against bare MuPDF rendering the
//                         same pixmaps on as many threads, each with its own
//                         context and document ("vs_bare"), and against the
//                         PDF layer's own render of them on as many threads
//                         from private copies ("vs_layer", target 1.5 or
//                         less); "layer_kept_ms" is that render holding
//                         every image to the end as the cache does
//                         ("vs_layer_kept"), "layer_shared_ms" that render
//                         from copies that share the process's MuPDF
//                         context (its store, glyph cache and locks), and
//                         "main_cpu_ms" the main thread's processor time
//                         while the cache works;
//   thumbnail_cache_peak  a full scroll of 1,000 pages, every step painted
//                         complete: the cache's peak bytes against its
//                         budget ("peak_over_budget", 1 or less);
//   tab_images_peak       a tab's PDF view (1280 x 800, device pixel ratio
//                         2) and its thumbnail grid scrolled together over
//                         1,000 pages, every step of both painted complete:
//                         the tab's one image cache, tiles and thumbnails,
//                         its peak bytes against its budget
//                         ("peak_over_budget", 1 or less); and, as figures,
//                         the growth of resident memory from the first
//                         screen to the end against the budget plus 64 MiB
//                         ("rss_growth_over_allowance"; it holds the
//                         thumbnail workers' private copies of the file
//                         too, each with MuPDF's store of its own);
//   find_first_rows       a find for a word on every line of 1,000 pages:
//                         from Return to the first rows of the list painted
//                         ("first_rows_ms", target under 100), and the
//                         whole find ("complete_ms").

#include "BenchGoals.h"
#include "BenchSupport.h"
#include "TestPDFBuilder.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/PageImageCache.h"
#include "viewer/PDFRenderingService.h"
#include "viewer/ThumbnailCache.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/views/VeskloreView.h"
#include "viewer/views/sidebars/SearchSidebarView.h"
#include "viewer/views/sidebars/ThumbnailSidebarView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <mupdf/fitz.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

using namespace vesk;

namespace {

QString thumbnailBenchPDF(int pages)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("thumbs-%1.pdf").arg(pages));
    if (QFile::exists(file))
        return file;
    pdf::test::TestPDF spec;
    for (int page = 0; page < pages; ++page) {
        pdf::test::TestPage p;
        for (int line = 0; line < 30; ++line)
            p.texts.push_back(pdf::test::TestText{
                QPointF(56, 760 - line * 14.0),
                QStringLiteral("%1.%2 The attention models are trained on the common corpus.").arg(page).arg(line), 10});
        p.extraContent = "0.2 0.4 0.8 rg 72 120 220 160 re f 0.9 0.5 0.1 rg 320 120 200 90 re f "
                         "0 0 0 RG 1 w 72 100 m 540 100 l S\n";
        spec.pages.push_back(p);
    }
    pdf::test::writePDF(file, spec);
    return file;
}

struct OpenTab
{
    std::unique_ptr<VeskloreDocument> document;
    DocumentViewModel *model = nullptr;
};

OpenTab openTab(const QString &file)
{
    OpenTab tab;
    tab.document = std::make_unique<VeskloreDocument>();
    tab.document->readFromFile(file);
    tab.model = tab.document->documentViewModel();
    return tab;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

using bench::percentile;

// One frame painted the way the screen would: into an opaque image.
void paintFrame(QWidget *viewport)
{
    static QImage frame;
    if (frame.size() != viewport->size())
        frame = QImage(viewport->size(), QImage::Format_RGB32);
    viewport->render(&frame, QPoint(), QRegion(), QWidget::RenderFlags());
}

bool paintUntilComplete(ThumbnailSidebarView &view, int seconds = 60)
{
    QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        const int before = view.paintCount();
        paintFrame(view.viewport());
        if (view.paintCount() > before && view.missingImagesAtLastPaint() == 0)
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return false;
}

void BM_ThumbnailScroll(benchmark::State &state)
{
    OpenTab tab = openTab(thumbnailBenchPDF(int(bench::size(500, 6))));
    ThumbnailSidebarView view(tab.model, ThumbnailSidebarView::cacheFor(tab.model),
                              ThumbnailSidebarView::organizerFor(tab.model));
    view.resize(240, 800);
    view.show();
    paintUntilComplete(view);
    std::vector<double> frames, cpuFrames;
    constexpr int stepPx = 24; // 1,500 px/s at 16 ms a frame
    for (auto _ : state) {
        QScrollBar *bar = view.verticalScrollBar();
        bar->setValue(0);
        while (bar->value() < bar->maximum()) {
            QElapsedTimer step;
            step.start();
            QElapsedTimer frameClock;
            frameClock.start();
            const double cpuStart = threadCpuMs();
            bar->setValue(bar->value() + stepPx);
            paintFrame(view.viewport());
            cpuFrames.push_back(threadCpuMs() - cpuStart);
            frames.push_back(frameClock.nsecsElapsed() / 1e6);
            // The rest of the frame goes to the event loop (finished thumbnails).
            while (step.elapsed() < 16)
                QCoreApplication::processEvents(QEventLoop::AllEvents, int(16 - step.elapsed()));
        }
    }
    state.counters["frames"] = double(frames.size());
    state.counters["median_ms"] = percentile(frames, 0.5);
    state.counters["p99_ms"] = percentile(frames, 0.99);
    state.counters["cpu_median_ms"] = percentile(cpuFrames, 0.5);
    state.counters["cpu_p99_ms"] = percentile(cpuFrames, 0.99);
}
BENCHMARK(BM_ThumbnailScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

// Bare MuPDF: each thread its own context and document, pages shared out
// by a counter, each page drawn fitted into the key's side at its ratio.
double bareRenderMs(const QString &file, const std::vector<ThumbnailKey> &keys, int threads)
{
    const QByteArray name = QFile::encodeName(file);
    std::atomic<size_t> next{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
            fz_register_document_handlers(ctx);
            fz_document *doc = nullptr;
            fz_var(doc);
            fz_try(ctx)
            {
                doc = fz_open_document(ctx, name.constData());
                for (size_t i = next++; i < keys.size(); i = next++) {
                    const ThumbnailKey &k = keys[i];
                    fz_page *page = fz_load_page(ctx, doc, k.page);
                    const fz_rect box = fz_bound_page(ctx, page);
                    const float w = box.x1 - box.x0, h = box.y1 - box.y0;
                    const float scale = std::min(k.side / w, k.side / h) * float(k.ratioKey) / 100.0f;
                    fz_pixmap *pix = fz_new_pixmap_from_page(ctx, page, fz_scale(scale, scale), fz_device_rgb(ctx), 0);
                    benchmark::DoNotOptimize(pix);
                    fz_drop_pixmap(ctx, pix);
                    fz_drop_page(ctx, page);
                }
            }
            fz_always(ctx) { fz_drop_document(ctx, doc); }
            fz_catch(ctx) {}
            fz_drop_context(ctx);
        });
    }
    for (auto &w : workers)
        w.join();
    return timer.nsecsElapsed() / 1e6;
}

// The PDF layer alone on as many threads, each with its own read-only copy
// of the file: the same thumbnails without queue, cache or main thread.
// With `keep`, each thread holds its images to the end, as the cache holds
// every thumbnail: fresh memory for each image, where dropping them lets
// the allocator hand the same warm memory back for the next one.
double layerRenderMs(const QString &file, const std::vector<ThumbnailKey> &keys, int threads,
                     pdf::PDFOpenMode mode, bool keep = false)
{
    std::atomic<size_t> next{0};
    std::vector<std::vector<QImage>> kept(static_cast<size_t>(threads));
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            auto copy = pdf::PDFDocument::open(file, mode);
            for (size_t i = next++; i < keys.size(); i = next++) {
                const ThumbnailKey &k = keys[i];
                if (auto page = copy->page(k.page)) {
                    QImage image = PDFRenderingService::thumbnail(*page, k.side, k.ratioKey / 100.0).image;
                    benchmark::DoNotOptimize(image);
                    if (keep)
                        kept[size_t(t)].push_back(std::move(image));
                }
            }
        });
    }
    for (auto &w : workers)
        w.join();
    return timer.nsecsElapsed() / 1e6;
}

void BM_ThumbnailThroughput(benchmark::State &state)
{
    const QString file = thumbnailBenchPDF(int(bench::size(500, 6)));
    double ours = 0, bare = 0, layer = 0, layerKept = 0, layerShared = 0, mainCpu = 0;
    int threads = 0;
    size_t count = 0;
    for (auto _ : state) {
        OpenTab tab = openTab(file);
        // The keys the grid asks for at 240 wide.
        ThumbnailSidebarView view(tab.model, nullptr, nullptr);
        view.resize(240, 800);
        view.show();
        std::vector<ThumbnailKey> keys;
        for (int page = 0; page < tab.model->pageCount(); ++page)
            keys.push_back(view.keyFor(page));
        count = keys.size();

        ThumbnailCache cache;
        cache.setBudgetBytes(qint64(1) << 40);
        threads = cache.pool()->maxThreadCount();
        bare += bareRenderMs(file, keys, threads);
        layer += layerRenderMs(file, keys, threads, pdf::PDFOpenMode::readOnlyPrivate);
        layerKept += layerRenderMs(file, keys, threads, pdf::PDFOpenMode::readOnlyPrivate, true);
        layerShared += layerRenderMs(file, keys, threads, pdf::PDFOpenMode::readOnly);

        // The main thread sleeps until the workers deliver, as the
        // application's event loop does: polling would take a processor
        // from the workers.
        size_t ready = 0;
        QEventLoop loop;
        QObject::connect(&cache, &ThumbnailCache::thumbnailReady, &loop, [&] {
            if (++ready == keys.size())
                loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        cache.setDocument(tab.document->pdfDocument());
        for (const ThumbnailKey &k : keys)
            cache.request(k);
        if (ready < keys.size())
            loop.exec();
        ours += timer.nsecsElapsed() / 1e6;
        mainCpu += threadCpuMs() - cpuStart;
        if (ready < keys.size())
            state.SkipWithError("thumbnails never completed");
    }
    state.counters["thumbnails"] = double(count);
    state.counters["threads"] = threads;
    state.counters["ours_ms"] = ours / double(state.iterations());
    state.counters["bare_ms"] = bare / double(state.iterations());
    state.counters["layer_ms"] = layer / double(state.iterations());
    state.counters["layer_kept_ms"] = layerKept / double(state.iterations());
    state.counters["layer_shared_ms"] = layerShared / double(state.iterations());
    state.counters["main_cpu_ms"] = mainCpu / double(state.iterations());
    // Against bare MuPDF, each thread with a context of its own (no shared
    // store, so no allocation lock), and against the PDF layer's own render
    // on as many threads (target: 1.5 or less).
    state.counters["vs_bare"] = bare > 0 ? ours / bare : 0;
    state.counters["vs_layer"] = layer > 0 ? ours / layer : 0;
    state.counters["vs_layer_kept"] = layerKept > 0 ? ours / layerKept : 0;
}
BENCHMARK(BM_ThumbnailThroughput)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ThumbnailCachePeak(benchmark::State &state)
{
    OpenTab tab = openTab(thumbnailBenchPDF(int(bench::size(1000, 6))));
    for (auto _ : state) {
        ThumbnailCache *cache = ThumbnailSidebarView::cacheFor(tab.model);
        ThumbnailSidebarView view(tab.model, cache, ThumbnailSidebarView::organizerFor(tab.model));
        view.resize(240, 800);
        view.show();
        paintUntilComplete(view);
        QScrollBar *bar = view.verticalScrollBar();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + 400);
            paintUntilComplete(view);
        }
        state.counters["peak_mib"] = cache->peakCachedBytes() / 1048576.0;
        state.counters["budget_mib"] = cache->budgetBytes() / 1048576.0;
        state.counters["peak_over_budget"] = double(cache->peakCachedBytes()) / double(cache->budgetBytes());
    }
}
BENCHMARK(BM_ThumbnailCachePeak)->Unit(benchmark::kMillisecond)->Iterations(1);

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

bool paintUntilComplete(VeskloreView &view, int seconds = 60)
{
    QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        const int before = view.paintCount();
        paintFrame(view.viewport());
        if (view.paintCount() > before && view.missingTilesAtLastPaint() == 0)
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return false;
}

void BM_TabImagesPeak(benchmark::State &state)
{
    for (auto _ : state) {
        OpenTab tab = openTab(thumbnailBenchPDF(int(bench::size(1000, 6))));
        // The view as the tab's host sets it up: the tab's image cache,
        // and the thumbnails on its workers.
        VeskloreView pages;
        pages.setImageCache(tab.model->pageImages());
        pages.setDevicePixelRatioOverride(2);
        pages.resize(1280, 800);
        pages.show();
        pages.setDocument(tab.document->pdfDocument());
        ThumbnailCache *thumbnails = ThumbnailSidebarView::cacheFor(tab.model);
        thumbnails->setPool(pages.renderer()->pool());
        ThumbnailSidebarView grid(tab.model, thumbnails, ThumbnailSidebarView::organizerFor(tab.model));
        grid.resize(240, 800);
        grid.show();
        QDeadlineTimer sized(60000);
        while (!pages.pageSizesLoaded() && !sized.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        paintUntilComplete(pages);
        paintUntilComplete(grid);
        const double opened = residentMiB();
        QScrollBar *pageBar = pages.verticalScrollBar();
        QScrollBar *gridBar = grid.verticalScrollBar();
        while (pageBar->value() < pageBar->maximum() || gridBar->value() < gridBar->maximum()) {
            pageBar->setValue(pageBar->value() + 400);
            // The grid keeps pace with the pages.
            const double along = double(pageBar->value()) / std::max(1, pageBar->maximum());
            gridBar->setValue(std::max(gridBar->value() + 1, int(along * gridBar->maximum())));
            paintUntilComplete(pages);
            paintUntilComplete(grid);
        }
        const double scrolled = residentMiB();
        PageImageCache *images = tab.model->pageImages();
        const double budgetMiB = images->budgetBytes() / 1048576.0;
        state.counters["peak_mib"] = images->peakCachedBytes() / 1048576.0;
        state.counters["budget_mib"] = budgetMiB;
        state.counters["peak_over_budget"] = double(images->peakCachedBytes()) / double(images->budgetBytes());
        state.counters["thumbnail_mib"] = images->cachedBytes(PageImageKind::thumbnail) / 1048576.0;
        state.counters["tile_mib"] = images->cachedBytes(PageImageKind::tile) / 1048576.0;
        state.counters["rss_open_mib"] = opened;
        state.counters["rss_scrolled_mib"] = scrolled;
        state.counters["rss_growth_over_allowance"] = (scrolled - opened) / (budgetMiB + 64.0);
    }
}
BENCHMARK(BM_TabImagesPeak)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FindFirstRows(benchmark::State &state)
{
    const QString file = thumbnailBenchPDF(int(bench::size(1000, 6)));
    double first = 0, batch = 0, complete = 0;
    int matches = 0;
    for (auto _ : state) {
        OpenTab tab = openTab(file);
        SearchSidebarView view(tab.model);
        view.resize(240, 800);
        view.show();
        view.field()->setText(QStringLiteral("common"));
        QElapsedTimer timer;
        timer.start();
        view.performSearch();
        QDeadlineTimer deadline(120000);
        while (view.results()->rowCount() == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        batch += timer.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents(); // the list lays out its first batch
        paintFrame(view.resultsList()->viewport());
        first += timer.nsecsElapsed() / 1e6;
        while (tab.model->viewer()->isSearching() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        complete += timer.nsecsElapsed() / 1e6;
        matches = view.results()->rowCount();
    }
    state.counters["matches"] = matches;
    state.counters["first_rows_ms"] = first / double(state.iterations());
    // Of which the viewer's first batch of matches reaching the main thread.
    state.counters["first_batch_ms"] = batch / double(state.iterations());
    state.counters["complete_ms"] = complete / double(state.iterations());
}
BENCHMARK(BM_FindFirstRows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(limit("BM_ThumbnailScroll", "median_ms", 4, "ms", "a quarter frame"));
VESK_BENCH_GOAL(limit("BM_ThumbnailScroll", "p99_ms", 12, "ms", "three quarters of a frame"));
VESK_BENCH_GOAL(ratio("BM_ThumbnailThroughput", "vs_layer", 1.5, "ours_ms", "layer_ms"));
VESK_BENCH_GOAL(ratio("BM_ThumbnailCachePeak", "peak_over_budget", 1.0, "peak_mib", "budget_mib", "MiB"));
VESK_BENCH_GOAL(ratio("BM_TabImagesPeak", "peak_over_budget", 1.0, "peak_mib", "budget_mib", "MiB"));
VESK_BENCH_GOAL(limit("BM_FindFirstRows", "first_rows_ms", 100, "ms", "a tenth of a second"));

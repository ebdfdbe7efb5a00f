// The PDF view on the offscreen platform at 1280 x 800, device pixel
// ratio 1 and 2, on generated text-and-figure PDFs (500 pages for opening
// and scrolling, 1,000 for the cache; 4 in a smoke run):
//   open_to_first_paint  PDFDocument::open, the view's document, and the
//                        first page's visible tiles all painted into a
//                        frame (painted as the view is shown and as tiles
//                        land, events waited for), against
//                        PDFDocument::open plus rendering that area of the
//                        first page and painting it into a frame
//                        ("vs_bare", target 1.3 or less);
//   scroll               from the top at 3,000 px/s in 16 ms steps (1,500
//                        frames, 24 s of scrolling, or to the bottom): the
//                        main thread's time per frame (scroll + paint),
//                        "median_ms" (target under 4) and "p99_ms" (target
//                        under 12) by the wall clock, "cpu_median_ms" and
//                        "cpu_p99_ms" by the thread's own processor time;
//                        at zoom 1 and 2 and in two-up. Frames are painted
//                        into an image of the view's device pixel ratio;
//                        beside them "copy_floor_median_ms": the frame's
//                        pixels copied alone, the floor of a whole frame;
//   zoom_first_frame     a step from 1.0 to 2.0 with all tiles at 1.0:
//                        the first frame, drawn from scaled tiles
//                        ("frame_ms", target 16 or less);
//   cache_peak           a full scroll of 1,000 pages: the tile cache's
//                        peak bytes against its budget ("peak_over_budget",
//                        1 or less), and the growth of resident memory
//                        from the open view to the end of the scroll
//                        against the budget plus 64 MiB
//                        ("rss_growth_over_allowance", 1 or less);
//   tile_throughput      the tiles of the first 24 pages through the
//                        renderer against MuPDF's own display lists
//                        rendering them on as many threads ("vs_bare",
//                        1.25 or less).

#include "BenchGoals.h"
#include "BenchSupport.h"
#include "TestPDFBuilder.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/views/PDFTileRenderer.h"
#include "viewer/views/VeskloreView.h"

#include <benchmark/benchmark.h>

#include <mupdf/fitz.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace vesk;

namespace {

QString pdfViewBenchPDF(int pages)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("view-%1.pdf").arg(pages));
    if (QFile::exists(file))
        return file;
    pdf::test::TestPDF spec;
    for (int page = 0; page < pages; ++page) {
        pdf::test::TestPage p;
        for (int line = 0; line < 30; ++line)
            p.texts.push_back(pdf::test::TestText{
                QPointF(56, 760 - line * 14.0),
                QStringLiteral("%1.%2 The dominant sequence transduction models are based on attention.").arg(page).arg(line),
                10});
        p.extraContent = "0.2 0.4 0.8 rg 72 120 220 160 re f 0.9 0.5 0.1 rg 320 120 200 90 re f "
                         "0 0 0 RG 1 w 72 100 m 540 100 l S\n";
        spec.pages.push_back(p);
    }
    pdf::test::writePDF(file, spec);
    return file;
}

// One frame of the view, painted the way a screen of the view's device
// pixel ratio paints it: into an image of that ratio, so tiles are drawn
// one to one as on such a screen (the offscreen platform's own surface has
// ratio 1, where tiles of ratio 2 would be scaled down on every frame).
void paintFrame(VeskloreView &view)
{
    const double dpr = view.deviceScale() / view.scaleFactor();
    static QImage frame;
    const QSize size = view.viewport()->size() * dpr;
    if (frame.size() != size || frame.devicePixelRatio() != dpr) {
        frame = QImage(size, QImage::Format_RGB32); // an opaque window's surface
        frame.setDevicePixelRatio(dpr);
    }
    view.viewport()->render(&frame, QPoint(), QRegion(), QWidget::RenderFlags());
}

// Paints until the view has every tile it needs.
bool paintUntilComplete(VeskloreView &view, int seconds = 60)
{
    QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        const int before = view.paintCount();
        paintFrame(view);
        if (view.paintCount() > before && view.missingTilesAtLastPaint() == 0)
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return false;
}

// Holds back the view's paints of its own window: the offscreen platform's
// surface has ratio 1, where tiles of ratio 2 would be scaled down, and the
// benchmark's frames stand in for those paints.
class NoWindowPaints final : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose;
    }
};

// The screen's side of a first paint: a frame when the view is shown and
// one each time finished tiles land, as a window's paints come, until a
// frame has every tile. Events are waited for, not polled.
bool paintAsTilesLand(VeskloreView &view, int seconds = 60)
{
    bool landed = true; // the frame of the view being shown
    const QMetaObject::Connection connection =
        QObject::connect(view.renderer(), &PDFTileRenderer::tileReady, &view, [&landed] { landed = true; });
    QTimer wake; // so the deadline is seen
    wake.start(100);
    QDeadlineTimer deadline(seconds * 1000);
    bool complete = false;
    while (!complete && !deadline.hasExpired()) {
        if (std::exchange(landed, false)) {
            paintFrame(view);
            complete = view.missingTilesAtLastPaint() == 0;
        }
        if (!complete)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QObject::disconnect(connection);
    return complete;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

using bench::percentile;

// The bare side: MuPDF through the PDF layer opening the file and
// rendering the first page's visible area at the view's device scale, then
// the image put on a frame of the window's size as a bare window's paint
// puts it there (its background, the image over it): the reader waits for
// pixels on screen, and ours are timed to its frame painted.
void bareOpenAndRender(const QString &file, double dpr)
{
    auto doc = pdf::PDFDocument::open(file);
    auto page = doc->page(0);
    const double scale = (1280 - 2.0 * VeskloreView::pageGap) / page->bounds().width() * dpr;
    pdf::PDFRenderOptions options;
    options.scale = scale;
    options.region = QRectF(0, page->bounds().height() - 800 / scale * dpr, page->bounds().width(), 800 / scale * dpr);
    const QImage image = page->render(options);
    static QImage frame;
    const QSize size = QSize(1280, 800) * dpr;
    if (frame.size() != size)
        frame = QImage(size, QImage::Format_RGB32);
    QPainter p(&frame);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(frame.rect(), QColor(0xe8, 0xe8, 0xe8));
    p.drawImage(QPoint(int(VeskloreView::pageGap * dpr), int(VeskloreView::pageGap * dpr)), image);
}

// Ours: the view opening the file; the milliseconds up to its first full
// paint (closing the view is not opening), or -1 if it never completes.
double viewOpenAndPaintMs(const QString &file, double dpr)
{
    QElapsedTimer timer;
    timer.start();
    VeskloreView view;
    NoWindowPaints noWindowPaints;
    view.installEventFilter(&noWindowPaints);
    view.setDevicePixelRatioOverride(dpr);
    view.resize(1280, 800);
    view.show();
    view.windowHandle()->installEventFilter(&noWindowPaints);
    view.setDocument(pdf::PDFDocument::open(file));
    if (!paintAsTilesLand(view))
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

void BM_OpenToFirstPaint(benchmark::State &state)
{
    const double dpr = double(state.range(0));
    const QString file = pdfViewBenchPDF(int(bench::size(500, 4)));
    // One untimed round of each side first: the process's one-off costs
    // (the first widget shown and painted, the frame image's first touch,
    // MuPDF's first context and fonts) are no part of opening a document,
    // and the bare side has no counterpart for the view's.
    bareOpenAndRender(file, dpr);
    if (viewOpenAndPaintMs(file, dpr) < 0)
        state.SkipWithError("tiles never completed");
    double ours = 0, bare = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bareOpenAndRender(file, dpr);
        bare += timer.nsecsElapsed() / 1e6;
        const double ms = viewOpenAndPaintMs(file, dpr);
        if (ms < 0)
            state.SkipWithError("tiles never completed");
        ours += std::max(0.0, ms);
    }
    state.counters["ours_ms"] = ours / double(state.iterations());
    state.counters["bare_ms"] = bare / double(state.iterations());
    state.counters["vs_bare"] = bare > 0 ? ours / bare : 0;
}
BENCHMARK(BM_OpenToFirstPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor under a frame painted whole: its device pixels copied a
// tile's row (1 KiB) at a time into an opaque image, from memory as large
// as the tile cache's budget, walking on by one scroll step per frame as
// the view's tiles do, and nothing else drawn. The milliseconds of each
// frame.
std::vector<double> bareFrameCopyMs(QSize deviceSize, int stepRows, int frames, qint64 poolBytes)
{
    constexpr qsizetype piece = PDFTileRenderer::tileSize * 4;
    QImage frame(deviceSize, QImage::Format_RGB32);
    std::vector<uchar> pool(std::size_t(poolBytes), 0xee);
    const qsizetype rowBytes = qsizetype(deviceSize.width()) * 4;
    std::vector<double> out;
    for (int f = 0; f < frames; ++f) {
        QElapsedTimer clock;
        clock.start();
        for (int y = 0; y < deviceSize.height(); ++y) {
            uchar *to = frame.scanLine(y);
            const qsizetype from = (qsizetype(f) * stepRows + y) * rowBytes;
            for (qsizetype x = 0; x + piece <= rowBytes; x += piece)
                std::memcpy(to + x, pool.data() + (from + x) % (poolBytes - piece), std::size_t(piece));
        }
        benchmark::DoNotOptimize(frame.constBits());
        out.push_back(clock.nsecsElapsed() / 1e6);
    }
    return out;
}

// range(0): device pixel ratio; range(1): zoom x 10 (0: fit width);
// range(2): two-up.
void BM_Scroll(benchmark::State &state)
{
    const QString file = pdfViewBenchPDF(int(bench::size(500, 4)));
    VeskloreView view;
    view.setDevicePixelRatioOverride(double(state.range(0)));
    view.resize(1280, 800);
    view.show();
    view.setDocument(pdf::PDFDocument::open(file));
    if (state.range(2))
        view.setDisplayMode(PDFDisplayMode::twoUpContinuous);
    if (state.range(1))
        view.setScaleFactor(state.range(1) / 10.0);
    paintUntilComplete(view);
    std::vector<double> frames, cpuFrames;
    constexpr int stepPx = 48; // 3,000 px/s at 16 ms a frame
    const int maxFrames = int(bench::size(1500, 50));
    for (auto _ : state) {
        QScrollBar *bar = view.verticalScrollBar();
        bar->setValue(0);
        QElapsedTimer frameClock;
        while (bar->value() < bar->maximum() && int(frames.size()) < maxFrames) {
            QElapsedTimer step;
            step.start();
            frameClock.start();
            const double cpuStart = threadCpuMs();
            bar->setValue(bar->value() + stepPx);
            paintFrame(view);
            cpuFrames.push_back(threadCpuMs() - cpuStart);
            frames.push_back(frameClock.nsecsElapsed() / 1e6);
            // The rest of the 16 ms goes to the event loop (finished tiles).
            while (step.elapsed() < 16)
                QCoreApplication::processEvents(QEventLoop::AllEvents, int(16 - step.elapsed()));
        }
    }
    state.counters["frames"] = double(frames.size());
    state.counters["median_ms"] = percentile(frames, 0.5);
    state.counters["p99_ms"] = percentile(frames, 0.99);
    // The main thread's own processor time, without the time other
    // processes of a loaded machine took from it.
    state.counters["cpu_median_ms"] = percentile(cpuFrames, 0.5);
    state.counters["cpu_p99_ms"] = percentile(cpuFrames, 0.99);
    // What copying the frame's pixels alone takes on this machine now: a
    // frame painted whole cannot be faster (at ratio 2, four times ratio
    // 1's bytes).
    const double dpr = double(state.range(0));
    const std::vector<double> copies = bareFrameCopyMs(view.viewport()->size() * dpr, int(stepPx * dpr),
                                                       int(std::min<size_t>(frames.size(), 300)),
                                                       view.renderer()->budgetBytes());
    state.counters["copy_floor_median_ms"] = percentile(copies, 0.5);
    state.counters["copy_floor_p99_ms"] = percentile(copies, 0.99);
}
BENCHMARK(BM_Scroll)
    ->Args({1, 0, 0})
    ->Args({2, 0, 0})
    ->Args({1, 20, 0})
    ->Args({2, 20, 0})
    ->Args({1, 0, 1})
    ->Args({2, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ZoomFirstFrame(benchmark::State &state)
{
    const QString file = pdfViewBenchPDF(int(bench::size(500, 4)));
    double total = 0;
    for (auto _ : state) {
        VeskloreView view;
        view.setDevicePixelRatioOverride(double(state.range(0)));
        view.resize(1280, 800);
        view.show();
        view.setDocument(pdf::PDFDocument::open(file));
        view.setScaleFactor(1.0);
        paintUntilComplete(view);
        QElapsedTimer timer;
        timer.start();
        view.setScaleFactor(2.0);
        paintFrame(view);
        total += timer.nsecsElapsed() / 1e6;
    }
    state.counters["frame_ms"] = total / double(state.iterations());
}
BENCHMARK(BM_ZoomFirstFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// Resident memory of this process, from the kernel's own count.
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

void BM_CachePeak(benchmark::State &state)
{
    const QString file = pdfViewBenchPDF(int(bench::size(1000, 4)));
    for (auto _ : state) {
        VeskloreView view;
        view.setDevicePixelRatioOverride(2);
        view.resize(1280, 800);
        view.show();
        view.setDocument(pdf::PDFDocument::open(file));
        paintUntilComplete(view);
        const double opened = residentMiB();
        QScrollBar *bar = view.verticalScrollBar();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + 400);
            paintUntilComplete(view);
        }
        const double scrolled = residentMiB();
        const double budgetMiB = view.renderer()->budgetBytes() / 1048576.0;
        state.counters["peak_mib"] = view.renderer()->peakCachedBytes() / 1048576.0;
        state.counters["peak_over_budget"] =
            double(view.renderer()->peakCachedBytes()) / double(view.renderer()->budgetBytes());
        state.counters["rss_open_mib"] = opened;
        state.counters["rss_scrolled_mib"] = scrolled;
        // Target: 1 or less (growth within the budget plus 64 MiB).
        state.counters["rss_growth_over_allowance"] = (scrolled - opened) / (budgetMiB + 64.0);
    }
}

// MuPDF alone: one context with its locks, a clone per thread, each
// page's display list recorded once, then every tile drawn from it into a
// pixmap of its own, kept to the end as the view keeps its tiles.
std::mutex bareLocks[FZ_LOCK_MAX];

double bareTileMs(const QString &file, int pages, double scale, const std::vector<PDFTileKey> &keys, int threads)
{
    fz_locks_context locks{nullptr, [](void *, int lock) { bareLocks[lock].lock(); },
                           [](void *, int lock) { bareLocks[lock].unlock(); }};
    fz_context *ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    fz_set_warning_callback(ctx, nullptr, nullptr);
    const QByteArray name = QFile::encodeName(file);
    const double T = PDFTileRenderer::tileSize;

    fz_document *doc = fz_open_document(ctx, name.constData());
    // Opened before the clock starts, as the renderer's document is; the
    // pages are recorded one at a time, as MuPDF needs for one document.
    QElapsedTimer timer;
    timer.start();
    std::vector<fz_display_list *> lists;
    std::vector<fz_irect> pageBoxes;
    for (int page = 0; page < pages; ++page) {
        fz_page *p = fz_load_page(ctx, doc, page);
        lists.push_back(fz_new_display_list_from_page(ctx, p));
        pageBoxes.push_back(fz_round_rect(fz_transform_rect(fz_bound_page(ctx, p), fz_scale(float(scale), float(scale)))));
        fz_drop_page(ctx, p);
    }
    std::vector<fz_pixmap *> tiles(keys.size(), nullptr);
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        fz_context *local = fz_clone_context(ctx);
        workers.emplace_back([&, local] {
            for (size_t i = next++; i < keys.size(); i = next++) {
                const PDFTileKey &k = keys[i];
                fz_irect tile{int(k.column * T), int(k.row * T), int((k.column + 1) * T), int((k.row + 1) * T)};
                tile = fz_intersect_irect(tile, pageBoxes[size_t(k.page)]);
                fz_pixmap *pix = fz_new_pixmap_with_bbox(local, fz_device_rgb(local), tile, nullptr, 0);
                fz_clear_pixmap_with_value(local, pix, 255);
                fz_device *dev = fz_new_draw_device(local, fz_identity, pix);
                fz_run_display_list(local, lists[size_t(k.page)], dev, fz_scale(float(scale), float(scale)),
                                    fz_rect_from_irect(tile), nullptr);
                fz_close_device(local, dev);
                fz_drop_device(local, dev);
                tiles[i] = pix;
            }
            fz_drop_context(local);
        });
    }
    for (auto &w : workers)
        w.join();
    const double ms = timer.nsecsElapsed() / 1e6;
    for (fz_pixmap *pix : tiles)
        fz_drop_pixmap(ctx, pix);
    for (fz_display_list *list : lists)
        fz_drop_display_list(ctx, list);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return ms;
}

// The tiles of the first pages at the fit-width scale: through the
// renderer (queued, cached, handed to the main thread) against MuPDF
// alone on as many threads (each page's display list recorded once, then
// its tiles rendered from it). range(0): device pixel ratio.
void BM_TileThroughput(benchmark::State &state)
{
    const double dpr = double(state.range(0));
    const QString file = pdfViewBenchPDF(int(bench::size(500, 4)));
    const int pages = int(bench::size(24, 4));
    double ours = 0, bare = 0;
    int tileCount = 0;
    for (auto _ : state) {
        PDFTileRenderer renderer;
        const int threads = renderer.pool()->maxThreadCount();
        auto doc = pdf::PDFDocument::open(file);
        const QRectF box = doc->page(0)->bounds();
        const double deviceScale = (1280 - 2.0 * VeskloreView::pageGap) / box.width() * dpr;
        const int scaleKey = PDFTileRenderer::scaleKeyFor(deviceScale);
        const double scale = PDFTileRenderer::deviceScaleOf(scaleKey);
        const double T = PDFTileRenderer::tileSize;
        std::vector<PDFTileKey> keys;
        for (int page = 0; page < pages; ++page)
            for (int row = 0; row * T < box.height() * scale; ++row)
                for (int column = 0; column * T < box.width() * scale; ++column)
                    keys.push_back(PDFTileKey{page, scaleKey, column, row});
        tileCount = int(keys.size());

        bare += bareTileMs(file, pages, scale, keys, threads);

        renderer.setDocument(doc);
        renderer.setBudgetBytes(qint64(1) << 40);
        int ready = 0;
        QObject::connect(&renderer, &PDFTileRenderer::tileReady, &renderer, [&ready] { ++ready; });
        QElapsedTimer timer;
        timer.start();
        for (const PDFTileKey &k : keys)
            renderer.request(k);
        QDeadlineTimer deadline(120000);
        while (ready < tileCount && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ours += timer.nsecsElapsed() / 1e6;
        if (ready < tileCount)
            state.SkipWithError("tiles never completed");
        state.counters["threads"] = threads;
    }
    state.counters["tiles"] = tileCount;
    state.counters["ours_ms"] = ours / double(state.iterations());
    state.counters["bare_ms"] = bare / double(state.iterations());
    // Target: 1.25 or less.
    state.counters["vs_bare"] = bare > 0 ? ours / bare : 0;
}
BENCHMARK(BM_TileThroughput)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CachePeak)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_OpenToFirstPaint", "vs_bare", 1.3, "ours_ms", "bare_ms"));
VESK_BENCH_GOAL(limit("BM_Scroll", "median_ms", 4, "ms", "a quarter frame"));
VESK_BENCH_GOAL(limit("BM_Scroll", "p99_ms", 12, "ms", "three quarters of a frame"));
VESK_BENCH_GOAL(limit("BM_ZoomFirstFrame", "frame_ms", 16, "ms", "a frame at 60 Hz"));
VESK_BENCH_GOAL(limit("BM_CachePeak", "peak_over_budget", 1.0, "x", "the cache budget"));
VESK_BENCH_GOAL(limit("BM_CachePeak", "rss_growth_over_allowance", 1.0, "x", "the budget plus 64 MiB"));
VESK_BENCH_GOAL(ratio("BM_TileThroughput", "vs_bare", 1.25, "ours_ms", "bare_ms"));

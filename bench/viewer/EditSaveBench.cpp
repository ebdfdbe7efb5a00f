// What a reader waits for when marking, saving and printing, each against
// the bare library doing the same work, with its goal and whether it was
// met in the row's label:
//   edit_to_redraw     a highlight made in a PDF tab's view at 1280 x 800
//                      until its page's tiles are drawn again: the main
//                      thread's own processor time, against MuPDF
//                      rendering that page's visible area alone ("vs_bare",
//                      goal 1.5 or less);
//   save_block         Save of an 80 MB PDF with one new mark: the main
//                      thread's time in starting the save and in taking
//                      its result ("block_ms", goal 16 or less), beside the
//                      worker's whole save and PDFDocument::write of the
//                      same document ("write_ms", "bare_write_ms");
//   print_job_size     a 100-page text PDF sent to a printer that takes
//                      PDF: the job's bytes against the file's ("vs_file",
//                      goal 2 or less), and the time to make them;
//   tab_first_paint    a PDF of 60, 1,000 and 5,000 pages opened into a tab
//                      of the window until its first page is painted with
//                      every tile, against a bare window shown and painted
//                      plus PDFDocument::open and page 1 rendered
//                      ("vs_bare", goal 1.3 or less at every size).
// Smoke runs use 8 MB and 10 pages.

#include "BenchGoals.h"
#include "BenchSupport.h"
#include "TestPDFBuilder.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/ContentView.h"
#include "app/views/DocumentPrinter.h"
#include "app/views/RootView.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/views/PDFTileRenderer.h"
#include "viewer/views/PDFTabHost.h"
#include "viewer/views/VeskloreView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <ctime>
#include <functional>

using namespace vesk;

namespace {

QTemporaryDir &benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString textPDF(int pages)
{
    const QString file = benchDir().filePath(QStringLiteral("text-%1.pdf").arg(pages));
    if (QFile::exists(file))
        return file;
    pdf::test::TestPDF spec;
    for (int page = 0; page < pages; ++page) {
        pdf::test::TestPage p;
        for (int line = 0; line < 40; ++line)
            p.texts.push_back(pdf::test::TestText{
                QPointF(56, 760 - line * 17.0),
                QStringLiteral("%1.%2 Attention weighs every position of the sequence against the others.")
                    .arg(page)
                    .arg(line),
                10});
        spec.pages.push_back(p);
    }
    pdf::test::writePDF(file, spec);
    return file;
}

// Pages of text over a payload that does not compress (a scanned book's
// weight), to `megabytes` in all.
QString heavyPDF(int megabytes)
{
    const QString file = benchDir().filePath(QStringLiteral("heavy-%1.pdf").arg(megabytes));
    if (QFile::exists(file))
        return file;
    const int pages = 40;
    const qsizetype perPage = qsizetype(megabytes) * 1024 * 1024 / pages;
    QRandomGenerator random(74);
    pdf::test::TestPDF spec;
    for (int page = 0; page < pages; ++page) {
        pdf::test::TestPage p = pdf::test::textPage({QStringLiteral("Scanned page %1").arg(page + 1)});
        QByteArray noise;
        noise.reserve(perPage + perPage / 60);
        // Comments in the content stream: drawn as nothing, stored whole.
        while (noise.size() < perPage) {
            QByteArray line(60, '\0');
            for (char &c : line)
                c = char('0' + random.bounded(75));
            noise += "% " + line + '\n';
        }
        p.extraContent = noise;
        spec.pages.push_back(p);
    }
    pdf::test::writePDF(file, spec);
    return file;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Paints until every tile of the view is there and current.
bool paintUntilCurrent(VeskloreView &view, int seconds = 60)
{
    QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        view.viewport()->repaint();
        if (view.missingTilesAtLastPaint() == 0 && view.renderer()->pendingCount() == 0)
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return false;
}

// Handles events the way the application's loop does, with no paint forced,
// until the tiles asked for again have landed and the view has painted
// them: forced paints of the whole view while the workers render would be
// the waiting's cost, not the redraw's. The view's own paints in between,
// if any, count.
bool waitUntilRedrawn(VeskloreView &view, int seconds = 60)
{
    int landedAt = -1;
    const QMetaObject::Connection landed = QObject::connect(
        view.renderer(), &PDFTileRenderer::tileReady, &view, [&] { landedAt = view.paintCount(); });
    // Wakes the loop now and then so the deadline is seen; processEvents
    // with a time limit would not wait for events but spin.
    QTimer wake;
    wake.start(100);
    QDeadlineTimer deadline(seconds * 1000);
    bool redrawn = false;
    while (!deadline.hasExpired()) {
        if (view.renderer()->pendingCount() == 0 && landedAt >= 0 && view.paintCount() > landedAt
            && view.missingTilesAtLastPaint() == 0) {
            redrawn = true;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    QObject::disconnect(landed);
    return redrawn;
}

void BM_EditToRedraw(benchmark::State &state)
{
    const QString file = textPDF(int(bench::size(60, 4)));
    auto document = std::make_unique<VeskloreDocument>();
    document->readFromFile(file);
    PDFTabHost host(document->documentViewModel());
    host.resize(1280, 800);
    host.show();
    VeskloreView *view = host.view();
    if (!paintUntilCurrent(*view)) {
        state.SkipWithError("tiles never completed");
        return;
    }
    AnnotationViewModel *annotations = document->documentViewModel()->annotation();
    const auto page = document->pdfDocument()->page(0);
    double ours = 0, bare = 0;
    int line = 0, paints = 0;
    for (auto _ : state) {
        const pdf::PDFSelection words = page->selection(line * 74, 20);
        line = (line + 1) % 30;
        const double before = threadCpuMs();
        const int paintsBefore = view->paintCount();
        annotations->addHighlight(words);
        if (!waitUntilRedrawn(*view))
            state.SkipWithError("the edited page never completed");
        ours += threadCpuMs() - before;
        paints += view->paintCount() - paintsBefore;

        // The bare side: the page's visible area rendered once by MuPDF.
        pdf::PDFRenderOptions options;
        options.scale = view->deviceScale();
        const QRectF box = page->bounds();
        const double shown = std::min(box.height(), view->viewport()->height() / view->scaleFactor());
        options.region = QRectF(box.x(), box.bottom() - shown, box.width(), shown);
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(page->render(options));
        bare += timer.nsecsElapsed() / 1e6;
    }
    const double n = double(state.iterations());
    const double ratio = bare > 0 ? ours / bare : 0;
    state.counters["main_thread_ms"] = ours / n;
    state.counters["bare_render_ms"] = bare / n;
    state.counters["vs_bare"] = ratio;
    state.counters["paints"] = paints / n;
}
BENCHMARK(BM_EditToRedraw)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SaveBlock(benchmark::State &state)
{
    const QString original = heavyPDF(int(bench::size(80, 8)));
    double block = 0, worker = 0, bareWrite = 0;
    int round = 0;
    for (auto _ : state) {
        const QString file = benchDir().filePath(QStringLiteral("save-%1.pdf").arg(round));
        const QString bareFile = benchDir().filePath(QStringLiteral("bare-%1.pdf").arg(round++));
        QFile::remove(file);
        QFile::remove(bareFile);
        QFile::copy(original, file);
        QFile::copy(original, bareFile);

        VeskloreDocument document;
        document.readFromFile(file);
        pdf::PDFAnnotation mark;
        mark.type = QStringLiteral("Square");
        mark.bounds = QRectF(100, 100, 200, 100);
        mark.color = QColor(200, 0, 0);
        (void)document.pdfDocument()->page(0)->addAnnotation(mark);
        document.setDocumentEdited(true);

        QElapsedTimer wall;
        wall.start();
        QElapsedTimer call;
        call.start();
        document.saveInBackground(std::nullopt, [](const std::optional<QString> &) {});
        const double blocked = call.nsecsElapsed() / 1e6;
        // The finish (edited state, saved signal) runs on the main thread:
        // the slice of the event loop that ran it counts as a block too.
        double finishMs = 0;
        while (document.isSaving()) {
            QElapsedTimer slice;
            slice.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (!document.isSaving())
                finishMs = slice.nsecsElapsed() / 1e6;
        }
        block += std::max(blocked, finishMs);
        worker += wall.nsecsElapsed() / 1e6;

        auto bare = pdf::PDFDocument::open(bareFile);
        (void)bare->page(0)->addAnnotation(mark);
        QElapsedTimer bareTimer;
        bareTimer.start();
        bare->write(bareFile);
        bareWrite += bareTimer.nsecsElapsed() / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["block_ms"] = block / n;
    state.counters["write_ms"] = worker / n;
    state.counters["bare_write_ms"] = bareWrite / n;
    state.counters["file_mb"] = double(QFileInfo(original).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SaveBlock)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrintJobSize(benchmark::State &state)
{
    const QString file = textPDF(int(bench::size(100, 10)));
    auto document = pdf::PDFDocument::open(file);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray job = printablePDF(*document, 0, 0);
        bytes = job.size();
        benchmark::DoNotOptimize(job.constData());
    }
    const double ratio = double(bytes) / double(QFileInfo(file).size());
    state.counters["job_kb"] = double(bytes) / 1024.0;
    state.counters["file_kb"] = double(QFileInfo(file).size()) / 1024.0;
    state.counters["vs_file"] = ratio;
}
BENCHMARK(BM_PrintJobSize)->Unit(benchmark::kMillisecond)->Iterations(3);

// The bare page on screen: a widget that draws one image at its corner.
class BarePage final : public QWidget
{
public:
    using QWidget::QWidget;
    QImage image;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.drawImage(QPointF(0, 0), image);
    }
};

// Stops a clock when the window's paint that puts the whole first screen
// on it has been flushed. The window paints on an update request, inside an
// event loop that goes on with the events posted meanwhile (the work that
// waits for the first page); those are not the reader's wait.
class FirstScreenClock final : public QObject
{
public:
    FirstScreenClock(QWidget *window, std::function<bool()> shown) : m_window(window), m_shown(std::move(shown))
    {
        window->installEventFilter(this);
    }
    void start()
    {
        m_ms = -1;
        m_timer.start();
    }
    // The time to the first screen, once it is on the window; else -1.
    [[nodiscard]] double ms() const { return m_ms; }
    void stopIfShown()
    {
        if (m_ms < 0 && m_shown())
            m_ms = m_timer.nsecsElapsed() / 1e6;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::UpdateRequest || m_ms >= 0)
            return false;
        watched->event(event); // the paint and its flush, now
        stopIfShown();
        return true;
    }

private:
    QWidget *m_window;
    std::function<bool()> m_shown;
    QElapsedTimer m_timer;
    double m_ms = -1;
};

void BM_TabFirstPaint(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const QString file = textPDF(bench::smoke() ? std::min(pages, 10) : pages);
    AppState app;
    QWidget window;
    auto *root = new RootView(&app, &window);
    window.resize(1280, 800);
    root->resize(1280, 800);
    window.show();
    // The bare side: in a window already on screen, as the tab's is, the
    // file opened, its first page rendered at the scale the tab shows it
    // and drawn into the window, which is what the reader waits for. (A
    // window of its own, shown and repainted at once, put no pixels there:
    // it is not exposed yet.)
    QWidget bareWindow;
    bareWindow.resize(1280, 800);
    auto *barePage = new BarePage(&bareWindow);
    barePage->resize(1280, 800);
    bareWindow.show();
    for (QDeadlineTimer exposed(5000); !exposed.hasExpired() && !(window.windowHandle()->isExposed()
                                                                   && bareWindow.windowHandle()->isExposed());)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    double tabScale = 1.4; // until the tab has shown the page once
    auto bareRound = [&] {
        QElapsedTimer timer;
        timer.start();
        auto doc = pdf::PDFDocument::open(file);
        barePage->image = doc->page(0)->renderAtDPI(72.0 * tabScale);
        barePage->repaint();
        const double ms = timer.nsecsElapsed() / 1e6;
        barePage->image = QImage();
        return ms;
    };
    VeskloreView *shownView = nullptr;
    FirstScreenClock clock(&window, [&shownView] {
        return shownView && shownView->paintCount() > 0 && shownView->missingTilesAtLastPaint() == 0
            && shownView->isVisible();
    });
    auto oursRound = [&]() -> double {
        shownView = nullptr;
        clock.start();
        DocumentTab *tab = app.openDocument(file);
        if (!tab)
            return -1;
        ContentView *content = root->contentView(tab->id());
        VeskloreView *view = content ? content->findChild<VeskloreView *>() : nullptr;
        if (!view)
            return -1;
        // The clock stops at the paint that puts the whole first screen in
        // the window, not after the events that happen to follow it. The
        // window paints as it does for a reader, when its tiles land: a
        // paint asked for meanwhile would only hold up the one that shows
        // them. Should no paint come, one is asked for now and then.
        shownView = view;
        QTimer nudge;
        QObject::connect(&nudge, &QTimer::timeout, view, [view] { view->viewport()->repaint(); });
        nudge.start(20);
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && clock.ms() < 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            clock.stopIfShown();
        }
        nudge.stop();
        const double ms = clock.ms();
        shownView = nullptr;
        tabScale = view->scaleFactor();
        app.closeTab(tab->id());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Untimed: the closed tab's workers finish before the next open, as
        // when a reader opens one book at a time.
        vesk::workerPool()->waitForDone();
        QCoreApplication::processEvents();
        return deadline.hasExpired() ? -1 : ms;
    };
    (void)bareRound();
    (void)oursRound();
    std::vector<double> ratios;
    double ours = 0, bare = 0;
    for (auto _ : state) {
        const double b = bareRound();
        const double o = oursRound();
        if (o < 0) {
            state.SkipWithError("the tab never painted its first page");
            return;
        }
        bare += b;
        ours += o;
        ratios.push_back(o / b);
    }
    const double n = double(state.iterations());
    const double ratio = bench::median(ratios);
    state.counters["ours_ms"] = ours / n;
    state.counters["bare_ms"] = bare / n;
    state.counters["vs_bare"] = ratio;
    state.counters["pages"] = pages;
}
BENCHMARK(BM_TabFirstPaint)->Arg(60)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_EditToRedraw", "vs_bare", 1.5, "main_thread_ms", "bare_render_ms"));
VESK_BENCH_GOAL(limit("BM_SaveBlock", "block_ms", 16, "ms", "a frame at 60 Hz"));
VESK_BENCH_GOAL(ratio("BM_PrintJobSize", "vs_file", 2.0, "job_kb", "file_kb", "KiB"));
VESK_BENCH_GOAL(ratio("BM_TabFirstPaint", "vs_bare", 1.3, "ours_ms", "bare_ms"));

// An annotation added, recoloured and deleted in a long PDF's tab, with
// the annotation list listed beside it, as a reader edits: the main
// thread's own processor time from the edit until the edited page's tiles
// are drawn again, against MuPDF rendering that page's visible area alone
// ("vs_bare", goal 1.5 or less), at 1,000 and 3,000 pages; and each edit's
// time at 3,000 pages against 1,000 (goal 1.2 or less: an edit costs its
// page, not the book). The edited page lies two thirds into the book, as a
// reader's page mostly does: a page near the front would hide every cost
// that grows with the pages before it. Nothing but the view holds the
// page's object between edits, as in the application. Smoke runs use 10
// and 30 pages.

#include "BenchGoals.h"
#include "BenchSupport.h"
#include "TestPDFBuilder.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/views/PDFTabHost.h"
#include "viewer/views/PDFTileRenderer.h"
#include "viewer/views/VeskloreView.h"
#include "viewer/views/sidebars/AnnotationListView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>
#include <map>

using namespace vesk;

namespace {

enum Edit { add = 0, recolour = 1, remove = 2 };
const char *const editNames[] = {"add", "recolour", "delete"};

QTemporaryDir &benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Text on every page, a few marks spread through the book, so the list
// has rows and the file reads as a marked-up manual would.
QString bookPDF(int pages)
{
    const QString file = benchDir().filePath(QStringLiteral("book-%1.pdf").arg(pages));
    if (QFile::exists(file))
        return file;
    pdf::test::TestPDF spec;
    for (int page = 0; page < pages; ++page) {
        pdf::test::TestPage p;
        for (int line = 0; line < 30; ++line)
            p.texts.push_back(pdf::test::TestText{
                QPointF(56, 760 - line * 22.0),
                QStringLiteral("%1.%2 Attention weighs every position of the sequence.").arg(page).arg(line), 10});
        if (page % 50 == 7) {
            pdf::test::TestAnnotation mark;
            mark.rect = QRectF(56, 600, 200, 12);
            mark.color = QColor(255, 212, 0);
            p.annotations.push_back(mark);
        }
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

// Turns the event loop as the application does until the tiles asked for
// again have landed and been painted.
bool waitUntilRedrawn(VeskloreView &view, int seconds = 60)
{
    int landedAt = -1;
    const QMetaObject::Connection landed = QObject::connect(
        view.renderer(), &PDFTileRenderer::tileReady, &view, [&] { landedAt = view.paintCount(); });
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

std::map<std::pair<int, int>, double> &figures() // (edit, pages) -> main-thread ms
{
    static std::map<std::pair<int, int>, double> f;
    return f;
}

void BM_AnnotationEdit(benchmark::State &state)
{
    const int edit = int(state.range(0));
    const int fullPages = int(state.range(1));
    const int pages = int(bench::size(fullPages, fullPages / 100));
    auto document = std::make_unique<VeskloreDocument>();
    document->readFromFile(bookPDF(pages));
    DocumentViewModel *model = document->documentViewModel();
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *list = new AnnotationListView(model, &window);
    list->setFixedWidth(240);
    auto *host = new PDFTabHost(model, &window);
    row->addWidget(list);
    row->addWidget(host, 1);
    window.resize(1280, 800);
    window.show();
    AnnotationViewModel *annotations = model->annotation();
    VeskloreView *view = host->view();
    // The list read whole once, on its worker, before the edits.
    QDeadlineTimer listed(120000);
    while (annotations->isListing() && !listed.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!paintUntilCurrent(*view) || annotations->isListing()) {
        state.SkipWithError("the page or the list never completed");
        return;
    }
    const std::shared_ptr<pdf::PDFDocument> pdf = document->pdfDocument();
    const int edited = pages * 2 / 3;
    model->viewer()->goToPage(edited);
    if (!paintUntilCurrent(*view) || view->currentPageIndex() != edited) {
        state.SkipWithError("the edited page was never shown");
        return;
    }
    double ours = 0, bare = 0;
    int line = 0;
    for (auto _ : state) {
        // What the edit acts on is made outside the timing.
        state.PauseTiming();
        std::optional<pdf::PDFSelection> words;
        std::optional<pdf::PDFAnnotation> target;
        {
            const auto page = pdf->page(edited);
            words = page->selection(line * 56, 20);
        }
        line = (line + 1) % 25;
        if (edit != add) {
            annotations->addHighlight(*words);
            (void)waitUntilRedrawn(*view);
            const auto page = pdf->page(edited);
            for (const pdf::PDFAnnotation &a : page->annotations())
                if (a.type == QStringLiteral("Highlight"))
                    target = a;
        }
        state.ResumeTiming();

        const double before = threadCpuMs();
        if (edit == add)
            annotations->addHighlight(*words);
        else if (edit == recolour && target)
            annotations->updateColor(*target, QColor(0, 122, 255));
        else if (target)
            annotations->deleteAnnotation(*target);
        if (!waitUntilRedrawn(*view))
            state.SkipWithError("the edited page never completed");
        ours += threadCpuMs() - before;

        // The bare side: the page's visible area rendered once by MuPDF.
        const auto page = pdf->page(edited);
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
    state.counters["main_thread_ms"] = ours / n;
    state.counters["bare_render_ms"] = bare / n;
    state.counters["vs_bare"] = bare > 0 ? ours / bare : 0;
    state.SetLabel(std::string(editNames[edit]) + ", " + std::to_string(pages) + " pages");
    figures()[{edit, fullPages}] = ours / n;
    // Flat in the page count: the long book's edit against the short one's.
    if (fullPages == 3000 && figures().count({edit, 1000}))
        bench::Goals::shared().compare(std::string("annotation ") + editNames[edit] + " at 3000 pages vs 1000",
                                       ours / n, figures()[{edit, 1000}], "ms", 1.2);
}
BENCHMARK(BM_AnnotationEdit)
    ->ArgsProduct({{add, recolour, remove}, {1000, 3000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

} // namespace

VESK_BENCH_GOAL(ratio("BM_AnnotationEdit", "vs_bare", 1.5, "main_thread_ms", "bare_render_ms"));

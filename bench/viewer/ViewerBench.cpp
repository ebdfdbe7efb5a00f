// The viewer's find and the opening of a library PDF, each set against the
// bare PDF layer doing the same work, on a generated text PDF (1,000 pages;
// 5 in a smoke run):
//   find           ViewerViewModel::search against MuPDF's own search,
//                  fz_search_page_number page after page on one worker
//                  ("vs_bare", target 1.1 or less; "vs_bare_pairs" the
//                  median of the iterations' ratios; "vs_layer" against
//                  PDFDocument::findString on one worker; "bare_locked_ms"
//                  MuPDF's search in a context with locks), and the main
//                  thread's time per published batch, from
//                  the start of its queued call to the model's change
//                  signal ("max_batch_ms", target 8 or less);
//   overtaking     how long an older find runs on after a newer one has
//                  started, until its end reaches the main thread, in
//                  pages of the bare find ("stop_pages", the mean; the find
//                  asks between pages, so the page under way plus the
//                  hand-over is the least it can be);
//   open           AppState::openPDFItem into a tab, without a view,
//                  against PDFDocument::open of the same file ("vs_bare"
//                  the ratio of the sums; "vs_bare_pairs" the median of the
//                  iterations' ratios, target 1.5 or less), at 60, 1,000
//                  and 5,000 pages.
// Bare and ours alternate within each iteration, each on a document opened
// afresh, so caches favour neither.

#include "BenchGoals.h"
#include "BenchSupport.h"
#include "TestPDFBuilder.h"

#include "app/AppState.h"
#include "app/PDFDocumentController.h"
#include "library/model/LibraryItem.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/ViewerViewModel.h"

#include <benchmark/benchmark.h>

#include <mupdf/fitz.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

using namespace vesk;

namespace {

int pageCount() { return int(bench::size(1000, 5)); }

QString loremLine(int page, int line)
{
    static const char *words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing",
                                  "elit", "sed", "do", "eiusmod", "tempor", "incididunt", "labore", "magna"};
    QString out = QStringLiteral("%1.%2 ").arg(page).arg(line);
    for (int w = 0; out.size() < 90; ++w)
        out += QLatin1String(words[(page * 7 + line * 3 + w) % 15]) + QLatin1Char(' ');
    return out;
}

// The generated document of so many pages, written once per run.
QString textPDF(int pages = pageCount())
{
    static QTemporaryDir dir;
    static std::map<int, QString> written;
    if (auto it = written.find(pages); it != written.end())
        return it->second;
    pdf::test::TestPDF spec;
    for (int page = 0; page < pages; ++page) {
        pdf::test::TestPage p;
        for (int line = 0; line < 50; ++line)
            p.texts.push_back(pdf::test::TestText{QPointF(40, 760 - line * 14.0), loremLine(page, line), 10});
        if (page == pages - 1)
            p.texts.push_back(pdf::test::TestText{QPointF(40, 40), QStringLiteral("zanzibar"), 10});
        spec.pages.push_back(p);
    }
    const QString file = dir.filePath(QStringLiteral("text-%1.pdf").arg(pages));
    pdf::test::writePDF(file, spec);
    written[pages] = file;
    return file;
}

// Runs the event loop, idle between events, until `done` holds (or a
// minute has passed).
void processUntil(const std::function<bool()> &done)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QDeadlineTimer deadline(60000);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    loop.exec();
}

double bareFindSeconds(const std::shared_ptr<pdf::PDFDocument> &document, const QString &query)
{
    QElapsedTimer clock;
    clock.start();
    QFuture<std::size_t> find =
        QtConcurrent::run(vesk::workerPool(), [document, query] { return document->findString(query).matches.size(); });
    benchmark::DoNotOptimize(find.result());
    return double(clock.nsecsElapsed()) / 1e9;
}

// MuPDF alone: the file opened in a context of its own (before the
// clock, as the other sides' documents are), then every page searched
// with fz_search_page_number, which reads the page's text and finds in
// it, on one worker (the context is used by one thread at a time: the
// main thread waits).
// With `locked`, the context has locks as any context shared by threads
// must (MuPDF then takes them for every allocation and glyph), to show
// what that part of the floor costs; the goal is judged without.
std::mutex bareLocks[FZ_LOCK_MAX];

double mupdfFindSeconds(const QString &file, const QString &query, bool locked = false)
{
    const fz_locks_context locks{nullptr, [](void *, int lock) { bareLocks[lock].lock(); },
                                 [](void *, int lock) { bareLocks[lock].unlock(); }};
    fz_context *ctx = fz_new_context(nullptr, locked ? &locks : nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    fz_set_warning_callback(ctx, nullptr, nullptr);
    const QByteArray name = QFile::encodeName(file);
    const QByteArray needle = query.toUtf8();
    fz_document *doc = fz_open_document(ctx, name.constData());
    QElapsedTimer clock;
    clock.start();
    QFuture<int> find = QtConcurrent::run(vesk::workerPool(), [ctx, doc, &needle] {
        std::vector<fz_quad> quads(4096);
        int hits = 0;
        const int pages = fz_count_pages(ctx, doc);
        for (int page = 0; page < pages; ++page)
            hits += fz_search_page_number(ctx, doc, page, needle.constData(), nullptr, quads.data(),
                                          int(quads.size()));
        return hits;
    });
    benchmark::DoNotOptimize(find.result());
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return seconds;
}

QCoro::Task<void> noteDone(QCoro::Task<void> task, bool *done)
{
    co_await task;
    *done = true;
}

// Notes when the application object starts delivering a queued call: the
// find's batches are queued calls there, and the model's change signal at
// the end of one marks where its main-thread work ends.
class CallStartProbe final : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            started.start();
        return false;
    }
    QElapsedTimer started;
};

void BM_ViewerFind(benchmark::State &state)
{
    const QString query = QStringLiteral("lorem");
    CallStartProbe probe;
    QCoreApplication::instance()->installEventFilter(&probe);

    double bare = 0;
    double bareLocked = 0;
    double layer = 0;
    double ours = 0;
    double longestBatchMs = 0;
    double batchMs = 0;
    qint64 batches = 0;
    qsizetype matches = 0;
    qint64 iteration = 0;
    std::vector<double> pairRatios;
    for (auto _ : state) {
        const double bareBefore = bare;
        // Each side opens the file afresh (the document keeps what it has
        // parsed), and they take turns at going first: whichever runs first
        // in an iteration is measurably slower on a busy machine.
        const bool baresFirst = iteration++ % 2 == 0;
        if (baresFirst) {
            bare += mupdfFindSeconds(textPDF(), query);
            bareLocked += mupdfFindSeconds(textPDF(), query, true);
            layer += bareFindSeconds(pdf::PDFDocument::open(textPDF()), query);
        }

        auto document = std::make_unique<VeskloreDocument>();
        document->readFromFile(textPDF());
        ViewerViewModel *viewer = document->documentViewModel()->viewer();
        QObject::connect(viewer, &ViewerViewModel::changed, viewer, [&] {
            if (!viewer->isSearching() || viewer->searchResults().isEmpty() || !probe.started.isValid())
                return;
            const double ms = double(probe.started.nsecsElapsed()) / 1e6;
            probe.started.invalidate();
            longestBatchMs = std::max(longestBatchMs, ms);
            batchMs += ms;
            ++batches;
        });
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        QCoro::Task<void> watching = noteDone(viewer->search(query), &done);
        processUntil([&] { return done; });
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        ours += seconds;
        matches = viewer->searchResults().size();
        if (!baresFirst) {
            layer += bareFindSeconds(pdf::PDFDocument::open(textPDF()), query);
            bareLocked += mupdfFindSeconds(textPDF(), query, true);
            bare += mupdfFindSeconds(textPDF(), query);
        }
        pairRatios.push_back(seconds / (bare - bareBefore));
    }
    QCoreApplication::instance()->removeEventFilter(&probe);
    // The median of each iteration's ours / bare: on a busy machine one
    // slow iteration of either side moves the ratio of the sums.
    state.counters["vs_bare_pairs"] = bench::median(pairRatios);
    state.counters["vs_bare"] = ours / bare;
    state.counters["vs_layer"] = ours / layer;
    state.counters["ours_ms"] = ours * 1e3 / double(state.iterations());
    state.counters["bare_ms"] = bare * 1e3 / double(state.iterations());
    state.counters["layer_ms"] = layer * 1e3 / double(state.iterations());
    state.counters["bare_locked_ms"] = bareLocked * 1e3 / double(state.iterations());
    state.counters["max_batch_ms"] = longestBatchMs;
    state.counters["mean_batch_ms"] = batches ? batchMs / double(batches) : 0.0;
    state.counters["batches"] = double(batches) / double(state.iterations());
    state.counters["matches"] = double(matches);
    state.counters["pages"] = pageCount();
}

void BM_ViewerFindOvertaken(benchmark::State &state)
{
    auto document = std::make_unique<VeskloreDocument>();
    document->readFromFile(textPDF());
    ViewerViewModel *viewer = document->documentViewModel()->viewer();
    double stopPages = 0;
    double longestStopPages = 0;
    double bare = 0;
    for (auto _ : state) {
        bare = bareFindSeconds(pdf::PDFDocument::open(textPDF()), QStringLiteral("lorem"));
        const double perPage = bare / pageCount();
        viewer->clearSearch();
        bool olderDone = false;
        bool newerDone = false;
        QCoro::Task<void> older = noteDone(viewer->search(QStringLiteral("lorem")), &olderDone);
        // Let the older find get going: its first matches are listed.
        processUntil([&] { return !viewer->searchResults().isEmpty() || olderDone; });
        QElapsedTimer clock;
        clock.start();
        QCoro::Task<void> newer = noteDone(viewer->search(QStringLiteral("zanzibar")), &newerDone);
        processUntil([&] { return olderDone; });
        const double olderRanOn = double(clock.nsecsElapsed()) / 1e9;
        processUntil([&] { return newerDone; });
        state.SetIterationTime(olderRanOn);
        stopPages += olderRanOn / perPage;
        longestStopPages = std::max(longestStopPages, olderRanOn / perPage);
    }
    state.counters["stop_pages"] = stopPages / double(state.iterations());
    state.counters["stop_pages_max"] = longestStopPages;
    state.counters["bare_page_ms"] = bare / pageCount() * 1000;
}

void BM_OpenLibraryPDF(benchmark::State &state)
{
    PDFDocumentController controller;
    AppState app;
    app.startServices();
    const int pages = int(bench::size(state.range(0), std::min<std::int64_t>(state.range(0), 5)));
    const std::optional<LibraryItem> item = app.importService()->importPDF(textPDF(pages));
    if (!item) {
        state.SkipWithError("the import gave no item");
        return;
    }
    // The index pass reads the new item's text; let it finish first.
    processUntil([&] { return app.isBackgroundIndexTaskDone(); });
    const QString stored = *item->primaryFilePath();

    double bare = 0;
    double ours = 0;
    std::vector<double> pairRatios;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto opened = pdf::PDFDocument::open(stored);
        benchmark::DoNotOptimize(opened.get());
        const double bareSeconds = double(clock.nsecsElapsed()) / 1e9;
        bare += bareSeconds;
        opened.reset();

        clock.restart();
        DocumentTab *tab = app.openPDFItem(*item);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (!tab) {
            state.SkipWithError("the item did not open");
            return;
        }
        state.SetIterationTime(seconds);
        ours += seconds;
        pairRatios.push_back(seconds / std::max(bareSeconds, 1e-9));
        app.closeTab(tab->id());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["vs_bare"] = ours / bare;
    // Each open takes a fraction of a millisecond, so one stall weighs on
    // a sum: the goal is judged on the median of the pairs.
    state.counters["vs_bare_pairs"] = bench::median(pairRatios);
    state.counters["ours_ms"] = ours * 1e3 / double(state.iterations());
    state.counters["bare_ms"] = bare * 1e3 / double(state.iterations());
    state.counters["pages"] = pages;
}

} // namespace

BENCHMARK(BM_ViewerFind)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::size(6, 2));
BENCHMARK(BM_ViewerFindOvertaken)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::size(5, 1));
BENCHMARK(BM_OpenLibraryPDF)->Arg(60)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(bench::size(50, 2));

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_ViewerFind", "vs_bare", 1.1, "ours_ms", "bare_ms"));
VESK_BENCH_GOAL(limit("BM_ViewerFind", "max_batch_ms", 8, "ms", "half a frame"));
VESK_BENCH_GOAL(ratio("BM_OpenLibraryPDF", "vs_bare_pairs", 1.5, "ours_ms", "bare_ms"));

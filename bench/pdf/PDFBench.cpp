// Rendering and text extraction against mutool (and poppler's pdftotext) on
// generated files: a text-heavy and a figure-heavy document. Each benchmark
// times our work with a fresh open per iteration, as the tools open the file
// too, and runs the tools on the same file in the same iteration, taking
// turns at going first; it reports the median of the pairs' ratios, ours /
// tool ("vs_mutool", "vs_pdftotext"; below 1.2 is the target). Rendering is
// set against `mutool draw` in RGB colour at the same resolution (ours is
// premultiplied ARGB: the same colour channels and one more).
// Files are generated into a temporary folder at run time.
//
// Opening to the first page's pixels is set against bare MuPDF at 60,
// 1,000 and 5,000 pages ("vs_bare", target 1.2 or less at every size).
//
// Two damaged files kept with the tests (tests/platform/pdf/fixtures) bound
// the reader on bad input: reading the outline of damaged-outline.pdf stays
// under 0.5 s ("outline_ms"), and a find over damaged-text.pdf stopped while
// a slow page is read returns within about that page's time: "latency_ms"
// against "page_ms", bare MuPDF reading the same page ("vs_page" at or
// below about 1 is the target).

#include "BenchGoals.h"
#include "BenchSupport.h"
#include "TestPDFBuilder.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFMemory.h"
#include "platform/pdf/PDFPage.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <mupdf/fitz.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

using namespace vesk::pdf;

namespace {

QTemporaryDir &fixtureDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString loremLine(int page, int line)
{
    static const char *words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing",
                                  "elit", "sed", "do", "eiusmod", "tempor", "incididunt", "labore", "magna"};
    QString out = QStringLiteral("%1.%2 ").arg(page).arg(line);
    for (int w = 0; out.size() < 95; ++w)
        out += QLatin1String(words[(page * 7 + line * 3 + w) % 15]) + QLatin1Char(' ');
    return out;
}

test::TestPage textHeavyPage(int page)
{
    test::TestPage p;
    for (int line = 0; line < 55; ++line)
        p.texts.push_back(test::TestText{QPointF(40, 760 - line * 13.0), loremLine(page, line), 10});
    return p;
}

test::TestPage figureHeavyPage(int page)
{
    test::TestPage p;
    p.texts.push_back(test::TestText{QPointF(40, 760), QStringLiteral("Figure %1").arg(page + 1), 14});
    QByteArray c;
    // A plot: a few hundred filled bars, curves, and a stroked grid.
    for (int i = 0; i < 300; ++i) {
        const double x = 40 + (i % 30) * 17.5;
        const double y = 80 + (i / 30) * 60;
        c += QByteArray::number((i % 7) / 7.0, 'f', 2) + " " + QByteArray::number((i % 5) / 5.0, 'f', 2) + " 0.6 rg ";
        c += QByteArray::number(x) + " " + QByteArray::number(y) + " 14 " + QByteArray::number(10 + (i * 37 % 45))
             + " re f\n";
    }
    c += "0.3 w 0 0 0 RG\n";
    for (int k = 0; k < 40; ++k) {
        const double y0 = 100 + k * 15;
        c += "40 " + QByteArray::number(y0) + " m 200 " + QByteArray::number(y0 + 80) + " 380 "
             + QByteArray::number(y0 - 60) + " 570 " + QByteArray::number(y0 + 20) + " c S\n";
    }
    p.extraContent = c;
    return p;
}

QString fixture(const QString &name, int pages, test::TestPage (*make)(int))
{
    static std::map<QString, QString> made;
    const QString key = name + QString::number(pages);
    if (auto it = made.find(key); it != made.end())
        return it->second;
    test::TestPDF spec;
    for (int i = 0; i < pages; ++i)
        spec.pages.push_back(make(i));
    const QString path = fixtureDir().filePath(key + QStringLiteral(".pdf"));
    test::writePDF(path, spec);
    made[key] = path;
    return path;
}

// Seconds one run of an outside tool takes; 0 when it is not installed or fails.
double toolSeconds(const QString &program, const QStringList &args)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return 0;
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return 0;
    return double(clock.nsecsElapsed()) / 1e9;
}

int pagesFor(benchmark::State &)
{
    return int(vesk::bench::size(500, 5));
}

// Each side's median over the iterations, and the median of the pairs'
// ratios (ours / tool of one iteration), ours and the tools taking turns at
// going first: on a busy machine a lone run of either side can be off by a
// tenth or more, and a pair shares the machine's load of its moment.
void setRatio(benchmark::State &state, const char *name, const std::vector<double> &ours, const std::vector<double> &tool)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(ours.size(), tool.size()); ++i)
        if (tool[i] > 0)
            ratios.push_back(ours[i] / tool[i]);
    if (!ratios.empty())
        state.counters[name] = vesk::bench::median(ratios);
    state.counters[std::string(name) + "_ours_ms"] = vesk::bench::median(ours) * 1e3;
    state.counters[std::string(name) + "_bare_ms"] = vesk::bench::median(tool) * 1e3;
}

void renderAll(benchmark::State &state, const QString &path)
{
    std::vector<double> ours, mutool;
    std::int64_t iteration = 0;
    // In colour, as ours: without "-c" mutool draws PNM in grey, one byte a
    // pixel against our four, and paints a third of the channels.
    const QStringList args{QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("144"),
                           QStringLiteral("-c"), QStringLiteral("rgb"), QStringLiteral("-F"), QStringLiteral("pnm"),
                           QStringLiteral("-o"), QStringLiteral("/dev/null"), path};
    for (auto _ : state) {
        const bool toolFirst = iteration++ % 2 == 1;
        if (toolFirst)
            mutool.push_back(toolSeconds(QStringLiteral("mutool"), args));
        QElapsedTimer clock;
        clock.start();
        auto doc = PDFDocument::open(path);
        for (int i = 0; i < doc->pageCount(); ++i)
            benchmark::DoNotOptimize(doc->page(i)->renderAtDPI(144).constBits());
        const double s = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        ours.push_back(s);
        if (!toolFirst)
            mutool.push_back(toolSeconds(QStringLiteral("mutool"), args));
    }
    setRatio(state, "vs_mutool", ours, mutool);
    state.counters["pages"] = pagesFor(state);
}

void extractAll(benchmark::State &state, const QString &path)
{
    std::vector<double> ours, mutool, pdftotext;
    std::int64_t iteration = 0;
    const QStringList mutoolArgs{QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("txt"),
                                 QStringLiteral("-o"), QStringLiteral("/dev/null"), path};
    const QStringList pdftotextArgs{QStringLiteral("-q"), path, QStringLiteral("/dev/null")};
    for (auto _ : state) {
        const bool toolsFirst = iteration++ % 2 == 1;
        if (toolsFirst) {
            mutool.push_back(toolSeconds(QStringLiteral("mutool"), mutoolArgs));
            pdftotext.push_back(toolSeconds(QStringLiteral("pdftotext"), pdftotextArgs));
        }
        QElapsedTimer clock;
        clock.start();
        auto doc = PDFDocument::open(path);
        qsizetype chars = 0;
        for (int i = 0; i < doc->pageCount(); ++i)
            chars += doc->page(i)->string().size();
        benchmark::DoNotOptimize(chars);
        const double s = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        ours.push_back(s);
        if (!toolsFirst) {
            pdftotext.push_back(toolSeconds(QStringLiteral("pdftotext"), pdftotextArgs));
            mutool.push_back(toolSeconds(QStringLiteral("mutool"), mutoolArgs));
        }
    }
    setRatio(state, "vs_mutool", ours, mutool);
    setRatio(state, "vs_pdftotext", ours, pdftotext);
    state.counters["pages"] = pagesFor(state);
}

void BM_Render144_TextHeavy(benchmark::State &state)
{
    renderAll(state, fixture(QStringLiteral("text"), pagesFor(state), textHeavyPage));
}

void BM_Render144_FigureHeavy(benchmark::State &state)
{
    renderAll(state, fixture(QStringLiteral("figure"), pagesFor(state), figureHeavyPage));
}

void BM_ExtractText_TextHeavy(benchmark::State &state)
{
    extractAll(state, fixture(QStringLiteral("text"), pagesFor(state), textHeavyPage));
}

void BM_ExtractText_FigureHeavy(benchmark::State &state)
{
    extractAll(state, fixture(QStringLiteral("figure"), pagesFor(state), figureHeavyPage));
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Memory for opening a 1,000-page document and touching its last page.
void BM_Open1000Pages(benchmark::State &state)
{
    const int pages = int(vesk::bench::size(1000, 5));
    const QString path = fixture(QStringLiteral("text"), pages, textHeavyPage);
    long delta = 0;
    std::size_t held = 0;
    for (auto _ : state) {
        const long before = residentKiB();
        const std::size_t mupdfBefore = pdfMemoryInUse();
        auto doc = PDFDocument::open(path);
        benchmark::DoNotOptimize(doc->page(doc->pageCount() - 1)->bounds());
        delta = std::max(delta, residentKiB() - before);
        held = std::max(held, pdfMemoryInUse() - std::min(pdfMemoryInUse(), mupdfBefore));
    }
    // What MuPDF holds for the open document, and the process's growth
    // (near 0 when earlier work left freed memory to reuse).
    state.counters["mupdf_MiB"] = double(held) / (1024.0 * 1024.0);
    state.counters["rss_delta_MiB"] = double(delta) / 1024.0;
    state.counters["pages"] = pages;
}

test::TestPage shortPage(int page)
{
    test::TestPage p;
    for (int line = 0; line < 3; ++line)
        p.texts.push_back(test::TestText{QPointF(40, 760 - line * 13.0), loremLine(page, line), 10});
    return p;
}

// Open to the first page's pixels, at 60, 1,000 and 5,000 pages: what a
// reader waits for before a book shows must not grow with the book. Ours
// is PDFDocument::open and page 0 drawn at 72 DPI; bare is MuPDF making a
// context, opening the file, counting its pages and drawing page 0, as
// `mutool draw` of page 1 does. The sides alternate; "vs_bare" is the
// median of the pairs' ratios (target 1.2 or less).
void BM_OpenToFirstPage(benchmark::State &state)
{
    const int pages = int(vesk::bench::size(state.range(0), std::min<std::int64_t>(state.range(0), 5)));
    const QString path = fixture(QStringLiteral("short"), pages, shortPage);
    const QByteArray name = QFile::encodeName(path);
    auto bareSeconds = [&] {
        QElapsedTimer clock;
        clock.start();
        fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        fz_register_document_handlers(ctx);
        fz_set_warning_callback(ctx, nullptr, nullptr);
        fz_document *doc = nullptr;
        fz_page *page = nullptr;
        fz_pixmap *pixmap = nullptr;
        fz_var(doc);
        fz_var(page);
        fz_var(pixmap);
        fz_try(ctx)
        {
            doc = fz_open_document(ctx, name.constData());
            benchmark::DoNotOptimize(fz_count_pages(ctx, doc));
            page = fz_load_page(ctx, doc, 0);
            pixmap = fz_new_pixmap_from_page(ctx, page, fz_identity, fz_device_rgb(ctx), 0);
        }
        fz_catch(ctx)
        {
        }
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_page(ctx, page);
        fz_drop_document(ctx, doc);
        fz_drop_context(ctx);
        return double(clock.nsecsElapsed()) / 1e9;
    };
    auto oursSeconds = [&] {
        QElapsedTimer clock;
        clock.start();
        auto doc = PDFDocument::open(path);
        benchmark::DoNotOptimize(doc->pageCount());
        benchmark::DoNotOptimize(doc->page(0)->renderAtDPI(72).constBits());
        return double(clock.nsecsElapsed()) / 1e9;
    };
    (void)bareSeconds();
    (void)oursSeconds();
    std::vector<double> ratios;
    double ours = 0, bare = 0;
    std::int64_t iteration = 0;
    for (auto _ : state) {
        const bool baresFirst = iteration++ % 2 == 0;
        const double b1 = baresFirst ? bareSeconds() : 0;
        const double o = oursSeconds();
        const double b = baresFirst ? b1 : bareSeconds();
        state.SetIterationTime(o);
        ours += o;
        bare += b;
        ratios.push_back(o / b);
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours * 1e3 / n;
    state.counters["bare_ms"] = bare * 1e3 / n;
    state.counters["vs_bare"] = vesk::bench::median(ratios);
    state.counters["pages"] = pages;
}

QString damagedFile(const char *name)
{
    const QString source = qEnvironmentVariable("VESK_SOURCE_DIR");
    const QString root = source.isEmpty() ? QStringLiteral(VESK_SOURCE_DIR_FALLBACK) : source;
    return root + QStringLiteral("/tests/platform/pdf/fixtures/") + QLatin1String(name);
}

int countItems(const std::vector<PDFOutlineItem> &items)
{
    int count = 0;
    for (const PDFOutlineItem &item : items)
        count += 1 + countItems(item.children);
    return count;
}

// A bare MuPDF context that stays quiet about the damage.
fz_context *bareContext()
{
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    fz_set_warning_callback(ctx, nullptr, nullptr);
    fz_set_error_callback(ctx, nullptr, nullptr);
    return ctx;
}

// Opening and closing many small documents, as an import of a folder
// does: each document makes a MuPDF context and store of its own, against
// the bare library opening the same file in one context it keeps. Goal:
// at most 0.5 ms more per document than the bare open.
void BM_OpenSmallDocuments(benchmark::State &state)
{
    const int opens = int(vesk::bench::size(2000, 20));
    const QString path = fixture(QStringLiteral("small"), 2, textHeavyPage);
    const QByteArray name = QFile::encodeName(path);
    double oursSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer ours;
        ours.start();
        for (int i = 0; i < opens; ++i)
            benchmark::DoNotOptimize(PDFDocument::open(path, PDFOpenMode::readOnly)->pageCount());
        oursSeconds += ours.nsecsElapsed() / 1e9;

        fz_context *ctx = bareContext();
        QElapsedTimer bare;
        bare.start();
        for (int i = 0; i < opens; ++i) {
            fz_document *doc = fz_open_document(ctx, name.constData());
            benchmark::DoNotOptimize(fz_count_pages(ctx, doc));
            fz_drop_document(ctx, doc);
        }
        bareSeconds += bare.nsecsElapsed() / 1e9;
        fz_drop_context(ctx);
        state.SetIterationTime(oursSeconds);
    }
    const double oursMs = oursSeconds * 1e3 / double(opens) / double(state.iterations());
    const double bareMs = bareSeconds * 1e3 / double(opens) / double(state.iterations());
    state.counters["opens"] = opens;
    state.counters["ours_ms_per_open"] = oursMs;
    state.counters["bare_ms_per_open"] = bareMs;
    state.counters["extra_ms_per_open"] = oursMs - bareMs;
}

// Reading the outline of a file whose named destinations sit in a broken
// object stream (each entry used to walk it again: seconds). MuPDF's own
// outline loader gives up on this file at once ("mupdf_items" 0).
void BM_DamagedOutline(benchmark::State &state)
{
    const QString path = damagedFile("damaged-outline.pdf");
    int items = 0;
    double total = 0;
    for (auto _ : state) {
        auto doc = PDFDocument::open(path);
        QElapsedTimer clock;
        clock.start();
        const std::optional<PDFOutline> outline = doc->outline();
        const double s = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        total += s;
        items = outline ? countItems(outline->children) : 0;
    }
    state.counters["outline_ms"] = total * 1000 / double(state.iterations());
    state.counters["items"] = items;

    fz_context *ctx = bareContext();
    const QByteArray name = QFile::encodeName(path);
    QElapsedTimer clock;
    clock.start();
    fz_document *doc = nullptr;
    fz_outline *outline = nullptr;
    fz_var(doc);
    fz_var(outline);
    fz_try(ctx)
    {
        doc = fz_open_document(ctx, name.constData());
        outline = fz_load_outline(ctx, doc);
    }
    fz_catch(ctx)
    {
    }
    int bareItems = 0;
    for (fz_outline *item = outline; item; item = item->next)
        ++bareItems; // top level only
    state.counters["mupdf_ms"] = double(clock.nsecsElapsed()) / 1e6;
    state.counters["mupdf_items"] = bareItems;
    fz_drop_outline(ctx, outline);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
}

// Seconds bare MuPDF takes to read the text of one page, the document
// opened and its earlier pages read as the find had.
double barePageTextSeconds(const QString &path, int pageIndex)
{
    fz_context *ctx = bareContext();
    const QByteArray name = QFile::encodeName(path);
    double seconds = 0;
    fz_document *doc = nullptr;
    fz_var(doc);
    fz_try(ctx)
    {
        doc = fz_open_document(ctx, name.constData());
        for (int i = 0; i <= pageIndex; ++i) {
            QElapsedTimer clock;
            clock.start();
            fz_stext_options options{};
            fz_page *page = fz_load_page(ctx, doc, i);
            fz_stext_page *text = fz_new_stext_page_from_page(ctx, page, &options);
            fz_drop_stext_page(ctx, text);
            fz_drop_page(ctx, page);
            seconds = double(clock.nsecsElapsed()) / 1e9;
        }
    }
    fz_catch(ctx)
    {
    }
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return seconds;
}

// A find over a file with pages that take seconds to read, stopped once a
// given number of pages is searched (54 at full size: the next page is one
// of the slow ones; 1 in a smoke run). Measured from the stop request to
// the find's return.
void BM_DamagedTextCancelledFind(benchmark::State &state)
{
    const QString path = damagedFile("damaged-text.pdf");
    const int stopAfter = int(vesk::bench::size(54, 1));
    double latency = 0;
    for (auto _ : state) {
        auto doc = PDFDocument::open(path);
        std::mutex mutex;
        std::condition_variable progressed;
        int searched = 0;
        std::atomic<bool> stop{false};
        PDFFindOptions options;
        options.isCancelled = [&] { return stop.load(); };
        options.onProgress = [&](int done, int) {
            std::lock_guard lock(mutex);
            searched = done;
            progressed.notify_all();
        };
        PDFFindResult result;
        std::thread finder([&] { result = doc->findString(QStringLiteral("the"), options); });
        {
            std::unique_lock lock(mutex);
            progressed.wait(lock, [&] { return searched >= stopAfter; });
        }
        QElapsedTimer clock;
        clock.start();
        stop = true;
        finder.join();
        const double s = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        latency = std::max(latency, s);
        if (!result.cancelled)
            state.SkipWithError("the find was not cancelled");
    }
    const double page = barePageTextSeconds(path, stopAfter);
    state.counters["latency_ms"] = latency * 1000;
    state.counters["page_ms"] = page * 1000;
    if (page > 0)
        state.counters["vs_page"] = latency / page;
}

} // namespace

BENCHMARK(BM_DamagedOutline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DamagedTextCancelledFind)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Render144_TextHeavy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(vesk::bench::size(9, 1));
BENCHMARK(BM_Render144_FigureHeavy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(vesk::bench::size(3, 1));
BENCHMARK(BM_ExtractText_TextHeavy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(vesk::bench::size(7, 1));
BENCHMARK(BM_ExtractText_FigureHeavy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(vesk::bench::size(5, 1));
BENCHMARK(BM_OpenSmallDocuments)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Open1000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenToFirstPage)->Arg(60)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(vesk::bench::size(15, 1));

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_Render144_TextHeavy", "vs_mutool", 1.2, "vs_mutool_ours_ms", "vs_mutool_bare_ms"));
VESK_BENCH_GOAL(ratio("BM_Render144_FigureHeavy", "vs_mutool", 1.2, "vs_mutool_ours_ms", "vs_mutool_bare_ms"));
VESK_BENCH_GOAL(ratio("BM_ExtractText_TextHeavy", "vs_mutool", 1.2, "vs_mutool_ours_ms", "vs_mutool_bare_ms"));
VESK_BENCH_GOAL(ratio("BM_ExtractText_FigureHeavy", "vs_mutool", 1.2, "vs_mutool_ours_ms", "vs_mutool_bare_ms"));
VESK_BENCH_GOAL(ratio("BM_ExtractText_TextHeavy", "vs_pdftotext", 1.2, "vs_mutool_ours_ms", "vs_pdftotext_bare_ms"));
VESK_BENCH_GOAL(ratio("BM_ExtractText_FigureHeavy", "vs_pdftotext", 1.2, "vs_mutool_ours_ms", "vs_pdftotext_bare_ms"));
VESK_BENCH_GOAL(limit("BM_OpenSmallDocuments", "extra_ms_per_open", 0.5, "ms", "half a millisecond over the bare open"));
VESK_BENCH_GOAL(limit("BM_DamagedOutline", "outline_ms", 500, "ms", "half a second"));
VESK_BENCH_GOAL(ratio("BM_OpenToFirstPage", "vs_bare", 1.2, "ours_ms", "bare_ms"));
VESK_BENCH_GOAL(ratio("BM_DamagedTextCancelledFind", "vs_page", 1.1, "latency_ms", "page_ms"));

// The PDF tools against bare MuPDF doing the same work:
//   - exporting pages at 300 DPI to PNG files (the export on a worker, as
//     the sheet runs it, with the main thread's longest stall meanwhile)
//     against MuPDF's render of each page encoded by Qt's PNG writer, one
//     after the other;
//   - the accessibility check of a long document against MuPDF's per-page
//     text and annotation reads.
// Fixtures are written at run time by the tests' PDF builder.
#include "BenchGoals.h"
#include "BenchSupport.h"
#include "TestPDFBuilder.h"

#include "pdftools/AccessibilityCheck.h"
#include "pdftools/PageExport.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

namespace {

namespace t = vesk::pdf::test;

// Times page export and the accessibility check, each beside a plain MuPDF loop over a file built
// with the same page count and options, so that the goals at the end can compare the pairs by
// name. This function writes that file into the folder its caller owns, and the file lasts as long
// as the folder. The name holds only the page count, so two calls with equal counts in one folder
// would write the same path; each benchmark avoids this with a folder of its own. Annotated pages
// add one link, one Stamp and one FreeText, giving the check something to read besides text.
QString fixture(QTemporaryDir &dir, int pages, bool annotated)
{
    t::TestPDF spec;
    spec.title = QStringLiteral("Bench");
    for (int i = 0; i < pages; ++i) {
        spec.pages.push_back(t::textPage({QStringLiteral("Section %1").arg(i + 1),
                                          QStringLiteral("The quick brown fox jumps over the lazy dog."),
                                          QStringLiteral("Pack my box with five dozen liquor jugs.")}));
        if (annotated) {
            spec.pages.back().links.push_back({.rect = QRectF(72, 72, 100, 12)});
            spec.pages.back().annotations.push_back({.subtype = QStringLiteral("Stamp"), .rect = QRectF(72, 200, 120, 20)});
            spec.pages.back().annotations.push_back({.subtype = QStringLiteral("FreeText"),
                                                     .rect = QRectF(72, 300, 200, 30),
                                                     .defaultAppearance = QStringLiteral("/Helv 12 Tf 1 g")});
        }
    }
    const QString path = dir.filePath(QStringLiteral("bench-%1.pdf").arg(pages));
    t::writePDF(path, spec);
    return path;
}

// The export runs on the worker pool while this thread spins an event loop, as an interface would.
// A timer records the longest gap between its ticks, which shows how long the main thread was held
// up.
void BM_ExportPNGOnAWorker(benchmark::State &state)
{
    QTemporaryDir dir;
    const int pages = int(vesk::bench::size(200, 2));
    const int dpi = int(vesk::bench::size(300, 30));
    // Opened before the loop, so opening is not part of the export time.
    auto document = vesk::pdf::PDFDocument::open(fixture(dir, pages, false));
    std::vector<qint64> indexes;
    for (int i = 0; i < pages; ++i)
        indexes.push_back(i);
    // Kept outside the loop, so the counter is the worst gap of all iterations.
    qint64 longestStall = 0;
    int run = 0;
    for (auto _ : state) {
        const QString folder = dir.filePath(QStringLiteral("ours-%1").arg(run++));
        QEventLoop loop;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // restart() returns the milliseconds since the previous tick and begins the next gap.
            // Ticks at 5, 10 and 31 ms give gaps of 5, 5 and 21, so 21 is kept.
            longestStall = std::max(longestStall, sinceTick.restart());
        });
        tick.start();
        QFutureWatcher<vesk::ImageExportResult> watcher;
        // Connected before the future is set, so the finish cannot be missed. The loop ends only
        // on that signal, which keeps the locals captured by reference alive while the worker uses
        // them.
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(QtConcurrent::run(vesk::workerPool(), [&] {
            return vesk::exportPageImages(*document, indexes, folder, {.dpi = dpi});
        }));
        loop.exec();
        if (watcher.result().errorMessage())
            state.SkipWithError("export failed");
    }
    state.counters["pages"] = pages;
    state.counters["main_thread_longest_stall_ms"] = double(longestStall);
}
BENCHMARK(BM_ExportPNGOnAWorker)->Unit(benchmark::kMillisecond)->Iterations(1);

// Renders, encodes and writes one page after the other on the calling thread, at the same page
// count and resolution as the worker export.
void BM_BareRenderAndEncodePNG(benchmark::State &state)
{
    QTemporaryDir dir;
    const int pages = int(vesk::bench::size(200, 2));
    const int dpi = int(vesk::bench::size(300, 30));
    const QByteArray path = QFile::encodeName(fixture(dir, pages, false));
    int run = 0;
    for (auto _ : state) {
        const QString folder = dir.filePath(QStringLiteral("bare-%1").arg(run++));
        // QImageWriter does not create missing folders.
        QDir().mkpath(folder);
        fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        fz_register_document_handlers(ctx);
        fz_document *doc = nullptr;
        // fz_try is built on setjmp, so a local changed inside it and read after an error must be
        // marked with fz_var. Without it the cleanup could see an old value of doc.
        fz_var(doc);
        fz_try(ctx)
        {
            doc = fz_open_document(ctx, path.constData());
            // PDF units are 1/72 inch. At 300 DPI the scale is about 4.17, so a page 612 points
            // wide becomes 2,550 pixels.
            const float scale = float(dpi) / 72.0f;
            for (int i = 0; i < pages; ++i) {
                fz_pixmap *pix = fz_new_pixmap_from_page_number(ctx, doc, i, fz_scale(scale, scale),
                                                                fz_device_rgb(ctx), 0);
                // The image borrows the pixmap's samples without copying, so the pixmap must
                // outlive the write. No alpha was asked for, which leaves three bytes a pixel as
                // RGB888 expects. The stride is passed because QImage would otherwise assume rows
                // padded to four bytes: 2,551 pixels take 7,653 bytes, not 7,656.
                const QImage image(pix->samples, pix->w, pix->h, int(pix->stride), QImage::Format_RGB888);
                QImageWriter writer(QDir(folder).filePath(QStringLiteral("page_%1.png").arg(i + 1)), "png");
                writer.write(image);
                fz_drop_pixmap(ctx, pix);
            }
        }
        // Runs after success and after an error alike, and must come before the context is
        // dropped.
        fz_always(ctx) { fz_drop_document(ctx, doc); }
        fz_catch(ctx) { state.SkipWithError("MuPDF failed"); }
        fz_drop_context(ctx);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_BareRenderAndEncodePNG)->Unit(benchmark::kMillisecond)->Iterations(1);

// Opening the file is part of each timed iteration, as it is in the bare counterpart. The issue
// count comes from the last run.
void BM_AccessibilityCheck(benchmark::State &state)
{
    QTemporaryDir dir;
    const int pages = int(vesk::bench::size(2000, 20));
    auto document = vesk::pdf::PDFDocument::open(fixture(dir, pages, true));
    size_t issues = 0;
    for (auto _ : state) {
        // A fresh document each run: the check caches nothing between runs.
        auto fresh = vesk::pdf::PDFDocument::open(document->filePath());
        issues = vesk::checkAccessibility(*fresh).size();
        benchmark::DoNotOptimize(issues);
    }
    state.counters["pages"] = pages;
    state.counters["issues"] = double(issues);
}
BENCHMARK(BM_AccessibilityCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

// Makes one pass over the pages, reading each page's text and then three entries of each
// annotation. The running count exists to give the reads a result that is used.
void BM_BareTextAndAnnotationReads(benchmark::State &state)
{
    QTemporaryDir dir;
    const int pages = int(vesk::bench::size(2000, 20));
    const QByteArray path = QFile::encodeName(fixture(dir, pages, true));
    for (auto _ : state) {
        fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        fz_register_document_handlers(ctx);
        fz_document *doc = nullptr;
        fz_var(doc);
        int found = 0;
        fz_try(ctx)
        {
            doc = fz_open_document(ctx, path.constData());
            pdf_document *pdf = pdf_specifics(ctx, doc);
            for (int i = 0; i < pages; ++i) {
                fz_page *page = fz_load_page(ctx, doc, i);
                fz_stext_page *text = fz_new_stext_page_from_page(ctx, page, nullptr);
                for (fz_stext_block *b = text->first_block; b; b = b->next)
                    if (b->type == FZ_STEXT_BLOCK_TEXT)
                        ++found;
                fz_drop_stext_page(ctx, text);
                // Dictionary and array getters return borrowed objects, so nothing here is
                // dropped. A page without Annots gives a null array of length 0, and the inner
                // loop is skipped.
                pdf_obj *annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, pdf, i), PDF_NAME(Annots));
                for (int k = 0; k < pdf_array_len(ctx, annots); ++k) {
                    pdf_obj *a = pdf_array_get(ctx, annots, k);
                    // A missing entry reads as an empty string, whose first character is 0, so it
                    // adds nothing. An annotation with a Subtype and a DA but no Contents adds 2.
                    found += pdf_to_name(ctx, pdf_dict_get(ctx, a, PDF_NAME(Subtype)))[0] != 0;
                    found += pdf_to_text_string(ctx, pdf_dict_get(ctx, a, PDF_NAME(Contents)))[0] != 0;
                    found += pdf_to_text_string(ctx, pdf_dict_get(ctx, a, PDF_NAME(DA)))[0] != 0;
                }
                fz_drop_page(ctx, page);
            }
        }
        fz_always(ctx) { fz_drop_document(ctx, doc); }
        fz_catch(ctx) { state.SkipWithError("MuPDF failed"); }
        fz_drop_context(ctx);
        benchmark::DoNotOptimize(found);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_BareTextAndAnnotationReads)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(pair("BM_ExportPNGOnAWorker", "BM_BareRenderAndEncodePNG", 1.5));
// A 60 Hz frame lasts about 16.7 ms. The timer ticks every 5 ms, so even an idle main thread shows
// gaps of about that length.
VESK_BENCH_GOAL(limit("BM_ExportPNGOnAWorker", "main_thread_longest_stall_ms", 16, "ms", "a frame at 60 Hz"));
VESK_BENCH_GOAL(pair("BM_AccessibilityCheck", "BM_BareTextAndAnnotationReads", 1.5));

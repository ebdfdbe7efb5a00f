// Redaction of 100 areas over a generated 500-page document: the tab's
// security model (its in-place apply on a worker, with the document's
// changes recorded for a restore and the annotations over the areas
// removed, and the main thread's
// longest stall meanwhile) against the PDF layer's bare applyRedactions of
// the same areas on the same marked document. Each run starts from a
// freshly opened document; opening it, the model's start-up read of the
// marks and closing it are outside the timing.
#include "BenchGoals.h"
#include "BenchSupport.h"
#include "TestPDFBuilder.h"

#include "pdftools/SecurityViewModel.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"

#include <benchmark/benchmark.h>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTimer>

namespace {

namespace t = vesk::pdf::test;

struct Fixture
{
    QTemporaryDir dir;
    QString path;
    std::vector<vesk::pdf::PDFRedaction> areas;
};

Fixture &fixture()
{
    static Fixture f = [] {
        Fixture out;
        const int pages = int(vesk::bench::size(500, 10));
        const int regions = int(vesk::bench::size(100, 4));
        t::TestPDF spec;
        for (int i = 0; i < pages; ++i)
            spec.pages.push_back(t::textPage({QStringLiteral("Confidential %1").arg(i + 1),
                                              QStringLiteral("The quick brown fox jumps over the lazy dog."),
                                              QStringLiteral("Pack my box with five dozen liquor jugs.")}));
        out.path = out.dir.filePath(QStringLiteral("redact.pdf"));
        t::writePDF(out.path, spec);
        for (int r = 0; r < regions; ++r)
            out.areas.push_back({.pageIndex = (r * pages) / regions, .bounds = QRectF(70, 700, 200, 30)});
        return out;
    }();
    return f;
}

class Host final : public vesk::DocumentToolHost
{
public:
    std::shared_ptr<vesk::pdf::PDFDocument> pdf;
    std::shared_ptr<vesk::pdf::PDFDocument> toolPDFDocument() const override { return pdf; }
    int pageCount() const override { return pdf ? pdf->pageCount() : 0; }
    QString title() const override { return {}; }
};

void BM_SecurityModelApplyRedactions(benchmark::State &state)
{
    Fixture &f = fixture();
    qint64 longestStall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Host host;
        host.pdf = vesk::pdf::PDFDocument::open(f.path);
        vesk::SecurityViewModel model(&host);
        QCoreApplication::processEvents(); // starts the read of the marks
        vesk::workerPool()->waitForDone();
        QCoreApplication::processEvents(); // and takes its result
        for (const auto &area : f.areas) {
            vesk::RedactionRegion region;
            region.pageIndex = area.pageIndex;
            region.bounds = area.bounds;
            (void)model.addRedactionRegion(region);
        }
        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
        state.ResumeTiming();
        sinceTick.start();
        tick.start();
        QCoro::waitFor(model.applyRedactions());
        tick.stop();
        state.PauseTiming();
        if (!model.redactionRegions().isEmpty()) {
            state.SkipWithError("the apply failed");
            break; // no timing calls after an error
        }
        model.setParent(nullptr);
        host.pdf.reset();
        state.ResumeTiming();
    }
    state.counters["longest_main_stall_ms"] = double(longestStall);
}
BENCHMARK(BM_SecurityModelApplyRedactions)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareLayerApplyRedactions(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto document = vesk::pdf::PDFDocument::open(f.path);
        // The same document state as the model's: each area marked.
        std::vector<vesk::pdf::PDFRedaction> areas = f.areas;
        for (auto &area : areas) {
            vesk::RedactionRegion region;
            region.pageIndex = area.pageIndex;
            region.bounds = area.bounds;
            (void)document->page(area.pageIndex)->addAnnotation(region.markAnnotation());
            area.markName = region.id.toString(QUuid::WithoutBraces);
        }
        state.ResumeTiming();
        document->applyRedactions(areas);
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareLayerApplyRedactions)->Unit(benchmark::kMillisecond)->Iterations(5);

// A marked book of `pages` pages (a mark every 250 pages), written once.
QString markedBook(int pages)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("marked-%1.pdf").arg(pages));
    if (QFile::exists(path))
        return path;
    t::TestPDF spec;
    for (int i = 0; i < pages; ++i)
        spec.pages.push_back(t::textPage({QStringLiteral("Page %1 of a long book").arg(i + 1)}));
    const QString plain = dir.filePath(QStringLiteral("plain-%1.pdf").arg(pages));
    t::writePDF(plain, spec);
    auto document = vesk::pdf::PDFDocument::open(plain);
    for (int i = 0; i < pages; i += 250) {
        vesk::RedactionRegion region;
        region.pageIndex = i;
        region.bounds = QRectF(70, 700, 200, 30);
        (void)document->page(i)->addAnnotation(region.markAnnotation());
    }
    document->write(path);
    return path;
}

// The tab's start-up read of the redaction marks, from the model made to
// its regions listed, against MuPDF's C API opening the file and reading
// every page's annotations with its page map loaded once: the whole
// process's work in a long book, on a worker beside the first page.
void BM_ReadMarks(benchmark::State &state)
{
    const int pages = int(vesk::bench::size(state.range(0), 20));
    const QString path = markedBook(pages);
    const QByteArray file = path.toUtf8();
    std::vector<double> ratios;
    double ours = 0, bare = 0;
    int found = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        fz_register_document_handlers(ctx);
        fz_document *doc = fz_open_document(ctx, file.constData());
        pdf_document *pdf = pdf_specifics(ctx, doc);
        pdf_load_page_tree(ctx, pdf);
        int annotations = 0;
        for (int i = 0; i < fz_count_pages(ctx, doc); ++i) {
            fz_page *page = fz_load_page(ctx, doc, i);
            for (pdf_annot *a = pdf_first_annot(ctx, pdf_page_from_fz_page(ctx, page)); a; a = pdf_next_annot(ctx, a)) {
                benchmark::DoNotOptimize(pdf_annot_rect(ctx, a));
                ++annotations;
            }
            fz_drop_page(ctx, page);
        }
        pdf_drop_page_tree(ctx, pdf);
        fz_drop_document(ctx, doc);
        fz_drop_context(ctx);
        const double b = clock.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(annotations);

        clock.restart();
        Host host;
        host.pdf = vesk::pdf::PDFDocument::open(path);
        vesk::SecurityViewModel model(&host);
        QCoreApplication::processEvents(); // starts the read of the marks
        vesk::workerPool()->waitForDone();
        QCoreApplication::processEvents(); // and takes its result
        const double o = clock.nsecsElapsed() / 1e6;
        found = int(model.redactionRegions().size());
        model.setParent(nullptr);
        bare += b;
        ours += o;
        ratios.push_back(o / b);
    }
    if (found != (pages + 249) / 250)
        state.SkipWithError("the marks were not all read");
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["bare_ms"] = bare / n;
    state.counters["vs_bare"] = vesk::bench::median(ratios);
}
BENCHMARK(BM_ReadMarks)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_ReadMarks", "vs_bare", 1.5, "ours_ms", "bare_ms"));
VESK_BENCH_GOAL(pair("BM_SecurityModelApplyRedactions", "BM_BareLayerApplyRedactions", 1.5));
VESK_BENCH_GOAL(limit("BM_SecurityModelApplyRedactions", "longest_main_stall_ms", 16, "ms", "a frame at 60 Hz"));

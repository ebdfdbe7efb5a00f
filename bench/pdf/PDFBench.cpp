// Rendering and text extraction against mutool (and poppler's pdftotext) on
// generated files: a text-heavy and a figure-heavy document. Each benchmark
// times our work with a fresh open per iteration, as the tools open the file
// too, then runs the tool once on the same file and reports the ratio
// ours / tool ("vs_mutool", "vs_pdftotext"; below 1.2 is the target).
// Files are generated into a temporary folder at run time.

#include "BenchSupport.h"
#include "TestPDFBuilder.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFMemory.h"
#include "platform/pdf/PDFPage.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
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

void setRatio(benchmark::State &state, const char *name, double ours, double tool)
{
    if (tool > 0)
        state.counters[name] = ours / tool;
}

void renderAll(benchmark::State &state, const QString &path)
{
    double ours = 0;
    int iterations = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto doc = PDFDocument::open(path);
        for (int i = 0; i < doc->pageCount(); ++i)
            benchmark::DoNotOptimize(doc->page(i)->renderAtDPI(144).constBits());
        const double s = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        ours += s;
        ++iterations;
    }
    const double mutool = toolSeconds(QStringLiteral("mutool"),
                                      {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("144"),
                                       QStringLiteral("-F"), QStringLiteral("pnm"), QStringLiteral("-o"), QStringLiteral("/dev/null"), path});
    setRatio(state, "vs_mutool", ours / iterations, mutool);
    state.counters["pages"] = pagesFor(state);
}

void extractAll(benchmark::State &state, const QString &path)
{
    double ours = 0;
    int iterations = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto doc = PDFDocument::open(path);
        qsizetype chars = 0;
        for (int i = 0; i < doc->pageCount(); ++i)
            chars += doc->page(i)->string().size();
        benchmark::DoNotOptimize(chars);
        const double s = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        ours += s;
        ++iterations;
    }
    const double mutool = toolSeconds(QStringLiteral("mutool"),
                                      {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("txt"),
                                       QStringLiteral("-o"), QStringLiteral("/dev/null"), path});
    const double pdftotext = toolSeconds(QStringLiteral("pdftotext"), {QStringLiteral("-q"), path, QStringLiteral("/dev/null")});
    setRatio(state, "vs_mutool", ours / iterations, mutool);
    setRatio(state, "vs_pdftotext", ours / iterations, pdftotext);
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

} // namespace

BENCHMARK(BM_Render144_TextHeavy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Render144_FigureHeavy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExtractText_TextHeavy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExtractText_FigureHeavy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Open1000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

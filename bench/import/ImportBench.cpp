// Importing N generated 10-page PDFs into a fresh library and waiting for
// every background task (fallback metadata, text, index), set against the
// bare work on the same files: copy, SHA-256 of the whole file, and the
// page text through the PDF layer. Also the median synchronous import of
// the last 100 against the first 100 (the hash cache keeps the duplicate
// check flat as the library grows).
#include "BenchSupport.h"
#include "TestPDFBuilder.h"

#include "citations/ReferenceService.h"
#include "import/ImportService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/FTSDatabase.h"
#include "library/fulltext/FTSIndexService.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"
#include "platform/pdf/PDFDocument.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

using namespace vesk;

namespace {

QStringList importBenchFiles(const QString &folder, std::int64_t count)
{
    QStringList files;
    QDir().mkpath(folder);
    for (std::int64_t i = 0; i < count; ++i) {
        pdf::test::TestPDF spec;
        for (int page = 0; page < 10; ++page)
            spec.pages.push_back(pdf::test::TestPage{
                .texts = {pdf::test::TestText{QPointF(72, 700), QStringLiteral("Paper %1 page %2 about sparse graphs").arg(i).arg(page)},
                          pdf::test::TestText{QPointF(72, 680), QStringLiteral("More words for the index on page %1").arg(page)}}});
        spec.title = QStringLiteral("Generated paper %1").arg(i);
        const QString path = folder + QStringLiteral("/paper-%1.pdf").arg(i);
        pdf::test::writePDF(path, spec);
        files << path;
    }
    return files;
}

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_ImportAgainstBareWork(benchmark::State &state)
{
    const std::int64_t count = bench::size(1000, 6);
    QTemporaryDir root;
    const QStringList files = importBenchFiles(root.filePath(QStringLiteral("inbox")), count);
    double bareSeconds = 0;
    double importSeconds = 0;
    double firstMedian = 0;
    double lastMedian = 0;
    int run = 0;
    for (auto _ : state) {
        // Bare: what an import cannot avoid doing.
        const QString copies = root.filePath(QStringLiteral("bare-%1").arg(run));
        QDir().mkpath(copies);
        QElapsedTimer bare;
        bare.start();
        for (const QString &file : files) {
            const QString target = copies + QLatin1Char('/') + QFileInfo(file).fileName();
            QFile::copy(file, target);
            QFile in(target);
            in.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256));
            benchmark::DoNotOptimize(pdf::PDFDocument::open(target, pdf::PDFOpenMode::readOnly)->string());
        }
        bareSeconds += bare.nsecsElapsed() / 1e9;

        // Ours: a fresh library, every background task waited for.
        const QString home = root.filePath(QStringLiteral("home-%1").arg(run++));
        QDir().mkpath(home);
        qputenv("HOME", QFile::encodeName(home));
        Preferences preferences(home + QStringLiteral("/prefs.conf"));
        CatalogDatabase catalog;
        LibraryStoreOptions options;
        options.preferences = &preferences;
        LibraryStore store(catalog, std::move(options));
        ReferenceService references(catalog.dbQueue());
        auto ftsDB = std::make_shared<FTSDatabase>();
        auto fts = std::make_shared<FTSIndexService>(ftsDB, catalog.dbQueue());
        ImportService service(store, references);
        service.setFtsIndexService(fts);
        QSet<QString> done;
        service.onBackgroundDone = [&done](const QString &id) { done << id; };
        std::vector<double> each;
        QElapsedTimer ours;
        ours.start();
        int imported = 0;
        for (const QString &file : files) {
            QElapsedTimer one;
            one.start();
            if (service.importPDF(file))
                ++imported;
            each.push_back(one.nsecsElapsed() / 1e6);
        }
        const double syncSeconds = ours.nsecsElapsed() / 1e9;
        while (done.size() < imported)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        fprintf(stderr, "SYNC %.3f TOTAL %.3f\n", syncSeconds, ours.nsecsElapsed() / 1e9);
        importSeconds += ours.nsecsElapsed() / 1e9;
        const std::size_t window = std::min<std::size_t>(100, each.size() / 2);
        firstMedian = medianOf(std::vector<double>(each.begin(), each.begin() + window));
        lastMedian = medianOf(std::vector<double>(each.end() - window, each.end()));
    }
    state.counters["files"] = double(count);
    state.counters["bare_s"] = bareSeconds / double(state.iterations());
    state.counters["import_s"] = importSeconds / double(state.iterations());
    state.counters["vs_bare"] = bareSeconds > 0 ? importSeconds / bareSeconds : 0.0;
    state.counters["last_vs_first_median"] = firstMedian > 0 ? lastMedian / firstMedian : 0.0;
}

} // namespace

BENCHMARK(BM_ImportAgainstBareWork)->Iterations(1)->Unit(benchmark::kMillisecond);

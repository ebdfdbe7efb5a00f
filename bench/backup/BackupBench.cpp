// A generated library exported to a backup and restored from it, each set
// against the archive tools doing the same work: the export against
// `zip -r -0` of the catalogue and the included folders, the restore
// against `unzip` of the written archive; each prints its goal and met or
// missed. The service runs inside the export and restore sheets,
// shown offscreen, so its reports reach the main thread and the running
// view as they do in the application; a 5 ms timer there measures the
// longest any event waited.
//
// Full size: 2,000 PDFs of 1 MB and 20,000 notes (about 2 GB); the smoke
// run uses a handful. VESK_BENCH_BACKUP_PDFS, VESK_BENCH_BACKUP_NOTES and
// VESK_BENCH_BACKUP_PDF_BYTES choose another size (the 20,000 small notes
// are what makes the burst of reports).
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "backup/BackupService.h"
#include "backup/views/BackupProgressView.h"
#include "library/catalog/CatalogDatabase.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace vesk;

namespace backup_bench {

void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Text-like bytes that deflate about as well as a PDF's streams do.
QByteArray pdfLike(qint64 size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray out = "%PDF-1.7\n";
    out.reserve(size);
    static const char words[][8] = {"BT ", "ET ", "/F1 ", "12 ", "Tf ", "(the) ", "Tj ", "0 0 ", "re ", "q Q "};
    while (out.size() < size) {
        if (random.bounded(4) == 0)
            for (int i = 0; i < 16; ++i)
                out += char(random.bounded(256));
        else
            out += words[random.bounded(10)];
    }
    out.truncate(size);
    return out;
}

void makeLibrary(const QString &data, std::int64_t pdfs, std::int64_t notes, qint64 pdfSize)
{
    { CatalogDatabase catalog; }
    for (std::int64_t i = 0; i < pdfs; ++i)
        writeAll(data + QStringLiteral("/storage/K%1/paper.pdf").arg(i, 7, 10, QLatin1Char('0')), pdfLike(pdfSize, quint32(i)));
    for (std::int64_t i = 0; i < notes; ++i)
        writeAll(data + QStringLiteral("/notes/%1.md").arg(i), "# Note " + QByteArray::number(i) + "\n\nSome text of the note.\n");
}

// A size: the variable's value when set, else the full or smoke size.
std::int64_t chosenSize(const char *variable, std::int64_t full, std::int64_t tiny)
{
    bool ok = false;
    const std::int64_t chosen = qEnvironmentVariable(variable).toLongLong(&ok);
    return ok && chosen >= 0 ? chosen : bench::size(full, tiny);
}

// The main thread's processor time so far, in ms.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Shows the sheet, starts its operation and runs the main loop until its
// result is in. A 5 ms timer records the longest wait while reports arrive,
// and the most processor time the main thread spent within one such wait
// (a long wait with little of it is the thread not being scheduled on a
// loaded machine, not work of ours); the wait in which the result view was
// built is kept apart.
template <class Sheet>
void runSheet(Sheet &sheet, double &longestMs, double &busiestMs, double &resultMs)
{
    sheet.setStartsOnShow(false);
    sheet.show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double lastCpu = threadCpuMs();
    double longest = 0;
    double busiest = 0;
    double withResult = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double waited = double(now - last) / 1e6 - 5.0;
        const double cpu = threadCpuMs();
        const double used = cpu - lastCpu;
        last = now;
        lastCpu = cpu;
        if (sheet.result()) {
            withResult = std::max(withResult, waited);
        } else {
            longest = std::max(longest, waited);
            busiest = std::max(busiest, used);
        }
    });
    timer.start();
    sheet.start();
    while (!sheet.result())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QElapsedTimer tail;
    tail.start();
    while (tail.elapsed() < 20)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    longestMs = std::max(longestMs, longest);
    busiestMs = std::max(busiestMs, busiest);
    resultMs = std::max(resultMs, withResult);
}

// What the application has loaded long before a backup: fonts, symbols and
// the sheet's widgets, drawn once.
void warmSheets(const BackupService::Options &options, const QString &archive)
{
    BackupExportProgressView sheet(QUrl::fromLocalFile(archive), [] {}, options);
    sheet.setStartsOnShow(false);
    sheet.show();
    sheet.applyProgress({BackupPhase::copying, 1, 2, QStringLiteral("paper.pdf")});
    QCoreApplication::processEvents();
    sheet.applyResult({1, 1, 1, QUrl::fromLocalFile(archive), {QStringLiteral("warm")}});
    QCoreApplication::processEvents();
}

// Runs a program to its end; its wall time in seconds, or a negative one
// when it failed.
double timedRun(const QString &program, const QStringList &arguments, const QString &folder = QString())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    QElapsedTimer t;
    t.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e9;
}

// The figures are medians of pairs: the service and its bare baseline one
// after the other on the same files, so a busy machine slows both.
void BM_BackupAgainstBareWork(benchmark::State &state)
{
    const std::int64_t pdfs = chosenSize("VESK_BENCH_BACKUP_PDFS", 2000, 3);
    const std::int64_t notes = chosenSize("VESK_BENCH_BACKUP_NOTES", 20000, 20);
    const qint64 pdfSize = chosenSize("VESK_BENCH_BACKUP_PDF_BYTES", 1'000'000, 10'000);
    const QString data = QDir::homePath() + QStringLiteral("/Vesklore");
    makeLibrary(data, pdfs, notes, pdfSize);
    QTemporaryDir work;
    const QString archive = work.path() + QStringLiteral("/backup.vesklore");
    BackupService::Options options;
    options.temporaryFolder = work.path() + QStringLiteral("/tmp");
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (zip.isEmpty() || unzip.isEmpty()) {
        state.SkipWithError("zip and unzip are needed for the baselines");
        return;
    }
    QStringList zipped{QStringLiteral("library.sqlite")};
    for (const QString &folder : backup::includedDirectories())
        if (QFileInfo(data + QLatin1Char('/') + folder).isDir())
            zipped << folder;

    std::vector<double> exportRatios, restoreRatios, exports, zips, restores, unzips;
    double longestMs = 0, busiestMs = 0, resultMs = 0;
    warmSheets(options, archive);
    qint64 exportUpdates = 0, restoreUpdates = 0;
    for (auto _ : state) {
        const QString bare = work.path() + QStringLiteral("/bare.zip");
        const double zipS = timedRun(zip, QStringList{QStringLiteral("-r"), QStringLiteral("-0"), QStringLiteral("-q"), bare} + zipped, data);
        QFile::remove(bare);

        QElapsedTimer t;
        t.start();
        BackupExportProgressView exportSheet(QUrl::fromLocalFile(archive), [] {}, options);
        runSheet(exportSheet, longestMs, busiestMs, resultMs);
        const double exportS = double(t.nsecsElapsed()) / 1e9;
        exportUpdates += exportSheet.progressUpdateCount();
        if (!exportSheet.result()->outputURL)
            state.SkipWithError("export failed");

        const QString unpacked = work.path() + QStringLiteral("/bare-unpacked");
        const double unzipS = timedRun(unzip, {QStringLiteral("-q"), archive, QStringLiteral("-d"), unpacked});
        QDir(unpacked).removeRecursively();

        t.restart();
        BackupService::Options restoreOptions = options;
        restoreOptions.homePath = work.path() + QStringLiteral("/restore-home");
        restoreOptions.dataFolder = restoreOptions.homePath + QStringLiteral("/Vesklore");
        QDir().mkpath(restoreOptions.homePath);
        BackupRestoreProgressView restoreSheet(QUrl::fromLocalFile(archive), [] {}, restoreOptions);
        restoreSheet.relaunch = [] {};
        runSheet(restoreSheet, longestMs, busiestMs, resultMs);
        const double restoreS = double(t.nsecsElapsed()) / 1e9;
        restoreUpdates += restoreSheet.progressUpdateCount();
        if (!restoreSheet.result()->success)
            state.SkipWithError("restore failed");
        QDir(restoreOptions.homePath).removeRecursively();
        QFile::remove(archive);

        if (zipS <= 0 || unzipS <= 0)
            state.SkipWithError("zip or unzip failed");
        exports.push_back(exportS);
        zips.push_back(zipS);
        restores.push_back(restoreS);
        unzips.push_back(unzipS);
        exportRatios.push_back(exportS / zipS);
        restoreRatios.push_back(restoreS / unzipS);
    }
    const double n = double(state.iterations());
    state.counters["files"] = double(pdfs + notes);
    state.counters["export_s"] = bench::median(exports);
    state.counters["zip_r_0_s"] = bench::median(zips);
    state.counters["export_vs_zip_r_0"] = bench::median(exportRatios);
    state.counters["restore_s"] = bench::median(restores);
    state.counters["unzip_s"] = bench::median(unzips);
    state.counters["restore_vs_unzip"] = bench::median(restoreRatios);
    // The export reports each copied file; the rest is a few per phase.
    state.counters["file_reports"] = double(pdfs + notes);
    state.counters["view_updates"] = double(exportUpdates + restoreUpdates) / n;
    state.counters["longest_main_thread_wait_ms"] = longestMs;
    state.counters["busiest_main_thread_wait_cpu_ms"] = busiestMs;
    state.counters["result_view_wait_ms"] = resultMs;
    std::printf("backup of %lld PDFs of %lld bytes and %lld notes, median of %zu pairs\n", static_cast<long long>(pdfs),
                static_cast<long long>(pdfSize), static_cast<long long>(notes), exports.size());
    const double exportRatio = bench::median(exportRatios);
    const double restoreRatio = bench::median(restoreRatios);
    // The ratios are medians of pairs, so they are judged as such; the
    // medians of each side are printed with them.
    std::printf("export: %.2f s against zip -r -0 %.2f s (medians)\n", bench::median(exports), bench::median(zips));
    bench::Goals::shared().ratio("export against zip -r -0, median of pairs", exportRatio, 1.5);
    std::printf("restore: %.2f s against unzip %.2f s (medians)\n", bench::median(restores), bench::median(unzips));
    bench::Goals::shared().ratio("restore against unzip, median of pairs", restoreRatio, 1.2);
    bench::Goals::shared().check("main thread's longest wait during backup and restore", longestMs, 100, "ms",
                                 "a key press's wait");
}

BENCHMARK(BM_BackupAgainstBareWork)->Unit(benchmark::kSecond)->Iterations(bench::size(3, 1));

} // namespace backup_bench

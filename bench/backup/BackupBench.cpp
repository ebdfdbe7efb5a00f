// A generated library exported to a backup and restored from it, each set
// against the bare work it cannot avoid: for the export the same file
// copies into a folder plus libzip writing the same entries; for the
// restore libzip extracting the archive plus the same copies into a new
// data folder. The service runs inside the export and restore sheets,
// shown offscreen, so its reports reach the main thread and the running
// view as they do in the application; a 5 ms timer there measures the
// longest any event waited.
//
// Full size: 2,000 PDFs of 1 MB and 20,000 notes (about 2 GB); the smoke
// run uses a handful. VESK_BENCH_BACKUP_PDFS, VESK_BENCH_BACKUP_NOTES and
// VESK_BENCH_BACKUP_PDF_BYTES choose another size (the 20,000 small notes
// are what makes the burst of reports).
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
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>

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

QStringList filesBelow(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    std::sort(out.begin(), out.end());
    return out;
}

void copyTree(const QString &from, const QString &to)
{
    for (const QString &relative : filesBelow(from)) {
        const QString target = to + '/' + relative;
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(from + '/' + relative, target);
    }
}

void bareZip(const QString &folder, const QString &archive)
{
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    for (const QString &relative : filesBelow(folder)) {
        zip_source_t *source = zip_source_file(za, QFile::encodeName(folder + '/' + relative).constData(), 0, 0);
        zip_file_add(za, relative.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    }
    zip_close(za);
}

void bareUnzip(const QString &archive, const QString &folder)
{
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, nullptr);
    const zip_int64_t n = zip_get_num_entries(za, 0);
    std::vector<char> buffer(256 * 1024);
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
        const QString target = folder + '/' + name;
        QDir().mkpath(QFileInfo(target).path());
        zip_file_t *file = zip_fopen_index(za, zip_uint64_t(i), 0);
        const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        zip_int64_t got;
        while ((got = zip_fread(file, buffer.data(), buffer.size())) > 0)
            (void)!::write(fd, buffer.data(), size_t(got));
        ::close(fd);
        zip_fclose(file);
    }
    zip_discard(za);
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

    double bareExport = 0, runExport = 0, bareRestore = 0, runRestore = 0, longestMs = 0, busiestMs = 0, resultMs = 0;
    warmSheets(options, archive);
    qint64 exportUpdates = 0, restoreUpdates = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        {
            const QString copy = work.path() + QStringLiteral("/bare-copy");
            copyTree(data, copy);
            bareZip(copy, work.path() + QStringLiteral("/bare.zip"));
            QDir(copy).removeRecursively();
        }
        bareExport += t.nsecsElapsed() / 1e9;

        t.restart();
        BackupExportProgressView exportSheet(QUrl::fromLocalFile(archive), [] {}, options);
        runSheet(exportSheet, longestMs, busiestMs, resultMs);
        runExport += t.nsecsElapsed() / 1e9;
        exportUpdates += exportSheet.progressUpdateCount();
        if (!exportSheet.result()->outputURL)
            state.SkipWithError("export failed");

        t.restart();
        {
            const QString unpacked = work.path() + QStringLiteral("/bare-unpacked");
            const QString target = work.path() + QStringLiteral("/bare-data");
            bareUnzip(archive, unpacked);
            copyTree(unpacked, target);
            QDir(unpacked).removeRecursively();
            QDir(target).removeRecursively();
        }
        bareRestore += t.nsecsElapsed() / 1e9;

        t.restart();
        BackupService::Options restoreOptions = options;
        restoreOptions.homePath = work.path() + QStringLiteral("/restore-home");
        restoreOptions.dataFolder = restoreOptions.homePath + QStringLiteral("/Vesklore");
        QDir().mkpath(restoreOptions.homePath);
        BackupRestoreProgressView restoreSheet(QUrl::fromLocalFile(archive), [] {}, restoreOptions);
        restoreSheet.relaunch = [] {};
        runSheet(restoreSheet, longestMs, busiestMs, resultMs);
        runRestore += t.nsecsElapsed() / 1e9;
        restoreUpdates += restoreSheet.progressUpdateCount();
        if (!restoreSheet.result()->success)
            state.SkipWithError("restore failed");
        QDir(restoreOptions.homePath).removeRecursively();
        QFile::remove(archive);
    }
    const double n = double(state.iterations());
    state.counters["files"] = double(pdfs + notes);
    state.counters["export_bare_s"] = bareExport / n;
    state.counters["export_s"] = runExport / n;
    state.counters["export_vs_bare"] = bareExport > 0 ? runExport / bareExport : 0.0;
    state.counters["restore_bare_s"] = bareRestore / n;
    state.counters["restore_s"] = runRestore / n;
    state.counters["restore_vs_bare"] = bareRestore > 0 ? runRestore / bareRestore : 0.0;
    // The export reports each copied file; the rest is a few per phase.
    state.counters["file_reports"] = double(pdfs + notes);
    state.counters["view_updates"] = double(exportUpdates + restoreUpdates) / n;
    state.counters["longest_main_thread_wait_ms"] = longestMs;
    state.counters["busiest_main_thread_wait_cpu_ms"] = busiestMs;
    state.counters["result_view_wait_ms"] = resultMs;
}

BENCHMARK(BM_BackupAgainstBareWork)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace backup_bench

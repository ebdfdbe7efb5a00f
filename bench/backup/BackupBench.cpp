// A generated library exported to a backup and restored from it, each set
// against the bare work it cannot avoid: for the export the same file
// copies into a folder plus libzip writing the same entries; for the
// restore libzip extracting the archive plus the same copies into a new
// data folder. During the service's runs every report goes to the main
// thread through one queued call, as the sheets do, and a 5 ms timer
// there measures the longest any event waited.
//
// Full size: 2,000 PDFs of 1 MB and 20,000 notes (about 2 GB); the smoke
// run uses a handful.
#include "BenchSupport.h"

#include "backup/BackupService.h"
#include "library/catalog/CatalogDatabase.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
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

// Runs the task on the main thread's loop; reports arrive queued and a
// timer records the longest wait.
template <class Result, class Start>
Result runMeasured(Start start, double &longestMs, qint64 &reports)
{
    QObject relay;
    reports = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double longest = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - last) / 1e6 - 5.0);
        last = now;
    });
    timer.start();
    auto task = start([&relay, &reports](const auto &) {
        QMetaObject::invokeMethod(&relay, [&reports] { ++reports; }, Qt::QueuedConnection);
    });
    Result result = QCoro::waitFor(task);
    QCoreApplication::processEvents(); // the last reports
    longestMs = std::max(longestMs, longest);
    return result;
}

void BM_BackupAgainstBareWork(benchmark::State &state)
{
    const std::int64_t pdfs = bench::size(2000, 3);
    const std::int64_t notes = bench::size(20000, 20);
    const qint64 pdfSize = bench::size(1'000'000, 10'000);
    const QString data = QDir::homePath() + QStringLiteral("/Vesklore");
    makeLibrary(data, pdfs, notes, pdfSize);
    QTemporaryDir work;
    const QString archive = work.path() + QStringLiteral("/backup.vesklore");
    BackupService::Options options;
    options.temporaryFolder = work.path() + QStringLiteral("/tmp");

    double bareExport = 0, runExport = 0, bareRestore = 0, runRestore = 0, longestMs = 0;
    qint64 exportReports = 0, restoreReports = 0;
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
        const BackupService service(options);
        const BackupResult exported = runMeasured<BackupResult>(
            [&](auto report) { return service.exportBackup(QUrl::fromLocalFile(archive), report); }, longestMs,
            exportReports);
        runExport += t.nsecsElapsed() / 1e9;
        if (!exported.outputURL)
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
        const BackupService restorer(restoreOptions);
        const RestoreResult restored = runMeasured<RestoreResult>(
            [&](auto report) { return restorer.restoreBackup(QUrl::fromLocalFile(archive), report); }, longestMs,
            restoreReports);
        runRestore += t.nsecsElapsed() / 1e9;
        if (!restored.success)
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
    state.counters["reports"] = double(exportReports + restoreReports);
    state.counters["longest_main_thread_wait_ms"] = longestMs;
}

BENCHMARK(BM_BackupAgainstBareWork)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace backup_bench

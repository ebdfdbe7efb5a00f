// Importing N generated 10-page PDFs one at a time into a library that
// grows, every background task (cover, fallback metadata, text, index)
// waited for, against the bare durable work on the same files (see
// BM_ImportAgainstBareWork below).
//
// Beside it the user's wait: how long the main thread was busy during each
// round of two hundred files (not asleep in its event loop), against the
// same bare durable work.
//
// And a folder of real PDFs: the first 320 in name order of the TeX Live
// manuals (texlive-latex-base-doc, texlive-publishers-doc), imported with
// every background task waited for, against the bare work on as many
// threads as the import's pool: copy, SHA-256, every page's text (what the
// index reads) and the first page drawn at cover size, through the PDF
// layer. Goal: at most 3 times the bare work, every distinct file an item
// (seven manuals there are byte-identical pairs: 313 items).
//
// And the main thread while a large file imports: a 5 ms timer runs on it
// from the call until every background task has ended; the longest gap
// between two of its ticks is the longest any event waited.
#include "BenchGoals.h"
#include "BenchSupport.h"
#include "TestPDFBuilder.h"

#include "citations/ReferenceService.h"
#include "import/ImportService.h"
#include "import/LibraryCoverService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/FTSDatabase.h"
#include "library/fulltext/FTSIndexService.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QProcess>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <time.h>
#include <unistd.h>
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

// Copies `file` into `folder` and syncs the copy to the disk (QFile::copy
// syncs it already; the explicit sync says so here), hashes it and reads
// its page text; returns the digest.
QByteArray bareWork(const QString &file, const QString &folder)
{
    const QString target = folder + QLatin1Char('/') + QFileInfo(file).fileName();
    QFile::copy(file, target);
    QFile in(target);
    in.open(QIODevice::ReadOnly);
    ::fdatasync(in.handle());
    const QByteArray digest = QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256);
    benchmark::DoNotOptimize(pdf::PDFDocument::open(target, pdf::PDFOpenMode::readOnly)->string());
    return digest;
}

// The bare durable work's rows: one committed per file, in a write-ahead
// log with synchronous NORMAL, as the catalogue keeps its own.
class BareRows
{
public:
    explicit BareRows(const QString &path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &m_db);
        sqlite3_exec(m_db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "CREATE TABLE rows (id INTEGER PRIMARY KEY, path TEXT, digest BLOB)", nullptr, nullptr,
                     nullptr);
        sqlite3_prepare_v2(m_db, "INSERT INTO rows (path, digest) VALUES (?, ?)", -1, &m_insert, nullptr);
    }
    ~BareRows()
    {
        sqlite3_finalize(m_insert);
        sqlite3_close(m_db);
    }
    BareRows(const BareRows &) = delete;
    BareRows &operator=(const BareRows &) = delete;

    void commit(const QByteArray &path, const QByteArray &digest)
    {
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(m_insert, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(m_insert, 2, digest.constData(), int(digest.size()), SQLITE_TRANSIENT);
        sqlite3_step(m_insert);
        sqlite3_reset(m_insert);
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
};

// The GLib event dispatcher tells of its wake-up only as the next pass
// begins, after the events it woke for were handled; Qt's own dispatcher
// tells of it as the wait ends, which MainThreadBusy needs. Set before the
// entry makes its application.
[[maybe_unused]] const bool kQtDispatcher = [] {
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    return true;
}();

// The main thread's time awake: the time between start() and busySeconds()
// less what its event dispatcher spent waiting for events (nested loops
// included), and its CPU time. A wait ends at the dispatcher's wake-up or
// at the first event delivered after it (the timers it fires before it
// says it is awake), whichever comes first. A sync or a lock the main
// thread waits on counts as busy, as the window answers nothing meanwhile.
// One at a time; make it on the main thread.
class MainThreadBusy
{
public:
    MainThreadBusy()
    {
        s_current = this;
        QInternal::registerCallback(QInternal::EventNotifyCallback, &eventDelivered);
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &m_context, [this] {
            if (!m_blocked) {
                m_blocked = true;
                m_blockedSince = m_clock.nsecsElapsed();
            }
        });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &m_context, [this] { wakeUp(); });
    }
    ~MainThreadBusy()
    {
        QInternal::unregisterCallback(QInternal::EventNotifyCallback, &eventDelivered);
        s_current = nullptr;
    }
    MainThreadBusy(const MainThreadBusy &) = delete;
    MainThreadBusy &operator=(const MainThreadBusy &) = delete;

    void start()
    {
        m_clock.start();
        m_blocked = false;
        m_blockedNs = 0;
        m_cpuStart = threadCPUSeconds();
    }
    [[nodiscard]] double busySeconds() const { return double(m_clock.nsecsElapsed() - m_blockedNs) / 1e9; }
    [[nodiscard]] double cpuSeconds() const { return threadCPUSeconds() - m_cpuStart; }

private:
    void wakeUp()
    {
        if (m_blocked) {
            m_blocked = false;
            m_blockedNs += m_clock.nsecsElapsed() - m_blockedSince;
        }
    }
    // Every event of every thread passes here first; filters none.
    static bool eventDelivered(void **)
    {
        MainThreadBusy *busy = s_current;
        if (busy && busy->m_blocked && QThread::currentThread() == busy->m_context.thread())
            busy->wakeUp();
        return false;
    }
    static double threadCPUSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }
    static inline MainThreadBusy *s_current = nullptr;
    QObject m_context;
    QElapsedTimer m_clock;
    bool m_blocked = false;
    qint64 m_blockedSince = 0;
    qint64 m_blockedNs = 0;
    double m_cpuStart = 0;
};

// The files are imported one at a time into one library that grows, in
// rounds; each round is timed beside the bare durable work on the same
// files (copy, disk sync of the copy, SHA-256, page text, one committed
// row), the two sides taking turns to go first. The judged figure is the
// median of the rounds' ratios: disk syncs make a single pass swing with
// whatever else the machine writes. Shown beside it: the median
// synchronous import of the last 100 against the first 100 (the cached
// file heads keep the duplicate check flat as the library grows). And the
// user's wait: the main thread's busy time in each round (MainThreadBusy)
// against the bare round, judged by the median of those ratios; its CPU
// time beside it.
void BM_ImportAgainstBareWork(benchmark::State &state)
{
    const std::int64_t count = bench::size(1000, 6);
    const std::int64_t rounds = bench::size(5, 2);
    QTemporaryDir root;
    const QStringList files = importBenchFiles(root.filePath(QStringLiteral("inbox")), count);
    double bareSeconds = 0;
    double importSeconds = 0;
    double syncSeconds = 0;
    double firstMedian = 0;
    double lastMedian = 0;
    double mainBusySeconds = 0;
    double mainCPUSeconds = 0;
    int lostImports = 0;
    std::vector<double> ratios;
    std::vector<double> mainRatios;
    MainThreadBusy mainThread;
    int run = 0;
    for (auto _ : state) {
        const QString copies = root.filePath(QStringLiteral("bare-%1").arg(run));
        QDir().mkpath(copies);
        BareRows rows(copies + QStringLiteral("/rows.sqlite"));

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
        service.setCoverService(std::make_shared<LibraryCoverService>(320));
        QSet<QString> done;
        service.onBackgroundDone = [&done](const QString &id) { done << id; };
        std::vector<double> each;
        int imported = 0;

        auto bareRound = [&](qsizetype from, qsizetype to) {
            QElapsedTimer bare;
            bare.start();
            for (qsizetype i = from; i < to; ++i) {
                const QByteArray digest = bareWork(files[i], copies);
                rows.commit((copies + QLatin1Char('/') + QFileInfo(files[i]).fileName()).toUtf8(), digest);
            }
            return bare.nsecsElapsed() / 1e9;
        };
        // Every background task of the round's files is waited for.
        double roundBusy = 0;
        double roundCPU = 0;
        auto ourRound = [&](qsizetype from, qsizetype to) {
            QElapsedTimer ours;
            ours.start();
            mainThread.start();
            for (qsizetype i = from; i < to; ++i) {
                QElapsedTimer one;
                one.start();
                if (service.importPDF(files[i]))
                    ++imported;
                each.push_back(one.nsecsElapsed() / 1e6);
            }
            syncSeconds += ours.nsecsElapsed() / 1e9;
            // Asleep until the next task ends, as the application's own loop.
            // An import whose tasks have not reported after a quiet minute
            // is counted as lost rather than waited for without end.
            QTimer wake; // looks at the clock once a second
            wake.start(1000);
            QElapsedTimer quiet;
            quiet.start();
            qsizetype reported = done.size();
            while (done.size() < imported) {
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                if (done.size() != reported) {
                    reported = done.size();
                    quiet.restart();
                } else if (quiet.hasExpired(60000)) {
                    lostImports += imported - int(done.size());
                    imported = int(done.size());
                }
            }
            roundBusy = mainThread.busySeconds();
            roundCPU = mainThread.cpuSeconds();
            return ours.nsecsElapsed() / 1e9;
        };
        for (std::int64_t round = 0; round < rounds; ++round) {
            const qsizetype from = qsizetype(count * round / rounds);
            const qsizetype to = qsizetype(count * (round + 1) / rounds);
            double bare = 0;
            double ours = 0;
            if (round % 2 == 0) {
                bare = bareRound(from, to);
                ours = ourRound(from, to);
            } else {
                ours = ourRound(from, to);
                bare = bareRound(from, to);
            }
            const double busy = roundBusy;
            mainBusySeconds += busy;
            mainCPUSeconds += roundCPU;
            bareSeconds += bare;
            importSeconds += ours;
            ratios.push_back(bare > 0 ? ours / bare : 0.0);
            mainRatios.push_back(bare > 0 ? busy / bare : 0.0);
        }
        const std::size_t window = std::min<std::size_t>(100, each.size() / 2);
        firstMedian = bench::median(std::vector<double>(each.begin(), each.begin() + window));
        lastMedian = bench::median(std::vector<double>(each.end() - window, each.end()));
    }
    const double iterations = double(state.iterations());
    state.counters["files"] = double(count);
    state.counters["rounds"] = double(rounds);
    state.counters["bare_s"] = bareSeconds / iterations;
    state.counters["import_s"] = importSeconds / iterations;
    state.counters["sync_s"] = syncSeconds / iterations;
    state.counters["first100_ms"] = firstMedian;
    state.counters["last100_ms"] = lastMedian;
    state.counters["vs_bare"] = bench::median(ratios);
    state.counters["vs_bare_min"] = ratios.empty() ? 0.0 : *std::min_element(ratios.begin(), ratios.end());
    state.counters["vs_bare_max"] = ratios.empty() ? 0.0 : *std::max_element(ratios.begin(), ratios.end());
    state.counters["last_vs_first_median"] = firstMedian > 0 ? lastMedian / firstMedian : 0.0;
    state.counters["background_lost"] = double(lostImports);
    state.counters["main_busy_s"] = mainBusySeconds / iterations;
    state.counters["main_cpu_s"] = mainCPUSeconds / iterations;
    state.counters["main_vs_bare"] = bench::median(mainRatios);
    state.counters["main_vs_bare_min"] =
        mainRatios.empty() ? 0.0 : *std::min_element(mainRatios.begin(), mainRatios.end());
    state.counters["main_vs_bare_max"] =
        mainRatios.empty() ? 0.0 : *std::max_element(mainRatios.begin(), mainRatios.end());
}

// A one-page PDF followed by an unreferenced stream of `filler` bytes.
void writeLargePDF(const QString &path, qint64 filler)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    std::vector<qint64> offsets;
    auto object = [&](const QByteArray &body) {
        offsets.push_back(file.pos());
        file.write(QByteArray::number(qint64(offsets.size())) + " 0 obj\n" + body + "\nendobj\n");
    };
    file.write("%PDF-1.7\n");
    object("<</Type/Catalog/Pages 2 0 R>>");
    object("<</Type/Pages/Kids[3 0 R]/Count 1>>");
    object("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>");
    const QByteArray content = "BT /F1 24 Tf 72 700 Td (A large file) Tj ET";
    object("<</Length " + QByteArray::number(content.size()) + ">>\nstream\n" + content + "\nendstream");
    object("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
    offsets.push_back(file.pos());
    file.write("6 0 obj\n<</Length " + QByteArray::number(filler) + ">>\nstream\n");
    QByteArray block(1 << 20, 'x');
    for (qint64 left = filler; left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    file.write("\nendstream\nendobj\n");
    const qint64 xref = file.pos();
    file.write("xref\n0 " + QByteArray::number(qint64(offsets.size()) + 1) + "\n0000000000 65535 f \n");
    for (qint64 offset : offsets)
        file.write(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
    file.write("trailer\n<</Size " + QByteArray::number(qint64(offsets.size()) + 1) + "/Root 1 0 R>>\nstartxref\n"
               + QByteArray::number(xref) + "\n%%EOF\n");
}

QStringList texLiveManuals(qsizetype count) { return pdf::test::texLiveManualPDFs(count); }

void BM_ImportRealPDFFolder(benchmark::State &state)
{
    const QStringList files = texLiveManuals(qsizetype(bench::size(320, 12)));
    if (files.isEmpty()) {
        state.SkipWithError("the TeX Live manuals are not installed");
        return;
    }
    QTemporaryDir root;
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    double bareSeconds = 0;
    double importSeconds = 0;
    int importedFiles = 0;
    int run = 0;
    std::mutex digestsMutex;
    QSet<QByteArray> digests; // distinct files
    for (auto _ : state) {
        const QString copies = root.filePath(QStringLiteral("bare-%1").arg(run));
        QDir().mkpath(copies);
        QElapsedTimer bare;
        bare.start();
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (int i = next++; i < files.size(); i = next++) {
                    const QString target = copies + QStringLiteral("/%1-").arg(i) + QFileInfo(files[i]).fileName();
                    QFile::copy(files[i], target);
                    QFile in(target);
                    in.open(QIODevice::ReadOnly);
                    const QByteArray digest = QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256);
                    {
                        const std::lock_guard lock(digestsMutex);
                        digests.insert(digest);
                    }
                    try {
                        const auto document = pdf::PDFDocument::open(target, pdf::PDFOpenMode::readOnly);
                        for (int p = 0; p < document->pageCount(); ++p)
                            benchmark::DoNotOptimize(document->page(p)->string());
                        if (const auto first = document->page(0))
                            benchmark::DoNotOptimize(first->thumbnail(320));
                    } catch (const pdf::PDFError &) {
                    }
                }
            });
        for (auto &t : pool)
            t.join();
        bareSeconds += bare.nsecsElapsed() / 1e9;

        const QString home = root.filePath(QStringLiteral("home-%1").arg(run++));
        QDir().mkpath(home);
        qputenv("HOME", QFile::encodeName(home));
        Preferences preferences(home + QStringLiteral("/prefs.conf"));
        CatalogDatabase catalog;
        LibraryStoreOptions options;
        options.preferences = &preferences;
        LibraryStore store(catalog, std::move(options));
        ReferenceService references(catalog.dbQueue());
        auto fts = std::make_shared<FTSIndexService>(std::make_shared<FTSDatabase>(), catalog.dbQueue());
        ImportService service(store, references);
        service.setFtsIndexService(fts);
        service.setCoverService(std::make_shared<LibraryCoverService>(320));
        // A DOI found in a manual is looked up on a closed local port: the
        // lookup fails at once and the fallback record is saved.
        CrossRefSettings crossRef = service.crossRefSettings();
        crossRef.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        service.setCrossRefSettings(crossRef);
        QSet<QString> done;
        service.onBackgroundDone = [&done](const QString &id) { done << id; };
        QElapsedTimer ours;
        ours.start();
        // Manuals with the same bytes are one item: wait for each item once.
        QSet<QString> items;
        for (const QString &file : files)
            if (const std::optional<LibraryItem> item = service.importPDF(file))
                items << CatalogDatabase::uuidText(item->id);
        const auto allDone = [&] {
            for (const QString &id : std::as_const(items))
                if (!done.contains(id))
                    return false;
            return true;
        };
        while (!allDone())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        importSeconds += ours.nsecsElapsed() / 1e9;
        importedFiles = int(items.size());
    }
    const double vsBare = bareSeconds > 0 ? importSeconds / bareSeconds : 0.0;
    state.counters["files"] = double(files.size());
    state.counters["distinct_files"] = double(digests.size());
    state.counters["items"] = double(importedFiles);
    state.counters["threads"] = double(threads);
    state.counters["bare_s"] = bareSeconds / double(state.iterations());
    state.counters["import_s"] = importSeconds / double(state.iterations());
    state.counters["vs_bare"] = vsBare;
    bench::Goals::shared().check("real PDFs: distinct files without an item", double(digests.size() - importedFiles), 0,
                                 "files", "none");
}

void BM_MainThreadWhileALargeFileImports(benchmark::State &state)
{
    const qint64 bytes = bench::size(500, 5) << 20;
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("large.pdf"));
    writeLargePDF(file, bytes);
    double longestGap = 0;
    double copySeconds = 0;
    double importSeconds = 0;
    int run = 0;
    for (auto _ : state) {
        // Bare: the copy alone.
        QElapsedTimer bare;
        bare.start();
        QFile::copy(file, root.filePath(QStringLiteral("bare-%1.pdf").arg(run)));
        copySeconds += bare.nsecsElapsed() / 1e9;

        const QString home = root.filePath(QStringLiteral("home-%1").arg(run++));
        QDir().mkpath(home);
        qputenv("HOME", QFile::encodeName(home));
        Preferences preferences(home + QStringLiteral("/prefs.conf"));
        CatalogDatabase catalog;
        LibraryStoreOptions options;
        options.preferences = &preferences;
        LibraryStore store(catalog, std::move(options));
        ReferenceService references(catalog.dbQueue());
        auto fts = std::make_shared<FTSIndexService>(std::make_shared<FTSDatabase>(), catalog.dbQueue());
        ImportService service(store, references);
        service.setFtsIndexService(fts);
        service.setCoverService(std::make_shared<LibraryCoverService>(320));
        bool done = false;
        service.onBackgroundDone = [&done](const QString &) { done = true; };

        QElapsedTimer sinceTick;
        double gap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gap = std::max(gap, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        QElapsedTimer whole;
        whole.start();
        sinceTick.start();
        ticker.start(5);
        const bool imported = bool(service.importPDF(file));
        while (imported && !done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        gap = std::max(gap, sinceTick.nsecsElapsed() / 1e6);
        ticker.stop();
        importSeconds += whole.nsecsElapsed() / 1e9;
        longestGap = std::max(longestGap, gap);
    }
    state.counters["megabytes"] = double(bytes >> 20);
    state.counters["bare_copy_s"] = copySeconds / double(state.iterations());
    state.counters["import_s"] = importSeconds / double(state.iterations());
    state.counters["longest_gap_ms"] = longestGap;
}

} // namespace

BENCHMARK(BM_ImportAgainstBareWork)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportRealPDFFolder)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainThreadWhileALargeFileImports)->Iterations(1)->Unit(benchmark::kMillisecond);

// The goals judged beside the figures.
// The median of the rounds' ratios (import_s and bare_s are their sums).
VESK_BENCH_GOAL(ratio("BM_ImportAgainstBareWork", "vs_bare", 1.5));
VESK_BENCH_GOAL(limit("BM_ImportAgainstBareWork", "last_vs_first_median", 1.5, "x", "the first hundred's median"));
// The user's wait: the median of the rounds' main-thread busy time against
// the bare round (main_busy_s and bare_s are their sums).
VESK_BENCH_GOAL(ratio("BM_ImportAgainstBareWork", "main_vs_bare", 1.2));
// Imports whose background tasks never reported that they ended.
VESK_BENCH_GOAL(limit("BM_ImportAgainstBareWork", "background_lost", 0, "imports", "none"));
VESK_BENCH_GOAL(ratio("BM_ImportRealPDFFolder", "vs_bare", 3.0, "import_s", "bare_s", "s"));
VESK_BENCH_GOAL(limit("BM_MainThreadWhileALargeFileImports", "longest_gap_ms", 100, "ms", "a key press's wait"));

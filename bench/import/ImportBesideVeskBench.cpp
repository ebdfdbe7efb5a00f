// A folder of 200 PDFs imported (the window's road: LibraryStore::
// importFolder) while the `vesk` tool, a process of its own, writes a tag
// every 100 ms into the same catalogue and posts its library-change notice,
// which the store takes up as the application does; against the same
// import alone, in libraries of 0, 5,000 and 20,000 items.
//
// PDFs: real ones from the TeX Live documentation when installed, else
// generated. The library holds, besides its items, 40 tag targets the tool
// tags in turn with two tags (so each run writes). The main thread runs a
// 5 ms timer; the longest gap between its ticks is the longest the main
// thread was blocked. Goals: beside the tool at most 1.5x the import alone;
// no main-thread block over 50 ms.
#include "BenchGoals.h"
#include "BenchSupport.h"
#include "TestPDFBuilder.h"

#include "citations/ReferenceService.h"
#include "import/ImportService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "library/support/LibraryChangeNotice.h"
#include "library/support/Preferences.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

// Handed to each spawned tool, so it inherits the HOME that Library sets and works in the same
// home folder as the benchmark.
extern char **environ;

using namespace vesk;

namespace {

// Fills the folder with copies of real PDFs first, in path order, and generates the rest. With 150
// real files found and a count of 200, paper-0000 to paper-0149 are copies and paper-0150 to
// paper-0199 are generated. A smoke run skips the search, so its files are all generated.
QStringList batchFiles(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList real;
    if (!bench::smoke()) {
        QDirIterator it(QStringLiteral("/usr/share/doc"), {QStringLiteral("*.pdf")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).size() < 2 * 1024 * 1024)
                real << path;
        }
        // The iterator promises no order; sorting makes each run on the same machine take the same
        // files.
        real.sort();
    }
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString target = folder + QStringLiteral("/paper-%1.pdf").arg(i, 4, 10, QLatin1Char('0'));
        if (i < real.size()) {
            QFile::copy(real.at(i), target);
        } else {
            pdf::test::TestPDF spec;
            for (int page = 0; page < 5; ++page)
                spec.pages.push_back(pdf::test::TestPage{
                    .texts = {pdf::test::TestText{QPointF(72, 700), QStringLiteral("Paper %1 page %2").arg(i).arg(page)}}});
            spec.title = QStringLiteral("Generated paper %1").arg(i);
            pdf::test::writePDF(target, spec);
        }
        files << target;
    }
    return files;
}

// Tries the benchmark's own folder, then a bin folder one and two levels above it; the first
// executable found wins. An empty string means none was found, which the benchmark reports as an
// error before it imports anything.
QString veskProgram()
{
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString &candidate : {here + QStringLiteral("/vesk"), here + QStringLiteral("/../bin/vesk"),
                                     here + QStringLiteral("/../../bin/vesk")})
        if (QFileInfo(candidate).isExecutable())
            return QFileInfo(candidate).canonicalFilePath();
    return {};
}

// With two tags this makes 80 different pairs of item and tag before ToolWriter comes round to the
// first again, at least 8 seconds at its 100 ms pause.
constexpr int kTargets = 40;

// With VESK_BENCH_BLOCK_STACKS set: whenever the main thread has not ticked
// for 50 ms, its stack is taken (by a signal to it) and printed once per
// block, so a goal that is missed names what held the thread.
class BlockWatch
{
public:
    // Must be constructed on the main thread, since pthread_self() here is the thread later
    // signalled. Without the variable no handler is installed and no thread started, and tick() is
    // just an atomic store.
    BlockWatch() : m_on(qEnvironmentVariableIsSet("VESK_BENCH_BLOCK_STACKS")), m_main(pthread_self())
    {
        if (!m_on)
            return;
        struct sigaction action = {};
        action.sa_handler = &BlockWatch::onSignal;
        sigemptyset(&action.sa_mask);
        // Restartable system calls that the signal interrupts on the main thread carry on instead
        // of failing with EINTR.
        action.sa_flags = SA_RESTART;
        // The handler has to be in place before the thread starts, because the default action of
        // SIGUSR2 ends the process.
        sigaction(SIGUSR2, &action, nullptr);
        m_thread = std::thread([this] { watch(); });
    }
    ~BlockWatch() { stop(); }
    // May be called more than once: after the first join the thread is no longer joinable. The
    // destructor relies on this, as destroying a std::thread that is still joinable would end the
    // program.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    void tick() { m_lastTickNs = nowNs(); }

private:
    static qint64 nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Runs on the main thread, on top of whatever code the signal interrupted, so the frames show
    // that code. A handler gets no object, hence the static fields. s_taken is set last: once
    // watch() sees it true, the depth and frames are complete.
    static void onSignal(int)
    {
        s_depth = backtrace(s_frames, int(std::size(s_frames)));
        s_taken = true;
    }
    void watch()
    {
        qint64 sampledTick = 0; // none before the first tick
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const qint64 last = m_lastTickNs;
            // One sample per block: a tick at 1,000 ms with no successor is sampled a little after
            // 1,050 ms, then passed over until a new tick changes the stored time. Before the
            // first tick both values are 0, so nothing is sampled.
            if (last == sampledTick || nowNs() - last < 50'000'000)
                continue;
            sampledTick = last;
            // Cleared before the signal goes out, or the answer to an earlier one would pass for
            // this one's.
            s_taken = false;
            pthread_kill(m_main, SIGUSR2);
            // Waits about 20 ms at least (200 times 100 µs) for the handler to answer; with no
            // answer nothing is printed for this block.
            for (int i = 0; i < 200 && !s_taken; ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (!s_taken)
                continue;
            fprintf(stderr, "main thread blocked for 50 ms, its stack:\n");
            backtrace_symbols_fd(s_frames, s_depth, 2);
        }
    }
    bool m_on;
    pthread_t m_main;
    std::thread m_thread;
    std::atomic_bool m_stop = false;
    std::atomic<qint64> m_lastTickNs = 0;
    static inline void *s_frames[64];
    static inline volatile sig_atomic_t s_depth = 0;
    static inline std::atomic_bool s_taken = false;
};

// A library built afresh in its home folder, with the store and services an import needs.
struct Library
{
    Library(const QString &home, std::int64_t items)
    {
        // Both imports of a size use the same home, so emptying it gives the second the same
        // starting point as the first.
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        // Set before CatalogDatabase is made, which is given no path of its own.
        qputenv("HOME", QFile::encodeName(home));
        preferences = std::make_unique<Preferences>(home + QStringLiteral("/prefs.conf"));
        catalog = std::make_unique<CatalogDatabase>();
        const QString now = CatalogDatabase::nowText();
        catalog->dbQueue().write([&](db::Database &db) {
            // The targets come on top of the size asked for: size 0 holds 40 rows and size 5,000
            // holds 5,040. The first 40 ids become the targets.
            for (std::int64_t i = 0; i < items + kTargets; ++i) {
                const QString id = CatalogDatabase::newIdText();
                if (i < kTargets)
                    targets << id;
                // Written straight to the tables before the store exists, so the store opens on a
                // full catalogue. Authors repeat after 911 names: items 0 and 911 share "Author
                // 0".
                db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, created_at, "
                                          "updated_at) VALUES (?, 'local', ?, ?, ?, ?, ?)"),
                           {id, QStringLiteral("K%1").arg(i, 7, 10, QLatin1Char('0')),
                            QStringLiteral("Existing paper %1").arg(i), QStringLiteral("Author %1").arg(i % 911), now, now});
                db.execute(QStringLiteral("INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, "
                                          "file_size, is_primary, created_at, updated_at) VALUES (?, ?, ?, ?, 'pdf', ?, "
                                          "1, ?, ?)"),
                           {CatalogDatabase::newIdText(), id, QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0')),
                            QStringLiteral("existing%1.pdf").arg(i), qint64(1000 + i), now, now});
            }
        });
        (void)catalog->dbQueue().checkpointNow();
        LibraryStoreOptions options;
        options.preferences = preferences.get();
        store = std::make_unique<LibraryStore>(*catalog, std::move(options));
        // These names must match the ones ToolWriter passes to the tool.
        for (const char *tag : {"bench-red", "bench-blue"})
            (void)store->addPropertyOption(PropertyDefinition::tagsId, QString::fromLatin1(tag), QStringLiteral("#FF0000"));
        references = std::make_unique<ReferenceService>(catalog->dbQueue());
        service = std::make_unique<ImportService>(*store, *references);
        (void)store->filteredItemList();
    }
    // The order matters: each later object is built from earlier ones, and members are destroyed
    // in reverse, so the service and store go before the catalogue they refer to.
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<CatalogDatabase> catalog;
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<ReferenceService> references;
    std::unique_ptr<ImportService> service;
    QStringList targets;
};

// `vesk tags add` every 100 ms from a thread of its own, each run waited
// for, until stopped.
class ToolWriter
{
public:
    ToolWriter(QString program, QStringList targets) : m_program(std::move(program)), m_targets(std::move(targets)) {}
    void start()
    {
        // Spawning and waiting block this thread, leaving the main thread's ticks to show what the
        // import and the notices cost.
        m_thread = std::thread([this] {
            int n = 0;
            while (!m_stop) {
                // Each target gets both tags before the next one's turn: n = 0 is red on target 0,
                // 1 is blue on target 0, 2 is red on target 1, and n = 80 is back at target 0. The
                // target list must not be empty, as its size is the divisor.
                const QByteArray tag = n % 2 ? "bench-blue" : "bench-red";
                const QByteArray item = m_targets.at((n / 2) % m_targets.size()).toUtf8();
                const QByteArray program = QFile::encodeName(m_program);
                // The pointers lead into the byte arrays above, which must live until posix_spawn
                // returns.
                char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>("tags"),
                                const_cast<char *>("add"), const_cast<char *>(tag.constData()),
                                const_cast<char *>(item.constData()), nullptr};
                pid_t pid = 0;
                posix_spawn_file_actions_t quiet;
                posix_spawn_file_actions_init(&quiet);
                // Silences standard output alone; the tool's error messages still reach the
                // terminal.
                posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
                const int spawned = posix_spawn(&pid, program.constData(), &quiet, nullptr, argv, environ);
                posix_spawn_file_actions_destroy(&quiet);
                if (spawned == 0) {
                    int status = 0;
                    // Waiting keeps runs from overlapping and leaves no zombie. Exit code 0 counts
                    // as a write; another code, or death by a signal, counts as a failure.
                    waitpid(pid, &status, 0);
                    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                        ++m_written;
                    else
                        ++m_failed;
                }
                ++n;
                // The pause starts after the run has ended, so the period is 100 ms plus the run's
                // own time. Ten short sleeps let stop() be noticed within about 10 ms.
                for (int i = 0; i < 10 && !m_stop; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    // Lets a run under way finish, so the two counts are final once this returns. Harmless when
    // start() was never called.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    ~ToolWriter() { stop(); }
    int written() const { return m_written; }
    int failed() const { return m_failed; }

private:
    QString m_program;
    QStringList m_targets;
    std::thread m_thread;
    std::atomic_bool m_stop = false;
    std::atomic_int m_written = 0, m_failed = 0;
};

struct Run
{
    double seconds = 0;
    double longestMs = 0;
    int imported = 0;
    int toolWrites = 0;
    int toolFailures = 0;
};

// Builds a new library, imports the folder while the event loop runs, and returns the figures.
// Both kinds of run have the same observer, ticker and list readers; they differ in whether the
// tool is started.
Run importOnce(const QString &root, std::int64_t size, const QString &folder, bool besideTool)
{
    Library lib(root + QStringLiteral("/home"), size);
    LibraryChangeObserver notices;
    QObject::connect(&notices, &LibraryChangeObserver::noticeReceived, lib.store.get(), [&lib](const QVariantMap &info) {
        if (interpretLibraryChange(info))
            lib.store->takeUpOutsideChange(); // as the application takes it up
    });
    (void)notices.start();
    ToolWriter tool(veskProgram(), lib.targets);
    QElapsedTimer sinceTick;
    double gap = 0;
    BlockWatch blocks;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // The gap takes in ordinary waiting too: a block of 30 ms that begins 4 ms after a tick
        // reads as 34.
        gap = std::max(gap, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
        blocks.tick();
    });
    LibraryItemList shown = lib.store->filteredItemList();
    // Rereads the lists at each change on the main thread, so their cost falls within the tick
    // gaps and the import's time.
    QObject::connect(lib.store.get(), &LibraryStore::listsChanged, lib.store.get(), [&lib, &shown] {
        shown = lib.store->filteredItemList();
        benchmark::DoNotOptimize(shown.size());
        benchmark::DoNotOptimize(lib.store->collections().size());
        benchmark::DoNotOptimize(lib.store->tagOptionsWithCounts().size());
    });
    if (besideTool)
        tool.start();
    QElapsedTimer whole;
    whole.start();
    sinceTick.start();
    ticker.start(5);
    // The task runs at once up to its first suspension, which is why the clocks start before it.
    // waitFor() then spins the event loop, and ticks, notices and list changes are served from
    // there.
    QCoro::Task<int> importing = lib.store->importFolder(folder, *lib.service);
    Run run;
    run.imported = QCoro::waitFor(importing);
    // Counts the stretch since the last tick; a block at the very end would otherwise be missed.
    gap = std::max(gap, double(sinceTick.nsecsElapsed()) / 1e6);
    ticker.stop();
    // Stopped along with the ticker, since the silence that follows would look like a block.
    blocks.stop();
    // Read before tool.stop(), so waiting for the tool's last run is not charged to the import.
    run.seconds = double(whole.nsecsElapsed()) / 1e9;
    run.longestMs = gap;
    tool.stop();
    run.toolWrites = tool.written();
    run.toolFailures = tool.failed();
    lib.service.reset();
    return run;
}

void BM_ImportBesideTheToolWritingTags(benchmark::State &state)
{
    const std::int64_t size = state.range(0);
    const int count = int(bench::size(200, 4));
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Batch"));
    (void)batchFiles(folder, count);
    if (veskProgram().isEmpty()) {
        state.SkipWithError("the vesk program is not built beside the benchmark");
        return;
    }
    Run alone, beside;
    for (auto _ : state) {
        state.PauseTiming();
        alone = importOnce(root.path(), size, folder, false);
        state.ResumeTiming();
        beside = importOnce(root.path(), size, folder, true);
        // With UseManualTime this is the time reported: the import beside the tool, without the
        // building of the library.
        state.SetIterationTime(beside.seconds);
    }
    state.counters["items"] = double(size);
    state.counters["files"] = double(beside.imported);
    state.counters["alone_s"] = alone.seconds;
    state.counters["beside_s"] = beside.seconds;
    // 10 s beside the tool against 8 s alone gives 1.25, within the 1.5 allowed.
    state.counters["vs_alone"] = alone.seconds > 0 ? beside.seconds / alone.seconds : 0;
    state.counters["longest_block_ms"] = beside.longestMs;
    state.counters["tool_writes"] = double(beside.toolWrites);
    state.counters["tool_failures"] = double(beside.toolFailures);
    // Smoke runs leave their counters but are not judged.
    if (bench::smoke())
        return;
    const std::string at = " into " + std::to_string(size) + " items";
    bench::Goals::shared().compare("import beside vesk writing tags" + at + ", against the import alone",
                                   beside.seconds, alone.seconds, "s", 1.5);
    bench::Goals::shared().check("longest main-thread block beside vesk" + at, beside.longestMs, 50, "ms",
                                 "a frame's budget");
}

} // namespace

BENCHMARK(BM_ImportBesideTheToolWritingTags)
    ->Arg(0)
    ->Arg(bench::size(5000, 20))
    ->Arg(bench::size(20000, 40))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

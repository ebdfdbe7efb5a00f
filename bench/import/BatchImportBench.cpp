// A batch of PDFs imported as a folder (the road the window takes) into
// libraries of 0, 5,000, 20,000 and 100,000 items, and one file imported
// alone against the bare work it cannot avoid.
//
// Batch: real PDFs from the TeX Live documentation when installed (200 of
// them, else generated ones; VESK_BENCH_GENERATED_PDFS=1 takes generated
// ones only), imported with LibraryStore::importFolder
// while a 5 ms timer runs on the main thread; the longest gap between two
// of its ticks is the longest a key press would have waited. Goals: at
// 20,000 items at most twice the time into an empty library; no wait over
// 100 ms.
//
// Single file: the synchronous import of one PDF (copy, hash, page count
// and attributes, one committed row, syncs included) against the same
// work done bare: QFile copy, SHA-256, MuPDF's page count and attributes,
// and one row committed through the C API into a database in the
// write-ahead log with full syncs (one sync per commit). Goal: 1.5x.
#include "BenchGoals.h"
#include "BenchSupport.h"
#include "TestPDFBuilder.h"

#include "citations/ReferenceService.h"
#include "import/ImportService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"
#include "platform/pdf/PDFDocument.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using namespace vesk;

namespace {

// `count` PDFs copied into `folder`: real ones when there are enough.
QStringList batchFiles(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList real;
    if (!bench::smoke() && !qEnvironmentVariableIsSet("VESK_BENCH_GENERATED_PDFS")) {
        QDirIterator it(QStringLiteral("/usr/share/doc/texlive-doc"), {QStringLiteral("*.pdf")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            real << it.next();
        real.sort();
    }
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString target = folder + QStringLiteral("/paper-%1.pdf").arg(i, 4, 10, QLatin1Char('0'));
        if (i < real.size()) {
            QFile::copy(real.at(i), target);
        } else {
            pdf::test::TestPDF spec;
            for (int page = 0; page < 10; ++page)
                spec.pages.push_back(pdf::test::TestPage{
                    .texts = {pdf::test::TestText{QPointF(72, 700), QStringLiteral("Paper %1 page %2").arg(i).arg(page)}}});
            spec.title = QStringLiteral("Generated paper %1").arg(i);
            pdf::test::writePDF(target, spec);
        }
        files << target;
    }
    return files;
}

struct Library
{
    explicit Library(const QString &home, std::int64_t items)
    {
        QDir().mkpath(home);
        qputenv("HOME", QFile::encodeName(home));
        preferences = std::make_unique<Preferences>(home + QStringLiteral("/prefs.conf"));
        catalog = std::make_unique<CatalogDatabase>();
        const QString now = CatalogDatabase::nowText();
        catalog->dbQueue().write([&](db::Database &db) {
            for (std::int64_t i = 0; i < items; ++i) {
                const QString id = CatalogDatabase::newIdText();
                db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, created_at, "
                                          "updated_at) VALUES (?, 'local', ?, ?, ?, ?, ?)"),
                           {id, QStringLiteral("K%1").arg(i, 7, 10, QLatin1Char('0')),
                            QStringLiteral("Existing paper %1").arg(i), QStringLiteral("Author %1").arg(i % 911), now,
                            now});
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
        references = std::make_unique<ReferenceService>(catalog->dbQueue());
        service = std::make_unique<ImportService>(*store, *references);
        (void)store->filteredItemList(); // the window shows the library first
    }
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<CatalogDatabase> catalog;
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<ReferenceService> references;
    std::unique_ptr<ImportService> service;
};

std::map<std::int64_t, double> &batchSeconds()
{
    static std::map<std::int64_t, double> seconds;
    return seconds;
}

void BM_BatchImportIntoALibrary(benchmark::State &state)
{
    const std::int64_t size = state.range(0);
    const int count = int(bench::size(200, 4));
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Batch"));
    const QStringList files = batchFiles(folder, count);
    double seconds = 0, longest = 0;
    int imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Library lib(root.filePath(QStringLiteral("home")), size);
        state.ResumeTiming();
        QElapsedTimer sinceTick;
        double gap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gap = std::max(gap, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        // What the window reads after each burst of the batch; the table
        // holds the list it shows until the next.
        LibraryItemList shown = lib.store->filteredItemList();
        QObject::connect(lib.store.get(), &LibraryStore::listsChanged, lib.store.get(), [&lib, &shown] {
            shown = lib.store->filteredItemList();
            benchmark::DoNotOptimize(shown.size());
            benchmark::DoNotOptimize(lib.store->collections().size());
        });
        QElapsedTimer whole;
        whole.start();
        sinceTick.start();
        ticker.start(5);
        QCoro::Task<int> importing = lib.store->importFolder(folder, *lib.service);
        imported = QCoro::waitFor(importing);
        gap = std::max(gap, double(sinceTick.nsecsElapsed()) / 1e6);
        ticker.stop();
        seconds = double(whole.nsecsElapsed()) / 1e9;
        longest = gap;
        state.SetIterationTime(seconds);
        state.PauseTiming();
        lib.service.reset(); // waits for its background work
        state.ResumeTiming();
    }
    batchSeconds()[size] = seconds;
    state.counters["items"] = double(size);
    state.counters["files"] = double(imported);
    state.counters["batch_s"] = seconds;
    state.counters["longest_wait_ms"] = longest;
    const auto empty = batchSeconds().find(0);
    const double ratio = empty != batchSeconds().end() && empty->second > 0 ? seconds / empty->second : 0;
    state.counters["vs_empty"] = ratio;
    if (bench::smoke())
        return;
    bench::Goals::shared().check("longest wait during a batch into " + std::to_string(size) + " items", longest, 100,
                                 "ms", "a key press's wait");
    if (size == 20000 && empty != batchSeconds().end())
        bench::Goals::shared().compare("batch into 20000 items, against into an empty library", seconds,
                                       empty != batchSeconds().end() ? empty->second : 0, "s", 2.0);
}

// The bare work of one file: copy, SHA-256, page count and attributes, one
// committed row (one sync).
void bareImport(const QString &file, const QString &folder, sqlite3 *db, sqlite3_stmt *insert, int n)
{
    const QString target = folder + QStringLiteral("/copy-%1.pdf").arg(n);
    QFile::copy(file, target);
    QFile in(target);
    in.open(QIODevice::ReadOnly);
    const QByteArray digest = QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256);
    auto document = pdf::PDFDocument::open(target, pdf::PDFOpenMode::readOnly);
    const int pages = document ? document->pageCount() : 0;
    const QString title = document ? document->attributes().title.value_or(QString()) : QString();
    const QByteArray path = target.toUtf8(), text = title.toUtf8();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_text(insert, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 2, digest.constData(), int(digest.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, pages);
    sqlite3_bind_text(insert, 4, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_SingleFileImportAgainstBareWork(benchmark::State &state)
{
    const int count = int(bench::size(40, 3));
    QTemporaryDir root;
    const QStringList files = batchFiles(root.filePath(QStringLiteral("inbox")), count);
    const QString copies = root.filePath(QStringLiteral("bare"));
    QDir().mkpath(copies);
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(copies + QStringLiteral("/rows.sqlite")).constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; "
                     "CREATE TABLE rows (id INTEGER PRIMARY KEY, path TEXT, digest BLOB, pages INTEGER, title TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO rows (path, digest, pages, title) VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
    std::vector<double> ours, bare;
    for (auto _ : state) {
        Library lib(root.filePath(QStringLiteral("home")), 0);
        for (int i = 0; i < count; ++i) {
            // Taking turns, so both meet the same machine.
            QElapsedTimer timer;
            timer.start();
            bareImport(files.at(i), copies, db, insert, i);
            bare.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
            benchmark::DoNotOptimize(lib.service->importPDF(files.at(i)).has_value());
            ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        lib.service.reset();
        state.SetIterationTime(bench::median(ours) / 1000);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    const double mine = bench::median(ours), theirs = bench::median(bare);
    state.counters["import_ms"] = mine;
    state.counters["bare_ms"] = theirs;
    state.counters["vs_bare"] = theirs > 0 ? mine / theirs : 0;
    if (!bench::smoke())
        bench::Goals::shared().compare("single-file import, against the bare work", mine, theirs, "ms", 1.5);
}

} // namespace

BENCHMARK(BM_BatchImportIntoALibrary)
    ->Arg(0)
    ->Arg(bench::size(5000, 20))
    ->Arg(bench::size(20000, 40))
    ->Arg(bench::size(100000, 80))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleFileImportAgainstBareWork)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

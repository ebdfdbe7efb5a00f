// A cold `vesk --json search` (a new process each time) against the
// sqlite3 shell running the same statements over the same files: the
// catalogue's cite-key/DOI and title/author statements, the index's ranked
// FTS5 match and the snippets of the best twenty chunks.
//
// The library is generated: 10,000 items and 100,000 chunks (a few
// hundred and a few thousand in a smoke run) of words drawn uniformly from
// a 5,000-word vocabulary, plus one word in 10 % of the chunks ("common",
// matching over 5 % of them) and one in 0.1 % ("rare").
//
// Figures per query: the medians of both and their ratio (and, beside them,
// how many shared libraries the program loads). The targets:
// vesk's median at most the shell's plus 50 ms, and at most 1.3 times the
// shell's for the common term.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "cli/LibrarySearch.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/FTSDatabase.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace vesk;

namespace {

const std::int64_t kItems = bench::size(10000, 300);
const std::int64_t kChunks = bench::size(100000, 3000);
const int kRuns = int(bench::size(15, 2));
constexpr int kVocabulary = 5000;
constexpr int kWordsPerChunk = 40;

QString vocabularyWord(int index)
{
    std::uint32_t v = std::uint32_t((std::uint64_t(index) * 2654435761u) % 11881376u);
    QString out(5, QLatin1Char('a'));
    for (int i = 0; i < 5; ++i) {
        out[i] = QChar(u'a' + v % 26);
        v /= 26;
    }
    return out;
}

struct Library
{
    // VESK_BENCH_HOME names a folder to build the library in and keep (for
    // profiling the program by hand); otherwise a temporary one.
    QTemporaryDir temporary;
    QString homePath = qEnvironmentVariableIsSet("VESK_BENCH_HOME") ? qEnvironmentVariable("VESK_BENCH_HOME")
                                                                     : temporary.path();
    QString dataFolder;
    QString vesk;
    QString shell;
};

Library &library()
{
    static Library *made = [] {
        auto *lib = new Library;
        lib->dataFolder = lib->homePath + QStringLiteral("/Vesklore");
        lib->vesk = QStringLiteral(VESK_PROGRAM);
        lib->shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(lib->homePath));
        {
            CatalogDatabase catalog;
            catalog.dbQueue().write([](db::Database &db) {
                const QString now = QStringLiteral("2026-01-01T00:00:00.000Z");
                for (std::int64_t i = 0; i < kItems; ++i) {
                    const QString id = QStringLiteral("00000000-0000-0000-0000-%1").arg(i, 12, 10, QLatin1Char('0'));
                    db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, cite_key, "
                                              "created_at, updated_at) VALUES (?, 'local', ?, ?, ?, ?, ?, ?)"),
                               {id, QStringLiteral("K%1").arg(i, 7, 10, QLatin1Char('0')),
                                QStringLiteral("Paper number %1 on %2").arg(i).arg(vocabularyWord(int(i % kVocabulary))),
                                QStringLiteral("Author %1").arg(i % 997), QStringLiteral("key%1").arg(i), now, now});
                }
            });
        }
        {
            FTSDatabase index(lib->dataFolder);
            std::mt19937 rng(7);
            std::uniform_int_distribution<int> pick(0, kVocabulary - 1);
            std::vector<FTSChunk> chunks;
            chunks.reserve(size_t(kChunks));
            for (std::int64_t c = 0; c < kChunks; ++c) {
                QStringList words;
                for (int w = 0; w < kWordsPerChunk; ++w)
                    words.append(vocabularyWord(pick(rng)));
                if (c % 10 == 0)
                    words.append(QStringLiteral("common"));
                if (c % 1000 == 0)
                    words.append(QStringLiteral("rare"));
                const std::int64_t item = c % kItems;
                chunks.push_back(FTSChunk{std::nullopt,
                                          QStringLiteral("00000000-0000-0000-0000-%1").arg(item, 12, 10, QLatin1Char('0')),
                                          QStringLiteral("page"), int(c / kItems), int(c / kItems), words.join(QLatin1Char(' ')),
                                          kWordsPerChunk, QStringLiteral("2026-01-01T00:00:00.000Z")});
            }
            (void)index.insertChunks(chunks);
            index.dbQueue().inDatabase([](db::Database &db) { db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
        }
        qputenv("HOME", savedHome);
        return lib;
    }();
    return *made;
}

double runProcess(const QString &program, const QStringList &arguments, const QString &home)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(120000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (process.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
    return ms;
}

QString quotedSql(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// The statements `vesk search` runs, for the shell, with the query bound.
QStringList shellArguments(const Library &lib, const QString &query)
{
    const QString match = FTSDatabase::buildMatchQuery(query);
    QString rank = cli::LibrarySearch::kIndexRankStatement;
    rank.replace(QStringLiteral("FROM chunks_fts JOIN chunks"), QStringLiteral("FROM idx.chunks_fts JOIN idx.chunks"));
    return {QStringLiteral("-readonly"),
            QStringLiteral("-batch"),
            lib.dataFolder + QStringLiteral("/library.sqlite"),
            QStringLiteral("ATTACH ") + quotedSql(lib.dataFolder + QStringLiteral("/search.sqlite")) + QStringLiteral(" AS idx"),
            QStringLiteral(".parameter set ?1 ") + quotedSql(query),
            cli::LibrarySearch::kExactStatement + QLatin1Char(';'),
            QStringLiteral("SELECT id FROM items WHERE deleted_at IS NULL AND (title || ' ' || author) LIKE ")
                + quotedSql(QLatin1Char('%') + query + QLatin1Char('%')) + QStringLiteral(" ESCAPE '\\' ORDER BY title COLLATE NOCASE, id;"),
            QStringLiteral(".parameter set ?1 ") + quotedSql(match),
            rank + QLatin1Char(';'),
            QStringLiteral("SELECT rowid, snippet(chunks_fts, 0, '', '', '…', 16) FROM idx.chunks_fts WHERE chunks_fts "
                           "MATCH ?1 ORDER BY rank LIMIT 20;")};
}

void searchAgainstShell(benchmark::State &state, const char *query)
{
    Library &lib = library();
    if (lib.shell.isEmpty()) {
        state.SkipWithError("the sqlite3 shell is not installed (scripts/install-deps)");
        return;
    }
    const QString text = QString::fromLatin1(query);
    std::vector<double> vesk;
    std::vector<double> shell;
    for (auto _ : state) {
        vesk.clear();
        shell.clear();
        for (int i = 0; i < kRuns; ++i) {
            vesk.push_back(runProcess(lib.vesk, {QStringLiteral("--json"), QStringLiteral("search"), text}, lib.homePath));
            shell.push_back(runProcess(lib.shell, shellArguments(lib, text), lib.homePath));
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double vm = median(vesk);
    const double sm = median(shell);
    state.counters["vesk_ms"] = vm;
    state.counters["sqlite3_ms"] = sm;
    state.counters["ratio"] = sm > 0 ? vm / sm : 0;
    std::printf("search %-8s items %lld chunks %lld: vesk median %.1f ms, sqlite3 shell median %.1f ms, "
                "difference %.1f ms, ratio %.2f\n",
                query, (long long)kItems, (long long)kChunks, vm, sm, vm - sm, sm > 0 ? vm / sm : 0.0);
}

// The shared libraries the program loads at each start (the dynamic
// loader's list, as ldd prints it): every one is mapped and relocated at
// every cold start.
void sharedLibraries(benchmark::State &state)
{
    const Library &lib = library();
    qsizetype count = 0;
    for (auto _ : state) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.start(lib.vesk, {});
        process.waitForFinished(30000);
        count = process.readAllStandardOutput().trimmed().split('\n').size();
    }
    state.counters["libraries"] = double(count);
    std::printf("vesk loads %lld shared libraries\n", (long long)count);
}

} // namespace

BENCHMARK(sharedLibraries)->Iterations(1);
BENCHMARK_CAPTURE(searchAgainstShell, rare, "rare")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchAgainstShell, common, "common")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchAgainstShell, two_words, "common rare")->Iterations(1)->Unit(benchmark::kMillisecond);

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("searchAgainstShell/common", "ratio", 1.3, "vesk_ms", "sqlite3_ms"));

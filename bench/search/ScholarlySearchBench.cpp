// The five scholarly searches run at once: the tool over five replay
// servers that each answer a search after 200 ms should take about as long
// as one provider's search alone over such a server (target: median within
// 1.2 times). Beside it, the time to merge and rank 25 papers, the tool's
// own work once the answers are in.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "search/SearchTestSupport.h"

#include "search/AcademicSearchTool.h"
#include "search/ScholarlyMerge.h"
#include "search/SemanticScholarProvider.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace vesk;
using namespace vesk::test;

namespace {

constexpr std::chrono::milliseconds kServiceDelay{200};

// Five papers per service; the first two of every service are the same
// two papers (by DOI), the rest its own.
QList<AcademicPaper> servicePapers(const QString &service)
{
    QList<AcademicPaper> papers;
    for (int i = 0; i < 5; ++i) {
        AcademicPaper p;
        p.title = i < 2 ? QStringLiteral("Shared paper %1").arg(i) : QStringLiteral("%1 paper %2").arg(service).arg(i);
        p.authors = QStringLiteral("Ann Roe, Bo Dam, Cy Fen");
        p.year = 2015 + i;
        p.doi = i < 2 ? QStringLiteral("10.1000/shared.%1").arg(i) : QStringLiteral("10.1000/%1.%2").arg(service).arg(i);
        p.abstract = QStringLiteral("Rivers are quiet and slow; we measure how quiet they are over many seasons.");
        p.citationCount = 10 * (i + 1);
        p.venue = QStringLiteral("Journal of Hydrology");
        p.url = QStringLiteral("https://example.org/%1/%2").arg(service).arg(i);
        p.source = service;
        papers << p;
    }
    return papers;
}

ReplayServer::Response slow(ReplayServer::Response response)
{
    response.delay = kServiceDelay;
    return response;
}

// Every service's search answers after the delay (PubMed's search step;
// its fetch then answers at once, so its whole search also takes 200 ms).
void answerSlowly(FiveServers &servers)
{
    servers.semanticScholar.enqueue(slow(ReplayServer::Response::body(200, semanticScholarAnswer(servicePapers("S2")))));
    servers.openAlex.enqueue(slow(ReplayServer::Response::body(200, openAlexAnswer(servicePapers("OA")))));
    servers.crossRef.enqueue(slow(ReplayServer::Response::body(200, crossRefAnswer(servicePapers("CR")))));
    servers.arXiv.enqueue(slow(ReplayServer::Response::body(200, arXivAnswer(servicePapers("AX")), "application/atom+xml")));
    servers.pubMed.enqueue(slow(ReplayServer::Response::body(200, pubMedSearchAnswer({"1", "2", "3", "4", "5"}))));
    servers.pubMed.enqueue(ReplayServer::Response::body(200, pubMedFetchAnswer(servicePapers("PM")), "text/xml"));
}

using bench::median;

void BM_ToolVersusOneSearch(benchmark::State &state)
{
    std::vector<double> toolMs;
    std::vector<double> oneMs;
    qsizetype listed = 0;
    for (auto _ : state) {
        {
            FiveServers servers;
            answerSlowly(servers);
            const AcademicSearchTool tool(servers.settings());
            QElapsedTimer timer;
            timer.start();
            auto run = tool.execute({{"query", ai::JSONValue::string("quiet rivers")}, {"max_results", ai::JSONValue::integer(20)}},
                                    agent::ToolExecutionContext{});
            const agent::ToolOutput out = QCoro::waitFor(run);
            toolMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            listed = out.content.count(QStringLiteral("\n   Source: "));
        }
        {
            ReplayServer server;
            server.enqueue(slow(ReplayServer::Response::body(200, semanticScholarAnswer(servicePapers("S2")))));
            const SemanticScholarProvider provider(QStringLiteral("Semantic Scholar"), settingsAt(server));
            QElapsedTimer timer;
            timer.start();
            benchmark::DoNotOptimize(runSearch(provider, QStringLiteral("quiet rivers")));
            oneMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }

    // The tool's own work: merging the five lists and ranking the result.
    QList<ProviderPapers> pairs;
    for (const char *service : {"S2", "OA", "CR", "AX", "PM"})
        pairs.append({QString::fromLatin1(service), servicePapers(QString::fromLatin1(service))});
    const int repeats = int(vesk::bench::size(2000, 20));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repeats; ++i)
        benchmark::DoNotOptimize(rankPapers(mergeDuplicatePapers(pairs), 20, 2025));
    const double mergeRankUs = double(timer.nsecsElapsed()) / 1e3 / repeats;

    state.counters["tool_median_ms"] = median(toolMs);
    state.counters["one_search_median_ms"] = median(oneMs);
    state.counters["ratio"] = median(toolMs) / median(oneMs); // target: at most 1.2
    state.counters["papers_listed"] = double(listed);          // 17: 25 less the shared ones
    state.counters["merge_rank_25_us"] = mergeRankUs;
}
BENCHMARK(BM_ToolVersusOneSearch)->Iterations(vesk::bench::size(15, 2))->Unit(benchmark::kMillisecond);

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_ToolVersusOneSearch", "ratio", 1.2, "tool_median_ms", "one_search_median_ms"));

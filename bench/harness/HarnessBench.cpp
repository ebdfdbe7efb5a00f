// Keeps the harness itself honest: a trivial figure every run prints.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QString>

static void BM_StringBuild(benchmark::State &state)
{
    const auto n = state.range(0);
    for (auto _ : state) {
        QString s;
        for (std::int64_t i = 0; i < n; ++i)
            s += QLatin1Char('a');
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_StringBuild)->Arg(vesk::bench::size(4096, 8));

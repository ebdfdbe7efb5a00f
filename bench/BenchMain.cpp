// Benchmark entry: a Qt core application for programs that need an event loop.
#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    // Benchmarks never touch the real home folder either.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    vesk::bench::runWithGoals();
    benchmark::Shutdown();
    return 0;
}

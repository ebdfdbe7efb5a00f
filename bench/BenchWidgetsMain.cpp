// Benchmark entry for programs that draw widgets: a QApplication, offscreen
// unless the caller chose a platform, with the application's own style.
#include "BenchGoals.h"
#include "ui/controls/AppStyle.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    // Benchmarks never touch the real home folder either.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vesk::applyAppStyle(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    vesk::bench::runWithGoals();
    benchmark::Shutdown();
    return 0;
}

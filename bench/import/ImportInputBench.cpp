// Input served while a folder imports: the whole application on an X
// server of the program's own, a folder of 200 PDFs (real ones from the
// TeX Live documentation when installed, else generated) imported through
// File ▸ Import Folder... into libraries of 0, 5,000 and 20,000 items,
// while a thread of its own clicks the File menu's title with real X input
// (XTest) every 150 ms, opening and closing the menu in turn. A figure is
// the time from an opening click flushed to the X server to the menu's
// first paint; the bare baseline is the same click on the idle window of
// the same library. Goal: the 99th percentile during the import at most
// 100 ms at every size.
#include "BenchGoals.h"
#include "BenchLibrary.h"
#include "BenchSupport.h"
#include "HandsSupport.h"
#include "TestPDFBuilder.h"

#include "app/AppState.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "support/PrivateDisplay.h"
#include "ui/controls/ProgressOverlay.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace vesk;
using Clock = std::chrono::steady_clock;

namespace {

QString g_root; // the program's temporary home

// `count` PDFs in `folder`: real ones of under 2 MB when there are enough.
void seedFolder(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList real;
    if (!bench::smoke()) {
        QDirIterator it(QStringLiteral("/usr/share/doc"), {QStringLiteral("*.pdf")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.size() > 0 && info.size() < 2 * 1024 * 1024)
                real << info.absoluteFilePath();
        }
        real.sort();
    }
    for (int i = 0; i < count; ++i) {
        const QString target = folder + QStringLiteral("/paper-%1.pdf").arg(i, 4, 10, QLatin1Char('0'));
        if (i < real.size()) {
            if (::link(QFile::encodeName(real.at(i)).constData(), QFile::encodeName(target).constData()) != 0)
                QFile::copy(real.at(i), target);
            continue;
        }
        pdf::test::TestPDF spec;
        for (int page = 0; page < 6; ++page)
            spec.pages.push_back(pdf::test::TestPage{
                .texts = {pdf::test::TestText{QPointF(72, 700), QStringLiteral("Paper %1 page %2").arg(i).arg(page)}}});
        spec.title = QStringLiteral("Generated paper %1").arg(i);
        pdf::test::writePDF(target, spec);
    }
}

// Opening clicks on the menu's title and the menu's paints after each.
struct Clicks
{
    std::mutex mutex;
    std::vector<Clock::time_point> opens;
};

// Clicks the title open and shut every `period` from a thread of its own
// until `stop`; at most `limit` openings.
std::thread startClicking(test::XInput &input, QPoint title, Clicks &clicks, std::atomic<bool> &stop, int limit)
{
    return std::thread([&input, title, &clicks, &stop, limit] {
        for (int i = 0; i < limit && !stop; ++i) {
            const Clock::time_point sent = input.clickAt(title);
            {
                const std::lock_guard lock(clicks.mutex);
                clicks.opens.push_back(sent);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(90));
            input.clickAt(title); // shut again
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    });
}

// Each opening's time to the menu's first paint after it, in ms: a menu
// that never painted for it counts until one did (or until now).
std::vector<double> latencies(const Clicks &clicks, const test::PaintClock &paints, QMenu *menu)
{
    std::vector<double> out;
    for (const Clock::time_point sent : clicks.opens) {
        const std::optional<Clock::time_point> painted =
            paints.firstPaintAfter(sent, [menu](QWidget *w) { return w == menu; });
        const Clock::time_point answered = painted.value_or(Clock::now());
        out.push_back(std::chrono::duration<double, std::milli>(answered - sent).count());
    }
    return out;
}

void shutMenu(test::HandsApp &app, QMenu *menu)
{
    if (menu->isVisible())
        menu->close();
    (void)app.waitFor([menu] { return !menu->isVisible(); }, 2000);
}

void BM_InputDuringFolderImport(benchmark::State &state)
{
    const auto items = state.range(0);
    const int files = int(bench::size(200, 6));
    const int idleClicks = int(bench::size(40, 3));
    const QString home = g_root + QStringLiteral("/library-%1").arg(items);
    const QString folder = g_root + QStringLiteral("/Papers-%1").arg(items);
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    seedFolder(folder, files);
    {
        CatalogDatabase catalog;
        (void)bench::writeGeneratedLibrary(catalog, items, bench::GeneratedCovers::photos);
    }

    test::HandsApp app;
    test::XInput input;
    if (!input.isOpen()) {
        state.SkipWithError("no XTest on the display");
        return;
    }
    QMenuBar *bar = app.window().menuBar();
    QAction *file = nullptr;
    for (QAction *a : bar->actions())
        if (a->text().remove(u'&') == QLatin1String("File"))
            file = a;
    if (!file || !file->menu()) {
        state.SkipWithError("no File menu");
        return;
    }
    QMenu *menu = file->menu();
    const QPoint title = bar->mapToGlobal(bar->actionGeometry(file).center());

    std::vector<double> bare, during;
    for (auto _ : state) {
        // The idle window first.
        test::PaintClock idlePaints;
        Clicks idle;
        std::atomic<bool> stop{false};
        std::thread clicker = startClicking(input, title, idle, stop, idleClicks);
        (void)app.waitFor(
            [&] {
                const std::lock_guard lock(idle.mutex);
                return int(idle.opens.size()) >= idleClicks;
            },
            60000);
        (void)app.waitFor([] { return false; }, 300); // the last one's paint
        stop = true;
        clicker.join();
        bare = latencies(idle, idlePaints, menu);
        shutMenu(app, menu);

        // Then during the import.
        app.whenShown<QFileDialog>([&](QFileDialog *dialog) {
            app.type(folder);
            app.key(Qt::Key_Return);
            if (dialog->isVisible())
                app.key(Qt::Key_Return);
        });
        const auto began = Clock::now();
        if (!app.chooseMenu({QStringLiteral("File"), QStringLiteral("Import Folder...")})) {
            state.SkipWithError("Import Folder... could not be chosen");
            return;
        }
        test::PaintClock importPaints;
        Clicks busy;
        stop = false;
        clicker = startClicking(input, title, busy, stop, 100000);
        const bool ended = app.waitFor(
            [&] { return !app.delegate().folderImportOverlay() && app.state().importNotification().has_value(); },
            600000);
        stop = true;
        clicker.join();
        const auto took = std::chrono::duration<double>(Clock::now() - began).count();
        (void)app.waitFor([] { return false; }, 300);
        during = latencies(busy, importPaints, menu);
        shutMenu(app, menu);
        state.SetIterationTime(took);
        if (!ended) {
            state.SkipWithError("the import never ended");
            return;
        }
    }
    const double p99 = bench::percentile(during, 0.99);
    const double bareP99 = bench::percentile(bare, 0.99);
    state.counters["p99_ms"] = p99;
    state.counters["bare_p99_ms"] = bareP99;
    state.counters["clicks"] = double(during.size());
    const std::string at = std::to_string(files) + " PDFs into " + std::to_string(items) + " items";
    std::printf("input to paint during a folder import of %s: p99 %.1f ms, median %.1f ms over %zu clicks; "
                "bare (idle window) p99 %.1f ms, median %.1f ms; ratio %.2fx\n",
                at.c_str(), p99, bench::median(during), during.size(), bareP99, bench::median(bare),
                bareP99 > 0 ? p99 / bareP99 : 0.0);
    bench::Goals::shared().check("input to paint p99 during a folder import of " + at + " (bare idle p99 " +
                                     QString::number(bareP99, 'f', 1).toStdString() + " ms)",
                                 p99, 100, "ms", "the budget of");
}

} // namespace

BENCHMARK(BM_InputDuringFolderImport)
    ->Arg(0)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QTemporaryDir root;
    g_root = root.path();
    qputenv("HOME", QFile::encodeName(g_root));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(g_root + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(g_root + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(g_root + QStringLiteral("/.cache")));
    if (const QString failed = test::startPrivateDisplay(); !failed.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failed));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // A smoke run takes the empty library only.
    if (bench::smoke())
        benchmark::SetBenchmarkFilter("BM_InputDuringFolderImport/0/");
    bench::runWithGoals();
    benchmark::Shutdown();
    return 0;
}

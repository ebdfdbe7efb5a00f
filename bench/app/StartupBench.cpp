// Start-up of the application to its first painted window, measured by
// the pixels on the X display (scripts/test-env's Xvfb), with libraries of
// no items, 10,000 and 100,000 items (50 in a smoke run), against a bare
// Qt window started the same way, side by side, launch by launch:
//   first_paint_ms  from the process start until its top-level window
//                   shows painted pixels (three colours or more where an
//                   unpainted window has one or two); goals: the empty
//                   start at most 2x the bare window, the larger libraries
//                   within 1.2x of the empty start;
//   settled_ms      until the window's pixels stop changing (the table's
//                   rows shown), printed;
//   rss_mib         the program's resident memory once settled; goals:
//                   100 MiB or less with the empty library, 300 MiB or
//                   less at 100,000 items.
// The libraries are generated here, each into a home of its own;
// VESK_STARTUP_APPEARANCE=dark (or light) stores that "appearanceMode" in
// their settings, for the start in that appearance.
//
// And a PDF of 60, 1,000 and 5,000 pages (10 in a smoke run) handed to the
// program on its command line, from the process start until its first page
// is on screen (the page's coloured block shown at 90 % or more of the area
// it has once the window is at rest), against a bare Qt window started the
// same way plus `mutool draw` of page 1, launch by launch; goal 1.3x or less
// at every size. Beside it the floors: the program's own empty start plus the
// same `mutool draw`, the bare window made with the shared OpenGL context the
// web engine needs plus `mutool draw`, and the time from the program's first
// painted window to the page.
#include "BenchGoals.h"
#include "BenchLibrary.h"
#include "BenchSupport.h"

#include "TestPDFBuilder.h"
#include "library/catalog/CatalogDatabase.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QOpenGLContext>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <csignal>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

// Exported by Qt Gui without a public header.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

using namespace vesk;

namespace {

QTemporaryDir &root()
{
    static QTemporaryDir dir;
    return dir;
}

void setHomeEnvironment(QProcessEnvironment &env, const QString &home)
{
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
}

// A home holding a generated library of `count` items (see
// bench::writeGeneratedLibrary, with photo covers on every third item).
QString libraryHome(std::int64_t count, QString home = {})
{
    static std::map<std::int64_t, QString> homes;
    if (auto it = homes.find(count); home.isEmpty() && it != homes.end())
        return it->second;
    if (home.isEmpty())
        home = root().filePath(QStringLiteral("home-%1").arg(count));
    QDir().mkpath(home);
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    {
        CatalogDatabase catalog;
        (void)bench::writeGeneratedLibrary(catalog, count, bench::GeneratedCovers::photos);
    }
    qputenv("HOME", saved);
    if (const QString appearance = qEnvironmentVariable("VESK_STARTUP_APPEARANCE"); !appearance.isEmpty()) {
        QSettings settings(home + QStringLiteral("/.config/Vesklore/Vesklore.conf"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("appearanceMode"), appearance);
    }
    homes[count] = home;
    return home;
}

// The display the launched programs draw on.
class Display
{
public:
    Display()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof(name) - 1, name), nullptr);
        if (atom) {
            m_pidAtom = atom->atom;
            free(atom);
        }
    }
    ~Display()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    bool usable() const { return m_connection && m_pidAtom != XCB_ATOM_NONE; }

    // The largest viewable top-level window of process `pid`.
    std::optional<xcb_window_t> windowOf(qint64 pid)
    {
        std::optional<xcb_window_t> found;
        int foundArea = 0;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return found;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t w = children[i];
            xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, w), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!viewable)
                continue;
            xcb_get_property_reply_t *property = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, w, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            const bool ours = property && xcb_get_property_value_length(property) == 4
                              && *static_cast<const quint32 *>(xcb_get_property_value(property)) == quint32(pid);
            free(property);
            if (!ours)
                continue;
            xcb_get_geometry_reply_t *geometry =
                xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, w), nullptr);
            if (geometry && geometry->width * geometry->height > foundArea) {
                foundArea = geometry->width * geometry->height;
                found = w;
            }
            free(geometry);
        }
        free(tree);
        return found;
    }

    // Every fourth pixel of every fourth row of the window; empty when it
    // cannot be read (gone, or not yet mapped).
    std::vector<quint32> sample(xcb_window_t w, int *sampledWidth = nullptr)
    {
        std::vector<quint32> pixels;
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, w), nullptr);
        if (!geometry)
            return pixels;
        const int width = geometry->width, height = geometry->height;
        free(geometry);
        if (sampledWidth)
            *sampledWidth = (width + 3) / 4;
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            m_connection, xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, quint16(width),
                                        quint16(height), ~0u),
            nullptr);
        if (!image)
            return pixels;
        const int length = xcb_get_image_data_length(image);
        if (image->depth >= 24 && length >= width * height * 4) {
            const auto *data = reinterpret_cast<const quint32 *>(xcb_get_image_data(image));
            pixels.reserve(size_t(width / 4 + 1) * size_t(height / 4 + 1));
            for (int y = 0; y < height; y += 4)
                for (int x = 0; x < width; x += 4)
                    pixels.push_back(data[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu);
        }
        free(image);
        return pixels;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
};

bool painted(const std::vector<quint32> &pixels)
{
    std::unordered_set<quint32> colours;
    for (quint32 p : pixels) {
        colours.insert(p);
        if (colours.size() >= 3)
            return true;
    }
    return false;
}

qint64 residentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

struct Launch
{
    double firstPaintMs = 0;
    double settledMs = 0;
    double rssMiB = 0;
    bool ok = false;
};

// How long the pixels stay still (a caret's blink aside) before the
// window counts as settled: longer than a large library's first read.
// (A smoke run only checks that the road works.)
const double kQuietMs = bench::smoke() ? 300 : 3000;
// How long rows that follow the first paint are waited for (a program that
// paints them with the window shows no change after it).
const double kRowsWaitMs = bench::smoke() ? 0 : 12000;

// Starts `program`, times it to its first painted window and to its
// pixels at rest (after at least one change past the first paint when
// `rowsFollow`), and ends it.
Launch launch(Display &display, const QString &program, const QStringList &arguments, const QString &home,
              const QString &preload = {}, bool rowsFollow = false)
{
    Launch result;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    setHomeEnvironment(env, home);
    if (!preload.isEmpty())
        env.insert(QStringLiteral("LD_PRELOAD"), preload);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return result;
    const qint64 pid = process.processId();
    std::vector<quint32> last;
    double lastChangeMs = 0;
    while (clock.elapsed() < 60000 && process.state() == QProcess::Running) {
        const std::optional<xcb_window_t> window = display.windowOf(pid);
        std::vector<quint32> pixels = window ? display.sample(*window) : std::vector<quint32>{};
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (!result.ok) {
            if (!pixels.empty() && painted(pixels)) {
                result.ok = true;
                result.firstPaintMs = now;
                lastChangeMs = now;
                last = std::move(pixels);
            }
            continue;
        }
        size_t changed = pixels.size() == last.size() ? 0 : pixels.size();
        for (size_t i = 0; changed < 40 && i < pixels.size() && pixels.size() == last.size(); ++i)
            changed += pixels[i] != last[i];
        if (changed >= 40) {
            lastChangeMs = now;
            last = std::move(pixels);
            rowsFollow = false;
        } else if ((!rowsFollow || now - result.firstPaintMs > kRowsWaitMs) && now - lastChangeMs >= kQuietMs) {
            result.settledMs = lastChangeMs;
            result.rssMiB = double(residentBytes(pid)) / (1024.0 * 1024.0);
            break;
        }
        QThread::usleep(500);
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return result;
}

// The shared libraries `program` names, for the floor: the bare window
// with the same libraries loaded and bound.
QString neededLibraries(const QString &program)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), program});
    if (!readelf.waitForFinished(10000))
        return {};
    QStringList names;
    for (const QByteArray &line : readelf.readAllStandardOutput().split('\n'))
        if (line.contains("(NEEDED)")) {
            const qsizetype open = line.indexOf('['), close = line.indexOf(']');
            if (open > 0 && close > open)
                names << QString::fromUtf8(line.mid(open + 1, close - open - 1));
        }
    return names.join(QLatin1Char(' '));
}

std::map<std::int64_t, double> &emptyStartMs()
{
    static std::map<std::int64_t, double> figures;
    return figures;
}

// The display both launch benchmarks watch, the program and the bare
// window set beside it; none (and the run skipped) without a display.
struct LaunchSides
{
    Display &display;
    QString app;      // the program, or another build of it (before and after)
    QString self;     // this benchmark, which makes the bare window
    QString bareHome; // the bare window's home
};

std::optional<LaunchSides> launchSides(benchmark::State &state)
{
    static Display display;
    if (!qEnvironmentVariableIsSet("DISPLAY") || !display.usable()) {
        state.SkipWithError("no X display (run under scripts/test-env)");
        return std::nullopt;
    }
    const QString bareHome = root().filePath(QStringLiteral("bare"));
    QDir().mkpath(bareHome);
    const QString app = qEnvironmentVariableIsSet("VESK_STARTUP_PROGRAM") ? qEnvironmentVariable("VESK_STARTUP_PROGRAM")
                                                                          : QStringLiteral(VESK_APP_PROGRAM);
    return LaunchSides{display, app, QCoreApplication::applicationFilePath(), bareHome};
}

void BM_StartToFirstPaint(benchmark::State &state)
{
    const std::int64_t items = state.range(0);
    const std::optional<LaunchSides> sides = launchSides(state);
    if (!sides)
        return;
    Display &display = sides->display;
    const QString &app = sides->app, &self = sides->self, &bareHome = sides->bareHome;
    const QString home = libraryHome(items);
    // One of each first, not counted: the disk cache and the settings the
    // first launch writes.
    (void)launch(display, app, {}, home);
    (void)launch(display, self, {QStringLiteral("--bare-window")}, bareHome);
    std::vector<double> ours, bare, ratios, settled, rss, floor;
    const QString libraries = items == 0 ? neededLibraries(app) : QString();
    for (auto _ : state) {
        if (!libraries.isEmpty())
            floor.push_back(launch(display, self, {QStringLiteral("--bare-window"), QStringLiteral("--deferred-gl")},
                                   bareHome, libraries)
                                .firstPaintMs);
        // A library's rows come after the first paint: settled is after them.
        const Launch a = launch(display, app, {}, home, {}, items > 0);
        const Launch b = launch(display, self, {QStringLiteral("--bare-window")}, bareHome);
        if (!a.ok || !b.ok) {
            state.SkipWithError("a window never painted");
            return;
        }
        ours.push_back(a.firstPaintMs);
        bare.push_back(b.firstPaintMs);
        ratios.push_back(a.firstPaintMs / b.firstPaintMs);
        settled.push_back(a.settledMs);
        rss.push_back(a.rssMiB);
        state.SetIterationTime(a.firstPaintMs / 1e3);
    }
    const double oursMs = bench::median(ours), bareMs = bench::median(bare);
    state.counters["items"] = double(items);
    state.counters["first_paint_ms"] = oursMs;
    state.counters["bare_window_ms"] = bareMs;
    state.counters["vs_bare"] = bench::median(ratios);
    state.counters["settled_ms"] = bench::median(settled);
    state.counters["rss_mib"] = bench::median(rss);
    emptyStartMs()[items] = oursMs;
    const std::string at = std::to_string(items) + " items";
    if (items == 0) {
        if (!floor.empty()) {
            state.counters["bare_window_program_libraries_ms"] = bench::median(floor);
            std::printf("the bare Qt window with the program's shared libraries loaded: %.1f ms\n",
                        bench::median(floor));
        }
        // Launch by launch: the load of a shared machine moves both sides.
        bench::Goals::shared().ratio("start to first painted window, empty library, against a bare Qt window ("
                                         + std::to_string(int(oursMs)) + " ms vs " + std::to_string(int(bareMs))
                                         + " ms, medians; the ratio is the median of the launch pairs)",
                                     bench::median(ratios), 2.0);
        bench::Goals::shared().check("resident memory at rest with the empty library", bench::median(rss), 100,
                                     "MiB", "the allowance");
    } else {
        const auto empty = emptyStartMs().find(0);
        bench::Goals::shared().compare("start to first painted window at " + at + ", against the empty library",
                                       oursMs, empty != emptyStartMs().end() ? empty->second : 0, "ms", 1.2);
        std::printf("start at %s: %.1f ms, bare Qt window %.1f ms (%.2fx); rows shown at %.1f ms\n", at.c_str(),
                    oursMs, bareMs, bench::median(ratios), bench::median(settled));
    }
    if (items >= 100000)
        bench::Goals::shared().check("resident memory at " + at + " once shown", bench::median(rss), 300, "MiB",
                                     "the allowance");
}

BENCHMARK(BM_StartToFirstPaint)
    ->Arg(0)
    ->Arg(vesk::bench::size(10000, 50))
    ->Arg(vesk::bench::size(100000, 50))
    ->Iterations(vesk::bench::size(7, 1))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The colour of the block every page of the opened book carries: a green
// that neither palette of the program uses.
constexpr quint32 kPageMark = 0x219E4A;

bool nearMark(quint32 pixel)
{
    const auto channel = [](quint32 p, int shift) { return int((p >> shift) & 0xFF); };
    return std::abs(channel(pixel, 16) - channel(kPageMark, 16)) <= 8
           && std::abs(channel(pixel, 8) - channel(kPageMark, 8)) <= 8
           && std::abs(channel(pixel, 0) - channel(kPageMark, 0)) <= 8;
}

// A book of `pages` pages, each with 40 lines of text under a green block.
QString bookPDF(int pages)
{
    const QString file = root().filePath(QStringLiteral("book-%1.pdf").arg(pages));
    if (QFile::exists(file))
        return file;
    pdf::test::TestPDF spec;
    spec.pages.reserve(size_t(pages));
    for (int page = 0; page < pages; ++page) {
        pdf::test::TestPage p;
        p.extraContent = "0.129 0.620 0.290 rg 56 520 500 220 re f\n";
        for (int line = 0; line < 24; ++line)
            p.texts.push_back(pdf::test::TestText{
                QPointF(56, 480 - line * 17.0),
                QStringLiteral("%1.%2 Attention weighs every position of the sequence against the others.")
                    .arg(page)
                    .arg(line),
                10});
        spec.pages.push_back(std::move(p));
    }
    pdf::test::writePDF(file, spec);
    return file;
}

void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo &entry : source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir())
            copyFolder(entry.absoluteFilePath(), target);
        else
            QFile::copy(entry.absoluteFilePath(), target);
    }
}

// An empty library the program has started on once (its catalogue made,
// its first-launch settings written), copied afresh for every launch: the
// opened file is imported, and a second launch would find it there.
QString freshHome()
{
    static int launches = 0;
    static QString model;
    if (model.isEmpty()) {
        model = root().filePath(QStringLiteral("model-home"));
        QDir().mkpath(model);
        static Display display;
        (void)launch(display, QStringLiteral(VESK_APP_PROGRAM), {}, model);
    }
    const QString home = root().filePath(QStringLiteral("open-home-%1").arg(++launches));
    copyFolder(model, home);
    return home;
}

struct PageLaunch
{
    double firstWindowMs = 0;
    double firstPageMs = 0;
    bool ok = false;
};

// Starts `program` on `file` and times it to its first painted window and
// to the first moment the page's block covers 90 % of what it covers once
// the window has been still for a while.
PageLaunch launchOnDocument(Display &display, const QString &program, const QString &file, const QString &home)
{
    PageLaunch result;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    setHomeEnvironment(env, home);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, {file});
    if (!process.waitForStarted(10000))
        return result;
    const qint64 pid = process.processId();
    std::vector<std::pair<double, int>> marks;
    // VESK_BENCH_SHOT=<folder>: the frames are kept and the one of the first
    // page and the last are written there, at a quarter of their size.
    const QString shots = qEnvironmentVariable("VESK_BENCH_SHOT");
    std::vector<std::pair<int, std::vector<quint32>>> frames;
    int lastMarks = -1;
    double lastChangeMs = 0;
    const double quietMs = bench::smoke() ? 300 : 1500;
    while (clock.elapsed() < 60000 && process.state() == QProcess::Running) {
        const std::optional<xcb_window_t> window = display.windowOf(pid);
        int sampledWidth = 0;
        const std::vector<quint32> pixels = window ? display.sample(*window, &sampledWidth) : std::vector<quint32>{};
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (pixels.empty())
            continue;
        if (!shots.isEmpty())
            frames.emplace_back(sampledWidth, pixels);
        if (!result.ok && painted(pixels)) {
            result.ok = true;
            result.firstWindowMs = now;
        }
        const int count = int(std::count_if(pixels.begin(), pixels.end(), nearMark));
        marks.emplace_back(now, count);
        if (std::abs(count - lastMarks) > std::max(2, lastMarks / 50)) {
            lastMarks = count;
            lastChangeMs = now;
        } else if (lastMarks > 0 && now - lastChangeMs >= quietMs) {
            break;
        }
        QThread::usleep(500);
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (qEnvironmentVariableIsSet("VESK_BENCH_TRACE")) {
        int shown = -1;
        for (const auto &[at, count] : marks)
            if (std::abs(count - shown) > 2) {
                std::fprintf(stderr, "trace %.1f ms: %d page pixels\n", at, count);
                shown = count;
            }
    }
    // At rest the page shows a block of a few thousand sampled pixels.
    if (!result.ok || lastMarks < 100) {
        result.ok = false;
        return result;
    }
    for (size_t i = 0; i < marks.size(); ++i)
        if (marks[i].second >= lastMarks * 9 / 10) {
            result.firstPageMs = marks[i].first;
            const auto save = [&](size_t frame, const char *name) {
                const auto &[width, pixels] = frames[frame];
                QImage image(width, int(pixels.size()) / std::max(1, width), QImage::Format_RGB32);
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < width; ++x)
                        image.setPixel(x, y, 0xFF000000u | pixels[size_t(y) * size_t(width) + size_t(x)]);
                image.save(shots + QLatin1Char('/') + QLatin1String(name));
            };
            if (!shots.isEmpty() && frames.size() == marks.size()) {
                save(i, "first-page.png");
                if (i > 0)
                    save(i - 1, "before-first-page.png");
                save(frames.size() - 1, "at-rest.png");
            }
            break;
        }
    return result;
}

// `mutool draw` of page 1 at the size a tab shows it, start to exit.
double mutoolDrawMs(const QString &file)
{
    QProcess mutool;
    mutool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    mutool.start(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                            QStringLiteral("101"), QStringLiteral("-o"),
                                            root().filePath(QStringLiteral("page1.png")), file, QStringLiteral("1")});
    if (!mutool.waitForFinished(30000) || mutool.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

void BM_OpenFileToFirstPage(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const std::optional<LaunchSides> sides = launchSides(state);
    if (!sides)
        return;
    Display &display = sides->display;
    const QString &app = sides->app, &self = sides->self, &bareHome = sides->bareHome;
    const QString file = bookPDF(pages);
    // Not counted: the file into the disk cache, the programs' first runs.
    (void)launchOnDocument(display, app, file, freshHome());
    (void)launch(display, self, {QStringLiteral("--bare-window")}, bareHome);
    (void)mutoolDrawMs(file);
    std::vector<double> ours, bare, ratios, floors, floorRatios, afterWindow, glWindows;
    for (auto _ : state) {
        const QString home = freshHome();
        const PageLaunch a = launchOnDocument(display, app, file, home);
        const Launch window = launch(display, self, {QStringLiteral("--bare-window")}, bareHome);
        const Launch glWindow =
            launch(display, self, {QStringLiteral("--bare-window"), QStringLiteral("--shared-gl")}, bareHome);
        const double draw = mutoolDrawMs(file);
        const Launch empty = launch(display, app, {}, freshHome());
        if (!a.ok || !window.ok || draw < 0 || !empty.ok) {
            state.SkipWithError("the page never showed");
            return;
        }
        const double b = window.firstPaintMs + draw;
        ours.push_back(a.firstPageMs);
        bare.push_back(b);
        ratios.push_back(a.firstPageMs / b);
        floors.push_back(empty.firstPaintMs + draw);
        floorRatios.push_back((empty.firstPaintMs + draw) / b);
        afterWindow.push_back(a.firstPageMs - a.firstWindowMs);
        if (glWindow.ok)
            glWindows.push_back(glWindow.firstPaintMs + draw);
        state.SetIterationTime(a.firstPageMs / 1e3);
    }
    const double oursMs = bench::median(ours), bareMs = bench::median(bare);
    state.counters["pages"] = pages;
    state.counters["first_page_ms"] = oursMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["vs_bare"] = bench::median(ratios);
    state.counters["floor_ms"] = bench::median(floors);
    state.counters["window_to_page_ms"] = bench::median(afterWindow);
    state.counters["bare_gl_ms"] = bench::median(glWindows);
    const std::string at = std::to_string(pages) + " pages";
    std::printf("open at %s: first page %.1f ms, %.1f ms after the window's first paint; floor (the program's empty "
                "start + mutool draw) %.1f ms = %.2fx the bare side\n",
                at.c_str(), oursMs, bench::median(afterWindow), bench::median(floors), bench::median(floorRatios));
    std::printf("the bare window with the web engine's shared OpenGL context + mutool draw: %.1f ms = %.2fx the bare "
                "side\n",
                bench::median(glWindows), bareMs > 0 ? bench::median(glWindows) / bareMs : 0);
    bench::Goals::shared().ratio("open to first page painted at " + at +
                                     ", against a bare Qt window + mutool draw of page 1 (" +
                                     std::to_string(int(oursMs)) + " ms vs " + std::to_string(int(bareMs)) + " ms)",
                                 bench::median(ratios), 1.3);
}

BENCHMARK(BM_OpenFileToFirstPage)
    ->Arg(vesk::bench::size(60, 10))
    ->Arg(vesk::bench::size(1000, 10))
    ->Arg(vesk::bench::size(5000, 10))
    ->Iterations(vesk::bench::size(7, 1))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The baseline: a Qt window with a line of text, shown and painted.
int bareWindow(int argc, char **argv)
{
    // The web engine's need, set before the application object: a shared
    // OpenGL context made at its construction (under Xvfb, Mesa's software
    // renderer loaded and compiled).
    if (argc > 2 && std::strcmp(argv[2], "--shared-gl") == 0)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // With the program's libraries loaded, the web engine would make that
    // context when the application object is built; the program sets one
    // it makes only for its first web page (web::prepareApplication), and
    // so does this window.
    if (argc > 2 && std::strcmp(argv[2], "--deferred-gl") == 0) {
        qt_gl_set_global_share_context(new QOpenGLContext);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
    QApplication app(argc, argv);
    QMainWindow window;
    auto *label = new QLabel(QStringLiteral("Library"), &window);
    QFont font = label->font();
    font.setPointSize(28);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1280, 800);
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0)
        return bareWindow(argc, argv);
    // A library to start the program on by hand: --make-library COUNT HOME.
    if (argc > 3 && std::strcmp(argv[1], "--make-library") == 0) {
        QCoreApplication app(argc, argv);
        (void)libraryHome(std::atoll(argv[2]), QString::fromLocal8Bit(argv[3]));
        return 0;
    }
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

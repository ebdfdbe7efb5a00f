// Many small web-page clips into the running application.
//  - The whole application (its delegate, window, store, import road and
//    clipper server) in a fresh home; a client thread sends 300 small HTML
//    clips one after another to the clipper on 127.0.0.1, each after the
//    last one's reply. Every clip gets its cover (an offscreen snapshot),
//    index and reference; the run ends when all of them have settled.
//  - Figures: the resident memory once they have (against the memory after
//    start-up), and the longest pause of the window's event loop during the
//    run (a 5 ms timer on the main thread; against the longest pause while
//    the same application sits idle as long).
// Run under scripts/test-env with QT_QPA_PLATFORM=xcb for real snapshots;
// the smoke run (offscreen) sends a few clips.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "app/AppState.h"
#include "app/views/AppDelegate.h"
#include "clipper/VeskServer.h"
#include "import/ImportService.h"
#include "web/views/WebApplication.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

using namespace vesk;

namespace clip_memory_bench {

// Sends one request and reads the reply to its end; empty when the
// connection fails.
QByteArray exchange(quint16 port, const QByteArray &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray reply;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0) {
        qsizetype sent = 0;
        while (sent < request.size()) {
            const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), 0);
            if (n <= 0)
                break;
            sent += n;
        }
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            reply.append(buffer, n);
        }
    }
    ::close(fd);
    return reply;
}

QByteArray clipRequest(quint16 port, int n)
{
    const QString title = QStringLiteral("Field notes %1").arg(n);
    QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                                  "<style>body{font:16px serif;margin:2em;color:#223}h1{color:#246}</style></head>"
                                  "<body><h1>%1</h1>")
                       .arg(title);
    for (int p = 0; p < 6; ++p)
        html += QStringLiteral("<p>Paragraph %1 of note %2: the river rose after the rains and the survey "
                               "moved upstream to the old mill, where the banks are steeper.</p>")
                    .arg(p)
                    .arg(n);
    html += QStringLiteral("</body></html>");
    const QJsonObject clip{{"type", "html"},
                           {"url", QStringLiteral("https://notes.example/field/%1").arg(n)},
                           {"title", title},
                           {"html", html},
                           {"markdown", QStringLiteral("# %1\n\nThe river rose after the rains.").arg(title)}};
    const QByteArray body = QJsonDocument(clip).toJson(QJsonDocument::Compact);
    return "POST /clip HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
           + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
           + body;
}

// The resident memory of the web engine's helper processes started by us.
qint64 helperMemory()
{
    qint64 total = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1) != self.toLatin1())
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &row : status.readAll().split('\n'))
            if (row.startsWith("VmRSS:"))
                total += row.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return total;
}

// Runs the event loop until `done` or `limitMs`, ticking every 5 ms; the
// longest gap between ticks, in milliseconds. `where`, when given, names
// the moment of each gap over 100 ms (printed with it).
double longestPause(const std::function<bool()> &done, int limitMs, const std::function<QString()> &where = {})
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (where && now - last > 100'000'000)
            std::printf("  pause of %.0f ms at %s\n", double(now - last) / 1e6, qPrintable(where()));
        longest = std::max(longest, now - last);
        last = now;
        if (done() || clock.elapsed() > limitMs)
            loop.quit();
    });
    tick.start(5);
    loop.exec();
    return double(longest) / 1e6;
}

void BM_SmallClipsIntoTheApplication(benchmark::State &state)
{
    const int clips = int(bench::size(300, 5));

    AppDelegate::Options options;
    options.clipperPort = 0;
    options.colorSchemeService = QStringLiteral("org.vesklore.Bench.NoPortal.p%1").arg(QCoreApplication::applicationPid());
    auto delegate = std::make_unique<AppDelegate>(std::move(options));
    delegate->showMessage = [](const QString &, const QString &) {};
    delegate->showAlert = [](const ShellAlert &) {};
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    VeskServer *server = delegate->clipperServer();
    if (!server || !server->isListening()) {
        state.SkipWithError("the clipper server did not start");
        return;
    }
    std::atomic_int settled = 0;
    server->importService().onBackgroundDone = [&settled](const QString &) { ++settled; };
    const quint16 port = server->serverPort();

    // Start-up settles, then the idle baseline over as long as a clip round
    // would take at the goal's pace.
    (void)longestPause([] { return false; }, 2000);
    const double idlePause = longestPause([] { return false; }, 2000);
    const qint64 before = bench::memoryLine("VmRSS:");

    std::atomic_int answered = 0;
    std::atomic_int accepted = 0;
    double clipPause = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::thread client([&] {
            for (int n = 0; n < clips; ++n) {
                const QByteArray reply = exchange(port, clipRequest(port, n));
                if (reply.startsWith("HTTP/1.1 200") && reply.endsWith(R"({"status":"ok"})"))
                    ++accepted;
                ++answered;
            }
        });
        QElapsedTimer clock;
        clock.start();
        clipPause = longestPause([&] { return answered.load() == clips && settled.load() >= accepted.load(); }, 600000,
                                 [&] {
                                     return QStringLiteral("%1 s, %2 clips answered, %3 settled")
                                         .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                                         .arg(answered.load())
                                         .arg(settled.load());
                                 });
        seconds = clock.elapsed() / 1000.0;
        client.join();
    }
    const qint64 after = bench::memoryLine("VmRSS:");
    const qint64 peak = bench::memoryLine("VmHWM:");
    const double mib = 1024.0 * 1024.0;
    std::printf("clips into the application: %d of %d clips imported, all settled after %.1f s (%d settled)\n",
                accepted.load(), clips, seconds, settled.load());
    std::printf("resident memory after %d clips: %.1f MiB, baseline after start-up %.1f MiB, ratio %.2f, "
                "goal < 400 MiB; peak %.1f MiB; web engine helpers %.1f MiB\n",
                clips, after / mib, before / mib, double(after) / double(std::max<qint64>(before, 1)), peak / mib,
                helperMemory() / mib);
    std::printf("longest event-loop pause during the clips: %.1f ms, baseline idle %.1f ms, ratio %.2f, "
                "goal <= 250 ms\n",
                clipPause, idlePause, clipPause / std::max(idlePause, 1e-3));
    bench::Goals::shared().check("resident memory after the clips", after / mib, 400, "MiB");
    bench::Goals::shared().check("longest event-loop pause during the clips", clipPause, 250, "ms");

    state.counters["resident_MiB"] = after / mib;
    state.counters["longest_pause_ms"] = clipPause;
    delegate->applicationWillTerminate();
    delegate.reset();
}
BENCHMARK(BM_SmallClipsIntoTheApplication)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace clip_memory_bench

// Its own entry: the web engine's needs precede the application object.
int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    vesk::web::prepareApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vesklore"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The transcript page in a real web engine.
//
// BM_PageCommit: an answer of 20,000 characters with 100 math spans grows
// while it streams; each commit reaches the page as one row update. The
// page's time to apply it and lay it out: "median_ms" (target under 4) and
// "p95_ms" (target under 12).
//
// BM_LongConversation: 500 finished turns painted at the end of the
// conversation ("paint_ms", the page's reset laid out) against the same
// rows' HTML put in as static HTML and laid out ("static_ms"); "vs_static"
// at or below 1.5 is the target.
//
// Own main: the web engine needs its application attributes before a
// QApplication, and a display (xcb when DISPLAY is set, else offscreen).

#include "BenchSupport.h"

#include "chat/ChatViewModel.h"
#include "chat/views/ChatTranscriptView.h"
#include "web/views/WebApplication.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QWebEnginePage>

#include <algorithm>
#include <memory>

#include <unistd.h>

namespace {

using namespace vesk;
using agent::Turn;

// Polls the condition while running the event loop, because page replies and load signals arrive
// as events and a plain sleep would never let them in. The condition is tested before the clock,
// so one that already holds returns true without handling an event. Each turn of the loop handles
// events for about 10 ms at most.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Makes the asynchronous runJavaScript call block until its reply. The callback shares ownership
// of the box, so a reply that comes after the 60 second wait still writes to live memory. With no
// reply in that time the result is an invalid QVariant, which converts to an empty string or 0.
QVariant runScript(QWebEnginePage *page, const QString &script)
{
    auto box = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(script, [box](const QVariant &v) {
        box->second = v;
        box->first = true;
    });
    waitUntil([&] { return box->first; }, 60000);
    return box->second;
}

// Fetches an array of numbers by having the page turn it into JSON text. Text that does not parse
// to an array, including the empty text of an undefined value, gives an empty list, so callers can
// poll for a value that does not exist yet.
QList<double> numbers(QWebEnginePage *page, const QString &expression)
{
    QList<double> out;
    const QJsonArray a =
        QJsonDocument::fromJson(runScript(page, QStringLiteral("JSON.stringify(%1)").arg(expression)).toString().toUtf8()).array();
    for (const auto &v : a)
        out.append(v.toDouble());
    return out;
}

// Here p is a fraction from 0 to 1, and the result is a measured value, not an interpolated one.
// With 34 values, 0.5 picks index 17 and 0.95 picks index 32 (32.3 cut down). The clamp keeps p =
// 1 on the last element. The list is taken by value, so sorting leaves the caller's order alone.
double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min<qsizetype>(values.size() - 1, static_cast<qsizetype>(p * values.size()))];
}

// The length comes out close to n, not equal to it. For 20,000 and 100 the gap is 200: four copies
// of the 42-character phrase pass 160, and the 33-character ending makes 201 per paragraph, 20,100
// in all. For 3,000 the gap is 30, the loop bound is negative, and each paragraph is the ending
// alone. spans must not be 0.
QString answerText(qsizetype n, int spans)
{
    static const QString words = QStringLiteral("Attention relates positions with weights; ");
    QString s;
    const qsizetype gap = n / spans;
    for (int i = 0; i < spans; ++i) {
        QString para;
        while (para.size() < gap - 40)
            para += words;
        para += QStringLiteral(" $\\frac{a_%1}{\\sqrt{b}}$ **ok**.\n\n").arg(i % 10);
        s += para;
    }
    return s;
}

struct Page
{
    // Declared before the view so that it is destroyed after it: the view is built on this
    // pointer.
    std::unique_ptr<ChatViewModel> chat{ChatViewModel::initForLibrary()};
    std::unique_ptr<ChatTranscriptView> view;
    bool open()
    {
        view = std::make_unique<ChatTranscriptView>(chat.get());
        view->resize(480, 800);
        view->show();
        if (!waitUntil([&] { return view->isPageReady(); }, 60000))
            return false;
        // Has to wait for the ready page, since the script writes to the page's own vk object. The
        // benchmarks read their figures from vk.timings.
        runScript(view->page(), QStringLiteral("vk.config.timing = true; 0"));
        return true;
    }
};

void BM_PageCommit(benchmark::State &state)
{
    Page page;
    if (!page.open()) {
        state.SkipWithError("the page did not load");
        return;
    }
    const QString answer = answerText(bench::size(20000, 3000), 100);
    for (auto _ : state) {
        Turn question = Turn::make(Turn::Role::user, QStringLiteral("Explain"));
        Turn reply = Turn::make(Turn::Role::assistant, QString());
        reply.isStreaming = true;
        page.chat->setStreaming(true);
        page.chat->setTurns({question, reply});
        // Bursts past the reveal's jump limit reach the page at once, one
        // row update each.
        for (qsizetype at = 600; at < answer.size() + 600; at += 600) {
            // Counted before the turns change, so that the wait below can tell this commit's
            // timing from earlier ones. Waiting for it keeps the next piece from being sent while
            // this one is still unmeasured. The bound of size + 600 lets the last, shorter piece
            // through: for 20,100 characters the steps run from 600 to 20,400, and left() then
            // returns the whole text.
            const qsizetype before = numbers(page.view->page(), QStringLiteral("vk.timings.row")).size();
            reply.content = answer.left(at);
            page.chat->setTurns({question, reply});
            waitUntil([&] { return numbers(page.view->page(), QStringLiteral("vk.timings.row")).size() > before; }, 10000);
        }
        page.chat->setStreaming(false);
    }
    // The figures are the page's own timings, so the script round trips made while polling count
    // in the benchmark's elapsed time but not in these counters.
    const QList<double> rows = numbers(page.view->page(), QStringLiteral("vk.timings.row"));
    state.counters["commits"] = static_cast<double>(rows.size());
    state.counters["median_ms"] = percentile(rows, 0.5);
    state.counters["p95_ms"] = percentile(rows, 0.95);
}
BENCHMARK(BM_PageCommit)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LongConversation(benchmark::State &state)
{
    Page page;
    if (!page.open()) {
        state.SkipWithError("the page did not load");
        return;
    }
    const int count = static_cast<int>(bench::size(500, 40));
    QList<Turn> turns;
    for (int i = 0; i < count; ++i) {
        turns.append(Turn::make(i % 2 ? Turn::Role::assistant : Turn::Role::user,
                                QStringLiteral("## Turn %1\n\nSome text with $x_%1$ and a list:\n\n- one\n- two\n").arg(i)));
    }
    double paint = 0, plain = 0;
    for (auto _ : state) {
        page.chat->setTurns(turns);
        page.view->resend();
        waitUntil([&] { return !numbers(page.view->page(), QStringLiteral("vk.timings.reset")).isEmpty(); }, 30000);
        paint = numbers(page.view->page(), QStringLiteral("vk.timings.reset")).value(0);
        // The markup is copied before the clock starts, and the box is already in the document, so
        // the timed part is parsing and layout. Reading offsetHeight forces the layout to happen
        // before the second clock reading. The box is removed afterwards, leaving the page as it
        // was.
        plain = runScript(page.view->page(),
                          QStringLiteral("(() => { const html = document.getElementById('list').innerHTML;"
                                         " const box = document.createElement('div'); box.id = 'static';"
                                         " document.getElementById('rows').appendChild(box);"
                                         " const t = performance.now(); box.innerHTML = html; void box.offsetHeight;"
                                         " const ms = performance.now() - t; box.remove(); return ms; })()"))
                    .toDouble();
    }
    state.counters["paint_ms"] = paint;
    state.counters["static_ms"] = plain;
    state.counters["vs_static"] = plain > 0 ? paint / plain : 0;
}
// The single iteration matters: nothing here empties vk.timings.reset, so in a second pass the
// wait would end at once and value(0) would still be the first pass's figure.
BENCHMARK(BM_LongConversation)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Declared before the application, so the temporary home is deleted only after the application
    // is gone.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Chromium does not start as root with its sandbox on. Flags already set in the environment
    // are kept.
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    }
    vesk::web::prepareApplication();
    QApplication app(argc, argv);
    // Takes the benchmark library's own options out of argv, so whatever is left is reported as
    // unrecognized and ends the run.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    vesk::bench::runWithGoals();
    benchmark::Shutdown();
    return 0;
}

// The goals judged beside the figures.
VESK_BENCH_GOAL(limit("BM_PageCommit", "median_ms", 4, "ms", "a quarter frame"));
VESK_BENCH_GOAL(limit("BM_PageCommit", "p95_ms", 12, "ms", "three quarters of a frame"));
VESK_BENCH_GOAL(ratio("BM_LongConversation", "vs_static", 1.5, "paint_ms", "static_ms"));

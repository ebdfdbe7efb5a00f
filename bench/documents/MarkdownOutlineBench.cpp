// Typing in a long Markdown document (1,000 headings, about 200 KB; 50 in
// a smoke run) with the outline open, against the editor alone.
//   - BodyLine: one character typed at the end of a body line in the
//     middle, as the viewer does per keystroke (the editor's text, then the
//     tab's); the outline's heading list stays as it is.
//   - Heading: the character goes into a heading's title, so every key
//     changes the outline's list.
// Each case runs two tabs side by side, one with the outline sidebar open
// on its model and one without (the baseline), and types into them in
// turn, so both see the same machine load. The outline's own work after
// the typing pause is counted with each key, as if the user paused after
// every one: the pause is shortened to 20 ms (the keystroke's own events
// are handled before it ends, as in the application's 150 ms) and the key
// waits until the outline has read the text.
// The figure is the main thread's own time per key (its CPU time: the
// parse on a worker is not the keystroke's cost; the main thread's part of
// the outline is), "median_us" with the outline and "alone_us" without;
// each case prints its ratio with the goal (at most 1.3x) and whether it
// was met.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "documents/editor/MarkdownSourceEditor.h"
#include "documents/editor/MarkdownTextView.h"
#include "documents/views/MarkdownOutlineSidebarView.h"
#include "viewer/DocumentViewModel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>

using namespace vesk;

namespace {

constexpr double kGoalRatio = 1.3;

double threadMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

QString document(int headings)
{
    QString text;
    for (int i = 0; i < headings; ++i) {
        text += QStringLiteral("## Section %1\n\n").arg(i);
        text += QStringLiteral("Some **bold** words, an *aside* and `code` in the body of section %1, "
                               "long enough to wrap once in the editor at its usual width.\n\n")
                    .arg(i);
    }
    return text;
}

// One tab: its model, its editor and, when asked, its outline.
struct Tab
{
    Tab(const QString &text, bool withOutline, int line) : model(ContentType::markdown)
    {
        model.setMarkdownContent(text);
        editor.resize(800, 900);
        editor.setText(text);
        editor.show();
        if (withOutline) {
            outline = std::make_unique<MarkdownOutlineSidebarView>(&model);
            outline->setTabAnimationDuration(0);
            outline->setOutlineDelay(20);
            outline->resize(260, 900);
            outline->show();
        }
        block = editor.textView()->document()->findBlockByNumber(line);
    }

    // One key; false when the outline never read the text.
    bool type()
    {
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(QStringLiteral("x"));
        model.setMarkdownContent(editor.textView()->toPlainText());
        QApplication::processEvents();
        if (!outline)
            return true;
        // The loop sleeps while the worker parses.
        QEventLoop wait;
        bool read = false;
        const auto done = QObject::connect(outline.get(), &MarkdownOutlineSidebarView::outlineRead, &wait, [&] {
            read = true;
            wait.quit();
        });
        QTimer::singleShot(5000, &wait, &QEventLoop::quit);
        wait.exec();
        QObject::disconnect(done);
        QApplication::processEvents();
        return read;
    }

    DocumentViewModel model;
    MarkdownTextView editor;
    std::unique_ptr<MarkdownOutlineSidebarView> outline;
    QTextBlock block;
};

void typeKeys(benchmark::State &state, bool inHeading, const char *what)
{
    const int headings = int(bench::size(1000, 50));
    const QString text = document(headings);
    // A line in the middle: a body line leaves the heading list as it is,
    // a heading line changes one title.
    const int line = headings * 2 + (inHeading ? 0 : 2);
    Tab alone(text, false, line);
    Tab withOutline(text, true, line);
    QApplication::processEvents();
    std::vector<double> aloneTimes;
    std::vector<double> times;
    std::vector<double> walls;
    for (auto _ : state) {
        double started = threadMicroseconds();
        alone.type();
        aloneTimes.push_back(threadMicroseconds() - started);
        QElapsedTimer timer;
        timer.start();
        started = threadMicroseconds();
        if (!withOutline.type())
            state.SkipWithError("the outline did not read the text");
        times.push_back(threadMicroseconds() - started);
        walls.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    const double med = bench::median(times);
    const double baseline = bench::median(aloneTimes);
    const double ratio = baseline > 0 ? med / baseline : 0;
    state.counters["median_us"] = med;
    state.counters["alone_us"] = baseline;
    state.counters["wall_us"] = bench::median(walls);
    state.counters["p90_us"] = bench::percentile(times, 0.9);
    state.counters["headings"] = headings;
    state.counters["ratio"] = ratio;
    bench::Goals::shared().compare(std::string("keystroke ") + what + " with the outline open (main thread), against the editor alone",
                                   med, baseline, "us", kGoalRatio);
}

void BodyLine(benchmark::State &state) { typeKeys(state, false, "in a body line"); }
void Heading(benchmark::State &state) { typeKeys(state, true, "in a heading"); }

} // namespace

// Each key waits for the 20 ms pause: a smoke run types few.
BENCHMARK(BodyLine)->Unit(benchmark::kMicrosecond)->Iterations(bench::size(300, 20));
BENCHMARK(Heading)->Unit(benchmark::kMicrosecond)->Iterations(bench::size(300, 20));

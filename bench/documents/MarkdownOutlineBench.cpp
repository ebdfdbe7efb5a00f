// Typing in a long Markdown document (1,000 headings, about 200 KB; 50 in
// a smoke run) with the outline open, against the editor alone.
//   - EditorAlone: one character typed into a body line of the Markdown
//     editor and the tab's text updated, as the viewer does per keystroke;
//     "median_us" per key. The baseline.
//   - EditorWithOutline: the same with the outline sidebar open on the
//     tab's model, which follows every change of the text.
// The second prints its ratio to the first with the goal (at most 1.3x)
// and whether it was met.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "documents/editor/MarkdownNSTextView.h"
#include "documents/editor/MarkdownTextView.h"
#include "documents/views/MarkdownOutlineSidebarView.h"
#include "viewer/DocumentViewModel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>

#include <cstdio>
#include <memory>

using namespace vesk;

namespace {

constexpr double kGoalRatio = 1.3;
double g_aloneMedian = 0;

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

double typeKeys(benchmark::State &state, bool withOutline)
{
    const int headings = int(bench::size(1000, 50));
    DocumentViewModel model(ContentType::markdown);
    const QString text = document(headings);
    model.setMarkdownContent(text);
    MarkdownTextView editor;
    editor.resize(800, 900);
    editor.setText(text);
    editor.show();
    std::unique_ptr<MarkdownOutlineSidebarView> outline;
    if (withOutline) {
        outline = std::make_unique<MarkdownOutlineSidebarView>(&model);
        outline->setTabAnimationDuration(0);
        outline->resize(260, 900);
        outline->show();
    }
    QApplication::processEvents();
    QTextEdit *view = editor.textView();
    // A body line in the middle: its heading list never changes.
    const QTextBlock line = view->document()->findBlockByNumber(headings * 2 + 2);
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QTextCursor cursor(line);
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(QStringLiteral("x"));
        model.setMarkdownContent(view->toPlainText());
        QApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    const double med = bench::median(times);
    state.counters["median_us"] = med;
    state.counters["p90_us"] = bench::percentile(times, 0.9);
    state.counters["headings"] = headings;
    return med;
}

void EditorAlone(benchmark::State &state) { g_aloneMedian = typeKeys(state, false); }

void EditorWithOutline(benchmark::State &state)
{
    const double med = typeKeys(state, true);
    if (g_aloneMedian > 0) {
        const double ratio = med / g_aloneMedian;
        state.counters["ratio"] = ratio;
        bench::Goals::shared().compare("keystroke with the outline open, against the editor alone", med, g_aloneMedian,
                                       "us", kGoalRatio);
    }
}

} // namespace

BENCHMARK(EditorAlone)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(EditorWithOutline)->Unit(benchmark::kMicrosecond)->Iterations(200);

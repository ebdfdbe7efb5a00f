// The Markdown highlighter over a 400 KB note with 200 fenced blocks (a
// small note in a smoke run).
//   - Keystroke: one character typed into a paragraph line and taken out
//     again, the highlighter restyling the line each time; "median_us" per
//     edit.
//   - BareKeystroke: the same edits with a bare QSyntaxHighlighter that
//     sets one format over the line and runs the fence pattern once over
//     the whole text, the baseline.
//   - FullPass: highlightAll over a 9,999-unit text (styled at once) that
//     is already styled, as when the editor has just replaced its text:
//     each line is checked, none worked out or laid out again.
//   - FullPassRestyle: the same after the accent changed, so every line is
//     worked out and laid out again (a theme or font change).
//   - BareFullPass: a QSyntaxHighlighter setting one format per line over
//     the same text: Qt's own cost of restyling and relaying out the lines,
//     printed for comparison.
//   - BareSameRuns: Qt handed the runs our pass makes, worked out
//     beforehand, each changed line laid out again: the baseline for
//     FullPassRestyle, since a line of many runs costs Qt more to lay out
//     than a line of one.
//   - BareRules: the sixteen patterns' matches over the same text, without
//     styling, the baseline.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "documents/MarkdownHighlighter.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <array>

using namespace vesk;

namespace {

QString note(qsizetype targetSize, int fences)
{
    QString text;
    const QString paragraph = QStringLiteral(
        "Some **bold** words, an *aside*, a [[Page 3]] reference, `code` and a #tag at https://example.org/x.\n");
    const QString block = QStringLiteral("```python\ndef f(x):\n    return x * 2  # twice\n```\n");
    const qsizetype perFence = fences > 0 ? targetSize / fences : targetSize;
    for (int f = 0; f < std::max(fences, 1); ++f) {
        const qsizetype end = text.size() + perFence - block.size();
        while (text.size() < end)
            text += paragraph;
        if (fences > 0)
            text += block;
    }
    return text;
}

MarkdownHighlighter::Style style()
{
    MarkdownHighlighter::Style s;
    s.baseFont = QFont(QStringLiteral("DejaVu Sans"), 16);
    s.lineHeight = 1.3;
    s.lineSpacing = 3;
    s.letterSpacing = 0.5;
    s.accentColor = QColor(0x0C, 0xA6, 0x9A);
    return s;
}

class BareHighlighter final : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override
    {
        static const QRegularExpression fence(QStringLiteral("^(`{3,}|~{3,})(\\w*)\\s*$"),
                                              QRegularExpression::MultilineOption);
        QTextCharFormat f;
        f.setForeground(Qt::darkGray);
        setFormat(0, int(text.size()), f);
        int count = 0;
        QRegularExpressionMatchIterator it = fence.globalMatch(document()->toPlainText());
        while (it.hasNext()) {
            it.next();
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
};

template <typename H>
void keystrokes(benchmark::State &state, H *(*make)(QTextDocument *))
{
    QTextDocument doc;
    doc.setPlainText(note(bench::size(400 * 1024, 8 * 1024), int(bench::size(200, 4))));
    (void)doc.documentLayout();
    H *highlighter = make(&doc);
    highlighter->rehighlight();
    const int position = doc.findBlockByNumber(doc.blockCount() / 2).position() + 5;
    std::vector<double> times;
    for (auto _ : state) {
        QTextCursor cursor(&doc);
        cursor.setPosition(position);
        QElapsedTimer timer;
        timer.start();
        cursor.insertText(QStringLiteral("x"));
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    state.counters["median_us"] = bench::median(times);
    state.counters["p90_us"] = bench::percentile(times, 0.9);
}

void Keystroke(benchmark::State &state)
{
    keystrokes<MarkdownHighlighter>(state, [](QTextDocument *d) { return new MarkdownHighlighter(d, style()); });
}

void BareKeystroke(benchmark::State &state)
{
    keystrokes<BareHighlighter>(state, [](QTextDocument *d) { return new BareHighlighter(d); });
}

QString fullPassText() { return note(9999, 10).left(9999); }

void FullPass(benchmark::State &state)
{
    QTextDocument doc;
    doc.setPlainText(fullPassText());
    (void)doc.documentLayout();
    auto *highlighter = new MarkdownHighlighter(&doc, style());
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        highlighter->highlightAll();
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    state.counters["median_us"] = bench::median(times);
}

void FullPassRestyle(benchmark::State &state)
{
    QTextDocument doc;
    doc.setPlainText(fullPassText());
    (void)doc.documentLayout();
    auto *highlighter = new MarkdownHighlighter(&doc, style());
    const QColor accents[2] = {QColor(0x0C, 0xA6, 0x9A), QColor(0xD2, 0x69, 0x1E)};
    std::vector<double> times;
    int turn = 0;
    for (auto _ : state) {
        highlighter->setAccentColor(accents[++turn % 2]);
        QElapsedTimer timer;
        timer.start();
        highlighter->highlightAll();
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    state.counters["median_us"] = bench::median(times);
}

// A QSyntaxHighlighter that sets one format per line: what Qt's own
// restyling and relayout of the lines cost.
class OneFormatHighlighter final : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override
    {
        QTextCharFormat f;
        f.setForeground(Qt::darkGray);
        setFormat(0, int(text.size()), f);
    }
};

void BareFullPass(benchmark::State &state)
{
    QTextDocument doc;
    doc.setPlainText(fullPassText());
    (void)doc.documentLayout();
    auto *highlighter = new OneFormatHighlighter(&doc);
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        highlighter->rehighlight();
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    state.counters["median_us"] = bench::median(times);
}

// Our highlighter's runs for every line of `text`, under each of the two
// accents FullPassRestyle alternates between.
std::array<std::vector<QList<QTextLayout::FormatRange>>, 2> recordedRuns(const QString &text,
                                                                         const std::array<QColor, 2> &accents)
{
    QTextDocument doc;
    doc.setPlainText(text);
    (void)doc.documentLayout();
    MarkdownHighlighter highlighter(&doc, style());
    std::array<std::vector<QList<QTextLayout::FormatRange>>, 2> runs;
    for (int turn = 0; turn < 2; ++turn) {
        highlighter.setAccentColor(accents[turn]);
        highlighter.highlightAll();
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
            runs[turn].push_back(block.layout()->formats());
    }
    return runs;
}

// Qt given the very runs our pass makes, worked out beforehand: each line
// whose runs differ gets them and is laid out again, as our pass does after
// its rules. What is left between this and FullPassRestyle is our own work.
void BareSameRuns(benchmark::State &state)
{
    const std::array<QColor, 2> accents = {QColor(0x0C, 0xA6, 0x9A), QColor(0xD2, 0x69, 0x1E)};
    const QString text = fullPassText();
    const auto runs = recordedRuns(text, accents);
    QTextDocument doc;
    doc.setPlainText(text);
    (void)doc.documentLayout();
    const auto apply = [&doc](const std::vector<QList<QTextLayout::FormatRange>> &lines) {
        std::size_t line = 0;
        for (QTextBlock block = doc.begin(); block.isValid() && line < lines.size(); block = block.next(), ++line) {
            QTextLayout *layout = block.layout();
            if (lines[line] != layout->formats()) {
                layout->setFormats(lines[line]);
                doc.markContentsDirty(block.position(), block.length());
            }
        }
    };
    apply(runs[0]);
    std::vector<double> times;
    int turn = 0;
    for (auto _ : state) {
        const auto &lines = runs[++turn % 2];
        QElapsedTimer timer;
        timer.start();
        apply(lines);
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    state.counters["median_us"] = bench::median(times);
}

void BareRules(benchmark::State &state)
{
    const QString text = fullPassText();
    const auto plain = QRegularExpression::UseUnicodePropertiesOption;
    const auto lines = plain | QRegularExpression::MultilineOption;
    const std::vector<QRegularExpression> patterns{
        QRegularExpression(QStringLiteral("^(#{1,6})\\s+(.*)$"), lines),
        QRegularExpression(QStringLiteral("\\*\\*(.+?)\\*\\*"), plain),
        QRegularExpression(QStringLiteral("(?<!\\*)\\*(?!\\*)(.+?)(?<!\\*)\\*(?!\\*)"), plain),
        QRegularExpression(QStringLiteral("~~(.+?)~~"), plain),
        QRegularExpression(QStringLiteral("`([^`\\n]+?)`"), plain),
        QRegularExpression(QStringLiteral("^(\\s*[-*+])\\s"), lines),
        QRegularExpression(QStringLiteral("^(\\s*\\d+\\.)\\s"), lines),
        QRegularExpression(QStringLiteral("^>.*$"), lines),
        QRegularExpression(QStringLiteral("\\[.+?\\]\\(.+?\\)"), plain),
        QRegularExpression(QStringLiteral("!\\[.*?\\]\\(.+?\\)"), plain),
        QRegularExpression(QStringLiteral("^([-*_]){3,}\\s*$"), lines),
        QRegularExpression(QStringLiteral("(?<=\\s|^)#[a-zA-Z\\x{4e00}-\\x{9fff}][a-zA-Z0-9\\x{4e00}-\\x{9fff}_/-]*"), lines),
        QRegularExpression(QStringLiteral("\\[\\[.+?\\]\\]"), plain),
        QRegularExpression(QStringLiteral("^(\\s*-\\s\\[[ x]\\])\\s"), lines),
        QRegularExpression(QStringLiteral("(?:https?://|www\\.)\\S+"), plain),
        QRegularExpression(QStringLiteral("<(\\S+)[^>]*>.*?</\\1>|<(img|br|hr|input)[^>]*/?\\s*>"), plain),
    };
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        int matches = 0;
        for (const QRegularExpression &p : patterns) {
            QRegularExpressionMatchIterator it = p.globalMatch(text);
            while (it.hasNext()) {
                it.next();
                ++matches;
            }
        }
        benchmark::DoNotOptimize(matches);
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    state.counters["median_us"] = bench::median(times);
}

} // namespace

BENCHMARK(Keystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullPassRestyle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareFullPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareSameRuns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareRules)->Unit(benchmark::kMicrosecond);

// The goals judged beside the figures.
VESK_BENCH_GOAL(pair("Keystroke", "BareKeystroke", 1.5));
VESK_BENCH_GOAL(pair("FullPassRestyle", "BareSameRuns", 1.5));
VESK_BENCH_GOAL(pair("FullPass", "BareRules", 1.5));

// The chat composer on the offscreen platform:
//   composer_keystroke   one typed character in a composer holding 10,000
//                        characters and 100 chips, from the key event to
//                        the text binding, against a bare QTextEdit with
//                        the same characters whose textChanged reads
//                        toPlainText() ("vs_bare", target 2 or less);
//   popup_refilter       re-filtering a popup of 500 skills in a
//                        1280 x 800 window, one query change per keystroke:
//                        "median_ms" (target under 4) and "max_ms", beside
//                        the bare work of a QListView of the same rows
//                        of one height over a QStringListModel given the
//                        matching rows and repainted ("bare_median_ms",
//                        "vs_bare");
//   paste_10mb           pasting 10 MB of text (100-character lines) against
//                        a bare QTextEdit's own paste of the same text
//                        ("vs_bare").
// A smoke run uses 1,000 characters, 10 chips, 50 skills and 100 KB.

#include "BenchSupport.h"

#include "ui/controls/PopupControls.h"
#include "chat/ChatCompletionItem.h"
#include "chat/views/ChatCompletionPanel.h"
#include "chat/views/ChatInputTextView.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QStringListModel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextEdit>

#include <algorithm>
#include <vector>

using namespace vesk;

namespace {

QString filler(qsizetype size)
{
    const QString words = QStringLiteral("the quick brown fox jumps over the lazy dog ");
    QString text;
    text.reserve(size);
    while (text.size() < size)
        text += words;
    text.truncate(size);
    return text;
}

void typeCharacter(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &release);
}

void drain()
{
    QCoreApplication::processEvents();
}

void BM_ComposerKeystroke(benchmark::State &state)
{
    const qsizetype characters = bench::size(10000, 1000);
    const int chips = int(bench::size(100, 10));
    const QString text = filler(characters);

    QWidget window;
    window.resize(800, 600);
    auto *composer = new ChatInputTextView(&window);
    composer->setFixedWidth(500);
    composer->setBoundText(text);
    for (int i = 0; i < chips; ++i) {
        ChatCompletionItem item;
        item.kind = ChatCompletionItem::LibraryRefPayload{};
        item.id = QStringLiteral("lib:K%1").arg(i);
        item.icon = QStringLiteral("doc.fill");
        item.label = QStringLiteral("Paper %1").arg(i);
        composer->insertToken(item, int(characters * i / chips), 0);
    }
    qsizetype bound = 0;
    QObject::connect(composer, &ChatInputTextView::boundTextEdited, composer,
                     [&bound](const QString &t) { bound = t.size(); });

    auto *bare = new QTextEdit(&window);
    bare->setFixedWidth(500);
    bare->move(0, 300);
    bare->setPlainText(text + QString(chips * 2, u' '));
    QString bareBound;
    QObject::connect(bare, &QTextEdit::textChanged, bare, [&] { bareBound = bare->toPlainText(); });
    window.show();
    drain();

    composer->moveCursor(QTextCursor::End);
    bare->moveCursor(QTextCursor::End);
    double ours = 0;
    double theirs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        typeCharacter(composer);
        ours += double(timer.nsecsElapsed());
        timer.start();
        typeCharacter(bare);
        theirs += double(timer.nsecsElapsed());
        drain();
    }
    benchmark::DoNotOptimize(bound);
    benchmark::DoNotOptimize(bareBound);
    state.counters["composer_us"] = ours / 1000.0 / double(state.iterations());
    state.counters["bare_us"] = theirs / 1000.0 / double(state.iterations());
    state.counters["vs_bare"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_ComposerKeystroke)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_PopupRefilter(benchmark::State &state)
{
    const int count = int(bench::size(500, 50));
    QList<ChatCompletionItem> items;
    for (int i = 0; i < count; ++i) {
        agent::Skill skill;
        skill.id = QStringLiteral("skill-%1").arg(i);
        skill.name = QStringLiteral("Skill number %1").arg(i);
        skill.description = QStringLiteral("Does thing %1 to the document at hand").arg(i);
        skill.icon = QStringLiteral("sparkles");
        items.append(ChatCompletionItem::skillItem(skill));
    }
    QWidget window;
    window.resize(1280, 800);
    window.show();
    auto *panel = new ChatCompletionPanel(items, {}, QPointF(100, 760), 600, &window);
    drain();

    // What typing "/skill number 1", then deleting it again, feeds the popup.
    const QString typed = QStringLiteral("skill number 1");
    QStringList queries;
    for (qsizetype i = 0; i <= typed.size(); ++i)
        queries.append(typed.left(i));
    for (qsizetype i = typed.size() - 1; i >= 0; --i)
        queries.append(typed.left(i));

    std::vector<double> samples;
    QElapsedTimer timer;
    qsizetype step = 0;
    for (auto _ : state) {
        const QString &query = queries.at(step++ % queries.size());
        timer.start();
        panel->updateFilter(query);
        // The repaint the keystroke causes is part of it.
        panel->repaint();
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    // The bare work after it (a second window shown beside the panel's
    // would turn that one inactive, and the panel closes then): the same
    // rows as a QListView of the panel's size over a QStringListModel in
    // the same window, the same lowered texts searched, the model given
    // the rows that match, and the list repainted.
    const QRect frame = panel->geometry();
    panel->hide();
    auto *bare = new QListView(&window);
    auto *model = new QStringListModel(bare);
    bare->setModel(model);
    // Rows of one height: the list measures one, not every row.
    bare->setUniformItemSizes(true);
    bare->setGeometry(frame);
    QStringList bareRows, bareTexts;
    for (const ChatCompletionItem &item : std::as_const(items)) {
        bareRows.append(item.label + QStringLiteral("  ") + item.description);
        bareTexts.append((item.label + u'\n' + item.description).toLower());
    }
    model->setStringList(bareRows);
    bare->show();
    drain();
    std::vector<double> bareSamples;
    for (qsizetype i = 0; i < qsizetype(samples.size()); ++i) {
        const QString &query = queries.at(i % queries.size());
        timer.start();
        const QString lowered = query.toLower();
        QStringList shown;
        for (qsizetype row = 0; row < bareRows.size(); ++row) {
            if (bareTexts.at(row).contains(lowered))
                shown.append(bareRows.at(row));
        }
        model->setStringList(shown);
        bare->repaint();
        bareSamples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    std::sort(bareSamples.begin(), bareSamples.end());
    const double median = samples.empty() ? 0 : samples.at(samples.size() / 2);
    const double bareMedian = bareSamples.empty() ? 0 : bareSamples.at(bareSamples.size() / 2);
    state.counters["median_ms"] = median;
    state.counters["max_ms"] = samples.empty() ? 0 : samples.back();
    state.counters["bare_median_ms"] = bareMedian;
    state.counters["vs_bare"] = bareMedian > 0 ? median / bareMedian : 0;
}
BENCHMARK(BM_PopupRefilter)->Unit(benchmark::kMillisecond)->Iterations(120);

void BM_Paste10MB(benchmark::State &state)
{
    const qsizetype size = bench::size(10 * 1024 * 1024, 100 * 1024);
    QString text;
    text.reserve(size + 100);
    const QString line = QString(99, u'x') + u'\n';
    while (text.size() < size)
        text += line;
    double ours = 0;
    double theirs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        auto *data = new QMimeData;
        data->setText(text);
        QGuiApplication::clipboard()->setMimeData(data);
        {
            QWidget window;
            window.resize(800, 600);
            auto *composer = new ChatInputTextView(&window);
            composer->setFixedWidth(500);
            window.show();
            timer.start();
            composer->paste();
            drain();
            ours += double(timer.nsecsElapsed()) / 1e6;
        }
        {
            QWidget window;
            window.resize(800, 600);
            auto *bare = new QTextEdit(&window);
            bare->setFixedSize(500, 180);
            window.show();
            timer.start();
            bare->paste();
            drain();
            theirs += double(timer.nsecsElapsed()) / 1e6;
        }
    }
    state.counters["composer_ms"] = ours / double(state.iterations());
    state.counters["bare_ms"] = theirs / double(state.iterations());
    state.counters["vs_bare"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_Paste10MB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Widgets need a QApplication, so this program has its own entry.
int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setPopupAnimationsEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    vesk::bench::runWithGoals();
    benchmark::Shutdown();
    return 0;
}

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_ComposerKeystroke", "vs_bare", 2.0, "composer_us", "bare_us", "us"));
VESK_BENCH_GOAL(limit("BM_PopupRefilter", "median_ms", 4, "ms", "a quarter frame"));

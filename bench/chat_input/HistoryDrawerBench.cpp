// The chat history drawer over 10,000 conversations (500 in a smoke run)
// on the offscreen platform:
//   first    the drawer made over a chat holding the list, shown and
//            painted once, against a bare QListView made over a
//            QStringListModel of the same titles, prepared beforehand
//            ("first_vs_bare", target 1.5 or less); best of five;
//   scroll   one step of 60 points down the list, repainted, 200 steps:
//            the 95th percentile frame ("scroll_p95_ms", target under 16),
//            beside the bare list's ("bare_scroll_p95_ms").
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "chat/ChatViewModel.h"
#include "chat/views/ChatHistoryDrawer.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>
#include <functional>
#include <memory>

using namespace vesk;

namespace {

std::vector<ConversationMeta> conversations(std::int64_t count)
{
    std::vector<ConversationMeta> out;
    out.reserve(size_t(count));
    const QDateTime now = QDateTime::currentDateTime();
    for (std::int64_t i = 0; i < count; ++i) {
        ConversationMeta m;
        m.id = QUuid::createUuid();
        m.title = QStringLiteral("Conversation about attention, part %1").arg(i);
        m.lastMessageAt = now.addSecs(-i * 97);
        m.messageCount = i % 40;
        out.push_back(m);
    }
    return out;
}

double bestOf(int runs, const std::function<double()> &work)
{
    double best = 1e18;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, work());
    return best;
}

std::vector<double> scrollFrames(QListView *list, int steps)
{
    std::vector<double> frames;
    QScrollBar *bar = list->verticalScrollBar();
    for (int i = 0; i < steps; ++i) {
        QElapsedTimer t;
        t.start();
        bar->setValue(bar->value() + 60);
        list->viewport()->repaint();
        frames.push_back(t.nsecsElapsed() / 1e6);
    }
    return frames;
}

void BM_HistoryDrawer(benchmark::State &state)
{
    const std::int64_t count = bench::size(10000, 500);
    const std::vector<ConversationMeta> rows = conversations(count);
    QStringList titles;
    for (const ConversationMeta &m : rows)
        titles << m.title;
    for (auto _ : state) {
        std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
        chat->setSessionList(rows);
        // First paint: the drawer made over the chat's list, shown and
        // painted; the bare list made over its model of strings.
        const double ours = bestOf(5, [&] {
            QElapsedTimer t;
            t.start();
            ChatHistoryDrawer drawer(chat.get());
            drawer.resize(320, 700);
            drawer.show();
            drawer.listView()->doItemsLayout();
            drawer.repaint();
            return t.nsecsElapsed() / 1e6;
        });
        QStringListModel bareModel(titles);
        const double bareFirst = bestOf(5, [&] {
            QElapsedTimer t;
            t.start();
            QListView list;
            list.setUniformItemSizes(true);
            list.setModel(&bareModel);
            list.resize(320, 700);
            list.show();
            list.doItemsLayout();
            list.repaint();
            return t.nsecsElapsed() / 1e6;
        });

        ChatHistoryDrawer drawer(chat.get());
        drawer.resize(320, 700);
        drawer.show();
        QListView bare;
        bare.resize(320, 700);
        bare.setUniformItemSizes(true);
        bare.show();
        QCoreApplication::processEvents();
        drawer.listView()->doItemsLayout();
        const int steps = int(bench::size(200, 40));
        drawer.setHoveredRow(3);
        const std::vector<double> frames = scrollFrames(drawer.listView(), steps);
        bare.setModel(&bareModel);
        bare.doItemsLayout();
        const std::vector<double> bareFrames = scrollFrames(&bare, steps);

        state.counters["conversations"] = double(count);
        state.counters["first_ms"] = ours;
        state.counters["bare_first_ms"] = bareFirst;
        state.counters["first_vs_bare"] = ours / std::max(bareFirst, 1e-3);
        state.counters["scroll_p95_ms"] = bench::percentile(frames, 95);
        state.counters["bare_scroll_p95_ms"] = bench::percentile(bareFrames, 95);
    }
}

} // namespace

BENCHMARK(BM_HistoryDrawer)->Iterations(1)->Unit(benchmark::kMillisecond);

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_HistoryDrawer", "first_vs_bare", 1.5, "first_ms", "bare_first_ms"));
VESK_BENCH_GOAL(limit("BM_HistoryDrawer", "scroll_p95_ms", 16, "ms", "a frame at 60 Hz"));

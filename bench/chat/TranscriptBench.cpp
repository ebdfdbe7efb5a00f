// The transcript's main-thread work while an answer streams.
//
// BM_RevealFrame: one reveal frame (a tick that moves the revealed prefix,
// and the commits it makes) at a 100,000-character target against the same
// at 1,000; "vs_1k" at or below 1.5 is the target. The controller counts
// graphemes from the last revealed offset, so a frame does not walk the
// text from its start.
//
// BM_StreamCommit: an answer of 20,000 characters with 100 math spans,
// committed in 100 growing prefixes: what a commit costs on the main thread
// (open markers closed, our Markdown with math through the row's block
// cache, the row's HTML blocks) against a bare cmark-gfm render of the same
// prefix ("bare_ms"); "vs_bare" at or below 1.5 is the target. "whole_ms"
// is the same commit rendering the whole prefix each time.

#include "BenchGoals.h"
#include "BenchSupport.h"
#include "IdleTicker.h"

#include "ui/TextUtilities.h"
#include "chat/StreamRevealController.h"
#include "platform/markdown/MarkdownRenderer.h"

#include <benchmark/benchmark.h>
#include <cmark-gfm.h>

#include <QElapsedTimer>
#include <QJsonArray>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using vesk::StreamRevealController;


QString prose(qsizetype n)
{
    static const QString words = QStringLiteral("Attention relates positions with weights; ");
    QString s;
    s.reserve(n);
    while (s.size() < n)
        s += words;
    s.truncate(n);
    return s;
}

// Nanoseconds per frame (tick alone) while text keeps arriving in bursts
// of 30 characters ten times a second, at the end of a target of `size`
// characters.
double nsPerFrame(qsizetype size, int frames)
{
    double now = 100.0;
    StreamRevealController reveal([&now] { return now; }, std::make_unique<vesk::test::IdleTicker>());
    const QString full = prose(size + 5 * frames + 100);
    reveal.reset(full.left(size));
    qint64 total = 0;
    for (int k = 1; k <= frames; ++k) {
        now += 1.0 / 60.0;
        if (k % 6 == 0)
            reveal.ingest(full.left(size + 5 * k));
        QElapsedTimer timer;
        timer.start();
        reveal.tick();
        total += timer.nsecsElapsed();
    }
    return static_cast<double>(total) / frames;
}

void BM_RevealFrame(benchmark::State &state)
{
    const int frames = static_cast<int>(vesk::bench::size(3000, 50));
    double small = 0, large = 0;
    for (auto _ : state) {
        small = nsPerFrame(1000, frames);
        large = nsPerFrame(vesk::bench::size(100000, 5000), frames);
    }
    state.counters["frame_1k_us"] = small / 1000.0;
    state.counters["frame_100k_us"] = large / 1000.0;
    state.counters["vs_1k"] = small > 0 ? large / small : 0;
}
BENCHMARK(BM_RevealFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

QString mathAnswer(qsizetype n, int spans)
{
    QString s;
    const qsizetype gap = n / spans;
    for (int i = 0; i < spans; ++i) {
        QString para = prose(gap - 40);
        para += QStringLiteral(" $\\frac{a_%1}{\\sqrt{b}}$ **ok**.\n\n").arg(i % 10);
        s += para;
    }
    return s;
}

void BM_StreamCommit(benchmark::State &state)
{
    const QString answer = mathAnswer(vesk::bench::size(20000, 2000), 100);
    const int commits = 100;
    qint64 ours = 0, whole = 0, bare = 0;
    for (auto _ : state) {
        vesk::markdown::BlockCache cache;
        for (int i = 1; i <= commits; ++i) {
            const QString prefix = answer.left(answer.size() * i / commits);
            QElapsedTimer t;
            t.start();
            QJsonArray blocks;
            for (const QString &block : cache.render(vesk::closingOpenMarkdown(prefix)))
                blocks.append(block);
            benchmark::DoNotOptimize(blocks);
            ours += t.nsecsElapsed();
            t.restart();
            QJsonArray wholeBlocks;
            for (const QString &block : vesk::markdown::renderBlocks(vesk::closingOpenMarkdown(prefix)))
                wholeBlocks.append(block);
            benchmark::DoNotOptimize(wholeBlocks);
            whole += t.nsecsElapsed();
            t.restart();
            const QByteArray utf8 = prefix.toUtf8();
            char *html = cmark_markdown_to_html(utf8.constData(), static_cast<size_t>(utf8.size()), CMARK_OPT_DEFAULT);
            const QString out = QString::fromUtf8(html);
            std::free(html);
            benchmark::DoNotOptimize(out);
            bare += t.nsecsElapsed();
        }
    }
    const double n = static_cast<double>(state.iterations()) * commits;
    state.counters["commit_ms"] = static_cast<double>(ours) / n / 1e6;
    state.counters["whole_ms"] = static_cast<double>(whole) / n / 1e6;
    state.counters["bare_ms"] = static_cast<double>(bare) / n / 1e6;
    state.counters["vs_bare"] = bare > 0 ? static_cast<double>(ours) / static_cast<double>(bare) : 0;
}
BENCHMARK(BM_StreamCommit)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_RevealFrame", "vs_1k", 1.5, "frame_100k_us", "frame_1k_us", "us"));
VESK_BENCH_GOAL(ratio("BM_StreamCommit", "vs_bare", 1.5, "commit_ms", "bare_ms"));

// A translation of 32 KB arriving as 2,000 deltas, ten to an event-loop
// turn (one network read carries several events), shown by the panel's
// Markdown view, which renders at most once per turn.
//
// "update_median_ms": main-thread time of one turn that renders (the
// deltas' text appended, open markers closed, Markdown to HTML, the
// document laid out); the target is under 8 ms.
// "vs_60_final": the stream's total render time against rendering the
// final text 60 times with bare cmark-gfm into a bare QTextBrowser; the
// target is at most 3.

#include "BenchGoals.h"
#include "BenchSupport.h"

#include "translation/views/TranslationMarkdownView.h"

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTextBrowser>

#include <cstdlib>

namespace {

QString answer(qsizetype bytes)
{
    static const QString paragraph = QStringLiteral(
        "## 段落\n\n每一层都要把**每个位置**与其他位置比较，因此计算量随 `n²` 增长。Each layer compares every "
        "position with *every* other.\n\n- 位置之间的路径长度恒定\n- Layers run in parallel\n\n");
    QString s;
    while (s.toUtf8().size() < bytes)
        s += paragraph;
    return s;
}

QString bareHtml(const QString &markdown)
{
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char *name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node *doc = cmark_parser_finish(parser);
    char *html = cmark_render_html(doc, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    const QString out = QString::fromUtf8(html);
    std::free(html);
    cmark_node_free(doc);
    cmark_parser_free(parser);
    return out;
}

void BM_StreamedTranslation(benchmark::State &state)
{
    const int deltas = int(vesk::bench::size(2000, 200));
    const QString full = answer(vesk::bench::size(32 * 1024, 3 * 1024));
    const qsizetype step = full.size() / deltas + 1;
    constexpr int perTurn = 10;
    std::vector<double> updates;
    double streamMs = 0, bareMs = 0;
    int renders = 0;
    for (auto _ : state) {
        updates.clear();
        vesk::TranslationMarkdownView view;
        view.resize(360, 600);
        view.show();
        QString text;
        QElapsedTimer total;
        qint64 totalNs = 0;
        for (int d = 0; d < deltas;) {
            QElapsedTimer turn;
            turn.start();
            for (int k = 0; k < perTurn && d < deltas; ++k, ++d) {
                text += full.mid(d * step, step);
                view.setMarkdown(text, true);
            }
            QCoreApplication::processEvents(); // the turn's one render
            const qint64 ns = turn.nsecsElapsed();
            totalNs += ns;
            updates.push_back(double(ns) / 1e6);
        }
        view.setMarkdown(text, false);
        view.flush();
        streamMs = double(totalNs) / 1e6;
        renders = view.renderCount();

        QTextBrowser bare;
        bare.resize(360, 600);
        bare.show();
        QElapsedTimer b;
        b.start();
        for (int i = 0; i < 60; ++i) {
            bare.setHtml(bareHtml(text + QString(i % 2, u' ')));
            QCoreApplication::processEvents();
        }
        bareMs = double(b.nsecsElapsed()) / 1e6;
    }
    state.counters["update_median_ms"] = vesk::bench::median(updates);
    state.counters["update_p95_ms"] = vesk::bench::percentile(updates, 0.95);
    state.counters["renders"] = renders;
    state.counters["stream_ms"] = streamMs;
    state.counters["bare_60_final_ms"] = bareMs;
    state.counters["vs_60_final"] = bareMs > 0 ? streamMs / bareMs : 0;
}
BENCHMARK(BM_StreamedTranslation)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(limit("BM_StreamedTranslation", "update_median_ms", 8, "ms", "half a frame"));
VESK_BENCH_GOAL(ratio("BM_StreamedTranslation", "vs_60_final", 3.0, "stream_ms", "bare_60_final_ms"));

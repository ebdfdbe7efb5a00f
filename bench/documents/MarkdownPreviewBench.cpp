// The preview renderer over a 1 MB note with 10,000 wiki links, tags and
// images (a small note in a smoke run).
//   - Render: the four passes (wiki links, images against a base folder,
//     cmark-gfm, math breaks and tags).
//   - BareCmark: cmark-gfm alone on the same text with the same options
//     and extensions, the baseline.
//   - BareCmarkOfLinks: cmark-gfm alone on the text after the two Markdown
//     passes, where every wiki link and image is a link cmark must parse.
//   - RenderHTMLOfLinks: the renderer's own cmark pass on that text.
//   - OwnPasses: the chain without cmark: the two Markdown passes and the
//     tag pass over the rendered HTML.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "documents/MarkdownPreviewRenderer.h"

#include <benchmark/benchmark.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

using namespace vesk;

namespace {

const QString &note()
{
    static const QString text = [] {
        const int links = int(bench::size(10000, 100));
        QString t;
        for (int i = 0; i < links; ++i)
            t += QStringLiteral("Line %1 cites [[Page %1]] with #tag%1 and ![fig](images/f%1.png), plus some "
                                "ordinary **prose** that fills the note to about a megabyte.\n\n")
                     .arg(i);
        return t;
    }();
    return text;
}

void Render(benchmark::State &state)
{
    const QUrl base(QStringLiteral("file:///x/"));
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownPreviewRenderer::render(note(), base));
    state.counters["bytes"] = double(note().toUtf8().size());
}

void bareCmark(benchmark::State &state, const QByteArray &utf8)
{
    cmark_gfm_core_extensions_ensure_registered();
    const int options = CMARK_OPT_HARDBREAKS | CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;
    for (auto _ : state) {
        cmark_parser *parser = cmark_parser_new(options);
        for (const char *name : {"table", "strikethrough", "tasklist", "autolink"})
            if (cmark_syntax_extension *e = cmark_find_syntax_extension(name))
                cmark_parser_attach_syntax_extension(parser, e);
        cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
        cmark_node *doc = cmark_parser_finish(parser);
        char *html = cmark_render_html(doc, options, cmark_parser_get_syntax_extensions(parser));
        benchmark::DoNotOptimize(html);
        free(html);
        cmark_node_free(doc);
        cmark_parser_free(parser);
    }
}

void BareCmark(benchmark::State &state) { bareCmark(state, note().toUtf8()); }

// cmark-gfm on the text as the renderer hands it over (wiki links and
// images already ordinary Markdown links): the parse the chain cannot avoid.
void BareCmarkOfLinks(benchmark::State &state)
{
    const QString links = MarkdownPreviewRenderer::resolveRelativeImages(
        MarkdownPreviewRenderer::convertWikiLinks(note()), QUrl(QStringLiteral("file:///x/")));
    bareCmark(state, links.toUtf8());
}

// The renderer's cmark pass alone on that text.
void RenderHTMLOfLinks(benchmark::State &state)
{
    const QString links = MarkdownPreviewRenderer::resolveRelativeImages(
        MarkdownPreviewRenderer::convertWikiLinks(note()), QUrl(QStringLiteral("file:///x/")));
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownPreviewRenderer::renderHTML(links));
}

void OwnPasses(benchmark::State &state)
{
    const QUrl base(QStringLiteral("file:///x/"));
    const QString html = MarkdownPreviewRenderer::renderHTML(
        MarkdownPreviewRenderer::resolveRelativeImages(MarkdownPreviewRenderer::convertWikiLinks(note()), base));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            MarkdownPreviewRenderer::resolveRelativeImages(MarkdownPreviewRenderer::convertWikiLinks(note()), base));
        benchmark::DoNotOptimize(MarkdownPreviewRenderer::wrapTags(html));
    }
}

} // namespace

BENCHMARK(OwnPasses)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderHTMLOfLinks)->Unit(benchmark::kMillisecond);
BENCHMARK(Render)->Unit(benchmark::kMillisecond);
BENCHMARK(BareCmark)->Unit(benchmark::kMillisecond);
BENCHMARK(BareCmarkOfLinks)->Unit(benchmark::kMillisecond);

// The goals judged beside the figures.
VESK_BENCH_GOAL(pair("Render", "BareCmark", 1.5));
VESK_BENCH_GOAL(pair("RenderHTMLOfLinks", "BareCmarkOfLinks", 1.2));

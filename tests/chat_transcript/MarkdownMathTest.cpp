/*
 * Runs Markdown through the renderer and checks which dollar and bracket formulas are found, that
 * their TeX comes through unchanged, and what HTML surrounds them. The table of cases looks only
 * at the spans from mathSpans(), while the later tests look at finished HTML, where code and file
 * paths must stay literal and raw HTML must come out as text. Top-level blocks are checked too,
 * once with a growing text through a BlockCache. The last test feeds very large or unclosed input.
 * Each test builds its own input, so their order doesn't matter.
 */
#include "platform/markdown/MarkdownRenderer.h"

#include <gtest/gtest.h>

namespace markdown_math_test {

using vesk::markdown::MathSpan;
using vesk::markdown::mathSpans;
using vesk::markdown::renderHtml;

struct MathCase
{
    const char *name;
    QString markdown;
    // Spans come in text order without their delimiters. The flag marks display math: "$x$" gives
    // {"x", false} and "$$x$$" gives {"x", true}.
    QList<MathSpan> spans; // the TeX handed on, exactly as written
};

class MathRecognition : public ::testing::TestWithParam<MathCase>
{};

TEST_P(MathRecognition, FindsSpansWithTexAsWritten)
{
    // Whole lists are compared, so an extra span, a swapped order or a wrong display flag fails
    // too. An empty list means that the text holds no formula.
    EXPECT_EQ(mathSpans(GetParam().markdown), GetParam().spans);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MathRecognition,
    ::testing::Values(
        MathCase{"inline_greek", QStringLiteral("Sum $\\alpha + \\beta$ here"), {{QStringLiteral("\\alpha + \\beta"), false}}},
        MathCase{"display_frac", QStringLiteral("$$\\frac{a}{b}$$"), {{QStringLiteral("\\frac{a}{b}"), true}}},
        MathCase{"display_lines", QStringLiteral("$$\n\\frac{a}{b}\nc\n$$"), {{QStringLiteral("\n\\frac{a}{b}\nc\n"), true}}},
        MathCase{"no_line_crossing", QStringLiteral("costs $3 today\nand $4 tomorrow"), {}},
        MathCase{"escaped_dollar_inside", QStringLiteral("$a\\$b$"), {{QStringLiteral("a\\$b"), false}}},
        MathCase{"price", QStringLiteral("It costs $5, cheap."), {}},
        MathCase{"no_dollar", QStringLiteral("C:\\Users\\me\\file.txt"), {}},
        MathCase{"code_span", QStringLiteral("run `echo $A $B` then $x$"), {{QStringLiteral("x"), false}}},
        MathCase{"fenced_code", QStringLiteral("```sh\necho -e \"$A\\n$B\"\n```\n"), {}},
        MathCase{"two_inline", QStringLiteral("$a$ and $b$"), {{QStringLiteral("a"), false}, {QStringLiteral("b"), false}}},
        MathCase{"backtrack_over_pair", QStringLiteral("$a\\$ no close"), {{QStringLiteral("a\\"), false}}},
        MathCase{"price_then_code_span", QStringLiteral("a price of $5, and `echo $HOME`."), {}},
        MathCase{"empty_inline", QStringLiteral("$$ and nothing"), {}},
        MathCase{"thin_space", QStringLiteral("$a\\,b$ and $$\\int f\\,dx$$"),
                 {{QStringLiteral("a\\,b"), false}, {QStringLiteral("\\int f\\,dx"), true}}},
        // The bracket forms models write: their backslashes are no escapes.
        MathCase{"bracket_inline", QStringLiteral("so \\(a\\,b_1\\) holds"), {{QStringLiteral("a\\,b_1"), false}}},
        MathCase{"bracket_display_lines", QStringLiteral("see\n\\[\n\\frac{a}{b}\\,\\mathrm{d}x\n\\]\nend"),
                 {{QStringLiteral("\n\\frac{a}{b}\\,\\mathrm{d}x\n"), true}}},
        MathCase{"bracket_then_dollar", QStringLiteral("\\(x\\) and $y$"), {{QStringLiteral("x"), false}, {QStringLiteral("y"), false}}},
        MathCase{"escaped_backslash_is_no_bracket", QStringLiteral("a \\\\(b\\) c"), {}},
        MathCase{"bracket_in_code_span", QStringLiteral("`\\(x\\)` and \\(y\\)"), {{QStringLiteral("y"), false}}},
        MathCase{"bracket_in_fence", QStringLiteral("~~~\n\\(x\\)\n~~~\n\\(y\\)"), {{QStringLiteral("y"), false}}},
        MathCase{"bracket_in_indented_code", QStringLiteral("para\n\n    \\(x\\)\n\nand \\(y\\)"), {{QStringLiteral("y"), false}}},
        MathCase{"bracket_unclosed", QStringLiteral("\\(x and \\[y"), {}},
        MathCase{"bracket_holding_a_dollar_stays", QStringLiteral("\\(a$b\\)"), {}},
        MathCase{"bracket_inline_stays_on_its_line", QStringLiteral("\\(a\nb\\)"), {}},
        MathCase{"bracket_display_stops_at_a_blank_line", QStringLiteral("\\[a\n\nb\\]"), {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MarkdownRendering, CodeKeepsDollarsAndBackslashesAndProseKeepsPaths)
{
    // Once the C++ escapes are gone, the text holds C:\dir\x, a code span with a $b\c$ d, and a
    // fence with $$\x$$. The dollar pairs would be formulas in prose, so only their place in code
    // keeps them literal.
    const QString html = renderHtml(QStringLiteral("Path C:\\dir\\x and `a $b\\c$ d`\n\n```\n$$\\x$$\n```\n"));
    EXPECT_TRUE(html.contains(QStringLiteral("<code>a $b\\c$ d</code>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("$$\\x$$"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("C:\\dir\\x"))) << html.toStdString();
    // The class name marks a rendered formula, so its absence from the whole output shows that
    // neither pair of dollars was taken as math.
    EXPECT_FALSE(html.contains(QStringLiteral("vk-math")));
}

TEST(MarkdownRendering, BracketMathKeepsItsLinesAndTheBlocksAroundIt)
{
    const QStringList blocks =
        vesk::markdown::renderBlocks(QStringLiteral("# T\n\nInline \\(a\\,b\\).\n\n\\[\nx^2\n\\]\n\n- item \\(c\\)\n"));
    // This must be an ASSERT, since the lines below index up to blocks[3]. The four blocks are the
    // heading, the paragraph, the display formula and the list.
    ASSERT_EQ(blocks.size(), 4);
    // Markdown reads "\," as an escaped comma and would drop the backslash, so finding it here
    // shows that the TeX was kept away from that step.
    EXPECT_TRUE(blocks[1].contains(QStringLiteral("<span class=\"vk-math\">a\\,b</span>"))) << blocks[1].toStdString();
    // The line breaks next to the brackets belong to the TeX and stay in the span.
    EXPECT_TRUE(blocks[2].contains(QStringLiteral("<span class=\"vk-math vk-display\">\nx^2\n</span>")))
        << blocks[2].toStdString();
    EXPECT_TRUE(blocks[3].startsWith(QStringLiteral("<ul>")));
    EXPECT_TRUE(blocks[3].contains(QStringLiteral("<span class=\"vk-math\">c</span>")));
    // A streamed answer's blocks are those of the whole text.
    vesk::markdown::BlockCache cache;
    const QString text = QStringLiteral("Intro \\(a\\).\n\n\\[\nb\n\\]\n\nMore \\(c\\,d\\) here.\n");
    // The reference is rendered from the same prefix, not from the finished text. Until "\)"
    // arrives, "\(c\,d" has no closing bracket, so the last block can change its form in the
    // middle of the stream and the cache has to follow.
    for (qsizetype end = 1; end <= text.size(); ++end)
        ASSERT_EQ(cache.render(text.first(end)), vesk::markdown::renderBlocks(text.first(end))) << end;
}

TEST(MarkdownRendering, MathTexIsEscapedInsideItsSpan)
{
    const QString html = renderHtml(QStringLiteral("$a<b>c&d$ and $$x$$"));
    // The TeX holds "<b>", which a browser would read as a tag, so the span needs entities.
    // Keeping the TeX as written applies to what the reader sees, not to the bytes of the HTML.
    EXPECT_TRUE(html.contains(QStringLiteral("<span class=\"vk-math\">a&lt;b&gt;c&amp;d</span>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<span class=\"vk-math vk-display\">x</span>")));
}

TEST(MarkdownRendering, ModelOutputCannotInjectHtmlOrLoadImages)
{
    const QString html = renderHtml(QStringLiteral("<script>alert(1)</script>\n\n"
                                                   "Hi <img src=\"http://127.0.0.1/x\"> <b onclick=\"x()\">b</b>\n\n"
                                                   "![secret alt](http://127.0.0.1/leak.png)\n\n"
                                                   "<iframe src=\"http://e\"></iframe>\n"));
    // The needles stop before the ">" so that a tag with attributes is caught as well. For the
    // same reason "<b " below looks for the bold tag that carries a handler.
    EXPECT_FALSE(html.contains(QStringLiteral("<script"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<img"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<iframe"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<b "))) << html.toStdString();
    // Absence alone would also hold if the text had been dropped. This line requires the tag to
    // appear as readable text.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;")));
    EXPECT_TRUE(html.contains(QStringLiteral("secret alt")));
    // The address may appear nowhere, neither as a source nor as a link, while the alt text stands
    // in for the image.
    EXPECT_FALSE(html.contains(QStringLiteral("leak.png")));
}

TEST(MarkdownRendering, BlocksAreTopLevelPieces)
{
    // A block is a whole top-level element, so the two list items make one entry and the three
    // table lines make another.
    const QStringList blocks = vesk::markdown::renderBlocks(QStringLiteral("# Title\n\npara\n\n- a\n- b\n\n| x | y |\n|---|---|\n| 1 | 2 |\n"));
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_TRUE(blocks[0].startsWith(QStringLiteral("<h1>")));
    EXPECT_TRUE(blocks[1].startsWith(QStringLiteral("<p>")));
    EXPECT_TRUE(blocks[2].startsWith(QStringLiteral("<ul>")));
    EXPECT_TRUE(blocks[3].startsWith(QStringLiteral("<table>")));
}

TEST(MarkdownRendering, HostileSizesRenderWithoutFailing)
{
    // These inputs are long runs with many openers or none, where a scan that searches to the end
    // again for each opener would grow with the square of the length. No time limit is asserted,
    // so such a slowdown shows only as a slow test.
    const QList<QString> inputs = {
        QString(200000, QLatin1Char('x')),
        QString(5000, QLatin1Char('$')),
        QStringLiteral("$a ").repeated(5000),
        QStringLiteral("```\nunclosed fence\n$x$"),
        QStringLiteral("$$ never closed ") + QString(100000, QLatin1Char('y')),
        QStringLiteral("word $x$ **b** `c`\n").repeated(50000), // about 1 MB
        QStringLiteral("\\( \\[ ` ").repeated(100000),    // nothing closes, in one paragraph
        QStringLiteral("\\(x\\) `y` \\[z\\]\n").repeated(50000),
    };
    for (const QString &input : inputs) {
        const QString html = renderHtml(input);
        EXPECT_FALSE(html.isEmpty());
    }
    // Five dollars are "$$", one "$" of TeX, "$$", as the pattern reads them.
    EXPECT_EQ(mathSpans(QString(5000, QLatin1Char('$'))).size(), 1000);
}

} // namespace markdown_math_test

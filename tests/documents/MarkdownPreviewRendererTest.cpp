// The preview renderer against golden files (golden/preview/<name>.md in,
// <name>.html out, base folder file:///x/), the single passes' cases, and
// the outline's headings.
#include "documents/MarkdownPreviewRenderer.h"

#include "PreviewPatterns.h"
#include "support/TempHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>

using namespace vesk;

namespace {

QString goldenPath(const QString &name) { return test::sourceDir() + QStringLiteral("/tests/documents/golden/preview/") + name; }

// A file that cannot be opened reads as an empty string, the same as an empty file, so callers
// have to check for that where it matters.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

class Golden : public testing::TestWithParam<const char *>
{
};

// VESK_UPDATE_GOLDEN=1 writes the outputs instead (then read them by eye).
TEST_P(Golden, RenderMatches)
{
    const QString name = QString::fromLatin1(GetParam());
    const QString input = readFile(goldenPath(name + QStringLiteral(".md")));
    // Stops on a missing or empty input, which would otherwise be rendered as an empty note, and
    // in update mode even be written out as the expected result.
    ASSERT_FALSE(input.isEmpty());
    const QString html = MarkdownPreviewRenderer::render(input, QUrl(QStringLiteral("file:///x/")));
    // Being set is enough, whatever the value, so "0" switches to writing too. The return skips
    // the comparison, and such a run says nothing about whether the output is right.
    if (qEnvironmentVariableIsSet("VESK_UPDATE_GOLDEN")) {
        QFile out(goldenPath(name + QStringLiteral(".html")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(html.toUtf8());
        return;
    }
    EXPECT_EQ(html, readFile(goldenPath(name + QStringLiteral(".html"))));
}

INSTANTIATE_TEST_SUITE_P(Files, Golden,
                         testing::Values("wiki-links", "images", "breaks-and-math", "tags", "code-untouched",
                                         "extensions"),
                         [](const auto &info) {
                             // Test names may not contain hyphens, so "wiki-links" is shown as
                             // "wiki_links". The parameter itself keeps its hyphen, as the file
                             // names are built from it.
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

TEST(Renderer, WikiLinkDestinationEncoding)
{
    // The label keeps the reference as typed while the destination is percent-encoded: "@" becomes
    // %40 and the space %20, since a bare space would end a Markdown link destination. The comma
    // stays.
    EXPECT_EQ(MarkdownPreviewRenderer::convertWikiLinks("[[@key, p.3]]"), "[@key, p.3](vesk-ref://%40key,%20p.3)");
    // An empty reference and one that runs over a line break are not links and pass through
    // unchanged.
    EXPECT_EQ(MarkdownPreviewRenderer::convertWikiLinks("[[]] [[a\nb]]"), "[[]] [[a\nb]]");
}

TEST(Renderer, ImagesWithoutABaseAreLeftAlone)
{
    const QString md = QStringLiteral("![a](images/a b.png)");
    // With no base there is nothing to resolve the path against, so render() must give the same as
    // the plain HTML step for this text.
    EXPECT_EQ(MarkdownPreviewRenderer::render(md, std::nullopt), MarkdownPreviewRenderer::renderHTML(md));
    EXPECT_EQ(MarkdownPreviewRenderer::resolveRelativeImages(md, QUrl("file:///x/")),
              "![a](file:///x/images/a%20b.png)");
}

TEST(Renderer, EscapeOrderAndMathBreaks)
{
    // The ampersand has to be replaced first. If "<" went first, its "&lt;" would be escaped again
    // into "&amp;lt;".
    EXPECT_EQ(MarkdownPreviewRenderer::escapeHTML("a & <b>"), "a &amp; &lt;b&gt;");
    // Both spellings of the break become line feeds between the "$$" pair, and the one after the
    // closing "$$" stays a tag.
    EXPECT_EQ(MarkdownPreviewRenderer::restoreMathLineBreaks("$$a<br />b<br>c$$ d<br />"), "$$a\nb\nc$$ d<br />");
}

TEST(Renderer, TagsOnlyOutsideHTMLTags)
{
    EXPECT_EQ(MarkdownPreviewRenderer::wrapTags("<p>#a b #c</p>"),
              "<p><span class=\"vesk-tag\">#a</span> b <span class=\"vesk-tag\">#c</span></p>");
    // A "#" in an attribute value must stay bare, because a span put inside the quotes would break
    // the tag.
    EXPECT_EQ(MarkdownPreviewRenderer::wrapTags("<a title=\"x #y\">z</a>"), "<a title=\"x #y\">z</a>");
}

TEST(Renderer, LargeNoteInOneSweep)
{
    QString md;
    for (int i = 0; i < 10000; ++i)
        md += QStringLiteral("See [[Page %1]] #tag ![i](img/%1.png)\n").arg(i);
    const QString html = MarkdownPreviewRenderer::render(md, QUrl("file:///x/"));
    // Each line holds one reference, one tag and one image, so exact counts show that none was
    // missed and none converted twice.
    EXPECT_EQ(html.count(QStringLiteral("vesk-ref://Page%20")), 10000);
    EXPECT_EQ(html.count(QStringLiteral("class=\"vesk-tag\"")), 10000);
    EXPECT_EQ(html.count(QStringLiteral("src=\"file:///x/img/")), 10000);
}

// Text made of the pieces the passes look for, in random order: every
// boundary of the scans (an unclosed "[[", "]]" on the next line, an image
// path with a title or a web address, code spans and fences, "#" after
// ">", inside a tag or before a digit, CRLF, emoji and ideographs).
QString piecesText(std::mt19937 &random)
{
    static const QStringList pieces{
        "[[", "]]", "[", "]", "![", "](", "(", ")", "http://x", "https://", "file://", "data:", "`", "``", "```",
        "~~~", "\n", "\n\n", "\r\n", "\\", "#", "#a", "#1", "#\u6807\u7b7e", "<", ">", "<a href=\"", "\"", "'",
        " ", "\t", "a", "B", "Zo\u00eb", "\U0001F600", " \"t\"", "/", "-", "_", "!", "%", "@", "    "};
    // Both bounds of uniform_int_distribution are included, hence the size minus 1. A count of 0
    // gives an empty text, which is a case of its own.
    std::uniform_int_distribution<int> count(0, 40), pick(0, int(pieces.size()) - 1);
    QString text;
    for (int i = count(random); i > 0; --i)
        text += pieces[pick(random)];
    return text;
}

TEST(Renderer, TheScansGiveWhatThePatternsGave)
{
    // The fixed seed gives the same sequence of engine values on each run, so a failure can be
    // repeated with the same standard library.
    std::mt19937 random(51052);
    const QUrl base(QStringLiteral("file:///x/"));
    for (int i = 0; i < 20000; ++i) {
        const QString text = piecesText(random);
        // Prints the random text with any failure below, as the loop index alone would not show
        // what went wrong. The assertions end the test at the first difference.
        SCOPED_TRACE(text.toStdString());
        ASSERT_EQ(markdownCodeRanges(text), preview_patterns::codeRanges(text));
        ASSERT_EQ(MarkdownPreviewRenderer::convertWikiLinks(text), preview_patterns::convertWikiLinks(text));
        ASSERT_EQ(MarkdownPreviewRenderer::resolveRelativeImages(text, base),
                  preview_patterns::resolveRelativeImages(text, base));
        ASSERT_EQ(MarkdownPreviewRenderer::wrapTags(text), preview_patterns::wrapTags(text));
    }
}

struct HeadingCase
{
    const char *name;
    QString text;
    // Each heading is given as level, text and line, with lines counted from 1.
    QList<MarkdownHeading> headings;
};

class Headings : public testing::TestWithParam<HeadingCase>
{
};

TEST_P(Headings, Parse) { EXPECT_EQ(parseMarkdownHeadings(GetParam().text), GetParam().headings); }

INSTANTIATE_TEST_SUITE_P(
    Table, Headings,
    testing::Values(
        HeadingCase{"levels", "# One\n## Two\n###### Six\n####### Seven", {{1, "One", 1}, {2, "Two", 2}, {6, "Six", 3}}},
        HeadingCase{"backtickFenceSkipped", "```sh\n# install\n```\n# After", {{1, "After", 4}}},
        HeadingCase{"tildeFenceSkipped", "~~~\n# inside\n~~~\n# After", {{1, "After", 4}}},
        HeadingCase{"noSpaceOrTab", "#text\n#\tTab\n###\n#   ", {{1, "Tab", 2}, {3, "", 3}, {1, "", 4}}},
        HeadingCase{"closingRun", "# Title ##\n# C#", {{1, "Title", 1}, {1, "C#", 2}}},
        HeadingCase{"upToThreeSpaces", "   ## Indented", {{2, "Indented", 1}}},
        HeadingCase{"fourSpacesAreCode", "text\n\n    # code\n# Real", {{1, "Real", 4}}},
        HeadingCase{"setext", "Title\n=====\nSub\nline\n---\n", {{1, "Title", 1}, {2, "Sub line", 3}}},
        HeadingCase{"quotedAndListed", "> # Quoted\n\n- ## Listed", {{1, "Quoted", 1}, {2, "Listed", 3}}},
        HeadingCase{"inlineMarkup", "# A *b* `c` [d](x)", {{1, "A b c d", 1}}},
        HeadingCase{"crlf", QStringLiteral("# A\r\n# B\r\n"), {{1, "A", 1}, {1, "B", 2}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Math reaches KaTeX as written; code and text around it are Markdown as before.
struct MathCase
{
    const char *name;
    const char *markdown;
    const char *html; // renderHTML(protectMath(markdown))
};

class MathSpans : public testing::TestWithParam<MathCase>
{
};

TEST_P(MathSpans, ReachThePageAsWritten)
{
    // protectMath() has to run first, on the Markdown source. Once renderHTML() has parsed the
    // text, backslash escapes such as "\," have already lost their backslash.
    EXPECT_EQ(MarkdownPreviewRenderer::renderHTML(MarkdownPreviewRenderer::protectMath(QString::fromUtf8(GetParam().markdown))),
              QString::fromUtf8(GetParam().html));
}

// The cases without math show what protection prevents: in "from $5 to $6 \, ok" the "\," becomes
// a plain comma, whereas "$a\,b$" keeps it. An escaped dollar opens no formula, so "\$x\,y$" loses
// both backslashes. Display math gains a blank line inside each "$$", and "<" is written as an
// entity, which the browser turns back into the character.
INSTANTIATE_TEST_SUITE_P(
    Table, MathSpans,
    testing::Values(
        MathCase{"thinSpace", "$a\\,b$", "<p>$a\\,b$</p>\n"},
        MathCase{"subscriptsNoEmphasis", "$a_1 b_2$ and *c*", "<p>$a_1 b_2$ and <em>c</em></p>\n"},
        MathCase{"display", "$$\n\\frac{a}{b} \\\\ c\n$$", "<p>$$\n\n\\frac{a}{b} \\\\ c\n\n$$</p>\n"},
        MathCase{"parenDelimiters", "\\(x\\,y\\) and \\[z\\]", "<p>\\(x\\,y\\) and \\[z\\]</p>\n"},
        MathCase{"entitiesEscaped", "$a<b$", "<p>$a&lt;b$</p>\n"},
        MathCase{"codeSpanUntouched", "`$a\\,b$`", "<p><code>$a\\,b$</code></p>\n"},
        MathCase{"fenceUntouched", "```\n$a\\,b$\n```", "<pre><code>$a\\,b$\n</code></pre>\n"},
        MathCase{"pricesAreNoMath", "from $5 to $6 \\, ok", "<p>from $5 to $6 , ok</p>\n"},
        MathCase{"spacedDollarsAreNoMath", "a $ b $ c\\_d", "<p>a $ b $ c_d</p>\n"},
        MathCase{"escapedDollar", "\\$x\\,y$", "<p>$x,y$</p>\n"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

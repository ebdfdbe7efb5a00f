// Plain text from stored web pages: block elements, skipped elements, line
// trimming, empty-line runs, entities, encodings and input that is hardly
// HTML at all.

#include "library/fulltext/HTMLPlainText.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

using namespace vesk;

namespace {

// The input is held as bytes, not as a QString, so that a case can contain text in another
// encoding or invalid UTF-8.
struct HtmlCase
{
    // Becomes part of the test name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    QByteArray html;
    QString text;
};

class PlainTextFromHTMLTest : public ::testing::TestWithParam<HtmlCase>
{
};

TEST_P(PlainTextFromHTMLTest, GivesTheReadableText)
{
    EXPECT_EQ(plainTextFromHTML(GetParam().html), GetParam().text);
}

// Blocks and line breaks are separated by exactly one empty line, however many of them meet: three
// closing tags and three opening ones still give "deep\n\nnext". Spaces are trimmed only at the
// ends of a line, which is why "indented   words" keeps its three inner spaces. Inline and skipped
// elements add no space of their own: "keep" and " this" join through the space already in the
// source, while "bold" and "italic" run together.
INSTANTIATE_TEST_SUITE_P(
    HTML, PlainTextFromHTMLTest,
    ::testing::Values(
        HtmlCase{"TwoParagraphs", "<html><body><p>One</p><p>Two</p></body></html>", "One\n\nTwo"},
        HtmlCase{"ListItems", "<ul><li>alpha</li><li>beta</li></ul>", "alpha\n\nbeta"},
        HtmlCase{"NestedBlocksLeaveOneEmptyLine",
                 "<div><div><section><p>deep</p></section></div></div><div><article><p>next</p></article></div>",
                 "deep\n\nnext"},
        HtmlCase{"SkippedElementsVanishWithTheirContent",
                 "<head><style>p{color:red}</style><script>var secret = '<p>no</p>';</script></head>"
                 "<body>keep<noscript>enable js</noscript><svg><text>drawn</text></svg>"
                 "<math><mi>x</mi></math><SCRIPT>shouting()</SCRIPT> this</body>",
                 "keep this"},
        HtmlCase{"LineBreakBetweenWords", "<p>first<br>second</p>", "first\n\nsecond"},
        HtmlCase{"SourceIndentationTrimmedInnerSpacesKept",
                 "<body>\n    <p>\n        indented   words\n    </p>\n\t<p>\tnext</p>\n</body>",
                 "indented   words\n\nnext"},
        HtmlCase{"InlineElementsJoinWithoutSpace", "<p><b>bold</b><i>italic</i> <a href='x'>link</a></p>",
                 "bolditalic link"},
        HtmlCase{"EntitiesResolved", "<p>caf&eacute; &amp; &lt;tea&gt; &#x1F600;</p>",
                 QString::fromUtf8("café & <tea> 😀")},
        HtmlCase{"Utf8WithoutDeclaration", "<p>Ελληνικά и русский</p>", QString::fromUtf8("Ελληνικά и русский")},
        HtmlCase{"Latin1Declared", "<html><head><meta charset=\"iso-8859-1\"></head><body><p>caf\xe9</p></body></html>",
                 QString::fromUtf8("café")},
        HtmlCase{"CommentsIgnored", "<p>a<!-- hidden -->b</p>", "ab"},
        HtmlCase{"MalformedMarkupTidied", "<div><p>open <b>bold <i>both</div> tail", "open bold both\n\ntail"},
        HtmlCase{"PlainTextIsReadable", "just some words", "just some words"},
        HtmlCase{"Empty", "", ""},
        HtmlCase{"OnlySkippedContent", "<script>only()</script>", ""},
        HtmlCase{"RightToLeftText", "<p>שלום עולם</p><p>مرحبا</p>", QString::fromUtf8("שלום עולם\n\nمرحبا")}),
    [](const auto &info) { return std::string(info.param.name); });

// A conversion that recursed once per level could overflow the stack here, which would end the
// whole test program and not just fail this test.
TEST(PlainTextFromHTMLDeep, DeeplyNestedPageDoesNotExhaustTheStack)
{
    QByteArray html;
    // None of the 100000 elements is closed, so each one is nested in the one before.
    for (int i = 0; i < 100000; ++i)
        html += "<span>";
    html += "bottom";
    const QString text = plainTextFromHTML(html);
    // The parser may cap its depth; whatever it keeps, the call returns.
    EXPECT_LE(text.size(), 6);
}

// The bytes 0xFF and 0xFE do not occur in valid UTF-8. The test leaves open what they turn into
// and requires only that the text on both sides survives.
TEST(PlainTextFromHTMLDeep, InvalidUtf8WithoutDeclarationStillGivesText)
{
    const QString text = plainTextFromHTML(QByteArray("<p>ok \xff\xfe bytes</p>"));
    EXPECT_TRUE(text.startsWith("ok ")) << qPrintable(text);
    EXPECT_TRUE(text.endsWith(" bytes")) << qPrintable(text);
}

} // namespace

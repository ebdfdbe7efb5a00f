// The block cache against a whole render: every prefix of a streamed text,
// raw and with its open markers closed, gives the blocks renderBlocks()
// gives, whichever blocks the cache kept from the text before.

#include "ui/TextUtilities.h"
#include "platform/markdown/MarkdownRenderer.h"

#include <gtest/gtest.h>

#include <random>

namespace markdown_block_cache_test {

using vesk::closingOpenMarkdown;
using vesk::markdown::BlockCache;
using vesk::markdown::renderBlocks;

// Renders `text` through the cache and compares; the message names the text.
::testing::AssertionResult sameAsWhole(BlockCache &cache, const QString &text)
{
    // The reference is rendered from the text alone on each call, so whatever the cache kept from
    // earlier texts can't colour the expected side.
    const QStringList expected = renderBlocks(text);
    const QStringList got = cache.render(text);
    if (got == expected)
        return ::testing::AssertionSuccess();
    // The comparison above is on the lists, while the message joins them with "|". A difference in
    // block borders alone can therefore print two equal lines: {"a|b"} and {"a", "b"} both read
    // "a|b".
    return ::testing::AssertionFailure() << "text: " << text.toStdString() << "\nexpected: "
                                         << expected.join(u'|').toStdString() << "\ngot: " << got.join(u'|').toStdString();
}

struct StreamCase
{
    const char *name;
    const char *text;
};

class BlockCacheStream : public ::testing::TestWithParam<StreamCase>
{};

TEST_P(BlockCacheStream, EveryPrefixMatchesTheWholeRender)
{
    const QString text = QString::fromUtf8(GetParam().text);
    // Each cache must see one stream of its own. The closed texts don't simply grow, because
    // markers added at the end of one step are not at that place in the next, so mixing both
    // streams in one cache would no longer test pure appending for the raw text.
    BlockCache raw;
    BlockCache closed;
    // Both ends are included: the empty text comes first and the whole text last. The step is one
    // UTF-16 unit, so a cut also falls between "\r" and "\n", and the cache sees "one\r" before
    // "one\r\n".
    for (qsizetype n = 0; n <= text.size(); ++n) {
        ASSERT_TRUE(sameAsWhole(raw, text.left(n)));
        ASSERT_TRUE(sameAsWhole(closed, closingOpenMarkdown(text.left(n))));
    }
}

// In these texts a later line can change the meaning of what stands above it, which is where a
// kept block goes stale. In Markdown, "- a\n- b" is a tight list until "\n\n- c" makes it loose,
// and "see [a]" in the first paragraph becomes a link only when "[a]: ..." arrives further down.
INSTANTIATE_TEST_SUITE_P(
    Texts, BlockCacheStream,
    ::testing::Values(
        // A partial line that later joins the list above it.
        StreamCase{"ordered_list_resumes", "1. a\n\n1. b\n\n2. c\ntext\n\n- x\n\n- y\n"},
        StreamCase{"bullet_list_turns_loose", "- a\n- b\n\n- c\n\npara\n- d\n"},
        StreamCase{"setext_headings", "Title\n---\n\npara\nmore\n===\n\nx\n- \n"},
        StreamCase{"table_after_paragraph", "intro\n| a | b |\n|---|---|\n| 1 | 2 |\n\nafter\n| c |\n| - |\n"},
        StreamCase{"fences_and_math", "text $x$\n\n```py\ncode $y$\n```\n\n$$\na\n$$\n\n~~~\nt\n~~~~\nz\n"},
        StreamCase{"quotes_lazy_lines_indented_code", "> quote\nlazy\n\n> again\n\n    indented\n\n    more\npara\n"},
        StreamCase{"raw_html_and_images", "<div>\nraw\n</div>\n\n![alt](http://x/y.png) <b>x</b>\n<!-- c -->\n"},
        StreamCase{"reference_definitions", "see [a]\n\n[a]: http://example.com\n\nmore [a] and [b]\n\n[b]:\n/u\n"},
        StreamCase{"carriage_returns", "one\r\n\r\n- two\r- three\r\n\rfour\n"},
        StreamCase{"tabs_and_nesting", "- a\n\t- b\n\n\t\tcode?\n\n1) x\n2) y\n\n>\t- q\n"},
        StreamCase{"breaks_and_emphasis", "# h\n***\n- - -\n***bold***\n__u__\n\n* * *\n"},
        StreamCase{"tasks_strike_autolinks", "- [ ] a\n- [x] ~~b~~\n\nwww.example.com and https://e.com\n"},
        StreamCase{"byte_order_mark_inside", "a\n\n\xEF\xBB\xBF# b\n\nc\n"},
        StreamCase{"html_block_ends_at_blank", "<table>\n<tr>\n\n<td>x</td>\n\npara\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BlockCache, ContentRewrittenMidStreamRendersTheNewText)
{
    BlockCache cache;
    const QString first = QStringLiteral("# One\n\npara one\n\n- a\n- b\n\ntail");
    // The text has 30 characters, so steps of 3 end exactly on the whole text before the rewrites
    // begin.
    for (qsizetype n = 0; n <= first.size(); n += 3)
        ASSERT_TRUE(sameAsWhole(cache, first.left(n)));
    // The same cache goes on through all of these, so each text meets blocks kept from the one
    // before. The first shares "# One\n\npara " with the streamed text and then differs, the third
    // extends the second, and the empty text checks that nothing is left over.
    for (const QString &text : {QStringLiteral("# One\n\npara two\n\n1. x\n"), QStringLiteral("# Other\n\n- a\n"),
                                QStringLiteral("# Other\n\n- a\n- b\n\n```\nx"), QString(), QStringLiteral("z\n")})
        ASSERT_TRUE(sameAsWhole(cache, text));
}

// Texts made of pieces that start, continue and end blocks, streamed in
// steps of a few characters.
TEST(BlockCache, RandomTextsStreamedMatchTheWholeRender)
{
    const QStringList pieces = {
        QStringLiteral("word "), QStringLiteral("$x_1$ "), QStringLiteral("**b"), QStringLiteral("*i "),
        QStringLiteral("`c "), QStringLiteral("~~s "), QStringLiteral("\n"), QStringLiteral("\n\n"),
        QStringLiteral("- "), QStringLiteral("1. "), QStringLiteral("2) "), QStringLiteral("  "),
        QStringLiteral("    "), QStringLiteral("\t"), QStringLiteral("> "), QStringLiteral("# "),
        QStringLiteral("---"), QStringLiteral("==="), QStringLiteral("```"), QStringLiteral("$$"),
        QStringLiteral("| a | b |"), QStringLiteral("|---|---|"), QStringLiteral("<div>"), QStringLiteral("[l](http://e.com)"),
        QStringLiteral("[ ] "), QStringLiteral("www.e.com "), QStringLiteral("\\"), QStringLiteral("* "),
    };
    // The seed is fixed and the draws use a plain modulo rather than a library distribution, so a
    // failing text comes back on the next run.
    std::mt19937 random(20261217);
    for (int doc = 0; doc < 400; ++doc) {
        QString text;
        // Gives 10 to 69 pieces.
        const int count = 10 + int(random() % 60);
        for (int i = 0; i < count; ++i)
            text += pieces[qsizetype(random() % pieces.size())];
        BlockCache raw;
        BlockCache closed;
        // Steps of 1 to 6 characters let several pieces arrive at once. They draw from the same
        // generator as the pieces, so a change to this loop also changes the texts of the
        // documents that follow.
        for (qsizetype n = 0; n <= text.size(); n += 1 + qsizetype(random() % 6)) {
            ASSERT_TRUE(sameAsWhole(raw, text.left(n)));
            ASSERT_TRUE(sameAsWhole(closed, closingOpenMarkdown(text.left(n))));
        }
        // The last step can jump past the end, for example from size - 2 by 5, so the whole text
        // is rendered once more here.
        ASSERT_TRUE(sameAsWhole(raw, text));
    }
}

} // namespace markdown_block_cache_test

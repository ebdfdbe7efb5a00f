/*
 * Checks four text helpers: the tokenizer, the word diff that works on its tokens, the closing of
 * unfinished Markdown and the percent text. The diff tests expect one run per token up to a size
 * limit, and beyond it one run per side.
 */
#include <gtest/gtest.h>

#include "ui/TextUtilities.h"

namespace vesk {
namespace {

using DiffKind = DiffRun::Kind;

// Writes a run as a sign and its quoted text, so a removed b reads -"b" and an unchanged a reads
// ="a".
void PrintTo(const DiffRun &r, std::ostream *os)
{
    *os << (r.kind == DiffKind::unchanged ? "=" : r.kind == DiffKind::added ? "+" : "-") << '"' << r.text.toStdString() << '"';
}

TEST(DiffTokens, SplitsAtWhitespaceChangesAndJoinsBack)
{
    // A run of mixed whitespace such as newline and tab is one token, and the combining accent
    // stays with its letter.
    const QString text = QStringLiteral("  a bc\n\td  e\u0301f ");
    const QStringList tokens = diffTokens(text);
    EXPECT_EQ(tokens, (QStringList{"  ", "a", " ", "bc", "\n\t", "d", "  ", QStringLiteral("e\u0301f"), " "}));
    // No character is lost, so the tokens of a text can rebuild it exactly.
    EXPECT_EQ(tokens.join(QString()), text);
    EXPECT_TRUE(diffTokens(QString()).isEmpty());
}

TEST(WordDiff, ChangedWordRemovedBeforeAdded)
{
    // Neighbouring runs of the same kind are not merged: "a" and the space stay two runs.
    const QList<DiffRun> expected{{DiffKind::unchanged, "a"}, {DiffKind::unchanged, " "}, {DiffKind::removed, "b"}, {DiffKind::added, "c"}};
    EXPECT_EQ(wordDiff("a b", "a c"), expected);
}

TEST(WordDiff, EqualTextsAreAllUnchangedIncludingWhitespace)
{
    const QList<DiffRun> expected{{DiffKind::unchanged, "one"}, {DiffKind::unchanged, "  "}, {DiffKind::unchanged, "two"}};
    EXPECT_EQ(wordDiff("one  two", "one  two"), expected);
}

TEST(WordDiff, EmptySidesGiveOneRunPerToken)
{
    EXPECT_EQ(wordDiff("", "x y"), (QList<DiffRun>{{DiffKind::added, "x"}, {DiffKind::added, " "}, {DiffKind::added, "y"}}));
    EXPECT_EQ(wordDiff("x y", ""), (QList<DiffRun>{{DiffKind::removed, "x"}, {DiffKind::removed, " "}, {DiffKind::removed, "y"}}));
    EXPECT_TRUE(wordDiff("", "").isEmpty());
}

// tokensText(4) gives "w0 w2 ". The index in each word makes the words distinct, so the diff
// cannot match one with another.
QString tokensText(int count)
{
    // count tokens: alternating words and single spaces.
    QString s;
    for (int i = 0; i < count; ++i)
        s += (i % 2 == 0) ? QStringLiteral("w%1").arg(i) : QStringLiteral(" ");
    return s;
}

TEST(WordDiff, PairLimitIsInclusiveAt250000)
{
    const QString a500 = tokensText(500);
    ASSERT_EQ(diffTokens(a500).size(), 500);
    // mid(2) cuts off "w0" and "v0" takes its place, so the count stays 500 and only the first
    // token differs.
    const QString b500 = QStringLiteral("v0") + tokensText(500).mid(2); // 500 tokens, first differs
    ASSERT_EQ(diffTokens(b500).size(), 500);
    const auto fine = wordDiff(a500, b500);
    // The coarse result has exactly two runs, so more than two shows that tokens were compared.
    EXPECT_GT(fine.size(), 2) << "500 x 500 pairs is still diffed token by token";

    const QString a501 = tokensText(501);
    ASSERT_EQ(diffTokens(a501).size(), 501);
    const QList<DiffRun> coarse{{DiffKind::removed, a501}, {DiffKind::added, b500}};
    // 501 x 500 is 250500 pairs, just over the limit, so each text becomes a single run.
    EXPECT_EQ(wordDiff(a501, b500), coarse);
}

struct MarkdownCase { const char *name; const char *in; const char *out; };

class ClosingMarkdownTest : public ::testing::TestWithParam<MarkdownCase> {};

TEST_P(ClosingMarkdownTest, ClosesWhatIsOpen)
{
    EXPECT_EQ(closingOpenMarkdown(QString::fromUtf8(GetParam().in)), QString::fromUtf8(GetParam().out));
}

// An open fence is closed alone, even with a bold marker open before it, and no second newline is
// added when the text ends in one. Closers are not nested: in boldThenStrike the bold marker
// closes first although it was opened first. In loneBoldAndLoneStar the single star and the double
// one together give three.
INSTANTIATE_TEST_SUITE_P(Texts, ClosingMarkdownTest, ::testing::Values(
    MarkdownCase{"empty", "", ""},
    MarkdownCase{"plain", "nothing open", "nothing open"},
    MarkdownCase{"openFence", "text\n```py\nx = 1", "text\n```py\nx = 1\n```"},
    MarkdownCase{"openFenceEndingInNewline", "```\ncode\n", "```\ncode\n```"},
    MarkdownCase{"closedFence", "```\na\n```", "```\na\n```"},
    MarkdownCase{"backtick", "use `x", "use `x`"},
    MarkdownCase{"boldItalic", "***wow", "***wow***"},
    MarkdownCase{"bold", "**strong", "**strong**"},
    MarkdownCase{"italic", "*soft", "*soft*"},
    MarkdownCase{"strike", "~~gone", "~~gone~~"},
    MarkdownCase{"closedBoldAndLoneStar", "**a** and *b", "**a** and *b*"},
    MarkdownCase{"loneBoldAndLoneStar", "**a and *b", "**a and *b***"},
    MarkdownCase{"fenceWinsOverBold", "**a\n```\ncode", "**a\n```\ncode\n```"},
    MarkdownCase{"backtickInsideClosedFenceCounts", "```\na ` b\n```", "```\na ` b\n```"
                                                                          "`"},
    MarkdownCase{"boldThenStrike", "**a ~~b", "**a ~~b**~~"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ProgressPercent, TruncatesTowardZero)
{
    EXPECT_EQ(progressPercentText(0.0), "0%");
    EXPECT_EQ(progressPercentText(0.425), "42%");
    // 99.9 is cut to 99, so unfinished work does not show as 100%.
    EXPECT_EQ(progressPercentText(0.999), "99%");
    EXPECT_EQ(progressPercentText(1.0), "100%");
    // NaN has no whole-number value, so the text is empty.
    EXPECT_EQ(progressPercentText(std::numeric_limits<double>::quiet_NaN()), QString());
}

} // namespace
} // namespace vesk

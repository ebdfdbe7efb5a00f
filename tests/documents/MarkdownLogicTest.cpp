// The pure parts of the Markdown editor: fences, code tokens and themes,
// the slash snippets' filter, reference links and line endings.
#include "documents/CodeSyntaxRules.h"
#include "documents/MarkdownFences.h"
#include "documents/MarkdownSourceText.h"
#include "documents/SlashCommands.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Each name becomes the test's suffix through the lambda below, so it must be unique and hold just
// letters, digits and underscores. The language is compared when at least one block is expected.
struct FenceCase
{
    const char *name;
    QString text;
    int blocks;
    QString language; // of the first block
};

class Fences : public testing::TestWithParam<FenceCase>
{
};

TEST_P(Fences, ScanFindsClosedBlocksOnly)
{
    const FenceCase &c = GetParam();
    const QList<FencedBlock> blocks = scanFencedBlocks(c.text);
    // A wrong count has to end the test here, because front() on an empty list is undefined.
    ASSERT_EQ(blocks.size(), c.blocks) << c.name;
    if (c.blocks > 0)
        EXPECT_EQ(blocks.front().language, c.language);
}

// A closing line needs a run of the opener's character at least as long as the opener: five
// backticks close three, tildes do not. Text after the closing run does not stop it, so "```js"
// ends an open block instead of starting another. In the info string a backtick spoils the opening
// line, and "python extra" gives "python". The last case expects an empty language because the
// first block has none, although the second says "go".
INSTANTIATE_TEST_SUITE_P(
    Table, Fences,
    testing::Values(FenceCase{"tildesDoNotCloseBackticks", "```\ncode\n~~~\nmore", 0, ""},
                    FenceCase{"fiveBackticksClose", "```\ncode\n`````\n", 1, ""},
                    FenceCase{"backticksWithWordClose", "```\ncode\n```js\n", 1, ""},
                    FenceCase{"languageIsFirstWord", "```python extra\nx\n```", 1, "python"},
                    FenceCase{"cPlusPlusOpens", "```c++\nint x;\n```", 1, "c++"},
                    FenceCase{"cSharpOpens", "```c#\nvar x;\n```", 1, "c#"},
                    FenceCase{"backtickInInfoIsNoFence", "```a`b\nx\n```", 0, ""},
                    FenceCase{"tildeFence", "~~~ruby\nputs\n~~~", 1, "ruby"},
                    FenceCase{"neverClosed", "text\n```\n**bold**", 0, ""},
                    FenceCase{"twoBlocks", "```\na\n```\n\n```go\nb\n```", 2, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The parameterized tests are registered under "Table/Fences", so this plain TEST forms a suite of
// its own and does not clash with the fixture class of the same name.
TEST(Fences, RangesCoverFenceLinesAndContent)
{
    // Counted out: "```js" starts at 6, its content at 12, the closing fence at 19, and the line
    // break after that fence is at 22. The full range is therefore 16 long and leaves that last
    // break out.
    const QString text = QStringLiteral("intro\n```js\nlet a;\n```\nafter");
    const QList<FencedBlock> blocks = scanFencedBlocks(text);
    ASSERT_EQ(blocks.size(), 1);
    const FencedBlock &b = blocks.front();
    EXPECT_EQ(text.mid(b.fullStart, b.fullLength), QStringLiteral("```js\nlet a;\n```"));
    EXPECT_EQ(text.mid(b.contentStart, b.contentLength), QStringLiteral("let a;\n"));
    // Fence lines count as inside; the lines around do not.
    EXPECT_TRUE(isInsideFencedBlock(blocks, b.fullStart, 3));
    EXPECT_TRUE(isInsideFencedBlock(blocks, b.contentStart + 2, 1));
    EXPECT_FALSE(isInsideFencedBlock(blocks, 0, 5));
    // "after" starts at 23, one past the line break that follows the closing fence.
    EXPECT_FALSE(isInsideFencedBlock(blocks, b.fullEnd() + 1, 3));
    // A range of length zero is never inside, even at a position that lies in the content.
    EXPECT_FALSE(isInsideFencedBlock(blocks, b.contentStart, 0));
}

TEST(Fences, ConsecutiveFencesGiveEmptyContent)
{
    // The closing fence may follow the opening line directly. The block still counts, with a
    // content length of 0 instead of being dropped.
    const QList<FencedBlock> blocks = scanFencedBlocks(QStringLiteral("```\n```"));
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks.front().contentLength, 0);
}

TEST(Fences, TenThousandFencesScanInOrder)
{
    QString text;
    // Fences pair up in turn, one opening and the next closing, so 10000 of them make 5000 blocks.
    // The "x" after each closing fence is ordinary text between two blocks.
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("```\nx\n");
    const QList<FencedBlock> blocks = scanFencedBlocks(text);
    ASSERT_EQ(blocks.size(), 5000);
    // The order and the gaps matter to any lookup that relies on sorted blocks that do not
    // overlap. Block k opens at 12 * k, as each piece added is 6 characters long.
    for (qsizetype i = 1; i < blocks.size(); ++i)
        ASSERT_LT(blocks[i - 1].fullEnd(), blocks[i].fullStart);
    // Block 4321 opens at 51852 and its content starts 4 characters later, at 51856, so the lookup
    // is tried deep in the list.
    EXPECT_TRUE(isInsideFencedBlock(blocks, blocks[4321].contentStart, 1));
}

TEST(CodeRules, AliasesAndTokens)
{
    // Upper case is accepted for an alias, and a language that is not known gives an empty name
    // rather than the input.
    EXPECT_EQ(canonicalCodeLanguage("JS"), "javascript");
    EXPECT_EQ(canonicalCodeLanguage("c++"), "cpp");
    EXPECT_EQ(canonicalCodeLanguage("c#"), "csharp");
    EXPECT_EQ(canonicalCodeLanguage("klingon"), "");

    const QString line = QStringLiteral("if (x == 42) return \"a\\\"b\"; // done");
    const QList<CodeToken> tokens = tokenizeCodeLine(line, "cpp");
    // Finds the token that covers a position, its end excluded. Text that belongs to no token
    // gives nullopt, which is how plain identifiers are told from coloured ones.
    const auto kindAt = [&](int pos) -> std::optional<CodeTokenKind> {
        for (const CodeToken &t : tokens)
            if (pos >= t.start && pos < t.start + t.length)
                return t.kind;
        return std::nullopt;
    };
    EXPECT_EQ(kindAt(0), CodeTokenKind::keyword);
    EXPECT_EQ(kindAt(int(line.indexOf("42"))), CodeTokenKind::number);
    EXPECT_EQ(kindAt(int(line.indexOf("return"))), CodeTokenKind::keyword);
    // The escaped quote stays inside the string.
    EXPECT_EQ(kindAt(int(line.indexOf("b\""))), CodeTokenKind::string);
    // Three past the slashes is the "d" of "done", so this checks that the comment runs on beyond
    // its marker.
    EXPECT_EQ(kindAt(int(line.indexOf("//")) + 3), CodeTokenKind::comment);
    EXPECT_EQ(kindAt(4), std::nullopt); // x

    // Preprocessor lines are meta; a "#" inside a word is no comment.
    EXPECT_EQ(tokenizeCodeLine(QStringLiteral("#include <x>"), "c").value(0).kind, CodeTokenKind::meta);
    EXPECT_TRUE(tokenizeCodeLine(QStringLiteral("a#b"), "").isEmpty());
    // The comment has to be the last token, after anything found in "x = 1 ". constLast() needs a
    // list that is not empty, whereas value(0) gives a default token for an empty one.
    EXPECT_EQ(tokenizeCodeLine(QStringLiteral("x = 1 # note"), "python").constLast().kind, CodeTokenKind::comment);
    EXPECT_EQ(tokenizeCodeLine(QStringLiteral("SELECT 1"), "sql").value(0).kind, CodeTokenKind::keyword);
}

TEST(CodeRules, ThemesComeFromTheStyleSheets)
{
    const CodeTheme &light = CodeTheme::forAppearance(false);
    const CodeTheme &dark = CodeTheme::forAppearance(true);
    EXPECT_EQ(light.name(), "atom-one-light");
    EXPECT_EQ(dark.name(), "tomorrow-night-blue");
    // atom-one-light: keywords #a626a4, strings #50a14f, comments #a0a1a7.
    EXPECT_EQ(light.color(CodeTokenKind::keyword), QColor("#a626a4"));
    EXPECT_EQ(light.color(CodeTokenKind::string), QColor("#50a14f"));
    EXPECT_EQ(light.color(CodeTokenKind::comment), QColor("#a0a1a7"));
    EXPECT_EQ(light.plain(), QColor("#383a42"));
    // tomorrow-night-blue: keywords #ebbbff, comments #7285b7, plain white.
    EXPECT_EQ(dark.color(CodeTokenKind::keyword), QColor("#ebbbff"));
    EXPECT_EQ(dark.color(CodeTokenKind::comment), QColor("#7285b7"));
    EXPECT_EQ(dark.plain(), QColor(Qt::white));
}

// Reduces commands to their labels, in the same order, so that a filter result can be compared
// with a plain list and a failure prints readable names.
QStringList labels(const QList<SlashCommand> &commands)
{
    QStringList out;
    for (const SlashCommand &c : commands)
        out << c.label;
    return out;
}

TEST(SlashCommandTable, SixteenSnippetsExactly)
{
    const QList<SlashCommand> &all = slashCommands();
    // The table, a command a line with its inserted text's line breaks shown.
    QStringList rows;
    // Line breaks inside a snippet are written as a backslash and an "n", since a code block's
    // text would otherwise spread one command over three rows. The text is copied first because
    // replace() changes the string it is called on.
    for (const SlashCommand &c : all)
        rows << c.label + u'\t' + c.icon + u'\t' + c.keywords.join(u',') + u'\t'
                    + QString(c.text).replace(u'\n', QStringLiteral("\\n")) + u'\t' + QString::number(c.cursorBack);
    test::expectGolden(QStringLiteral("documents/golden/slash-commands.tsv"), test::lines(rows));
    // Guards the fixed indexes below, the highest of which is 15. The exact rows are compared by
    // the golden file.
    ASSERT_GE(all.size(), 16);
    EXPECT_EQ(all[7].text, QStringLiteral("```\n\n```"));
    EXPECT_EQ(all[8].text.size(), 4);
    EXPECT_EQ(all[11].text.size(), 37);
    EXPECT_EQ(all[15].text, QStringLiteral("``"));
}

struct FilterCase
{
    const char *name;
    QString query;
    QStringList labels;
};

class SlashFilter : public testing::TestWithParam<FilterCase>
{
};

TEST_P(SlashFilter, KeepsTableOrder)
{
    // Lists are compared element by element, so a result in another order fails even when the same
    // commands are found.
    EXPECT_EQ(labels(filterSlashCommands(GetParam().query)), GetParam().labels);
}

// "Divider" and "Link" have no "h" in their labels, nor does "Quote" contain "bq", so those
// matches come from something other than the label. "co" also finds "Inline Code", where the match
// is in the second word. No match gives an empty list.
INSTANTIATE_TEST_SUITE_P(
    Table, SlashFilter,
    testing::Values(FilterCase{"h", "h", {"Heading 1", "Heading 2", "Heading 3", "Divider", "Link", "Strikethrough"}},
                    FilterCase{"co", "co", {"Code Block", "Inline Code"}},
                    FilterCase{"tab", "tab", {"Table"}},
                    FilterCase{"x", "x", {}},
                    FilterCase{"keywordPrefix", "bq", {"Quote"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SlashFilter, EmptyQueryListsAll) { EXPECT_EQ(filterSlashCommands("").size(), slashCommands().size()); }

struct ReferenceCase
{
    const char *name;
    QString line;
    int index;
    // The text between the brackets, without them; nullopt means that no link covers the index.
    std::optional<QString> expected;
};

class ReferenceLinks : public testing::TestWithParam<ReferenceCase>
{
};

TEST_P(ReferenceLinks, FoundOnTheLine)
{
    EXPECT_EQ(referenceLinkAt(GetParam().line, GetParam().index), GetParam().expected);
}

// The index counts characters from the start of the line: 8 is the "g" of "Page". The brackets
// belong to the link, so index 0 finds it too. In "[[a]]" the last bracket is at 4, which makes 5
// one past the end. A "]]" without an opening pair before it, or a "[[" that is never closed, is
// no link.
INSTANTIATE_TEST_SUITE_P(
    Table, ReferenceLinks,
    testing::Values(ReferenceCase{"inside", "see [[Page 5]] now", 8, QStringLiteral("Page 5")},
                    ReferenceCase{"onOpeningBrackets", "[[@key, p.3]]", 0, QStringLiteral("@key, p.3")},
                    ReferenceCase{"plainWordBeforeLaterClose", "word and ]] later", 1, std::nullopt},
                    ReferenceCase{"pastEnd", "[[a]]", 5, std::nullopt},
                    ReferenceCase{"noClose", "[[open", 3, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct EndingCase
{
    const char *name;
    QString text;
};

class LineEndings : public testing::TestWithParam<EndingCase>
{
};

// Through the document's raw form (block breaks as U+2029) and back.
TEST_P(LineEndings, RoundTripKeepsTheText)
{
    const QString text = GetParam().text;
    QString raw = documentTextFromSource(text);
    raw.replace(u'\n', QChar::ParagraphSeparator);
    // The ending is detected from the original text, since after the replacement above no line
    // feed is left in the raw form to tell it from.
    EXPECT_EQ(textFromRawDocumentText(raw, detectLineEnding(text)), text);
}

// U+00A0 and U+2028 must come back as they are; QTextDocument's toPlainText() would turn them into
// a space and a line feed. The byte order mark and the combining accent must survive as well,
// without being dropped or composed.
INSTANTIATE_TEST_SUITE_P(
    Table, LineEndings,
    testing::Values(EndingCase{"lf", "a\nb\n"}, EndingCase{"crlf", "a\r\nb\r\n\r\nc"}, EndingCase{"cr", "a\rb"},
                    EndingCase{"noBreakSpaceAndLineSeparator", QStringLiteral("a\u00a0b\u2028c\nd")},
                    EndingCase{"bom", QStringLiteral("\ufeff# T\r\nx")},
                    EndingCase{"emojiAndCombining", QStringLiteral("e\u0301 \U0001F600\n**x**")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

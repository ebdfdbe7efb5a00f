// MarkdownHighlighter over real QTextDocuments: the rule table, code in
// fences, the diff range, the deferred full pass and the code theme.
#include "documents/CodeSyntaxRules.h"
#include "documents/MarkdownHighlighter.h"

#include <QApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace vesk;

namespace {

// Shared by the style and the checks. QColor compares the alpha too, so a faded accent does not
// count as the accent.
const QColor accent("#0CA69A");

MarkdownHighlighter::Style testStyle()
{
    MarkdownHighlighter::Style style;
    style.baseFont = QFont(QStringLiteral("DejaVu Sans"), 16);
    style.lineHeight = 1.3;
    style.lineSpacing = 3;
    style.letterSpacing = 0.5;
    style.accentColor = accent;
    return style;
}

// A document and its highlighter, settled after construction: the passes due at the start have
// run, so later changes in linesStyled come from the test's own calls.
struct Highlighted
{
    QTextDocument doc;
    MarkdownHighlighter *highlighter = nullptr;

    explicit Highlighted(const QString &text)
    {
        doc.setPlainText(text);
        // A document reports edits once it has a layout, as in an editor.
        (void)doc.documentLayout();
        highlighter = new MarkdownHighlighter(&doc, testStyle());
        highlighter->highlightAll();
        // Qt's own first pass over a document that already has text, and a
        // deferred pass over a long one.
        QCoreApplication::processEvents();
    }

    // Reads the formats from the block's layout, where a syntax highlighter puts its colours; the
    // document's own character formats do not show them. In "```js\nreturn 1;\n```" position 7
    // lies in the block that starts at 6, so the offset is 1. Range ends are excluded, and a
    // character outside all ranges gets an empty format.
    [[nodiscard]] QTextCharFormat at(int position) const
    {
        const QTextBlock block = doc.findBlock(position);
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            const int offset = position - block.position();
            if (offset >= range.start && offset < range.start + range.length)
                return range.format;
        }
        return {};
    }
    // Without a foreground this gives the default brush's black, so a missing colour looks like a
    // real one. Use hasProperty where the difference matters.
    [[nodiscard]] QColor foreground(int position) const { return at(position).foreground().color(); }
};

// What a row expects of the format at its position; the switch in the test turns each value into
// its checks.
enum class Expect { accent, notAccent, bold, notBold, strikeOut, codeBackground, secondary, separator, codeKeyword };

// A row of the rule table. The position counts UTF-16 units from the start of the document, line
// breaks included, and picks the one character that is looked at.
struct RuleCase
{
    const char *name;
    QString text;
    int position;
    Expect expect;
};

class Rules : public testing::TestWithParam<RuleCase>
{
};

TEST_P(Rules, StyleTheMatch)
{
    const RuleCase &c = GetParam();
    const Highlighted h(c.text);
    const QTextCharFormat f = h.at(c.position);
    // The quote check compares against the palette's text colour, so it does not depend on a fixed
    // colour.
    const QColor label = QApplication::palette().color(QPalette::Text);
    switch (c.expect) {
    case Expect::accent:
        EXPECT_EQ(f.foreground().color(), accent) << c.name;
        break;
    case Expect::notAccent:
        EXPECT_NE(f.foreground().color(), accent) << c.name;
        break;
    case Expect::bold:
        EXPECT_EQ(f.fontWeight(), QFont::Bold) << c.name;
        break;
    case Expect::notBold:
        EXPECT_NE(f.fontWeight(), QFont::Bold) << c.name;
        break;
    case Expect::strikeOut:
        EXPECT_TRUE(f.fontStrikeOut()) << c.name;
        break;
    case Expect::codeBackground:
        EXPECT_EQ(f.background().color().alpha(), 255) << c.name;
        // An unset background is black with full alpha and would pass the check above, so the
        // brush style is what proves that a background was set.
        EXPECT_NE(f.background().style(), Qt::NoBrush) << c.name;
        break;
    case Expect::secondary:
        // rgb() leaves the alpha out: a quote has the text colour itself, just more transparent.
        EXPECT_EQ(f.foreground().color().rgb(), label.rgb()) << c.name;
        EXPECT_LT(f.foreground().color().alphaF(), 0.7) << c.name;
        break;
    case Expect::separator:
        EXPECT_LT(f.foreground().color().alphaF(), 0.3) << c.name;
        break;
    case Expect::codeKeyword:
        // The expected colour comes from the theme for the current appearance, so the row holds
        // for light and dark palettes alike.
        EXPECT_EQ(f.foreground().color(), CodeTheme::forAppearance(MarkdownHighlighter::isDarkAppearance())
                                              .color(CodeTokenKind::keyword))
            << c.name;
        break;
    }
}

// The fence rows hold the least obvious rules. An unclosed fence is ordinary Markdown, so bold
// still works in it, and "~~~" does not close a fence opened with backticks: in that row the b at
// 12 stays bold. Inside a closed fence bold, links and tags give way to code, while headings,
// lists, quotes and rules are still styled. An upper-case X makes no task box, so the accent
// covers the dash at 0 but not the X at 3.
INSTANTIATE_TEST_SUITE_P(
    Table, Rules,
    testing::Values(
        RuleCase{"heading", "# Title", 3, Expect::accent},
        RuleCase{"boldBody", "a **b** c", 4, Expect::bold},
        RuleCase{"boldMarker", "a **b** c", 2, Expect::accent},
        RuleCase{"italic", "an *it* x", 4, Expect::accent},
        RuleCase{"strike", "~~gone~~", 3, Expect::strikeOut},
        RuleCase{"inlineCode", "x `code` y", 4, Expect::codeBackground},
        RuleCase{"quote", "> said", 3, Expect::secondary},
        RuleCase{"horizontalRule", "---", 1, Expect::separator},
        RuleCase{"wikiLink", "see [[Page 5]]", 7, Expect::accent},
        RuleCase{"bareURL", "at https://x.org/a now", 6, Expect::accent},
        RuleCase{"tagAfterSpace", "see #tag", 5, Expect::accent},
        RuleCase{"cjkTag", QStringLiteral("#\u6807\u7b7e"), 1, Expect::accent},
        RuleCase{"hashDigitNoTag", "#1 go", 1, Expect::notAccent},
        RuleCase{"hashInWordNoTag", "a#b", 2, Expect::notAccent},
        RuleCase{"hashSpaceIsHeading", "# x", 2, Expect::accent},
        RuleCase{"taskBoxX", "- [x] done", 3, Expect::accent},
        RuleCase{"taskBoxSpace", "- [ ] open", 3, Expect::accent},
        RuleCase{"taskBoxUpperXOnlyDash", "- [X] done", 3, Expect::notAccent},
        RuleCase{"taskBoxUpperXDash", "- [X] done", 0, Expect::accent},
        RuleCase{"boldInUnclosedFence", "```\n**bold**", 6, Expect::bold},
        RuleCase{"boldInTildeNotClosingBackticks", "```\nx\n~~~\n**b**", 12, Expect::bold},
        RuleCase{"boldInClosedFenceIsCode", "```\n**bold**\n```", 6, Expect::notBold},
        RuleCase{"linkInFenceIsCode", "```\n[a](b)\n```", 5, Expect::notAccent},
        RuleCase{"tagInFenceIsCode", "```\nsee #tag\n```", 9, Expect::notAccent},
        RuleCase{"headingInFence", "```\n# x\n```", 6, Expect::accent},
        RuleCase{"listInFence", "```\n- item\n```", 4, Expect::accent},
        RuleCase{"quoteInFence", "```\n> q\n```", 6, Expect::secondary},
        RuleCase{"ruleInFence", "```\n---\n```", 5, Expect::separator},
        RuleCase{"codeKeyword", "```js\nreturn 1;\n```", 7, Expect::codeKeyword},
        RuleCase{"cPlusPlusFenceIsCode", "```c++\nreturn **x**;\n```", 16, Expect::notBold},
        RuleCase{"emojiAndCombiningInBold", QStringLiteral("**e\u0301\U0001F600**"), 3, Expect::bold},
        RuleCase{"noBreakSpaceListMarker", QStringLiteral("\u00a0- item"), 1, Expect::accent}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Highlighter, DiffRangeKeepsTheDocumentFormatsOnEdits)
{
    Highlighted h(QStringLiteral("0123456789abcdefghij **tail**"));
    // The pair is a start and a length, so the diff covers 10 to 19: positions 12 and 15 lie
    // inside it, 5 and 2 outside.
    h.highlighter->setActiveDiffRange(std::make_pair(10, 10));
    h.highlighter->highlightAll();
    // No foreground at all means that the highlighter left the place alone and the document's own
    // colours show through.
    EXPECT_FALSE(h.at(12).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_TRUE(h.at(5).hasProperty(QTextFormat::ForegroundBrush));
    // An edit on the line restyles it, except the diff.
    QTextCursor cursor(&h.doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("!"));
    EXPECT_FALSE(h.at(15).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_TRUE(h.at(2).hasProperty(QTextFormat::ForegroundBrush));
    // "tail" starts at 23, behind the diff on the same line. Leaving the diff out must not end the
    // styling of the rest of the line.
    EXPECT_EQ(h.at(24).fontWeight(), QFont::Bold);
}

TEST(Highlighter, AnEditRestylesItsOwnLinesOnly)
{
    Highlighted h(QStringLiteral("first\nsecond\n**third**"));
    const qint64 before = h.highlighter->linesStyled();
    QTextCursor cursor(&h.doc);
    cursor.setPosition(2);
    cursor.insertText(QStringLiteral("x"));
    // Typing in one line must not cost a pass over the whole document, so the count rises by
    // exactly one.
    EXPECT_EQ(h.highlighter->linesStyled() - before, 1);
    // Opening a fence restyles the edited line; the lines below look like
    // code only once restyled.
    cursor.setPosition(0);
    cursor.insertText(QStringLiteral("```\n"));
    // Looked up again by its text because the insertions above have moved the line. It is still
    // bold, since a fence without an end does not make code.
    EXPECT_EQ(h.at(h.doc.toPlainText().indexOf("third")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(h.highlighter->fencedBlocks().isEmpty()); // no closing fence yet
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n```"));
    // The list of fences is up to date right after the edit, without a full pass, while the
    // formats of the lines in between wait for the next one.
    EXPECT_EQ(h.highlighter->fencedBlocks().size(), 1);
    h.highlighter->highlightAll();
    EXPECT_NE(h.at(h.doc.toPlainText().indexOf("third")).fontWeight(), QFont::Bold);
}

TEST(Highlighter, FullPassAtOnceBelowTenThousandUnitsElseDeferred)
{
    Highlighted small(QString(9999, u'a'));
    const qint64 styled = small.highlighter->linesStyled();
    small.highlighter->highlightAll();
    // The count rises although nothing changed, so linesStyled does not show how many lines had to
    // be worked out anew.
    EXPECT_GT(small.highlighter->linesStyled(), styled);
    EXPECT_FALSE(small.highlighter->hasPendingFullPass());

    // Built by hand, because Highlighted processes events after its full pass and would finish the
    // deferred one before it could be seen.
    QTextDocument doc;
    doc.setPlainText(QString(10000, u'a'));
    auto *big = new MarkdownHighlighter(&doc, testStyle());
    QCoreApplication::processEvents(); // the base class's own first pass
    // Taken after the first pass has run, so the difference belongs to the two calls below.
    const qint64 bigBefore = big->linesStyled();
    big->highlightAll();
    big->highlightAll();
    EXPECT_EQ(big->linesStyled(), bigBefore);
    EXPECT_TRUE(big->hasPendingFullPass());
    QCoreApplication::processEvents();
    // The text is a single line, so one pass adds 1; two separate passes would add 2.
    EXPECT_EQ(big->linesStyled(), bigBefore + 1); // two requests, one pass
}

// An empty document still has one block, yet a full pass neither styles it nor stays pending.
TEST(Highlighter, EmptyTextIsNeverStyled)
{
    QTextDocument doc;
    auto *h = new MarkdownHighlighter(&doc, testStyle());
    h->highlightAll();
    EXPECT_FALSE(h->hasPendingFullPass());
    EXPECT_EQ(h->linesStyled(), 0);
}

TEST(Highlighter, CodeThemeFollowsTheAppearance)
{
    // The palette belongs to the whole application, so it is kept here and put back at the end.
    // The checks use EXPECT, which carries on after a failure, so the last line is still reached.
    // The first checks need the tests to start with a light palette.
    const QPalette light = QApplication::palette();
    Highlighted h(QStringLiteral("```js\nreturn 1;\n```"));
    EXPECT_EQ(MarkdownHighlighter::currentCodeThemeName(), "atom-one-light");
    EXPECT_EQ(h.foreground(7), CodeTheme::named("atom-one-light").color(CodeTokenKind::keyword));
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    // The text is the same as before, so the pass has to notice the new appearance and not keep
    // the colours from the light theme.
    h.highlighter->highlightAll();
    EXPECT_EQ(MarkdownHighlighter::currentCodeThemeName(), "tomorrow-night-blue");
    EXPECT_EQ(h.foreground(7), CodeTheme::named("tomorrow-night-blue").color(CodeTokenKind::keyword));
    QApplication::setPalette(light);
}

// Every line's formats, as the layouts hold them.
QList<QList<QTextLayout::FormatRange>> lineFormats(const QTextDocument &doc)
{
    // One entry for each line, also for a line without formats, so equal indexes in two lists mean
    // the same line.
    QList<QList<QTextLayout::FormatRange>> out;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        out << block.layout()->formats();
    return out;
}

// A full pass only works out again the lines whose text, fenced block or
// shared inputs changed: after any edits, a change of accent, of appearance
// or of the diff range, it must leave every line as a fresh highlighter
// over the same text styles it.
TEST(Highlighter, AFullPassAfterEditsMatchesAFreshOne)
{
    // Pieces with and without a line break, so that joining them at random opens, closes and
    // breaks up fences and puts several marks on one line. Even the longest texts stay far below
    // 10,000 units, so the full passes here run at once.
    static const QStringList pieces{"```js\n", "```\n", "~~~\n", "return 1; ", "**b** ", "# h\n", "- [x] t\n",
                                    "> q\n", "#tag ", "[[p]] ", "`c` ", "x\n", "\n", "<b>i</b> "};
    // A fixed seed repeats the same texts on each run, so a failing round can be reproduced.
    // Another standard library may draw other numbers from the same seed.
    std::mt19937 random(5106);
    std::uniform_int_distribution<int> pick(0, int(pieces.size()) - 1), count(1, 30);
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    for (int round = 0; round < 60; ++round) {
        QString start;
        for (int i = count(random); i > 0; --i)
            start += pieces[pick(random)];
        Highlighted edited(start);
        QTextCursor cursor(&edited.doc);
        // A third of 1 to 30 is 0 to 10, and counting down to 0 inclusive makes 1 to 11 edits.
        for (int i = count(random) / 3; i >= 0; --i) {
            // characterCount() includes the separator behind the last block; without it this is
            // the last position a cursor can take.
            const int length = edited.doc.characterCount() - 1;
            cursor.setPosition(std::uniform_int_distribution<int>(0, length)(random));
            // Each third step deletes one character, which may be a line break that joins two
            // lines or a backtick of a fence. At the end of the text there is nothing to delete,
            // so a piece is inserted instead.
            if (i % 3 == 2 && cursor.position() < length) {
                cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            } else {
                cursor.insertText(pieces[pick(random)]);
            }
        }
        const QString text = edited.doc.toPlainText();
        // Prints the generated text when a check in this round fails.
        SCOPED_TRACE(text.toStdString());
        edited.highlighter->highlightAll();
        // Compares lines kept from earlier passes with lines styled from nothing. A line that
        // wrongly kept its old formats, say after a fence above it opened, differs here.
        ASSERT_EQ(lineFormats(edited.doc), lineFormats(Highlighted(text).doc));

        // Dark comes every 2nd round, the other accent every 3rd and the diff every 4th, so the
        // mix repeats after 12 rounds and is gone through five times. Round 0 changes all three
        // together.
        const bool toDark = round % 2 == 0;
        QApplication::setPalette(toDark ? dark : light);
        MarkdownHighlighter::Style style = testStyle();
        style.accentColor = round % 3 == 0 ? QColor("#d2691e") : accent;
        edited.highlighter->setStyle(style);
        // The range covers positions 2 to 4, so the text needs at least five characters to contain
        // it.
        if (round % 4 == 0 && text.size() > 4)
            edited.highlighter->setActiveDiffRange(std::make_pair(2, 3));
        edited.highlighter->highlightAll();
        // Created after the palette change and given the same style and range, so it has nothing
        // from the light appearance to reuse.
        Highlighted fresh(text);
        fresh.highlighter->setStyle(style);
        if (round % 4 == 0 && text.size() > 4)
            fresh.highlighter->setActiveDiffRange(std::make_pair(2, 3));
        fresh.highlighter->highlightAll();
        ASSERT_EQ(lineFormats(edited.doc), lineFormats(fresh.doc));

        // The diff gone, its line is worked out again.
        edited.highlighter->setActiveDiffRange(std::nullopt);
        edited.highlighter->highlightAll();
        fresh.highlighter->setActiveDiffRange(std::nullopt);
        fresh.highlighter->highlightAll();
        ASSERT_EQ(lineFormats(edited.doc), lineFormats(fresh.doc));
        // The next round again starts light, so its first highlighter fills up with light colours
        // before the switch.
        QApplication::setPalette(light);
    }
}

TEST(Highlighter, UnclosedFenceAndLongLinesStayPlainText)
{
    // One line of about a million characters. The text is over the limit for an immediate pass, so
    // the full pass is deferred and runs while Highlighted processes events.
    QString text = QStringLiteral("```\n") + QString(1 << 20, u'x') + QStringLiteral(" **b**");
    Highlighted h(text);
    EXPECT_TRUE(h.highlighter->fencedBlocks().isEmpty());
    // The text ends in "**b**", so size - 2 is the first closing star: bold covers the markers
    // too, and is found even at the far end of a very long line.
    EXPECT_EQ(h.at(int(text.size()) - 2).fontWeight(), QFont::Bold);
    EXPECT_EQ(h.doc.toPlainText(), text); // colours only, never characters
}

} // namespace

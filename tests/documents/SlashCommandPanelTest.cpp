// The slash panel: "/" at a line start, filtering, keys and insertion.
#include "EditorTestSupport.h"

#include "documents/editor/SlashCommandPanel.h"

#include <gtest/gtest.h>

using namespace vesk;
using vesk::editor_test::EditorWindow;

namespace {

// Gives the labels in the panel's own order. A closed panel also gives an empty list, so tests
// that depend on the panel being open check that separately.
QStringList shown(const MarkdownSourceEditor *view)
{
    QStringList labels;
    if (view->slashPanel())
        for (const SlashCommand &c : view->slashPanel()->filtered())
            labels << c.label;
    return labels;
}

TEST(SlashPanel, OpensOnlyAtALineStart)
{
    EditorWindow w;
    w.type(QStringLiteral("/"));
    ASSERT_TRUE(w.view()->slashPanel());
    EXPECT_EQ(w.view()->slashStartLocation(), 0);
    // Eight rows of 30 plus 8, or 248: the unfiltered list has 16 entries, as ArrowsWrapAround
    // shows, but the height stops at eight rows.
    EXPECT_EQ(w.view()->slashPanel()->height(), 8 * 30 + 8);
    // The editor keeps the focus while the panel is open, so the query goes on being typed into
    // the text.
    EXPECT_FALSE(w.view()->slashPanel()->hasFocus());
    EXPECT_TRUE(w.view()->hasFocus());
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(w.view()->slashPanel());
    // Escape closes the panel and leaves the slash in the text.
    EXPECT_EQ(w.editor->text(), QStringLiteral("/"));

    w.editor->setText(QStringLiteral("a"));
    w.placeCaret(1);
    w.type(QStringLiteral("/"));
    EXPECT_FALSE(w.view()->slashPanel()); // mid-line
    w.key(Qt::Key_Return);
    w.type(QStringLiteral("/"));
    EXPECT_TRUE(w.view()->slashPanel()); // after a line feed
}

TEST(SlashPanel, QueriesFilterInTableOrder)
{
    EditorWindow w;
    w.type(QStringLiteral("/h"));
    // Divider and Link have no "h" in their labels, so the filter looks at more than the label.
    // The order stays that of the table, with no ranking by how well an entry matches.
    EXPECT_EQ(shown(w.view()), (QStringList{"Heading 1", "Heading 2", "Heading 3", "Divider", "Link", "Strikethrough"}));
    // Takes back the "h" but not the slash, so the panel stays open and the query becomes "co".
    w.key(Qt::Key_Backspace);
    w.type(QStringLiteral("co"));
    EXPECT_EQ(shown(w.view()), (QStringList{"Code Block", "Inline Code"}));
    EXPECT_EQ(w.view()->slashPanel()->height(), 2 * 30 + 8);
}

TEST(SlashPanel, TableAndLinkInsertWithTheCaretInPlace)
{
    EditorWindow w;
    w.type(QStringLiteral("/tab"));
    w.key(Qt::Key_Return);
    const QString table = QStringLiteral("| Col 1 | Col 2 |\n| --- | --- |\n| | |");
    EXPECT_EQ(w.editor->text(), table);
    // The table is 37 characters long and its last row, "| | |", starts at 32. Offset 34 is after
    // "| ", in the first empty cell.
    EXPECT_EQ(w.caret(), 37 - 3);
    EXPECT_FALSE(w.view()->slashPanel());

    w.editor->setText(QString());
    w.type(QStringLiteral("/link"));
    w.key(Qt::Key_Return);
    EXPECT_EQ(w.editor->text(), QStringLiteral("[](url)"));
    // Between the square brackets, ready for the link's label.
    EXPECT_EQ(w.caret(), 1);
}

TEST(SlashPanel, ArrowsWrapAround)
{
    EditorWindow w;
    w.type(QStringLiteral("/"));
    // Sixteen steps over sixteen entries come back to the first one; one step up from there goes
    // to the last.
    for (int i = 0; i < 16; ++i)
        w.key(Qt::Key_Down);
    EXPECT_EQ(w.view()->slashPanel()->selectedIndex(), 0);
    w.key(Qt::Key_Up);
    EXPECT_EQ(w.view()->slashPanel()->selectedIndex(), 15);
    // Row views exist for entries beyond the eight the height has room for, so the highlight can
    // be checked on row 15.
    EXPECT_TRUE(w.view()->slashPanel()->rowViews()[15]->isHighlighted());
    w.key(Qt::Key_Return);
    EXPECT_EQ(w.editor->text(), QStringLiteral("``"));
    EXPECT_EQ(w.caret(), 1);
}

struct CloseCase
{
    // Becomes part of the test's name, where googletest accepts letters and digits and needs each
    // name to be unique in the suite.
    const char *name;
    QString typed;
    Qt::Key key; // pressed after typing; Key_unknown for none
    QString text;
};

class SlashCloses : public testing::TestWithParam<CloseCase>
{
};

TEST_P(SlashCloses, AndKeepsWhatWasTyped)
{
    EditorWindow w;
    w.type(GetParam().typed);
    if (GetParam().key != Qt::Key_unknown)
        w.key(GetParam().key);
    EXPECT_FALSE(w.view()->slashPanel());
    // The start location must be cleared along with the panel. Its empty state differs from 0,
    // which is a valid start.
    EXPECT_FALSE(w.view()->slashStartLocation());
    EXPECT_EQ(w.editor->text(), GetParam().text);
    // Further typing is plain typing.
    w.type(QStringLiteral("q"));
    EXPECT_FALSE(w.view()->slashPanel());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SlashCloses,
    testing::Values(CloseCase{"noMatch", "/x", Qt::Key_unknown, "/x"},
                    CloseCase{"backspaceRemovesSlash", "/", Qt::Key_Backspace, ""},
                    CloseCase{"space", "/", Qt::Key_Space, "/ "},
                    CloseCase{"caretBeforeSlash", "/", Qt::Key_Left, "/"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SlashPanel, ClickOnARowInsertsAndAPressInTheEditorCloses)
{
    EditorWindow w;
    w.type(QStringLiteral("/qu"));
    ASSERT_TRUE(w.view()->slashPanel());
    // value(0) gives null on an empty list instead of asserting, so a missing row fails the check
    // below and does not crash.
    SlashRowView *row = w.view()->slashPanel()->rowViews().value(0);
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(w.editor->text(), QStringLiteral("> "));
    w.key(Qt::Key_Return);
    w.type(QStringLiteral("/"));
    ASSERT_TRUE(w.view()->slashPanel());
    QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(w.view()->slashPanel());
}

} // namespace

// The composer driven with real key events: Return, line breaks, the "/"
// rule, the completion popup's keys, choosing, and the popup's rows, mouse
// and dismissal.

#include "ComposerTestSupport.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>

namespace vesk::composer_keys_test {

using namespace composer_test;

// --- Return and line breaks ------------------------------------------------------

TEST_F(ComposerFixture, ReturnSendsAndModifiedReturnBreaksTheLine)
{
    type(QStringLiteral("hello"));
    key(Qt::Key_Return);
    // The recorded callback only counts, so the text stays in the composer after a send and the
    // next steps build on "hello".
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(composer->boundText(), QStringLiteral("hello"));

    // Shift and Ctrl each add one break, which turns "hello" into "hello\n\n" while the send count
    // stays at 1.
    key(Qt::Key_Return, Qt::ShiftModifier);
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(composer->boundText(), QStringLiteral("hello\n\n")); // a trailing line break is written

    // Alt does not change Return; keypad Enter takes the standard path.
    key(Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(sends, 2);
    // The keypad key sends nothing: it writes the third line break, so the count holds at 2.
    QTest::keyClick(composer, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(sends, 2);
    EXPECT_EQ(composer->boundText(), QStringLiteral("hello\n\n\n"));
}

TEST_F(ComposerFixture, TrailingSpacesAreNotBound)
{
    // Blanks are dropped at both ends, here two in front and one behind. Line breaks at the end
    // are kept, as the test above shows, so this is not a plain trim of all white space.
    type(QStringLiteral("  word "));
    EXPECT_EQ(composer->boundText(), QStringLiteral("word"));
    EXPECT_EQ(composer->plainText(), QStringLiteral("word"));
    type(QStringLiteral("\t"));
    EXPECT_EQ(composer->boundText(), QStringLiteral("word"));
}

// --- The "/" rule ------------------------------------------------------------------------

struct SlashCase
{
    // Used as the suffix of the generated test's name, so it must be unique within the list and
    // hold only letters, digits or underscores.
    const char *name;
    // Brings the fixture's composer into its starting state before the "/" is pressed.
    std::function<void(ChatInputTextView *)> prepare;
    Qt::KeyboardModifiers modifiers;
    // Whether a panel must exist right after the key.
    bool opens;
};

// Joins the hosted composer with the case list, so each case starts from a fresh window and an
// empty text.
class ComposerSlashRule : public ComposerFixture, public ::testing::WithParamInterface<SlashCase>
{
};

TEST_P(ComposerSlashRule, OpensOnlyAfterChipsAndBlanks)
{
    const SlashCase &c = GetParam();
    c.prepare(composer);
    // characterCount() leaves out the document's closing mark, so this number is also the index at
    // which a character added at the end lands. The last check relies on that.
    const int before = characterCount();
    QTest::keyClick(composer, '/', c.modifiers);
    EXPECT_EQ(panel() != nullptr, c.opens);
    if (c.opens) {
        // The trigger location is the index of the "/" itself, one before the caret. In an empty
        // composer the caret is at 1 and the trigger at 0.
        EXPECT_EQ(composer->triggerLocation(), composer->textCursor().position() - 1);
        // No query has been typed yet, so the fixture's three skills are all listed.
        EXPECT_EQ(panel()->filtered().size(), 3);
    }
    // With Ctrl held the test only asks that no popup opens and says nothing about the text.
    if (!(c.modifiers & Qt::ControlModifier)) {
        // Typed as a character either way.
        EXPECT_EQ(characterCount(), before + 1);
        EXPECT_EQ(composer->document()->characterAt(before), u'/');
    }
}

// The cases pin down what may stand before the "/": blanks and library chips may, but a word, a
// line break or a skill chip keeps the popup shut. An empty skill list does so too, whatever the
// text.
INSTANTIATE_TEST_SUITE_P(
    Keys, ComposerSlashRule,
    ::testing::Values(
        SlashCase{"EmptyComposer", [](ChatInputTextView *) {}, Qt::NoModifier, true},
        SlashCase{"AfterBlanks", [](ChatInputTextView *v) { QTest::keyClicks(v, QStringLiteral(" \t")); },
                  Qt::NoModifier, true},
        SlashCase{"AfterAWord", [](ChatInputTextView *v) { QTest::keyClicks(v, QStringLiteral("word ")); },
                  Qt::NoModifier, false},
        SlashCase{"AfterTwoChipsAndASpace",
                  [](ChatInputTextView *v) {
                      // A chip takes one character and is followed by a space, so the first fills
                      // 0 and 1 and the second goes in at 2.
                      v->insertToken(libraryChip(QStringLiteral("A"), QStringLiteral("First")), 0, 0);
                      v->insertToken(libraryChip(QStringLiteral("B"), QStringLiteral("Second")), 2, 0);
                      QTest::keyClick(v, ' ');
                  },
                  Qt::NoModifier, true},
        SlashCase{"OnTheSecondLine",
                  [](ChatInputTextView *v) { QTest::keyClick(v, Qt::Key_Return, Qt::ShiftModifier); },
                  Qt::NoModifier, false},
        SlashCase{"WithCtrlHeld", [](ChatInputTextView *) {}, Qt::ControlModifier, false},
        SlashCase{"WithASkillChip",
                  [](ChatInputTextView *v) {
                      // One skill chip is enough to block the popup, while the two library chips
                      // above are not.
                      v->insertToken(skillChip(QStringLiteral("x"), QStringLiteral("X")), 0, 0);
                  },
                  Qt::NoModifier, false},
        SlashCase{"WithoutSkills", [](ChatInputTextView *v) { v->setSlashItems({}); },
                  Qt::NoModifier, false}),
    [](const ::testing::TestParamInfo<SlashCase> &info) { return std::string(info.param.name); });

// --- The open popup ------------------------------------------------------------------------

TEST_F(ComposerFixture, PopupSitsAboveTheComposerInItsWindow)
{
    type(QStringLiteral("/"));
    ChatCompletionPanel *popup = panel();
    ASSERT_NE(popup, nullptr);
    // The popup is a child of the host window, so its geometry is in window coordinates. Its
    // bottom edge meets the anchor: 480 less the height of 126 gives the top of 354.
    EXPECT_EQ(popup->parentWidget(), window.get());
    // Composer at (100, 500), 500 wide: anchor (86, 480), width 528;
    // 3 x 28 + 22 + 20 = 126 high.
    EXPECT_EQ(popup->geometry(), QRect(86, 354, 528, 126));
    EXPECT_EQ(popup->sectionTitlesShown(), QStringList{QStringLiteral("Skills")});
    EXPECT_EQ(popup->selectedIndex(), 0);
    // The popup must not take the focus, because the query and the arrow keys go on arriving at
    // the composer while it is open.
    EXPECT_EQ(popup->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(composer->hasFocus());
}

TEST_F(ComposerFixture, QueryFiltersAndNoMatchOnlyCloses)
{
    type(QStringLiteral("/ex"));
    ASSERT_NE(panel(), nullptr);
    ASSERT_EQ(panel()->filtered().size(), 2); // "Explain", and "text" in a description
    // "exp" drops the match inside "text", which has "ext" but no "exp", and leaves "Explain"
    // alone.
    type(QStringLiteral("p"));
    ASSERT_EQ(panel()->filtered().size(), 1);
    EXPECT_EQ(panel()->filtered().first().id, QStringLiteral("skill:explain"));

    // An empty result does not close the popup. It stays with its empty row and no highlight,
    // which is what the Return below has to deal with.
    type(QStringLiteral("zz"));
    EXPECT_TRUE(panel()->filtered().isEmpty());
    EXPECT_EQ(panel()->selectedIndex(), -1);
    EXPECT_TRUE(panel()->showsEmptyRow());
    EXPECT_EQ(panel()->height(), 66);

    // With index -1 there is nothing to choose, yet the popup still takes the key: it closes, and
    // the Return neither sends nor reaches the text.
    key(Qt::Key_Return);
    EXPECT_EQ(panel(), nullptr);
    EXPECT_FALSE(composer->triggerLocation().has_value());
    EXPECT_EQ(sends, 0);
    EXPECT_EQ(composer->boundText(), QStringLiteral("/expzz")); // no line break either
}

TEST_F(ComposerFixture, ClearingTheQueryShowsEverythingAgain)
{
    type(QStringLiteral("/qu"));
    ASSERT_EQ(panel()->filtered().size(), 1);
    // Two deletions remove "q" and "u" but leave the "/", so the popup stays open, lists all three
    // skills and highlights the first row again.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->filtered().size(), 3);
    EXPECT_EQ(panel()->selectedIndex(), 0);
}

TEST_F(ComposerFixture, DeletingTheSlashOrMovingBeforeItCloses)
{
    type(QStringLiteral("/"));
    ASSERT_NE(panel(), nullptr);
    // The query hangs on the "/" at the trigger location, so deleting that character ends the
    // completion.
    key(Qt::Key_Backspace);
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(characterCount(), 0);
    EXPECT_EQ(composer->boundText(), QString());

    type(QStringLiteral("/ab"));
    ASSERT_NE(panel(), nullptr);
    // The caret stands at 3 after "/ab". Two steps bring it to 1, just behind the "/", and a third
    // to 0, in front of the trigger, which closes the popup without touching the text.
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    ASSERT_NE(panel(), nullptr); // caret at the query's start
    key(Qt::Key_Left);
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(composer->boundText(), QStringLiteral("/ab"));

    // Escape closes and leaves the text.
    composer->selectAll();
    // The "/ab" left in the text would count as a word before the new "/" and keep the popup shut,
    // so the composer is emptied first.
    key(Qt::Key_Backspace);
    type(QStringLiteral("/"));
    key(Qt::Key_Escape);
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(composer->boundText(), QStringLiteral("/"));
}

TEST_F(ComposerFixture, ArrowsWrapAtBothEnds)
{
    type(QStringLiteral("/"));
    ASSERT_NE(panel(), nullptr);
    // Up from row 0 goes to the last row, 2, and Down from there returns to 0.
    key(Qt::Key_Up);
    EXPECT_EQ(panel()->selectedIndex(), 2);
    key(Qt::Key_Down);
    EXPECT_EQ(panel()->selectedIndex(), 0);
    // Three steps down pass through 1 and 2 and wrap to 0.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(panel()->selectedIndex(), 0);
    EXPECT_EQ(composer->boundText(), QStringLiteral("/")); // the caret did not move
}

TEST_F(ComposerFixture, ChoosingReplacesSlashAndQueryWithChipAndSpace)
{
    type(QStringLiteral("/sum"));
    ASSERT_NE(panel(), nullptr);
    // Drops earlier reports, so the count below belongs to the choice alone.
    tokenCalls.clear();
    key(Qt::Key_Return);
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(sends, 0);
    // The four characters of "/sum" give way to two, the chip and its space, and the caret ends
    // behind the space.
    EXPECT_EQ(characterCount(), 2);
    EXPECT_EQ(composer->textCursor().position(), 2);
    // A chip adds nothing to the bound text and the space behind it is dropped, so the result is
    // empty.
    EXPECT_EQ(composer->boundText(), QString());
    ASSERT_EQ(composer->tokenItems().size(), 1);
    EXPECT_EQ(composer->tokenItems().first().id, QStringLiteral("skill:summarize"));
    // Removing the query and inserting the chip must reach the listener as one report holding the
    // final list, not as two steps.
    ASSERT_EQ(tokenCalls.size(), 1);
    EXPECT_EQ(tokenCalls.last(), composer->tokenItems());
    // A chips-only message: empty binding, no placeholder.
    ASSERT_NE(composer->placeholderLabel(), nullptr);
    EXPECT_FALSE(composer->placeholderLabel()->isVisible());

    // Typing on after the chip is text, and Return sends it.
    type(QStringLiteral("the paper"));
    // The space between the chip and the words does not show up in front of the bound text.
    EXPECT_EQ(composer->boundText(), QStringLiteral("the paper"));
    EXPECT_EQ(composer->tokenItems().size(), 1);
    key(Qt::Key_Return);
    EXPECT_EQ(sends, 1);
}

TEST_F(ComposerFixture, ShiftReturnChoosesTheHighlight)
{
    type(QStringLiteral("/"));
    key(Qt::Key_Down);
    // Without a popup this key would break the line. With one open it chooses row 1, and the empty
    // bound text below shows that no break was written.
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(panel(), nullptr);
    ASSERT_EQ(composer->tokenItems().size(), 1);
    EXPECT_EQ(composer->tokenItems().first().id, QStringLiteral("skill:explain"));
    EXPECT_EQ(composer->boundText(), QString());
}

TEST_F(ComposerFixture, ASecondSkillFromAnOpenPopupIsRefused)
{
    type(QStringLiteral("/ex"));
    ASSERT_NE(panel(), nullptr);
    // A skill chip arrives while the popup is open.
    composer->insertToken(skillChip(QStringLiteral("summarize"), QStringLiteral("Summarize")), characterCount(), 0);
    key(Qt::Key_Return);
    EXPECT_EQ(panel(), nullptr);
    // The one chip is the one inserted by the call above, so choosing "Explain" added none.
    EXPECT_EQ(composer->tokenItems().size(), 1);
    EXPECT_EQ(composer->boundText(), QStringLiteral("/ex")); // the "/" and the query stay
}

TEST_F(ComposerFixture, ManyChipsStayInTextOrder)
{
    // Inserting at characterCount() puts each chip behind the earlier ones, so the ids must come
    // back as K0 to K199.
    for (int i = 0; i < 200; ++i)
        composer->insertToken(libraryChip(QStringLiteral("K%1").arg(i), QStringLiteral("Paper %1").arg(i)),
                              characterCount(), 0);
    const QList<ChatCompletionItem> items = composer->tokenItems();
    ASSERT_EQ(items.size(), 200);
    EXPECT_EQ(items.first().id, QStringLiteral("lib:K0"));
    EXPECT_EQ(items.last().id, QStringLiteral("lib:K199"));
    EXPECT_EQ(composer->boundText(), QString());
    // Backspace removes the space, then the last chip whole.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    EXPECT_EQ(composer->tokenItems().size(), 199);
    // The last report to the listener must agree with the composer's own list after a chip is
    // deleted by key.
    EXPECT_EQ(tokenCalls.last().size(), 199);
}

TEST_F(ComposerFixture, TextTypedRightAfterAChipIsText)
{
    composer->insertToken(libraryChip(QStringLiteral("K"), QStringLiteral("Paper")), 0, 0);
    // Without the space the caret stands directly behind the chip, where typed text could take
    // over the chip's character format and be lost from the bound text.
    key(Qt::Key_Backspace); // the space
    type(QStringLiteral("xy"));
    EXPECT_EQ(composer->boundText(), QStringLiteral("xy"));
    EXPECT_EQ(composer->tokenItems().size(), 1);
    QTextCursor cursor(composer->document());
    // A cursor's format is that of the character before it, so position 2 reads the "x" at index 1
    // and not the chip at index 0.
    cursor.setPosition(2);
    EXPECT_FALSE(ChatTokenObject::isChipFormat(cursor.charFormat()));
    // Undo takes the typing back, then the chip; the chip list follows.
    composer->undo();
    composer->undo();
    composer->undo();
    EXPECT_TRUE(composer->tokenItems().isEmpty());
    // The listener must hear of a chip that undo took away, just as it does of one deleted by key.
    EXPECT_TRUE(tokenCalls.last().isEmpty());
}

TEST_F(ComposerFixture, OddLabelsAndIconsDrawWithoutTrouble)
{
    const QString rtl = QStringLiteral("\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD ").repeated(20);
    // A label and description of 5000 letters, an empty label and a long right-to-left one cover
    // the extremes of measuring and drawing.
    QList<ChatCompletionItem> items{skillChip(QStringLiteral("long"), QString(5000, u'w'), QString(5000, u'd')),
                                    skillChip(QStringLiteral("empty"), QString()),
                                    libraryChip(QStringLiteral("R"), rtl)};
    // One icon name that is not expected to be found and one left blank; both chips must still
    // draw.
    items[0].icon = QStringLiteral("no.such.icon");
    items[1].icon.clear();
    for (const ChatCompletionItem &item : items)
        composer->insertToken(item, characterCount(), 0);
    // Two of the three are skill chips, so insertToken() itself accepts a second skill. The
    // refusal tested above belongs to choosing from the popup.
    EXPECT_EQ(composer->tokenItems().size(), 3);
    // The width stops growing at a limit: 5000 letters give 193, and a chip with neither label nor
    // icon still gives 33.
    EXPECT_EQ(ChatTokenObject::cellSize(items.at(0)).width(), 193);
    EXPECT_EQ(ChatTokenObject::cellSize(items.at(1)).width(), 33);
    // Grabbing renders the widget into an image, which runs the drawing code without relying on
    // the screen.
    EXPECT_FALSE(composer->grab().isNull());

    // Clearing everything also removes the skill chips, which would otherwise keep "/" from
    // opening the popup.
    composer->selectAll();
    key(Qt::Key_Backspace);
    composer->setSlashItems(items);
    type(QStringLiteral("/"));
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->rowViews().size(), 3);
    EXPECT_FALSE(panel()->grab().isNull());
}

TEST_F(ComposerFixture, SlashListIsReadAgainEachTimeItOpens)
{
    QList<ChatCompletionItem> enabled{skillChip(QStringLiteral("summarize"), QStringLiteral("Summarize"))};
    // The source captures the list by reference, so the changes made to it below reach the
    // composer without setting anything again.
    composer->setSlashItemsSource([&] { return enabled; });
    type(QStringLiteral("/"));
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->rowViews().size(), 1);
    key(Qt::Key_Escape);
    // Escape left the "/" in the text, and a second one typed behind it would not open the popup.
    composer->selectAll();
    key(Qt::Key_Backspace);

    // A skill switched on in the settings while the tab stays open.
    enabled.append(skillChip(QStringLiteral("explain"), QStringLiteral("Explain")));
    type(QStringLiteral("/"));
    ASSERT_NE(panel(), nullptr);
    // The appended skill shows up, so the source was asked again instead of the first answer being
    // reused.
    EXPECT_EQ(panel()->rowViews().size(), 2);
    key(Qt::Key_Escape);
    composer->selectAll();
    key(Qt::Key_Backspace);

    // Every skill switched off: "/" is typed as text and opens nothing.
    enabled.clear();
    type(QStringLiteral("/"));
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(composer->toPlainText(), QStringLiteral("/"));
}

// --- Rows, mouse, many items ------------------------------------------------------------------

TEST_F(ComposerFixture, AlternatingKindsRepeatASectionTitle)
{
    // The library entry sits between two skills, so the kind changes at every row.
    composer->setSlashItems({skillChip(QStringLiteral("a"), QStringLiteral("A")),
                             libraryChip(QStringLiteral("K"), QStringLiteral("Paper")),
                             skillChip(QStringLiteral("b"), QStringLiteral("B"))});
    type(QStringLiteral("/"));
    ASSERT_NE(panel(), nullptr);
    // Titles follow the order of the items and are not merged by kind, which is why "Skills"
    // appears twice.
    EXPECT_EQ(panel()->sectionTitlesShown(),
              (QStringList{QStringLiteral("Skills"), QStringLiteral("Library"), QStringLiteral("Skills")}));
    // Three rows of 28, three titles of 22 and 20 more make 170.
    EXPECT_EQ(panel()->height(), 3 * 28 + 3 * 22 + 20);
    EXPECT_EQ(panel()->rowViews().size(), 3);
}

TEST_F(ComposerFixture, HoverHighlightsAndClickChooses)
{
    type(QStringLiteral("/"));
    ASSERT_NE(panel(), nullptr);
    const QList<QWidget *> rows = panel()->rowViews();
    ASSERT_EQ(rows.size(), 3);
    // The enter event is sent straight to the row, so the test does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(rows.at(2), &enter);
    EXPECT_EQ(panel()->selectedIndex(), 2);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(rows.at(2), &leave);
    EXPECT_EQ(panel()->selectedIndex(), 2); // leaving keeps it
    // The arrow keys go on from the hovered row, 2 to 1, so mouse and keyboard share one
    // highlight.
    key(Qt::Key_Up);
    EXPECT_EQ(panel()->selectedIndex(), 1);

    // A press dragged out and released outside chooses nothing.
    QTest::mousePress(rows.at(0), Qt::LeftButton, {}, QPoint(10, 10));
    // The position is relative to the row, which is 28 high, so a y of 200 lies well below it.
    QTest::mouseRelease(rows.at(0), Qt::LeftButton, {}, QPoint(10, 200));
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(composer->tokenItems().isEmpty());

    QTest::mouseClick(rows.at(0), Qt::LeftButton, {}, QPoint(10, 10));
    // Runs posted events and deferred deletes, so the checks see the state after the click has
    // been fully handled.
    settle();
    EXPECT_EQ(panel(), nullptr);
    ASSERT_EQ(composer->tokenItems().size(), 1);
    EXPECT_EQ(composer->tokenItems().first().id, QStringLiteral("skill:summarize"));
    EXPECT_EQ(characterCount(), 2);
}

TEST_F(ComposerFixture, ThirtySkillsScrollWithTheHighlight)
{
    // The first window's composer sits at y 500 and leaves no room for a popup 640 high. A taller
    // window with the composer at 800 does. Resetting the window also deletes the old composer,
    // and host() sets the pointer anew.
    window.reset();
    host(QSize(800, 900), QPoint(100, 800));
    QList<ChatCompletionItem> skills;
    for (int i = 0; i < 30; ++i)
        skills.append(skillChip(QStringLiteral("s%1").arg(i), QStringLiteral("Skill %1").arg(i)));
    composer->setSlashItems(skills);
    type(QStringLiteral("/"));
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->height(), 640);
    QScrollArea *scroll = panel()->scrollArea();
    // The content keeps its full height of 30 x 28 + 22 + 20 = 882, while the popup stops at 640
    // and scrolls the rest.
    EXPECT_EQ(scroll->widget()->height(), 882);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);

    key(Qt::Key_Up); // wraps to the last
    EXPECT_EQ(panel()->selectedIndex(), 29);
    // True only if the whole row lies inside the viewport: the row's corner is mapped to viewport
    // coordinates and its full rectangle must fit, so a row cut off at an edge fails.
    const auto visible = [&](int index) {
        QWidget *row = panel()->rowViews().at(index);
        const QRect inViewport(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
        return scroll->viewport()->rect().contains(inViewport);
    };
    EXPECT_TRUE(visible(29));
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    key(Qt::Key_Down); // and back to the first
    EXPECT_EQ(panel()->selectedIndex(), 0);
    // Wrapping back must scroll up again, not just move the highlight.
    EXPECT_TRUE(visible(0));
}

TEST_F(ComposerFixture, FiveHundredSkillsAndLongQueries)
{
    QList<ChatCompletionItem> skills;
    // The long descriptions make each filter pass read 500 texts of 5000 letters. They hold only
    // "d", so they cannot match the digit typed below.
    for (int i = 0; i < 500; ++i)
        skills.append(skillChip(QStringLiteral("s%1").arg(i), QStringLiteral("Skill %1").arg(i),
                                QString(5000, u'd')));
    composer->setSlashItems(skills);
    type(QStringLiteral("/"));
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->filtered().size(), 500);
    type(QStringLiteral("9"));
    // Below 500 there are 5 x 9 x 9 = 405 numbers without a 9, which leaves 95.
    EXPECT_EQ(panel()->filtered().size(), 95); // the numbers below 500 with a 9
    composer->insertPlainText(QString(10000, u'['));
    // The caret is already at the end of the text, so the key moves nothing, and the popup has to
    // stay open on its empty result.
    key(Qt::Key_Right); // a refilter with the long query
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(panel()->filtered().isEmpty());
}

// --- Dismissal -------------------------------------------------------------------------

struct DeactivationCase
{
    const char *name;
    // Receives the host window. The application case has no use for it.
    std::function<void(QWidget *window)> deactivate;
};

class ComposerDeactivation : public ComposerFixture, public ::testing::WithParamInterface<DeactivationCase>
{
};

TEST_P(ComposerDeactivation, ClosesThePopupAndReturnSendsAfterwards)
{
    type(QStringLiteral("/ex"));
    // A QPointer turns null when its object is deleted, which lets the test tell a panel that was
    // let go from one that is really gone.
    QPointer<ChatCompletionPanel> popup = panel();
    ASSERT_NE(popup, nullptr);
    GetParam().deactivate(window.get());
    // Checked before any event runs: the composer must forget the panel and the trigger at once,
    // even though the panel object may be deleted later.
    EXPECT_EQ(composer->completionPanel(), nullptr);
    EXPECT_FALSE(composer->triggerLocation().has_value());
    // Delivers the deferred delete, without which the null check below could come too early.
    settle();
    EXPECT_TRUE(popup.isNull());

    key(Qt::Key_Return);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(composer->boundText(), QStringLiteral("/ex"));
    // A new "/" opens a new popup.
    composer->moveCursor(QTextCursor::Start);
    // The caret is at the start with nothing before it, so the popup opens although "/ex" follows.
    // Only the text in front counts.
    QTest::keyClick(composer, '/');
    EXPECT_NE(composer->completionPanel(), nullptr);
}

// Both cases raise the signal or event by hand, so they give the same result whatever the desktop
// does with real window activation.
INSTANTIATE_TEST_SUITE_P(
    Keys, ComposerDeactivation,
    ::testing::Values(DeactivationCase{"Application",
                                       [](QWidget *) { emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive); }},
                      DeactivationCase{"Window",
                                       [](QWidget *window) {
                                           // The event goes to the window and not to the composer,
                                           // so the composer has to notice what happens to its
                                           // window.
                                           QEvent event(QEvent::WindowDeactivate);
                                           QCoreApplication::sendEvent(window, &event);
                                       }}),
    [](const ::testing::TestParamInfo<DeactivationCase> &info) { return std::string(info.param.name); });

TEST(ComposerWithoutWindow, TriggerStaysInertWithoutAPanel)
{
    // This test does without the fixture, so it must switch the animations off itself and on again
    // at its end for the tests that follow.
    setPopupAnimationsEnabled(false);
    // With no parent the composer is its own window, and there is no host around it to hold a
    // popup.
    ChatInputTextView composer;
    composer.setSlashItems(threeSkills());
    composer.show();
    QTest::keyClick(&composer, '/');
    EXPECT_EQ(composer.completionPanel(), nullptr);
    // The trigger is recorded even though no panel could be made, so code must not take a set
    // trigger to mean an open popup.
    EXPECT_EQ(composer.triggerLocation(), 0);
    int sends = 0;
    composer.setOnSend([&] { ++sends; });
    QTest::keyClick(&composer, Qt::Key_Return);
    // Return sends as usual, because it is the panel and not the trigger that takes over the key.
    EXPECT_EQ(sends, 1);
    // Dismissing has to work without a panel too and clear the trigger left behind.
    composer.dismissCompletion();
    EXPECT_FALSE(composer.triggerLocation().has_value());
    setPopupAnimationsEnabled(true);
}

} // namespace vesk::composer_keys_test

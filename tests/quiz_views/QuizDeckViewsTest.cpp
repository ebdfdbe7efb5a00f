// The inline quiz card with its badge and save feedback, and the deck
// carousel with its full-screen sheet.
#include "QuizCardViewsFixture.h"

#include "ui/VeskStyle.h"
#include "quiz/views/ChoiceQuizView.h"
#include "quiz/views/ClozeQuizView.h"
#include "quiz/views/FlashcardQuizView.h"
#include "quiz/views/InlineDeckView.h"
#include "quiz/views/InlineQuizView.h"
#include "quiz/views/MatchingQuizView.h"
#include "quiz/views/OcclusionQuizView.h"
#include "quiz/views/OrderingQuizView.h"
#include "quiz/views/QuizTile.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
// After <QTest>: waits that time out fail the test.
#include "support/QtWaits.h"

namespace quiz_card_views_test {

// The number goes into both sides, so cards of one deck differ and a recorded save can be matched
// to its card.
QuizContent flashcard(int n)
{
    return FlashcardContent{QStringLiteral("Front %1").arg(n), QStringLiteral("Back %1").arg(n)};
}

QuizContent cardOf(QuizType type)
{
    // No default label, so compilers that check enum switches can point out a type added later
    // without a sample card here.
    switch (type) {
    case QuizType::cloze: return ClozeContent{QStringLiteral("A {{c1::gap}}."), QStringLiteral("hint")};
    case QuizType::choice:
        return ChoiceContent{QStringLiteral("Q"), {QStringLiteral("a"), QStringLiteral("b")}, 0, std::nullopt};
    case QuizType::flashcard: return flashcard(1);
    case QuizType::occlusion: return OcclusionContent{QStringLiteral("/nonexistent.png"), {}, {}};
    case QuizType::matching: return MatchingContent{{{QStringLiteral("l"), QStringLiteral("r")}}};
    case QuizType::ordering: return OrderingContent{QStringLiteral("P"), {QStringLiteral("x"), QStringLiteral("y")}};
    }
    return {};
}

// Records each save and answers from a script (true once the script ends).
struct ScriptedSaver
{
    QList<bool> answers;
    QList<QuizContent> calls;
    // The lambda captures this, so the saver must stay in place, uncopied and alive, for as long
    // as a view may call it.
    QuizCardSaveCallback callback()
    {
        return [this](const QuizContent &content) {
            calls.append(content);
            // The call is already appended, so its own index is size() - 1. With two answers, the
            // second call reads answers.at(1) and the third is past the end and gives true.
            return calls.size() <= answers.size() ? answers.at(calls.size() - 1) : true;
        };
    }
};

// --- badge and card view by type

struct TypeCase
{
    // Becomes part of the test's name through CaseName, so it must be unique in its table and hold
    // only letters, digits and underscores, as GoogleTest demands.
    std::string name;
    QuizType type;
    const char *label;
    const char *symbol;
    // Fully qualified, since className() includes the namespace.
    const char *viewClass;
};

using InlineTypeTable = QuizCardViewsTable<TypeCase>;

TEST_P(InlineTypeTable, BadgeAndCardViewFollowTheType)
{
    const TypeCase &c = GetParam();
    ScriptedSaver saver;
    InlineQuizView view(cardOf(c.type), saver.callback(), false);
    ASSERT_NE(view.badge(), nullptr);
    EXPECT_EQ(QuizTypeBadge::label(c.type), QString::fromLatin1(c.label));
    EXPECT_EQ(QuizTypeBadge::symbolName(c.type), QString::fromLatin1(c.symbol));
    EXPECT_EQ(view.badge()->color(), quizAccent(c.type));
    // Fill and outline use the same accent at different strengths, 0.12 inside the badge and 0.18
    // around the card.
    EXPECT_EQ(view.badge()->fill(), withOpacity(quizAccent(c.type), 0.12));
    EXPECT_EQ(view.outlineColor(), withOpacity(quizAccent(c.type), 0.18));
    EXPECT_EQ(view.saveColor(), quizAccent(c.type));
    // Both sides are C strings, so EXPECT_STREQ compares their characters; EXPECT_EQ would compare
    // addresses.
    EXPECT_STREQ(view.cardView()->metaObject()->className(), c.viewClass);
}

INSTANTIATE_TEST_SUITE_P(
    Types, InlineTypeTable,
    ::testing::Values(TypeCase{"Cloze", QuizType::cloze, "Cloze", "text.redaction", "vesk::ClozeQuizView"},
                      TypeCase{"Choice", QuizType::choice, "Choice", "checklist", "vesk::ChoiceQuizView"},
                      TypeCase{"Flashcard", QuizType::flashcard, "Flashcard", "rectangle.on.rectangle.angled",
                               "vesk::FlashcardQuizView"},
                      TypeCase{"Occlusion", QuizType::occlusion, "Occlusion", "eye.slash", "vesk::OcclusionQuizView"},
                      TypeCase{"Matching", QuizType::matching, "Matching", "arrow.left.arrow.right",
                               "vesk::MatchingQuizView"},
                      TypeCase{"Ordering", QuizType::ordering, "Ordering", "list.number", "vesk::OrderingQuizView"}),
    CaseName{});

TEST_F(QuizCardViewsFixture, TypeColoursAreTheAccentsOfTheTypes)
{
    const QColor ordering = quizAccent(QuizType::ordering);
    // A tolerance of 0.002 just covers rounding to 8 bits per channel, which is off by at most
    // 1/510, about 0.00196.
    EXPECT_NEAR(ordering.redF(), 0.58, 0.002);
    EXPECT_NEAR(ordering.greenF(), 0.40, 0.002);
    EXPECT_NEAR(ordering.blueF(), 0.92, 0.002);
    const QColor matching = quizAccent(QuizType::matching);
    EXPECT_NEAR(matching.redF(), 0.91, 0.002);
    EXPECT_NEAR(matching.greenF(), 0.39, 0.002);
    EXPECT_NEAR(matching.blueF(), 0.62, 0.002);
}

struct ChromeCase
{
    std::string name;
    // Whether a save callback is passed. A callback alone does not bring the save button: a
    // chromeless view leaves it out even then.
    bool callback;
    bool chromeless;
    bool badge;
    bool save;
};

using InlineChromeTable = QuizCardViewsTable<ChromeCase>;

TEST_P(InlineChromeTable, ShowsTheFrameOnlyWhenNotChromeless)
{
    const ChromeCase &c = GetParam();
    ScriptedSaver saver;
    InlineQuizView view(flashcard(1), c.callback ? saver.callback() : QuizCardSaveCallback{}, c.chromeless);
    EXPECT_EQ(view.badge() != nullptr, c.badge);
    EXPECT_EQ(view.saveButton() != nullptr, c.save);
    // The divider belongs to the save button, so the two must appear and vanish together.
    EXPECT_EQ(view.divider() != nullptr, c.save);
    EXPECT_NE(view.cardView(), nullptr);
    const QMargins margins = view.layout()->contentsMargins();
    // A default QMargins is zero on all sides: without chrome the card fills the view, and
    // whatever hosts it supplies the spacing.
    EXPECT_EQ(margins, c.chromeless ? QMargins() : QMargins(14, 14, 14, 14));
}

// Covers the four combinations of the two flags; only a callback with chrome gives a save button.
INSTANTIATE_TEST_SUITE_P(Cases, InlineChromeTable,
                         ::testing::Values(ChromeCase{"NoCallbackNoSaveButton", false, false, true, false},
                                           ChromeCase{"WithCallback", true, false, true, true},
                                           ChromeCase{"ChromelessWithCallback", true, true, false, false},
                                           ChromeCase{"ChromelessWithout", false, true, false, false}),
                         CaseName{});

struct FeedbackCase
{
    std::string name;
    QList<bool> answers;
    // In ascending order and no later than the last time in labelAt; a later click would never be
    // made, and the final count of calls would not match.
    QList<int> clickAt;                     // ms
    QList<QPair<int, QString>> labelAt;     // ms, the label then
};

using InlineFeedbackTable = QuizCardViewsTable<FeedbackCase>;

// Replays clicks and label checks on one hand-run clock. Each reset is due 1500 ms after its own
// click, so overlapping saves leave several resets waiting at once.
TEST_P(InlineFeedbackTable, ShowsEachSaveFor1500ms)
{
    const FeedbackCase &c = GetParam();
    ScriptedSaver saver{c.answers, {}};
    InlineQuizView view(flashcard(1), saver.callback(), false);
    ASSERT_NE(view.saveButton(), nullptr);
    QList<int> clicks = c.clickAt;
    for (const auto &[at, label] : c.labelAt) {
        // Clicks due at or before the check come first, so a click at 0 already counts for a check
        // at 0.
        while (!clicks.isEmpty() && clicks.first() <= at) {
            // advance() takes a distance, not a time, hence the subtraction. In a case with clicks
            // at 0 and 500 and a check at 600, the clock moves by 0, 500 and 100.
            delays.advance(int(clicks.first() - delays.now()));
            view.saveButton()->click();
            clicks.removeFirst();
        }
        delays.advance(int(at - delays.now()));
        SCOPED_TRACE(at);
        EXPECT_EQ(view.saveText(), label);
        EXPECT_EQ(view.saveButton()->text(), label);
    }
    // A click while feedback is still showing must save again, not be swallowed.
    EXPECT_EQ(saver.calls.size(), c.clickAt.size());
}

// The last two rows overlap. With two successes, the first reset at 1500 already clears the label,
// though the second click came at 500. With a success and then a failure, the failure stays hidden
// behind "Saved to Deck" until 1500, and then shows until its own reset at 2000.
INSTANTIATE_TEST_SUITE_P(
    Cases, InlineFeedbackTable,
    ::testing::Values(
        FeedbackCase{"Saved", {true}, {0},
                     {{0, "Saved to Deck"}, {1499, "Saved to Deck"}, {1500, "Save to Deck"}}},
        FeedbackCase{"Failed", {false}, {0},
                     {{0, "Save Failed"}, {1499, "Save Failed"}, {1500, "Save to Deck"}}},
        FeedbackCase{"TwoClicksResetWithTheFirst", {true, true}, {0, 500},
                     {{600, "Saved to Deck"}, {1500, "Save to Deck"}, {2000, "Save to Deck"}}},
        FeedbackCase{"SavedWinsOverALaterFailure", {true, false}, {0, 500},
                     {{600, "Saved to Deck"}, {1500, "Save Failed"}, {2000, "Save to Deck"}}}),
    CaseName{});

TEST_F(QuizCardViewsFixture, InlineSaveLooksAndATimerOutlivingItsView)
{
    ScriptedSaver saver{{true, false}, {}};
    auto view = std::make_unique<InlineQuizView>(cardOf(QuizType::ordering), saver.callback(), false);
    EXPECT_EQ(view->saveSymbol(), QStringLiteral("square.and.arrow.down"));
    view->saveToDeck();
    EXPECT_EQ(view->saveSymbol(), QStringLiteral("checkmark"));
    EXPECT_EQ(view->saveColor(), style::systemGreen());
    // Lets the first save's feedback end; otherwise it would still cover the failure that follows.
    delays.advance(1500);
    view->saveToDeck();
    EXPECT_EQ(view->saveSymbol(), QStringLiteral("exclamationmark.triangle"));
    EXPECT_EQ(view->saveColor(), style::systemRed());
    EXPECT_EQ(saver.calls, (QList<QuizContent>{cardOf(QuizType::ordering), cardOf(QuizType::ordering)}));
    // Destroys the view with its second reset still queued. The clock holds the view in a
    // QPointer, which is now null, so the task is dropped without being run.
    view.reset();
    delays.advance(1500); // the pending reset finds no view
}

// --- deck

QuizDeck deckOf(int count, const QString &title = QStringLiteral("Cells"))
{
    QuizDeck deck;
    deck.title = title;
    // Cards 1, 4, 7 and so on are choice cards and the rest flashcards, so moving from card 0 to
    // card 1 also changes the accent colour.
    for (int i = 0; i < count; ++i)
        deck.cards.append(i % 3 == 1 ? cardOf(QuizType::choice) : flashcard(i));
    return deck;
}

// One deck, callback and embedding, with the controls that must result. The navigation row is
// there if it has something to hold, paging or saving, and the bottom padding is 4 with the row
// and 14 without it.
struct DeckShapeCase
{
    std::string name;
    int cards;
    bool callback;
    // True for the deck inside the full-screen sheet, which offers no button to expand again.
    bool embedded;
    bool dots;
    bool nav;
    bool paging; // previous, counter, next
    bool save;
    bool saveAll;
    int bottomPadding;
};

using DeckShapeTable = QuizCardViewsTable<DeckShapeCase>;

TEST_P(DeckShapeTable, ShowsOnlyTheControlsItsDeckAndCallbackCallFor)
{
    const DeckShapeCase &c = GetParam();
    ScriptedSaver saver;
    InlineDeckView view(deckOf(c.cards), c.callback ? saver.callback() : QuizCardSaveCallback{}, c.embedded);
    // The view is never shown, so isVisible() would be false for all its children. isHidden()
    // tells whether a control itself was hidden.
    EXPECT_EQ(!view.dots()->isHidden(), c.dots);
    EXPECT_EQ(!view.navigationRow()->isHidden(), c.nav);
    EXPECT_EQ(!view.previousButton()->isHidden(), c.paging);
    EXPECT_EQ(!view.counterLabel()->isHidden(), c.paging);
    EXPECT_EQ(!view.nextButton()->isHidden(), c.paging);
    EXPECT_EQ(!view.saveButton()->isHidden(), c.save);
    EXPECT_EQ(!view.saveAllButton()->isHidden(), c.saveAll);
    EXPECT_EQ(!view.expandButton()->isHidden(), !c.embedded);
    EXPECT_EQ(view.cardArea()->bottomPadding(), c.bottomPadding);
    // Cards behind the shown one need a second card in the deck.
    EXPECT_EQ(view.cardArea()->hasPlaceholders(), c.cards >= 2);
    EXPECT_EQ(view.badge() != nullptr, c.cards > 0);
    EXPECT_EQ(view.currentCardView() != nullptr, c.cards > 0);
    if (c.cards > 0)
        EXPECT_TRUE(view.currentCardView()->isChromeless());
    // The card area keeps 16:9.
    EXPECT_EQ(view.cardArea()->heightForWidth(16 * 30 + 28), 9 * 30 + c.bottomPadding);
}

// An empty deck with a callback still shows the save button but has no paging. Save all needs both
// a callback and more than one card.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeckShapeTable,
    ::testing::Values(DeckShapeCase{"EmptyDeck", 0, true, false, false, true, false, true, false, 4},
                      DeckShapeCase{"OneCardNoCallback", 1, false, false, false, false, false, false, false, 14},
                      DeckShapeCase{"OneCardWithCallback", 1, true, false, false, true, false, true, false, 4},
                      DeckShapeCase{"FiveCards", 5, true, false, true, true, true, true, true, 4},
                      DeckShapeCase{"LibraryChatHasNoSaveControls", 5, false, false, true, true, true, false, false, 4},
                      DeckShapeCase{"InTheSheet", 3, true, true, true, true, true, true, true, 4}),
    CaseName{});

// One action on a deck that already stands at start. index and navDirection are the values
// expected afterwards.
struct PagingCase
{
    std::string name;
    int cards;
    int start;
    // "dot:<i>", "next", "previous", "drag:<dx>", "key:right", "key:left"
    QString action;
    int index;
    // 1 for forward, -1 for back. An action that changes no page leaves it alone, so those rows
    // expect the 1 left from reaching start.
    int navDirection;
};

using DeckPagingTable = QuizCardViewsTable<PagingCase>;

TEST_P(DeckPagingTable, PagesWithinTheDeckOnly)
{
    const PagingCase &c = GetParam();
    InlineDeckView view(deckOf(c.cards), {}, false);
    view.resize(560, 420);
    view.goTo(c.start);
    // Kept to show that a refused action leaves the same card view in place instead of building an
    // equal one.
    QWidget *before = view.currentCardView();
    // The part after the colon: "drag:-41" gives "-41", while "next" has none and gives an empty
    // string.
    const QString arg = c.action.section(u':', 1);
    if (c.action.startsWith(u"dot"))
        emit view.dots()->dotClicked(arg.toInt());
    else if (c.action == u"next")
        view.nextButton()->click();
    else if (c.action == u"previous")
        view.previousButton()->click();
    else if (c.action.startsWith(u"drag"))
        view.endDrag(arg.toDouble());
    else {
        // Sent to the card view, where a key press would arrive if the card had the focus. The
        // arrow keys must not page the deck from there.
        QKeyEvent press(QEvent::KeyPress, arg == u"right" ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(view.currentCardView() ? static_cast<QWidget *>(view.currentCardView()) : &view,
                                &press);
    }
    EXPECT_EQ(view.currentIndex(), c.index);
    EXPECT_EQ(view.navDirection(), c.navDirection);
    // The pointer is compared only when the page stayed. After a real change the counter is
    // checked instead, counting from one: index 2 of 5 reads "3 / 5".
    if (c.index == c.start)
        EXPECT_EQ(view.currentCardView(), before) << "no page change, no new card view";
    else
        EXPECT_EQ(view.counterLabel()->text(), QStringLiteral("%1 / %2").arg(c.index + 1).arg(c.cards));
    EXPECT_EQ(view.stripColor(), view.deckAccent()); // the strip follows the shown card's type
    // At either end the button that would leave the deck is disabled, in step with the index.
    EXPECT_EQ(view.previousButton()->isEnabled(), view.currentIndex() > 0);
    EXPECT_EQ(view.nextButton()->isEnabled(), view.currentIndex() < c.cards - 1);
}

// A drag must go beyond 40 pixels: -41 pages on, -40 does not. The sign is that of the finger's
// way, so moving left goes forward. Drags at the ends stay put, and dot 9 in a deck of three lands
// on index 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeckPagingTable,
    ::testing::Values(PagingCase{"DotOfTheShownCard", 4, 0, "dot:0", 0, 1},
                      PagingCase{"ThirdToFirstGoesBack", 4, 2, "dot:0", 0, -1},
                      PagingCase{"Next", 5, 1, "next", 2, 1},
                      PagingCase{"PreviousAtTheFirst", 5, 0, "previous", 0, 1},
                      PagingCase{"NextAtTheLast", 5, 4, "next", 4, 1},
                      PagingCase{"DragLeftPagesOn", 5, 1, "drag:-41", 2, 1},
                      PagingCase{"DragRightPagesBack", 5, 1, "drag:41", 0, -1},
                      PagingCase{"DragOfExactlyMinus40", 5, 1, "drag:-40", 1, 1},
                      PagingCase{"DragOfExactly40", 5, 1, "drag:40", 1, 1},
                      PagingCase{"DragRightAtTheFirst", 5, 0, "drag:120", 0, 1},
                      PagingCase{"DragLeftAtTheLast", 5, 4, "drag:-120", 4, 1},
                      PagingCase{"NoKeyPages", 5, 1, "key:right", 1, 1},
                      PagingCase{"DotBeyondTheEndClamps", 3, 0, "dot:9", 2, 1}),
    CaseName{});

TEST_F(QuizCardViewsFixture, ADragOnTheCardPagesAndIsNoClickOnIt)
{
    QuizDeck deck;
    // The choice card comes first because its rows react to a click, which lets the test tell a
    // click from a drag.
    deck.cards = {cardOf(QuizType::choice), flashcard(2), flashcard(3)};
    InlineDeckView view(deck, {}, false);
    view.resize(600, 460);
    view.show();
    // The rows need their final geometry before a press can be aimed at one.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *choice = qobject_cast<ChoiceQuizView *>(view.currentCardView()->cardView());
    ASSERT_NE(choice, nullptr);
    QWidget *row = choice->rows().at(1);
    const QPoint start = row->rect().center();
    // Delivers events straight to the row, not to the deck, so the deck has to notice a drag that
    // begins on a widget inside its card. A move carries no button of its own but keeps the left
    // one in the held set.
    auto send = [row](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(row->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(row, &e);
    };
    // A short movement is a click.
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(-10, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(-10, 0), Qt::LeftButton, Qt::NoButton);
    // Ten pixels is under the drag distance, so the row takes the click and the deck stays.
    EXPECT_EQ(choice->selectedIndex(), 1);
    EXPECT_EQ(view.currentIndex(), 0);
    // A long one to the left is a drag to the next card.
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(-30, 2), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(-60, 4), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(-60, 4), Qt::LeftButton, Qt::NoButton);
    // From here on choice and row must not be used: paging swaps the card view and the old one is
    // deleted.
    EXPECT_EQ(view.currentIndex(), 1);
    // A click on a dot pages to its card.
    QTest::mouseClick(view.dots(), Qt::LeftButton, {}, view.dots()->dotRect(2).center().toPoint());
    EXPECT_EQ(view.currentIndex(), 2);
    QTest::mouseClick(view.dots(), Qt::LeftButton, {}, view.dots()->dotRect(0).center().toPoint());
    EXPECT_EQ(view.currentIndex(), 0);
    // From card 2 to card 0 is a step back, however many cards are passed.
    EXPECT_EQ(view.navDirection(), -1);
}

struct PlaceholderCase
{
    std::string name;
    int cards;
    int index;
    // Expected opacity of the first and second card behind. Each shows at 0.6 if index plus depth
    // is still inside the deck: at index 3 of 5, 3 + 1 = 4 exists, but 3 + 2 = 5 does not.
    qreal depth1;
    qreal depth2;
};

using DeckPlaceholderTable = QuizCardViewsTable<PlaceholderCase>;

TEST_P(DeckPlaceholderTable, ShowsACardBehindOnlyWhenOneExists)
{
    const PlaceholderCase &c = GetParam();
    InlineDeckView view(deckOf(c.cards), {}, false);
    view.goTo(c.index);
    EXPECT_EQ(view.cardArea()->placeholderOpacity(1), c.depth1);
    EXPECT_EQ(view.cardArea()->placeholderOpacity(2), c.depth2);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeckPlaceholderTable,
                         ::testing::Values(PlaceholderCase{"First", 5, 0, 0.6, 0.6},
                                           PlaceholderCase{"SecondToLast", 5, 3, 0.6, 0},
                                           PlaceholderCase{"Last", 5, 4, 0, 0},
                                           PlaceholderCase{"OneCard", 1, 0, 0, 0}),
                         CaseName{});

TEST_F(QuizCardViewsFixture, SavingACardPopsItsIconAndMarksItsDot)
{
    // The first save fails and the second succeeds, so both outcomes are seen on the same card.
    ScriptedSaver saver{{false, true}, {}};
    InlineDeckView view(deckOf(3), saver.callback(), false);
    view.saveCurrentCard(); // false: silent, still enabled
    EXPECT_TRUE(view.savedIndices().isEmpty());
    EXPECT_TRUE(view.saveButton()->isEnabled());
    EXPECT_EQ(view.saveButton()->text(), QStringLiteral("Save"));
    view.saveButton()->click();
    EXPECT_EQ(view.savedIndices(), QSet<int>{0});
    EXPECT_TRUE(view.savePop());
    EXPECT_EQ(view.saveButton()->symbolScale(), 1.3);
    // The pop lasts 250 ms: still on at 249, over one millisecond later.
    delays.advance(249);
    EXPECT_TRUE(view.savePop());
    delays.advance(1);
    EXPECT_FALSE(view.savePop());
    EXPECT_EQ(view.saveButton()->symbolScale(), 1.0);
    view.next();
    // Three looks for dots: saved is the accent at 0.55, shown is the full accent, and the rest
    // are a faint primary. Card 1 is a choice card, so deckAccent() is now the choice colour, and
    // the saved dot of flashcard 0 takes it too.
    EXPECT_EQ(view.dots()->dotColor(0), withOpacity(view.deckAccent(), 0.55));
    EXPECT_EQ(view.dots()->dotColor(1), view.deckAccent());
    EXPECT_EQ(view.dots()->dotColor(2), style::primary(0.15));
    view.previous();
    EXPECT_EQ(view.saveButton()->text(), QStringLiteral("Saved"));
    EXPECT_EQ(view.saveButton()->symbol(), QStringLiteral("bookmark.fill"));
    EXPECT_FALSE(view.saveButton()->isEnabled());
    // Tried by method and by click, since the disabled button stops only the click; the method has
    // to refuse by itself.
    view.saveCurrentCard();
    view.saveButton()->click();
    EXPECT_EQ(saver.calls.size(), 2); // never again for a saved card
}

// The script runs across two presses. The first saves cards 0, 2 and 3 and fails on card 1,
// carrying on past the failure; the second asks for card 1 alone and gets the fifth answer, false.
TEST_F(QuizCardViewsFixture, SaveAllSkipsSavedCardsAndShowsAFailureFor1500ms)
{
    ScriptedSaver saver{{true, false, true, true, false}, {}};
    InlineDeckView view(deckOf(4), saver.callback(), false);
    view.goTo(2);
    view.saveAllButton()->click();
    EXPECT_EQ(view.savedIndices(), (QSet<int>{0, 2, 3}));
    EXPECT_EQ(view.currentIndex(), 2); // the shown card stays
    EXPECT_TRUE(view.saveAllFailed());
    EXPECT_EQ(view.saveAllButton()->text(), QStringLiteral("Save Failed"));
    EXPECT_EQ(view.saveAllButton()->color(), style::systemRed());
    delays.advance(1000);
    view.saveAllCards(); // fails again: only the second card is tried
    EXPECT_EQ(saver.calls.size(), 5);
    EXPECT_EQ(saver.calls.last(), deckOf(4).cards.at(1));
    // The clock reaches 1500, where the first press's reset ends the failure notice, although the
    // second press failed only 500 ms earlier.
    delays.advance(500); // the first press's reset still runs at its time
    EXPECT_FALSE(view.saveAllFailed());
    EXPECT_EQ(view.saveAllButton()->text(), QStringLiteral("Save all"));
    // The sixth call lies past the five scripted answers, so it succeeds and completes the set.
    view.saveAllCards(); // the script is over: true
    EXPECT_EQ(view.savedIndices(), (QSet<int>{0, 1, 2, 3}));
    view.saveAllCards(); // all saved: no call, no failure
    EXPECT_EQ(saver.calls.size(), 6);
    EXPECT_FALSE(view.saveAllFailed());
}

TEST_F(QuizCardViewsFixture, TheSheetSharesSavedMarksBothWaysAndEscapeClosesIt)
{
    QWidget window;
    window.resize(700, 600);
    ScriptedSaver saver;
    // The window is the parent and deletes the view, so the raw pointer needs no delete of its
    // own.
    auto *view = new InlineDeckView(deckOf(3, QString()), saver.callback(), false, &window);
    view->resize(600, 460);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // An empty title hides the inline label, while the sheet falls back to "Flashcards".
    EXPECT_TRUE(view->titleLabel()->isHidden());
    view->saveCurrentCard();
    QTest::mouseClick(qobject_cast<QWidget *>(view->expandButton()), Qt::LeftButton);
    ASSERT_TRUE(view->isFullScreen());
    FullScreenDeckView *sheet = view->fullScreenView();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isModal());
    EXPECT_EQ(sheet->minimumSize(), QSize(820, 640));
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Flashcards"));
    // The sheet holds a second InlineDeckView with a page of its own; only the saved marks are
    // common to both.
    InlineDeckView *inSheet = sheet->deckView();
    EXPECT_TRUE(inSheet->expandButton()->isHidden());
    EXPECT_EQ(inSheet->currentIndex(), 0);
    // Saved inline: not offered again in the sheet.
    EXPECT_EQ(inSheet->saveButton()->text(), QStringLiteral("Saved"));
    EXPECT_FALSE(inSheet->saveButton()->isEnabled());
    // Must be refused because of the mark carried over from the inline deck, so the saver still
    // has one call.
    inSheet->saveCurrentCard();
    EXPECT_EQ(saver.calls.size(), 1);
    // Saved in the sheet: marked inline too.
    inSheet->next();
    inSheet->saveCurrentCard();
    EXPECT_EQ(view->savedIndices(), (QSet<int>{0, 1}));
    // The inline deck still shows card 0, so its dot for card 1 gets the dimmed look of a saved
    // card that is not shown.
    EXPECT_EQ(view->dots()->dotColor(1), withOpacity(view->deckAccent(), 0.55));
    // Waits for the sheet to be on screen, so that Escape reaches a dialog that is open.
    QTRY_VERIFY(sheet->isVisible());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(view->isFullScreen());
    EXPECT_EQ(view->currentIndex(), 0); // the inline deck kept its place
}

TEST_F(QuizCardViewsFixture, TheLibraryChatsSheetHasNoSaveControlsEither)
{
    QWidget window;
    // The empty callback must carry over into the sheet; otherwise saving would be offered there
    // with nothing to call.
    auto *view = new InlineDeckView(deckOf(3), {}, false, &window);
    view->openFullScreen();
    ASSERT_NE(view->fullScreenView(), nullptr);
    InlineDeckView *inSheet = view->fullScreenView()->deckView();
    EXPECT_TRUE(inSheet->saveButton()->isHidden());
    EXPECT_TRUE(inSheet->saveAllButton()->isHidden());
    // With a title set, the sheet shows it instead of the fallback.
    EXPECT_EQ(view->fullScreenView()->titleLabel()->text(), QStringLiteral("Cells"));
    view->fullScreenView()->doneButton()->click();
    EXPECT_FALSE(view->isFullScreen());
}

TEST_F(QuizCardViewsFixture, ALargeDeckBuildsOnlyTheShownCard)
{
    InlineDeckView view(deckOf(200), {}, false);
    view.goTo(199);
    // Widgets discarded with deleteLater() live on until the event loop gets to them, and no loop
    // runs here. Without this flush, the card view replaced by goTo() could still be found and
    // counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.findChildren<InlineQuizView *>().size(), 1);
    EXPECT_EQ(view.counterLabel()->text(), QStringLiteral("200 / 200"));
    // An index below zero clamps to the first card, as one past the end clamps to the last.
    view.goTo(-5);
    EXPECT_EQ(view.currentIndex(), 0);
}

TEST_F(QuizCardViewsFixture, ADeckGoneBeforeItsTimersRunIsNotTouched)
{
    ScriptedSaver saver{{true, false}, {}};
    auto view = std::make_unique<InlineDeckView>(deckOf(2), saver.callback(), false);
    // Queues two tasks: the end of the icon's pop after 250 ms, and, because card 1 then fails in
    // saveAllCards(), the end of the failure notice after 1500 ms.
    view->saveCurrentCard();
    view->saveAllCards();
    EXPECT_EQ(delays.pending(), 2u);
    view.reset();
    // 2000 ms passes both due times. Tasks of a destroyed view stay queued until then, so
    // pending() drops to 0 only now.
    delays.advance(2000);
    EXPECT_EQ(delays.pending(), 0u);
}

} // namespace quiz_card_views_test

/*
 * Drives the review screen over a real card model and card database, by key presses and button
 * clicks, and compares what it shows with the model's state and the stored rows. A usual test adds
 * cards, makes a model, calls startReview, then builds the screen and repeats reveal and rate;
 * digits rate only after the reveal. A rating goes from the screen through the model into
 * quiz_review_log, and the model's new position comes back as counter, progress bar and face.
 * Parameterised tests cover the ways past a leech notice and the choice of two or four rating
 * buttons.
 */
#include "QuizReviewFixture.h"

#include "platform/db/FaultInjector.h"
#include "quiz/views/QuizCardFaceView.h"
#include "quiz/views/QuizCardReviewView.h"
#include "quiz/views/QuizReviewControls.h"

#include <QLabel>
#include <QTest>
// After <QTest>: waits that time out fail the test.
#include "support/QtWaits.h"

using namespace quiz_review_test;

namespace quiz_review_view_test {

// The host owns the screen and outlives the tests' local models, so a model is destroyed while its
// screen still exists.
class ReviewScreen : public QuizReviewFixture
{
protected:
    // The screen inside a parent that records the keys it passes on.
    QuizCardReviewView *screen(QuizCardsViewModel *vm, std::function<void()> onDismiss = {})
    {
        // A second call replaces the host and deletes the earlier screen with it, so pointers from
        // the earlier call are dead and the recorded keys start empty.
        host = std::make_unique<KeyRecorder>();
        host->resize(900, 700);
        auto *view = new QuizCardReviewView(vm, std::move(onDismiss), host.get(), prefs.get());
        view->resize(host->size());
        host->show();
        return view;
    }

    // Takes the buttons in list order whether shown or hidden, so it tells which row is built, not
    // whether it is visible.
    static QStringList titles(const QuizCardReviewView &view)
    {
        QStringList out;
        for (QuizRatingButton *b : view.ratingButtons())
            out << b->text();
        return out;
    }
    static void key(QuizCardReviewView *view, Qt::Key k, const QString &text = {})
    {
        QTest::keyClick(view, k, Qt::NoModifier);
        Q_UNUSED(text);
    }
    // The char overload turns '2' into Qt::Key_2, which is what the host records if the screen
    // leaves the key unhandled.
    static void digit(QuizCardReviewView *view, char d) { QTest::keyClick(view, d); }

    // Ratings of the review log, in order.
    QList<qint64> loggedRatings()
    {
        // Ratings given within one test may share a reviewed_at; rowid then keeps them in the
        // order they were written.
        return queue().read([&](db::Database &db) {
            QList<qint64> out;
            for (const QuizReviewLogRecord &r : db.fetchAll<QuizReviewLogRecord>(
                     QStringLiteral("SELECT * FROM quiz_review_log ORDER BY reviewed_at, rowid")))
                out << r.rating;
            return out;
        });
    }

    std::unique_ptr<KeyRecorder> host;
};

TEST_F(ReviewScreen, CounterCountsTheCardOnScreenAndTheBarTheCardsDone)
{
    for (int i = 1; i <= 10; ++i)
        addCard(flash(QStringLiteral("C%1").arg(i)), i);
    auto vm = model();
    vm->startReview();
    QuizCardReviewView *view = screen(vm.get());
    EXPECT_EQ(view->counterLabel()->text(), QStringLiteral("1 / 10"));
    EXPECT_EQ(view->progressBar()->fraction(), 0.0);
    // Nine cards rated leave the tenth on screen: the counter says 10 of 10, while the bar holds 9
    // / 10 = 0.9.
    for (int i = 0; i < 9; ++i) {
        key(view, Qt::Key_Space);
        digit(view, '2');
    }
    EXPECT_EQ(currentFront(*vm), QStringLiteral("C10"));
    EXPECT_EQ(view->counterLabel()->text(), QStringLiteral("10 / 10"));
    EXPECT_DOUBLE_EQ(view->progressBar()->fraction(), 0.9);
    EXPECT_NEAR(view->progressBar()->fillWidth(), view->progressBar()->width() * 0.9, 0.01);
}

TEST_F(ReviewScreen, SpaceRevealsOnceThenPassesOnAndEscapeEndsFirstThenDismisses)
{
    addCard(flash(QStringLiteral("C1")), 1);
    auto vm = model();
    vm->startReview();
    QStringList order;
    // The callback notes whether the model is still reviewing when it runs, so the order of ending
    // and dismissing can be read off afterwards.
    QuizCardReviewView *view = screen(vm.get(), [&] { order << (vm->isReviewing() ? "dismiss while reviewing" : "dismiss"); });
    ASSERT_FALSE(view->isRevealed());
    // isVisibleTo(view) asks about the button's state inside the screen and does not depend on the
    // window being shown.
    EXPECT_TRUE(view->showAnswerButton()->isVisibleTo(view));

    key(view, Qt::Key_Space);
    EXPECT_TRUE(view->isRevealed());
    EXPECT_TRUE(host->keys.isEmpty()) << "consumed";
    EXPECT_FALSE(view->showAnswerButton()->isVisibleTo(view));
    EXPECT_EQ(titles(*view), (QStringList{"Forget", "Remember"}));

    // With the answer already shown the screen ignores Space, and Qt hands an ignored key event to
    // the parent, where the recorder sees it.
    key(view, Qt::Key_Space);
    EXPECT_EQ(host->keys, QList<int>{Qt::Key_Space}) << "passed on";
    EXPECT_TRUE(view->isRevealed());

    key(view, Qt::Key_Escape);
    EXPECT_FALSE(vm->isReviewing());
    EXPECT_EQ(order, QStringList{"dismiss"});
    EXPECT_EQ(host->keys, QList<int>{Qt::Key_Space}) << "Escape is handled";
    EXPECT_TRUE(view->showsCompletion());
}

TEST_F(ReviewScreen, TheShowAnswerButtonRevealsAndTheRootTakesTheFocus)
{
    addCard(flash(QStringLiteral("C1")), 1);
    auto vm = model();
    vm->startReview();
    QuizCardReviewView *view = screen(vm.get());
    // Keyboard focus needs an active window, and activation can arrive later from the window
    // system, hence the wait.
    host->activateWindow();
    QTRY_VERIFY(view->hasFocus());
    view->showAnswerButton()->click();
    EXPECT_TRUE(view->isRevealed());
    EXPECT_TRUE(view->face()->visibleTexts().contains(QStringLiteral("C1 back")));
}

TEST_F(ReviewScreen, TheCardAfterAChoicePickStartsFaceDown)
{
    addCard(ChoiceContent{QStringLiteral("Capital of France?"), {"Rome", "Paris", "Bern"}, 1, QStringLiteral("It is Paris.")}, 1);
    addCard(ChoiceContent{QStringLiteral("Largest planet?"), {"Mars", "Jupiter"}, 1, std::nullopt}, 2);
    auto vm = model();
    vm->startReview();
    QuizCardReviewView *view = screen(vm.get());
    ASSERT_EQ(view->face()->choiceOptions().size(), 3);
    // Picking an option reveals the answer by itself, with no Space and no Show answer button; the
    // '2' after it then rates the card.
    view->face()->choiceOptions().at(0)->click();
    EXPECT_TRUE(view->isRevealed());
    EXPECT_EQ(view->selectedChoiceIndex(), 0);
    digit(view, '2');

    EXPECT_EQ(currentFront(*vm), QStringLiteral("Largest planet?"));
    EXPECT_FALSE(view->isRevealed());
    EXPECT_EQ(view->selectedChoiceIndex(), std::nullopt);
    ASSERT_EQ(view->face()->choiceOptions().size(), 2);
    for (QuizChoiceOption *option : view->face()->choiceOptions()) {
        EXPECT_EQ(option->state(), ChoiceOptionState::neutral);
        EXPECT_TRUE(option->isPickable());
    }
    EXPECT_TRUE(view->showAnswerButton()->isVisibleTo(view));
}

TEST_F(ReviewScreen, ALeechOnTheSecondCardShowsTheNoticeBelowTheSameCard)
{
    for (const bool autoSuspend : {true, false}) {
        SCOPED_TRACE(autoSuspend ? "auto-suspend on" : "auto-suspend off");
        // Cards of the previous pass are removed, or the counter would not read 2 / 4.
        queue().write([](db::Database &db) { db.execute(QStringLiteral("DELETE FROM quiz_cards")); });
        setSetting(QuizSettings::autoSuspendLeechKey, autoSuspend);
        addCard(flash(QStringLiteral("C1")), 1);
        // Stored with 7 lapses, so one Forget brings it to 8 and the leech notice appears.
        addNearLeech(QStringLiteral("C2"), 2, 8);
        addCard(flash(QStringLiteral("C3")), 3);
        addCard(flash(QStringLiteral("C4")), 4);
        auto vm = model();
        vm->startReview();
        QuizCardReviewView *view = screen(vm.get());
        key(view, Qt::Key_Space);
        digit(view, '2');
        key(view, Qt::Key_Space);
        digit(view, '1'); // Forget: the eighth lapse

        ASSERT_TRUE(vm->leechDetectedCard().has_value());
        EXPECT_EQ(currentFront(*vm), QStringLiteral("C2"));
        EXPECT_EQ(view->counterLabel()->text(), QStringLiteral("2 / 4"));
        // Only C1 counts as done: 1 of 4 is 0.25, although the leech has been rated too.
        EXPECT_DOUBLE_EQ(view->progressBar()->fraction(), 0.25);
        EXPECT_TRUE(view->leechPanel()->isVisibleTo(view));
        EXPECT_FALSE(view->bottomBar()->isVisibleTo(view));
        EXPECT_EQ(view->leechTitle()->text(), QStringLiteral("This card is a leech (8 lapses)"));
        EXPECT_EQ(view->leechAutoSuspendedLine()->isVisibleTo(view), autoSuspend);
        // A card that was suspended automatically offers no second suspension, so the button is
        // enabled only in the pass without auto-suspension.
        EXPECT_EQ(view->leechButton(QStringLiteral("Suspend"))->isEnabled(), !autoSuspend);
        for (const char *title : {"Regenerate", "Delete", "Continue"})
            EXPECT_TRUE(view->leechButton(QString::fromLatin1(title))->isEnabled());
        digit(view, '2');
        EXPECT_EQ(loggedRatings().size(), 2) << "no digit rates while the notice shows";
        // The log is emptied for the next pass, whose check expects exactly 2 entries of its own.
        queue().write([](db::Database &db) { db.execute(QStringLiteral("DELETE FROM quiz_review_log")); });
    }
}

struct LeechActionCase
{
    const char *name;
    const char *button;
    // Expected counter once C3 is on screen: 3 / 4 if the leech keeps its place in the session, 2
    // / 3 if it is removed and C3 moves up into second place.
    const char *counterAfter;
};

class LeechActions : public ReviewScreen, public testing::WithParamInterface<LeechActionCase>
{
};

// With auto-suspension off, each way on continues with the card that
// followed the leech, then the one after it.
TEST_P(LeechActions, GoOnWithTheCardThatFollowedTheLeech)
{
    setSetting(QuizSettings::autoSuspendLeechKey, false);
    addCard(flash(QStringLiteral("C1")), 1);
    const QuizCardRecord leech = addNearLeech(QStringLiteral("C2"), 2);
    addCard(flash(QStringLiteral("C3")), 3);
    addCard(flash(QStringLiteral("C4")), 4);
    auto vm = model();
    QStringList requests;
    // Regenerate is expected to call this once; with true returned, the old card is gone
    // afterwards, just as with Delete.
    vm->onRegenerateRequest = [&](const QString &text) { requests << text; return true; };
    vm->startReview();
    QuizCardReviewView *view = screen(vm.get());
    key(view, Qt::Key_Space);
    digit(view, '2');
    key(view, Qt::Key_Space);
    digit(view, '1');
    ASSERT_TRUE(vm->leechDetectedCard().has_value());
    // The leech was revealed; the card that takes its place starts face down
    // when the position moves, and keeps the state when the card is removed.
    view->leechButton(QString::fromLatin1(GetParam().button))->click();

    EXPECT_EQ(vm->leechDetectedCard(), std::nullopt);
    EXPECT_TRUE(vm->isReviewing());
    EXPECT_EQ(currentFront(*vm), QStringLiteral("C3"));
    EXPECT_EQ(view->counterLabel()->text(), QString::fromLatin1(GetParam().counterAfter));
    EXPECT_TRUE(view->bottomBar()->isVisibleTo(view));
    view->reveal();
    digit(view, '2');
    EXPECT_EQ(currentFront(*vm), QStringLiteral("C4"));
    view->reveal();
    digit(view, '2');
    EXPECT_FALSE(vm->isReviewing());
    EXPECT_TRUE(view->showsCompletion());
    // Four ratings were given, to C1, the leech, C3 and C4, so the message says 4 even when the
    // leech was deleted and the counter ran to 3.
    EXPECT_EQ(view->completionMessage()->text(), QStringLiteral("You've reviewed all 4 cards."));

    const QString button = QString::fromLatin1(GetParam().button);
    if (button == QLatin1String("Suspend")) {
        EXPECT_TRUE(row(leech.id)->isSuspended);
    } else if (button == QLatin1String("Continue")) {
        EXPECT_FALSE(row(leech.id)->isSuspended);
    } else {
        EXPECT_EQ(row(leech.id), std::nullopt) << "deleted";
    }
    EXPECT_EQ(requests.size(), button == QLatin1String("Regenerate") ? 1 : 0);
}

// The lambda makes each case's name the suffix of its test, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(QuizReview, LeechActions,
                         testing::Values(LeechActionCase{"Suspend", "Suspend", "3 / 4"},
                                         LeechActionCase{"Continue", "Continue", "3 / 4"},
                                         LeechActionCase{"Delete", "Delete", "2 / 3"},
                                         LeechActionCase{"Regenerate", "Regenerate", "2 / 3"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReviewScreen, DeletingTheLastDueLeechEndsTheReview)
{
    setSetting(QuizSettings::autoSuspendLeechKey, false);
    addCard(flash(QStringLiteral("C1")), 1);
    addNearLeech(QStringLiteral("C2"), 2);
    auto vm = model();
    vm->startReview();
    QuizCardReviewView *view = screen(vm.get());
    view->reveal();
    digit(view, '2');
    view->reveal();
    digit(view, '1');
    ASSERT_TRUE(vm->leechDetectedCard().has_value());
    EXPECT_TRUE(vm->isReviewing()) << "a leech on the last card keeps the review open";
    // No card follows C2, so removing it ends the review; the message still says 2, as both cards
    // were rated before.
    view->leechButton(QStringLiteral("Delete"))->click();
    EXPECT_FALSE(vm->isReviewing());
    EXPECT_TRUE(view->showsCompletion());
    EXPECT_EQ(view->completionMessage()->text(), QStringLiteral("You've reviewed all 2 cards."));
}

TEST_F(ReviewScreen, CompletionCountsTheCardsRatedAndDoneEndsThenDismisses)
{
    for (int i = 1; i <= 3; ++i)
        addCard(flash(QStringLiteral("C%1").arg(i)), i);
    auto vm = model();
    vm->startReview();
    int dismissed = 0;
    // Starts as true, so the false checked at the end must come from the callback.
    bool reviewingAtDismiss = true;
    QuizCardReviewView *view = screen(vm.get(), [&] {
        ++dismissed;
        reviewingAtDismiss = vm->isReviewing();
    });
    for (int i = 0; i < 3; ++i) {
        view->reveal();
        digit(view, '2'); // "Forget" would bring the card back in this session
    }
    ASSERT_TRUE(view->showsCompletion());
    EXPECT_EQ(view->completionMessage()->text(), QStringLiteral("You've reviewed all 3 cards."));
    view->doneButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(reviewingAtDismiss);
}

TEST_F(ReviewScreen, WithoutDueCardsOrWithoutAModelTheScreenCompletesAtOnce)
{
    addCard(flash(QStringLiteral("later")), 1);
    // Moves every stored card three days past the fixture's now, so none is due and startReview
    // leaves the model idle.
    queue().write([&](db::Database &db) {
        db.execute(QStringLiteral("UPDATE quiz_cards SET due_at = ?"), {CatalogDatabase::formatDate(now.addDays(3))});
    });
    auto vm = model();
    vm->startReview();
    EXPECT_FALSE(vm->isReviewing());
    // The cast gives both list entries one type, without which the loop's list would not compile.
    // The null entry covers a screen built with no model at all.
    for (QuizCardsViewModel *model : {vm.get(), static_cast<QuizCardsViewModel *>(nullptr)}) {
        QuizCardReviewView *view = screen(model);
        EXPECT_TRUE(view->showsCompletion());
        EXPECT_EQ(view->completionMessage()->text(), QStringLiteral("You've reviewed all 0 cards."));
        key(view, Qt::Key_Space);
        EXPECT_EQ(host->keys, QList<int>{Qt::Key_Space}) << "nothing to reveal";
    }
}

TEST_F(ReviewScreen, ARatingWhoseWriteFailsStaysOnTheCard)
{
    addCard(flash(QStringLiteral("C1")), 1);
    addCard(flash(QStringLiteral("C2")), 2);
    auto vm = model();
    vm->startReview();
    QuizCardReviewView *view = screen(vm.get());
    view->reveal();
    // Armed after the reveal and cleared right after the key, so the failing first statement falls
    // within the rating itself.
    db::FaultInjector::failNthStatement(1, QStringLiteral("library.sqlite"));
    digit(view, '2');
    db::FaultInjector::clear();
    EXPECT_EQ(currentFront(*vm), QStringLiteral("C1"));
    EXPECT_TRUE(vm->errorMessage().has_value());
    EXPECT_TRUE(view->isRevealed());
    EXPECT_EQ(titles(*view), (QStringList{"Forget", "Remember"})) << "the row stays to rate again";
    digit(view, '2');
    EXPECT_EQ(currentFront(*vm), QStringLiteral("C2"));
    view->reveal();
    digit(view, '2');
    // Three presses of '2' but two stored ratings: C1 on the second try, then C2.
    EXPECT_EQ(view->completionMessage()->text(), QStringLiteral("You've reviewed all 2 cards."))
        << "the failed attempt is not counted";
}

TEST_F(ReviewScreen, AModelThatGoesAwayDismissesTheScreen)
{
    addCard(flash(QStringLiteral("C1")), 1);
    auto vm = model();
    vm->startReview();
    int dismissed = 0;
    QuizCardReviewView *view = screen(vm.get(), [&] { ++dismissed; });
    // The screen was given a raw pointer and does not own the model, so it has to notice the
    // destruction itself; the dismissal may follow through the event loop, hence the wait.
    vm.reset(); // its document tab closed
    EXPECT_TRUE(view->showsCompletion());
    QTRY_COMPARE(dismissed, 1);
}

// --- the rating row

struct RatingRowCase
{
    const char *name;
    QVariant stored; // invalid: nothing stored
    QStringList titles;
};

class RatingRow : public ReviewScreen, public testing::WithParamInterface<RatingRowCase>
{
};

// Only a stored 4 gives four buttons; an unset value, the other numbers tried and a word that is
// no number all give two.
TEST_P(RatingRow, ShowsTwoButtonsUnlessTheCountIsFour)
{
    // Storing nothing for an invalid variant lets the Unset case meet the real default.
    if (GetParam().stored.isValid())
        setSetting(QuizSettings::ratingButtonCountKey, GetParam().stored);
    addCard(flash(QStringLiteral("C1")), 1);
    auto vm = model();
    vm->startReview();
    QuizCardReviewView *view = screen(vm.get());
    // Either is accepted: a row not yet built, or one built but hidden.
    EXPECT_TRUE(view->ratingButtons().isEmpty() || !view->ratingButtons().first()->isVisibleTo(view))
        << "no rating button before the reveal";
    view->reveal();
    EXPECT_EQ(titles(*view), GetParam().titles);
    for (QuizRatingButton *b : view->ratingButtons())
        EXPECT_TRUE(b->isVisibleTo(view));
}

INSTANTIATE_TEST_SUITE_P(
    QuizReview, RatingRow,
    testing::Values(RatingRowCase{"Unset", QVariant(), {"Forget", "Remember"}},
                    RatingRowCase{"Zero", 0, {"Forget", "Remember"}},
                    RatingRowCase{"Two", 2, {"Forget", "Remember"}},
                    RatingRowCase{"Three", 3, {"Forget", "Remember"}},
                    RatingRowCase{"Word", QStringLiteral("four"), {"Forget", "Remember"}},
                    RatingRowCase{"Four", 4, {"Again", "Hard", "Good", "Easy"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReviewScreen, DigitKeysRateAsTheirButtonsOnlyWhileTheRowShows)
{
    // Log ratings are the grade: again 1, hard 2, good 3, easy 4.
    for (int i = 1; i <= 6; ++i)
        addCard(flash(QStringLiteral("C%1").arg(i)), i);
    auto vm = model();
    vm->startReview();
    QuizCardReviewView *view = screen(vm.get());

    digit(view, '2');
    EXPECT_EQ(currentFront(*vm), QStringLiteral("C1")) << "no digit before the reveal";
    EXPECT_EQ(host->keys, QList<int>{Qt::Key_2});
    view->reveal();
    digit(view, '3');
    EXPECT_EQ(currentFront(*vm), QStringLiteral("C1")) << "no third button in two";
    digit(view, '2');
    EXPECT_EQ(loggedRatings(), QList<qint64>{3}) << "Remember rates good";

    // A setting change mid-review switches the row at once.
    prefs->setValue(QuizSettings::ratingButtonCountKey, 4);
    view->reveal();
    EXPECT_EQ(titles(*view), (QStringList{"Again", "Hard", "Good", "Easy"}));
    // Rates C2 to C5 as hard, again, good and easy, so the log after the first 3 reads 3, 2, 1, 3,
    // 4. C3, rated again, has not come back yet: C6 is on screen.
    for (char d : {'2', '1', '3', '4'}) {
        view->reveal();
        digit(view, d);
    }
    EXPECT_EQ(loggedRatings(), (QList<qint64>{3, 2, 1, 3, 4}));
    EXPECT_EQ(currentFront(*vm), QStringLiteral("C6"));
    // As with the switch to four, only prefs is written and not storedSettings, so the row is
    // shown to follow the screen's own preferences in both directions.
    prefs->setValue(QuizSettings::ratingButtonCountKey, 2);
    view->reveal();
    EXPECT_EQ(titles(*view), (QStringList{"Forget", "Remember"}));
}

TEST_F(ReviewScreen, AClickOnARatingButtonRatesLikeItsKey)
{
    addCard(flash(QStringLiteral("C1")), 1);
    addCard(flash(QStringLiteral("C2")), 2);
    auto vm = model();
    vm->startReview();
    QuizCardReviewView *view = screen(vm.get());
    view->reveal();
    view->ratingButtons().at(0)->click();
    // The first of two buttons is Forget, which logs grade 1, just as Again does in the row of
    // four.
    EXPECT_EQ(loggedRatings(), QList<qint64>{1});
    EXPECT_EQ(currentFront(*vm), QStringLiteral("C2"));
    EXPECT_FALSE(view->isRevealed());
}

} // namespace quiz_review_view_test

namespace quiz_review_view_test {

// Faces sit in a scroll area, whose viewport would hand its labels the
// Text role and so the primary colour.
TEST_F(ReviewScreen, FaceTextsKeepTheirOwnColoursInsideTheScrollArea)
{
    addCard(MatchingContent{{{"H", "Hydrogen"}}}, 1);
    auto vm = model();
    vm->startReview();
    QuizCardReviewView *view = screen(vm.get());
    auto *unknown = view->face()->findChild<QLabel *>(QStringLiteral("unknownText"));
    ASSERT_TRUE(unknown);
    // The colour is looked up through the label's current foreground role, the one it is drawn
    // with, since a changed role would give another colour even with an unchanged palette.
    const QColor drawn = unknown->palette().color(unknown->foregroundRole());
    EXPECT_LT(drawn.alphaF(), 0.5) << "quaternary, not the primary text colour";
}

TEST_F(ReviewScreen, RatingButtonsTellWhenTheCardComesBack)
{
    addCard(flash(QStringLiteral("C1")), 1);
    prefs->setValue(QuizSettings::ratingButtonCountKey, 4);
    auto vm = model();
    vm->startReview();
    QuizCardReviewView *view = screen(vm.get());
    view->reveal();
    QStringList waits;
    for (QuizRatingButton *b : view->ratingButtons())
        waits << b->interval();
    ASSERT_EQ(waits.size(), 4);
    // A new card: the learning steps of 1 and 10 minutes, Easy in days.
    EXPECT_EQ(waits[0], QStringLiteral("1 m"));
    // Hard and Easy are checked by unit only, minutes and days, so their exact lengths may change
    // without breaking the test.
    EXPECT_TRUE(waits[1].endsWith(QStringLiteral(" m"))) << waits[1].toStdString();
    EXPECT_EQ(waits[2], QStringLiteral("10 m"));
    EXPECT_TRUE(waits[3].endsWith(u'd')) << waits[3].toStdString();
}

TEST_F(ReviewScreen, ACardThatCitesAPageLinksBackToItAndEndsTheReview)
{
    addCard(FlashcardContent{QStringLiteral("What does [this figure](vesk://cite/vaswani2017?page=3) show?"), QStringLiteral("Heads")}, 1);
    addCard(flash(QStringLiteral("No page")), 2);
    auto vm = model();
    vm->startReview();
    int dismissed = 0;
    QuizCardReviewView *view = screen(vm.get(), [&] { ++dismissed; });
    EXPECT_FALSE(view->sourceButton()->isVisibleTo(view)) << "no opener: no link";
    QStringList opened;
    // The link needs both a card that cites a page and an opener. The opener gets the address
    // unchanged, and the button's label comes from its page=3.
    view->setSourceOpener([&](const QString &link) { opened << link; });
    ASSERT_TRUE(view->sourceButton()->isVisibleTo(view));
    EXPECT_EQ(view->sourceButton()->text(), QStringLiteral("Page 3"));
    view->sourceButton()->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("vesk://cite/vaswani2017?page=3")});
    EXPECT_FALSE(vm->isReviewing());
    EXPECT_EQ(dismissed, 1);

    // C1 was left without a rating, so it is still due and comes first again; rating it brings up
    // the card without a link. Building the new screen also deletes the one in view.
    vm->startReview();
    QuizCardReviewView *again = screen(vm.get());
    again->setSourceOpener([&](const QString &link) { opened << link; });
    again->reveal();
    digit(again, '2');
    EXPECT_FALSE(again->sourceButton()->isVisibleTo(again)) << "a card without a page shows none";
}

} // namespace quiz_review_view_test

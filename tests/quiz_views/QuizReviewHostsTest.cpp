/*
 * Checks the two places where a quiz review can appear in the window and how each is left. A
 * review started through AppState fills the root view's quiz layer and opens a session, which
 * Escape, Done or closing the reviewed tab must clear. A review started on a document tab's own
 * card model lies over that tab's ContentView instead, and ending it leaves the tab active. Cards
 * come from the fixture's catalogue and are added before the review starts.
 */
#include "QuizReviewFixture.h"

#include "app/AppState.h"
#include "app/views/ContentView.h"
#include "app/views/RootView.h"
#include "viewer/DocumentViewModel.h"
#include "quiz/views/QuizCardReviewView.h"

#include <QPointer>
#include <QTest>
// After <QTest>: waits that time out fail the test.
#include "support/QtWaits.h"

using namespace quiz_review_test;

namespace quiz_review_hosts_test {

// The window owns root as its Qt parent, so root needs no deletion of its own and must not be used
// once window is reset.
class ReviewTab : public QuizReviewFixture
{
protected:
    void SetUp() override
    {
        QuizReviewFixture::SetUp();
        state = std::make_unique<AppState>();
        window = std::make_unique<QWidget>();
        root = new RootView(state.get(), window.get());
        window->resize(1000, 700);
        root->resize(1000, 700);
        window->show();
    }
    void TearDown() override
    {
        // The window goes before the state, because the RootView inside it was built on a raw
        // pointer to that state.
        window.reset();
        state.reset();
        QuizReviewFixture::TearDown();
    }
    DocumentTab *openTab()
    {
        auto *tab = new DocumentTab(TabContentKind::pdf, QStringLiteral("Paper"));
        state->addTab(tab);
        return tab;
    }

    // A tab of the fixture's item, its document model over the catalogue.
    DocumentTab *documentTab()
    {
        auto *tab = new DocumentTab(TabContentKind::pdf, QStringLiteral("Paper"));
        // Database and storage key are set before the tab is added, so the tab's card model reads
        // what addCard stored for the same item.
        tab->viewModel()->setDatabase(catalog.get());
        tab->viewModel()->setItemStorageKey(storageKey);
        state->addTab(tab);
        return tab;
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    RootView *root = nullptr;
};

TEST_F(ReviewTab, ShowsTheReviewAndEscapeReturnsToTheTabItCameFrom)
{
    addCard(flash(QStringLiteral("C1")), 1);
    addCard(flash(QStringLiteral("C2")), 2);
    auto vm = model();
    DocumentTab *tab = openTab();
    state->startQuizReview(vm.get());
    auto *review = qobject_cast<QuizCardReviewView *>(root->quizLayer());
    ASSERT_TRUE(review);
    EXPECT_TRUE(review->isVisible());
    EXPECT_EQ(review->quizCardsVM(), vm.get());
    EXPECT_EQ(review->counterLabel()->text(), QStringLiteral("1 / 2"));

    QTest::keyClick(review, Qt::Key_Escape);
    EXPECT_FALSE(vm->isReviewing());
    EXPECT_EQ(state->quizReviewSession(), std::nullopt);
    EXPECT_EQ(state->activeTabID(), tab->id());
    EXPECT_EQ(root->quizLayer(), nullptr);
}

TEST_F(ReviewTab, EndsWhenTheDocumentTabUnderReviewCloses)
{
    addCard(flash(QStringLiteral("C1")), 1);
    DocumentTab *tab = documentTab();
    state->startQuizReview(tab->viewModel()->quizCards());
    ASSERT_TRUE(qobject_cast<QuizCardReviewView *>(root->quizLayer()));
    ASSERT_TRUE(state->closeTab(tab->id()));
    // The wait runs the event loop, so the session may end shortly after closeTab returns.
    QTRY_COMPARE(state->quizReviewSession(), std::nullopt);
    EXPECT_EQ(root->quizLayer(), nullptr);
}

TEST_F(ReviewTab, OverADocumentTabTheReviewLiesOverItAndEscapeBringsTheDocumentBack)
{
    addCard(flash(QStringLiteral("C1")), 1);
    addCard(flash(QStringLiteral("C2")), 2);
    DocumentTab *tab = documentTab();
    ContentView *content = root->contentView(tab->id());
    ASSERT_TRUE(content);
    EXPECT_EQ(content->reviewOverlay(), nullptr);
    // madeQuizCards() is asked first, because the quizCards() call below makes the model.
    EXPECT_EQ(tab->viewModel()->madeQuizCards(), nullptr) << "an opened tab reads no quiz cards";
    QuizCardsViewModel *cards = tab->viewModel()->quizCards();
    cards->startReview();
    auto *review = qobject_cast<QuizCardReviewView *>(content->reviewOverlay());
    ASSERT_TRUE(review);
    EXPECT_EQ(review->geometry(), content->rect());
    EXPECT_TRUE(review->isVisible());
    QTest::keyClick(review, Qt::Key_Space);
    QTest::keyClick(review, Qt::Key_2);
    EXPECT_EQ(currentFront(*cards), QStringLiteral("C2"));

    // QPointer turns null once the widget is deleted, which the last check waits for; the raw
    // pointer may dangle after Escape.
    QPointer<QuizCardReviewView> gone(review);
    QTest::keyClick(review, Qt::Key_Escape);
    EXPECT_FALSE(cards->isReviewing());
    EXPECT_EQ(content->reviewOverlay(), nullptr);
    EXPECT_EQ(state->activeTabID(), tab->id()) << "no dismiss over a tab";
    QTRY_VERIFY(!gone);
}

TEST_F(ReviewTab, AReviewWithoutDueCardsCompletesAtOnceAndDoneLeaves)
{
    // No card was added, so nothing is due, yet the layer still appears and shows its completion
    // page.
    auto vm = model();
    state->startQuizReview(vm.get());
    auto *review = qobject_cast<QuizCardReviewView *>(root->quizLayer());
    ASSERT_TRUE(review);
    EXPECT_TRUE(review->showsCompletion());
    review->doneButton()->click();
    EXPECT_EQ(state->quizReviewSession(), std::nullopt);
    EXPECT_EQ(state->activeTabID(), std::nullopt) << "the library comes back";
}

} // namespace quiz_review_hosts_test

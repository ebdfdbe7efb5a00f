#include "QuizReviewFixture.h"

#include "app/AppState.h"
#include "app/views/RootView.h"
#include "quiz/views/QuizCardReviewView.h"

#include <QTest>

using namespace quiz_review_test;

namespace quiz_review_hosts_test {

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

TEST_F(ReviewTab, EndsWhenTheReviewedModelGoes)
{
    addCard(flash(QStringLiteral("C1")), 1);
    auto vm = model();
    openTab();
    state->startQuizReview(vm.get());
    ASSERT_TRUE(state->quizReviewSession().has_value());
    vm.reset(); // the document tab and its models closed
    QTRY_COMPARE(state->quizReviewSession(), std::nullopt);
    QTRY_COMPARE(root->quizLayer(), nullptr);
}

TEST_F(ReviewTab, AReviewWithoutDueCardsCompletesAtOnceAndDoneLeaves)
{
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

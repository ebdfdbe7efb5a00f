/*
 * Copy reports are fed to ImportProgressState while a signal spy records when it announces a
 * change. Reports within the delay stay silent, later ones signal at once, and a report with the
 * last argument true hides the progress or keeps it from appearing. The delayed signal needs a
 * running event loop, which the spy's wait() provides.
 */
#include "app/StoreLinks.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

namespace import_progress_test_suite {

using namespace vesk;

TEST(ImportProgressStateTest, ACopyIsShownOnceItHasRunHalfASecond)
{
    ImportProgressState state;
    QSignalSpy changed(&state, &ImportProgressState::changed);
    QElapsedTimer since;
    since.start();
    state.copyReported(QStringLiteral("big.pdf"), 0, 1000, false);
    state.copyReported(QStringLiteral("big.pdf"), 250, 1000, false);
    EXPECT_FALSE(state.isShown());
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(changed.wait(5000));
    // A coarse timer may fire a little early, hence the 20 ms of slack.
    EXPECT_GE(since.elapsed(), ImportProgressState::kShowDelay.count() - 20);
    EXPECT_TRUE(state.isShown());
    EXPECT_EQ(state.fileName(), "big.pdf");
    // The latest silent report counts: 250 of 1000.
    EXPECT_DOUBLE_EQ(state.fraction(), 0.25);

    state.copyReported(QStringLiteral("big.pdf"), 500, 1000, false);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_DOUBLE_EQ(state.fraction(), 0.5);

    state.copyReported(QStringLiteral("big.pdf"), 0, 0, true);
    EXPECT_FALSE(state.isShown());
    EXPECT_EQ(changed.count(), 3);
}

TEST(ImportProgressStateTest, ACopyEndingSoonerIsNeverShown)
{
    ImportProgressState state;
    QSignalSpy changed(&state, &ImportProgressState::changed);
    state.copyReported(QStringLiteral("small.md"), 0, 10, false);
    state.copyReported(QStringLiteral("small.md"), 0, 0, true);
    // The delay would have passed by now; nothing may arrive.
    EXPECT_FALSE(changed.wait(int(ImportProgressState::kShowDelay.count()) + 200));
    EXPECT_FALSE(state.isShown());
}

} // namespace import_progress_test_suite

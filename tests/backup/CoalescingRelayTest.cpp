/*
 * Checks that a relay passes on only the newest pushed value and applies it on the main thread, at
 * most once per interval. One test pushes from a second thread, the others from the main thread.
 * Nothing lands until the event loop runs or flush() is called, so each test turns the loop itself
 * and then looks at what its callback recorded.
 */
#include "backup/CoalescingRelay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

namespace coalescing_relay_test {

using namespace std::chrono_literals;
using vesk::backup::CoalescingRelay;

struct Applied
{
    std::vector<qint64> values;
    std::vector<qint64> atMs;
};

TEST(CoalescingRelay, AWorkersBurstReachesTheMainThreadAsAFewUpdatesInOrderEndingWithTheLast)
{
    Applied applied;
    QElapsedTimer clock;
    clock.start();
    auto relay = CoalescingRelay<qint64>::create([&](const qint64 &value) {
        applied.values.push_back(value);
        applied.atMs.push_back(clock.elapsed());
    });

    // As many reports as the copy of a large library makes, then a stream
    // for a while longer, with no pause between them.
    std::atomic<bool> finished = false;
    std::atomic<qint64> last = 0;
    std::thread worker([&, relay] {
        QElapsedTimer running;
        running.start();
        qint64 value = 0;
        // Both limits must be met: at least 22,000 values and at least 300 ms, so even a fast
        // machine spans several intervals.
        while (value < 22'000 || running.elapsed() < 300)
            relay->push(++value);
        last = value;
        finished = true;
    });
    // The callback needs this thread's event loop, so the loop has to turn while the worker is
    // still pushing.
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // Joining before the flush means no push can follow it, so the last value applied must equal
    // `last`.
    worker.join();
    const qint64 elapsedMs = clock.elapsed();
    relay->flush();

    ASSERT_FALSE(applied.values.empty());
    EXPECT_EQ(applied.values.back(), last.load()) << "the final report is never dropped";
    for (size_t i = 1; i < applied.values.size(); ++i)
        EXPECT_LT(applied.values[i - 1], applied.values[i]) << "an older report never follows a newer one";
    // One update per interval at most, plus the flush.
    EXPECT_LE(qint64(applied.values.size()), elapsedMs / 33 + 2) << last.load() << " reports in " << elapsedMs << " ms";
    EXPECT_LT(applied.values.size(), 100u);
    // The last gap is left out because flush() does not wait for the interval.
    for (size_t i = 1; i + 1 < applied.atMs.size(); ++i)
        EXPECT_GE(applied.atMs[i] - applied.atMs[i - 1], 30) << "updates are spaced by the interval";
}

TEST(CoalescingRelay, FlushAppliesTheWaitingReportOnceAndTheQueuedCallAddsNothing)
{
    std::vector<int> applied;
    auto relay = CoalescingRelay<int>::create([&](const int &value) { applied.push_back(value); });
    relay->push(1);
    relay->push(2);
    relay->push(3);
    EXPECT_TRUE(applied.empty()) << "nothing is applied inside push";
    relay->flush();
    EXPECT_EQ(applied, std::vector<int>{3});
    QCoreApplication::processEvents();
    relay->flush();
    EXPECT_EQ(applied, std::vector<int>{3});

    // A report after the flush still arrives by itself.
    relay->push(4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return applied.size() == 2; }, 2000));
    EXPECT_EQ(applied.back(), 4);
}

TEST(CoalescingRelay, AReportWaitingOnTheTimerLandsAtTheEndOfTheInterval)
{
    std::vector<int> applied;
    auto relay = CoalescingRelay<int>::create([&](const int &value) { applied.push_back(value); }, 40ms);
    relay->push(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied.size() == 1; }, 2000)) << "the first report goes at once";
    // Started only after the first value has landed, so the measured wait may fall a little short
    // of 40 ms; hence 35.
    QElapsedTimer since;
    since.start();
    relay->push(2);
    relay->push(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied.size() == 2; }, 2000));
    EXPECT_GE(since.elapsed(), 35);
    EXPECT_EQ(applied, (std::vector<int>{1, 3}));
}

TEST(CoalescingRelay, AQueuedCallOutlivingTheRelayDoesNothing)
{
    int applied = 0;
    auto relay = CoalescingRelay<int>::create([&](const int &) { ++applied; });
    relay->push(1);
    relay.reset();
    QCoreApplication::processEvents();
    // processEvents() does not by itself carry out deferred deletions here, so they are sent
    // explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(applied, 0);
}

} // namespace coalescing_relay_test

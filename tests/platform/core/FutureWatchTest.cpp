// Continuing on a context once a future has finished, through a watcher.
#include "platform/core/FutureWatch.h"
#include "platform/core/WorkerPool.h"

#include <QCoreApplication>
#include <QObject>
#include <QPromise>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using vesk::whenFinished;

TEST(WhenFinished, AFutureThatHasJustFinishedIsContinuedEveryTimeAndNeverInsideTheCall)
{
    // Many futures ending on a pool thread right as the continuation is
    // attached: each one is continued, once, with its own result.
    QObject context;
    const int rounds = 2000;
    int continued = 0;
    qint64 sum = 0;
    for (int i = 0; i < rounds; ++i) {
        QFuture<int> future = QtConcurrent::run(vesk::workerPool(), [i] { return i; });
        if (i % 2 == 0)
            future.waitForFinished(); // some already over
        whenFinished(future, &context, [&](int value) {
            ++continued;
            sum += value;
        });
    }
    EXPECT_LT(continued, rounds); // not inside the calls
    ASSERT_TRUE(QTest::qWaitFor([&] { return continued == rounds; }, 30000)) << continued;
    EXPECT_EQ(sum, qint64(rounds) * (rounds - 1) / 2);
}

// A finished future on a live context, continued after everything posted
// before it: the moment by which the others would have been called.
void waitForMarker()
{
    QObject context;
    bool marked = false;
    QPromise<void> done;
    done.start();
    done.finish();
    whenFinished(done.future(), &context, [&] { marked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return marked; }, 10000));
}

TEST(WhenFinished, AContextGoneFirstIsNeverCalled)
{
    QPromise<int> promise;
    promise.start();
    int continued = 0;
    {
        QObject context;
        whenFinished(promise.future(), &context, [&](int) { ++continued; });
    }
    promise.addResult(1);
    promise.finish();
    whenFinished(promise.future(), nullptr, [&](int) { ++continued; });
    waitForMarker();
    EXPECT_EQ(continued, 0);
}

TEST(WhenFinished, ACancelledOrThrowingFutureIsNotContinued)
{
    QObject context;
    int continued = 0;
    QPromise<int> cancelled;
    cancelled.start();
    cancelled.future().cancel();
    cancelled.finish();
    QFuture<int> throwing = QtConcurrent::run(vesk::workerPool(), []() -> int { throw std::runtime_error("no"); });
    try {
        throwing.waitForFinished();
    } catch (const std::exception &) {
    }
    whenFinished(cancelled.future(), &context, [&](int) { ++continued; });
    whenFinished(throwing, &context, [&](int) { ++continued; });
    waitForMarker();
    EXPECT_EQ(continued, 0);
}

TEST(WhenFinished, AttachedFromAnotherThreadItRunsOnTheContextsThread)
{
    QObject context;
    QThread *ranOn = nullptr;
    std::unique_ptr<QThread> other(QThread::create([&] {
        whenFinished(QtConcurrent::run(vesk::workerPool(), [] { return 7; }), &context, [&](int value) {
            if (value == 7)
                ranOn = QThread::currentThread();
        });
    }));
    other->start();
    ASSERT_TRUE(other->wait(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranOn != nullptr; }, 10000));
    EXPECT_EQ(ranOn, context.thread());
}

} // namespace

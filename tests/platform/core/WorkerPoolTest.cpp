// Our blocking jobs leave Qt's global thread pool to Qt: its raster engine
// splits a large fill over that pool and the painting thread waits for it.
#include "platform/core/WorkerPool.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

TEST(WorkerPool, ALargeFillDoesNotWaitBehindOurJobs)
{
    QThreadPool *pool = vesk::workerPool();
    ASSERT_NE(pool, QThreadPool::globalInstance());
    // More held jobs than either pool has threads.
    const int jobs = std::max(pool->maxThreadCount(), QThreadPool::globalInstance()->maxThreadCount()) + 2;
    QSemaphore started, held;
    for (int i = 0; i < jobs; ++i)
        (void)QtConcurrent::run(pool, [&] {
            started.release();
            held.acquire();
        });
    started.acquire(pool->maxThreadCount()); // every worker thread is taken

    // Should the fill wait for the jobs after all, they are let go after a
    // while, so the test fails instead of hanging.
    std::mutex mutex;
    std::condition_variable done;
    bool filled = false;
    std::atomic<bool> letGo{false};
    std::thread guard([&] {
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(60), [&] { return filled; })) {
            letGo = true;
            held.release(jobs);
        }
    });

    QImage image(300, 600, QImage::Format_ARGB32_Premultiplied); // 600 rows: split by the raster engine
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(0, 0, 0, 128));
    }
    {
        std::lock_guard lock(mutex);
        filled = true;
    }
    done.notify_all();
    guard.join();

    EXPECT_FALSE(letGo.load()) << "the fill waited until our jobs ended";
    EXPECT_NEAR(qGray(image.pixel(150, 599)), 127, 1); // the fill itself happened
    if (!letGo)
        held.release(jobs);
    pool->waitForDone();
}

} // namespace

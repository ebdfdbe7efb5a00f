#pragma once

// Another commit holding the catalogue's writer (as a batch of reference
// records on the catalogue's worker does), for tests of what the main
// thread does meanwhile. From hold() the writer is held until the main
// thread has served its 1 ms timer `answers` times, or 20 s have passed:
// a main thread stuck on the lock then fails its test rather than hanging
// it. Make it on the main thread.

#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"

#include <QFuture>
#include <QObject>
#include <QSemaphore>
#include <QTimer>

#include <atomic>
#include <functional>

namespace vesk::test {

class CatalogueHold final
{
public:
    explicit CatalogueHold(db::DatabaseQueue &queue, int answers = 20) : m_queue(queue), m_answers(answers)
    {
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            if (m_held && ++m_answersWhileHeld == m_answers)
                m_letGo.release();
        });
        m_tick.start(1);
    }
    ~CatalogueHold() { letGo(); }
    CatalogueHold(const CatalogueHold &) = delete;
    CatalogueHold &operator=(const CatalogueHold &) = delete;

    // Any thread; returns once the writer is held. Once only.
    void hold()
    {
        m_hold = m_queue.asyncWrite(std::function<void(db::Database &)>([this](db::Database &) {
            m_holding.release();
            (void)m_letGo.tryAcquire(1, 20000);
        }));
        m_holding.acquire();
        m_held = true;
    }
    // Stops the timer and waits for the hold to end.
    void letGo()
    {
        m_tick.stop();
        m_letGo.release();
        m_hold.waitForFinished();
    }
    // The timer's ticks served by the main thread while the writer was held.
    [[nodiscard]] int answersWhileHeld() const { return m_answersWhileHeld; }
    [[nodiscard]] bool held() const { return m_held; }

private:
    db::DatabaseQueue &m_queue;
    const int m_answers;
    QSemaphore m_holding;
    QSemaphore m_letGo;
    std::atomic_bool m_held = false;
    int m_answersWhileHeld = 0;
    QTimer m_tick;
    QFuture<db::DatabaseQueue::AsyncResult<std::function<void(db::Database &)>>> m_hold;
};

} // namespace vesk::test

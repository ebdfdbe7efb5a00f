/*
 * Provides the real clock and a cancellable coroutine wait. A timer and the cancellation token
 * both lead to one Waker, whose single signal resumes the coroutine.
 */
#include "VeskAI/SignInClock.h"

#include "VeskAI/ClientOptions.h"

#include <QCoro/QCoroSignal>

#include <QTimer>

#include <limits>

namespace vesk::ai {

namespace {

// Wakes once, on the timer or the token, whichever comes first.
class Waker final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void wake()
    {
        if (!m_woken) {
            m_woken = true;
            Q_EMIT woke();
        }
    }
    bool woken() const { return m_woken; }
Q_SIGNALS:
    void woke();

private:
    bool m_woken = false;
};

class SystemClock final : public SignInClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, QPointer<net::CancellationToken> cancellation) override
    {
        if (cancellation && cancellation->isCancelled())
            co_return false;
        Waker waker;
        QTimer timer;
        timer.setSingleShot(true);
        // Queued, so wake() runs only after control is back in the event loop, when the coroutine
        // already awaits the signal.
        QObject::connect(&timer, &QTimer::timeout, &waker, &Waker::wake, Qt::QueuedConnection);
        if (cancellation)
            QObject::connect(cancellation, &net::CancellationToken::cancelled, &waker, &Waker::wake, Qt::QueuedConnection);
        // QTimer takes an int: -5 ms becomes 0, and longer waits are cut to 2147483647 ms, about
        // 24.8 days.
        const qint64 ms = qBound<qint64>(0, qint64(duration.count()), qint64(std::numeric_limits<int>::max()));
        timer.start(int(ms));
        co_await qCoro(&waker, &Waker::woke);
        // The token decides, not which source fired first. A token destroyed during the wait
        // counts as not cancelled.
        co_return !(cancellation && cancellation->isCancelled());
    }
};

} // namespace

SignInClock &SignInClock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace vesk::ai

#include "SignInClock.moc"

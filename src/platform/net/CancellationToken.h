#pragma once

#include <QObject>

#include <atomic>

namespace vesk::net {

// Lets a caller stop running network work from outside the loop that
// awaits it: a whole exchange ends as Cancelled, a provider stream throws
// its area's cancellation error at its next wait. Dropping the work needs
// no token. cancel() may be called from any thread; the signal is delivered
// to the thread of each receiver.
class CancellationToken final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel()
    {
        if (!m_cancelled.exchange(true))
            Q_EMIT cancelled();
    }
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(); }

Q_SIGNALS:
    void cancelled();

private:
    std::atomic_bool m_cancelled{false};
};

} // namespace vesk::net

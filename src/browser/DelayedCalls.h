#pragma once

// Delayed calls the sidebar rows make (the drag auto-expand, the drop
// pulse), behind an interface so tests drive time by hand. Every call has
// a context object and dies with it. Main thread.

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

namespace vesk {

class DelayedCalls
{
public:
    virtual ~DelayedCalls() = default;
    // Runs `call` after `ms` unless cancelled or `context` is gone first.
    virtual quint64 schedule(int ms, QObject *context, std::function<void()> call) = 0;
    // Unknown or finished tickets are ignored.
    virtual void cancel(quint64 ticket) = 0;
};

// Real time, through single-shot QTimers parented to nothing but guarded by
// the context.
class TimerDelayedCalls final : public QObject, public DelayedCalls
{
public:
    using QObject::QObject;
    quint64 schedule(int ms, QObject *context, std::function<void()> call) override;
    void cancel(quint64 ticket) override;

private:
    quint64 m_next = 1;
    QHash<quint64, QPointer<QObject>> m_timers;
};

// Time that moves only when told to (tests).
class ManualDelayedCalls final : public DelayedCalls
{
public:
    quint64 schedule(int ms, QObject *context, std::function<void()> call) override;
    void cancel(quint64 ticket) override;
    // Moves the clock and runs what fell due, in due order.
    void advance(int ms);
    [[nodiscard]] int pending() const { return int(m_calls.size()); }

private:
    struct Call
    {
        qint64 due = 0;
        QPointer<QObject> context;
        std::function<void()> call;
    };
    qint64 m_now = 0;
    quint64 m_next = 1;
    QHash<quint64, Call> m_calls;
};

} // namespace vesk

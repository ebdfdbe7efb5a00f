/*
 * Runs callbacks after a delay, on real timers or on a clock moved by hand. Both schedulers file a
 * call under a fresh ticket, drop the ticket before running it, and skip the call when its context
 * is gone.
 */
#include "browser/DelayedCalls.h"

#include <QTimer>

#include <algorithm>
#include <vector>

namespace vesk {

quint64 TimerDelayedCalls::schedule(int ms, QObject *context, std::function<void()> call)
{
    const quint64 ticket = m_next++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    QPointer<QObject> guard(context);
    connect(timer, &QTimer::timeout, this, [this, ticket, timer, guard, call = std::move(call)] {
        // Dropped first, so a cancel of this ticket from inside the call finds nothing.
        m_timers.remove(ticket);
        timer->deleteLater();
        if (guard)
            call();
    });
    m_timers.insert(ticket, timer);
    timer->start(ms);
    return ticket;
}

void TimerDelayedCalls::cancel(quint64 ticket)
{
    if (QPointer<QObject> timer = m_timers.take(ticket))
        timer->deleteLater();
}

quint64 ManualDelayedCalls::schedule(int ms, QObject *context, std::function<void()> call)
{
    const quint64 ticket = m_next++;
    m_calls.insert(ticket, Call{m_now + ms, context, std::move(call)});
    return ticket;
}

void ManualDelayedCalls::cancel(quint64 ticket) { m_calls.remove(ticket); }

void ManualDelayedCalls::advance(int ms)
{
    m_now += ms;
    for (;;) {
        // Gathered anew after each call, since a call may schedule or cancel others. With the
        // clock at 100, a new 0 ms call still runs in this advance; a 30 ms one waits for 130.
        std::vector<std::pair<qint64, quint64>> due;
        for (auto it = m_calls.cbegin(); it != m_calls.cend(); ++it)
            if (it->due <= m_now)
                due.emplace_back(it->due, it.key());
        if (due.empty())
            return;
        std::sort(due.begin(), due.end());
        Call c = m_calls.take(due.front().second);
        if (c.context)
            c.call();
    }
}

} // namespace vesk

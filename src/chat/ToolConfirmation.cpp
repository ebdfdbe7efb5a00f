/*
 * Hands the first decision to a suspended coroutine; the queued call empties m_waiter before
 * resuming it, so one handle is never resumed twice.
 */
#include "chat/ToolConfirmation.h"

#include <utility>

namespace vesk {

void ToolConfirmationContinuation::resume(bool approved)
{
    if (m_answer)
        return;
    m_answer = approved;
    if (!m_waiter)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            const std::coroutine_handle<> waiter = std::exchange(m_waiter, {});
            if (waiter)
                waiter.resume();
        },
        Qt::QueuedConnection);
}

} // namespace vesk

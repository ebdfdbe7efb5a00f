/*
 * Shares one flag and one callback table between a source and its tokens, under a single mutex.
 * onCancel() and cancel() both decide under that lock, so a callback is either in the table when
 * cancel() takes it or run by onCancel() itself.
 */
#include "VeskVoice/TaskCancellation.h"

#include <vector>

namespace vesk::voice {

CancellationError::CancellationError() : VeskError(QStringLiteral("Cancelled")) {}

bool CancellationToken::isCancelled() const
{
    if (!m_state)
        return false;
    const std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

int CancellationToken::onCancel(std::function<void()> callback) const
{
    if (!m_state || !callback)
        return 0;
    {
        const std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            const int id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    // Runs after the lock is released: the mutex is not recursive, and the callback may call
    // isCancelled() on this token.
    callback();
    return 0;
}

void CancellationToken::remove(int id) const
{
    if (!m_state || id == 0)
        return;
    const std::lock_guard lock(m_state->mutex);
    m_state->callbacks.erase(id);
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

CancellationSource::CancellationSource() : m_state(std::make_shared<CancellationToken::State>()) {}

void CancellationSource::cancel() const
{
    std::map<int, std::function<void()>> callbacks;
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        // Taking the table as the flag goes up makes each callback run once, in order of
        // registration since ids rise.
        callbacks.swap(m_state->callbacks);
    }
    for (auto &[id, callback] : callbacks)
        callback();
}

} // namespace vesk::voice

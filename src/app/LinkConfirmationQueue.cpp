/*
 * Links are confirmed one at a time, in order of arrival: add() returns true when no question is
 * open, and that caller goes on calling next() until it returns nullopt, which lets a later add()
 * start again.
 */
#include "app/LinkConfirmationQueue.h"

namespace vesk {

bool LinkConfirmationQueue::add(URLSchemeAction action)
{
    m_waiting.append(std::move(action));
    if (m_asking) {
        emit waitingChanged(waitingCount());
        return false;
    }
    // The caller takes this one with next() at once; it never counts as
    // waiting.
    m_asking = true;
    return true;
}

std::optional<URLSchemeAction> LinkConfirmationQueue::next()
{
    if (m_waiting.isEmpty()) {
        m_asking = false;
        return std::nullopt;
    }
    m_asking = true;
    URLSchemeAction action = m_waiting.takeFirst();
    emit waitingChanged(waitingCount());
    return action;
}

QList<URLSchemeAction> LinkConfirmationQueue::discardWaiting()
{
    // The swap empties the queue before the signal, and m_asking stays set for a question still
    // open.
    QList<URLSchemeAction> dropped;
    dropped.swap(m_waiting);
    if (!dropped.isEmpty())
        emit waitingChanged(0);
    return dropped;
}

QString LinkConfirmationQueue::waitingSentence(int count)
{
    if (count <= 0)
        return {};
    if (count == 1)
        return QStringLiteral("1 more link is waiting.");
    return QStringLiteral("%1 more links are waiting.").arg(count);
}

} // namespace vesk

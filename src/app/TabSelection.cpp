/*
 * Picks the tab id to bring to the front purely from the ids passed in.
 */
#include "app/TabSelection.h"

namespace vesk {

std::optional<QUuid> cycledTabID(const QList<QUuid> &order, const std::optional<QUuid> &active, int step)
{
    if (order.isEmpty() || !active)
        return std::nullopt;
    const qsizetype position = order.indexOf(*active);
    if (position < 0)
        return std::nullopt;
    const qsizetype count = order.size();
    // The C++ remainder keeps the sign, so count is added before the second one: with 3 tabs, step
    // -1 from position 0 gives -1, then 2, the last tab.
    const qsizetype next = ((position + step) % count + count) % count;
    return order.at(next);
}

std::optional<QUuid> frontAfterClose(const QList<QUuid> &remainingOrder, const std::optional<QUuid> &active,
                                     const QUuid &closed)
{
    if (active != closed)
        return active;
    if (remainingOrder.isEmpty())
        return std::nullopt;
    return remainingOrder.first();
}

std::optional<QUuid> frontAfterReview(const std::optional<QUuid> &returnTab, const QList<QUuid> &openOrder)
{
    if (returnTab && openOrder.contains(*returnTab))
        return returnTab;
    return std::nullopt;
}

} // namespace vesk

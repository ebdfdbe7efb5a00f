#pragma once

// Which tab comes to the front after a cycle, a close or the end of a quiz
// review. Pure over the window's tab order (document tabs, then the review
// tab); none stands for the library. Any thread.

#include <QList>
#include <QUuid>

#include <optional>

namespace vesk {

// The tab `step` places after the active one (1 next, -1 previous),
// wrapping round. None when the library is in front, the active id is not
// in the order, or the order is empty: nothing changes then.
[[nodiscard]] std::optional<QUuid> cycledTabID(const QList<QUuid> &order, const std::optional<QUuid> &active,
                                               int step);

// The front after closing `closed`: the first remaining tab when the closed
// one was in front (the library when none remains), else the active tab.
[[nodiscard]] std::optional<QUuid> frontAfterClose(const QList<QUuid> &remainingOrder,
                                                   const std::optional<QUuid> &active, const QUuid &closed);

// The front after a review ends: the tab it was started from while that
// tab is still open, else the library.
[[nodiscard]] std::optional<QUuid> frontAfterReview(const std::optional<QUuid> &returnTab,
                                                    const QList<QUuid> &openOrder);

} // namespace vesk

#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <optional>

namespace vesk {

// Where a wrapping row layout puts its children: left to right in their
// natural sizes, a new row when the next child would pass the width limit.
struct FlowArrangement
{
    QList<QPointF> origins; // one per child, relative to the top-left corner
    QSizeF size;            // widest row x total height
};

// Width limit: the proposed width when given and finite, else the widest
// child; never below 1. A child wider than the limit sits alone on its row.
// Pure; any thread.
[[nodiscard]] FlowArrangement arrangeFlow(const QList<QSizeF> &childSizes, qreal spacing,
                                          std::optional<qreal> proposedWidth);

} // namespace vesk

/*
 * Computes child positions for a wrapping row layout in a single pass, tracking the current row's
 * x, y and height.
 */
#include "ui/FlowArrangement.h"

#include <algorithm>
#include <cmath>

namespace vesk {

FlowArrangement arrangeFlow(const QList<QSizeF> &childSizes, qreal spacing, std::optional<qreal> proposedWidth)
{
    qreal limit = 0;
    if (proposedWidth && std::isfinite(*proposedWidth)) {
        limit = *proposedWidth;
    } else {
        for (const QSizeF &s : childSizes)
            limit = std::max(limit, s.width());
    }
    limit = std::max<qreal>(limit, 1);

    FlowArrangement result;
    result.origins.reserve(childSizes.size());
    qreal x = 0, y = 0, rowHeight = 0, widest = 0;
    for (const QSizeF &s : childSizes) {
        // The x > 0 test keeps an oversized first child from leaving an empty row. With limit 100,
        // spacing 10 and widths 60, 30, 20, the second ends at exactly 100 and stays; the third
        // wraps.
        if (x > 0 && x + s.width() > limit) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        result.origins.append(QPointF(x, y));
        rowHeight = std::max(rowHeight, s.height());
        x += s.width() + spacing;
        widest = std::max(widest, x - spacing);
    }
    result.size = QSizeF(widest, y + rowHeight);
    return result;
}

} // namespace vesk

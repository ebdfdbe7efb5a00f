/*
 * Computes window frames from the screen areas passed in, without touching a window or screen.
 */
#include "app/WindowGeometry.h"

#include <algorithm>

namespace vesk {

QRectF initialMainWindowFrame(const std::optional<QRectF> &availableArea)
{
    const QRectF area = availableArea && !availableArea->isEmpty() ? *availableArea : kFallbackScreenArea;
    const double width = area.width() * kMainWindowWidthShare;
    const double height = area.height() * kMainWindowHeightShare;
    return {area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width, height};
}

QRect clampFrameToScreens(const QRect &frame, const QList<QRect> &availableAreas, QSize minimum)
{
    // Grown first, so the containment test judges the final size.
    QRect result(frame.topLeft(), frame.size().expandedTo(minimum));
    if (availableAreas.isEmpty())
        return result;
    for (const QRect &area : availableAreas)
        if (area.contains(result))
            return result;

    const QRect *best = &availableAreas.first();
    // Only a strictly larger overlap replaces the choice, so ties keep the earlier screen. The
    // 64-bit product avoids int overflow.
    qint64 bestOverlap = 0;
    for (const QRect &area : availableAreas) {
        const QRect overlap = area.intersected(result);
        const qint64 size = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (size > bestOverlap) {
            bestOverlap = size;
            best = &area;
        }
    }
    const QRect &area = *best;
    // The minimum wins over the screen: a 700-wide area with a minimum of 800 gives 800.
    const int width = std::max(std::min(result.width(), area.width()), minimum.width());
    const int height = std::max(std::min(result.height(), area.height()), minimum.height());
    // Keep the frame's own position where it fits; a frame larger than the
    // screen sticks to its top-left corner so the title bar stays reachable.
    const int x = std::max(area.left(), std::min(result.left(), area.left() + area.width() - width));
    // For an area from 0 with height 1080, a 500-high frame saved at 900 moves to min(900, 580) =
    // 580. QRect::bottom() would be one less than top plus height.
    const int y = std::max(area.top(), std::min(result.top(), area.top() + area.height() - height));
    return {x, y, width, height};
}

} // namespace vesk

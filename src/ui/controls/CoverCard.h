#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

namespace vesk {

// Draws a cover image as a card: clipped to a 4-point rounded rectangle over
// a backing (the text background with a soft shadow, or a faint fill without
// one) and outlined in the label colour at 0.1 (0.08 without shadow).
void paintCoverCard(QPainter &painter, const QRectF &rect, const QImage &cover, bool shadow);

} // namespace vesk

#pragma once

// Fixed colours of the library browser (the desktop has no named system
// colours to follow) and the small painting helpers its views share.

#include <QColor>
#include <QFont>
#include <QList>

class QPainter;
class QRectF;
class QWidget;

namespace vesk::browserstyle {

// Duplicate groups, in order: blue, orange, green, purple, pink, teal,
// indigo, mint.
[[nodiscard]] const QList<QColor> &duplicatePalette();
[[nodiscard]] QColor duplicateColor(int group); // group modulo 8, opacity 0.7
[[nodiscard]] QColor green();
[[nodiscard]] QColor orange();
[[nodiscard]] QColor red();

// A rounded rectangle with each corner's own radius (0: square).
void fillUnevenRoundedRect(QPainter &painter, const QRectF &rect, qreal topLeft, qreal topRight, qreal bottomRight,
                           qreal bottomLeft, const QColor &color);

} // namespace vesk::browserstyle

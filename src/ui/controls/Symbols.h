#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace vesk::symbols {

// A symbol drawn from the shipped SVG set in one colour, square, `size`
// device-independent pixels at the given device pixel ratio. Unknown names
// give the neutral glyph. Cached; main thread.
[[nodiscard]] QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1.0);

// An icon of the symbol in one colour; its pixmaps are drawn when it is
// first painted or measured, not when it is made. Main thread.
[[nodiscard]] QIcon icon(const QString &name, const QColor &color, int size = 16);

// Paints the symbol centred in rect at `size` points.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color, qreal size);

} // namespace vesk::symbols

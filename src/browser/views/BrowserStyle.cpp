/*
 * Supplies the browser's colours and a painter for rectangles with four separate corner radii. It
 * keeps no state apart from a palette built on first use.
 */
#include "browser/views/BrowserStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace vesk::browserstyle {

const QList<QColor> &duplicatePalette()
{
    // Callers get a reference to this one list, which lives until the program ends.
    static const QList<QColor> colors{QColor(0x0A, 0x84, 0xFF), QColor(0xFF, 0x9F, 0x0A), QColor(0x30, 0xD1, 0x58),
                                      QColor(0xBF, 0x5A, 0xF2), QColor(0xFF, 0x37, 0x5F), QColor(0x40, 0xC8, 0xE0),
                                      QColor(0x5E, 0x5C, 0xE6), QColor(0x66, 0xD4, 0xCF)};
    return colors;
}

QColor duplicateColor(int group)
{
    const QList<QColor> &palette = duplicatePalette();
    // The second modulo brings negative groups into range: -1 gives -1, then 7, while 9 gives 1.
    QColor c = palette.at(((group % palette.size()) + palette.size()) % palette.size());
    c.setAlphaF(0.7f);
    return c;
}

QColor green() { return QColor(0x34, 0xC7, 0x59); }
QColor orange() { return QColor(0xFF, 0x95, 0x00); }
QColor red() { return QColor(0xFF, 0x3B, 0x30); }

void fillUnevenRoundedRect(QPainter &painter, const QRectF &r, qreal tl, qreal tr, qreal br, qreal bl, const QColor &color)
{
    QPainterPath path;
    // The outline runs clockwise from the top edge, and negative sweeps turn each arc that way.
    // Radii are not clamped, so two on one side must fit its length.
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    if (tr > 0)
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, color);
    painter.restore();
}

} // namespace vesk::browserstyle

/*
 * Paints back to front: optional shadow, backing, the image clipped to the rounded shape, then the
 * outline. A null image leaves the backing showing.
 */
#include "ui/controls/CoverCard.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/VeskStyle.h"

namespace vesk {

void paintCoverCard(QPainter &p, const QRectF &rect, const QImage &cover, bool shadow)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, 4, 4);
    if (shadow) {
        // A soft shadow 3 points down: a few widening translucent rings.
        for (int i = 6; i >= 1; --i) {
            QPainterPath ring;
            ring.addRoundedRect(rect.translated(0, 3).adjusted(-i, -i, i, i), 4 + i, 4 + i);
            // These are filled shapes at alpha int(5.3) = 5, so six layers overlap near the card
            // and a single one is left at the outer edge.
            p.fillPath(ring, QColor(0, 0, 0, int(0.25 * 255 / (6.0 * 2)) ));
        }
    }
    p.fillPath(shape, shadow ? style::contentBackground() : style::primary(0.03));
    p.setClipPath(shape);
    if (!cover.isNull())
        p.drawImage(rect, cover);
    // The clip ends before the outline, which would otherwise lose the half of its stroke outside
    // the shape.
    p.setClipping(false);
    p.setPen(QPen(style::primary(shadow ? 0.1 : 0.08), 0.5));
    p.drawPath(shape);
    p.restore();
}

} // namespace vesk

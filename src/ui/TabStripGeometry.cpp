/*
 * Tab widths come first: tabWidth turns a title's width into a clamped frame width, and
 * layoutTabStrip places those widths with negative padding so that neighbours overlap. Hit testing
 * then reads the finished frames. All of it must be given the same cr, because the row's insets,
 * the overlap and the close button's place are derived from it.
 */
#include "ui/TabStripGeometry.h"

#include <algorithm>

namespace vesk {

using namespace tabstrip;

QPainterPath BrowserTabShape::path(const QSizeF &size) const
{
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal c = concaveRadius;
    const qreal t = topRadius;
    QPainterPath p;
    // Quarter circle helper; a zero radius is a corner, not an arc.
    const auto arc = [&p](QPointF centre, qreal r, qreal start, qreal sweep, QPointF end) {
        if (r <= 0) {
            p.lineTo(end);
            return;
        }
        p.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), start, sweep);
    };

    if (showLeftConcave) {
        p.moveTo(0, h);
        // Qt measures arc angles counter-clockwise from three o'clock. Starting at 270, the bottom
        // of the circle at (0, h), a sweep of 90 ends at (c, h - c), which bends the flare
        // inwards. The top corners sweep by -90 to bend outwards.
        arc(QPointF(0, h - c), c, 270, 90, QPointF(c, h - c));
        p.lineTo(c, t);
    } else {
        p.moveTo(c, h);
        p.lineTo(c, t);
    }
    arc(QPointF(c + t, t), t, 180, -90, QPointF(c + t, 0));
    p.lineTo(w - c - t, 0);
    arc(QPointF(w - c - t, t), t, 90, -90, QPointF(w - c, t));
    if (showRightConcave) {
        p.lineTo(w - c, h - c);
        arc(QPointF(w, h - c), c, 180, 90, QPointF(w, h));
        p.lineTo(0, h);
    } else {
        p.lineTo(w - c, h);
        p.lineTo(c, h);
    }
    return p;
}

qreal minimumTabWidth(qreal cr) { return 2 * cr + 100; }
qreal maximumTabWidth(qreal cr) { return 2 * cr + 180; }

namespace {
// Everything of the content row but the title: padding, spacings, close.
qreal rowChrome(bool showsDot, qreal cr)
{
    const qreal padding = 2 * (cr + 10);
    const qreal dot = showsDot ? kDotSize + kRowSpacing : 0;
    // title | spacing | spacer (0) | spacing | close
    return padding + dot + 2 * kRowSpacing + kCloseSize;
}
} // namespace

qreal tabWidth(qreal titleWidth, bool showsDot, qreal cr)
{
    // With cr 10 and no dot the chrome is 40 + 12 + 18 = 70 and the bounds are 120 and 200. A
    // title of 60 gives 130, one of 20 is raised to 120, and one of 300 is held at 200, where
    // titleRoom leaves it 130.
    return std::clamp(rowChrome(showsDot, cr) + std::max<qreal>(titleWidth, 0), minimumTabWidth(cr),
                      maximumTabWidth(cr));
}

qreal titleRoom(qreal width, bool showsDot, qreal cr)
{
    return std::max<qreal>(0, width - rowChrome(showsDot, cr));
}

qreal leadingPadding(bool isFirst, qreal cr) { return isFirst ? 0 : 3 - cr; }
qreal trailingPadding(qreal cr) { return 3 - cr; }

TabStripLayout layoutTabStrip(const QList<qreal> &widths, qreal cr)
{
    TabStripLayout layout;
    qreal x = 0;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        const qreal lead = leadingPadding(i == 0, cr);
        const qreal trail = trailingPadding(cr);
        const qreal w = widths[i];
        // Padding is negative for cr above 3. With cr 10, two tabs of 120 are drawn at 0 to 120
        // and 106 to 226, but hit at 0 to 113 and 113 to 219, so the overlap of 14 is split
        // evenly.
        const qreal layoutWidth = w + lead + trail;
        TabFrame frame;
        frame.drawn = QRectF(x + lead, 0, w, kTabHeight);
        frame.hit = QRectF(x, 0, layoutWidth, kTabHeight);
        // This is the same inset of cr + 10 that rowChrome counts on each side; change both
        // together or the title runs under the button.
        const qreal closeRight = frame.drawn.right() - (cr + 10);
        frame.close = QRectF(closeRight - kCloseSize, (kTabHeight - kCloseSize) / 2, kCloseSize, kCloseSize);
        layout.tabs.append(frame);
        x += layoutWidth;
    }
    layout.contentWidth = x;
    return layout;
}

std::optional<TabHit> hitTestTabStrip(const TabStripLayout &layout, QPointF point)
{
    for (qsizetype i = 0; i < layout.tabs.size(); ++i) {
        const TabFrame &f = layout.tabs[i];
        // Half-open on the right so two neighbours never both claim a point.
        if (point.x() >= f.hit.left() && point.x() < f.hit.right() && point.y() >= f.hit.top()
            && point.y() < f.hit.bottom()) {
            const bool onClose = point.x() >= f.close.left() && point.x() < f.close.right()
                                 && point.y() >= f.close.top() && point.y() < f.close.bottom();
            return TabHit{i, onClose};
        }
    }
    return std::nullopt;
}

int tabStackingOrder(bool isActive, bool isHovering) { return isActive ? 2 : (isHovering ? 1 : 0); }

QRectF hoverHighlightRect(const QSizeF &tabSize, qreal cr)
{
    return QRectF(cr, kHoverVerticalInset, tabSize.width() - 2 * cr, tabSize.height() - 2 * kHoverVerticalInset);
}

} // namespace vesk

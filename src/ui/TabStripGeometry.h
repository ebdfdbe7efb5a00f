#pragma once

// Geometry of the browser-like tab strip: tab widths, the overlap of
// neighbours, hit areas and the outline of the tab in front. Pure functions
// in points (device-independent pixels), y growing downwards.

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace vesk {

namespace tabstrip {
inline constexpr qreal kTabHeight = 40;
inline constexpr qreal kConcaveRadius = 10; // "cr": flares, content inset and hover inset
inline constexpr qreal kTopRadius = 8;
inline constexpr qreal kActiveTopInset = 6;
inline constexpr qreal kRowSpacing = 6;
inline constexpr qreal kDotSize = 6;
inline constexpr qreal kCloseSize = 18;
inline constexpr qreal kHoverRadius = 9;
inline constexpr qreal kHoverVerticalInset = 5;
} // namespace tabstrip

// Outline of the tab in front: rounded top corners of topRadius kept
// concaveRadius in from the sides, and on each enabled side a concave flare
// out to the bottom edge. Drawn from (0, 0); not closed (filling closes it).
struct BrowserTabShape
{
    qreal topRadius = tabstrip::kTopRadius;
    qreal concaveRadius = tabstrip::kConcaveRadius;
    bool showLeftConcave = true;
    bool showRightConcave = true;

    [[nodiscard]] QPainterPath path(const QSizeF &size) const;
};

// The narrowest and widest a tab may be: 2 cr + 100 and 2 cr + 180.
[[nodiscard]] qreal minimumTabWidth(qreal cr = tabstrip::kConcaveRadius);
[[nodiscard]] qreal maximumTabWidth(qreal cr = tabstrip::kConcaveRadius);

// Ideal width of a tab's content row: inner padding, the unsaved dot when
// shown, the title, the spacer and the close button, clamped to the bounds.
[[nodiscard]] qreal tabWidth(qreal titleWidth, bool showsDot, qreal cr = tabstrip::kConcaveRadius);

// The room a tab leaves for its title at a given width.
[[nodiscard]] qreal titleRoom(qreal tabWidth, bool showsDot, qreal cr = tabstrip::kConcaveRadius);

// Outer padding: the first tab has none at its leading side; every other
// side gives up cr - 3, so neighbours overlap by 2 (cr - 3).
[[nodiscard]] qreal leadingPadding(bool isFirst, qreal cr = tabstrip::kConcaveRadius);
[[nodiscard]] qreal trailingPadding(qreal cr = tabstrip::kConcaveRadius);

struct TabFrame
{
    QRectF drawn;    // the 40-point frame the tab paints in
    QRectF hit;      // the part that takes pointer events; neighbours' meet without overlap
    QRectF close;    // the close button's 18 x 18 square
};

struct TabStripLayout
{
    QList<TabFrame> tabs;
    qreal contentWidth = 0; // sum of the padded layout widths
};

// Lays tabs of the given widths side by side from x = 0.
[[nodiscard]] TabStripLayout layoutTabStrip(const QList<qreal> &widths, qreal cr = tabstrip::kConcaveRadius);

struct TabHit
{
    qsizetype index = -1;
    bool onClose = false;
    bool operator==(const TabHit &) const = default;
};

// Which tab (and whether its close button) a point falls on; none outside.
[[nodiscard]] std::optional<TabHit> hitTestTabStrip(const TabStripLayout &layout, QPointF point);

// Stacking order: the tab in front above a hovered tab above the others.
[[nodiscard]] int tabStackingOrder(bool isActive, bool isHovering);

// The hover highlight of an inactive tab within its drawn frame.
[[nodiscard]] QRectF hoverHighlightRect(const QSizeF &tabSize, qreal cr = tabstrip::kConcaveRadius);

} // namespace vesk

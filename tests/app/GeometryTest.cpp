/*
 * Pins the numbers of the layout helpers and of the front tab's outline, all computed from plain
 * values without a widget. arrangeFlow sets children in wrapping rows. layoutTabStrip turns tab
 * widths into drawn frames, hit areas and close squares, and hitTestTabStrip then finds the tab
 * under a point in that layout. BrowserTabShape gives a painter path, which is checked by its end
 * points, its bounds, its symmetry and sample points inside and outside.
 */
#include <gtest/gtest.h>

#include "ui/FlowArrangement.h"
#include "ui/TabStripGeometry.h"

#include <limits>

namespace vesk {
namespace {

// ---- flow layout ----------------------------------------------------------

struct FlowCase
{
    const char *name;
    QList<QSizeF> children;
    qreal spacing;
    // No value means the caller set no width. That case and an infinite width are both laid out
    // within the width of the widest child.
    std::optional<qreal> width;
    QList<QPointF> origins;
    QSizeF size;
};

class FlowTest : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowTest, PlacesChildrenAndReportsSize)
{
    const FlowCase &c = GetParam();
    const FlowArrangement a = arrangeFlow(c.children, c.spacing, c.width);
    EXPECT_EQ(a.origins, c.origins);
    EXPECT_EQ(a.size, c.size);
}

// At width 120 with spacing 8 the second child covers 58 to 108. The third would cover 116 to 166,
// so it wraps to y = 20 + 8 = 28. The reported size is the 108 by 48 in use, not the 120 on offer.
const QList<QSizeF> kThree{{50, 20}, {50, 20}, {50, 20}};

// A child wider than the limit keeps its size and takes a row alone: at limit 100 the 300-wide one
// goes to y = 18 and the next child to 36, for a height of 46. A limit of one puts each 5-point
// child in its own row, at 0 and 5 + 2 = 7. In the last case 30 + 4 + 30 = 64 fits in 70, the row
// is 25 high, and the third child starts at 29.
INSTANTIATE_TEST_SUITE_P(Cases, FlowTest, ::testing::Values(
    FlowCase{"noChildren", {}, 8, 120.0, {}, {0, 0}},
    FlowCase{"wrapsAt120", kThree, 8, 120.0, {{0, 0}, {58, 0}, {0, 28}}, {108, 48}},
    FlowCase{"unspecifiedWidthUsesWidestChild", kThree, 8, std::nullopt, {{0, 0}, {0, 28}, {0, 56}}, {50, 76}},
    FlowCase{"infiniteWidthUsesWidestChild", kThree, 8, std::numeric_limits<qreal>::infinity(),
             {{0, 0}, {0, 28}, {0, 56}}, {50, 76}},
    FlowCase{"oversizedChildStaysAtRowStart", {{300, 10}}, 8, 100.0, {{0, 0}}, {300, 10}},
    FlowCase{"oversizedAfterOthersPushedOnce", {{40, 10}, {300, 10}, {40, 10}}, 8, 100.0,
             {{0, 0}, {0, 18}, {0, 36}}, {300, 46}},
    FlowCase{"zeroWidthMeansLimitOne", {{5, 5}, {5, 5}}, 2, 0.0, {{0, 0}, {0, 7}}, {5, 12}},
    FlowCase{"negativeWidthMeansLimitOne", {{5, 5}, {5, 5}}, 2, -40.0, {{0, 0}, {0, 7}}, {5, 12}},
    FlowCase{"rowTakesTallestChild", {{30, 10}, {30, 25}, {30, 5}}, 4, 70.0, {{0, 0}, {34, 0}, {0, 29}}, {64, 34}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- tab strip ------------------------------------------------------------

TEST(TabWidth, ClampsBetween120And200)
{
    EXPECT_EQ(minimumTabWidth(), 120);
    EXPECT_EQ(maximumTabWidth(), 200);
    // Without the dot a tab needs its title plus 70 points. A title of 0 gives 70, raised to 120,
    // and one of 5000 is cut to 200.
    EXPECT_EQ(tabWidth(0, false), 120);
    EXPECT_EQ(tabWidth(5000, false), 200);
    // 20 + 20 padding, 6 + 6 spacing, 18 close: a 60-point title fits exactly at 130.
    EXPECT_EQ(tabWidth(60, false), 130);
    EXPECT_EQ(tabWidth(60, true), 142) << "the dot and its spacing add 12";
    // The reverse of tabWidth: 200 less the same 70 leaves 130 for the title.
    EXPECT_EQ(titleRoom(200, false), 130);
}

TEST(TabStripLayout, NeighboursOverlapBy14AndHitAreasMeet)
{
    // The drawn frames cover 0 to 150, 136 to 256 and 242 to 442, each starting 14 before its
    // neighbour ends. The hit areas meet halfway through each overlap, at 143 and 249.
    const TabStripLayout layout = layoutTabStrip({150, 120, 200});
    // The lines below index three tabs, so a wrong count has to stop the test here.
    ASSERT_EQ(layout.tabs.size(), 3);
    EXPECT_EQ(layout.tabs[0].drawn.left(), 0) << "the first tab has no leading overlap";
    for (int i = 0; i + 1 < 3; ++i) {
        EXPECT_DOUBLE_EQ(layout.tabs[i].drawn.right() - layout.tabs[i + 1].drawn.left(), 14);
        EXPECT_DOUBLE_EQ(layout.tabs[i].hit.right(), layout.tabs[i + 1].hit.left());
    }
    // Hit areas: the drawn frame narrowed by 7 on each side with negative padding.
    EXPECT_EQ(layout.tabs[0].hit, QRectF(0, 0, 143, 40));
    // The second tab gives up 7 on both sides, 120 - 14 = 106. The first keeps its left edge at 0
    // and gives up 7 on the right only, 150 - 7 = 143.
    EXPECT_EQ(layout.tabs[1].hit, QRectF(layout.tabs[1].drawn.left() + 7, 0, 106, 40));
    EXPECT_DOUBLE_EQ(layout.contentWidth, 143 + 106 + 186);
    for (const TabFrame &f : layout.tabs) {
        EXPECT_EQ(f.drawn.height(), 40);
        EXPECT_EQ(f.close.size(), QSizeF(18, 18));
        EXPECT_DOUBLE_EQ(f.drawn.right() - f.close.right(), 20);
        EXPECT_TRUE(f.hit.contains(f.close)) << "the close square lies inside its tab's hit area";
    }
}

TEST(TabStripHit, EveryPointBelongsToAtMostOneTab)
{
    const TabStripLayout layout = layoutTabStrip({150, 150});
    // The seam is at 143, while the second tab is drawn from 136. A point at 137 lies in both
    // drawings yet belongs to tab 0, and a point exactly on the seam belongs to the tab on its
    // right.
    const qreal seam = layout.tabs[0].hit.right();
    EXPECT_EQ(hitTestTabStrip(layout, {seam - 0.5, 20}), (TabHit{0, false}));
    EXPECT_EQ(hitTestTabStrip(layout, {seam, 20}), (TabHit{1, false}));
    // Inside the overlap of the drawings, the seam decides.
    EXPECT_EQ(hitTestTabStrip(layout, {layout.tabs[1].drawn.left() + 1, 20})->index, 0);
    EXPECT_EQ(hitTestTabStrip(layout, layout.tabs[1].close.center()), (TabHit{1, true}));
    // A miss is an empty optional, not an index: here once past the end of the content and once
    // below the 40-point strip.
    EXPECT_FALSE(hitTestTabStrip(layout, {layout.contentWidth + 1, 20}));
    EXPECT_FALSE(hitTestTabStrip(layout, {10, 41}));
}

TEST(TabStacking, ActiveAboveHoveredAboveOthers)
{
    // Being active outranks hovering, so a tab that is both gets 2 and not a sum.
    EXPECT_EQ(tabStackingOrder(true, true), 2);
    EXPECT_EQ(tabStackingOrder(true, false), 2);
    EXPECT_EQ(tabStackingOrder(false, true), 1);
    EXPECT_EQ(tabStackingOrder(false, false), 0);
    // The highlight is inset by 10 at the sides and 5 at top and bottom: 150 - 20 = 130 and 40 -
    // 10 = 30.
    EXPECT_EQ(hoverHighlightRect({150, 40}), QRectF(10, 5, 130, 30));
}

// ---- outline of the tab in front ---------------------------------------------

QList<QPointF> vertices(const QPainterPath &path)
{
    QList<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        // Qt stores a cubic curve as one CurveToElement and two data elements, the last of which
        // is the end point, hence i + 2. The data elements match neither branch, so control points
        // never enter the list.
        if (e.type == QPainterPath::MoveToElement || e.type == QPainterPath::LineToElement)
            out.append(QPointF(e.x, e.y));
        else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount())
            out.append(QPointF(path.elementAt(i + 2).x, path.elementAt(i + 2).y)); // curve end
    }
    return out;
}

// Curve points come out of floating-point arithmetic, so they are compared within a tolerance.
bool near(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6; }

TEST(BrowserTabShape, BothFlaresSymmetricAndEndAtStart)
{
    const QSizeF size(160, 34);
    // The 8 rounds the top corners and the 10 is c, the radius of the flares, so in a width of 160
    // the body runs from 10 to 150.
    const QPainterPath path = BrowserTabShape{8, 10, true, true}.path(size);
    EXPECT_TRUE(near(path.elementAt(0), QPointF(0, 34)));
    EXPECT_TRUE(near(path.currentPosition(), QPointF(0, 34))) << "ends where it starts";
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 160, 34));
    // Mirror symmetry: every vertex has a twin across x = W / 2.
    const QList<QPointF> pts = vertices(path);
    // The twin of a vertex sits elsewhere in the path's order, so the whole list is searched for
    // each one.
    for (const QPointF &p : pts) {
        const QPointF mirrored(size.width() - p.x(), p.y());
        EXPECT_TRUE(std::any_of(pts.begin(), pts.end(), [&](QPointF q) { return near(q, mirrored); }))
            << p.x() << "," << p.y();
    }
    // The body spans c .. W - c; the flares fill the outer c points at the bottom.
    EXPECT_TRUE(path.contains(QPointF(80, 1)));
    EXPECT_FALSE(path.contains(QPointF(5, 1))) << "top corners stay c in from the sides";
    EXPECT_TRUE(path.contains(QPointF(3, 33.9))) << "the left flare reaches the bottom-left corner";
    // Take the left flare's circle as centred on (0, 24) with radius 10. (1, 25) is about 1.4 from
    // the centre and (1, 33.5) about 9.6, both inside the circle and so outside the tab; (3, 33.9)
    // is about 10.3 away and belongs to the tab.
    EXPECT_FALSE(path.contains(QPointF(1, 25))) << "the flare is concave";
    EXPECT_TRUE(path.contains(QPointF(157, 33.9)));
    EXPECT_FALSE(path.contains(QPointF(1, 33.5))) << "inside the flare's circle";
}

TEST(BrowserTabShape, WithoutFlaresTheSidesAreStraight)
{
    const QPainterPath path = BrowserTabShape{8, 10, false, false}.path({160, 34});
    EXPECT_TRUE(near(path.elementAt(0), QPointF(10, 34)));
    EXPECT_TRUE(near(path.currentPosition(), QPointF(10, 34)));
    // The c points on each side stay reserved without flares: the body still starts at 10 and is
    // 160 - 20 = 140 wide.
    EXPECT_EQ(path.boundingRect(), QRectF(10, 0, 140, 34));
    EXPECT_FALSE(path.contains(QPointF(5, 33)));
}

TEST(BrowserTabShape, ZeroConcaveRadiusIsARectangleWithRoundedTop)
{
    const QPainterPath path = BrowserTabShape{8, 0, true, true}.path({100, 30});
    // With c at 0 nothing is set aside at the sides, so the body fills the whole width although
    // both flares are switched on.
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 100, 30));
    EXPECT_TRUE(path.contains(QPointF(0.5, 29.5)));
    EXPECT_TRUE(path.contains(QPointF(99.5, 29.5)));
    EXPECT_FALSE(path.contains(QPointF(0.5, 0.5))) << "top corners are rounded";
    EXPECT_TRUE(path.contains(QPointF(50, 0.5)));
}

} // namespace
} // namespace vesk

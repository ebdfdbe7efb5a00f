// The PDF view's page layout kept per run of equal pages, against a walk
// over every page as the view made it before: the same rectangles, the
// same page under every point and the same page at the top, for books of
// one size, of mixed sizes, rotated pages and in every display mode.
#include "viewer/views/PageLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vesk {
namespace {

// The box keeps the unturned size while size holds what the reader sees: a quarter turn swaps the
// sides, so 612 by 792 turned by 90 has a size of 792 by 612. Placement in this file works from
// size alone.
PageBox pageOf(double w, double h, int rotation = 0)
{
    PageBox p;
    p.box = QRectF(0, 0, w, h);
    p.rotation = rotation;
    p.size = rotation == 90 || rotation == 270 ? QSizeF(h, w) : QSizeF(w, h);
    return p;
}

// The walk over every page: rows from the top, the frame's centre, the
// presentation's centring.
struct Walk
{
    // One entry for each page of the book, shown or not. A page that the mode does not show keeps
    // its null rectangle, and both searches below skip it.
    std::vector<QRectF> rects;
    double width = 0, height = 0;

    Walk(const std::vector<PageBox> &pages, const PageLayout::Options &o)
    {
        const int count = int(pages.size());
        rects.assign(size_t(count), QRectF());
        std::vector<int> shown;
        if (o.continuous) {
            for (int i = 0; i < count; ++i)
                shown.push_back(i);
        } else if (count > 0) {
            // The current page may lie past the end; it is clamped here so that the index stays
            // valid. With a count of zero this branch is not reached, because clamp needs a range
            // that is not empty.
            const int current = std::clamp(o.current, 0, count - 1);
            // A two-up pair begins on an even index, so current page 21 shows pages 20 and 21.
            const int first = o.twoUp ? current - current % 2 : current;
            shown.push_back(first);
            if (o.twoUp && first + 1 < count)
                shown.push_back(first + 1);
        }
        struct Row { int first; int n; double width; double height; double y; };
        std::vector<Row> rows;
        double y = o.gap, widest = 0;
        for (size_t i = 0; i < shown.size();) {
            Row row{shown[i], 1, 0, 0, y};
            // The last page of an odd count has no partner and forms a row of its own.
            if (o.twoUp && i + 1 < shown.size() && shown[i] % 2 == 0)
                row.n = 2;
            for (int k = 0; k < row.n; ++k) {
                const QSizeF s = pages[size_t(shown[i + size_t(k)])].size * o.scale;
                // The gap is added only before the second page. The outer margins are not part of
                // the row's width; they come in once, with the total width.
                row.width += s.width() + (k ? o.gap : 0);
                row.height = std::max(row.height, s.height());
            }
            rows.push_back(row);
            widest = std::max(widest, row.width);
            // The row's height is rounded up while the page's rectangle keeps its fraction. A page
            // 842 high at scale 0.37 is 311.54 high, its row takes 312, and with a gap of 12 the
            // next row starts at 12 + 312 + 12 = 336. Tops therefore stay whole, and adding up
            // many rows loses nothing to rounding.
            y += std::ceil(row.height) + o.gap;
            i += size_t(row.n);
        }
        width = widest + 2 * o.gap;
        // Content narrower than the viewport is centred in the viewport, wider content in its own
        // width. A page 612 wide in a viewport of 1000 starts at (1000 - 612) / 2 = 194.
        const double frame = std::max(width, o.viewportWidth);
        for (const Row &row : rows) {
            double x = std::round((frame - row.width) / 2);
            for (int k = 0; k < row.n; ++k) {
                const QSizeF s = pages[size_t(row.first + k)].size * o.scale;
                rects[size_t(row.first + k)] = QRectF(QPointF(x, row.y), s);
                x += s.width() + o.gap;
            }
        }
        // By now y includes the gap below the last row. Shorter content moves down by half of what
        // is left, rounded down: 421 high in 900 gives 239. The height reported then becomes the
        // viewport's.
        if (o.presentation && y < o.viewportHeight) {
            const double dy = std::floor((o.viewportHeight - y) / 2);
            // Hidden pages must not move: a shifted null rectangle would no longer equal the
            // default one at the origin.
            for (auto &r : rects)
                if (!r.isNull())
                    r.translate(0, dy);
            y = o.viewportHeight;
        }
        height = y;
    }

    // The lowest index wins, so the gap between two rows belongs to the upper one, both ends
    // included. With one page to a row, x is ignored and a point far to the side still finds the
    // page. In two-up the left page reaches to the middle of the gap between the pair, and the
    // right page as far beyond its own right edge; past that there is no page.
    std::optional<int> pageAt(QPointF c, const PageLayout::Options &o) const
    {
        for (int i = 0; i < int(rects.size()); ++i) {
            const QRectF r = rects[size_t(i)];
            if (r.isNull())
                continue;
            if (c.y() >= r.top() - o.gap && c.y() <= r.bottom() + o.gap
                && (r.contains(c) || !o.twoUp || c.x() < r.right() + o.gap / 2.0))
                return i;
        }
        return std::nullopt;
    }

    // The comparison is strict: a page whose bottom is exactly at y counts as passed. The result
    // is -1 when no shown page ends below y.
    int firstEndingBelow(double y) const
    {
        for (int i = 0; i < int(rects.size()); ++i)
            if (!rects[size_t(i)].isNull() && rects[size_t(i)].bottom() > y)
                return i;
        return -1;
    }
};

struct Book
{
    // Becomes the suffix of the test's name, so it must be unique and made of characters that
    // GoogleTest accepts there, without spaces.
    std::string name;
    std::vector<PageBox> pages;
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of Book.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Book &book, std::ostream *os)
{
    *os << book.name << " (" << book.pages.size() << " pages)";
}

std::vector<PageBox> repeat(std::vector<PageBox> pages, const PageBox &page, int n)
{
    pages.insert(pages.end(), size_t(n), page);
    return pages;
}

std::vector<Book> books()
{
    const PageBox a4 = pageOf(595, 842), letter = pageOf(612, 792), wide = pageOf(842, 595),
                  turned = pageOf(612, 792, 90), tiny = pageOf(1, 1), plate = pageOf(1190, 1684);
    std::vector<Book> out;
    out.push_back({"OneSize", repeat({}, letter, 41)});
    out.push_back({"OnePage", {a4}});
    // Runs that end on odd and even pages, so two-up rows straddle them.
    out.push_back({"Runs", repeat(repeat(repeat(repeat({}, a4, 5), wide, 2), a4, 7), plate, 3)});
    // Each run is a single page here, the worst case for a layout kept by runs, and the count of
    // 23 leaves the last page alone in two-up.
    std::vector<PageBox> alternating;
    for (int i = 0; i < 23; ++i)
        alternating.push_back(i % 2 ? wide : a4);
    out.push_back({"Alternating", alternating});
    std::vector<PageBox> odd = repeat({}, letter, 30);
    // The turned page is the right half of pair 12 and 13, the tiny one the left half of pair 14
    // and 15, and the plate closes the book, so a run breaks inside a pair as well as at the end.
    odd[13] = turned;
    odd[14] = tiny;
    odd[29] = plate;
    out.push_back({"OddOnesOut", odd});
    // The same size from a box placed elsewhere: its own run, same place.
    PageBox shifted = letter;
    shifted.box.moveTo(20, 30);
    out.push_back({"ShiftedBoxes", repeat(repeat(repeat({}, letter, 4), shifted, 3), letter, 4)});
    return out;
}

std::vector<PageLayout::Options> optionsFor(int count)
{
    std::vector<PageLayout::Options> out;
    for (const double scale : {1.0, 0.37, 1.73}) {
        for (const bool twoUp : {false, true}) {
            for (const bool continuous : {true, false}) {
                PageLayout::Options o;
                o.scale = scale;
                o.gap = 12;
                o.twoUp = twoUp;
                o.continuous = continuous;
                // For 41 pages this is 21, an odd index from which two-up must step back to 20.
                // For the book of one page it is 1, past the end, which exercises the clamping.
                o.current = count / 2 + 1;
                o.viewportWidth = 1000;
                o.viewportHeight = 700;
                out.push_back(o);
            }
        }
    }
    PageLayout::Options presentation;
    // At half scale the last page of each book is lower than 900, so the vertical centring takes
    // effect.
    presentation.gap = 0;
    presentation.scale = 0.5;
    presentation.continuous = false;
    presentation.current = count - 1;
    presentation.viewportWidth = 1200;
    presentation.viewportHeight = 900;
    presentation.presentation = true;
    out.push_back(presentation);
    return out;
}

std::string describe(const PageLayout::Options &o)
{
    return "scale " + std::to_string(o.scale) + (o.twoUp ? " two-up" : " single")
         + (o.continuous ? " continuous" : " current " + std::to_string(o.current))
         + (o.presentation ? " presentation" : "");
}

class PageLayoutWalk : public ::testing::TestWithParam<Book>
{
};

TEST_P(PageLayoutWalk, PlacesFindsAndListsPagesAsTheWalkOverEveryPage)
{
    const std::vector<PageBox> &pages = GetParam().pages;
    PageLayout layout;
    layout.setBoxes(pages);
    ASSERT_EQ(layout.count(), int(pages.size()));
    for (int i = 0; i < int(pages.size()); ++i)
        ASSERT_TRUE(layout.box(i).sameAs(pages[size_t(i)])) << i;
    for (const PageLayout::Options &o : optionsFor(int(pages.size()))) {
        SCOPED_TRACE(describe(o));
        // The same object is laid out again for each set of options, so a place left over from the
        // mode before would show up as a difference.
        layout.layout(o);
        const Walk walk(pages, o);
        // These are exact comparisons of doubles: the layout must round at the same steps as the
        // walk, not merely come close.
        EXPECT_EQ(layout.contentWidth(), walk.width);
        EXPECT_EQ(layout.contentHeight(), walk.height);
        for (int i = 0; i < int(pages.size()); ++i)
            ASSERT_EQ(layout.rect(i), walk.rects[size_t(i)]) << "page " << i;
        EXPECT_TRUE(layout.rect(-1).isNull());
        EXPECT_TRUE(layout.rect(int(pages.size())).isNull());

        // Points on every page's edges, inside it, in the gaps around it and
        // beside it, and heights above and below everything.
        std::vector<double> xs{-5, 0.5, o.viewportWidth / 2, walk.width + 3}, ys{-20, 0, walk.height + 20};
        for (const QRectF &r : walk.rects) {
            if (r.isNull())
                continue;
            // With a gap of 12 the first offset is -6.5, half a unit beyond the middle of the gap,
            // where two-up changes from one page to the other.
            for (const double dx : {-o.gap / 2.0 - 0.5, -1.0, 0.0, 0.25, r.width() / 2})
                xs.push_back(r.left() + dx), xs.push_back(r.right() - dx);
            // The offsets -12.5 and -12 fall just outside the band around a page and exactly on
            // its limit, which still counts as inside.
            for (const double dy : {-o.gap - 0.5, -double(o.gap), -1.0, 0.0, 0.5, r.height() / 2})
                ys.push_back(r.top() + dy), ys.push_back(r.bottom() - dy);
        }
        std::sort(xs.begin(), xs.end());
        // Pages in one column share their edges, and each height is tried with each x, so dropping
        // repeated values keeps the number of points down.
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        for (const double y : ys) {
            ASSERT_EQ(layout.firstPageEndingBelow(y), walk.firstEndingBelow(y)) << "y " << y;
            for (const double x : xs)
                ASSERT_EQ(layout.pageAt({x, y}), walk.pageAt({x, y}, o)) << "at " << x << ", " << y;
        }

        // A strip lists at least the pages meeting it, each once, in order.
        for (const double top : {-50.0, 0.0, walk.height / 3, walk.height - 10}) {
            const double bottom = top + 700;
            std::vector<int> listed;
            layout.forEachPageBetween(top, bottom, [&](int page, const QRectF &r) {
                EXPECT_EQ(r, walk.rects[size_t(page)]) << "page " << page;
                listed.push_back(page);
            });
            EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
            // Looking at neighbours is enough to find a repeated page only because the list is in
            // order.
            EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
            for (int i = 0; i < int(pages.size()); ++i) {
                const QRectF r = walk.rects[size_t(i)];
                // Touching counts as meeting. Pages listed beyond these are allowed, provided
                // their rectangles are right.
                if (!r.isNull() && r.bottom() >= top && r.top() <= bottom) {
                    EXPECT_NE(std::find(listed.begin(), listed.end(), i), listed.end())
                        << "page " << i << " meets " << top << " to " << bottom;
                }
            }
        }
    }
}

TEST_P(PageLayoutWalk, WidestAndTallestAreThoseOfTheWalk)
{
    const std::vector<PageBox> &pages = GetParam().pages;
    PageLayout layout;
    layout.setBoxes(pages);
    double single = 0, pairs = 0, tallest = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        single = std::max(single, pages[i].size.width());
        double w = pages[i].size.width();
        // Pair widths leave out both gap and scale: two pages 612 wide give 1224. No layout call
        // comes before, so these figures must come from the boxes alone.
        if (i % 2 == 0 && i + 1 < pages.size())
            w += pages[i + 1].size.width();
        pairs = std::max(pairs, w);
        tallest = std::max(tallest, pages[i].size.height());
    }
    EXPECT_EQ(layout.widest(false), single);
    EXPECT_EQ(layout.widest(true), pairs);
    EXPECT_EQ(layout.tallest(), tallest);
}

INSTANTIATE_TEST_SUITE_P(Books, PageLayoutWalk, ::testing::ValuesIn(books()),
                         [](const ::testing::TestParamInfo<Book> &info) { return info.param.name; });

TEST(PageLayoutTest, ABookOfOneSizeKeepsOneRunAndPlacesItsLastPageAsTheWalk)
{
    const PageBox letter = pageOf(612, 792);
    PageLayout layout;
    layout.assign(5000, letter);
    EXPECT_EQ(layout.boxRuns(), 1);
    PageLayout::Options o;
    o.gap = 12;
    o.scale = 1.37;
    o.viewportWidth = 900;
    layout.layout(o);
    const Walk walk(std::vector<PageBox>(5000, letter), o);
    EXPECT_EQ(layout.rect(4999), walk.rects.back());
    EXPECT_EQ(layout.contentHeight(), walk.height);
    // A page from the middle checks the search by position, far from either end of the single run.
    const QPointF middle = walk.rects[2500].center();
    EXPECT_EQ(layout.pageAt(middle), std::optional(2500));
}

TEST(PageLayoutTest, PagesRemovedLoseTheirPlaceAndPagesAddedTakeTheFirstPagesBox)
{
    PageLayout layout;
    layout.setBoxes({pageOf(595, 842), pageOf(842, 595), pageOf(595, 842), pageOf(300, 400)});
    PageLayout::Options o;
    o.gap = 12;
    layout.layout(o);
    layout.resize(2);
    EXPECT_EQ(layout.count(), 2);
    EXPECT_TRUE(layout.rect(2).isNull());
    EXPECT_FALSE(layout.rect(1).isNull());
    // The height is 1561, inside the place that page 2 had before, from 1473 to 2315 at scale 1,
    // and beyond the band of page 1, which ends at 1473. A removed page must stop being found
    // without a new layout.
    EXPECT_EQ(layout.pageAt(QPointF(layout.rect(1).center().x(), 842 + 12 + 595 + 12 + 100)), std::nullopt);

    // Growing again does not bring back the removed boxes: page 3 was 300 by 400 and now has the
    // first page's size.
    layout.resize(4);
    EXPECT_TRUE(layout.box(2).sameAs(pageOf(595, 842)));
    EXPECT_TRUE(layout.box(3).sameAs(pageOf(595, 842)));
    EXPECT_TRUE(layout.rect(3).isNull()); // until the next layout
    layout.layout(o);
    EXPECT_EQ(layout.rect(3), Walk({pageOf(595, 842), pageOf(842, 595), pageOf(595, 842), pageOf(595, 842)}, o).rects[3]);

    layout.resize(0);
    // Laying out a book without pages must work, and both searches must then answer that there is
    // none.
    layout.layout(o);
    EXPECT_TRUE(layout.empty());
    EXPECT_EQ(layout.pageAt({10, 10}), std::nullopt);
    EXPECT_EQ(layout.firstPageEndingBelow(0), -1);
}

} // namespace
} // namespace vesk

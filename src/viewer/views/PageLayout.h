#pragma once

// Where the pages of a document sit in the PDF view. A long book is mostly
// pages of one size, so the page boxes are kept per run of equal pages and
// the layout per run of equal rows: the rectangle of page N, the page at a
// height and the pages in a strip cost a search over the runs, not a walk
// over the book, and a first paint does not grow with it.
//
// The positions are the ones a walk over every page gives: rows from the
// top one gap apart, each row's height rounded up to a whole pixel, rows
// centred across the frame.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace vesk {

// A page's media box in page space, its rotation and its size in points
// with the rotation applied.
struct PageBox
{
    QRectF box;
    int rotation = 0;
    QSizeF size;

    // Exact: pages that merely look alike keep their own positions.
    [[nodiscard]] bool sameAs(const PageBox &o) const;
};

class PageLayout
{
public:
    struct Options
    {
        double scale = 1;
        int gap = 0;
        bool twoUp = false;
        // Every page laid out; otherwise only the row of `current`.
        bool continuous = true;
        int current = 0;
        double viewportWidth = 0;
        double viewportHeight = 0;
        // Centred on the screen when the pages are shorter than it.
        bool presentation = false;
    };

    // `count` pages all like `page`.
    void assign(int count, const PageBox &page);
    // One box per page.
    void setBoxes(const std::vector<PageBox> &boxes);
    // Fewer pages, or more like the first. Pages past the last layout have
    // no rectangle until the next layout.
    void resize(int count);

    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] bool empty() const { return m_count == 0; }
    [[nodiscard]] const PageBox &box(int page) const;
    // Runs of equal pages (for tests and benchmarks).
    [[nodiscard]] int boxRuns() const { return int(m_boxes.size()); }

    // The widest row in points (two pages side by side in two-up) and the
    // tallest page.
    [[nodiscard]] double widest(bool twoUp) const;
    [[nodiscard]] double tallest() const;

    void layout(const Options &options);
    // Content pixels at the layout's scale; null for a page not laid out.
    [[nodiscard]] QRectF rect(int page) const;
    [[nodiscard]] double contentWidth() const { return m_contentWidth; }
    [[nodiscard]] double contentHeight() const { return m_contentHeight; }
    // The first laid-out page whose bottom is below `y`; -1 when none is.
    [[nodiscard]] int firstPageEndingBelow(double y) const;
    // The first laid-out page, in page order, whose rectangle or the gap
    // around it holds `content`; in two-up a point right of a row's left
    // page belongs to the page right of it.
    [[nodiscard]] std::optional<int> pageAt(QPointF content) const;
    // Calls f(page, rect) in page order for every laid-out page of the
    // rows that meet the heights from `top` to `bottom`.
    template<class F>
    void forEachPageBetween(double top, double bottom, F &&f) const;

private:
    struct BoxRun
    {
        int first = 0;
        PageBox page;
    };
    // Rows of one layout with equal pages: `rows` rows of `perRow` pages
    // from `first`, each `step` below the last.
    struct RowRun
    {
        int first = 0;
        int rows = 0;
        int perRow = 1;
        QSizeF left, right; // content pixels
        double x0 = 0, x1 = 0;
        double y0 = 0;
        double height = 0; // the taller page
        double step = 0;
    };
    [[nodiscard]] size_t runOf(int page) const;
    [[nodiscard]] int runEnd(size_t run) const;
    void push(int first, const PageBox &page);
    template<class F>
    void forEachRowOfPages(bool twoUp, F &&f) const;
    [[nodiscard]] double rowTop(const RowRun &run, int k) const { return run.y0 + k * run.step + m_dy; }
    // The first row (run, row in it) for which `pred(top, run)` holds, given
    // it holds for every row after one it holds for.
    template<class P>
    [[nodiscard]] std::pair<size_t, int> firstRow(P &&pred) const;

    int m_count = 0;
    std::vector<BoxRun> m_boxes;
    std::vector<RowRun> m_rows;
    double m_dy = 0; // presentation's centring
    double m_contentWidth = 0, m_contentHeight = 0;
    bool m_twoUp = false;
    int m_gap = 0;
};

template<class P>
std::pair<size_t, int> PageLayout::firstRow(P &&pred) const
{
    // The first run whose last row holds, then the first row in it.
    size_t lo = 0, hi = m_rows.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const RowRun &r = m_rows[mid];
        if (pred(rowTop(r, r.rows - 1), r))
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo == m_rows.size())
        return {lo, 0};
    const RowRun &r = m_rows[lo];
    int a = 0, b = r.rows - 1;
    while (a < b) {
        const int mid = (a + b) / 2;
        if (pred(rowTop(r, mid), r))
            b = mid;
        else
            a = mid + 1;
    }
    return {lo, a};
}

template<class F>
void PageLayout::forEachPageBetween(double top, double bottom, F &&f) const
{
    auto [run, k] = firstRow([top](double rowY, const RowRun &r) { return rowY + r.height >= top; });
    for (; run < m_rows.size(); ++run, k = 0) {
        const RowRun &r = m_rows[run];
        for (; k < r.rows; ++k) {
            const double y = rowTop(r, k);
            if (y > bottom)
                return;
            const int page = r.first + k * r.perRow;
            for (int j = 0; j < r.perRow && page + j < m_count; ++j)
                f(page + j, QRectF(QPointF(j ? r.x1 : r.x0, y), j ? r.right : r.left));
        }
    }
}

} // namespace vesk

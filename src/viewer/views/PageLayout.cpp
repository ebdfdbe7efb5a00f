/*
 * Turns a list of page boxes into pixel positions in two stages. The first stage stores page sizes
 * as runs, where a run ends where the next begins or at the page count. layout() then turns those
 * runs into row runs at one scale, and the lookups by page or by point search the row runs.
 * Replacing the boxes drops the rows, so layout() has to run again before any page has a
 * rectangle.
 */
#include "viewer/views/PageLayout.h"

#include <algorithm>
#include <cmath>

namespace vesk {

// Compares number by number because Qt's own == for QRectF and QSizeF is approximate, which would
// merge pages of slightly different size into one run.
bool PageBox::sameAs(const PageBox &o) const
{
    return rotation == o.rotation && box.x() == o.box.x() && box.y() == o.box.y() && box.width() == o.box.width()
        && box.height() == o.box.height() && size.width() == o.size.width() && size.height() == o.size.height();
}

void PageLayout::assign(int count, const PageBox &page)
{
    m_boxes.clear();
    m_rows.clear();
    m_count = std::max(0, count);
    if (m_count > 0)
        m_boxes.push_back({0, page});
}

// Starts a run only when the page differs from the last run's. Only neighbours merge, so pages A,
// B, A make three runs.
void PageLayout::push(int first, const PageBox &page)
{
    if (m_boxes.empty() || !m_boxes.back().page.sameAs(page))
        m_boxes.push_back({first, page});
}

void PageLayout::setBoxes(const std::vector<PageBox> &boxes)
{
    m_boxes.clear();
    m_rows.clear();
    m_count = int(boxes.size());
    for (int i = 0; i < m_count; ++i)
        push(i, boxes[size_t(i)]);
}

void PageLayout::resize(int count)
{
    count = std::max(0, count);
    if (count == 0) {
        assign(0, {});
        return;
    }
    if (count < m_count) {
        while (!m_boxes.empty() && m_boxes.back().first >= count)
            m_boxes.pop_back();
        // Rows of pages that went: a page no longer there has no place.
        while (!m_rows.empty() && m_rows.back().first >= count)
            m_rows.pop_back();
    } else if (count > m_count && !m_boxes.empty()) {
        // Uses the old count as the new run's start, so it must come before m_count changes.
        // Growing A, A, B to five pages starts a run of A at page 3; if the last run already
        // equals the first page, it simply stretches.
        push(m_count, m_boxes.front().page);
    }
    m_count = count;
}

// Needs at least one run and a page of 0 or more. With runs starting at 0, 4 and 9, page 5 finds
// the run at 9 and steps back to the one at 4.
size_t PageLayout::runOf(int page) const
{
    const auto it = std::upper_bound(m_boxes.begin(), m_boxes.end(), page,
                                     [](int p, const BoxRun &r) { return p < r.first; });
    return size_t(it - m_boxes.begin()) - 1;
}

int PageLayout::runEnd(size_t run) const
{
    return run + 1 < m_boxes.size() ? m_boxes[run + 1].first : m_count;
}

const PageBox &PageLayout::box(int page) const
{
    static const PageBox none;
    if (page < 0 || page >= m_count || m_boxes.empty())
        return none;
    return m_boxes[runOf(page)].page;
}

// Calls f(first, rows, perRow, left, right) for runs of equal rows of the
// continuous layout, sizes in points.
template<class F>
void PageLayout::forEachRowOfPages(bool twoUp, F &&f) const
{
    if (!twoUp) {
        for (size_t r = 0; r < m_boxes.size(); ++r)
            f(m_boxes[r].first, runEnd(r) - m_boxes[r].first, 1, m_boxes[r].page.size, QSizeF());
        return;
    }
    for (int p = 0; p < m_count;) {
        const size_t run = runOf(p);
        const QSizeF left = m_boxes[run].page.size;
        if (p + 1 >= m_count) {
            f(p, 1, 1, left, QSizeF());
            ++p;
        } else if (p + 1 < runEnd(run)) {
            // An odd run leaves its last page over: five pages from 0 give two equal rows, then
            // page 4 shares a mixed row with the next run's first page. The walk then resumes
            // inside that next run.
            const int rows = (runEnd(run) - p) / 2;
            f(p, rows, 2, left, left);
            p += 2 * rows;
        } else {
            f(p, 1, 2, left, m_boxes[run + 1].page.size);
            p += 2;
        }
    }
}

double PageLayout::widest(bool twoUp) const
{
    double widest = 0;
    forEachRowOfPages(twoUp, [&](int, int, int perRow, QSizeF left, QSizeF right) {
        widest = std::max(widest, perRow == 2 ? left.width() + right.width() : left.width());
    });
    return widest;
}

double PageLayout::tallest() const
{
    double tallest = 0;
    for (const BoxRun &r : m_boxes)
        tallest = std::max(tallest, r.page.size.height());
    return tallest;
}

void PageLayout::layout(const Options &o)
{
    m_rows.clear();
    m_dy = 0;
    m_twoUp = o.twoUp;
    m_gap = o.gap;
    double y = o.gap;
    double widest = 0;
    auto add = [&](int first, int rows, int perRow, QSizeF left, QSizeF right) {
        RowRun run;
        run.first = first;
        run.rows = rows;
        run.perRow = perRow;
        run.left = left * o.scale;
        run.right = perRow == 2 ? right * o.scale : QSizeF();
        // Added as a walk over the row's pages adds them.
        double width = run.left.width();
        run.height = run.left.height();
        if (perRow == 2) {
            width += run.right.width() + o.gap;
            run.height = std::max(run.height, run.right.height());
        }
        run.x1 = width; // until the frame's width is known
        run.y0 = y;
        // Rounding up keeps the row tops on whole pixels: a height of 100.4 with a gap of 10 steps
        // by 111.
        run.step = std::ceil(run.height) + o.gap;
        y += rows * run.step;
        widest = std::max(widest, width);
        m_rows.push_back(run);
    };
    if (o.continuous) {
        forEachRowOfPages(o.twoUp, add);
    } else if (m_count > 0) {
        const int current = std::clamp(o.current, 0, m_count - 1);
        // Pairs start at even pages, so current page 5 shows pages 4 and 5.
        const int first = o.twoUp ? current - current % 2 : current;
        if (o.twoUp && first + 1 < m_count)
            add(first, 1, 2, box(first).size, box(first + 1).size);
        else
            add(first, 1, 1, box(first).size, QSizeF());
    }
    m_contentWidth = widest + 2 * o.gap;
    const double frameWidth = std::max(m_contentWidth, o.viewportWidth);
    for (RowRun &run : m_rows) {
        // x1 still holds the row's width here, so x0 must be worked out before the next line
        // overwrites it. In a frame of 1000, two 300-wide pages with a gap of 10 make 610, giving
        // x0 = 195 and x1 = 505.
        run.x0 = std::round((frameWidth - run.x1) / 2);
        run.x1 = run.x0 + (run.left.width() + o.gap);
    }
    if (o.presentation && y < o.viewportHeight) {
        // The shift is kept apart from y0 and added by rowTop(): content 620 high in a viewport of
        // 800 moves down by 90.
        m_dy = std::floor((o.viewportHeight - y) / 2);
        y = o.viewportHeight;
    }
    m_contentHeight = y;
}

QRectF PageLayout::rect(int page) const
{
    if (page < 0 || page >= m_count)
        return {};
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), page,
                                     [](int p, const RowRun &r) { return p < r.first; });
    if (it == m_rows.begin())
        return {};
    const RowRun &r = *(it - 1);
    const int k = (page - r.first) / r.perRow, j = (page - r.first) % r.perRow;
    // The search finds the last run starting at or before the page, which may end short of it, as
    // for pages added since the last layout.
    if (k >= r.rows)
        return {};
    return QRectF(QPointF(j ? r.x1 : r.x0, rowTop(r, k)), j ? r.right : r.left);
}

int PageLayout::firstPageEndingBelow(double y) const
{
    // A row's bottom is its taller page's; the rows' bottoms only grow.
    const auto [run, k] = firstRow([y](double top, const RowRun &r) { return top + r.height > y; });
    if (run == m_rows.size())
        return -1;
    const RowRun &r = m_rows[run];
    const int page = r.first + k * r.perRow;
    // In a row of unequal pages the left one may already end above y while the taller right one
    // does not.
    return r.perRow == 2 && !(rowTop(r, k) + r.left.height() > y) ? page + 1 : page;
}

std::optional<int> PageLayout::pageAt(QPointF content) const
{
    const double g = m_gap;
    // A point belongs to one of the first two rows whose gap below reaches
    // it: the third row's gap above starts below the first's gap below.
    auto [run, k] = firstRow([&](double top, const RowRun &r) { return top + r.step >= content.y(); });
    // The second try covers the rounding of the step. With a row top at 0, a height of 100.4 and a
    // gap of 10, y = 110.7 is past the first row's reach of 110.4 but inside the gap above the
    // next row, whose top is 111.
    for (int n = 0; n < 2 && run < m_rows.size(); ++n) {
        const RowRun &r = m_rows[run];
        const double top = rowTop(r, k);
        const int page = r.first + k * r.perRow;
        for (int j = 0; j < r.perRow && page + j < m_count; ++j) {
            const QRectF rect(QPointF(j ? r.x1 : r.x0, top), j ? r.right : r.left);
            if (content.y() >= rect.top() - g && content.y() <= rect.bottom() + g
                && (rect.contains(content) || !m_twoUp || content.x() < rect.right() + g / 2.0))
                return page + j;
        }
        if (++k == r.rows) {
            ++run;
            k = 0;
        }
    }
    return std::nullopt;
}

} // namespace vesk

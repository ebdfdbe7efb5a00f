/*
 * Holds a selection as one entry per page, pairing a shared text layer with half-open ranges of
 * its string. The constructor and add() go through insert(), and the extend methods edit an end
 * range in place; each path finishes in normalise(). Entries therefore stay in page order and none
 * has an empty range list, which the readers rely on when they walk them without sorting or
 * checking. Line geometry is not stored but asked of the page text on each call.
 */
#include "platform/pdf/PDFSelection.h"

#include "platform/pdf/PDFPageText.h"

#include <algorithm>

namespace vesk::pdf {

PDFSelection::PDFSelection(std::shared_ptr<const PDFPageText> page, int start, int length)
{
    if (!page)
        return;
    const int s = std::clamp(start, 0, page->length());
    // The end is counted from the unclamped start, so a start before the page uses up length:
    // start -3 with length 5 gives [0, 2). The lower limit s keeps the end from falling before the
    // start.
    const int e = std::clamp(start + std::max(length, 0), s, page->length());
    if (s >= e)
        return;
    insert(page, {{s, e}});
}

// Sorting by start means a range can only meet the last merged one, so a single pass is enough.
// {5,9}, {0,3}, {3,4} becomes {0,4}, {5,9}: 3 touches the end of the first range and joins it,
// while 5 lies beyond 4.
void PDFSelection::normalise(std::vector<std::pair<int, int>> &ranges)
{
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto &r : ranges) {
        if (r.first >= r.second)
            continue;
        if (!merged.empty() && r.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    ranges = std::move(merged);
}

void PDFSelection::insert(const std::shared_ptr<const PDFPageText> &text,
                          std::vector<std::pair<int, int>> ranges)
{
    const int page = text->pageIndex();
    auto it = std::lower_bound(m_pages.begin(), m_pages.end(), page,
                               [](const PageRanges &p, int i) { return p.text->pageIndex() < i; });
    // Entries are matched by page index alone; the entry keeps the text layer it already holds,
    // and the new ranges are read against that one.
    if (it != m_pages.end() && it->text->pageIndex() == page) {
        it->ranges.insert(it->ranges.end(), ranges.begin(), ranges.end());
        normalise(it->ranges);
    } else {
        normalise(ranges);
        // A page whose ranges all turn out empty gets no entry, since isEmpty() looks only at the
        // page list and the extend methods take front() and back() of the ranges.
        if (!ranges.empty())
            m_pages.insert(it, PageRanges{text, std::move(ranges)});
    }
}

QString PDFSelection::string() const
{
    QString out;
    bool firstPage = true;
    for (const PageRanges &p : m_pages) {
        if (!firstPage)
            out.append(QLatin1Char('\n'));
        firstPage = false;
        // Ranges of one page are joined with nothing between them.
        for (const auto &r : p.ranges)
            out.append(QStringView(p.text->string()).mid(r.first, r.second - r.first));
    }
    return out;
}

std::vector<int> PDFSelection::pages() const
{
    std::vector<int> out;
    out.reserve(m_pages.size());
    for (const PageRanges &p : m_pages)
        out.push_back(p.text->pageIndex());
    return out;
}

std::optional<int> PDFSelection::firstPage() const
{
    if (m_pages.empty())
        return std::nullopt;
    return m_pages.front().text->pageIndex();
}

QRectF PDFSelection::bounds(int pageIndex) const
{
    QRectF out;
    for (const LinePiece &piece : linePieces()) {
        // Pieces without an area are left out so that they cannot stretch the union.
        if (piece.pageIndex != pageIndex || piece.bounds.isEmpty())
            continue;
        out = out.isEmpty() ? piece.bounds : out.united(piece.bounds);
    }
    return out;
}

std::vector<PDFSelection::Range> PDFSelection::ranges() const
{
    std::vector<Range> out;
    for (const PageRanges &p : m_pages)
        for (const auto &r : p.ranges)
            out.push_back(Range{p.text->pageIndex(), r.first, r.second - r.first});
    return out;
}

std::vector<PDFSelection::LinePiece> PDFSelection::linePieces() const
{
    std::vector<LinePiece> out;
    for (const PageRanges &p : m_pages)
        for (const auto &r : p.ranges)
            for (const PDFPageText::Piece &piece : p.text->pieces(r.first, r.second - r.first))
                out.push_back(LinePiece{p.text->pageIndex(), piece.start, piece.length, piece.bounds});
    return out;
}

std::vector<PDFSelection> PDFSelection::selectionsByLine() const
{
    std::vector<PDFSelection> out;
    for (const PageRanges &p : m_pages)
        for (const auto &r : p.ranges)
            for (const PDFPageText::Piece &piece : p.text->pieces(r.first, r.second - r.first)) {
                PDFSelection line(p.text, piece.start, piece.length);
                // The constructor leaves the colour unset, so it is carried over by hand.
                line.color = color;
                out.push_back(std::move(line));
            }
    return out;
}

void PDFSelection::add(const PDFSelection &other)
{
    for (const PageRanges &p : other.m_pages)
        insert(p.text, p.ranges);
}

void PDFSelection::extendAtEnd(int count)
{
    if (m_pages.empty() || count <= 0)
        return;
    PageRanges &last = m_pages.back();
    // Only the last range of the last page grows; it stops at that page's end and does not run on
    // to the next page.
    last.ranges.back().second = std::min(last.ranges.back().second + count, last.text->length());
    normalise(last.ranges);
}

void PDFSelection::extendAtStart(int count)
{
    if (m_pages.empty() || count <= 0)
        return;
    PageRanges &first = m_pages.front();
    first.ranges.front().first = std::max(first.ranges.front().first - count, 0);
    normalise(first.ranges);
}

bool PDFSelection::operator==(const PDFSelection &other) const
{
    if (m_pages.size() != other.m_pages.size() || color != other.color)
        return false;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        // Same text layer object: selections of two documents never compare equal.
        if (m_pages[i].text != other.m_pages[i].text || m_pages[i].ranges != other.m_pages[i].ranges)
            return false;
    }
    return true;
}

} // namespace vesk::pdf

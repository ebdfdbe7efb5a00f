#pragma once

// A run of text on one or more pages: per page, ranges of the page string
// (UTF-16 indices, see PDFPageText). A value type; it shares the pages'
// immutable text layers, so it can be copied, kept and read on any thread
// and outlives the document it came from.

#include <QColor>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vesk::pdf {

class PDFPageText;

class PDFSelection final
{
public:
    struct Range
    {
        int pageIndex = 0;
        int start = 0;
        int length = 0;
        bool operator==(const Range &) const = default;
    };

    // One line's part of the selection.
    struct LinePiece
    {
        int pageIndex = 0;
        int start = 0;
        int length = 0;
        QRectF bounds;
        bool operator==(const LinePiece &) const = default;
    };

    PDFSelection() = default;
    // The range [start, start + length) of a page's text, clamped to it.
    PDFSelection(std::shared_ptr<const PDFPageText> page, int start, int length);

    [[nodiscard]] bool isEmpty() const { return m_pages.empty(); }

    // The selected text: ranges of one page in order, pages joined by "\n";
    // line breaks inside a range are kept.
    [[nodiscard]] QString string() const;

    // Zero-based indices of the pages the selection touches, ascending.
    [[nodiscard]] std::vector<int> pages() const;
    [[nodiscard]] std::optional<int> firstPage() const;

    // Union of the selected characters' bounds on a page; empty when the
    // selection has nothing there.
    [[nodiscard]] QRectF bounds(int pageIndex) const;

    [[nodiscard]] std::vector<Range> ranges() const;
    [[nodiscard]] std::vector<LinePiece> linePieces() const;

    // One selection per line piece, in order.
    [[nodiscard]] std::vector<PDFSelection> selectionsByLine() const;

    // Adds another selection's ranges; overlapping and touching ranges merge.
    void add(const PDFSelection &other);

    // Moves the end forward (or the start back) by `count` UTF-16 units
    // within the last (first) page's text; stops at the page's ends.
    void extendAtEnd(int count);
    void extendAtStart(int count);

    // The colour a view draws the selection in; not part of the text.
    std::optional<QColor> color;

    bool operator==(const PDFSelection &other) const;

private:
    struct PageRanges
    {
        std::shared_ptr<const PDFPageText> text;
        std::vector<std::pair<int, int>> ranges; // sorted, disjoint, [start, end)
    };

    static void normalise(std::vector<std::pair<int, int>> &ranges);
    void insert(const std::shared_ptr<const PDFPageText> &text,
                std::vector<std::pair<int, int>> ranges);

    std::vector<PageRanges> m_pages; // sorted by page index
};

} // namespace vesk::pdf

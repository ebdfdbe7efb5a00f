#pragma once

// Which pages of a PDF a tool works on, and the rules that turn what the
// user types into it. Indexes are 0-based inside a PageRange; the numbers
// the user types and sees are 1-based. Every rule here takes any 64-bit
// value without overflow: fields and typed numbers are clamped, never
// added to or negated. Pure functions; any thread.

#include "platform/core/RawValue.h"

#include <QString>
#include <QtGlobal>

#include <vector>

namespace vesk {

struct PageRange
{
    enum class Kind { all, range, custom };

    Kind kind = Kind::all;
    qint64 lower = 0;          // range only
    qint64 upper = 0;          // range only; lower <= upper
    std::vector<qint64> pages; // custom only

    [[nodiscard]] static PageRange all() { return {}; }
    [[nodiscard]] static PageRange range(qint64 lower, qint64 upper) { return {Kind::range, lower, upper, {}}; }
    [[nodiscard]] static PageRange custom(std::vector<qint64> pages)
    {
        return {Kind::custom, 0, 0, std::move(pages)};
    }

    // Same case and, for that case, the same payload (lists in order).
    [[nodiscard]] bool operator==(const PageRange &other) const;
};

// The selector's modes; the raw values are the picker's labels.
enum class PageRangeMode { all, range, custom };
[[nodiscard]] QString toRawValue(PageRangeMode mode);
template<> [[nodiscard]] std::optional<PageRangeMode> fromRawValue<PageRangeMode>(const QString &raw);
template<> [[nodiscard]] QList<PageRangeMode> allCases<PageRangeMode>();

// The range case for the "From:"/"To:" fields (1-based) in a document of
// `totalPages` pages, clamped into it; 0 pages give 0...0.
[[nodiscard]] PageRange rangeFromFields(qint64 startPage, qint64 endPage, qint64 totalPages);

// The 0-based pages a custom text names ("1, 3, 5-8, 12"), ascending and
// without duplicates; numbers outside the document are pulled into it and
// unreadable pieces are skipped. Empty when nothing is readable.
[[nodiscard]] std::vector<qint64> parseCustomRange(const QString &text, qint64 totalPages);
// The custom case of that list, or all when it is empty.
[[nodiscard]] PageRange pageRangeFromCustomText(const QString &text, qint64 totalPages);

// A decimal integer: optional "+" or "-", then ASCII digits only, within
// 64 bits. Anything else (full-width digits, spaces, overflow) is none.
[[nodiscard]] std::optional<qint64> parseDecimalInteger(QStringView text);

// The selector's fields after a PageRange is read into it: a range sets
// the mode and both fields, a custom list the mode and the text, all only
// the mode; then the end field is capped at the page count.
struct PageRangeFields
{
    PageRangeMode mode = PageRangeMode::all;
    qint64 startPage = 1;
    qint64 endPage = 1;
    QString customText;

    bool operator==(const PageRangeFields &) const = default;
};
[[nodiscard]] PageRangeFields readPageRange(const PageRange &range, PageRangeFields fields, qint64 totalPages);

// The page indexes to export, ascending: a range from lower to upper, a
// custom list sorted, all pages 0...pageCount-1. A custom list keeps
// indexes the document lacks (the export skips them when it looks them
// up); a range is cut to the document first, which skips the same pages
// without listing 2^63 of them.
[[nodiscard]] std::vector<qint64> pagesToExport(const PageRange &range, qint64 pageCount);

} // namespace vesk

/*
 * Turns typed page numbers into 0-based indexes and back again. Text or From/To fields are parsed,
 * clamped into the document and wrapped in a PageRange; readPageRange fills the selector's fields
 * from such a value, and pagesToExport expands it into a list of indexes. The functions share no
 * changing state, so they can be called in any order. Steps by one near the 64-bit limits saturate
 * or go through unsigned arithmetic, because signed overflow is undefined.
 */
#include "pdftools/PageRange.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace vesk {

namespace {

constexpr qint64 kMin = std::numeric_limits<qint64>::min();
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// At the limit the value stays put: minusOne(kMin) is kMin, and plusOne(kMax) is kMax.
qint64 minusOne(qint64 v) { return v == kMin ? kMin : v - 1; }
qint64 plusOne(qint64 v) { return v == kMax ? kMax : v + 1; }

// Spaces, tabs and the other Unicode space separators; line breaks stay.
bool isTrimmedSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Returns a view into the caller's text, not a copy, so that text must outlive the result. Nothing
// but spaces gives an empty view.
QStringView trimmedSpaces(QStringView s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && isTrimmedSpace(s[from]))
        ++from;
    while (to > from && isTrimmedSpace(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}

// The clamped page number of a typed one: below 1 is the first page, past
// the end the last.
qint64 clampedPage(qint64 n, qint64 totalPages) { return std::max<qint64>(1, std::min(n, totalPages)); }

// The decimal text of index + 1 (9223372036854775808 for the largest index).
QString oneBased(qint64 index)
{
    // The unsigned type has room for one more than kMax; a negative index can be raised by one as
    // it is.
    return index >= 0 ? QString::number(quint64(index) + 1) : QString::number(index + 1);
}

} // namespace

// Fields of another kind are ignored, so two all values are equal even if their lower or upper
// differ.
bool PageRange::operator==(const PageRange &other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::all: return true;
    case Kind::range: return lower == other.lower && upper == other.upper;
    case Kind::custom: return pages == other.pages;
    }
    return false;
}

QString toRawValue(PageRangeMode mode)
{
    switch (mode) {
    case PageRangeMode::all: return QStringLiteral("All Pages");
    case PageRangeMode::range: return QStringLiteral("Page Range");
    case PageRangeMode::custom: return QStringLiteral("Custom");
    }
    return {};
}

template<> std::optional<PageRangeMode> fromRawValue<PageRangeMode>(const QString &raw)
{
    // The match is exact, case included: "all pages" finds nothing. A mode left out of allCases
    // could not be found here.
    for (PageRangeMode mode : allCases<PageRangeMode>())
        if (toRawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

template<> QList<PageRangeMode> allCases<PageRangeMode>()
{
    return {PageRangeMode::all, PageRangeMode::range, PageRangeMode::custom};
}

PageRange rangeFromFields(qint64 startPage, qint64 endPage, qint64 totalPages)
{
    // Saturating the "- 1"s changes nothing: a saturated value is the
    // smallest there is, and the outer max() lifts it the same way.
    const qint64 last = minusOne(totalPages);
    // The max with 0 is outermost so that it wins for an empty document: totalPages 0 makes last
    // -1, yet lower becomes 0.
    const qint64 lower = std::max<qint64>(0, std::min(last, minusOne(startPage)));
    // An end before the start collapses to one page: From 5, To 2 of 10 gives lower 4 and upper
    // max(4, 1) = 4.
    const qint64 upper = std::max(lower, std::min(last, minusOne(endPage)));
    return PageRange::range(lower, upper);
}

std::optional<qint64> parseDecimalInteger(QStringView text)
{
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    if (at == text.size())
        return std::nullopt;
    // Accumulate towards the negative side, which holds one more value.
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tested before the multiplication, so the next line cannot pass kMin. With value at
        // -922337203685477580 a digit 8 still fits and lands on kMin, while a 9 moves the limit to
        // -922337203685477579 and is refused.
        if (value < (kMin + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // kMin has no positive counterpart, so 9223372036854775808 without a minus is refused before
    // the negation.
    if (value == kMin)
        return std::nullopt;
    return -value;
}

std::vector<qint64> parseCustomRange(const QString &text, qint64 totalPages)
{
    // Pages are gathered as closed spans and merged at the end, so many
    // overlapping pieces cost no more than the pages they name.
    std::vector<std::pair<qint64, qint64>> spans; // 1-based, first <= last
    for (QStringView rawPiece : QStringView(text).split(u',', Qt::SkipEmptyParts)) {
        const QStringView piece = trimmedSpaces(rawPiece);
        if (piece.contains(u'-')) {
            const QList<QStringView> ends = piece.split(u'-', Qt::SkipEmptyParts);
            // The split drops empty parts, so "-5" and "5-" have one end and are skipped, as is
            // "1-2-3" with three; "5--8" still reads as 5 to 8.
            if (ends.size() != 2)
                continue;
            const std::optional<qint64> a = parseDecimalInteger(trimmedSpaces(ends[0]));
            const std::optional<qint64> b = parseDecimalInteger(trimmedSpaces(ends[1]));
            if (!a || !b)
                continue;
            const qint64 first = clampedPage(*a, totalPages);
            // Keeps first <= last. With 10 pages, "8-5" gives 8 to 8 and "12-20" gives 10 to 10.
            const qint64 last = std::max(first, std::min(*b, totalPages));
            spans.emplace_back(first, last);
            continue;
        }
        if (piece.isEmpty())
            continue;
        if (const std::optional<qint64> n = parseDecimalInteger(piece)) {
            const qint64 page = clampedPage(*n, totalPages);
            spans.emplace_back(page, page);
        }
    }
    // Sorted spans let one forward pass drop overlaps. "5-8, 7-9, 2" becomes (2,2), (5,8), (7,9);
    // after 5-8 next is 9, so the last span adds just page 9, and the indexes are 1, 4, 5, 6, 7,
    // 8.
    std::sort(spans.begin(), spans.end());
    std::vector<qint64> out;
    qint64 next = kMin; // the first 1-based page not yet added
    for (const auto &[first, last] : spans) {
        for (qint64 page = std::max(first, next); page <= last; ++page) {
            out.push_back(page - 1);
            // Leaves before ++page could overflow.
            if (page == kMax)
                break;
        }
        next = std::max(next, plusOne(last));
    }
    return out;
}

PageRange pageRangeFromCustomText(const QString &text, qint64 totalPages)
{
    std::vector<qint64> pages = parseCustomRange(text, totalPages);
    // Text without a readable number selects the whole document: "abc" gives all pages.
    return pages.empty() ? PageRange::all() : PageRange::custom(std::move(pages));
}

PageRangeFields readPageRange(const PageRange &range, PageRangeFields fields, qint64 totalPages)
{
    switch (range.kind) {
    case PageRange::Kind::range:
        fields.mode = PageRangeMode::range;
        fields.startPage = plusOne(range.lower);
        fields.endPage = plusOne(range.upper);
        break;
    case PageRange::Kind::custom: {
        fields.mode = PageRangeMode::custom;
        QStringList numbers;
        numbers.reserve(qsizetype(range.pages.size()));
        for (qint64 index : range.pages)
            numbers << oneBased(index);
        fields.customText = numbers.join(QStringLiteral(", "));
        break;
    }
    case PageRange::Kind::all: fields.mode = PageRangeMode::all; break;
    }
    // The cap applies to all three kinds: an end field of 20 becomes 10 in a document of 10 pages.
    fields.endPage = std::min(fields.endPage, totalPages);
    return fields;
}

std::vector<qint64> pagesToExport(const PageRange &range, qint64 pageCount)
{
    std::vector<qint64> out;
    switch (range.kind) {
    case PageRange::Kind::range: {
        const qint64 from = std::max<qint64>(range.lower, 0);
        // The cut also keeps i below kMax, so ++i cannot overflow. A pageCount of 0 makes to -1
        // and the list stays empty.
        const qint64 to = std::min(range.upper, minusOne(pageCount));
        for (qint64 i = from; i <= to; ++i)
            out.push_back(i);
        break;
    }
    case PageRange::Kind::custom:
        // Sorted as a copy, since range is const; duplicates in a list built by hand stay.
        out = range.pages;
        std::sort(out.begin(), out.end());
        break;
    case PageRange::Kind::all:
        for (qint64 i = 0; i < pageCount; ++i)
            out.push_back(i);
        break;
    }
    return out;
}

} // namespace vesk

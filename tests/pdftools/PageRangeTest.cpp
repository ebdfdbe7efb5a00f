// Page ranges: the custom text, the From/To fields and the reading of a
// range back into the selector, each as a table, at the 64-bit extremes
// and with the odd input users and pasted text bring.
#include "pdftools/PageRange.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace page_range_test {

// Checks how page numbers typed by a user, counted from 1, turn into 0-based page indexes and
// back. Most checks are tables: a case struct holds input and expected result, a parameterised
// test runs one row, and the row's name becomes the test's name. The tables cover text to pages,
// From/To fields to a range, and a range back to fields; plain tests below cover equality, labels,
// the pages to export and integer parsing. The two limits here serve as inputs where adding or
// subtracting one would overflow.
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

struct ParseCase
{
    // Becomes part of the test name through the lambda at the end of the table, so it must be
    // unique there and made of letters, digits or underscores.
    const char *name;
    QString text;
    qint64 total;
    std::vector<qint64> pages; // 0-based
};

// GoogleTest finds this overload by argument type and prints the row's name in place of a dump of
// the struct's bytes.
void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.name; }

class CustomText : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(CustomText, GivesTheAscendingDistinctPages)
{
    const ParseCase &c = GetParam();
    EXPECT_EQ(parseCustomRange(c.text, c.total), c.pages);
    const PageRange range = pageRangeFromCustomText(c.text, c.total);
    // An empty page list does not become an empty custom range: text such as "abc" selects all
    // pages.
    if (c.pages.empty())
        EXPECT_EQ(range, PageRange::all()) << "nothing readable selects every page";
    else
        EXPECT_EQ(range, PageRange::custom(c.pages));
}

std::vector<qint64> upTo(qint64 n)
{
    std::vector<qint64> out;
    for (qint64 i = 0; i < n; ++i)
        out.push_back(i);
    return out;
}

// The pieces cycle through 1-3, 2-4 and so on up to 7-9, so ten thousand overlapping spans cover
// just pages 1 to 9. That is why the table expects upTo(9).
QString manyPieces()
{
    QStringList pieces;
    for (int i = 0; i < 10000; ++i)
        pieces << QString::number(i % 7 + 1) + QStringLiteral("-") + QString::number(i % 7 + 3);
    return pieces.join(QLatin1Char(','));
}

// Numbers that fit 64 bits are clamped into the document, so 25 of 20 gives index 19, while a
// number that overflows is dropped. A span whose end lies before its start keeps its first page:
// 8-5 gives index 7. A bad piece doesn't spoil the rest: in "2\n,4" the first piece is unreadable
// and page 4 remains. With no pages in the document, readable text still gives index 0.
INSTANTIATE_TEST_SUITE_P(
    Table, CustomText,
    ::testing::Values(
        ParseCase{"ListAndSpan", QStringLiteral("1, 3, 5-8, 12"), 20, {0, 2, 4, 5, 6, 7, 11}},
        ParseCase{"DuplicatesAndSpaces", QStringLiteral(" 3 ,1,3"), 20, {0, 2}},
        ParseCase{"SpacedSpan", QStringLiteral(" 2 - 4 "), 20, {1, 2, 3}},
        ParseCase{"ReversedSpanIsItsFirst", QStringLiteral("8-5"), 20, {7}},
        ParseCase{"SpanPastTheEnd", QStringLiteral("18-30"), 20, {17, 18, 19}},
        ParseCase{"ZeroIsPageOne", QStringLiteral("0"), 20, {0}},
        ParseCase{"PastTheEndIsTheLast", QStringLiteral("25"), 20, {19}},
        ParseCase{"DoubleHyphen", QStringLiteral("2--4"), 20, {1, 2, 3}},
        ParseCase{"LeadingHyphen", QStringLiteral("-3"), 20, {}},
        ParseCase{"TrailingHyphen", QStringLiteral("3-"), 20, {}},
        ParseCase{"ThreeEnds", QStringLiteral("1-2-3"), 20, {}},
        ParseCase{"Plus", QStringLiteral("+4"), 20, {3}},
        ParseCase{"Empty", QString(), 20, {}},
        ParseCase{"OnlyCommas", QStringLiteral(",,,"), 20, {}},
        ParseCase{"EmptyPiecesDropped", QStringLiteral(",,3,"), 20, {2}},
        ParseCase{"Letters", QStringLiteral("abc"), 20, {}},
        ParseCase{"OtherSeparator", QStringLiteral("1;2"), 20, {}},
        ParseCase{"TwentyDigitsOverflow", QStringLiteral("12345678901234567890"), 20, {}},
        ParseCase{"LargestNumberIsTheLastPage", QStringLiteral("9223372036854775807"), 20, {19}},
        ParseCase{"SmallestNumberIsASpanNotANumber", QStringLiteral("-9223372036854775808"), 20, {}},
        ParseCase{"ExtremeSpan", QStringLiteral("+0-9223372036854775807"), 5, upTo(5)},
        ParseCase{"UnicodeSpacesTrimmed", QStringLiteral("\u00a02\u2003,\t4\u3000"), 20, {1, 3}},
        ParseCase{"LineBreaksAreNotTrimmed", QStringLiteral("2\n,4"), 20, {3}},
        ParseCase{"FullWidthDigitsAreNoNumber", QStringLiteral("\uff13"), 20, {}},
        ParseCase{"NoPagesStillPageOne", QStringLiteral("3, 5-9"), 0, {0}},
        ParseCase{"TenThousandPieces", manyPieces(), 2000, upTo(9)}),
    [](const auto &info) { return std::string(info.param.name); });

struct FieldsCase
{
    const char *name;
    // Start and end are the 1-based fields as typed, and total is the page count.
    qint64 start, end, total;
    // Expected 0-based bounds, both inclusive.
    qint64 lower, upper;
};

void PrintTo(const FieldsCase &c, std::ostream *os) { *os << c.name; }

class RangeFields : public ::testing::TestWithParam<FieldsCase>
{
};

// An end before the start is raised to the start: 5 and 2 give index 4 for both bounds.
TEST_P(RangeFields, ClampIntoTheDocumentWithoutOverflow)
{
    const FieldsCase &c = GetParam();
    EXPECT_EQ(rangeFromFields(c.start, c.end, c.total), PageRange::range(c.lower, c.upper));
}

// With kMin as a field, subtracting one before clamping would overflow, so the clamp has to come
// first. With kMax pages the last index is kMax - 1. An empty or negative page count still gives
// the range 0 to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, RangeFields,
    ::testing::Values(FieldsCase{"Zeros", 0, 0, 10, 0, 0}, FieldsCase{"EndBeforeStart", 5, 2, 10, 4, 4},
                      FieldsCase{"EndPastTheDocument", 3, 999, 10, 2, 9},
                      FieldsCase{"NoPages", 7, 12, 0, 0, 0},
                      FieldsCase{"Negative", -4, -1, 10, 0, 0},
                      FieldsCase{"SmallestStart", kMin, 3, 10, 0, 2},
                      FieldsCase{"LargestBoth", kMax, kMax, 10, 9, 9},
                      FieldsCase{"SmallestEverything", kMin, kMin, kMin, 0, 0},
                      FieldsCase{"LargestDocument", 1, kMax, kMax, 0, kMax - 1}),
    [](const auto &info) { return std::string(info.param.name); });

// The fields before the call are part of the input, because some of them survive it.
struct ReadCase
{
    const char *name;
    PageRange range;
    PageRangeFields before;
    qint64 total;
    PageRangeFields after;
};

void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

class ReadIntoSelector : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(ReadIntoSelector, SetsTheModeAndFields)
{
    const ReadCase &c = GetParam();
    EXPECT_EQ(readPageRange(c.range, c.before, c.total), c.after);
}

using M = PageRangeMode;
// Indexes become page numbers by adding one, so 2 to 4 show as 3 to 5, and the end is then capped
// at the page count. Selecting all pages keeps the fields but still caps the end, from 60 to 12.
// For the index kMax the custom text shows a number one above the 64-bit limit, so that sum can't
// be done in qint64.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadIntoSelector,
    ::testing::Values(
        ReadCase{"Range", PageRange::range(2, 4), {}, 5, {M::range, 3, 5, {}}},
        ReadCase{"RangeEndCappedAtThePageCount", PageRange::range(2, 4), {}, 4, {M::range, 3, 4, {}}},
        ReadCase{"Custom", PageRange::custom({0, 2, 4}), {}, 10, {M::custom, 1, 1, QStringLiteral("1, 3, 5")}},
        ReadCase{"AllKeepsTheFields", PageRange::all(), {M::range, 4, 6, QStringLiteral("2")}, 12,
                 {M::all, 4, 6, QStringLiteral("2")}},
        ReadCase{"AllStillCapsTheEnd", PageRange::all(), {M::custom, 4, 60, {}}, 12, {M::all, 4, 12, {}}},
        ReadCase{"LargestIndexes", PageRange::range(kMax, kMax), {}, kMax, {M::range, kMax, kMax, {}}},
        ReadCase{"LargestCustomIndex", PageRange::custom({kMax}), {}, 3,
                 {M::custom, 1, 1, QStringLiteral("9223372036854775808")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PageRangeValue, EqualityGoesByCaseAndPayloadInOrder)
{
    EXPECT_EQ(PageRange::all(), PageRange::all());
    // Custom lists compare element by element, so the same pages in another order make a different
    // value.
    EXPECT_NE(PageRange::custom({0, 2}), PageRange::custom({2, 0}));
    EXPECT_EQ(PageRange::custom({0, 2}), PageRange::custom({0, 2}));
    EXPECT_NE(PageRange::range(0, 2), PageRange::range(0, 3));
    EXPECT_NE(PageRange::range(0, 0), PageRange::custom({0}));
    // An empty custom list stays distinct from all pages, although unreadable text is turned into
    // the latter.
    EXPECT_NE(PageRange::all(), PageRange::custom({}));
}

TEST(PageRangeValue, ModesByTheirLabels)
{
    EXPECT_EQ(allCases<PageRangeMode>(), (QList<PageRangeMode>{M::all, M::range, M::custom}));
    EXPECT_EQ(toRawValue(M::range), QStringLiteral("Page Range"));
    EXPECT_EQ(fromRawValue<PageRangeMode>(QStringLiteral("All Pages")), M::all);
    EXPECT_EQ(fromRawValue<PageRangeMode>(QStringLiteral("custom")), std::nullopt);
}

TEST(PagesToExport, FollowTheCaseAscending)
{
    EXPECT_EQ(pagesToExport(PageRange::all(), 3), (std::vector<qint64>{0, 1, 2}));
    EXPECT_EQ(pagesToExport(PageRange::all(), 0), std::vector<qint64>{});
    EXPECT_EQ(pagesToExport(PageRange::range(2, 4), 10), (std::vector<qint64>{2, 3, 4}));
    EXPECT_EQ(pagesToExport(PageRange::custom({9, 1, 40}), 10), (std::vector<qint64>{1, 9, 40}))
        << "a custom list keeps pages the document lacks; the export skips them";
    EXPECT_EQ(pagesToExport(PageRange::range(0, kMax), 3), (std::vector<qint64>{0, 1, 2}))
        << "a range at the extremes lists only the document's pages";
    // The whole range lies below index 0, so nothing is left after it is cut to the document.
    EXPECT_EQ(pagesToExport(PageRange::range(kMin, -1), 3), std::vector<qint64>{});
}

TEST(DecimalInteger, AcceptsSignedASCIIDigitsWithin64Bits)
{
    // The smallest value has no positive counterpart in 64 bits, so reading the digits as a
    // positive number and negating it afterwards would not reach it.
    EXPECT_EQ(parseDecimalInteger(u"-9223372036854775808"), kMin);
    EXPECT_EQ(parseDecimalInteger(u"9223372036854775807"), kMax);
    EXPECT_EQ(parseDecimalInteger(u"9223372036854775808"), std::nullopt);
    EXPECT_EQ(parseDecimalInteger(u"-9223372036854775809"), std::nullopt);
    EXPECT_EQ(parseDecimalInteger(u"+007"), 7);
    // Surrounding spaces are refused too, so text has to be trimmed before it gets here. The
    // Arabic digit is a digit in Unicode but not in ASCII.
    for (const char16_t *bad : {u"", u"+", u"-", u"1 2", u" 1", u"1.0", u"٣", u"0x10"})
        EXPECT_EQ(parseDecimalInteger(bad), std::nullopt) << QString::fromUtf16(bad).toStdString();
}

} // namespace page_range_test
} // namespace vesk

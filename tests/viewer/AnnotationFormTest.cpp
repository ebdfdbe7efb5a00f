// The stored form of annotations (sort indexes, colour texts, styles,
// stored types, position JSON), the row a PDF annotation gives, and the
// Zoom to Fit rule: pure functions, tables of cases.
#include "viewer/ZoomFit.h"
#include "viewer/annotations/AnnotationModel.h"
#include "viewer/annotations/AnnotationRows.h"
#include "viewer/annotations/AnnotationStore.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace annotation_form_test {

// --- Sort indexes -----------------------------------------------------------

struct SortCase
{
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char *name;
    int page;
    QRectF bounds; // page space: x, y of the lower-left corner
    double pageHeight;
    // Three fields padded with zeros: the page counted from 0 in five digits, then the distance
    // from the top of the page and the distance from the left in six digits each.
    const char *expected;
};

class SortIndexTest : public testing::TestWithParam<SortCase>
{
};

TEST_P(SortIndexTest, GivesTheText)
{
    const SortCase &c = GetParam();
    EXPECT_EQ(AnnotationStore::makeSortIndex(c.page, c.bounds, c.pageHeight), QString::fromLatin1(c.expected));
}

// Shared by the tests of sort indexes, positions and rows. It is not equal to any number, not even
// to itself, so code has to check for it explicitly.
const double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, SortIndexTest,
    testing::Values(
        // Third page, min x 72.4, max y 700.9 on a 792 page.
        SortCase{"ThirdPage", 2, QRectF(72.4, 690.9, 100, 10), 792, "00002|000091|000072"},
        // Top edge above the page's top edge.
        SortCase{"AboveTheTop", 12, QRectF(0.9, 780, 10, 20), 792, "00012|000000|000000"},
        // Inverted bounds read as the same rectangle.
        SortCase{"InvertedBounds", 0, QRectF(172.4, 700.9, -100, -10), 792, "00000|000091|000072"},
        // Broken numbers give a text, not garbage.
        SortCase{"NaNBounds", 1, QRectF(nan, nan, 10, 10), 792, "00001|000000|000000"},
        SortCase{"FractionsTruncate", 0, QRectF(50.9, 700.5, 10, 1.6), 792, "00000|000089|000050"}),
    [](const testing::TestParamInfo<SortCase> &info) { return std::string(info.param.name); });

// The indexes are compared as plain text, which works because the zeros make every field equally
// wide; without them "10" would sort before "9". b and c share page 0 and a top distance of 702,
// so the left edges 10 and 300 decide. a is only 82 from its top but lies on page 1 and comes
// last.
TEST(SortIndexOrder, SortsByPageThenTopThenLeft)
{
    const QString a = AnnotationStore::makeSortIndex(1, QRectF(72, 700, 10, 10), 792);
    const QString b = AnnotationStore::makeSortIndex(0, QRectF(10, 70, 10, 20), 792);
    const QString c = AnnotationStore::makeSortIndex(0, QRectF(300, 70, 10, 20), 792);
    EXPECT_LT(b, c);
    EXPECT_LT(c, a);
}

// --- Colour texts and styles ---------------------------------------------

struct ColorCase
{
    const char *name;
    QColor color;
    const char *text;
};

class ColorTextTest : public testing::TestWithParam<ColorCase>
{
};

// The form is "#" and six upper-case hex digits. Transparency has no place in it; the style JSON
// carries that as opacity.
TEST_P(ColorTextTest, GivesSevenCharacters)
{
    EXPECT_EQ(annotationColorText(GetParam().color), QString::fromLatin1(GetParam().text));
}

// Half transparent red gives the same text as solid red. A grey of 0.5 lands on 128, which is 80
// in hex. CMYK is converted to RGB first, and an invalid colour reads as black, so the result has
// seven characters in that case too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorTextTest,
    testing::Values(ColorCase{"Red", QColor(255, 0, 0), "#FF0000"},
                    ColorCase{"HalfTransparentRed", QColor(255, 0, 0, 128), "#FF0000"},
                    ColorCase{"Grey", QColor::fromRgbF(0.5f, 0.5f, 0.5f), "#808080"},
                    ColorCase{"Cmyk", QColor::fromCmykF(0, 1, 1, 0), "#FF0000"},
                    ColorCase{"Invalid", QColor(), "#000000"}),
    [](const testing::TestParamInfo<ColorCase> &info) { return std::string(info.param.name); });

struct StyleCase
{
    const char *name;
    std::optional<pdf::PDFBorder> border;
    std::optional<QColor> color;
    std::optional<QColor> interior;
    // Expected keys and values of the style JSON.
    std::optional<double> lineWidth;
    // Not optional, unlike its neighbours: the test expects an opacity in every case, and an
    // annotation without a colour counts as fully opaque.
    double opacity;
    std::optional<QString> interiorHex;
};

class StyleTest : public testing::TestWithParam<StyleCase>
{
};

// Builds a Square annotation from the case and reads the JSON back as an object, so the order of
// the keys does not matter.
TEST_P(StyleTest, HoldsTheKeysOfTheAnnotation)
{
    const StyleCase &c = GetParam();
    pdf::PDFAnnotation a;
    a.type = QStringLiteral("Square");
    a.border = c.border;
    a.color = c.color;
    a.interiorColor = c.interior;
    const std::optional<QString> json = styleForAnnotation(a).toJson();
    ASSERT_TRUE(json);
    const QJsonObject o = QJsonDocument::fromJson(json->toUtf8()).object();
    // Presence is checked separately because value() on a missing key quietly turns into 0 or an
    // empty text.
    EXPECT_EQ(o.contains("lineWidth"), c.lineWidth.has_value());
    if (c.lineWidth)
        EXPECT_DOUBLE_EQ(o.value("lineWidth").toDouble(), *c.lineWidth);
    // The tolerance is about half of one alpha step, 1/255 or roughly 0.004, so rounding passes
    // but a neighbouring alpha value does not.
    EXPECT_NEAR(o.value("opacity").toDouble(), c.opacity, 0.002);
    EXPECT_EQ(o.contains("interiorColorHex"), c.interiorHex.has_value());
    if (c.interiorHex)
        EXPECT_EQ(o.value("interiorColorHex").toString(), *c.interiorHex);
    // A square has no text, so the font keys must be left out and not written as empty values.
    EXPECT_FALSE(o.contains("fontName"));
    EXPECT_FALSE(o.contains("fontSize"));
    // A summary of a borderless mark still reads width 1.0.
    EXPECT_DOUBLE_EQ(AnnotationModel::fromAnnotation(a, 0, nullptr).lineWidth, c.border ? c.border->width : 1.0);
}

// An annotation without a border writes no lineWidth at all, so it stays distinct from one with a
// width of 1. The alpha of 128 in the first case becomes 128 / 255, about 0.502.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyleTest,
    testing::Values(
        StyleCase{"Borderless", std::nullopt, QColor(255, 0, 0, 128), std::nullopt, std::nullopt, 128 / 255.0,
                  std::nullopt},
        StyleCase{"WithBorder", pdf::PDFBorder{2.5}, QColor(0, 0, 255), std::nullopt, 2.5, 1.0, std::nullopt},
        StyleCase{"WithInterior", pdf::PDFBorder{1.0}, QColor(0, 0, 0), QColor(0, 128, 0), 1.0, 1.0,
                  QStringLiteral("#008000")},
        StyleCase{"NoColour", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1.0, std::nullopt}),
    [](const testing::TestParamInfo<StyleCase> &info) { return std::string(info.param.name); });

TEST(AnnotationStyleJson, EmptyObjectGivesNoFields)
{
    // An empty object is a valid style with nothing set, while an array at the top level is no
    // style. The two differ in whether the optional holds a value.
    const auto style = AnnotationStyle::fromJson(QStringLiteral("{}"));
    ASSERT_TRUE(style);
    EXPECT_EQ(*style, AnnotationStyle{});
    EXPECT_FALSE(AnnotationStyle::fromJson(QStringLiteral("[1]")));
    // A key of the wrong type reads as absent rather than failing the style.
    EXPECT_FALSE(AnnotationStyle::fromJson(QStringLiteral("{\"opacity\":\"x\"}"))->opacity);
}

// --- Stored types ---------------------------------------------------------

TEST(StoredAnnotationType, FollowsTheTable)
{
    // Four rows do more than lower the case: a missing subtype and a null text give "unknown",
    // "StrikeOut" gives "strikethrough", and "FreeText" gives "text" while "Text" gives "note".
    // That last pair is easy to swap by mistake. "FileAttachment" shows the plain lowering, and
    // "highlight" shows that a name already in lower case passes through.
    const std::vector<std::pair<std::optional<QString>, QString>> table = {
        {std::nullopt, "unknown"},      {QString(), "unknown"},       {"Highlight", "highlight"},
        {"Underline", "underline"},     {"StrikeOut", "strikethrough"}, {"FreeText", "text"},
        {"Text", "note"},               {"Ink", "ink"},               {"Line", "line"},
        {"Square", "square"},           {"Circle", "circle"},         {"Stamp", "stamp"},
        {"Popup", "popup"},             {"highlight", "highlight"},   {"FileAttachment", "fileattachment"}};
    for (const auto &[subtype, stored] : table)
        EXPECT_EQ(storedAnnotationType(subtype), stored) << subtype.value_or("(none)").toStdString();
}

// --- Positions --------------------------------------------------------------

TEST(AnnotationPositionJson, QuadPointsAbsentEmptyAndPresent)
{
    // Absent and empty quad points are different states and have to survive a round trip as such:
    // no key at all against an empty array.
    PDFAnnotationPosition p{3, 72, 100, 50, 12, std::nullopt};
    const QString without = *p.toJson();
    EXPECT_FALSE(without.contains("quadPoints"));
    EXPECT_FALSE(PDFAnnotationPosition::fromJson(without)->quadPoints);

    p.quadPoints = std::vector<QPointF>{};
    const QString empty = *p.toJson();
    EXPECT_TRUE(empty.contains("\"quadPoints\":[]"));
    ASSERT_TRUE(PDFAnnotationPosition::fromJson(empty)->quadPoints);
    EXPECT_TRUE(PDFAnnotationPosition::fromJson(empty)->quadPoints->empty());

    p.quadPoints = std::vector<QPointF>{{1.5, 2}, {3, 4}};
    // Compares the whole position, so page, rectangle and points must all come back unchanged.
    EXPECT_EQ(*PDFAnnotationPosition::fromJson(*p.toJson()), p);
}

TEST(AnnotationPositionJson, RefusesWhatItCannotTrust)
{
    // In order: no page index, a number given as text, quad points that are not an array, a point
    // with one coordinate, and a text that is not JSON. A single bad part refuses the whole
    // position; nothing is filled in by default.
    for (const char *bad : {"{\"x\":1,\"y\":1,\"width\":1,\"height\":1}",
                            "{\"pageIndex\":0,\"x\":\"1\",\"y\":1,\"width\":1,\"height\":1}",
                            "{\"pageIndex\":0,\"x\":1,\"y\":1,\"width\":1,\"height\":1,\"quadPoints\":5}",
                            "{\"pageIndex\":0,\"x\":1,\"y\":1,\"width\":1,\"height\":1,\"quadPoints\":[[1]]}",
                            "not json"})
        EXPECT_FALSE(PDFAnnotationPosition::fromJson(QString::fromLatin1(bad))) << bad;
    // NaN has no JSON form: nothing is written rather than a made-up value.
    EXPECT_FALSE((PDFAnnotationPosition{0, nan, 0, 1, 1, std::nullopt}.toJson()));
    EXPECT_FALSE((PDFAnnotationPosition{0, 0, 0, 1, 1, std::vector<QPointF>{{nan, 1}}}.toJson()));
}

// --- Rows -------------------------------------------------------------------

pdf::PDFAnnotation underline()
{
    // The shared example. Its upper edge is at 700 + 12 = 712, so on a page 792 high it lies 80
    // from the top and 72 from the left.
    pdf::PDFAnnotation a;
    a.type = QStringLiteral("Underline");
    a.name = QStringLiteral("NM-1");
    a.bounds = QRectF(72, 700, 100, 12);
    a.color = QColor(0, 0, 255, 255);
    return a;
}

TEST(AnnotationRecordFormat, NewRowColumns)
{
    // With no existing row, the id, key and time passed in are the ones stored. The ids of the
    // item and the attachment come from the braces.
    const auto r = makeAnnotationRecord(underline(), 4, 792, {"ITEM", "ATT"}, QStringLiteral("words"), std::nullopt,
                                        "ROW", "KEY00001", "2026-03-04T09:15:02.123Z");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, "ROW");
    EXPECT_EQ(r->userId, "local");
    EXPECT_EQ(r->itemId, "ITEM");
    EXPECT_EQ(r->attachmentId, "ATT");
    EXPECT_EQ(r->key, "KEY00001");
    EXPECT_EQ(r->type, "underline");
    EXPECT_FALSE(r->authorName);
    EXPECT_EQ(r->text, "words");
    EXPECT_FALSE(r->comment);
    EXPECT_EQ(r->color, "#0000FF");
    // The label counts from 1 and the sort index from 0, so page index 4 appears here as "5" and
    // below as "00004".
    EXPECT_EQ(r->pageLabel, "5");
    EXPECT_EQ(r->sortIndex, "00004|000080|000072");
    EXPECT_EQ(r->positionKind, "pdf");
    EXPECT_EQ(r->source, "vesklore");
    EXPECT_FALSE(r->sourceKey);
    EXPECT_FALSE(r->isExternal);
    // The one time passed in fills both columns, so a new row does not look edited.
    EXPECT_EQ(r->createdAt, r->updatedAt);
    EXPECT_FALSE(r->deletedAt);
}

TEST(AnnotationRecordFormat, ExistingRowKeepsItsIdentityAndFillsGaps)
{
    // Starts from a row made by the same function and then changes the columns that a fresh row
    // leaves empty or sets itself, so keeping them can be told from rebuilding them.
    AnnotationRecord existing = *makeAnnotationRecord(underline(), 0, 792, {"ITEM", "ATT"}, QStringLiteral("old text"),
                                                      std::nullopt, "ROW", "KEY00001", "2026-01-01T00:00:00.000Z");
    existing.comment = QStringLiteral("old comment");
    existing.source = QStringLiteral("zotero");
    existing.sourceKey = QStringLiteral("Z1");
    existing.isExternal = true;
    existing.deletedAt = QStringLiteral("2026-01-02T00:00:00.000Z");
    // Offers another id and key and no text. The existing row wins on identity, comment, source
    // and creation time, and its old text fills the gap.
    const auto r = makeAnnotationRecord(underline(), 0, 792, {"ITEM", "ATT"}, std::nullopt, existing, "OTHER",
                                        "NEWKEY00", "2026-02-01T00:00:00.000Z");
    EXPECT_EQ(r->id, "ROW");
    EXPECT_EQ(r->key, "KEY00001");
    EXPECT_EQ(r->text, "old text");
    EXPECT_EQ(r->comment, "old comment");
    EXPECT_EQ(r->source, "zotero");
    EXPECT_EQ(r->sourceKey, "Z1");
    EXPECT_TRUE(r->isExternal);
    EXPECT_EQ(r->createdAt, "2026-01-01T00:00:00.000Z");
    EXPECT_EQ(r->updatedAt, "2026-02-01T00:00:00.000Z");
    // Saving the annotation again clears the deletion mark, so a deleted row comes back to life.
    EXPECT_FALSE(r->deletedAt);
}

TEST(AnnotationRecordFormat, NoRowForBoundsThatAreNotNumbers)
{
    pdf::PDFAnnotation a = underline();
    // makeSortIndex alone would still give a text of zeros for such bounds. A row also needs a
    // position, and that has no JSON form when a number is NaN.
    a.bounds = QRectF(nan, 0, 10, 10);
    EXPECT_FALSE(makeAnnotationRecord(a, 0, 792, {"I", "A"}, std::nullopt, std::nullopt, "R", "K", "now"));
}

TEST(AnnotationRecordFormat, SameContentIgnoresTheUpdateTimeAndFileRounding)
{
    pdf::PDFAnnotation a = underline();
    const auto r1 = *makeAnnotationRecord(a, 0, 792, {"I", "A"}, std::nullopt, std::nullopt, "R", "K", "t1");
    // A shift of 0.00001 stands for the rounding that numbers undergo on their way through a file.
    // Counting it as a change would make an untouched annotation look edited.
    a.bounds = QRectF(72.00001, 700, 100, 12);
    auto r2 = *makeAnnotationRecord(a, 0, 792, {"I", "A"}, std::nullopt, std::nullopt, "R", "K", "t1");
    r2.updatedAt = QStringLiteral("t2");
    EXPECT_TRUE(sameRowContent(r1, r2));
    // A new colour is real content, so this row must differ although the bounds are the shifted
    // ones that passed above.
    a.color = QColor(255, 0, 0);
    const auto r3 = *makeAnnotationRecord(a, 0, 792, {"I", "A"}, std::nullopt, std::nullopt, "R", "K", "t1");
    EXPECT_FALSE(sameRowContent(r1, r3));
}

// A quad has four corners. Of six points the first four form a group and two are dropped; three
// points form no group, so nothing is left.
TEST(QuadGroups, APartialGroupIsDropped)
{
    const std::vector<QPointF> six(6, QPointF(1, 1));
    EXPECT_EQ(completeQuadGroups(six).size(), 4u);
    EXPECT_EQ(completeQuadGroups(std::vector<QPointF>(3)).size(), 0u);
}

// --- Keys -------------------------------------------------------------------

TEST(AnnotationKeys, EightCharactersOfTheAlphabet)
{
    // The keys are generated, so one sample says little. Fifty rounds check length and characters;
    // they do not check that keys differ from each other.
    for (int i = 0; i < 50; ++i) {
        const QString key = AnnotationStore::generateKey();
        ASSERT_EQ(key.size(), 8);
        for (QChar c : key)
            EXPECT_TRUE((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) << key.toStdString();
    }
}

// --- Zoom to Fit --------------------------------------------------------------

struct FitCase
{
    const char *name;
    QSizeF page;
    int rotation;
    // The area left for the page once the margins are gone, as fitAreaForViewport works it out.
    QSizeF room;
    PDFDisplayMode mode;
    double expected;
};

class ZoomToFitTest : public testing::TestWithParam<FitCase>
{
};

TEST_P(ZoomToFitTest, FitsWidthAndHeight)
{
    const FitCase &c = GetParam();
    EXPECT_DOUBLE_EQ(zoomToFit(c.page, c.rotation, c.room, c.mode), c.expected);
}

// The smaller ratio wins: 612 / 612 = 1 and 396 / 792 = 0.5 give 0.5. Two pages side by side need
// 2 * 612 = 1224 of width, with no gap counted here. A quarter turn in either direction swaps
// width and height. 1000 / 10 = 100 is held at 10, and 61 / 6120, about 0.01, is raised to 0.1. An
// empty page or an empty room gives 1.0, which avoids dividing by zero or zooming to nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZoomToFitTest,
    testing::Values(
        FitCase{"HalfHeightViewport", {612, 792}, 0, {612, 396}, PDFDisplayMode::singlePageContinuous, 0.5},
        FitCase{"TwoUpSideBySide", {612, 792}, 0, {1224, 792}, PDFDisplayMode::twoUp, 1.0},
        FitCase{"Rotated90", {612, 792}, 90, {792, 612}, PDFDisplayMode::singlePage, 1.0},
        FitCase{"RotatedMinus90", {612, 792}, -90, {792, 612}, PDFDisplayMode::singlePage, 1.0},
        FitCase{"ClampedHigh", {10, 10}, 0, {1000, 1000}, PDFDisplayMode::singlePage, 10.0},
        FitCase{"ClampedLow", {6120, 7920}, 0, {61, 79}, PDFDisplayMode::singlePage, 0.1},
        FitCase{"EmptyPage", {0, 0}, 0, {612, 792}, PDFDisplayMode::singlePage, 1.0},
        FitCase{"EmptyRoom", {612, 792}, 0, {0, 0}, PDFDisplayMode::singlePage, 1.0}),
    [](const testing::TestParamInfo<FitCase> &info) { return std::string(info.param.name); });

TEST(ZoomToFitArea, TakesTheMarginsOff)
{
    // One page has a margin on either side: 636 - 2 * 12 = 612 and 420 - 2 * 12 = 396.
    EXPECT_EQ(fitAreaForViewport({636, 420}, PDFDisplayMode::singlePage, 12), QSizeF(612, 396));
    // Two pages have three margins across, with one between them: 1260 - 3 * 12 = 1224. The height
    // still loses two: 816 - 24 = 792.
    EXPECT_EQ(fitAreaForViewport({1260, 816}, PDFDisplayMode::twoUpContinuous, 12), QSizeF(1224, 792));
    // 10 - 24 would be negative, so both sides stop at 0. zoomToFit then takes its path for an
    // empty room and answers 1.0.
    EXPECT_EQ(fitAreaForViewport({10, 10}, PDFDisplayMode::singlePage, 12), QSizeF(0, 0));
}

} // namespace annotation_form_test
} // namespace vesk

// Page bitmaps from real PDF pages: whole pages and regions at a DPI,
// thumbnails at twice their point size, the sizes that make no bitmap, and
// the text test.
#include "ViewerTestSupport.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/PDFRenderingService.h"

#include <cmath>
#include <limits>
#include <utility>

namespace vesk {
namespace {

// A page shares its document's ownership, so it stays usable alone.
std::shared_ptr<pdf::PDFPage> pageOf(const pdf::test::TestPage &spec)
{
    // The document pointer is a temporary that is gone when the statement ends; the caller is left
    // with the page alone.
    pdf::test::TestPDF pdf;
    pdf.pages.push_back(spec);
    return pdf::PDFDocument::fromData(pdf::test::buildPDF(pdf))->page(0);
}

// A blank page measured in points, 72 to the inch. The rotation is in degrees and leaves the media
// box as written, so a page turned by 90 shows its width and height swapped.
pdf::test::TestPage sized(double width, double height, int rotate = 0)
{
    pdf::test::TestPage page;
    page.mediaBox = QRectF(0, 0, width, height);
    page.rotate = rotate;
    return page;
}

enum class Render { page, region };

// One call to the rendering service and the bitmap size expected of it. The region is read for
// Render::region only and stays empty in the whole-page cases.
struct SizeCase
{
    const char *name;
    pdf::test::TestPage page;
    Render render;
    double dpi;
    QRectF region;
    std::optional<QSize> pixels; // none: no bitmap
};

class RenderSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(RenderSizeTest, PixelsAreTheScaledSizeTruncatedOrNothing)
{
    const SizeCase &c = GetParam();
    const std::shared_ptr<pdf::PDFPage> page = pageOf(c.page);
    ASSERT_TRUE(page);
    const PDFRenderingService service;
    const std::optional<QImage> image = c.render == Render::page ? service.renderPageImage(*page, c.dpi)
                                                                 : service.renderRegionImage(*page, c.region, c.dpi);
    // Both must agree before either optional is dereferenced. Cases that expect no bitmap end just
    // below.
    ASSERT_EQ(image.has_value(), c.pixels.has_value());
    if (!image)
        return;
    EXPECT_EQ(image->size(), *c.pixels);
    // The comparison includes alpha, so a corner left transparent would fail as well as one of
    // another colour.
    EXPECT_EQ(image->pixelColor(0, 0), QColor(Qt::white)) << "drawn on opaque white";
}

// NaN compares false with everything, so a test such as dpi <= 0 would not catch it; the service
// has to turn it down in some other way.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Pixels are points times DPI over 72: 612 x 150 / 72 = 1275 and 792 x 150 / 72 = 1650. A region
// of 10.4 points at 72 DPI is cut to 10 pixels, not rounded up. The largest page would need 30000
// pixels a side at 150 DPI and is refused, but only 2000 at 10 DPI, so the cap goes by the
// bitmap's size and not by the page's.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RenderSizeTest,
    testing::Values(
        SizeCase{"letterAt150", sized(612, 792), Render::page, 150, {}, QSize(1275, 1650)},
        SizeCase{"letterAt72", sized(612, 792), Render::page, 72, {}, QSize(612, 792)},
        SizeCase{"rotatedPageAsShown", sized(612, 792, 90), Render::page, 72, {}, QSize(792, 612)},
        // The format gives an empty media box the default (US Letter) size.
        SizeCase{"zeroSizePageReadsAsLetter", sized(0, 0), Render::page, 72, {}, QSize(612, 792)},
        SizeCase{"dpiZero", sized(612, 792), Render::page, 0, {}, std::nullopt},
        SizeCase{"dpiNegative", sized(612, 792), Render::page, -72, {}, std::nullopt},
        SizeCase{"dpiNotANumber", sized(612, 792), Render::page, kNaN, {}, std::nullopt},
        SizeCase{"dpiAMillionIsOverTheCap", sized(612, 792), Render::page, 1e6, {}, std::nullopt},
        SizeCase{"largestPageAt150IsOverTheCap", sized(14400, 14400), Render::page, 150, {}, std::nullopt},
        SizeCase{"largestPageAt10", sized(14400, 14400), Render::page, 10, {}, QSize(2000, 2000)},
        SizeCase{"regionWithoutWidth", sized(612, 792), Render::region, 72, QRectF(100, 100, 0, 20), std::nullopt},
        SizeCase{"negativeRegion", sized(612, 792), Render::region, 72, QRectF(100, 100, -10, 20), std::nullopt},
        SizeCase{"regionTruncated", sized(612, 792), Render::region, 72, QRectF(100, 100, 10.4, 10.4), QSize(10, 10)},
        SizeCase{"regionAt300", sized(612, 792), Render::region, 300, QRectF(72, 72, 72, 36), QSize(300, 150)},
        SizeCase{"regionOfEndlessSize", sized(612, 792), Render::region, 72,
                 QRectF(0, 0, std::numeric_limits<double>::infinity(), 10), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// `side` is the length in points that the page's longer side is fitted to; `points` is the
// resulting size, and `pixels` is twice that, cut to whole numbers.
struct ThumbnailCase
{
    const char *name;
    pdf::test::TestPage page;
    double side;
    QSize pixels; // empty: no bitmap
    QSizeF points;
};

class ThumbnailTest : public testing::TestWithParam<ThumbnailCase> {};

TEST_P(ThumbnailTest, ThumbnailsAreDrawnAtTwiceTheirPointSize)
{
    const ThumbnailCase &c = GetParam();
    const std::shared_ptr<pdf::PDFPage> page = pageOf(c.page);
    // The opaque variant (covers) fits the page the same way.
    for (const PDFThumbnail &thumbnail :
         {PDFRenderingService::thumbnail(*page, c.side), PDFRenderingService::opaqueThumbnail(*page, c.side, 2.0)}) {
        // Goes on to the next variant instead of returning, so the opaque one is held to the same
        // refusal.
        if (c.pixels.isEmpty()) {
            EXPECT_TRUE(thumbnail.image.isNull());
            continue;
        }
        ASSERT_FALSE(thumbnail.image.isNull());
        EXPECT_EQ(thumbnail.image.size(), c.pixels);
        EXPECT_EQ(thumbnail.image.devicePixelRatio(), 2.0);
        // The cases give sizes to two decimals: 612 x 240 / 792 is 185.4545..., written as 185.45,
        // hence the tolerance.
        EXPECT_NEAR(thumbnail.pointSize.width(), c.points.width(), 0.01);
        EXPECT_NEAR(thumbnail.pointSize.height(), c.points.height(), 0.01);
    }
}

// A Letter page fitted to 240 points is 185.45 x 240; doubled, that is 370.9 x 480, cut to 370 x
// 480. Turned by 270 degrees, the same page gives the two sides swapped.
INSTANTIATE_TEST_SUITE_P(
    Thumbnails, ThumbnailTest,
    testing::Values(ThumbnailCase{"letterAt240", sized(612, 792), 240, QSize(370, 480), QSizeF(185.45, 240)},
                    ThumbnailCase{"rotatedLetter", sized(612, 792, 270), 240, QSize(480, 370), QSizeF(240, 185.45)},
                    ThumbnailCase{"largestPage", sized(14400, 14400), 240, QSize(480, 480), QSizeF(240, 240)},
                    ThumbnailCase{"zeroSizePageReadsAsLetter", sized(0, 0), 240, QSize(370, 480), QSizeF(185.45, 240)},
                    ThumbnailCase{"sideZero", sized(612, 792), 0, QSize(), {}},
                    ThumbnailCase{"sideTooLargeForABitmap", sized(612, 792), 1e7, QSize(), {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OpaqueThumbnailTest, DrawsTheSamePageOnWhiteWithoutAlpha)
{
    pdf::test::TestPage written = sized(612, 792);
    // Type this large still leaves plenty of dark pixels at the thumbnail's scale of 640 / 792,
    // about 0.8 pixels a point.
    written.texts.push_back({QPointF(72, 700), QStringLiteral("Cover title in large letters"), 40});
    const std::shared_ptr<pdf::PDFPage> page = pageOf(written);
    const QImage opaque = PDFRenderingService::opaqueThumbnail(*page, 320, 2.0).image;
    const QImage blended = PDFRenderingService::thumbnail(*page, 320).image;
    ASSERT_EQ(opaque.format(), QImage::Format_RGB888);
    // The loop reads both images at the same coordinates, so a difference in size must stop the
    // test first.
    ASSERT_EQ(opaque.size(), blended.size());
    EXPECT_EQ(opaque.pixelColor(0, 0), QColor(Qt::white));
    // Ink where the other variant has ink: the text is drawn, not only the paper.
    const QImage flat = blended.convertToFormat(QImage::Format_RGB888);
    int dark = 0;
    int differing = 0;
    for (int y = 0; y < opaque.height(); ++y) {
        for (int x = 0; x < opaque.width(); ++x) {
            const QColor a = opaque.pixelColor(x, y);
            const QColor b = flat.pixelColor(x, y);
            dark += a.lightness() < 128;
            // Up to 2 steps a channel are let through, enough for rounding where the two variants
            // mix ink and paper differently.
            differing += std::abs(a.red() - b.red()) > 2 || std::abs(a.green() - b.green()) > 2
                         || std::abs(a.blue() - b.blue()) > 2;
        }
    }
    // Two blank images would also agree everywhere; the count of dark pixels rules that out.
    EXPECT_GT(dark, 100);
    EXPECT_EQ(differing, 0);
}

TEST(OpaqueThumbnailTest, ARecycledBitmapIsDrawnOverWholeAndOnlyWhenItFits)
{
    const std::shared_ptr<pdf::PDFPage> blank = pageOf(sized(612, 792));
    // A bitmap of the right size, left black by an earlier user.
    QImage recycled(QSize(494, 640), QImage::Format_RGB888);
    // Black makes any pixel that the drawing skips stand out against the white expected below.
    recycled.fill(Qt::black);
    // constBits() does not detach, so this is the address of the buffer itself, to be compared
    // after the drawing.
    const uchar *memory = recycled.constBits();
    QSize asked;
    // Stands in for a bitmap pool and notes the size it was asked for. The exchange hands the
    // image over and leaves a null one behind, so no second reference exists that would make Qt
    // copy the pixels on the first write. It also means the bitmap is given out once: later
    // requests get a new one.
    auto give = [&](QSize size, QImage::Format format) {
        asked = size;
        EXPECT_EQ(format, QImage::Format_RGB888);
        return size == recycled.size() ? std::exchange(recycled, QImage()) : QImage(size, format);
    };
    const QImage drawn = PDFRenderingService::opaqueThumbnail(*blank, 320, 2.0, give).image;
    EXPECT_EQ(asked, QSize(494, 640));
    EXPECT_EQ(drawn.constBits(), memory) << "drawn in place, not copied";
    // Two opposite corners and the middle; (493, 639) is the last pixel of a 494 x 640 bitmap, so
    // a drawing that stops short shows here.
    for (const QPoint at : {QPoint(0, 0), QPoint(247, 320), QPoint(493, 639)})
        EXPECT_EQ(drawn.pixelColor(at), QColor(Qt::white)) << at.x() << "," << at.y();

    // Another size asks for another bitmap.
    const QImage landscape = PDFRenderingService::opaqueThumbnail(*pageOf(sized(792, 612)), 320, 2.0, give).image;
    // 792 x 612 fitted to 320 points at scale 2 is 640 x 494.5, cut to 494: the earlier size
    // turned round.
    EXPECT_EQ(asked, QSize(640, 494));
    EXPECT_EQ(landscape.size(), QSize(640, 494));
}

TEST(PageTextTest, OnlySpacesAndLineBreaksAreNoText)
{
    pdf::test::TestPage blank = sized(612, 792);
    blank.texts.push_back({QPointF(72, 700), QStringLiteral("   "), 12});
    pdf::test::TestPage written = sized(612, 792);
    written.texts.push_back({QPointF(72, 700), QStringLiteral("  a  "), 12});
    // Spaces written on a page count the same as a page with nothing on it, while a single letter
    // among spaces is enough to count as text.
    EXPECT_FALSE(PDFRenderingService::pageHasText(*pageOf(blank)));
    EXPECT_FALSE(PDFRenderingService::pageHasText(*pageOf(sized(612, 792))));
    EXPECT_TRUE(PDFRenderingService::pageHasText(*pageOf(written)));
}

} // namespace
} // namespace vesk

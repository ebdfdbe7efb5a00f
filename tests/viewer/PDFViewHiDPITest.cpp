// The PDF view on a screen of device pixel ratio 2 (QT_SCALE_FACTOR=2 for
// this group): tiles render at the scale times the ratio, so each holds
// twice the pixels per point and text is drawn at the screen's resolution.
#include "ViewerTestSupport.h"

#include "platform/pdf/PDFDocument.h"
#include "viewer/views/PDFTileRenderer.h"
#include "viewer/views/VeskloreView.h"

#include <QTest>

namespace vesk {
namespace pdf_view_hidpi_test_suite {

TEST(PDFViewHiDPITest, TilesHoldTwiceThePixelsOfTheLayout)
{
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF({{pdf::test::textPage({QStringLiteral("Sharp")})}}));
    VeskloreView view;
    view.resize(700, 500);
    view.show();
    view.setDocument(doc);
    view.setScaleFactor(1.0);
    ASSERT_DOUBLE_EQ(view.devicePixelRatioF(), 2.0);
    EXPECT_DOUBLE_EQ(view.deviceScale(), 2.0);
    // The page is 612 points wide: 1,224 device pixels, so the fifth
    // column holds the last 200.
    const int key = PDFTileRenderer::scaleKeyFor(2.0);
    view.viewport()->repaint();
    QTRY_VERIFY(view.renderer()->contains({0, key, 0, 0}) && view.renderer()->contains({0, key, 4, 0}));
    EXPECT_EQ(view.renderer()->tile({0, key, 0, 0})->size(), QSize(256, 256));
    EXPECT_EQ(view.renderer()->tile({0, key, 4, 0})->width(), 1224 - 4 * 256);
    EXPECT_FALSE(view.renderer()->contains({0, PDFTileRenderer::scaleKeyFor(1.0), 0, 0}));
}

} // namespace pdf_view_hidpi_test_suite
} // namespace vesk

// The PDF view on a screen of device pixel ratio 2 (QT_SCALE_FACTOR=2 for
// this group): tiles render at the scale times the ratio, so each holds
// twice the pixels per point and text is drawn at the screen's resolution.
#include "ViewerTestSupport.h"
#include "support/TempHome.h"

#include "platform/pdf/PDFDocument.h"
#include "viewer/views/PDFTileRenderer.h"
#include "viewer/views/VeskloreView.h"

#include <QBackingStore>
#include <QPainter>
#include <QScrollBar>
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

// A repaint of part of the view on a screen of ratio 2 changes only that
// part of the window's pixels (not the scroll bar beside it, nor the rest
// of the view), and paints it as the whole view was painted.
TEST(PDFViewHiDPITest, ARepaintOfAPartWritesOnlyThatPartOfTheWindow)
{
    test::TempHome home;
    pdf::test::TestPage page = pdf::test::textPage({QStringLiteral("Text over the first tiles")});
    page.extraContent = "0.2 0.4 0.8 rg 72 520 220 160 re f\n";
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF({{page, page}}));
    VeskloreView view;
    view.resize(640, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setDocument(doc);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        view.viewport()->repaint();
        return view.pageSizesLoaded() && view.missingTilesAtLastPaint() == 0 && view.renderer()->pendingCount() == 0;
    }, 30000));
    QPaintDevice *device = view.backingStore()->paintDevice();
    ASSERT_EQ(device->devType(), int(QInternal::Image));
    auto *surface = static_cast<QImage *>(device);
    const double dpr = view.devicePixelRatioF();
    ASSERT_DOUBLE_EQ(dpr, 2.0);
    const QImage whole = surface->copy();
    {
        QPainter scribble(surface);
        scribble.setCompositionMode(QPainter::CompositionMode_Source);
        scribble.fillRect(QRectF(QPointF(), QSizeF(surface->size()) / surface->devicePixelRatio()), Qt::magenta);
    }
    const QRect part(37, 61, 301, 233);
    view.viewport()->repaint(part);
    surface = static_cast<QImage *>(view.backingStore()->paintDevice());
    ASSERT_EQ(surface->size(), whole.size());
    ASSERT_EQ(surface->size(), view.size() * dpr);
    const QRect inWindow = part.translated(view.viewport()->mapTo(&view, QPoint()));
    int wrong = 0, outside = 0;
    for (int y = 0; y < surface->height(); ++y)
        for (int x = 0; x < surface->width(); ++x) {
            const bool inside = inWindow.contains(QPoint(int(x / dpr), int(y / dpr)));
            if (inside && surface->pixel(x, y) != whole.pixel(x, y))
                ++wrong;
            if (!inside && surface->pixel(x, y) != QColor(Qt::magenta).rgb())
                ++outside;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(outside, 0);
}

} // namespace pdf_view_hidpi_test_suite
} // namespace vesk

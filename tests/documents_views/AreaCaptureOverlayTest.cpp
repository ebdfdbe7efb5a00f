// The area capture over a page view: synthetic mouse events against a
// plain widget painted as a page (red block on white), so the thresholds,
// the event rules and the captured pixels can be checked exactly.

#include "documents/views/AreaCaptureOverlay.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace vesk {
namespace {

// White with a red 100 x 100 block at (50, 50); counts what reaches it.
class FakePage final : public QWidget
{
public:
    using QWidget::QWidget;
    // Counts what gets as far as the page's own handlers; an event the overlay swallows leaves
    // these at 0.
    int presses = 0;
    int wheels = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(50, 50, 100, 100), Qt::red);
    }
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void wheelEvent(QWheelEvent *) override { ++wheels; }
};

class AreaCaptureOverlayTest : public ::testing::Test
{
protected:
    // The page sits at (20, 10) in the window, so page and window coordinates differ and a mix-up
    // of the two shows in the results. Page and overlay are children of the window, which deletes
    // them.
    void SetUp() override
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 300);
        m_page = new FakePage(m_window.get());
        m_page->setGeometry(20, 10, 300, 250);
        m_overlay = new AreaCaptureOverlay(m_page, m_window.get());
        m_overlay->setCaptureHandler([this](const QByteArray &png, QPointF anchor) {
            m_png = png;
            m_anchor = anchor;
            ++m_captures;
        });
        QObject::connect(m_overlay, &AreaCaptureOverlay::captureFailed, [this] { ++m_failures; });
        m_window->show();
        // The window must be on screen before a test drags over the page and grabs its pixels.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_overlay->setActive(true);
    }

    // Positions are in the target's own coordinates. Events go to the page and not to the overlay,
    // which has to pick them up from there. sendEvent delivers at once, so counters can be read
    // right after it.
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons, QWidget *to = nullptr)
    {
        QWidget *target = to ? to : m_page;
        QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    // Press, a move to the midpoint, a move to the end, release. Moves carry NoButton as their
    // button and the held left button in the button set, as Qt's own move events do.
    void drag(QPointF from, QPointF to)
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    std::unique_ptr<QWidget> m_window;
    FakePage *m_page = nullptr;
    AreaCaptureOverlay *m_overlay = nullptr;
    QByteArray m_png;
    QPointF m_anchor;
    int m_captures = 0;
    int m_failures = 0;
};

TEST_F(AreaCaptureOverlayTest, CoversThePageAndShowsTheCrosshairOnlyWhileActive)
{
    // Both are children of the same window, so their geometries compare without mapping.
    EXPECT_EQ(m_overlay->geometry(), m_page->geometry());
    EXPECT_EQ(m_page->cursor().shape(), Qt::CrossCursor);
    m_overlay->setActive(false);
    EXPECT_NE(m_page->cursor().shape(), Qt::CrossCursor);
    // The overlay goes on following the page while inactive.
    m_page->setGeometry(30, 20, 200, 200);
    EXPECT_EQ(m_overlay->geometry(), m_page->geometry());
}

TEST_F(AreaCaptureOverlayTest, AClickIsSwallowed)
{
    send(QEvent::MouseButtonPress, {60, 60}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {60, 60}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(m_page->presses, 0);
    // Neither a capture nor a failure: a click without a move does not reach the capture step.
    EXPECT_EQ(m_captures + m_failures, 0);
    EXPECT_FALSE(m_overlay->showsSelection());
}

struct DragCase
{
    const char *name;
    QPointF from;
    QPointF to;
    bool reachesCapture; // a failure counts: the capture dropped it
    bool captured;
};

class AreaDragTest : public AreaCaptureOverlayTest, public ::testing::WithParamInterface<DragCase>
{};

// A drag ends in one of three ways: it is ignored, it reaches the capture and fails, or it is
// captured. "flat200by8" expects 0 captures and 1 failure, "under5" expects 0 and 0.
TEST_P(AreaDragTest, ThresholdsHold)
{
    drag(GetParam().from, GetParam().to);
    EXPECT_EQ(m_captures, GetParam().captured ? 1 : 0);
    EXPECT_EQ(m_failures, GetParam().reachesCapture && !GetParam().captured ? 1 : 0);
    EXPECT_EQ(m_overlay->showsSelection(), GetParam().captured);
    EXPECT_FALSE(m_overlay->isDragging());
    EXPECT_EQ(m_page->presses, 0);
}

// A drag of 4.9 is ignored and one of 5 is tried, but its rectangle has no height and fails. 200
// by 8 is long enough as a drag, yet 8 is too low for a capture, while 10.5 by 10.5 passes. The
// last case runs from bottom right to top left and must still give a usable rectangle.
INSTANTIATE_TEST_SUITE_P(
    Drags, AreaDragTest,
    ::testing::Values(DragCase{"under5", {60, 60}, {64.9, 60}, false, false},
                      DragCase{"exactly5", {60, 60}, {65, 60}, true, false},
                      DragCase{"tenAndAHalf", {60, 60}, {70.5, 70.5}, true, true},
                      DragCase{"flat200by8", {20, 60}, {220, 68}, true, false},
                      DragCase{"upwardsAndLeft", {140, 140}, {60, 60}, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AreaCaptureOverlayTest, CapturesThePagePixelsUnderTheRectangle)
{
    drag({60, 60}, {140, 140});
    ASSERT_EQ(m_captures, 1);
    QImage image;
    ASSERT_TRUE(image.loadFromData(m_png, "PNG"));
    const qreal ratio = m_page->devicePixelRatioF();
    // The image is in device pixels: 80 points wide is 80 pixels at ratio 1 and 160 at ratio 2.
    EXPECT_EQ(image.width(), qRound(80 * ratio));
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::red));
    // Anchored under the bottom centre, in the window.
    EXPECT_EQ(m_anchor, QPointF(20 + 100, 10 + 140));
}

TEST_F(AreaCaptureOverlayTest, ANewDragHidesTheOldRectangleAtOnce)
{
    drag({60, 60}, {140, 140});
    ASSERT_TRUE(m_overlay->showsSelection());
    // The second drag is left without a release, so the checks see the state in the middle of it.
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {30, 30}, Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(m_overlay->showsSelection());
    EXPECT_TRUE(m_overlay->isDragging());
    // The rectangle is in page coordinates and runs from the press at (10, 10) to the last move.
    EXPECT_EQ(m_overlay->selectionRect(), QRectF(10, 10, 20, 20));
}

TEST_F(AreaCaptureOverlayTest, AFailedGrabHidesTheRectangle)
{
    // The drag is the same one that succeeds elsewhere, so the null image alone makes this capture
    // fail.
    m_overlay->setGrabber([](QWidget *, const QRect &) { return QImage(); });
    drag({60, 60}, {140, 140});
    EXPECT_EQ(m_captures, 0);
    EXPECT_EQ(m_failures, 1);
    EXPECT_FALSE(m_overlay->showsSelection());
}

TEST_F(AreaCaptureOverlayTest, OtherWindowsAndTheWheelPass)
{
    // A top-level widget of its own, so a press and move there must not start a drag on the page.
    QWidget other;
    other.resize(100, 100);
    other.show();
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton, &other);
    send(QEvent::MouseMove, {50, 50}, Qt::NoButton, Qt::LeftButton, &other);
    EXPECT_FALSE(m_overlay->isDragging());
    // One wheel notch, an angle delta of 120 with no pixel delta, sent while the overlay is still
    // active.
    QWheelEvent wheel(QPointF(60, 60), m_page->mapToGlobal(QPointF(60, 60)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_page, &wheel);
    EXPECT_EQ(m_page->wheels, 1);
    // Inactive, the page gets its presses again.
    m_overlay->setActive(false);
    send(QEvent::MouseButtonPress, {60, 60}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(m_page->presses, 1);
}

} // namespace
} // namespace vesk

/*
 * Turns a left drag over a page view into a PNG of the area beneath it. The overlay only paints;
 * its mouse input comes from an event filter on the application, installed while it is active, and
 * a second filter on the page view keeps the two aligned. A press is remembered, the first move
 * turns it into a drag, and the release either drops the rectangle or passes it to the grab and
 * then to the capture handler. Points are kept in overlay coordinates until the grab needs the
 * view's and the anchor the window's.
 */
#include "documents/views/AreaCaptureOverlay.h"

#include "ui/VeskStyle.h"
#include "web/views/WebViews.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWebEngineView>

#include <cmath>

namespace vesk {

namespace {

// Web views have their own grab routine; other widgets render themselves, clipped to their bounds.
// An empty overlap gives a null image, which capture() treats as a failure.
QImage defaultGrab(QWidget *view, const QRect &rect)
{
    if (auto *web = qobject_cast<QWebEngineView *>(view))
        return web::grabViewRect(web, rect);
    const QRect clipped = rect.intersected(view->rect());
    return clipped.isEmpty() ? QImage() : view->grab(clipped).toImage();
}

} // namespace

AreaCaptureOverlay::AreaCaptureOverlay(QWidget *pageView, QWidget *parent)
    : QWidget(parent), m_view(pageView), m_grab(defaultGrab)
{
    setObjectName(QStringLiteral("areaCaptureOverlay"));
    // Lets the mouse reach the page underneath, so that the filter sees page widgets as the
    // targets of events.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (pageView)
        pageView->installEventFilter(this);
    follow();
}

// Deactivating also gives the page its normal cursor back, which would otherwise stay a cross
// after the overlay is gone.
AreaCaptureOverlay::~AreaCaptureOverlay() { setActive(false); }

void AreaCaptureOverlay::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // A press still pending is forgotten on both switches, so no drag carries over. A finished
    // rectangle is not touched here; clearSelection() hides it.
    m_pressAt.reset();
    m_movedSincePress = false;
    if (active) {
        qApp->installEventFilter(this);
        if (m_view)
            m_view->setCursor(Qt::CrossCursor);
    } else {
        qApp->removeEventFilter(this);
        if (m_view)
            m_view->unsetCursor();
        m_dragging = false;
    }
    update();
}

void AreaCaptureOverlay::clearSelection()
{
    m_showSelection = false;
    update();
}

void AreaCaptureOverlay::follow()
{
    if (!m_view || !parentWidget())
        return;
    // mapTo() requires the overlay's parent to be an ancestor of the page view.
    setGeometry(QRect(m_view->mapTo(parentWidget(), QPoint(0, 0)), m_view->size()));
    raise();
}

bool AreaCaptureOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // Runs before the active check, so the overlay keeps covering the page while inactive. The
    // resize or move itself is not consumed.
    if (watched == m_view.data() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        follow();
    if (!m_active || !m_view || !watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return handleMouse(static_cast<QWidget *>(watched), event);
    default:
        return false;
    }
}

bool AreaCaptureOverlay::handleMouse(QWidget *target, QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Another window's events (a popup's, a dialog's) pass.
    if (target->window() != m_view->window())
        return false;
    // Through the window, keeping fractions of a point.
    QWidget *window = m_view->window();
    // The target may be a nested child of the page, so its local position goes up to the shared
    // window and from there down into the overlay.
    const QPointF at = mapFrom(window, target->mapTo(window, mouse->position()));
    if (event->type() == QEvent::MouseButtonPress) {
        // Only presses on the page itself: the area popup and other widgets
        // lying over it keep their clicks.
        const bool onPage = target == m_view.data() || m_view->isAncestorOf(target);
        if (mouse->button() != Qt::LeftButton || !onPage || !rect().contains(at.toPoint()))
            return false;
        m_pressAt = at;
        m_movedSincePress = false;
        return true;
    }
    // Without an accepted press, moves and releases belong to someone else and pass through.
    if (!m_pressAt)
        return false;
    if (event->type() == QEvent::MouseMove) {
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        // The drag starts at the first move, not at the press, so a plain click leaves a rectangle
        // that is already shown as it was.
        if (!m_dragging) {
            m_dragging = true;
            m_showSelection = false;
            m_dragStart = *m_pressAt;
        }
        m_movedSincePress = true;
        m_dragEnd = at;
        update();
        return true;
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPointF start = *m_pressAt;
    m_pressAt.reset();
    if (!m_movedSincePress)
        return true; // a plain click: swallowed
    m_dragging = false;
    m_dragEnd = at;
    // A drag by (3, 3) is about 4.2 long and ends silently. One by (3, 4) is exactly 5, so it goes
    // on to capture(), which rejects its sides and emits captureFailed().
    if (std::hypot(at.x() - start.x(), at.y() - start.y()) < kMinimumDrag) {
        m_showSelection = false;
        update();
        return true;
    }
    // Set before capture(), because fail() clears it again; the other order would leave the
    // rectangle visible after a failed capture.
    m_showSelection = true;
    update();
    capture();
    return true;
}

void AreaCaptureOverlay::capture()
{
    const QRectF area = selectionRect();
    if (!(area.width() > kMinimumSide && area.height() > kMinimumSide) || !m_view) {
        fail();
        return;
    }
    // Both share the window, top-left origins: no flips.
    const QRectF inView(m_view->mapFromGlobal(mapToGlobal(area.topLeft())), area.size());
    // Rounds outwards to whole points, so partly covered ones are included: x from 10.4 to 30.6
    // becomes 10 to 31. The intersection then drops whatever was dragged beyond the page.
    const QRect grabbed = inView.toAlignedRect().intersected(m_view->rect());
    if (!(grabbed.width() > 1 && grabbed.height() > 1)) {
        fail();
        return;
    }
    const QImage image = m_grab ? m_grab(m_view, grabbed) : QImage();
    const std::optional<QByteArray> png = image.isNull() ? std::nullopt : style::pngData(image);
    if (!png) {
        fail();
        return;
    }
    // Taken from the full rectangle, not the clipped one: an area at (100, 50) sized 200 x 80
    // gives (200, 130) in the overlay, then mapped to the window.
    const QPointF anchor = mapTo(window(), QPointF(area.center().x(), area.bottom()));
    if (m_onCapture)
        m_onCapture(*png, anchor);
}

void AreaCaptureOverlay::fail()
{
    m_showSelection = false;
    update();
    emit captureFailed();
}

void AreaCaptureOverlay::paintEvent(QPaintEvent *)
{
    if (!(m_dragging || m_showSelection))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(style::accent(), 2);
    pen.setDashPattern({6.0 / 2, 3.0 / 2}); // in units of the pen's width
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Drawn inside the rectangle.
    p.drawRect(selectionRect().adjusted(1, 1, -1, -1));
}

} // namespace vesk

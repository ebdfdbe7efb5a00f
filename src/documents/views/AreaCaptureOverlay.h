#pragma once

// The area capture of web and media tabs: while active, a left drag that
// starts inside the page view draws a dashed rectangle (6/3, width 2,
// accent, no fill) and, once released, the page area under it is grabbed
// at the window's pixel ratio and handed on as PNG with the anchor under
// the rectangle's bottom centre (window coordinates).
//
// The overlay itself takes no events (it lies over the page only to draw);
// while active it filters the application's left presses, drags and
// releases that begin inside its page view, in its window. Wheel scrolling
// and every other event reach the page. A plain click is swallowed; a drag
// under 5 points ends with no rectangle; a rectangle not above 10 x 10
// points (or 1 x 1 once in the page view), or a failed grab, ends with the
// rectangle hidden and captureFailed(). The rectangle stays while the
// capture's result is shown, until clearSelection() or a new drag.
//
// Main thread only.

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace vesk {

class AreaCaptureOverlay : public QWidget
{
    Q_OBJECT
public:
    using CaptureHandler = std::function<void(const QByteArray &png, QPointF anchorInWindow)>;
    using Grabber = std::function<QImage(QWidget *view, const QRect &rect)>;

    static constexpr double kMinimumDrag = 5.0;
    static constexpr double kMinimumSide = 10.0;

    // Covers `pageView` (kept over it on moves and resizes); made inactive.
    AreaCaptureOverlay(QWidget *pageView, QWidget *parent);
    ~AreaCaptureOverlay() override;

    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return m_active; }
    void setCaptureHandler(CaptureHandler handler) { m_onCapture = std::move(handler); }
    // The web views' grab by default; tests inject one.
    void setGrabber(Grabber grabber) { m_grab = std::move(grabber); }
    // Hides the shown rectangle (its popup went away).
    void clearSelection();

    [[nodiscard]] bool isDragging() const { return m_dragging; }
    [[nodiscard]] bool showsSelection() const { return m_showSelection; }
    // Normalised, in the overlay's coordinates.
    [[nodiscard]] QRectF selectionRect() const { return QRectF(m_dragStart, m_dragEnd).normalized(); }
    [[nodiscard]] QWidget *pageView() const { return m_view.data(); }

signals:
    void captureFailed();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleMouse(QWidget *target, QEvent *event);
    void follow();
    void capture();
    void fail();

    QPointer<QWidget> m_view;
    CaptureHandler m_onCapture;
    Grabber m_grab;
    bool m_active = false;
    bool m_dragging = false;
    bool m_showSelection = false;
    std::optional<QPointF> m_pressAt; // overlay coordinates
    bool m_movedSincePress = false;
    QPointF m_dragStart;
    QPointF m_dragEnd;
};

} // namespace vesk

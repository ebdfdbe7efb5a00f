/*
 * Turns left-button drags over the PDF viewport into a region in page space and opens an area
 * popup for it. An event filter on the viewport feeds dragChanged() and dragEnded(), which keep
 * the rectangle in widget coordinates; captureSelection() then converts it to a page and a page
 * rectangle. Painting asks drawnRect(), which prefers a running drag, then the captured region
 * mapped afresh through the view. A generation counter ties each popup's closing to the capture
 * that opened it.
 */
#include "viewer/views/popups/SnapshotOverlayView.h"

#include "platform/pdf/PDFDocument.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/popups/AreaSelectionPopup.h"
#include "viewer/views/VeskloreView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTransform>

#include <cmath>
#include <limits>

namespace vesk {

namespace {

// Page space -> viewport of one page: the view's mapping is affine, so
// three points give it whole (rotation included).
QTransform pageToViewport(const VeskloreView &view, int page)
{
    // The images of the origin and the two unit points give the matrix: the differences are its
    // rows, the origin's image its offset. With o (50, 800), x (52, 800) and y (50, 798), page
    // point (10, 20) lands at (2*10+50, -2*20+800) = (70, 760).
    const QPointF o = view.viewportPointFromPage(page, QPointF(0, 0));
    const QPointF x = view.viewportPointFromPage(page, QPointF(1, 0));
    const QPointF y = view.viewportPointFromPage(page, QPointF(0, 1));
    return QTransform(x.x() - o.x(), x.y() - o.y(), y.x() - o.x(), y.y() - o.y(), o.x(), o.y());
}

// Zero for a point inside the rectangle or on its edge. For a rectangle from (0, 0) to (100, 100),
// point (103, 104) has dx 3 and dy 4, so the distance is 5.
double distanceToRect(const QRectF &rect, QPointF point)
{
    const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
    const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

SnapshotOverlayView::SnapshotOverlayView(DocumentViewModel *model, VeskloreView *view, QWidget *parent)
    : QWidget(parent), m_model(model), m_view(view)
{
    setObjectName(QStringLiteral("snapshotOverlay"));
    // Presses must fall through to the viewport, since the event filter installed there is what
    // sees them; the crosshair is set on the viewport for the same reason.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (view) {
        view->viewport()->installEventFilter(this);
        view->viewport()->setCursor(Qt::CrossCursor);
        // A captured rectangle is mapped to the screen only while painting, so a scroll or zoom
        // needs nothing but a repaint to move it.
        const auto follow = [this] { update(); };
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, follow);
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, follow);
        connect(view, &VeskloreView::scaleChanged, this, follow);
    }
    if (model && model->annotation())
        connect(model->annotation(), &AnnotationViewModel::changed, this, [this] { update(); });
}

SnapshotOverlayView::~SnapshotOverlayView()
{
    // The view may already be gone, which empties the QPointer; while it lives, the filter and the
    // cursor set in the constructor are taken back.
    if (m_view) {
        m_view->viewport()->removeEventFilter(this);
        m_view->viewport()->setCursor(Qt::ArrowCursor); // the view's own cursor
    }
}

// Asked anew for each mouse event, so a change of editor mode takes effect without telling the
// overlay.
bool SnapshotOverlayView::isActive() const
{
    return m_model && m_model->state()->editorMode() == EditorMode::snapshot;
}

// Ordering the corners by min and max lets a drag run in any direction: from (80, 60) to (20, 90)
// gives left 20, top 60, width 60, height 30.
QRectF SnapshotOverlayView::dragRect() const
{
    return QRectF(QPointF(std::min(m_dragStart.x(), m_dragEnd.x()), std::min(m_dragStart.y(), m_dragEnd.y())),
                  QPointF(std::max(m_dragStart.x(), m_dragEnd.x()), std::max(m_dragStart.y(), m_dragEnd.y())));
}

std::optional<QRectF> SnapshotOverlayView::drawnRect() const
{
    if (m_isDragging)
        return dragRect();
    if (!m_showSelection)
        return std::nullopt;
    if (m_captured && m_view) {
        // Follows the page through scrolls and zooms.
        const QRectF inViewport = pageToViewport(*m_view, m_captured->first).mapRect(m_captured->second);
        // The overlay and the viewport need not share an origin, so the mapped rectangle is
        // shifted by the viewport's corner as seen from this widget.
        const QPointF offset = mapFromGlobal(m_view->viewport()->mapToGlobal(QPointF(0, 0)));
        return inViewport.translated(offset);
    }
    return dragRect();
}

// Returning true keeps an event from the view. A move or release is taken only when its press was,
// so the view does not see half of a drag.
bool SnapshotOverlayView::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_view || watched != m_view->viewport() || !isActive())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF p = mapFromGlobal(mouse->globalPosition());
    switch (type) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press; treated as a press, it can start a
    // drag too.
    case QEvent::MouseButtonDblClick:
        if (mouse->button() != Qt::LeftButton || !rect().contains(p.toPoint()))
            return false;
        m_dragStartPoint = p;
        m_sawDragStep = false;
        return true;
    case QEvent::MouseMove:
        if (!m_dragStartPoint || !(mouse->buttons() & Qt::LeftButton))
            return false;
        dragChanged(*m_dragStartPoint, p);
        m_sawDragStep = true;
        return true;
    case QEvent::MouseButtonRelease: {
        if (mouse->button() != Qt::LeftButton || !m_dragStartPoint)
            return false;
        const QPointF start = *m_dragStartPoint;
        m_dragStartPoint.reset();
        if (!m_sawDragStep)
            return true; // a click: taken, nothing drawn
        m_sawDragStep = false;
        if (std::hypot(p.x() - start.x(), p.y() - start.y()) >= minDragDistance) {
            dragEnded(start, p);
        } else {
            // Too short to count: nothing stays drawn of it.
            m_isDragging = false;
            // The first drag step hid any earlier captured rectangle; a drag that is too short
            // brings it back.
            m_showSelection = m_captured.has_value();
            update();
        }
        return true;
    }
    default:
        return false;
    }
}

// The start is stored only on the first step, so later steps move just the far corner.
void SnapshotOverlayView::dragChanged(QPointF start, QPointF current)
{
    if (!m_isDragging) {
        m_isDragging = true;
        m_showSelection = false;
        m_dragStart = start;
    }
    m_dragEnd = current;
    update();
}

// The end point must be stored before captureSelection(), which measures dragRect(). The old
// capture is dropped first, so a failed attempt cannot leave the earlier region drawn.
void SnapshotOverlayView::dragEnded(QPointF, QPointF end)
{
    m_dragEnd = end;
    m_isDragging = false;
    m_showSelection = true;
    m_captured.reset();
    captureSelection();
    update();
}

void SnapshotOverlayView::clearSelection()
{
    m_showSelection = false;
    m_captured.reset();
    update();
}

void SnapshotOverlayView::captureSelection()
{
    const QRectF r = dragRect();
    // A side of exactly 10 fails and 10.5 passes. Written as a negated "greater than", the test
    // also turns away NaN.
    if (!(r.width() > minScreenSide) || !(r.height() > minScreenSide) || !m_view || !m_model) {
        clearSelection();
        return;
    }
    const std::shared_ptr<pdf::PDFDocument> &document = m_view->document();
    if (!document || document->pageCount() <= 0) {
        clearSelection();
        return;
    }
    QWidget *viewport = m_view->viewport();
    const auto toViewport = [&](QPointF p) { return viewport->mapFromGlobal(mapToGlobal(p)); };
    const QPointF topLeft = toViewport(r.topLeft());
    const QPointF bottomRight = toViewport(r.bottomRight());
    // The page is chosen by the rectangle's middle, so a drag across a page gap goes to one page
    // only. A middle inside a page has distance 0, and on a tie the strict comparison keeps the
    // lower index.
    const QPointF middle = (topLeft + bottomRight) / 2;

    int page = -1;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < document->pageCount(); ++i) {
        const double d = distanceToRect(m_view->pageRectInViewport(i), middle);
        if (d < best) {
            best = d;
            page = i;
        }
    }
    bool invertible = false;
    const QTransform toPage = pageToViewport(*m_view, page).inverted(&invertible);
    if (page < 0 || !invertible) {
        clearSelection();
        return;
    }
    // Page space is y-up, so the viewport's top left maps to the larger y, and rotation can swap
    // sides as well; normalized() restores a positive width and height before the size test.
    const QRectF region = QRectF(toPage.map(topLeft), toPage.map(bottomRight)).normalized();
    if (!(region.width() > minPageSide) || !(region.height() > minPageSide)) {
        clearSelection();
        return;
    }
    // The anchor is the middle of the rectangle's lower edge on screen, kept in page space so that
    // it holds through scrolling and zooming.
    const QPointF anchor = toPage.map(toViewport(QPointF(r.center().x(), r.bottom())));
    const QColor color = m_model->annotation()->strokeColor();

    m_captured = std::make_pair(page, region);
    // Raised before the popup exists, and its callback keeps this number. If capture 2 opens while
    // popup 1 is still closing, popup 1 compares 1 with 2 and clears nothing. The QPointer covers
    // a popup that outlives the overlay.
    const quint64 generation = ++m_captureGeneration;
    QPointer<SnapshotOverlayView> self(this);
    auto *popup = new AreaSelectionPopupPanel(m_model, m_view, region, page, color, anchor, [self, generation] {
        // An older capture's popup closing leaves the newer rectangle alone.
        if (self && self->m_captureGeneration == generation)
            self->clearSelection();
    });
    popup->present();
}

void SnapshotOverlayView::paintEvent(QPaintEvent *)
{
    const std::optional<QRectF> drawn = drawnRect();
    if (!drawn || !m_model)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Qt measures dashes in pen widths: 3 and 1.5 of width 2 are 6 on, 3 off.
    QPen pen(m_model->annotation()->strokeColor(), 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({3, 1.5});
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A pen of width 2 reaches 1 to each side of its path, so a rectangle from 0 to 100 is traced
    // from 1 to 99 and its stroke covers 0 to 2 and 98 to 100.
    p.drawRect(drawn->adjusted(1, 1, -1, -1)); // stroked inside the border
}

} // namespace vesk

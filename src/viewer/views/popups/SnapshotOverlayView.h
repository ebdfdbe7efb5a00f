#pragma once

// Region capture in snapshot mode: a transparent child laid over a PDF tab's
// view that draws the dashed rectangle being dragged, and watches the view's
// viewport for the presses that start inside it. The scroll bars and the
// wheel are not the viewport's, so they keep working; the overlay itself
// takes no mouse input.
//
// A drag: press (start kept, event taken from the view) -> drag steps (the
// rectangle follows) -> release. A click without movement is taken and
// does nothing. A release under 5 points from the start, or a rectangle of
// 10 points or less on a side, or of 1 point or less in page space, leaves
// no rectangle and no popup. Otherwise the rectangle goes into the space of
// the page nearest its centre (whole, not clipped to that page) and the area
// popup opens under it; the rectangle stays drawn, following the page,
// until that popup goes.
//
// Main thread only.

#include "viewer/DocumentViewModel.h"
#include "viewer/views/VeskloreView.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace vesk {

class AreaSelectionPopupPanel;

class SnapshotOverlayView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double minDragDistance = 5;
    static constexpr double minScreenSide = 10;
    static constexpr double minPageSide = 1;

    SnapshotOverlayView(DocumentViewModel *model, VeskloreView *view, QWidget *parent);
    ~SnapshotOverlayView() override;

    [[nodiscard]] bool isActive() const;
    [[nodiscard]] bool isDragging() const { return m_isDragging; }
    [[nodiscard]] bool showsSelection() const { return m_showSelection; }
    // The rectangle as drawn now, in this widget's coordinates; none when
    // nothing is drawn.
    [[nodiscard]] std::optional<QRectF> drawnRect() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void dragChanged(QPointF start, QPointF current);
    void dragEnded(QPointF start, QPointF end);
    void captureSelection();
    void clearSelection();
    [[nodiscard]] QRectF dragRect() const;

    QPointer<DocumentViewModel> m_model;
    QPointer<VeskloreView> m_view;
    // The press being watched.
    std::optional<QPointF> m_dragStartPoint;
    bool m_sawDragStep = false;
    // What is drawn.
    bool m_isDragging = false;
    bool m_showSelection = false;
    QPointF m_dragStart;
    QPointF m_dragEnd;
    // The captured region once its popup is open.
    std::optional<std::pair<int, QRectF>> m_captured;
    quint64 m_captureGeneration = 0;
};

} // namespace vesk

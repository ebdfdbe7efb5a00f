#pragma once

// What the text and area selection popups share: an overlay widget inside
// the PDF view's window (not a top-level panel, so it is placed exactly on
// every platform), anchored to a point of a page, the colour row hanging
// under it, and the ways it goes.
//
// Placement: the anchor is mapped from page space through the view into
// the window on every scroll, zoom and relayout of the view; the subclass
// places the popup against it and the result is kept inside the window.
//
// Life: shown -> dismissing (fading out) -> gone (hidden, onDismiss called,
// deleted later). It is dismissed when the application or the window stops
// being active, when the window is resized, when the view is hidden (its
// tab left the front) or destroyed, and by the subclass's actions.
// dismiss() may run more than once; only the first does anything.
//
// Main thread only.

#include "viewer/views/VeskloreView.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

// The eight colours of the popups' palettes, with their names (tooltips).
struct PopupColorChoice
{
    QString name;
    QColor color;
};
[[nodiscard]] const std::vector<PopupColorChoice> &popupColorChoices();

// Where a popup of `size` goes for an anchor, both in window coordinates,
// kept inside a window of `window` size. Text popups sit 6 points above the
// anchor, or 6 points below it when that would leave the window's top; area
// popups hang 8 points below it. Both are centred on the anchor and moved
// back in at the sides and the bottom (and the top, as a last resort).
[[nodiscard]] QPoint textPopupOrigin(QPointF anchor, QSize size, QSize window);
// The same for a selection whose top and bottom differ: above `top`, or
// 6 points below `bottom`.
[[nodiscard]] QPoint textPopupOrigin(QPointF top, QPointF bottom, QSize size, QSize window);
[[nodiscard]] QPoint areaPopupOrigin(QPointF anchor, QSize size, QSize window);
// The colour row: 6 points in from the popup's left, 2 points below it, or
// 2 points above it when the window has no room below.
[[nodiscard]] QPoint colorRowOrigin(const QRect &popup, QSize size, QSize window);

// Shows the palette row (one dot per colour choice, named by it) in
// `window` under the popup at `popup`, fading in; `choose` runs with the
// dot's index. Returns the row, the window's child.
QWidget *showPopupColorRow(QWidget *window, const QRect &popup, std::function<void(int index)> choose);

class FloatingPopup : public QWidget
{
    Q_OBJECT
public:
    ~FloatingPopup() override;

    [[nodiscard]] VeskloreView *pdfView() const { return m_view.data(); }
    [[nodiscard]] int anchorPage() const { return m_anchorPage; }
    [[nodiscard]] QPointF anchorPoint() const { return m_anchorPoint; }
    // The anchor in the window's coordinates now; none without the view.
    [[nodiscard]] std::optional<QPointF> anchorInWindow() const;

    // Adds the popup to the window at its place and fades it in.
    void showPopup();
    // Moves the popup (and its colour row) back onto the anchor.
    void reposition();
    void dismiss();
    [[nodiscard]] bool isDismissing() const { return m_dismissing; }

    // The palette row while open.
    [[nodiscard]] QWidget *colorSubPanel() const { return m_colorRow.data(); }
    void closeColorSubPanel();
    // Whether `object` is this popup, its colour row or inside one of them.
    [[nodiscard]] bool isPopupWidget(const QObject *object) const;

signals:
    // Once, when the popup has faded out.
    void dismissed();

protected:
    FloatingPopup(VeskloreView *view, int anchorPage, QPointF anchorPoint, std::function<void()> onDismiss);

    [[nodiscard]] virtual QPoint originFor(QPointF anchor, QSize size, QSize window) const = 0;
    // Run first by dismiss().
    virtual void willDismiss() {}

    // Opens the palette with one dot per colour choice; `choose` runs with
    // the dot's colour.
    void showColorSubPanel(std::function<void(const QColor &)> choose);
    void toggleColorSubPanel(std::function<void(const QColor &)> choose);

    bool eventFilter(QObject *watched, QEvent *event) override;
    // Presses on the popup stay with it, never reaching the window below.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void finishDismiss();

    QPointer<VeskloreView> m_view;
    QPointer<QWidget> m_window;
    int m_anchorPage;
    QPointF m_anchorPoint;
    std::function<void()> m_onDismiss;
    QPointer<QWidget> m_colorRow;
    std::vector<QMetaObject::Connection> m_watches;
    QMetaObject::Connection m_resignObserver;
    bool m_dismissing = false;
};

} // namespace vesk

/*
 * Gives popups over the document view their placement, lifetime and colour palette. A popup is a
 * child of the top-level window, not of the scrolling viewport, so it recomputes its position from
 * a page anchor whenever the view scrolls or zooms. The subclass supplies originFor(), for which
 * the free origin functions here do the arithmetic. Closing runs in two stages: dismiss() detaches
 * all watchers and starts the fade, and finishDismiss() then notifies the owner and schedules
 * deletion.
 */
#include "viewer/views/popups/FloatingPopup.h"

#include "ui/controls/PopupControls.h"
#include "ui/controls/ResignObserver.h"
#include "viewer/views/VeskloreView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vesk {

// The order matters: the palette reports a choice as an index into this list. The static vector is
// built once, so returned references stay valid.
const std::vector<PopupColorChoice> &popupColorChoices()
{
    static const std::vector<PopupColorChoice> choices{
        {QStringLiteral("Yellow"), QColor::fromRgbF(1.0f, 0.83f, 0.0f)},
        {QStringLiteral("Red"), QColor::fromRgbF(1.0f, 0.4f, 0.4f)},
        {QStringLiteral("Green"), QColor::fromRgbF(0.37f, 0.7f, 0.21f)},
        {QStringLiteral("Blue"), QColor::fromRgbF(0.18f, 0.66f, 0.9f)},
        {QStringLiteral("Purple"), QColor::fromRgbF(0.64f, 0.54f, 0.9f)},
        {QStringLiteral("Magenta"), QColor::fromRgbF(0.9f, 0.43f, 0.93f)},
        {QStringLiteral("Orange"), QColor::fromRgbF(0.95f, 0.6f, 0.22f)},
        {QStringLiteral("Gray"), QColor::fromRgbF(0.67f, 0.67f, 0.67f)},
    };
    return choices;
}

namespace {

// Clamps the right and bottom edges first, then the left and top. A popup 200 wide at x = 700 in
// an 800 wide window moves to 600; if the window is only 150 wide, the limit is -50 and the result
// is 0, so the top left corner stays visible.
QPoint keptInside(double x, double y, QSize size, QSize window)
{
    x = std::min(x, double(window.width() - size.width()));
    y = std::min(y, double(window.height() - size.height()));
    return {int(std::lround(std::max(0.0, x))), int(std::lround(std::max(0.0, y)))};
}

} // namespace

QPoint textPopupOrigin(QPointF anchor, QSize size, QSize window) { return textPopupOrigin(anchor, anchor, size, window); }

// Prefers 6 pixels above the top point and flips below the bottom one when that leaves the window.
// With top y 30 and height 40, y would be -16, so it becomes bottom y + 6. The horizontal centre
// comes from the top point in both cases.
QPoint textPopupOrigin(QPointF top, QPointF bottom, QSize size, QSize window)
{
    const double x = top.x() - size.width() / 2.0;
    double y = top.y() - 6 - size.height();
    if (y < 0)
        y = bottom.y() + 6;
    return keptInside(x, y, size, window);
}

QPoint areaPopupOrigin(QPointF anchor, QSize size, QSize window)
{
    return keptInside(anchor.x() - size.width() / 2.0, anchor.y() + 8, size, window);
}

// With the popup at y 500 and 40 high, a row 48 high goes to 542 and ends at 590. In a window 580
// high that does not fit, so it moves up to 450. If neither side has room, the lower position is
// clamped and may overlap the popup.
QPoint colorRowOrigin(const QRect &popup, QSize size, QSize window)
{
    double y = popup.y() + popup.height() + 2;
    // No room below: above the popup rather than over it.
    if (y + size.height() > window.height() && popup.y() - 2 - size.height() >= 0)
        y = popup.y() - 2 - size.height();
    return keptInside(popup.x() + 6, y, size, window);
}

FloatingPopup::FloatingPopup(VeskloreView *view, int anchorPage, QPointF anchorPoint, std::function<void()> onDismiss)
    : QWidget(view ? view->window() : nullptr), m_view(view), m_window(view ? view->window() : nullptr),
      m_anchorPage(anchorPage), m_anchorPoint(anchorPoint), m_onDismiss(std::move(onDismiss))
{
    hide();
    if (m_window)
        m_window->installEventFilter(this);
    if (view) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        const auto follow = [this] { reposition(); };
        m_watches.push_back(connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, follow));
        m_watches.push_back(connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, follow));
        // The scroll range can change while the value stays the same, so both signals are watched.
        m_watches.push_back(connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, this, follow));
        m_watches.push_back(connect(view, &VeskloreView::scaleChanged, this, follow));
        // QPointers are already cleared when destroyed is emitted, so dismiss() sees a null m_view
        // and leaves the dying view alone.
        m_watches.push_back(connect(view, &QObject::destroyed, this, [this] { dismiss(); }));
    }
    observeResignActive(this, [this] { dismiss(); }, m_resignObserver);
}

FloatingPopup::~FloatingPopup()
{
    // Needed for a popup deleted without dismiss(), which otherwise has emptied this list already.
    for (const auto &c : m_watches)
        disconnect(c);
    removeResignObserver(m_resignObserver);
    // The colour row is a child of the window, not of this popup, so Qt would not delete it along
    // with the popup.
    delete m_colorRow.data();
}

// Converts page to viewport to window coordinates: a viewport at (200, 50) and a point at (100,
// 300) inside it give (300, 350). Empty once the view or window is gone.
std::optional<QPointF> FloatingPopup::anchorInWindow() const
{
    if (!m_view || !m_window)
        return std::nullopt;
    const QPointF inViewport = m_view->viewportPointFromPage(m_anchorPage, m_anchorPoint);
    const QPoint offset = m_view->viewport()->mapTo(m_window.data(), QPoint(0, 0));
    return inViewport + QPointF(offset);
}

void FloatingPopup::showPopup()
{
    if (!m_window)
        return;
    // The size must be final before reposition(), which uses it for centring and clamping.
    adjustSize();
    reposition();
    show();
    raise();
    popupFadeInAnimation(this);
}

// Does nothing during the fade-out, so a closing popup does not jump. The colour row is moved
// second because its place derives from the popup's new geometry.
void FloatingPopup::reposition()
{
    const std::optional<QPointF> anchor = anchorInWindow();
    if (!anchor || m_dismissing)
        return;
    move(originFor(*anchor, size(), m_window->size()));
    if (m_colorRow)
        m_colorRow->move(colorRowOrigin(geometry(), m_colorRow->size(), m_window->size()));
}

void FloatingPopup::dismiss()
{
    if (m_dismissing)
        return;
    // Set before anything else, so repeated or nested calls, such as a deactivation during the
    // fade, return at once.
    m_dismissing = true;
    removeResignObserver(m_resignObserver);
    for (const auto &c : m_watches)
        disconnect(c);
    m_watches.clear();
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_view) {
        m_view->removeEventFilter(this);
        m_view->viewport()->removeEventFilter(this);
    }
    willDismiss();
    closeColorSubPanel();
    QPointer<FloatingPopup> self(this);
    popupFadeOutAnimation(this, [self] {
        if (self)
            self->finishDismiss();
    });
}

// Listeners to dismissed run before the owner's callback. The callback is moved to a local first,
// which keeps it alive while it runs.
void FloatingPopup::finishDismiss()
{
    hide();
    emit dismissed();
    if (auto onDismiss = std::move(m_onDismiss))
        onDismiss();
    deleteLater();
}

void FloatingPopup::closeColorSubPanel()
{
    if (m_colorRow) {
        m_colorRow->hide();
        // Deletion is deferred because the click handler of one of the row's own dots may be what
        // led here. The pointer is cleared right away, so toggling and repositioning treat the row
        // as gone.
        m_colorRow->deleteLater();
    }
    m_colorRow = nullptr;
}

void FloatingPopup::toggleColorSubPanel(std::function<void(const QColor &)> choose)
{
    if (m_colorRow)
        closeColorSubPanel();
    else
        showColorSubPanel(std::move(choose));
}

void FloatingPopup::showColorSubPanel(std::function<void(const QColor &)> choose)
{
    if (!m_window || m_dismissing)
        return;
    closeColorSubPanel();
    // geometry() is relative to the window, the same space the row is placed in. The index is in
    // range because the dots are created from the same list.
    m_colorRow = showPopupColorRow(m_window.data(), geometry(), [choose](int index) {
        choose(popupColorChoices()[size_t(index)].color);
    });
}

QWidget *showPopupColorRow(QWidget *window, const QRect &popup, std::function<void(int)> choose)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setSpacing(8);
    layout->setContentsMargins(10, 14, 10, 14);
    const std::vector<PopupColorChoice> &choices = popupColorChoices();
    for (size_t i = 0; i < choices.size(); ++i) {
        const int index = int(i);
        auto *dot = new ColorDotView(choices[i].color, 20, [choose, index] { choose(index); }, row);
        dot->setToolTip(choices[i].name);
        dot->setAccessibleName(choices[i].name);
        dot->setObjectName(choices[i].name);
        layout->addWidget(dot);
    }
    QWidget *panel = makePopupBackground(row, 8);
    // Reparenting comes before move() and show(): positions are relative to the parent, and
    // setParent() hides the widget. The window then owns the panel, but the caller is expected to
    // remove it when done.
    panel->setParent(window);
    panel->setObjectName(QStringLiteral("popupColorRow"));
    panel->adjustSize();
    panel->move(colorRowOrigin(popup, panel->size(), window->size()));
    panel->show();
    panel->raise();
    subPanelFadeInAnimation(panel);
    return panel;
}

bool FloatingPopup::isPopupWidget(const QObject *object) const
{
    const auto *widget = qobject_cast<const QWidget *>(object);
    if (!widget)
        return false;
    if (widget == this || isAncestorOf(widget))
        return true;
    // The row is a sibling under the window, so isAncestorOf() on the popup does not cover it.
    return m_colorRow && (widget == m_colorRow.data() || m_colorRow->isAncestorOf(widget));
}

// Accepting stops clicks on the popup's background from passing on to the window beneath.
void FloatingPopup::mousePressEvent(QMouseEvent *event) { event->accept(); }
void FloatingPopup::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

// Only observes: returning false lets the watched widgets handle their events as usual. A window
// resize closes the popup, while a viewport resize on its own, with the window unchanged, just
// moves it.
bool FloatingPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.data()) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::WindowDeactivate)
            dismiss();
    } else if (m_view && watched == m_view.data()) {
        if (event->type() == QEvent::Hide)
            dismiss();
    } else if (m_view && watched == m_view->viewport()) {
        if (event->type() == QEvent::Resize)
            reposition();
    }
    return false;
}

} // namespace vesk

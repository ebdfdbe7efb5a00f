/*
 * Ties a VeskloreView to a DocumentViewModel in both directions. setupObservers() connects the
 * view's signals, which write page, zoom, selected text and annotation into the state, and
 * installs an application-wide event filter, which turns clicks, keys and Ctrl+wheel into popup,
 * tool, deletion and zoom calls. Popups, context menus and marks go through m_hooks, and delayed
 * work runs on timers from m_timerFactory, so both can be replaced. teardown() undoes the wiring
 * and runs before each new view and on destruction.
 */
#include "viewer/views/PDFViewCoordinator.h"

#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/views/VeskloreView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {

namespace {

class QtCoordinatorTimer final : public CoordinatorTimer
{
public:
    QtCoordinatorTimer()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The callback is moved out and the member cleared before the call, so a callback may
            // start() this same timer again. Clearing afterwards would wipe the callback it had
            // just set.
            auto callback = std::move(m_callback);
            m_callback = {};
            if (callback)
                callback();
        });
    }
    void start(int ms, std::function<void()> callback) override
    {
        // Starting a running timer replaces its callback and restarts the delay; the earlier
        // callback never runs.
        m_callback = std::move(callback);
        m_timer.start(ms);
    }
    void cancel() override
    {
        m_timer.stop();
        m_callback = {};
    }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_callback;
};

QString toolName(AnnotationTool tool)
{
    switch (tool) {
    case AnnotationTool::none: return QStringLiteral("none");
    case AnnotationTool::highlight: return QStringLiteral("highlight");
    case AnnotationTool::underline: return QStringLiteral("underline");
    }
    return {};
}

} // namespace

std::unique_ptr<CoordinatorTimer> makeMainThreadTimer()
{
    return std::make_unique<QtCoordinatorTimer>();
}

// Shows nothing: each hook call becomes a text entry in `calls`, and popupShown stands in for a
// real popup's visibility.
void RecordingCoordinatorHooks::showSelectionPopup(VeskloreView *, const pdf::PDFSelection &selection, QPoint)
{
    popupShown = true;
    calls.push_back(QStringLiteral("showSelectionPopup:") + selection.string());
}

void RecordingCoordinatorHooks::dismissSelectionPopup()
{
    // Only a popup that was shown leaves an entry, so a second dismissal in a row adds nothing.
    if (popupShown)
        calls.push_back(QStringLiteral("dismissSelectionPopup"));
    popupShown = false;
}

void RecordingCoordinatorHooks::applyToolToSelection(VeskloreView *, AnnotationTool tool)
{
    calls.push_back(QStringLiteral("applyToolToSelection:") + toolName(tool));
}

void RecordingCoordinatorHooks::showContextMenu(VeskloreView *, QPoint)
{
    calls.push_back(QStringLiteral("showContextMenu"));
}

void RecordingCoordinatorHooks::deleteAnnotation(const pdf::PDFAnnotation &annotation)
{
    calls.push_back(QStringLiteral("deleteAnnotation:") + annotation.name.value_or(QString()));
}

// Accepts an optional sign and ASCII digits: "12" gives 12 and "+7" gives 7, while "", "3a" and "
// 7" give nullopt. The pattern is needed because toLongLong() alone would skip the leading space.
std::optional<qint64> parseGoToPageNumber(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    // Digits that pass the pattern can still exceed 64 bits, as 9223372036854775808 does.
    if (!ok)
        return std::nullopt;
    return n;
}

// An allowlist: other schemes, such as file, are refused, and so is a relative URL, whose scheme
// is empty.
bool isOpenableLinkScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

double scrollingDeltaY(const QWheelEvent &event)
{
    if (!event.pixelDelta().isNull())
        return event.pixelDelta().y();
    // Angle deltas count eighths of a degree, 120 for a usual wheel notch, which gives 10 here.
    // With zoomForScroll() one notch up is a factor of 1.1 and one down 0.9, so up and down again
    // from 1.0 ends at 0.99.
    return event.angleDelta().y() / 12.0;
}

std::optional<double> zoomForScroll(double scale, double deltaY)
{
    // Written as a negated comparison so that NaN is turned away too.
    if (!(std::abs(deltaY) > 0.01))
        return std::nullopt;
    // A delta of -100 or below makes the factor zero or negative; the clamp turns that into
    // minZoom.
    return std::clamp(scale * (1.0 + deltaY * 0.01), ViewerViewModel::minZoom, ViewerViewModel::maxZoom);
}

// m_hooks starts as a recording object, not null, because eventFilter() calls it unchecked. No
// events are watched until setupObservers().
PDFViewCoordinator::PDFViewCoordinator(DocumentViewModel *model, QObject *parent)
    : QObject(parent), m_viewModel(model), m_hooks(std::make_shared<RecordingCoordinatorHooks>()),
      m_timerFactory(&makeMainThreadTimer), m_openLink([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
}

PDFViewCoordinator::~PDFViewCoordinator()
{
    teardown();
}

// Destroys the timers of the previous factory, and with Qt timers their pending popup or tool
// applications too. The popup timer is made again on its next use.
void PDFViewCoordinator::setTimerFactory(CoordinatorTimerFactory factory)
{
    m_timerFactory = std::move(factory);
    m_popupTimer.reset();
    m_toolTimers.clear();
}

void PDFViewCoordinator::setupObservers(VeskloreView *view)
{
    // Detaching first keeps a second call from connecting twice. A null view therefore just
    // detaches the coordinator.
    teardown();
    m_pdfView = view;
    if (!view)
        return;
    m_observers.push_back(connect(view, &VeskloreView::pageChanged, this, [this] {
        if (!m_viewModel || !m_pdfView || !m_pdfView->document() || m_pdfView->currentPageIndex() < 0)
            return;
        // Written only when different, so a page change that came from the state is not written
        // back to it.
        if (m_viewModel->state()->currentPageIndex() != m_pdfView->currentPageIndex())
            m_viewModel->state()->setCurrentPageIndex(m_pdfView->currentPageIndex());
    }));
    m_observers.push_back(connect(view, &VeskloreView::scaleChanged, this, [this] {
        if (!m_viewModel || !m_pdfView)
            return;
        // Scales within 0.001 count as equal, so 1.0004 against 1.0 is left alone and rounding
        // causes no further updates.
        if (std::abs(m_viewModel->state()->zoomLevel() - m_pdfView->scaleFactor()) > 0.001)
            m_viewModel->state()->setZoomLevel(m_pdfView->scaleFactor());
    }));
    m_observers.push_back(connect(view, &VeskloreView::annotationHit, this, [this](const pdf::PDFAnnotation &a) {
        if (m_viewModel)
            m_viewModel->state()->setSelectedAnnotation(a);
    }));
    m_observers.push_back(connect(view, &VeskloreView::selectionChanged, this, &PDFViewCoordinator::updateSelectedText));
    m_observers.push_back(connect(view, &VeskloreView::externalLinkActivated, this, &PDFViewCoordinator::openLink));
    m_observers.push_back(connect(view, &VeskloreView::internalLinkActivated, this, [this](int page) {
        if (m_viewModel)
            m_viewModel->viewer()->goToPage(page);
    }));
    setMonitorsActive(true);
}

// Turns only the event filter on or off; the signal connections stay. Switching off also cancels a
// popup still waiting for its delay. Without a view it does nothing.
void PDFViewCoordinator::setMonitorsActive(bool active)
{
    if (!m_pdfView)
        return;
    if (active && !m_filterInstalled) {
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    } else if (!active) {
        if (m_filterInstalled)
            qApp->removeEventFilter(this);
        m_filterInstalled = false;
        dismissSelectionPopup();
    }
}

// Leaves m_toolTimers running: a mark whose mouse button was released just before a change of view
// is still applied, to the view it was made in.
void PDFViewCoordinator::teardown()
{
    for (const auto &c : m_observers)
        disconnect(c);
    m_observers.clear();
    // qApp is null once the application object is gone, which a late destruction can meet.
    if (m_filterInstalled && qApp)
        qApp->removeEventFilter(this);
    m_filterInstalled = false;
    dismissSelectionPopup();
}

// A test of geometry only: a point over another widget that covers the view counts as inside.
// Callers check the watched widget as well.
bool PDFViewCoordinator::inView(QPoint globalPosition) const
{
    return m_pdfView && m_pdfView->rect().contains(m_pdfView->mapFromGlobal(globalPosition));
}

bool PDFViewCoordinator::belongsToViewWindow(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && m_pdfView && widget->window() == m_pdfView->window();
}

// Sees the events of every object in the application, so each case narrows down to this view.
// Returning true swallows the event, which happens for a context menu shown, an annotation deleted
// and a Ctrl+wheel over the view.
bool PDFViewCoordinator::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_pdfView || !m_viewModel || !watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A left press anywhere outside the popup dismisses it. With none shown, the call
            // still cancels a scheduled one, so the second press of a double click stops the popup
            // due from the first release.
            if (!m_hooks->isPopupShown() || !m_hooks->isPopupWidget(watched))
                dismissSelectionPopup();
            return false;
        }
        if (mouse->button() == Qt::RightButton && belongsToViewWindow(watched)
            && (watched == m_pdfView->viewport() || watched == m_pdfView)
            && inView(mouse->globalPosition().toPoint())) {
            m_hooks->showContextMenu(m_pdfView, mouse->globalPosition().toPoint());
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only the first delivery (the viewport) counts, not its propagation.
        if (mouse->button() != Qt::LeftButton || watched != m_pdfView->viewport()
            || !inView(mouse->globalPosition().toPoint()))
            return false;
        const EditorMode mode = m_viewModel->state()->editorMode();
        const AnnotationTool tool = m_hooks->currentTool();
        // Ctrl: a selection to translate, quote or ask about, not to mark;
        // it gets the selection popup as without a tool.
        const bool selectOnly = mouse->modifiers() & Qt::ControlModifier;
        if (mode == EditorMode::annotate && tool != AnnotationTool::none && !selectOnly) {
            // One delayed application per mouse-up, never replaced by the
            // next one: each release applies the tool current at it.
            std::erase_if(m_toolTimers, [](const auto &timer) { return !timer->isActive(); });
            auto &timer = m_toolTimers.emplace_back(m_timerFactory());
            // The view may be destroyed during the delay, hence the QPointer. Capturing `this` is
            // fine because m_toolTimers owns the timer.
            QPointer<VeskloreView> view = m_pdfView;
            timer->start(toolDelayMs, [this, view, tool] {
                if (view)
                    m_hooks->applyToolToSelection(view, tool);
            });
        } else if (mode != EditorMode::snapshot) {
            // Reached without a tool, with Ctrl held, or outside annotate mode; snapshot mode gets
            // no popup.
            scheduleSelectionPopup();
        }
        return false;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Delete && key->key() != Qt::Key_Backspace)
            return false;
        // A Delete typed into another field is that field's.
        if (!m_pdfView->hasViewFocus() || (watched != m_pdfView && watched != m_pdfView->viewport()))
            return false;
        const auto &selected = m_viewModel->state()->selectedAnnotation();
        if (m_viewModel->state()->editorMode() != EditorMode::annotate || !selected)
            return false;
        // A copy, since `selected` refers into the state and would change under the hook if
        // deleting resets the selection.
        const pdf::PDFAnnotation annotation = *selected;
        m_hooks->deleteAnnotation(annotation);
        m_viewModel->state()->setSelectedAnnotation(std::nullopt);
        return true;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier) || !belongsToViewWindow(watched)
            || !inView(wheel->globalPosition().toPoint()))
            return false;
        if (auto zoom = zoomForScroll(m_pdfView->scaleFactor(), scrollingDeltaY(*wheel))) {
            // The anchor is set before the zoom changes, so it is in place when the new scale
            // reaches the view.
            m_pdfView->setZoomAnchor(m_pdfView->viewport()->mapFromGlobal(wheel->globalPosition()));
            m_viewModel->viewer()->setZoomLevel(*zoom);
        }
        // Consumed even when the delta is too small to zoom, so a Ctrl+wheel does not scroll the
        // page instead.
        return true;
    }
    default:
        return false;
    }
}

// Timers that have fired stay in the list until the next tool release sweeps them out, so its size
// would count too many.
int PDFViewCoordinator::pendingToolApplications() const
{
    return int(std::count_if(m_toolTimers.begin(), m_toolTimers.end(),
                             [](const auto &timer) { return timer->isActive(); }));
}

// One timer serves all releases: a new one restarts the delay, and only the last shows a popup.
void PDFViewCoordinator::scheduleSelectionPopup()
{
    if (!m_popupTimer)
        m_popupTimer = m_timerFactory();
    m_popupTimer->cancel();
    m_popupTimer->start(popupDelayMs, [this] { showSelectionPopup(); });
}

// Runs after the delay, when the view or its selection may be gone, so everything is checked
// again.
void PDFViewCoordinator::showSelectionPopup()
{
    if (!m_pdfView)
        return;
    const auto &selection = m_pdfView->currentSelection();
    // A find match (drawn in its own colour) is the view's selection too,
    // but the reader did not make it: a click after a find is no request
    // to mark the match.
    if (!selection || selection->color || selection->string().trimmed().isEmpty())
        return;
    const auto first = selection->firstPage();
    if (!first || !m_pdfView->window())
        return;
    const QRectF bounds = selection->bounds(*first);
    // QRectF::bottom() is y + height, the larger y. In page space, where y points up, that is the
    // selection's upper edge: y 700 and height 12 give 712. A selection over several pages is
    // anchored on its first.
    const QPointF anchor = m_pdfView->viewportPointFromPage(*first, QPointF(bounds.center().x(), bounds.bottom()));
    const QPoint global = m_pdfView->viewport()->mapToGlobal(anchor.toPoint());
    m_hooks->dismissSelectionPopup();
    m_hooks->showSelectionPopup(m_pdfView, *selection, global);
}

void PDFViewCoordinator::dismissSelectionPopup()
{
    if (m_popupTimer)
        m_popupTimer->cancel();
    if (m_hooks && m_hooks->isPopupShown())
        m_hooks->dismissSelectionPopup();
}

// Blank selections count as none, but other text is stored untrimmed.
void PDFViewCoordinator::updateSelectedText()
{
    if (!m_viewModel || !m_pdfView)
        return;
    const auto &selection = m_pdfView->currentSelection();
    // The find match is the view's selection too; it is not the reader's text.
    if (selection && !selection->color && !selection->string().trimmed().isEmpty())
        m_viewModel->state()->setSelectedText(selection->string());
    else
        m_viewModel->state()->setSelectedText(std::nullopt);
}

void PDFViewCoordinator::openLink(const QUrl &url)
{
    if (isOpenableLinkScheme(url) && m_openLink)
        m_openLink(url);
}

void PDFViewCoordinator::goToPageFromText(const QString &text)
{
    if (!m_viewModel)
        return;
    const auto n = parseGoToPageNumber(text);
    // Compared in 64 bits before the cast to int: 2147483649 would give index 2147483648, one too
    // many for an int, and is ignored. Zero passes as index -1, and a number past the last page
    // passes too; both are left to goToPage().
    if (!n || *n - 1 < std::numeric_limits<int>::min() || *n - 1 > std::numeric_limits<int>::max())
        return;
    m_viewModel->viewer()->goToPage(int(*n - 1));
}

void PDFViewCoordinator::showGoToPageAlert()
{
    if (!m_pdfView || !m_pdfView->window() || !m_viewModel)
        return;
    auto *dialog = new QDialog(m_pdfView->window());
    dialog->setObjectName(QStringLiteral("goToPageDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(tr("Go to Page"));
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Go to Page"), dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *info = new QLabel(QStringLiteral("Enter a page number (1\u2013%1):").arg(m_viewModel->pageCount()), dialog);
    // Shown one-based: index 4 appears as 5, which goToPageFromText() turns back into 4.
    auto *field = new QLineEdit(QString::number(m_viewModel->state()->currentPageIndex() + 1), dialog);
    field->setObjectName(QStringLiteral("pageField"));
    field->setFixedSize(80, 24);
    field->setAlignment(Qt::AlignCenter);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *go = buttons->addButton(QStringLiteral("Go"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    go->setDefault(true);
    column->addWidget(title);
    column->addWidget(info);
    column->addWidget(field, 0, Qt::AlignCenter);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // open() does not block, and the dialog belongs to the window, so it can outlive this
    // coordinator.
    QPointer<PDFViewCoordinator> self(this);
    connect(dialog, &QDialog::accepted, dialog, [self, field] {
        if (self)
            self->goToPageFromText(field->text());
    });
    dialog->open();
    // Selects the number once the event loop runs again, so typing replaces it. With `field` as
    // context, the call is dropped if the dialog is already gone.
    QTimer::singleShot(0, field, [field] { field->selectAll(); });
}

// On the first page this asks for index -1; neither this nor goToNextPage() checks the range
// before goToPage().
void PDFViewCoordinator::goToPreviousPage()
{
    if (m_viewModel)
        m_viewModel->viewer()->goToPage(m_viewModel->state()->currentPageIndex() - 1);
}

void PDFViewCoordinator::goToNextPage()
{
    if (m_viewModel)
        m_viewModel->viewer()->goToPage(m_viewModel->state()->currentPageIndex() + 1);
}

} // namespace vesk

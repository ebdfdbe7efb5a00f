/*
 * Drives a page view from an event filter installed on the whole application. Keys become actions
 * on the model; when its state changes, syncFromModel moves the inner view to the new page. A page
 * change that starts in the inner view takes the opposite route and is written to the model. Both
 * directions compare page indexes first, so the echo of a change stops there. Two timers, made on
 * first use by a replaceable factory, hide the indicator and the pointer, and teardown must run
 * before the view goes away because the filter and the override cursor belong to the application.
 */
#include "viewer/views/PresentationView.h"

#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/views/VeskloreView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace vesk {

PresentationView::PresentationView(DocumentViewModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_timerFactory(&makeMainThreadTimer)
{
    setObjectName(QStringLiteral("presentationView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_view = new VeskloreView(this);
    // Style and mode come before the document, so its first layout already has no gaps and one
    // page at a time.
    m_view->setPresentationStyle(true);
    m_view->setDisplayMode(PDFDisplayMode::singlePage);
    // The viewport lies over this widget, and without tracking it would get moves only while a
    // button is held.
    m_view->viewport()->setMouseTracking(true);
    // The tab's image cache: one budget with the tab's pages, and its
    // edits reach these too.
    if (model)
        m_view->setImageCache(model->pageImages());
    VeskloreDocument *doc = model ? model->document() : nullptr;
    m_view->setDocument(doc ? doc->pdfDocument() : nullptr);
    // setDocument starts at page 0, so this follows it; it precedes the connections below, so
    // opening neither writes to the model nor flashes the indicator.
    if (model)
        m_view->goToPage(model->state()->currentPageIndex());

    m_indicator = new QLabel(this);
    m_indicator->setObjectName(QStringLiteral("pageIndicator"));
    QFont font = m_indicator->font();
    font.setPointSizeF(14);
    font.setWeight(QFont::Medium);
    m_indicator->setFont(font);
    m_indicator->setAlignment(Qt::AlignCenter);
    m_indicator->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background: rgba(255, 255, 255, 38); border-radius: 14px; padding: 8px 16px; }"));
    m_indicator->hide();

    if (model) {
        connect(model->state(), &DocumentState::changed, this, &PresentationView::syncFromModel);
        // A page change in the view itself (a click on a link, a scroll)
        // moves the tab and flashes the indicator.
        connect(m_view, &VeskloreView::pageChanged, this, [this] {
            // The index is -1 while the view has no pages, as with a locked document.
            if (!m_model || m_view->currentPageIndex() < 0)
                return;
            if (m_view->currentPageIndex() != m_model->state()->currentPageIndex()) {
                m_model->viewer()->goToPage(m_view->currentPageIndex());
                flashIndicator();
            }
        });
    }
    qApp->installEventFilter(this);
    m_watching = true;
    scheduleCursorHide();
}

PresentationView::~PresentationView()
{
    teardown();
}

void PresentationView::setTimerFactory(CoordinatorTimerFactory factory)
{
    m_timerFactory = std::move(factory);
    // Timers from the old factory are dropped and made anew when next needed.
    m_indicatorTimer.reset();
    m_cursorTimer.reset();
    if (m_watching)
        scheduleCursorHide();
}

bool PresentationView::isIndicatorShown() const
{
    // isHidden reflects the label's own state, so this holds even while the parent is not on
    // screen.
    return m_indicator && !m_indicator->isHidden();
}

void PresentationView::teardown()
{
    if (m_watching && qApp)
        qApp->removeEventFilter(this);
    m_watching = false;
    if (m_cursorTimer)
        m_cursorTimer->cancel();
    if (m_indicatorTimer)
        m_indicatorTimer->cancel();
    // Comes after the cancel, so no pending wait can hide the pointer again.
    showCursor();
}

void PresentationView::syncFromModel()
{
    if (!m_model)
        return;
    const int page = m_model->state()->currentPageIndex();
    if (m_view->currentPageIndex() >= 0 && m_view->currentPageIndex() != page)
        m_view->goToPage(page);
    // Indexes count from 0: page 4 of 12 reads "5 / 12".
    if (isIndicatorShown())
        m_indicator->setText(QStringLiteral("%1 / %2").arg(page + 1).arg(m_model->pageCount()));
}

void PresentationView::flashIndicator()
{
    if (!m_model)
        return;
    m_indicator->setText(
        QStringLiteral("%1 / %2").arg(m_model->state()->currentPageIndex() + 1).arg(m_model->pageCount()));
    m_indicator->show();
    m_indicator->raise();
    placeIndicator();
    if (!m_indicatorTimer)
        m_indicatorTimer = m_timerFactory();
    m_indicatorTimer->cancel(); // each change restarts the wait
    // The callback holds the label weakly and does not touch this view.
    QPointer<QLabel> indicator = m_indicator;
    m_indicatorTimer->start(indicatorHideMs, [indicator] {
        if (indicator)
            indicator->hide();
    });
}

void PresentationView::scheduleCursorHide()
{
    if (!m_cursorTimer)
        m_cursorTimer = m_timerFactory();
    m_cursorTimer->cancel();
    m_cursorTimer->start(cursorHideMs, [this] {
        // Override cursors stack, so one is pushed at most until showCursor pops it.
        if (m_cursorHidden || !m_watching)
            return;
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        m_cursorHidden = true;
    });
}

void PresentationView::showCursor()
{
    if (!m_cursorHidden)
        return;
    QGuiApplication::restoreOverrideCursor();
    m_cursorHidden = false;
}

bool PresentationView::eventFilter(QObject *watched, QEvent *event)
{
    // An application filter also sees objects that are not widgets, which the cast below could not
    // take.
    if (!watched->isWidgetType() || !m_model)
        return false;
    if (event->type() == QEvent::MouseMove) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->window() == window()) {
            showCursor();
            scheduleCursorHide();
        }
        // Moves are only observed; the page view still receives them.
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    std::optional<DocumentAction> action;
    switch (key->key()) {
    case Qt::Key_Escape:
        showCursor();
        m_model->exitPresentationMode();
        return true;
    case Qt::Key_Space:
        action = key->modifiers() & Qt::ShiftModifier ? DocumentAction::previousPage : DocumentAction::nextPage;
        break;
    case Qt::Key_Left:
    case Qt::Key_Up: action = DocumentAction::previousPage; break;
    case Qt::Key_Right:
    case Qt::Key_Down: action = DocumentAction::nextPage; break;
    // Leaves before the dereference below, so action is set whenever it is reached.
    default: return false;
    }
    m_model->handleAction(*action);
    // Also on the first and last page, where nothing moved.
    flashIndicator();
    return true;
}

void PresentationView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void PresentationView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    placeIndicator();
}

void PresentationView::placeIndicator()
{
    m_indicator->adjustSize();
    const QSize s = m_indicator->sizeHint();
    // Centred, 32 pixels above the bottom: a 90 x 36 label in a 1920 x 1080 view lands at (915,
    // 1012).
    m_indicator->setGeometry((width() - s.width()) / 2, height() - 32 - s.height(), s.width(), s.height());
}

} // namespace vesk

/*
 * Keeps the window's content in step with the application state. A tab bar sits above an area
 * where the library, one view per open tab and the quiz review lie stacked, while the toast, the
 * presentation layer and the import overlay are children of the root itself. Each sync method
 * rereads the state and adjusts its own part, so signals need to carry no details. syncLayers()
 * makes and drops views and then calls syncFront(), which picks the visible one and ends in
 * syncPresentation().
 */
#include "app/views/RootView.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

#include "ui/SymbolMap.h"
#include "app/AppState.h"
#include "ui/VeskStyle.h"
#include "app/views/ContentView.h"
#include "app/views/LibrarySheets.h"
#include "app/StoreLinks.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/PlaceholderPanel.h"
#include "app/views/TabBarView.h"
#include "browser/views/LibraryRootView.h"
#include "library/support/Preferences.h"
#include "chat/CitationLinks.h"
#include "quiz/QuizCardsViewModel.h"
#include "quiz/views/QuizCardReviewView.h"
#include "app/DocumentTab.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/PDFTabHost.h"
#include "viewer/views/PresentationView.h"
#include "viewer/views/VeskloreView.h"

namespace vesk {
namespace {

// The top edge of the visible card, not of the toast widget, which starts higher by its shadow
// margin.
constexpr int kToastTop = 48;

} // namespace

RootView::RootView(AppState *appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Before the tab bar's: a new tab's view is made and brought to the
    // front before its strip is rebuilt.
    if (appState)
        connect(appState, &AppState::tabsChanged, this, &RootView::syncLayers);
    m_tabBar = new TabBarView(appState, this);
    column->addWidget(m_tabBar);

    m_area = new QWidget(this);
    m_area->setAutoFillBackground(true);
    m_area->setBackgroundRole(QPalette::Base);
    column->addWidget(m_area, 1);

    m_library = new LibraryRootView(appState, nullptr, m_area);

    m_toast = new ToastView(this);
    // The timer is bound to this view, so a job still waiting when the view is destroyed does not
    // run.
    m_runLater = [this](int ms, std::function<void()> job) { QTimer::singleShot(ms, this, std::move(job)); };

    if (appState && appState->libraryStore() && appState->libraryStore()->importProgress())
        connect(appState->libraryStore()->importProgress(), &ImportProgressState::changed, this,
                &RootView::syncImportOverlay);
    if (appState) {
        connect(appState, &AppState::quizReviewChanged, this, &RootView::syncLayers);
        connect(appState, &AppState::activeTabChanged, this, [this] {
            syncFront();
            setCursor(Qt::ArrowCursor); // a tab switch resets the pointer
        });
        connect(appState, &AppState::tabContentChanged, this, [this](DocumentTab *tab) {
            // A change in a background tab can wait: syncFront() checks the presentation mode
            // again when that tab comes forward.
            if (m_appState && tab == m_appState->activeTab())
                syncPresentation();
        });
        connect(appState, &AppState::importNotificationChanged, this, &RootView::syncToast);
        connect(appState, &AppState::sheetsChanged, this, &RootView::syncSheets);
    }
    // The fonts follow the global font settings at the next redraw: redraw
    // everything below the root when either changes.
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString &key) {
        if (key != prefkeys::globalFontFamily && key != prefkeys::globalFontSize)
            return;
        for (QWidget *w : findChildren<QWidget *>())
            w->update();
        // The toast's size is measured from its font, so a repaint alone could leave the text too
        // wide for its card.
        if (m_toast->isVisible())
            m_toast->place();
        update();
    });
    syncLayers();
    syncToast();
    syncSheets();
}

// Bottom first: syncLayers() raises the widgets in this order. An open tab whose view has not been
// made yet is skipped.
QList<QWidget *> RootView::layers() const
{
    QList<QWidget *> out{m_library};
    if (m_appState)
        for (DocumentTab *tab : m_appState->openTabs())
            if (ContentView *v = m_contentViews.value(tab->id()))
                out.append(v);
    if (m_quiz)
        out.append(m_quiz);
    return out;
}

void RootView::syncLayers()
{
    if (!m_appState)
        return;
    QHash<QUuid, ContentView *> kept;
    for (DocumentTab *tab : m_appState->openTabs()) {
        // take() moves the views of open tabs out of the old map, so whatever remains belongs to
        // closed tabs. With views for A, B and C and the tabs A, C and D open, A and C are kept, D
        // is made, and B is left over for the loop below.
        ContentView *view = m_contentViews.take(tab->id());
        if (!view)
            view = new ContentView(tab, m_area);
        kept.insert(tab->id(), view);
    }
    // Deleted from the event loop, since the close may have been started from inside the view.
    for (ContentView *gone : std::as_const(m_contentViews))
        gone->deleteLater();
    m_contentViews = kept;

    const auto session = m_appState->quizReviewSession();
    // The tab ID stored on the widget tells which session it was made for. A session under another
    // ID therefore gets a new view, even if the old review was never seen to end.
    if (m_quiz && (!session || m_quiz->property("quizTabID").toUuid() != session->tabID)) {
        m_quiz->hide();
        m_quiz->deleteLater(); // it may be the one ending the review
        m_quiz = nullptr;
    }
    if (session && !m_quiz) {
        // The callbacks hold guarded pointers, so they do nothing if the state is already gone.
        QPointer<AppState> state = m_appState;
        auto *review = new QuizCardReviewView(session->quizCardsVM, [state] {
            if (state)
                state->endQuizReview();
        }, m_area);
        m_quiz = review;
        m_quiz->setProperty("quizTabID", session->tabID);
        // A card's page link: the document of a document's review (its tab
        // to the front), else the item the link cites.
        QPointer<QuizCardsViewModel> cards = session->quizCardsVM;
        review->setSourceOpener([state, cards](const QString &link) {
            if (!state)
                return;
            // The parent of the cards model tells the two kinds of review apart: a document's
            // cards belong to its view model, and with any other parent, or once the cards are
            // gone, the link goes through the library chat.
            auto *document = cards ? qobject_cast<DocumentViewModel *>(cards->parent()) : nullptr;
            if (!document) {
                (void)followCitationLinkIn(state->ensureLibraryChatVM(), link);
                return;
            }
            for (DocumentTab *tab : state->openTabs())
                if (tab->viewModel() == document)
                    state->setActiveTabID(tab->id());
            (void)followCitationLink(document, link);
        });
    }
    // Stack in list order: library, tabs, quiz.
    for (QWidget *layer : layers()) {
        // No layout manages these widgets, so a new view gets its size here, and later changes
        // come through resizeEvent().
        layer->setGeometry(m_area->rect());
        layer->raise();
    }
    syncFront();
}

void RootView::syncFront()
{
    if (!m_appState)
        return;
    const auto active = m_appState->activeTabID();
    // The front layer is shown before the others are hidden: a new tab's
    // first page starts drawing when its view is shown, and hiding the
    // library's views takes a while.
    if (ContentView *front = active ? m_contentViews.value(*active) : nullptr) {
        front->setProperty(style::kIsTabActiveProperty, true);
        front->setVisible(true);
        // A PDF coming to the front takes the keys (its page and zoom keys
        // act only while it has the focus), unless something in it has them.
        if (front->pdfViewer() && front->pdfViewer()->view()) {
            // Focus that is already inside the tab, for instance in a text field of its panel, is
            // left where it is.
            QWidget *focus = QApplication::focusWidget();
            if (!focus || !front->isAncestorOf(focus))
                front->pdfViewer()->view()->setFocus(Qt::OtherFocusReason);
        }
    }
    m_library->setVisible(!active);
    for (auto it = m_contentViews.cbegin(); it != m_contentViews.cend(); ++it) {
        // The front view was dealt with above; hiding it here would undo that.
        if (active && *active == it.key())
            continue;
        it.value()->setProperty(style::kIsTabActiveProperty, false);
        it.value()->setVisible(false);
    }
    if (m_quiz) {
        const auto session = m_appState->quizReviewSession();
        // The review shows only on its own tab. With another tab active it is hidden but kept, so
        // returning finds it as it was left.
        m_quiz->setVisible(active && session && session->tabID == *active);
    }
    syncPresentation();
}

void RootView::syncPresentation()
{
    DocumentTab *front = m_appState ? m_appState->activeTab() : nullptr;
    const bool presenting = front && front->viewModel()->state()->isPresentationMode();
    m_tabBar->setVisible(!presenting);
    if (presenting && !m_presentation) {
        // A child of the root and not of m_area, so that it covers the whole window content.
        auto *overlay = new PresentationView(front->viewModel(), this);
        overlay->setGeometry(rect());
        overlay->show();
        overlay->raise();
        m_presentation = overlay;
        // The layer was just raised above everything, and a notice must stay readable over it.
        m_toast->raise();
    } else if (!presenting && m_presentation) {
        // The pointer comes back now, not when the layer is deleted.
        static_cast<PresentationView *>(m_presentation.data())->teardown();
        // Hidden right away, because deleteLater() acts only once control is back in the event
        // loop.
        m_presentation->hide();
        m_presentation->deleteLater();
        m_presentation = nullptr;
    }
}

void RootView::syncToast()
{
    const auto notice = m_appState ? m_appState->importNotification() : std::nullopt;
    if (notice) {
        m_toast->setText(*notice);
        if (!m_toast->isShown()) {
            m_toast->present();
            // One clearing job per appearance; a replacement text keeps the clock.
            QPointer<AppState> state = m_appState;
            // The job clears the notice in the state and not the toast directly; the change signal
            // then leads back here and into the dismiss branch.
            m_runLater(kToastDuration, [state] {
                if (state)
                    state->setImportNotification(std::nullopt);
            });
        }
    } else if (m_toast->isShown()) {
        m_toast->dismiss();
    }
}

void RootView::syncSheets()
{
    if (!m_appState)
        return;
    // Which sheet the flags ask for, in order of precedence.
    int wanted = -1;
    if (m_appState->showZoteroImport())
        wanted = 0;
    else if (m_appState->showBackupExport())
        wanted = 1;
    else if (m_appState->showBackupRestore())
        wanted = 2;
    // Signals that change nothing about the sheet end here. If the same kind is wanted but its
    // dialog no longer exists, the method goes on and makes a new one.
    if (wanted == m_sheetKind && (wanted < 0 || m_sheet))
        return;
    if (m_sheet) {
        QDialog *old = m_sheet;
        m_sheet = nullptr;
        old->close();
    }
    m_sheetKind = wanted;
    if (wanted < 0)
        return;

    QPointer<AppState> state = m_appState;
    QDialog *sheet = nullptr;
    switch (wanted) {
    case 0:
        sheet = makeZoteroImportSheet(this, *m_appState, m_appState->zoteroImportDataDir(), [state] {
            if (!state) return;
            state->setShowZoteroImport(false);
            state->setZoteroImportDataDir(std::nullopt);
        });
        break;
    case 1:
        sheet = makeBackupExportSheet(this, *m_appState, m_appState->backupExportURL(), [state] {
            if (!state) return;
            state->setShowBackupExport(false);
            state->setBackupExportURL(std::nullopt);
        });
        break;
    // Only 2 can arrive here, since a negative value has returned above.
    default:
        sheet = makeBackupRestoreSheet(this, *m_appState, m_appState->backupRestoreURL(), [state] {
            if (!state) return;
            state->setShowBackupRestore(false);
            state->setBackupRestoreURL(std::nullopt);
        });
        break;
    }
    // A sheet closed by the system clears only its flag.
    const int kind = wanted;
    connect(sheet, &QDialog::finished, this, [this, state, kind] {
        if (!state)
            return;
        if (kind == 0) state->setShowZoteroImport(false);
        else if (kind == 1) state->setShowBackupExport(false);
        else state->setShowBackupRestore(false);
    });
    m_sheet = sheet;
    // open() returns at once, so the outcome arrives through the callbacks and not as a return
    // value.
    sheet->open();
}

void RootView::syncImportOverlay()
{
    const ImportProgressState *progress =
        m_appState && m_appState->libraryStore() ? m_appState->libraryStore()->importProgress() : nullptr;
    if (!progress || !progress->isShown()) {
        // Deleting a null pointer is harmless, so this also covers runs with no overlay. The
        // guarded pointer empties itself, and the next import starts with a fresh overlay.
        delete m_importOverlay.data();
        return;
    }
    if (!m_importOverlay) {
        m_importOverlay = new ProgressOverlay(this);
        m_importOverlay->show();
        m_importOverlay->raise();
    }
    m_importOverlay->setMessage(progress->fileName());
    m_importOverlay->setProgress(progress->fraction());
}

void RootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout handles a resize before this method is called, so m_area already has its new
    // size.
    for (QWidget *layer : layers())
        layer->setGeometry(m_area->rect());
    if (m_presentation)
        m_presentation->setGeometry(rect());
    // A hidden toast is placed when it is presented.
    if (m_toast->isVisible())
        m_toast->place();
}

ToastView::ToastView(QWidget *parent) : QWidget(parent)
{
    // Clicks go through to whatever lies under the toast, including its transparent margin.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 38));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
    hide();
}

void ToastView::setText(const QString &text)
{
    m_text = text;
    resize(sizeHint());
    // Tests m_shown and not isVisible(): a toast that is sliding out is still visible but must not
    // jump back to its resting place.
    if (m_shown)
        place();
    update();
}

QSize ToastView::sizeHint() const
{
    // Text 100 wide and 16 high gives 100 + 28 + 16 = 144 by 16 + 16 + 16 = 48. Without the 8
    // pixels of margin on each side, the card is 128 by 32. Rounding up keeps fractional text
    // widths from being cut.
    const QFontMetricsF metrics(style::mediumFont(13));
    // Room for the shadow around the card.
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text) + 28)) + 16, int(std::ceil(metrics.height() + 16)) + 16);
}

void ToastView::place()
{
    if (!parentWidget())
        return;
    resize(sizeHint());
    // In a parent 1224 wide, a toast 144 wide goes to x = 540. Its y is 48 - 8 = 40, which puts
    // the card itself at 48.
    move((parentWidget()->width() - width()) / 2, kToastTop - 8);
}

void ToastView::present()
{
    m_shown = true;
    place();
    // place() has just moved the widget to its resting position, which is read back as the end of
    // the slide. The slide starts one full height above the root's top edge, out of sight.
    const QPoint end = pos();
    show();
    raise();
    auto *slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(250);
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    slide->setStartValue(QPoint(end.x(), -height()));
    slide->setEndValue(end);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastView::dismiss()
{
    // Cleared before the slide starts, so a notice arriving during it counts as a new appearance
    // and calls present() again.
    m_shown = false;
    auto *slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(300);
    slide->setEasingCurve(QEasingCurve::OutQuad);
    // No start value is set, so the slide begins wherever the toast is now, even partway through
    // its entrance.
    slide->setEndValue(QPoint(x(), -height()));
    connect(slide, &QPropertyAnimation::finished, this, [this] {
        // A new notice within these 300 ms sets m_shown again, and the end of the old slide must
        // not hide it.
        if (!m_shown)
            hide();
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Takes off the margin that sizeHint() added; the two have to change together.
    const QRectF card = QRectF(rect()).adjusted(8, 8, -8, -8);
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    QColor material = style::windowBackground();
    material.setAlphaF(0.97f);
    p.fillPath(shape, material);
    p.setPen(style::primary(0.08));
    p.drawPath(shape);
    p.setFont(style::mediumFont(13));
    p.setPen(style::primary());
    p.drawText(card, Qt::AlignCenter, m_text);
}

} // namespace vesk

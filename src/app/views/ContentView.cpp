/*
 * Builds a tab's working area: a sidebar, a reader in the centre and a right panel, with drag
 * handles between them and overlays for area capture, card review and loading. Change signals from
 * the tab, its view model and its state lead to refresh(), which compares what the model asks for
 * with the widgets that exist, makes or removes what differs and ends in layoutColumns(), where
 * the geometry is set by hand. Sheets take another route: a document action or a present call
 * opens one, and m_sheet blocks a second until it has closed.
 */
#include "app/views/ContentView.h"

#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "app/DocumentTab.h"
#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/PlaceholderPanel.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/RasterBands.h"
#include "ui/controls/Symbols.h"
#include "app/views/RightPanelContentView.h"
#include "documents/views/AreaCaptureOverlays.h"
#include "documents/views/EmbedCardView.h"
#include "documents/views/HTMLTabHost.h"
#include "documents/views/VeskWebView.h"
#include "documents/views/MarkdownOutlineSidebarView.h"
#include "documents/views/MarkdownViewerView.h"
#include "pdftools/views/AccessibilityCheckerView.h"
#include "pdftools/views/ExportSheet.h"
#include "pdftools/views/ImportSheet.h"
#include "pdftools/views/SecuritySheet.h"
#include "pdftools/views/DigitalSignatureSheet.h"
#include "chat/CitationLinks.h"
#include "quiz/QuizCardsViewModel.h"
#include "quiz/views/QuizCardReviewView.h"
#include "platform/pdf/PDFDocument.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/views/PDFTileRenderer.h"
#include "viewer/views/popups/SnapshotOverlayView.h"
#include "viewer/views/popups/TextSelectionPopup.h"
#include "viewer/views/PDFAnnotationHooks.h"
#include "viewer/views/PDFTabHost.h"
#include "viewer/views/VeskloreView.h"
#include "viewer/views/sidebars/SidebarView.h"

namespace vesk {
namespace {

QString contentKindName(TabContentKind kind)
{
    switch (kind) {
    case TabContentKind::pdf: return QStringLiteral("PDF document");
    case TabContentKind::html: return QStringLiteral("Web page");
    case TabContentKind::media: return QStringLiteral("Media");
    case TabContentKind::markdown: return QStringLiteral("Markdown document");
    }
    return {};
}

// The reader a tab shows: which kind, so a change rebuilds it.
enum class ReaderKind { none, empty, pdf, other };

} // namespace

// The handle resizes nothing itself. It reports horizontal steps through dragged(), and the owner
// applies its limits and lays the columns out again.
PanelResizeHandle::PanelResizeHandle(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(handleWidth);
    setCursor(Qt::SizeHorCursor);
}

void PanelResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Plain white in light and dark alike.
    p.fillRect(rect(), Qt::white);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.1f);
    // Blended: one fill of its whole height would wait for Qt's fill threads.
    raster::fillInBands(p, QRectF(handleWidth / 2, 0, 1, height()), line, devicePixelRatio());
}

void PanelResizeHandle::mousePressEvent(QMouseEvent *event)
{
    // Global coordinates, because the handle moves along with the column it resizes; positions
    // local to it would shift during the drag.
    if (event->button() == Qt::LeftButton)
        m_lastX = event->globalPosition().x();
}

void PanelResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    // m_lastX holds a value just while a drag that began with the left button is under way, so it
    // doubles as the drag flag.
    if (!m_lastX)
        return;
    const double x = event->globalPosition().x();
    const double dx = x - *m_lastX;
    // Steps under one pixel leave m_lastX alone and so add up: from 100, moves to 100.4 and 100.8
    // emit nothing, and 101.2 emits 1.2. Moving m_lastX each time would lose a slow drag
    // altogether.
    if (std::abs(dx) < 1)
        return;
    m_lastX = x;
    emit dragged(dx);
}

void PanelResizeHandle::mouseReleaseEvent(QMouseEvent *)
{
    m_lastX.reset();
}

// Settles the kind of sidebar for the view's lifetime and makes the fixed frame of columns and
// handles. The reader and the overlays are left to refreshOnce(), which can replace them.
ContentView::ContentView(DocumentTab *tab, QWidget *parent) : QWidget(parent), m_tab(tab)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    const bool markdown = tab && tab->content() == TabContentKind::markdown;
    if (markdown) {
        m_sidebar = new MarkdownOutlineSidebarView(tab->viewModel(), this);
    } else if (!tab) {
        auto *outline = new PlaceholderPanel(namedSymbol(u"list.number"), tr("Outline"), QString(), this);
        outline->setBackgroundRole(QPalette::Window);
        m_sidebar = outline;
    } else {
        // The page view made below holds the thumbnails and the marks' read
        // until its first page is on screen; the sidebar, made first, waits
        // with it rather than starting them ahead of that page.
        const VeskloreDocument *doc = tab->viewModel()->document();
        // Must come before the SidebarView is made, since the sidebar looks at this state from its
        // start. A locked or missing PDF sets no wait.
        if (tab->content() == TabContentKind::pdf && doc && doc->pdfDocument() && !doc->pdfDocument()->isLocked())
            tab->viewModel()->setFirstPagePending(true);
        m_sidebar = new SidebarView(tab->viewModel(), this);
    }
    m_sidebar->setCursor(Qt::ArrowCursor);
    m_sidebarHandle = new PanelResizeHandle(this);
    connect(m_sidebarHandle, &PanelResizeHandle::dragged, this, &ContentView::dragSidebarHandle);

    m_centre = new QWidget(this);
    m_centre->setAutoFillBackground(true);
    m_centre->setBackgroundRole(QPalette::Base);
    // This layout holds the reader alone. The columns themselves have no layout; layoutColumns()
    // places them.
    auto *centreLayout = new QVBoxLayout(m_centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(0);

    m_rightHandle = new PanelResizeHandle(this);
    connect(m_rightHandle, &PanelResizeHandle::dragged, this, &ContentView::dragRightHandle);
    m_rightColumn = new QWidget(this);
    m_rightColumn->setCursor(Qt::ArrowCursor);
    auto *rightRow = new QVBoxLayout(m_rightColumn);
    rightRow->setContentsMargins(0, 0, 0, 0);
    m_right = new RightPanelContentView(tab ? tab->viewModel() : nullptr, m_rightColumn);
    rightRow->addWidget(m_right);

    if (tab) {
        connect(tab, &DocumentTab::changed, this, &ContentView::refresh);
        DocumentViewModel *model = tab->viewModel();
        connect(model, &DocumentViewModel::changed, this, &ContentView::refresh);
        connect(model->state(), &DocumentState::changed, this, &ContentView::refresh);
        // The quiz cards are read when first asked for (a panel, a review),
        // not for every tab opened; refresh() follows them once made.
        // A page edit the document refused (read-only, locked) says why.
        connect(model, &DocumentViewModel::editFailed, this, [this](const QString &message) {
            auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("The Document Was Not Changed"),
                                          QStringLiteral("The Document Was Not Changed"), QMessageBox::NoButton, this);
            alert->setObjectName(QStringLiteral("editFailedAlert"));
            alert->setInformativeText(message);
            alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
            alert->setWindowModality(Qt::WindowModal);
            alert->setAttribute(Qt::WA_DeleteOnClose);
            // open() returns at once, unlike exec(), so the edit that failed is not held up until
            // the alert is closed. The alert frees itself on closing.
            alert->open();
        });
    }
    connect(&DocumentNotifications::shared(), &DocumentNotifications::documentActionPosted, this,
            &ContentView::handleDocumentAction);
    // Comes last because it uses the sidebar, the columns and the handles, and makes the first
    // reader. Changes that follow arrive through the connections above.
    refresh();
}

// Caps the width for display and leaves the stored one alone, so a narrowed window gives the panel
// its old width back when widened. With a stored 500, a window 700 wide shows 420 and one 1000
// wide shows 500 again.
double ContentView::shownRightPanelWidth() const
{
    return std::min(m_rightPanelWidth, maxPanelShare * width());
}

void ContentView::dragSidebarHandle(double dx)
{
    // The limited value is what gets stored, so after pulling past a limit the column answers as
    // soon as the pointer turns back.
    m_sidebarWidth = std::min(maxSidebarWidth, std::max(minSidebarWidth, m_sidebarWidth + dx));
    layoutColumns();
}

// The panel lies to the right of its handle, so a move to the left, a negative dx, widens it. In a
// window too narrow for both bounds the share of the width wins over the minimum.
void ContentView::dragRightHandle(double dx)
{
    // The lower bound first, the 60 % bound last.
    m_rightPanelWidth = std::min(maxPanelShare * width(), std::max(minRightPanelWidth, m_rightPanelWidth - dx));
    layoutColumns();
}

void ContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutColumns();
}

// Works inwards from both edges: each shown column and its handle take their width, and the centre
// gets the rest. Must run after a change of visibility, width or overlay, since nothing else sets
// these geometries.
void ContentView::layoutColumns()
{
    const int h = height();
    int x = 0;
    // isVisibleTo() answers for the column's own flag even before this view is on screen, where
    // isVisible() would still say false.
    if (m_sidebar->isVisibleTo(this)) {
        const int w = int(std::lround(m_sidebarWidth));
        m_sidebar->setGeometry(0, 0, w, h);
        m_sidebarHandle->setGeometry(w, 0, PanelResizeHandle::handleWidth, h);
        x = w + PanelResizeHandle::handleWidth;
    }
    int right = width();
    if (m_rightColumn->isVisibleTo(this)) {
        const int w = int(std::lround(shownRightPanelWidth()));
        m_rightColumn->setGeometry(width() - w, 0, w, h);
        m_rightHandle->setGeometry(width() - w - PanelResizeHandle::handleWidth, 0, PanelResizeHandle::handleWidth, h);
        right = width() - w - PanelResizeHandle::handleWidth;
    }
    // On a narrow window the two columns can meet or overlap; the centre then gets width 0 instead
    // of a negative one.
    m_centre->setGeometry(x, 0, std::max(0, right - x), h);
    // The area capture overlays follow their page view themselves.
    if (m_snapshot && !qobject_cast<AreaCaptureOverlay *>(m_snapshot))
        m_snapshot->setGeometry(m_centre->geometry());
    // Review and loading overlays cover the whole view, side columns included. The raise order
    // counts: loading comes second and so lies over an open review.
    if (m_review) {
        m_review->setGeometry(rect());
        m_review->raise();
    }
    if (m_overlay) {
        m_overlay->setGeometry(rect());
        m_overlay->raise();
    }
}

QWidget *ContentView::makeEmptyState()
{
    auto *panel = new QWidget(m_centre);
    auto *column = new QVBoxLayout(panel);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(16);
    auto *symbol = new QLabel(panel);
    symbol->setPixmap(symbols::pixmap(namedSymbol(u"doc.text"), palette().color(QPalette::PlaceholderText), 60,
                                      devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(QStringLiteral("No Document"), panel);
    QFont f = title->font();
    f.setPointSizeF(17);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    auto *caption = new QLabel(QStringLiteral("Open a PDF file to get started."), panel);
    caption->setAlignment(Qt::AlignCenter);
    caption->setEnabled(false);
    column->addWidget(symbol);
    column->addWidget(title);
    column->addWidget(caption);
    // refreshOnce() recognises this panel by its object name. With a different name here it would
    // take the panel for a document reader and rebuild it on each refresh.
    panel->setObjectName(QStringLiteral("emptyState"));
    return panel;
}

void ContentView::refresh()
{
    // Making the PDF reader writes the view state (its first page and
    // scale), which lands here again: finish this pass, then run once more.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    do {
        // Cleared before the pass, so that a change made during it is noticed. However many arrive
        // in one pass, they cost a single further one.
        m_refreshAgain = false;
        refreshOnce();
    } while (m_refreshAgain);
    m_refreshing = false;
}

// Brings the widgets in line with the model in one pass. It runs on small changes too, so the
// reader and the overlays are touched just where the wanted and the present state differ.
void ContentView::refreshOnce()
{
    DocumentViewModel *model = m_tab ? m_tab->viewModel() : nullptr;
    DocumentState *state = model ? model->state() : nullptr;
    // Without a tab there is no state, and both side columns stay hidden.
    m_sidebar->setVisible(state && state->isSidebarVisible());
    m_sidebarHandle->setVisible(m_sidebar->isVisibleTo(this));
    m_rightColumn->setVisible(state && state->rightPanelMode().has_value());
    m_rightHandle->setVisible(m_rightColumn->isVisibleTo(this));

    // The reader for the content type, rebuilt when it changes.
    ReaderKind kind = ReaderKind::empty;
    if (model && model->hasDocument())
        kind = m_tab->content() == TabContentKind::pdf ? ReaderKind::pdf : ReaderKind::other;
    // Read off the widgets themselves, so there is no separate record to keep in step. HTML, media
    // and Markdown readers all count as other.
    const ReaderKind current = !m_reader               ? ReaderKind::none
                               : m_pdf                 ? ReaderKind::pdf
                               : m_reader->objectName() == QLatin1String("emptyState") ? ReaderKind::empty
                                                                                        : ReaderKind::other;
    if (kind != current) {
        delete m_reader;
        // m_pdf is the same widget as m_reader under its own type: it is cleared here, not deleted
        // a second time.
        m_pdf = nullptr;
        // The overlay belongs to the reader it lies over.
        delete m_snapshot;
        m_snapshot = nullptr;
        if (kind == ReaderKind::pdf) {
            m_pdf = new PDFTabHost(model, m_centre);
            PDFViewCoordinator *coordinator = m_pdf->coordinator();
            coordinator->setHooks(std::make_shared<PDFAnnotationHooks>(
                coordinator, std::make_shared<TextSelectionPopupHooks>(model)));
            m_reader = m_pdf;
            // Thumbnails render on the PDF view's workers.
            if (auto *sidebar = qobject_cast<SidebarView *>(m_sidebar))
                sidebar->setWorkerPool(m_pdf->view()->renderer()->pool());
        } else if (kind == ReaderKind::other && m_tab->content() == TabContentKind::html) {
            // The order of these branches matters for media: the test for a live page has to
            // precede the plain media one, which would otherwise catch both.
            m_reader = new HTMLTabHost(model, m_centre);
        } else if (kind == ReaderKind::other && m_tab->content() == TabContentKind::media && model
                   && model->liveURL()) {
            // A media item with a live page shows the page (and so offers
            // area capture as web pages do).
            auto *page = new HTMLTabHost(model, m_centre);
            page->setShowsProgressBar(true);
            page->setShowsMediaToolbar(true);
            m_reader = page;
        } else if (kind == ReaderKind::other && m_tab->content() == TabContentKind::media) {
            m_reader = new EmbedCardView(model, m_centre);
        } else if (kind == ReaderKind::other && m_tab->content() == TabContentKind::markdown) {
            m_reader = new MarkdownViewerView(model, m_centre);
        } else if (kind == ReaderKind::other) {
            m_reader = new PlaceholderPanel(namedSymbol(u"doc.fill"), m_tab->title(), contentKindName(m_tab->content()),
                                            m_centre);
        } else {
            m_reader = makeEmptyState();
        }
        m_reader->setMinimumWidth(int(minReaderWidth));
        m_centre->layout()->addWidget(m_reader);
        // A child made while its parent is already on screen starts hidden, hence the explicit
        // show() here and for the overlays below.
        m_reader->show();
    }

    // Area capture needs a page to select on, so the empty state and Markdown get no overlay even
    // in snapshot mode.
    const bool snapshot = state && state->editorMode() == EditorMode::snapshot && kind != ReaderKind::empty
                          && m_tab->content() != TabContentKind::markdown;
    // The overlay depends on the reader in place. A media card without a page view gets none;
    // m_snapshot then stays null and the next refresh tries again.
    if (snapshot && !m_snapshot) {
        if (m_pdf) {
            m_snapshot = new SnapshotOverlayView(model, m_pdf->view(), this);
        } else if (auto *html = qobject_cast<HTMLTabHost *>(m_reader)) {
            // Over the tab's own page: the right panel holds web views too.
            m_snapshot = new WebAreaSelectionOverlay(model, html->webView(), this);
        } else if (auto *media = qobject_cast<EmbedCardView *>(m_reader); media && media->pageView()) {
            m_snapshot = new MediaSnapshotOverlayView(model, media->pageView(), this);
        }
        if (m_snapshot)
            m_snapshot->show();
    } else if (!snapshot && m_snapshot) {
        delete m_snapshot;
        m_snapshot = nullptr;
    }

    QuizCardsViewModel *cards = model ? model->madeQuizCards() : nullptr;
    // Connects once per cards object. Without this check each refresh would add another
    // connection, and one change of the review state would run refresh() many times over.
    if (cards && cards != m_watchedCards) {
        m_watchedCards = cards;
        connect(cards, &QuizCardsViewModel::isReviewingChanged, this, &ContentView::refresh);
    }
    const bool reviewing = cards && cards->isReviewing();
    if (reviewing && !m_review) {
        auto *review = new QuizCardReviewView(cards, {}, this);
        m_review = review;
        // Holds the model weakly, because the review is deleted later and its opener may still be
        // there when the model is gone.
        review->setSourceOpener([document = QPointer<DocumentViewModel>(model)](const QString &link) {
            if (document)
                (void)followCitationLink(document, link);
        });
        m_review->show();
    } else if (!reviewing && m_review) {
        // Later: the review may be ending from inside its own key handler.
        m_review->hide();
        m_review->deleteLater();
        // Cleared at once although the widget still exists, so a review started before the
        // deletion gets a new view.
        m_review = nullptr;
    }

    const bool loading = state && state->isLoading();
    if (loading && !m_overlay) {
        m_overlay = new ProgressOverlay(this);
        m_overlay->setMessage(QStringLiteral("Processing..."));
        m_overlay->show();
    } else if (!loading && m_overlay) {
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
    // Runs after the widgets are settled, so a reader or overlay made in this pass gets its
    // geometry and place in the stack straight away.
    layoutColumns();
    // The error flag stays set while the alert is open, so refreshes in that time must not put up
    // another.
    if (state && state->showError() && !m_alert)
        showErrorAlert();
}

// Needs a tab; refreshOnce() calls it just when there is a state. Closing the alert clears the
// error flag, without which the next refresh would show the same error again.
void ContentView::showErrorAlert()
{
    DocumentState *state = m_tab->viewModel()->state();
    m_alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Error"), QStringLiteral("Error"),
                              QMessageBox::NoButton, this);
    if (state->errorMessage())
        m_alert->setInformativeText(*state->errorMessage());
    m_alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    m_alert->setWindowModality(Qt::WindowModal);
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    // Held weakly, since the alert does not block and the tab may be closed while it is open.
    QPointer<DocumentTab> tab = m_tab;
    connect(m_alert, &QMessageBox::finished, this, [tab] {
        if (tab)
            tab->viewModel()->state()->setShowError(false);
    });
    m_alert->open();
}

void ContentView::handleDocumentAction(DocumentAction action)
{
    // Every content view hears every action; only the tab in front opens
    // its sheet.
    if (!style::isTabActive(this) || !isVisible() || m_sheet)
        return;
    // Other document actions are not for this view and pass without effect.
    if (action != DocumentAction::accessibilityCheck && action != DocumentAction::exportImages)
        return;
    // A reference to the member that belongs to the chosen sheet: set here, cleared by
    // presentSheet() when the sheet closes.
    bool &flag = action == DocumentAction::exportImages ? m_showExportSheet : m_showAccessibilityChecker;
    flag = true;
    QDialog *sheet = nullptr;
    if (action == DocumentAction::exportImages)
        sheet = new ExportSheet(m_tab->viewModel(), this);
    else
        sheet = new AccessibilityCheckerView(m_tab->viewModel(), this);
    presentSheet(sheet, flag);
}

// Does nothing while another sheet is open or when the tab is not a PDF; presentPDFToolSheet()
// keeps the same rule.
void ContentView::presentImportSheet()
{
    if (m_sheet || !m_tab || m_tab->content() != TabContentKind::pdf)
        return;
    m_showImportSheet = true;
    presentSheet(new ImportSheet(m_tab->viewModel(), this), m_showImportSheet);
}

void ContentView::presentPDFToolSheet(PDFToolSheet kind)
{
    if (m_sheet || !m_tab || m_tab->content() != TabContentKind::pdf)
        return;
    m_showToolSheet = true;
    QDialog *sheet = nullptr;
    switch (kind) {
    case PDFToolSheet::security: sheet = new SecuritySheet(m_tab->viewModel(), this); break;
    case PDFToolSheet::digitalSignature: sheet = new DigitalSignatureSheet(m_tab->viewModel(), nullptr, this); break;
    }
    presentSheet(sheet, m_showToolSheet);
}

// The flag must be a member of this view, not a local variable: the handler keeps a reference to
// it and writes to it when the sheet closes, long after this call has returned. Callers check
// m_sheet first, as a second sheet would replace the record of the first.
void ContentView::presentSheet(QDialog *sheet, bool &flag)
{
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // A closed sheet is deleted later; another may open at once.
    connect(sheet, &QDialog::finished, this, [this, &flag] {
        flag = false;
        m_sheet = nullptr;
    });
    m_sheet = sheet;
    sheet->open();
}

void ContentView::dismissSheets()
{
    // The cast holds because presentSheet() stores a QDialog here. Rejecting it emits finished, so
    // the flag and m_sheet are reset as when the user cancels.
    if (m_sheet)
        static_cast<QDialog *>(m_sheet.data())->reject();
}

} // namespace vesk

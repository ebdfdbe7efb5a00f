#include "viewer/views/PDFTabHost.h"

#include "ui/VeskStyle.h"
#include "ui/controls/TabActivityWatch.h"
#include "library/support/Preferences.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/ZoomFit.h"
#include "viewer/views/MarkupModeSign.h"
#include "viewer/views/PDFAnnotationHooks.h"
#include "viewer/views/PDFViewCoordinator.h"
#include "viewer/views/VeskloreView.h"

#include <QApplication>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

PDFTabHost::PDFTabHost(DocumentViewModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_coordinator = new PDFViewCoordinator(model, this);
    m_coordinator->setHooks(std::make_shared<PDFAnnotationHooks>(m_coordinator, nullptr));
    makeView();
    layout->addWidget(m_view);
    // While a markup tool is on, every selection becomes a mark: the page
    // says so and offers the way out.
    m_markupSign = new MarkupModeSign(model, this);
    if (model) {
        connect(model, &DocumentViewModel::changed, this, &PDFTabHost::updateView);
        connect(model->state(), &DocumentState::changed, this, &PDFTabHost::updateView);
        connect(model->viewer(), &ViewerViewModel::changed, this, &PDFTabHost::updateView);
        // A mark made, changed or removed shows at once: the tab's image
        // cache (the view's) has its page only drawn again. A turned page
        // is re-read and rendered afresh.
        connect(model, &DocumentViewModel::pagesEdited, this, [this] {
            if (m_view)
                m_view->reloadPages();
        });
    }
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString &key) {
        if (key == prefkeys::appearanceMode)
            updateView();
    });
    new TabActivityWatch(this, [this] { updateView(); });
    // The next and previous match wherever the focus is in the window (the
    // find field, the sidebar, the page), while this tab is shown.
    auto *next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    next->setContext(Qt::WindowShortcut);
    connect(next, &QShortcut::activated, this, [this] {
        if (m_model)
            m_model->viewer()->nextSearchResult();
    });
    auto *previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    previous->setContext(Qt::WindowShortcut);
    connect(previous, &QShortcut::activated, this, [this] {
        if (m_model)
            m_model->viewer()->previousSearchResult();
    });
    updateView();
}

PDFTabHost::~PDFTabHost()
{
    m_coordinator->teardown();
}

void PDFTabHost::makeView()
{
    m_view = new VeskloreView(this);
    if (m_model)
        m_view->setImageCache(m_model->pageImages());
    m_view->setAutoScales(true);
    m_view->setAutoFillBackground(true);
    m_view->setBackgroundRole(QPalette::Window);
    applyDarkContentSetting();
    VeskloreDocument *doc = m_model ? m_model->document() : nullptr;
    m_view->setDocument(doc ? doc->pdfDocument() : nullptr);
    if (m_model)
        m_view->setDisplayMode(m_model->state()->displayMode());
    queueAutoScale();
    m_coordinator->setupObservers(m_view);
    m_coordinator->setPDFView(m_view);
    // The first page is on screen: the marks' rows are read now, not
    // before, so that reading never holds the first page back.
    if (m_model && doc && doc->pdfDocument() && !doc->pdfDocument()->isLocked())
        m_model->setFirstPagePending(true);
    connect(m_view, &VeskloreView::firstPageShown, this, [this] {
        if (!m_model)
            return;
        m_model->setFirstPagePending(false);
        m_model->annotation()->firstPageShown();
    });
    // An unlocked document shows its pages; the model learns of it too.
    connect(m_view, &VeskloreView::documentUnlocked, this, [this] {
        if (m_model)
            emit m_model->changed();
    });
}

void PDFTabHost::queueAutoScale()
{
    m_autoScaleQueued = true;
    QPointer<PDFTabHost> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_autoScaleQueued = false;
        if (!self->m_model)
            return;
        // Still fitting (nothing set a zoom since), the view is laid out at
        // its fit already: a long book is not laid out a second time.
        if (!self->m_view->autoScales())
            self->m_view->setAutoScales(true);
        if (self->m_model->state()->zoomLevel() != self->m_view->scaleFactor())
            self->m_model->state()->setZoomLevel(self->m_view->scaleFactor());
    });
}

bool PDFTabHost::darkContentFor(const QString &mode, const QPalette &palette)
{
    if (mode == QLatin1String("dark"))
        return true;
    if (mode == QLatin1String("light"))
        return false;
    return palette.color(QPalette::Window).lightness() < 128;
}

void PDFTabHost::applyDarkContentSetting()
{
    const QString mode = Preferences::shared().stringValue(prefkeys::appearanceMode, QStringLiteral("system"));
    m_view->setDarkContent(darkContentFor(mode, QApplication::palette()));
}

void PDFTabHost::updateView()
{
    if (m_updating || !m_model)
        return;
    // Pushing into the view makes it report back through the coordinator,
    // which writes the model and lands here again; one pass at a time.
    m_updating = true;
    m_coordinator->setViewModel(m_model);
    m_coordinator->setPDFView(m_view);
    m_coordinator->setMonitorsActive(style::isTabActive(this));
    applyDarkContentSetting();

    DocumentState *state = m_model->state();
    VeskloreDocument *doc = m_model->document();
    const auto pdf = doc ? doc->pdfDocument() : nullptr;
    if (pdf != m_view->document()) {
        m_view->setDocument(pdf);
        m_coordinator->setupObservers(m_view);
        m_shownMatch.reset();
        queueAutoScale();
    }
    if (m_view->displayMode() != state->displayMode())
        m_view->setDisplayMode(state->displayMode());
    // Zoom to Fit is a request, not a zoom: only the view knows its room.
    if (state->zoomToFitRequests() != m_answeredFitRequests) {
        m_answeredFitRequests = state->zoomToFitRequests();
        if (const auto zoom = fitZoom(m_view, state->currentPageIndex(), state->displayMode()))
            m_model->viewer()->setZoomLevel(*zoom);
    }
    // A new document fits its width first (queued above): until then the
    // model's zoom is a default the view never shows, and laid out at it
    // the view would ask for its first screen at the wrong scale.
    if (!m_autoScaleQueued && std::abs(m_view->scaleFactor() - state->zoomLevel()) > 0.001)
        m_view->setScaleFactor(state->zoomLevel());
    if (m_view->document() && m_view->currentPageIndex() >= 0
        && m_view->currentPageIndex() != state->currentPageIndex() && state->currentPageIndex() >= 0
        && state->currentPageIndex() < m_view->document()->pageCount())
        m_view->goToPage(state->currentPageIndex());

    const auto match = m_model->viewer()->currentSearchSelection();
    if (match != m_shownMatch) {
        m_shownMatch = match;
        if (match) {
            m_view->setCurrentSelection(match, true);
            if (const auto first = match->firstPage())
                m_view->goToRect(*first, match->bounds(*first));
        } else if (m_view->currentSelection() && m_view->currentSelection()->color) {
            m_view->setCurrentSelection(std::nullopt);
        }
    }
    m_updating = false;
}

std::optional<double> PDFTabHost::fitZoom(const VeskloreView *view, int pageIndex,
                                                     PDFDisplayMode mode)
{
    if (!view || !view->document())
        return std::nullopt;
    const auto page = view->document()->page(std::max(0, pageIndex));
    if (!page)
        return std::nullopt;
    const QSizeF room = fitAreaForViewport(QSizeF(view->viewport()->size()), mode, VeskloreView::pageGap);
    return zoomToFit(page->bounds().size(), page->rotation(), room, mode);
}

} // namespace vesk

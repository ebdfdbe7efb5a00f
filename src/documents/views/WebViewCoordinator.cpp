/*
 * Carries one web-page tab from address to finished page and turns page messages into tab state,
 * popups and catalog rows. load() picks the live or the stored route and sets the page's
 * restrictions before the engine starts; the engine's load report then ends in didFinishLoading()
 * or handleLoadFailure(). After a success the highlighter script runs first, and its callback
 * restores highlights and runs a waiting passage. Messages from the bridge are sorted by name in
 * handleScriptMessage(). The wheel and press monitors share one application event filter.
 * setWebView() has to come before load() and observeLoadProgress(), which return at once without a
 * view.
 */
#include "documents/views/WebViewCoordinator.h"

#include "ui/SymbolMap.h"
#include "ui/controls/Symbols.h"
#include "documents/HTMLDocument.h"
#include "documents/WebPageNotifications.h"
#include "documents/views/HTMLSelectionPopupPanel.h"
#include "documents/views/VeskWebView.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/model/LibraryItem.h"
#include "web/views/FolderScheme.h"
#include "web/views/ScriptBridge.h"
#include "web/views/RequestFilter.h"
#include "web/views/VeskWebPage.h"
#include "web/views/WebViews.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/annotations/AnnotationStore.h"
#include "platform/core/FutureWatch.h"
#include "platform/core/WorkerPool.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkRequest>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {

WebViewCoordinator::WebViewCoordinator(DocumentViewModel *viewModel, QObject *parent)
    : QObject(parent), m_viewModel(viewModel)
{
    // One expiry per load: load() arms the timer for live pages, and a finished or failed load
    // stops it.
    m_loadTimer.setSingleShot(true);
    connect(&m_loadTimer, &QTimer::timeout, this, [this] {
        // The engine reports the stopped load as complete: the bar must
        // show nothing loaded.
        m_timedOut = true;
        // m_timedOut is already set here, so progress or a finish reported because of the stop is
        // ignored by observeLoadProgress() and didFinishLoading().
        if (m_webView)
            m_webView->stop();
        handleLoadFailure(QStringLiteral("The request timed out."));
    });
}

WebViewCoordinator::~WebViewCoordinator()
{
    // qApp is null once the application object is gone, and then there is no filter left to
    // remove.
    if (m_filtering && qApp)
        qApp->removeEventFilter(this);
    disconnect(m_headingObserver);
    disconnect(m_findTextObserver);
    disconnect(m_progressObservation);
    // Gone with the tab, without the fade or the model work of closing
    // (the tab's models may be going too).
    delete m_popup.data();
    // The scheme handler is found through the page's profile, so the folder can be withdrawn only
    // while the view still exists.
    if (m_folderToken && m_webView)
        if (web::FolderSchemeHandler *handler = web::folderSchemeHandler(m_webView->page()->profile()))
            handler->removeRoot(*m_folderToken);
}

// A null view just clears the link: the pointers are stored and nothing is connected.
void WebViewCoordinator::setWebView(VeskWebView *webView, web::ScriptBridge *bridge)
{
    m_webView = webView;
    m_bridge = bridge;
    if (!webView)
        return;
    webView->setCoordinator(this);
    if (auto *page = qobject_cast<web::VeskWebPage *>(webView->page())) {
        // The hook is kept by the page, which may outlive this object. The weak pointer turns a
        // late call into a refusal instead of a use of a deleted coordinator.
        QPointer<WebViewCoordinator> self(this);
        page->setNavigationHook([self](const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame) {
            return self
                && self->navigationAllowed(url, type == QWebEnginePage::NavigationTypeLinkClicked, isMainFrame);
        });
    }
    // Started and stopped loads match neither branch, so a load that was merely stopped raises no
    // error from here.
    connect(webView->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            didFinishLoading();
        else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            handleLoadFailure(info.errorString());
    });
    if (bridge)
        connect(bridge, &web::ScriptBridge::messageReceived, this, &WebViewCoordinator::handleScriptMessage);
}

bool WebViewCoordinator::isLivePage() const { return m_viewModel && m_viewModel->liveURL(); }

// --- Monitors -------------------------------------------------------------------------

void WebViewCoordinator::updateEventFilter()
{
    // The filter stays in while either monitor needs it and is touched only when that changes.
    // With the wheel monitor on, opening a popup leaves `wanted` true and installs nothing;
    // closing the popup leaves the filter in place for the wheel.
    const bool wanted = m_scrollMonitor || m_mouseMonitor;
    if (wanted == m_filtering || !qApp)
        return;
    m_filtering = wanted;
    if (wanted)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void WebViewCoordinator::installScrollMonitor()
{
    m_scrollMonitor = true;
    updateEventFilter();
}

void WebViewCoordinator::setTabActive(bool active)
{
    // Only the wheel flag follows the tab. The press monitor belongs to the popup and is left as
    // it is.
    if (active == m_scrollMonitor)
        return;
    m_scrollMonitor = active;
    updateEventFilter();
}

void WebViewCoordinator::removeMouseMonitor()
{
    // Reached from the press filter and from the popup's close callback, sometimes for the same
    // closing; the second call finds the flag already false and changes nothing.
    m_mouseMonitor = false;
    updateEventFilter();
}

// Sees the events of the whole application, so whatever is not handled must return false or other
// widgets would lose input. Only a Ctrl + wheel step over this tab's view is consumed.
bool WebViewCoordinator::eventFilter(QObject *watched, QEvent *event)
{
    // Widgets only: a press reaches the window object first.
    if (!watched->isWidgetType())
        return false;
    if (event->type() == QEvent::Wheel && m_scrollMonitor)
        return handleWheel(watched, event);
    if (event->type() == QEvent::MouseButtonPress && m_mouseMonitor) {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton || press->button() == Qt::RightButton) {
            // A press inside the popup's own widgets keeps it open. If the popup has already gone,
            // the press just ends the monitoring.
            if (!m_popup || !m_popup->isPopupWidget(watched)) {
                if (m_popup)
                    m_popup->dismiss();
                // Called directly as well, because without a popup there is no close callback to
                // do it.
                removeMouseMonitor();
            }
        }
    }
    return false;
}

bool WebViewCoordinator::handleWheel(QObject *watched, QEvent *event)
{
    // Both casts rest on eventFilter(), which has checked the event type and that the target is a
    // widget.
    auto *wheel = static_cast<QWheelEvent *>(event);
    auto *widget = static_cast<QWidget *>(watched);
    if (!(wheel->modifiers() & Qt::ControlModifier) || !m_webView || !m_viewModel)
        return false;
    // The engine draws in a child widget of the view, so wheel events usually arrive there and not
    // at the view itself.
    if (widget != m_webView.data() && !m_webView->isAncestorOf(widget))
        return false;
    // A notch (120) counts as 10 points, as a line of scrolling.
    const double deltaY = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 12.0;
    // The step starts from the level in the tab's state, and the result goes to the viewer model
    // rather than straight to the engine. A pixel delta is preferred when the device gives one;
    // otherwise an angle of -240 becomes -20 points.
    if (const std::optional<double> zoom = wheelZoomLevel(m_viewModel->state()->zoomLevel(), deltaY))
        m_viewModel->viewer()->setZoomLevel(*zoom);
    // Taken even when the step was too small to change the zoom, so the page does not handle the
    // same Ctrl + wheel itself.
    return true;
}

// --- Notices and progress -------------------------------------------------------------

void WebViewCoordinator::observeWebNotifications()
{
    // Dropping the old connections first lets this be called again without running each notice
    // twice. Disconnecting a connection that was never made does nothing.
    disconnect(m_headingObserver);
    disconnect(m_findTextObserver);
    WebPageNotifications &notices = WebPageNotifications::shared();
    m_headingObserver = connect(&notices, &WebPageNotifications::scrollToHeading, this,
                                [this](const QString &heading) { runInPage(scrollToHeadingScript(heading)); });
    m_findTextObserver = connect(&notices, &WebPageNotifications::findText, this,
                                 [this](const QString &text) { runInPage(findTextScript(text)); });
    // A loaded page has just run the passage the notice carried; a page
    // still loading runs it when it has loaded (didFinishLoading).
    disconnect(m_passageObserver);
    m_passageObserver = connect(&notices, &WebPageNotifications::passagePosted, this, [this](const QObject *document) {
        if (m_pageReady && document == m_viewModel.data())
            (void)WebPageNotifications::shared().takePassage(document);
    });
}

void WebViewCoordinator::observeLoadProgress()
{
    // A stored page gets no partial progress; its state goes to 1.0 in didFinishLoading(). The
    // connection is to the current page, so the view must be set by now.
    if (!isLivePage() || !m_webView)
        return;
    disconnect(m_progressObservation);
    m_progressObservation = connect(m_webView->page(), &QWebEnginePage::loadProgress, this, [this](int percent) {
        // The engine counts in percent and the state in fractions: 37 becomes 0.37, and anything
        // outside 0 to 100 is held at the nearer end.
        if (m_viewModel && !m_timedOut)
            m_viewModel->state()->setWebLoadProgress(std::clamp(percent, 0, 100) / 100.0);
    });
}

// --- Loading --------------------------------------------------------------------------

void WebViewCoordinator::load()
{
    if (!m_webView || !m_viewModel)
        return;
    // Cleared before the new load starts, so a passage posted from now on is left waiting for
    // didFinishLoading() instead of being taken as already run.
    m_pageReady = false;
    m_timedOut = false;
    if (const std::optional<QUrl> &live = m_viewModel->liveURL()) {
        makeInert(false);
        // Starting a running timer restarts it, so a reload gets the full limit again.
        m_loadTimer.start(m_loadTimeoutMs);
        m_webView->load(*live);
        return;
    }
    const std::shared_ptr<HTMLDocument> &html = m_viewModel->html();
    if (!html)
        return;
    web::FolderSchemeHandler *handler = web::folderSchemeHandler(m_webView->page()->profile());
    // Empty when the address is not a local file; the stored route then ends without loading
    // anything.
    const QString path = html->htmlURL().toLocalFile();
    if (!handler || path.isEmpty())
        return;
    // The page may read its own folder only (its images and style sheets).
    if (!m_folderToken)
        m_folderToken = handler->addRoot(QFileInfo(path).absolutePath());
    // The token is kept across reloads, so the folder is registered once and withdrawn in the
    // destructor.
    if (!m_folderToken)
        return;
    const std::optional<QUrl> url = handler->urlFor(*m_folderToken, path);
    if (!url)
        return;
    // Scripts and requests have to be restricted before load(), or the page's first requests would
    // go out unfiltered.
    makeInert(true);
    // Must be set before load(): the navigation hook compares against it, and while it is empty
    // storedNavigationAllowed() refuses every address, this one included.
    m_storedURL = *url;
    m_webView->load(*url);
}

// Sets the page for one of its two kinds; the caller has checked that the view exists. Both
// directions are written out in full because the same page object can change kind between loads.
void WebViewCoordinator::makeInert(bool inert)
{
    QWebEnginePage *page = m_webView->page();
    // Disabling scripts stops the page's own world only; ours run in the
    // application world.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, !inert);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    // A null interceptor takes the stored-page filter off again, without which a live page would
    // stay cut off from the network.
    page->setUrlRequestInterceptor(inert ? web::storedPageRequestFilter() : nullptr);
    if (!inert)
        m_storedURL.clear();
}

bool WebViewCoordinator::storedNavigationAllowed(const QUrl &url, bool isMainFrame) const
{
    // No stored page has been set up yet, so there is nothing a navigation could legitimately
    // belong to.
    if (m_storedURL.isEmpty())
        return false;
    // Fragments are ignored, so a jump from the page to its own "#notes" is allowed. A different
    // path or query counts as another page and is refused.
    if (isMainFrame)
        return url.adjusted(QUrl::RemoveFragment) == m_storedURL.adjusted(QUrl::RemoveFragment);
    // A frame may show its own folder's files or inline data, nothing else.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data") || url.toString() == QLatin1String("about:blank"))
        return true;
    // The scheme alone would also admit folders registered under other hosts, so the host must
    // match the stored page's too.
    return scheme == QLatin1String(web::kFolderScheme) && url.host().toLower() == m_storedURL.host().toLower();
}

bool WebViewCoordinator::navigationAllowed(const QUrl &url, bool isLinkClick, bool isMainFrame)
{
    // Without a view model there is no live address, and the stricter stored-page rules apply.
    const std::optional<QUrl> live = m_viewModel ? m_viewModel->liveURL() : std::nullopt;
    // A stored page's links to the web still go nowhere (as before); any
    // other move away from the page is refused.
    if (!live && !storedNavigationAllowed(url, isMainFrame))
        return false;
    // A stored page has to pass both this rule and the one above; a live page is judged here
    // alone.
    switch (decideWebNavigation(url, isLinkClick, live.has_value(), live)) {
    case WebNavigation::allow: return true;
    case WebNavigation::cancel: return false;
    // The address is handed over and the navigation is still refused, so the tab keeps its page.
    case WebNavigation::openExternally: openExternally(url); return false;
    }
    return false;
}

void WebViewCoordinator::openExternally(const QUrl &url)
{
    // Checked here and not only in the navigation rule, since this method is public and can be
    // called with any address.
    if (!opensInBrowser(url))
        return;
    if (m_openExternal)
        m_openExternal(url);
    else
        QDesktopServices::openUrl(url);
}

void WebViewCoordinator::didFinishLoading()
{
    m_loadTimer.stop();
    // A finish that arrives after the time limit is dropped: the error stays up, the bar stays
    // empty and m_pageReady stays false.
    if (!m_viewModel || m_timedOut)
        return;
    m_viewModel->state()->setWebLoadProgress(1.0);
    m_pageReady = true;
    // Everything that depends on the page scripts waits for this callback, so it runs only after
    // the highlighter script. Without a bridge, no highlights are restored and a waiting passage
    // is not taken.
    if (m_bridge)
        m_bridge->runInPage(highlighterInitScript(), this, [this] {
            // Only starts the restore: the rows arrive later from the worker, so the passage below
            // usually runs before the highlights are in. A passage with a heading scrolls to it,
            // and its text is used only when there is no heading.
            restoreHighlights();
            // A link followed while the page loaded (a tab opened for it).
            if (const auto passage = WebPageNotifications::shared().takePassage(m_viewModel.data()))
                runInPage(passage->heading ? scrollToHeadingScript(*passage->heading)
                                           : findTextScript(passage->text.value_or(QString())));
        });
}

void WebViewCoordinator::handleLoadFailure(const QString &error)
{
    m_loadTimer.stop();
    // Failures of a stored page are not shown. The check also guarantees the view model used
    // below.
    if (!isLivePage())
        return;
    DocumentState *state = m_viewModel->state();
    state->setWebLoadProgress(0.0);
    state->setErrorMessage(QStringLiteral("Failed to load page: ") + error);
    // Raised last, so the message is already in place when the error becomes visible.
    state->setShowError(true);
}

void WebViewCoordinator::runInPage(const QString &script)
{
    // Without a bridge the script is dropped silently; callers get no result either way.
    if (m_bridge)
        m_bridge->runInPage(script);
}

// --- Highlights -----------------------------------------------------------------------

void WebViewCoordinator::restoreHighlights()
{
    CatalogDatabase *database = m_viewModel ? m_viewModel->database() : nullptr;
    const std::optional<QString> attachment = m_viewModel ? m_viewModel->attachmentId() : std::nullopt;
    if (!database || !attachment) {
        // Reported even when there is nothing to restore, so a listener waiting for the end of the
        // load is not left hanging.
        emit highlightsRestored(0);
        return;
    }
    // The worker gets a copy of the id but a bare database pointer, so the database has to outlive
    // the query.
    whenFinished(QtConcurrent::run(workerPool(), [database, id = *attachment] {
        return AnnotationStore::fetch(id, *database);
    }), this,
                 [this](const std::vector<AnnotationRecord> &rows) {
            int handed = 0;
            for (const AnnotationRecord &row : rows) {
                // PDF rows of the same attachment are never the page's.
                if (row.positionKind != QLatin1String("web") || row.deletedAt)
                    continue;
                // Checked for each row because the bridge may have gone while the query ran. The
                // signal below still reports the rows handed over until then.
                if (!m_bridge)
                    break;
                m_bridge->runInPage(restoreHighlightScript(row));
                // Counts scripts sent, not marks that appeared. Of five rows with two from a PDF
                // and one deleted, two are counted.
                ++handed;
            }
            emit highlightsRestored(handed);
        });
}

void WebViewCoordinator::saveHighlight(const QJsonObject &body)
{
    CatalogDatabase *database = m_viewModel ? m_viewModel->database() : nullptr;
    const std::optional<QString> attachment = m_viewModel ? m_viewModel->attachmentId() : std::nullopt;
    // Here and at the checks below a highlight that cannot be stored is dropped without a signal;
    // highlightStored comes only after a write was tried.
    if (!database || !attachment)
        return;
    const std::optional<LibraryItem> item = m_viewModel->libraryItem();
    if (!item)
        return;
    // The key and the time are made here, on the main thread, and the row is complete before the
    // worker sees it. A message with missing or overlong fields gives no row.
    const std::optional<AnnotationRecord> row =
        webHighlightRow(body, {CatalogDatabase::uuidText(item->id), *attachment}, AnnotationStore::generateKey(),
                        CatalogDatabase::nowText());
    if (!row)
        return;
    whenFinished(QtConcurrent::run(workerPool(), [database, row = *row] {
        return AnnotationStore::upsert(row, *database);
    }), this,
                 [this, id = row->id](bool ok) { emit highlightStored(id, ok); });
}

void WebViewCoordinator::deleteWebHighlight(const QString &id)
{
    if (id.isEmpty())
        return;
    // The mark leaves the page at once, without waiting for the database. If the write then fails,
    // highlightDeleted reports it with `ok` false and the mark is not put back here.
    runInPage(removeHighlightScript(id));
    CatalogDatabase *database = m_viewModel ? m_viewModel->database() : nullptr;
    // Without a database the mark is gone from the page only, and no signal follows.
    if (!database)
        return;
    whenFinished(QtConcurrent::run(workerPool(), [database, id] {
        return AnnotationStore::softDelete(id, *database);
    }), this,
                 [this, id](bool ok) { emit highlightDeleted(id, ok); });
}

void WebViewCoordinator::showHighlightMenu(const QJsonObject &body)
{
    const QJsonValue id = body.value(QStringLiteral("id"));
    const auto x = messageNumber(body, QStringLiteral("x"));
    const auto y = messageNumber(body, QStringLiteral("y"));
    const auto vpWidth = messageNumber(body, QStringLiteral("vpWidth"));
    const auto vpHeight = messageNumber(body, QStringLiteral("vpHeight"));
    // The message comes from the page, so each field is checked before use; one bad field means no
    // menu.
    if (!id.isString() || id.toString().isEmpty() || id.toString().size() > kMaxHighlightIdLength || !x || !y
        || !vpWidth || !vpHeight || !m_webView)
        return;
    const std::optional<QPointF> point = pagePointInView(*x, *y, *vpWidth, *vpHeight, QSizeF(m_webView->size()));
    if (!point)
        return;
    // At most one menu is open per tab. The pointer is weak, so after a menu has deleted itself on
    // closing this deletes null, which does nothing.
    delete m_menu.data();
    auto *menu = new QMenu(m_webView);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove = menu->addAction(symbols::icon(namedSymbol(u"trash"), menu->palette().color(QPalette::WindowText)),
                                      QStringLiteral("Delete"));
    // The id is copied into the handler, since the message body is gone by the time the action is
    // chosen.
    connect(remove, &QAction::triggered, this, [this, highlight = id.toString()] { deleteWebHighlight(highlight); });
    m_menu = menu;
    // Returns at once rather than waiting for a choice, so messages and loads go on while the menu
    // is open.
    menu->popup(m_webView->mapToGlobal(point->toPoint()));
}

// --- Messages -------------------------------------------------------------------------

void WebViewCoordinator::handleScriptMessage(const QString &name, const QJsonObject &body)
{
    // The handlers below rely on this check; handleTextSelected() uses the view model without
    // testing it again. Messages with other names are ignored.
    if (!m_viewModel)
        return;
    if (name == QLatin1String("highlightEvent")) {
        // Other actions of this message are ignored; deleting goes through the context menu.
        if (body.value(QStringLiteral("action")).toString() == QLatin1String("create"))
            saveHighlight(body);
    } else if (name == QLatin1String("highlightContextMenu")) {
        showHighlightMenu(body);
    } else if (name == QLatin1String("textSelected")) {
        handleTextSelected(body);
    }
}

void WebViewCoordinator::handleTextSelected(const QJsonObject &body)
{
    const QJsonValue textValue = body.value(QStringLiteral("text"));
    if (!textValue.isString())
        return;
    const QString text = textValue.toString();
    DocumentState *state = m_viewModel->state();
    if (text.isEmpty()) {
        // An open popup stays until clicked away.
        state->setSelectedText(std::nullopt);
        return;
    }
    // Stored before the coordinates are checked, so the selection is known to the tab even when no
    // popup can be placed.
    state->setSelectedText(text);
    const auto x = messageNumber(body, QStringLiteral("x"));
    const auto y = messageNumber(body, QStringLiteral("y"));
    const auto bottomY = messageNumber(body, QStringLiteral("bottomY"));
    const auto vpWidth = messageNumber(body, QStringLiteral("vpWidth"));
    const auto vpHeight = messageNumber(body, QStringLiteral("vpHeight"));
    if (!x || !y || !bottomY || !vpWidth || !vpHeight || !m_webView || !m_webView->window())
        return;
    const QSizeF viewSize(m_webView->size());
    // The two points share `x` and differ only in height, marking the top and bottom edges of the
    // selection. Both must map into the view.
    const std::optional<QPointF> top = pagePointInView(*x, *y, *vpWidth, *vpHeight, viewSize);
    const std::optional<QPointF> bottom = pagePointInView(*x, *bottomY, *vpWidth, *vpHeight, viewSize);
    if (!top || !bottom)
        return;
    QWidget *window = m_webView->window();
    // The popup is placed in the coordinates of the top-level window, not of the view.
    const QPointF topInWindow = m_webView->mapTo(window, *top);
    const QPointF bottomInWindow = m_webView->mapTo(window, *bottom);

    HTMLSelectionPopupPanel *current = HTMLSelectionPopupPanel::current();
    // At most one popup is current across tabs. If it is this tab's own, it is moved and given the
    // new text, and its press monitor stays as it is.
    if (current && current == m_popup.data()) {
        current->setSelectedText(text);
        current->updatePosition(topInWindow, bottomInWindow);
        return;
    }
    // Another tab's popup goes; this page gets its own.
    if (current)
        current->dismiss();
    // The popup's close callback may run after this tab has gone, hence the weak pointer.
    QPointer<WebViewCoordinator> self(this);
    auto *popup = new HTMLSelectionPopupPanel(m_viewModel, text, m_webView, [self] {
        if (self)
            self->removeMouseMonitor();
    });
    m_popup = popup;
    popup->showAt(topInWindow, bottomInWindow);
    // Switched on only once m_popup points to the new panel, because the filter takes a press
    // without a popup as the end of monitoring.
    m_mouseMonitor = true;
    updateEventFilter();
}

} // namespace vesk

/*
 * Ties one tab's content object, view state and lazily made sub-models together and carries out
 * the tab's actions. The constructors that take a content object delegate to the content-type one,
 * which makes the state and forwards its changed(), so a view can follow the whole tab through one
 * signal. Actions enter at handleAction(), which writes the state itself or goes on to viewer(),
 * rotate() or the presentation pair. A page edit leaves as pagesEdited(), which the security model
 * and the page image cache follow once they have been made. Sub-models pass through made(), which
 * fills each slot at most once.
 */
#include "viewer/DocumentViewModel.h"

#include "documents/HTMLDocument.h"
#include "documents/MarkdownDocument.h"
#include "documents/MediaDocument.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/model/LibraryItem.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"
#include "pdftools/AccessibilityViewModel.h"
#include "pdftools/SecurityViewModel.h"
#include "platform/pdf/PDFDocument.h"
#include "quiz/QuizCardService.h"
#include "quiz/QuizCardsViewModel.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentSubModels.h"
#include "viewer/PageImageCache.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/ViewerViewModel.h"
#include "ui/FullScreenWindow.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// The file name of a file URL, with or without its extension.
QString fileTitle(const QUrl &url, bool withExtension)
{
    // A remote address has no local file, so its path part gives the name: a path of
    // /docs/report.html reads as "report" without the extension.
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    if (path.isEmpty())
        return QStringLiteral("Untitled");
    const QFileInfo info(path);
    // completeBaseName() drops only the last suffix, so "notes.v2.md" becomes "notes.v2".
    return withExtension ? info.fileName() : info.completeBaseName();
}

} // namespace

DocumentViewModel::DocumentViewModel(ContentType contentType, QObject *parent)
    : DocumentToolHost(parent), m_contentType(contentType), m_state(new DocumentState(this))
{
    connect(m_state, &DocumentState::changed, this, &DocumentViewModel::changed);
}

DocumentViewModel::DocumentViewModel(VeskloreDocument *document, QObject *parent)
    : DocumentViewModel(ContentType::pdf, parent)
{
    m_document = document;
    seedPDFViewSettings();
}

DocumentViewModel::DocumentViewModel(std::shared_ptr<HTMLDocument> html, QObject *parent)
    : DocumentViewModel(ContentType::html, parent)
{
    m_html = std::move(html);
    m_state->setSidebarVisible(false);
}

DocumentViewModel::DocumentViewModel(std::shared_ptr<MediaDocument> media, QObject *parent)
    : DocumentViewModel(ContentType::link, parent)
{
    m_media = std::move(media);
    m_state->setSidebarVisible(false);
}

DocumentViewModel::DocumentViewModel(std::shared_ptr<MarkdownDocument> markdown, QObject *parent)
    : DocumentViewModel(ContentType::markdown, parent)
{
    m_markdown = std::move(markdown);
    m_state->setSidebarVisible(true);
}

DocumentViewModel::~DocumentViewModel() = default;

void DocumentViewModel::seedPDFViewSettings()
{
    const Preferences &preferences = Preferences::shared();
    // A stored value of the wrong type reads as the registered default.
    // Out-of-range values are mended here: an unknown display mode or a
    // zero, negative or endless zoom would reach the PDF view as such.
    const double zoom = preferences.doubleValue(prefkeys::defaultZoomLevel, 1.0);
    // An out-of-range zoom is replaced, not clamped: with a maximum of 10, a stored 12.0 opens the
    // tab at 1.0.
    m_state->setZoomLevel(std::isfinite(zoom) && zoom >= ViewerViewModel::minZoom && zoom <= ViewerViewModel::maxZoom
                              ? zoom
                              : 1.0);
    const qint64 mode = preferences.intValue(prefkeys::displayMode, 1);
    // The range is tested on the 64-bit value before the cast to the enum, so a large stored
    // number cannot wrap into a valid mode. A stored 7 gives single page continuous.
    m_state->setDisplayMode(mode >= 0 && mode <= 3 ? PDFDisplayMode(mode) : PDFDisplayMode::singlePageContinuous);
    m_state->setSidebarVisible(preferences.boolValue(prefkeys::showSidebar, true));
    m_state->setSidebarMode(fromRawValue<SidebarMode>(preferences.stringValue(prefkeys::sidebarMode))
                                .value_or(SidebarMode::thumbnails));
}

VeskloreDocument *DocumentViewModel::document() const
{
    // The cast from QObject holds because the PDF constructor is the only place that sets
    // m_document, and it takes a VeskloreDocument. The QPointer turns null when the document is
    // destroyed, and it stays null for the other kinds, so callers must test the result.
    return static_cast<VeskloreDocument *>(m_document.data());
}

void DocumentViewModel::setMarkdownContent(const QString &text) { assign(m_markdownContent, text); }
void DocumentViewModel::setLiveURL(const std::optional<QUrl> &url) { assign(m_liveURL, url); }
void DocumentViewModel::setDatabase(CatalogDatabase *database) { assign(m_database, database); }
void DocumentViewModel::setReferenceService(ReferenceService *service) { assign(m_referenceService, service); }
void DocumentViewModel::setLibraryStore(LibraryStore *store) { assign(m_libraryStore, store); }
AppStateLink *DocumentViewModel::appState() const { return m_appState.data(); }

void DocumentViewModel::setAppState(AppStateLink *state)
{
    // assign() deduces one type for the field and the value, which a QPointer and a raw pointer do
    // not share, so its compare-then-emit is written out here. If the application state is
    // destroyed, the pointer becomes null without a changed().
    if (m_appState.data() == state)
        return;
    m_appState = state;
    emit changed();
}

void DocumentViewModel::setItemStorageKey(const std::optional<QString> &key) { assign(m_itemStorageKey, key); }
void DocumentViewModel::setAttachmentId(const std::optional<QString> &id) { assign(m_attachmentId, id); }

QString DocumentViewModel::title() const
{
    switch (m_contentType) {
    case ContentType::pdf: {
        const VeskloreDocument *pdf = document();
        const std::optional<QString> path = pdf ? pdf->filePath() : std::nullopt;
        // The path is read on each call, so a document that gets a new path shows it at the next
        // read. No path and an empty path both count as untitled.
        return path && !path->isEmpty() ? QFileInfo(*path).fileName() : QStringLiteral("Untitled");
    }
    case ContentType::html:
        return m_html ? fileTitle(m_html->htmlURL(), false) : QStringLiteral("Untitled");
    case ContentType::markdown:
        return m_markdown ? fileTitle(m_markdown->fileURL(), false) : QStringLiteral("Untitled");
    case ContentType::link:
        return m_media ? m_media->metadata().title : QStringLiteral("Untitled");
    case ContentType::audio:
        break;
    }
    return QStringLiteral("Untitled");
}

std::shared_ptr<pdf::PDFDocument> DocumentViewModel::toolPDFDocument() const
{
    if (m_contentType != ContentType::pdf)
        return nullptr;
    const VeskloreDocument *pdf = document();
    return pdf ? pdf->pdfDocument() : nullptr;
}

void DocumentViewModel::markDocumentEdited()
{
    // Tabs of other kinds have no VeskloreDocument, so the call does nothing for them.
    if (VeskloreDocument *pdf = document())
        pdf->setDocumentEdited(true);
}

void DocumentViewModel::showToolError(const QString &message)
{
    // The text goes in before the flag: each setter may emit changed(), and a view that reacts to
    // the raised flag must already find the message.
    m_state->setErrorMessage(message);
    m_state->setShowError(true);
}

int DocumentViewModel::pageCount() const
{
    // With a count of 1, the last page of a web, media or Markdown tab is index 0.
    if (m_contentType != ContentType::pdf)
        return 1;
    const VeskloreDocument *pdf = document();
    return pdf && pdf->pdfDocument() ? pdf->pdfDocument()->pageCount() : 0;
}

bool DocumentViewModel::hasDocument() const
{
    switch (m_contentType) {
    // A PDF tab needs the loaded PDF as well as the document object; the other kinds need only
    // their content object.
    case ContentType::pdf: return document() && document()->pdfDocument();
    case ContentType::html: return bool(m_html);
    case ContentType::markdown: return bool(m_markdown);
    case ContentType::link: return bool(m_media);
    case ContentType::audio: break;
    }
    return false;
}

std::optional<LibraryItem> DocumentViewModel::libraryItem() const
{
    if (!m_itemStorageKey || !m_libraryStore)
        return std::nullopt;
    return m_libraryStore->itemByStorageKey(*m_itemStorageKey);
}

std::optional<QString> DocumentViewModel::itemStorageFolder() const
{
    if (!m_itemStorageKey)
        return std::nullopt;
    // A static call on the key alone, so the folder can be had without a database set.
    return CatalogDatabase::checkedStorageDirectory(*m_itemStorageKey);
}

// Returns the slot's sub-model, calling `make` only while the slot is null. The slot is still null
// while `make` runs, so a maker must not call the accessor it is serving: that would start a
// second one.
template<typename T, typename Make> T *DocumentViewModel::made(T *&slot, Make make)
{
    if (slot)
        return slot;
    slot = make();
    // Emitted after the slot is filled, so a listener that calls the same accessor gets this
    // object instead of making another. A null result emits nothing and leaves the slot empty, so
    // the next call asks again and picks up a maker installed in between.
    if (slot)
        emit changed(); // views that read the slot refresh
    return slot;
}

ViewerViewModel *DocumentViewModel::viewer()
{
    return made(m_viewer, [this] { return new ViewerViewModel(this); });
}

AnnotationViewModel *DocumentViewModel::annotation()
{
    return made(m_annotation, [this] { return new AnnotationViewModel(this); });
}

QuizCardsViewModel *DocumentViewModel::quizCards()
{
    return made(m_quizCards, [this] {
        // The database and the storage key are read once, at the first call, so the creator should
        // hand in both before anything asks for the cards. Without a database the model gets an
        // empty service.
        std::optional<QuizCardService> service;
        if (m_database)
            service.emplace(*m_database);
        auto *cards = new QuizCardsViewModel(std::move(service), m_itemStorageKey, this);
        // A card asked to be regenerated becomes a request in this document's
        // chat, whose quiz tool then offers a new card.
        cards->onRegenerateRequest = [this](const QString &text) {
            // The sender is looked up at each request, not captured, so one installed after the
            // cards were made is still used. With none installed the callback returns false.
            const auto &send = documentSubModelMakers().sendChatMessage;
            return send && send(*this, text);
        };
        return cards;
    });
}

AccessibilityViewModel *DocumentViewModel::accessibility()
{
    return made(m_accessibility, [this] { return new AccessibilityViewModel(this); });
}

SecurityViewModel *DocumentViewModel::security()
{
    return made(m_security, [this] {
        auto *security = new SecurityViewModel(this);
        // The regions are read from the marks after the first page is shown.
        security->holdFirstRead(m_firstPagePending);
        // The security model is the context object, so the connection ends with it.
        connect(this, &DocumentViewModel::firstPagePendingChanged, security,
                [this, security] { security->holdFirstRead(m_firstPagePending); });
        // Marks move with their pages; the regions follow them.
        connect(this, &DocumentViewModel::pagesEdited, security, [security] { (void)security->followPageEdits(); });
        return security;
    });
}

PageImageCache *DocumentViewModel::pageImages()
{
    // Does not use made(), because that would emit changed().
    if (m_pageImages)
        return m_pageImages;
    m_pageImages = new PageImageCache(this);
    // The document's pages as they are now: replaced by a revert too.
    auto current = [this]() -> quint64 {
        // Evaluated at each notification, since the PDF behind the document may have been replaced
        // since the last one. 0 stands for no document.
        VeskloreDocument *document = this->document();
        return document ? m_pageImages->documentId(document->pdfDocument()) : 0;
    };
    // Connecting once is enough: the model's document is set in the constructor and never
    // exchanged.
    if (VeskloreDocument *document = this->document())
        connect(document, &VeskloreDocument::pagesChanged, m_pageImages, [this, current](const QList<int> &pages) {
            // Only the listed pages are passed on, and the set folds repeats: {3, 3, 5} becomes
            // {3, 5}.
            m_pageImages->pagesChanged(current(), std::set<int>(pages.begin(), pages.end()));
        });
    // pagesEdited() carries no page list, so the cache is told that the document as a whole
    // changed.
    connect(this, &DocumentViewModel::pagesEdited, m_pageImages,
            [this, current] { m_pageImages->documentChanged(current()); });
    return m_pageImages;
}

ChatViewModel *DocumentViewModel::chat()
{
    return made(m_chat, [this]() -> ChatViewModel * {
        // A reference into the installed set, read at call time; without a chat maker the accessor
        // returns null.
        const auto &make = documentSubModelMakers().chat;
        return make ? make(*this) : nullptr;
    });
}

NotesViewModel *DocumentViewModel::notes()
{
    return made(m_notes, [this]() -> NotesViewModel * {
        const auto &make = documentSubModelMakers().notes;
        return make ? make(*this) : nullptr;
    });
}

TranslationViewModel *DocumentViewModel::translation()
{
    return made(m_translation, [this]() -> TranslationViewModel * {
        const auto &make = documentSubModelMakers().translation;
        return make ? make(*this) : nullptr;
    });
}

VoiceViewModel *DocumentViewModel::voice()
{
    return made(m_voice, [this]() -> VoiceViewModel * {
        const auto &make = documentSubModelMakers().voice;
        return make ? make(*this) : nullptr;
    });
}

} // namespace vesk

// --- Actions ---------------------------------------------------------------------

namespace vesk {

namespace {

// Lists the actions that stay live while presenting; a new action is ignored there until it is
// added. Layout actions are left out because leaving the mode writes the saved layout back over
// theirs.
bool actsInPresentation(DocumentAction action)
{
    switch (action) {
    case DocumentAction::previousPage:
    case DocumentAction::nextPage:
    case DocumentAction::firstPage:
    case DocumentAction::lastPage:
    case DocumentAction::togglePresentationMode:
        return true;
    default:
        return false;
    }
}

} // namespace

FullScreenWindow *DocumentViewModel::fullScreenWindow() const
{
    // A window set here that has since been destroyed reads as null, and the application state's
    // window takes over.
    if (m_fullScreenWindow)
        return m_fullScreenWindow.data();
    AppStateLink *app = appState();
    return app ? app->fullScreenWindow() : nullptr;
}

// Emits no changed(). Entering and leaving presentation each look the window up, so replace it
// between presentations, not during one.
void DocumentViewModel::setFullScreenWindow(FullScreenWindow *window) { m_fullScreenWindow = window; }

void DocumentViewModel::handleAction(DocumentAction action)
{
    DocumentState *s = m_state;
    if (s->isPresentationMode() && !actsInPresentation(action))
        return;
    auto displayMode = [this](PDFDisplayMode mode) {
        // This is the path that stores the layout for later tabs. Presentation mode writes its
        // single page straight to the state, so the preference keeps the reader's own choice.
        viewer()->setDisplayMode(mode);
        // The next PDF tab opens with it; zooms are not remembered.
        Preferences::shared().setValue(prefkeys::displayMode, int(mode));
    };
    auto zoomBy = [this, s](double step) {
        // A step past either end lands on the bound, so zooming in at the maximum asks for the
        // maximum again.
        viewer()->setZoomLevel(std::clamp(s->zoomLevel() + step, ViewerViewModel::minZoom, ViewerViewModel::maxZoom));
    };
    switch (action) {
    case DocumentAction::toggleSidebar:
        // Zen mode keeps the panels hidden, so both panel toggles are ignored while it is on.
        if (!s->isZenMode())
            s->setSidebarVisible(!s->isSidebarVisible());
        break;
    case DocumentAction::toggleInspector:
        // Reopening shows the chat, whichever panel was closed before. The explicit std::optional
        // gives both branches a common type, which std::nullopt and a bare enum value lack.
        if (!s->isZenMode())
            s->setRightPanelMode(s->rightPanelMode() ? std::nullopt : std::optional(RightPanelMode::aiChat));
        break;
    case DocumentAction::zoomIn: zoomBy(ViewerViewModel::zoomStep); break;
    case DocumentAction::zoomOut: zoomBy(-ViewerViewModel::zoomStep); break;
    case DocumentAction::zoomToFit:
        // The PDF view answers with the zoom that fits the page in it.
        s->requestZoomToFit();
        break;
    case DocumentAction::displaySingle: displayMode(PDFDisplayMode::singlePage); break;
    case DocumentAction::displaySingleContinuous: displayMode(PDFDisplayMode::singlePageContinuous); break;
    case DocumentAction::displayTwoUp: displayMode(PDFDisplayMode::twoUp); break;
    case DocumentAction::displayTwoUpContinuous: displayMode(PDFDisplayMode::twoUpContinuous); break;
    case DocumentAction::find:
        // Also in zen mode: finding needs the sidebar.
        s->setSidebarMode(SidebarMode::search);
        // Comes after the mode, so a hidden sidebar appears with the search panel already chosen.
        s->setSidebarVisible(true);
        break;
    case DocumentAction::accessibilityCheck:
        // The check is a coroutine that is not awaited here, so the action returns without its
        // result. The model is the context of the empty callback.
        if (AccessibilityViewModel *model = accessibility())
            QCoro::connect(model->runCheck(), model, [] {});
        break;
    case DocumentAction::rotateRight: (void)rotate(90); break;
    case DocumentAction::rotateLeft: (void)rotate(-90); break;
    case DocumentAction::exportImages: break; // the root view opens the export sheet
    case DocumentAction::snapshot: s->setEditorMode(EditorMode::snapshot); break;
    case DocumentAction::navigateBack: viewer()->navigateBack(); break;
    // The neighbouring index is passed on without a range check: on page 0 this asks for -1, and
    // nextPage on the last page asks for pageCount().
    case DocumentAction::previousPage: viewer()->goToPage(s->currentPageIndex() - 1); break;
    case DocumentAction::nextPage: viewer()->goToPage(s->currentPageIndex() + 1); break;
    case DocumentAction::firstPage: viewer()->goToPage(0); break;
    // Page indexes start at 0, so a PDF of 12 pages goes to index 11.
    case DocumentAction::lastPage: viewer()->goToPage(pageCount() - 1); break;
    case DocumentAction::toggleZenMode:
        s->setZenMode(!s->isZenMode());
        // Only entering zen mode touches the panels; leaving it does not bring them back.
        if (s->isZenMode()) {
            s->setSidebarVisible(false);
            s->setRightPanelMode(std::nullopt);
        }
        break;
    case DocumentAction::togglePresentationMode:
        if (s->isPresentationMode())
            exitPresentationMode();
        else
            enterPresentationMode();
        break;
    }
}

// The checks run from the document to the page: loaded, unlocked, not being saved, index in range.
// Nothing is changed until setPageRotation(), and the edited mark and the signal follow only when
// it succeeds.
bool DocumentViewModel::rotate(int degrees)
{
    VeskloreDocument *doc = document();
    const std::shared_ptr<pdf::PDFDocument> pdf = doc ? doc->pdfDocument() : nullptr;
    if (!pdf)
        return false;
    if (pdf->isLocked()) {
        emit editFailed(pdf::PDFError::textFor(pdf::PDFErrorCode::locked));
        return false;
    }
    // The turn waits for a save that has the document, then happens.
    if (doc->isSaving()) {
        // True here means the turn was accepted, not made. The later call starts from the top, so
        // the lock and the current page are read anew, and a refusal can then show only through
        // editFailed().
        doc->whenEditable(this, [this, degrees] { (void)rotate(degrees); });
        return true;
    }
    const int index = m_state->currentPageIndex();
    if (index < 0 || index >= pdf->pageCount())
        return false;
    try {
        const auto page = pdf->page(index);
        if (!page)
            return false;
        // The remainder keeps its sign in C++, so 360 is added before the second one. From 0 by
        // -90: -90, then 270. From 270 by 90: 0, then 360, then 0.
        const int turned = ((page->rotation() + degrees) % 360 + 360) % 360;
        // May throw a PDFError, which is caught below so that the caller gets false and the
        // message instead.
        pdf->setPageRotation(index, turned);
    } catch (const pdf::PDFError &error) {
        emit editFailed(error.userMessage());
        return false;
    }
    // Marked before the signal, so listeners that re-read the pages find the document already
    // edited.
    doc->setDocumentEdited(true);
    emit pagesEdited();
    return true;
}

void DocumentViewModel::enterPresentationMode()
{
    // Entering twice must be refused: a second pass would save the presentation's own layout over
    // the reader's, and leaving could not restore it.
    VeskloreDocument *doc = document();
    if (m_contentType != ContentType::pdf || !doc || !doc->pdfDocument() || m_state->isPresentationMode())
        return;
    FullScreenWindow *window = fullScreenWindow();
    // Without a window this is false, and the presentation runs inside the tab with only the
    // layout changed.
    const bool wasFullScreen = window && window->isFullScreen();
    DocumentState *s = m_state;
    // Taken before the setters below overwrite these values. The initialisers are positional and
    // must keep the order of the struct's fields; swapped bools would still compile.
    s->setPresentationSavedState(PresentationSavedState{s->isSidebarVisible(), s->rightPanelMode(), s->isZenMode(),
                                                        s->displayMode(), s->editorMode(), wasFullScreen});
    s->setSidebarVisible(false);
    s->setRightPanelMode(std::nullopt);
    s->setZenMode(false);
    s->setEditorMode(EditorMode::viewer);
    s->setDisplayMode(PDFDisplayMode::singlePage);
    // Set last, so a listener that sees presentation mode on finds the layout already in place.
    s->setPresentationMode(true);
    if (!window)
        return;
    // Leaving full screen by any means (the window manager, a shortcut)
    // ends the presentation.
    m_fullScreenWatch = connect(window, &FullScreenWindow::fullScreenChanged, this, [this](bool fullScreen) {
        // The report that full screen has begun passes through here without effect; only a report
        // of its end acts.
        if (!fullScreen && m_state->isPresentationMode())
            exitPresentationMode();
    });
    // The watch is connected before this request, so an end of full screen is noticed from the
    // start.
    if (!wasFullScreen)
        window->enterFullScreen();
}

// Reached from the toggle action and from the full-screen watch. If there was no window on
// entering, the watch is an empty connection, and disconnecting it does nothing.
void DocumentViewModel::exitPresentationMode()
{
    // First, so the window leaving full screen below does not end the
    // mode a second time.
    disconnect(m_fullScreenWatch);
    DocumentState *s = m_state;
    s->setPresentationMode(false);
    // A copy, because the state's own value is cleared at the end.
    const std::optional<PresentationSavedState> saved = s->presentationSavedState();
    // Nothing is saved when the mode was not on, so a stray call leaves the layout alone.
    if (!saved)
        return;
    s->setSidebarVisible(saved->isSidebarVisible);
    s->setRightPanelMode(saved->rightPanelMode);
    // Sets only the flag and hides nothing, so panels that were open in zen mode, as after a find,
    // come back open.
    s->setZenMode(saved->isZenMode);
    s->setDisplayMode(saved->displayMode);
    s->setEditorMode(saved->editorMode);
    FullScreenWindow *window = fullScreenWindow();
    // Full screen is undone only if it was not on at entry. When the reader has already left it,
    // isFullScreen() is false and no second request is made.
    if (!saved->wasAlreadyFullScreen && window && window->isFullScreen())
        window->leaveFullScreen();
    s->setPresentationSavedState(std::nullopt);
}

} // namespace vesk

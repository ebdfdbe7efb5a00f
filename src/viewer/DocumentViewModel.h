#pragma once

// The model of one open document tab: its content object and kind, its
// view state, the library services its creator hands in, and the
// sub-models made on first use. Every view of the tab reads and changes the
// tab through it.
//
// Content: a PDF tab holds its VeskloreDocument weakly (the document owns
// this model too); web, media and Markdown tabs hold their document
// strongly. The application state is held weakly; the catalogue, reference
// service and library store are borrowed (they outlive the tabs).
//
// Sub-models: each is made on its first read and kept for the life of the
// model (a QObject child; the notes model is shared with the library
// inspector and held through a child); each holds this model weakly. Chat, notes,
// read-aloud and translation come from the makers the
// application installs (DocumentSubModels.h); the viewer, annotation,
// quiz-card, accessibility and security models are made here. A sub-model is made also while the
// database or storage key is missing; it then has no service or no key.
//
// Observation: changed() follows every stored property that takes a new
// value (an equal value is stored silently) and every sub-model made.
//
// Main thread only. Nothing here throws or fails: missing pieces read as
// "Untitled", 0 pages, no document, no library item.

#include "ui/AppStateLink.h"
#include "ui/DocumentAction.h"
#include "library/model/LibraryEnums.h"
#include "pdftools/DocumentToolHost.h"
#include "viewer/DocumentState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace vesk {

class AccessibilityViewModel;
class AnnotationViewModel;
class CatalogDatabase;
class ChatViewModel;
class ConvertViewModel;
class FullScreenWindow;
class HTMLDocument;
class LibraryStore;
class MarkdownDocument;
class MediaDocument;
class NotesViewModel;
class PageImageCache;
class QuizCardsViewModel;
class ReferenceService;
class SecurityViewModel;
class TranslationViewModel;
class VeskloreDocument;
class ViewerViewModel;
class VoiceViewModel;
struct LibraryItem;

// The tab is the PDF tools' host: they read its PDF, page count and title.
class DocumentViewModel final : public DocumentToolHost
{
    Q_OBJECT
public:
    // A PDF tab's model over its document (held weakly). Seeds the view
    // state from the settings "defaultZoomLevel", "displayMode",
    // "showSidebar" and "sidebarMode"; a display mode outside 0-3 reads as
    // single page continuous, a zoom that is not a finite number in
    // 0.1-10 as 1.0, an unknown sidebar mode as thumbnails.
    explicit DocumentViewModel(VeskloreDocument *document, QObject *parent = nullptr);
    // A web tab's model; the left sidebar starts hidden.
    explicit DocumentViewModel(std::shared_ptr<HTMLDocument> html, QObject *parent = nullptr);
    // A media tab's model (content type link); the left sidebar starts hidden.
    explicit DocumentViewModel(std::shared_ptr<MediaDocument> media, QObject *parent = nullptr);
    // A Markdown tab's model; the left sidebar starts shown.
    explicit DocumentViewModel(std::shared_ptr<MarkdownDocument> markdown, QObject *parent = nullptr);
    // A model of a kind without a content object (placeholder tabs in the
    // shell's views and their tests).
    explicit DocumentViewModel(ContentType contentType, QObject *parent = nullptr);
    ~DocumentViewModel() override;

    // --- Content ---------------------------------------------------------------
    [[nodiscard]] VeskloreDocument *document() const;
    [[nodiscard]] const std::shared_ptr<HTMLDocument> &html() const { return m_html; }
    [[nodiscard]] const std::shared_ptr<MediaDocument> &mediaDocument() const { return m_media; }
    [[nodiscard]] const std::shared_ptr<MarkdownDocument> &markdownDocument() const { return m_markdown; }
    [[nodiscard]] ContentType contentType() const { return m_contentType; }
    [[nodiscard]] DocumentState *state() const { return m_state; }

    // The Markdown text shown or edited; filled by the Markdown viewer.
    [[nodiscard]] const QString &markdownContent() const { return m_markdownContent; }
    void setMarkdownContent(const QString &text);
    // The live web address of a link or web tab.
    [[nodiscard]] const std::optional<QUrl> &liveURL() const { return m_liveURL; }
    void setLiveURL(const std::optional<QUrl> &url);

    // --- Links the creator hands in ---------------------------------------------
    [[nodiscard]] CatalogDatabase *database() const { return m_database; }
    void setDatabase(CatalogDatabase *database);
    [[nodiscard]] ReferenceService *referenceService() const { return m_referenceService; }
    void setReferenceService(ReferenceService *service);
    [[nodiscard]] LibraryStore *libraryStore() const { return m_libraryStore; }
    void setLibraryStore(LibraryStore *store);
    [[nodiscard]] AppStateLink *appState() const;
    void setAppState(AppStateLink *state);
    // The library item's 8-character storage key; none outside the library.
    [[nodiscard]] const std::optional<QString> &itemStorageKey() const { return m_itemStorageKey; }
    void setItemStorageKey(const std::optional<QString> &key);
    // The shown attachment's id as UUID text.
    [[nodiscard]] const std::optional<QString> &attachmentId() const { return m_attachmentId; }
    void setAttachmentId(const std::optional<QString> &id);

    // --- Computed ----------------------------------------------------------------
    // PDF: the file's name with its extension; web and Markdown: the file's
    // name without it; link: the media title as it stands (also empty);
    // "Untitled" when the content object or its file is missing.
    [[nodiscard]] QString title() const override;
    // A PDF tab's page count (0 without a loaded PDF); 1 for other kinds.
    [[nodiscard]] int pageCount() const override;
    // A PDF tab's loaded PDF; none for other kinds.
    [[nodiscard]] std::shared_ptr<pdf::PDFDocument> toolPDFDocument() const override;
    // Marks the PDF tab's document edited.
    void markDocumentEdited() override;
    // Sets the state's error message and raises its alert.
    void showToolError(const QString &message) override;
    // Emits pagesEdited.
    void documentPagesChanged() override { emit pagesEdited(); }
    // While the tab's PDF view waits for its first page to be painted
    // whole: work that would compete with that page for the workers (the
    // thumbnails) waits too. Set and cleared by the view's host.
    [[nodiscard]] bool firstPagePending() const { return m_firstPagePending; }
    void setFirstPagePending(bool pending)
    {
        if (pending == m_firstPagePending)
            return;
        m_firstPagePending = pending;
        emit firstPagePendingChanged();
    }
    [[nodiscard]] bool hasDocument() const;
    // The item with the storage key, read afresh from the store; none
    // without a key or a store.
    [[nodiscard]] std::optional<LibraryItem> libraryItem() const;
    // The item's storage folder (checked key); none without a key.
    [[nodiscard]] std::optional<QString> itemStorageFolder() const;

    // --- Sub-models (made on first read, then kept) --------------------------------
    [[nodiscard]] ViewerViewModel *viewer();
    [[nodiscard]] AnnotationViewModel *annotation();
    [[nodiscard]] QuizCardsViewModel *quizCards();
    // The quiz cards if something has asked for them; nothing is read here.
    [[nodiscard]] QuizCardsViewModel *madeQuizCards() const { return m_quizCards; }
    [[nodiscard]] AccessibilityViewModel *accessibility();
    [[nodiscard]] SecurityViewModel *security();
    [[nodiscard]] ChatViewModel *chat();
    [[nodiscard]] NotesViewModel *notes();
    [[nodiscard]] TranslationViewModel *translation();
    [[nodiscard]] VoiceViewModel *voice();
    // The rendered pages of the tab, its page tiles and thumbnails, under
    // one budget. Made on first read without a changed(): no view shows it.
    // A mark edited on some pages and pages turned, moved or removed
    // invalidate it here, once for every view of the tab.
    [[nodiscard]] PageImageCache *pageImages();

    // --- Actions -------------------------------------------------------------------
    // Performs one document action on this tab. In presentation mode only
    // the page moves and the presentation toggle act.
    void handleAction(DocumentAction action);
    // Turns the current PDF page by `degrees` (a multiple of 90), kept
    // within 0-270, and marks the document edited. False, with
    // editFailed() and nothing changed, on a read-only or locked PDF;
    // false without a loaded PDF.
    bool rotate(int degrees);
    // Saves the panel layout, shows one page at a time and asks the window
    // for full screen (unless it already is). PDF tabs only. Leaving full
    // screen by any means ends the mode.
    void enterPresentationMode();
    // Restores the saved layout; the window leaves full screen only when
    // it was not full screen before.
    void exitPresentationMode();
    // The window presentation uses: the one set here, else the application
    // state's.
    [[nodiscard]] FullScreenWindow *fullScreenWindow() const;
    void setFullScreenWindow(FullScreenWindow *window);

signals:
    void changed();
    // A document edit asked for could not be made; the text says why.
    void editFailed(const QString &message);
    // Pages of the PDF changed (rotation): views re-read them.
    void pagesEdited();
    void firstPagePendingChanged();

private:
    void seedPDFViewSettings();
    template<typename T> void assign(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }
    template<typename T, typename Make> T *made(T *&slot, Make make);

    QPointer<QObject> m_document; // a VeskloreDocument
    bool m_firstPagePending = false;
    QPointer<FullScreenWindow> m_fullScreenWindow;
    QMetaObject::Connection m_fullScreenWatch; // while presenting
    std::shared_ptr<HTMLDocument> m_html;
    std::shared_ptr<MediaDocument> m_media;
    std::shared_ptr<MarkdownDocument> m_markdown;
    QString m_markdownContent;
    std::optional<QUrl> m_liveURL;
    ContentType m_contentType;
    DocumentState *m_state;
    CatalogDatabase *m_database = nullptr;
    ReferenceService *m_referenceService = nullptr;
    LibraryStore *m_libraryStore = nullptr;
    QPointer<AppStateLink> m_appState;

    ViewerViewModel *m_viewer = nullptr;
    AnnotationViewModel *m_annotation = nullptr;
    AccessibilityViewModel *m_accessibility = nullptr;
    SecurityViewModel *m_security = nullptr;
    ChatViewModel *m_chat = nullptr;
    NotesViewModel *m_notes = nullptr;
    VoiceViewModel *m_voice = nullptr;
    TranslationViewModel *m_translation = nullptr;
    QuizCardsViewModel *m_quizCards = nullptr;
    PageImageCache *m_pageImages = nullptr;
    // The conversion tools' state: a slot nothing fills or reads yet.
    ConvertViewModel *m_convert = nullptr;

    std::optional<QString> m_itemStorageKey;
    std::optional<QString> m_attachmentId;
};

} // namespace vesk

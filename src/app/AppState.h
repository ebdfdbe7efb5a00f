#pragma once

// The one application-wide state: the library services, the open tabs and
// the tab in front (none: the library), the quiz review, the import notice,
// the sheet requests, the 30-second autosave and the background index task.
//
// Life: made bare (views and their tests use it so); startServices() then
// builds, in this order, the cover service, the catalogue (a failure throws
// and nothing after it runs), the library store, the reference service, the
// import service without an index, the autosave timer, the background
// index task and the observer of the index-rebuild notice.
//
// Background index task: opens "search.sqlite" on a worker thread, then on
// the main thread installs the new index service here, in the import
// service and in the library store (that order), then indexes what is not
// indexed yet. A rebuild notice cancels the running pass and starts a new
// task; whichever task installs last stays installed.
//
// Opening documents (DocumentOpening.cpp): files from disk by their
// extension and library items by their primary attachment, into tabs of
// the right kind; failures are shown through presentAlert and logged in
// "open", and leave the open tabs as they were.
//
// Main thread only; every setter notifies only when the value changes,
// except tabsChanged (every insertion and removal), quizReviewChanged and
// ftsIndexServiceChanged and libraryChatVMChanged (every assignment).

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

#include "app/DocumentTab.h"
#include "app/LibraryServices.h"
#include "ui/LibraryWindowLink.h"
#include "ui/FullScreenWindow.h"
#include "ui/ViewEnumerations.h"
#include "library/fulltext/IndexCancellation.h"

class QTimer;

namespace vesk {

class CatalogDatabase;
class ChatViewModel;
class VeskError;
struct LibraryItem;
class FTSIndexService;
class QuizCardsViewModel;
class ReferenceService;

// The running quiz review, shown as a tab of its own.
struct QuizReviewSession
{
    QUuid tabID;
    std::optional<QUuid> returnTabID;
    QPointer<QuizCardsViewModel> quizCardsVM;
    bool operator==(const QuizReviewSession &) const = default;
};

// The answer to the save prompt of an edited PDF tab.
enum class SavePromptChoice { save, dontSave, cancel };

// The prompt's texts, in the order the alert shows them.
struct SavePromptTexts
{
    QString message;          // Do you want to save changes to "<title>"?
    QString informativeText;  // Your changes will be lost if you don't save them.
    QStringList buttons;      // Save, Don't Save, Cancel (the first is the default)
};
[[nodiscard]] SavePromptTexts savePromptTexts(const QString &tabTitle);

// A one-button alert of the shell, with its exact texts.
enum class AlertStyle { warning, informational, critical };
struct ShellAlert
{
    AlertStyle style = AlertStyle::warning;
    QString title;
    QString informativeText;
    QStringList buttons{QStringLiteral("OK")};
    bool operator==(const ShellAlert &) const = default;
};
// The alert for an error: its text as the title, the file or item it is
// about as the informative text.
[[nodiscard]] ShellAlert alertForError(const VeskError &error, const QString &subject);

class AppState final : public LibraryWindowLink
{
    Q_OBJECT
public:
    explicit AppState(QObject *parent = nullptr);
    ~AppState() override;

    // Replacements for the service stand-ins (tests, and the adapters over
    // the real store and import pipeline).
    struct Services
    {
        std::unique_ptr<LibraryStoreLink> libraryStore;
        std::unique_ptr<ImportServiceLink> importService;
    };
    static constexpr int kAutosaveIntervalMs = 30'000;

    // Builds the services in their order (see above). Blocks on opening
    // the catalogue; throws its error, after which nothing else is built.
    void startServices(Services services = {});
    // The steps startServices ran, by name, in order.
    [[nodiscard]] const QStringList &startupSteps() const { return m_startupSteps; }

    [[nodiscard]] CatalogDatabase *catalog() const { return m_catalog.get(); }
    [[nodiscard]] LibraryStoreLink *libraryStore() const { return m_libraryStore.get(); }
    [[nodiscard]] ImportServiceLink *importService() const { return m_importService.get(); }
    [[nodiscard]] ReferenceService *referenceService() const override { return m_referenceService.get(); }
    [[nodiscard]] bool hasLibraryStoreLink() const override { return m_libraryStore != nullptr; }
    // Imports over the store link and import service (AppBrowserImports).
    [[nodiscard]] std::unique_ptr<BrowserImports> makeLibraryImports() override;
    [[nodiscard]] std::shared_ptr<LibraryCoverService> coverService() const override { return m_coverService; }
    [[nodiscard]] FTSIndexService *ftsIndexService() const override { return m_ftsIndexService.get(); }
    // The real store behind the store link; none for a link over no store.
    [[nodiscard]] LibraryStore *libraryItemStore() const override;
    [[nodiscard]] QTimer *autosaveTimer() const { return m_autosaveTimer; }
    // Identifies the background index task referenced now (0: none); a
    // restart makes a new one.
    [[nodiscard]] quint64 backgroundIndexTask() const { return m_indexTask; }
    // Whether that task has finished (opened or failed, then indexed).
    [[nodiscard]] bool isBackgroundIndexTaskDone() const { return m_indexTaskDone; }

    // Cancels the running pass and starts a new open-and-index task.
    void restartBackgroundIndexing();
    // Autosaves every PDF tab with unautosaved changes; other kinds are not
    // touched. Run by the timer; failures leave the tab edited. Does nothing
    // while the "autoSave" setting is off.
    void autosaveEditedDocuments();

    // Stops what writes into the data folder by path while a restore
    // replaces it: the autosave timer, the index pass (and its restarts)
    // and the writers added below (the clipper server). Restarting brings
    // back what was running. Both do nothing when already so.
    void stopDataFolderWriters();
    void restartDataFolderWriters();
    [[nodiscard]] bool areDataFolderWritersStopped() const { return m_writersStopped; }
    // A writer of another owner; dropped when `owner` goes.
    void addDataFolderWriter(QObject *owner, std::function<void()> stop, std::function<void()> start);

    // --- Opening documents (each returns the tab opened or brought to the
    // front; none after a failure, which it has reported itself) --------
    // A file chosen by the user, by its extension in any case: "html" and
    // "htm" to openHTMLFile, "md" and "markdown" to openMarkdownFile, any
    // other to the PDF road, which imports the file once it has read as a
    // PDF and shows the library's copy. `failure` gets the error's text.
    DocumentTab *openDocument(const QString &path, std::optional<QString> *failure = nullptr);
    // Imports the page (every call opens a new tab).
    DocumentTab *openHTMLFile(const QString &path, std::optional<QString> *failure = nullptr);
    // Opens the file where it is, outside the library.
    DocumentTab *openMarkdownFile(const QString &path, std::optional<QString> *failure = nullptr);
    // Marks the item opened, then opens it by its primary attachment's
    // kind (none or PDF, web page, Markdown, media; audio opens nothing).
    DocumentTab *openLibraryItem(const LibraryItem &item) override;
    DocumentTab *openPDFItem(const LibraryItem &item);
    DocumentTab *openWebPageItem(const LibraryItem &item);
    DocumentTab *openMarkdownItem(const LibraryItem &item);
    DocumentTab *openMediaItem(const LibraryItem &item);
    // Shows the opening operations' alerts (the views install a modal
    // alert); without one they are not shown.
    std::function<void(const ShellAlert &)> presentAlert;

    [[nodiscard]] const QList<DocumentTab *> &openTabs() const { return m_tabs; }
    // The tabs and the tab in front as the feature areas read them.
    [[nodiscard]] QList<OpenTabLink> openTabLinks() const override;
    [[nodiscard]] std::optional<OpenTabLink> activeTabLink() const override;
    // Takes ownership, appends the tab and makes it active.
    void addTab(DocumentTab *tab);
    [[nodiscard]] DocumentTab *tab(const QUuid &id) const;

    [[nodiscard]] std::optional<QUuid> activeTabID() const { return m_activeTabID; }
    void setActiveTabID(std::optional<QUuid> id) override;
    // Selects an open tab or the quiz review tab and clears the window title;
    // any other id is ignored.
    void selectTab(const QUuid &id);
    // Document tabs in strip order, then the review tab while one runs.
    [[nodiscard]] QList<QUuid> allTabIDs() const;
    // Cycle the tab in front; nothing while the library is in front.
    void selectNextTab();
    void selectPreviousTab();
    // Closes a tab: the review tab ends the review; an edited PDF asks
    // first (Cancel, or a save that fails or is cancelled, keeps the tab
    // with its changes). When the closed tab was in front the leftmost tab
    // left (else the review, else the library) comes to the front. Returns
    // whether the tab closed.
    bool closeTab(const QUuid &id);

    // The save prompt (the views install a modal alert) and the save it
    // triggers (the views may ask for a file first). Without a prompt an
    // edited tab is kept; without a save hook the document saves in place.
    std::function<SavePromptChoice(const SavePromptTexts &)> savePrompt;
    std::function<bool(DocumentTab *)> saveDocument;
    // The document tab in front; none for the library or the quiz review.
    [[nodiscard]] DocumentTab *activeTab() const;
    [[nodiscard]] bool isLibraryActive() const override { return !m_activeTabID.has_value(); }

    [[nodiscard]] std::optional<QuizReviewSession> quizReviewSession() const { return m_quiz; }
    // Opens a review tab over the cards (a running review is replaced) and
    // starts the review on them.
    void startQuizReview(QuizCardsViewModel *cards = nullptr) override;
    // Clears the session and brings back the tab that was in front; the
    // library when that tab has been closed meanwhile.
    void endQuizReview();

    [[nodiscard]] std::optional<QString> importNotification() const { return m_importNotification; }
    void setImportNotification(std::optional<QString> text) override;

    [[nodiscard]] bool isLibrarySidebarVisible() const override { return m_librarySidebarVisible; }
    void setLibrarySidebarVisible(bool visible);
    [[nodiscard]] std::optional<LibraryDetailTab> libraryDetailTab() const override { return m_libraryDetailTab; }
    void setLibraryDetailTab(std::optional<LibraryDetailTab> tab) override;

    // The library store's selected collection (none: "All Items"); follows
    // the store's selection and its collection edits.
    [[nodiscard]] std::optional<CollectionLabel> selectedCollection() const { return m_selectedCollection; }
    void setSelectedCollection(std::optional<CollectionLabel> collection);

    // The library-wide chat, made on first use: item id "library", the
    // conversation service over the catalogue, this state as its parent.
    // Later calls return the same model.
    [[nodiscard]] ChatViewModel *ensureLibraryChatVM() override;
    [[nodiscard]] ChatViewModel *libraryChatVM() const { return m_libraryChatVM; }

    // Items selected in the library table.
    [[nodiscard]] const QSet<QUuid> &selectedLibraryItemIDs() const override { return m_selectedItems; }
    void setSelectedLibraryItemIDs(const QSet<QUuid> &ids) override;
    // Mirrors whether the settings window is open.
    [[nodiscard]] bool showSettings() const { return m_showSettings; }
    void setShowSettings(bool v);
    [[nodiscard]] bool showZoteroImport() const { return m_showZotero; }
    void setShowZoteroImport(bool v);
    [[nodiscard]] std::optional<QUrl> zoteroImportDataDir() const { return m_zoteroDir; }
    void setZoteroImportDataDir(std::optional<QUrl> v);
    [[nodiscard]] bool showBackupExport() const { return m_showExport; }
    void setShowBackupExport(bool v);
    [[nodiscard]] std::optional<QUrl> backupExportURL() const { return m_exportURL; }
    void setBackupExportURL(std::optional<QUrl> v);
    [[nodiscard]] bool showBackupRestore() const { return m_showRestore; }
    void setShowBackupRestore(bool v);
    [[nodiscard]] std::optional<QUrl> backupRestoreURL() const { return m_restoreURL; }
    void setBackupRestoreURL(std::optional<QUrl> v);

    // The main window; its title is cleared when a tab is selected. Held
    // weakly; any object with a "windowTitle" property serves.
    [[nodiscard]] QObject *window() const override { return m_window.data(); }
    void setWindow(QObject *window) { m_window = window; }
    [[nodiscard]] FullScreenWindow *fullScreenWindow() const override { return m_fullScreenWindow.data(); }
    void setFullScreenWindow(FullScreenWindow *window) { m_fullScreenWindow = window; }

signals:
    void tabsChanged();
    // activeTabChanged, libraryChanged and ftsIndexServiceChanged are the
    // library window link's.
    void quizReviewChanged();
    void importNotificationChanged();
    void sheetsChanged();
    // A tab's own content changed (title, edited state, view state).
    void tabContentChanged(DocumentTab *tab);
    void libraryChatVMChanged(); // every assignment

private:
    template<typename T, typename Signal> void assign(T &field, const T &value, Signal signal)
    {
        if (field == value)
            return;
        field = value;
        emit (this->*signal)();
    }
    void clearWindowTitle();
    void showAlert(const ShellAlert &alert) const;
    DocumentTab *openPDFFile(const QString &path, std::optional<QString> *failure);
    // The library services a tab's model reaches, before it has an item.
    void linkServices(DocumentViewModel *model);
    // The links every opened tab's model gets, in their order.
    void linkToLibrary(DocumentViewModel *model, const std::optional<QString> &storageKey,
                       const std::optional<QString> &attachmentId);
    // Registers a PDF with the document controller, appends and activates.
    void showOpenedTab(DocumentTab *tab);
    [[nodiscard]] DocumentTab *pdfTabShowing(const QString &path) const;
    [[nodiscard]] DocumentTab *tabWithStorageKey(const QString &storageKey) const;
    void installIndexService(quint64 task, std::shared_ptr<FTSIndexService> service);
    QCoro::Task<void> runBackgroundIndexing(quint64 task, IndexCancellation cancellation);

    QList<DocumentTab *> m_tabs;
    std::optional<QUuid> m_activeTabID;
    std::optional<QuizReviewSession> m_quiz;
    std::optional<QString> m_importNotification;
    bool m_librarySidebarVisible = true;
    std::optional<LibraryDetailTab> m_libraryDetailTab;
    std::optional<CollectionLabel> m_selectedCollection;
    QSet<QUuid> m_selectedItems;
    bool m_showSettings = false;
    bool m_showZotero = false, m_showExport = false, m_showRestore = false;
    std::optional<QUrl> m_zoteroDir, m_exportURL, m_restoreURL;
    QPointer<QObject> m_window;
    QPointer<FullScreenWindow> m_fullScreenWindow;
    ChatViewModel *m_libraryChatVM = nullptr;

    QStringList m_startupSteps;
    std::shared_ptr<LibraryCoverService> m_coverService;
    std::shared_ptr<CatalogDatabase> m_catalog; // shared with a running index pass
    QFuture<void> m_stagingRecovery; // what crashed imports staged, settled on a worker
    std::unique_ptr<LibraryStoreLink> m_libraryStore;
    std::unique_ptr<ReferenceService> m_referenceService;
    std::unique_ptr<ImportServiceLink> m_importService;
    std::shared_ptr<FTSIndexService> m_ftsIndexService;
    QTimer *m_autosaveTimer = nullptr;
    quint64 m_indexTask = 0;
    bool m_indexTaskDone = false;
    IndexCancellation m_indexCancellation;
    struct DataFolderWriter
    {
        QPointer<QObject> owner;
        std::function<void()> stop, start;
    };
    QList<DataFolderWriter> m_writers;
    bool m_writersStopped = false;
    bool m_autosaveWasActive = false;
};

} // namespace vesk

#include "app/AppState.h"

#include "app/AppBrowserImports.h"

#include "library/support/Preferences.h"

#include "chat/ChatViewModel.h"
#include "app/DocumentSubModelSetup.h"
#include "ui/DocumentAction.h"
#include "app/StoreLinks.h"
#include "app/TabSelection.h"
#include "viewer/VeskloreDocument.h"
#include "citations/ReferenceService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/FTSDatabase.h"
#include "library/fulltext/FTSIndexService.h"
#include "library/support/LogCategory.h"
#include "library/support/VeskloreError.h"
#include "platform/core/Error.h"
#include "platform/core/WorkerPool.h"
#include "quiz/QuizCardsViewModel.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QTimer>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {

SavePromptTexts savePromptTexts(const QString &tabTitle)
{
    return {QStringLiteral("Do you want to save changes to \"") + tabTitle + QStringLiteral("\"?"),
            QStringLiteral("Your changes will be lost if you don't save them."),
            {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")}};
}

AppState::AppState(QObject *parent) : LibraryWindowLink(parent)
{
    // Every tab model made from now on gets the sub-models of the areas
    // above the viewer.
    installDocumentSubModels();
}

AppState::~AppState()
{
    // The tabs borrow the services below; they go first.
    const QList<DocumentTab *> tabs = std::exchange(m_tabs, {});
    qDeleteAll(tabs);
    m_indexCancellation.cancel();
    if (m_autosaveTimer)
        m_autosaveTimer->stop();
    // It finds the data folder from HOME when it runs; never after this
    // state is gone (a test's home would be another's by then).
    m_stagingRecovery.waitForFinished();
}

void AppState::startServices(Services services)
{
    m_startupSteps.clear();
    m_coverService = std::make_shared<LibraryCoverService>(320);
    m_startupSteps << QStringLiteral("coverService");

    // throws: nothing below runs
    m_catalog = std::make_shared<CatalogDatabase>(CatalogDatabase::StagedFolders::leaveToCaller);
    // What a crashed import staged is settled on a worker: listing a large
    // library's storage folder would hold up the window. Imports of this
    // run hold their staging locks, so it never takes theirs.
    m_stagingRecovery = QtConcurrent::run(workerPool(), [catalog = m_catalog] { catalog->recoverStagedFolders(); });
    m_startupSteps << QStringLiteral("catalog");

    LibraryStoreAdapter *adapter = nullptr;
    if (services.libraryStore) {
        m_libraryStore = std::move(services.libraryStore);
    } else {
        auto made = std::make_unique<LibraryStoreAdapter>(*m_catalog, m_coverService);
        adapter = made.get();
        m_libraryStore = std::move(made);
    }
    m_libraryStore->setParent(this);
    connect(m_libraryStore.get(), &LibraryStoreLink::selectedCollectionChanged, this,
            [this] { setSelectedCollection(m_libraryStore->selectedCollectionLabel()); });
    setSelectedCollection(m_libraryStore->selectedCollectionLabel());
    m_startupSteps << QStringLiteral("libraryStore");

    m_referenceService = std::make_unique<ReferenceService>(m_catalog->dbQueue());
    m_startupSteps << QStringLiteral("referenceService");

    if (services.importService)
        m_importService = std::move(services.importService);
    else if (adapter)
        m_importService = std::make_unique<PipelineImportLink>(*adapter);
    else
        m_importService = std::make_unique<NoImportService>();
    m_startupSteps << QStringLiteral("importService");

    m_autosaveTimer = new QTimer(this);
    m_autosaveTimer->setInterval(kAutosaveIntervalMs);
    connect(m_autosaveTimer, &QTimer::timeout, this, &AppState::autosaveEditedDocuments);
    m_autosaveTimer->start();
    m_startupSteps << QStringLiteral("autosaveTimer");

    restartBackgroundIndexing();
    m_startupSteps << QStringLiteral("backgroundIndexing");

    connect(&DocumentNotifications::shared(), &DocumentNotifications::searchIndexRebuildRequested, this,
            &AppState::restartBackgroundIndexing, Qt::UniqueConnection);
    m_startupSteps << QStringLiteral("indexRebuildObserver");
}

void AppState::restartBackgroundIndexing()
{
    if (!m_catalog || m_writersStopped)
        return;
    m_indexCancellation.cancel();
    m_indexCancellation = IndexCancellation();
    const quint64 task = ++m_indexTask;
    m_indexTaskDone = false;
    // Eager coroutine: it runs to its first suspension now; the frame lives
    // until the pass ends. `this` is guarded inside by a QPointer.
    (void)runBackgroundIndexing(task, m_indexCancellation);
}

void AppState::stopDataFolderWriters()
{
    if (m_writersStopped)
        return;
    m_writersStopped = true;
    m_autosaveWasActive = m_autosaveTimer && m_autosaveTimer->isActive();
    if (m_autosaveTimer)
        m_autosaveTimer->stop();
    m_indexCancellation.cancel();
    for (const DataFolderWriter &writer : std::as_const(m_writers))
        if (writer.owner && writer.stop)
            writer.stop();
}

void AppState::restartDataFolderWriters()
{
    if (!m_writersStopped)
        return;
    m_writersStopped = false;
    if (m_autosaveWasActive && m_autosaveTimer)
        m_autosaveTimer->start();
    restartBackgroundIndexing();
    for (const DataFolderWriter &writer : std::as_const(m_writers))
        if (writer.owner && writer.start)
            writer.start();
}

void AppState::addDataFolderWriter(QObject *owner, std::function<void()> stop, std::function<void()> start)
{
    m_writers.removeIf([](const DataFolderWriter &writer) { return !writer.owner; });
    m_writers.append({owner, std::move(stop), std::move(start)});
}

QCoro::Task<void> AppState::runBackgroundIndexing(quint64 task, IndexCancellation cancellation)
{
    QPointer<AppState> self(this);
    // The pass reads the catalogue on worker threads; it keeps the catalogue
    // open even when the state goes away first.
    const std::shared_ptr<CatalogDatabase> catalog = m_catalog;

    struct Opened
    {
        std::shared_ptr<FTSDatabase> database;
        QString error;
    };
    // Awaited futures and tasks are held in named locals: GCC 12 destroys
    // temporaries of a co_await expression twice.
    QFuture<Opened> opening = QtConcurrent::run(workerPool(), []() -> Opened {
        try {
            return {std::make_shared<FTSDatabase>(), {}};
        } catch (const VeskError &error) {
            return {nullptr, error.userMessage()};
        } catch (const std::exception &error) {
            return {nullptr, QString::fromUtf8(error.what())};
        }
    });
    const Opened opened = co_await opening;
    if (!self)
        co_return;
    if (!opened.database) {
        logError(LogCategory::fts, QStringLiteral("Failed to initialize full-text index service: ") + opened.error);
        if (task == m_indexTask)
            m_indexTaskDone = true;
        co_return;
    }
    auto service = std::make_shared<FTSIndexService>(opened.database, catalog->dbQueue());
    installIndexService(task, service);
    logInfo(LogCategory::fts, QStringLiteral("Full-text index service initialized"));
    QCoro::Task<void> pass = service->indexAllInBackground(cancellation);
    co_await pass;
    if (self && task == self->m_indexTask)
        self->m_indexTaskDone = true;
}

void AppState::installIndexService(quint64, std::shared_ptr<FTSIndexService> service)
{
    // A cancelled task that reaches this point still installs its service:
    // the last one to arrive stays.
    m_ftsIndexService = service;
    emit ftsIndexServiceChanged();
    if (m_importService)
        m_importService->setFtsIndexService(service);
    if (m_libraryStore)
        m_libraryStore->setFtsIndexService(service);
}

void AppState::autosaveEditedDocuments()
{
    // "Auto-save documents" off: edits wait for the save prompt of
    // closing or quitting.
    if (!Preferences::shared().boolValue(prefkeys::autoSave, true))
        return;
    for (DocumentTab *tab : std::as_const(m_tabs)) {
        VeskloreDocument *document = tab->pdfDocument();
        // On a worker: the window keeps answering through the write.
        if (document && document->hasUnautosavedChanges())
            (void)document->autosaveInBackground();
    }
}

void AppState::addTab(DocumentTab *tab)
{
    if (!tab || m_tabs.contains(tab))
        return;
    tab->setParent(this);
    tab->viewModel()->setAppState(this);
    m_tabs.append(tab);
    connect(tab, &DocumentTab::changed, this, [this, tab] { emit tabContentChanged(tab); });
    // Active before the tab list is told: the window brings the new tab's
    // view to the front (and starts drawing its first page) before the tab
    // strip is rebuilt.
    const bool activeChanged = m_activeTabID != tab->id();
    m_activeTabID = tab->id();
    emit tabsChanged();
    if (activeChanged)
        emit activeTabChanged();
}

DocumentTab *AppState::tab(const QUuid &id) const
{
    for (DocumentTab *t : m_tabs)
        if (t->id() == id)
            return t;
    return nullptr;
}

void AppState::setActiveTabID(std::optional<QUuid> id)
{
    assign(m_activeTabID, id, &AppState::activeTabChanged);
}

void AppState::clearWindowTitle()
{
    if (m_window)
        m_window->setProperty("windowTitle", QString());
}

void AppState::selectTab(const QUuid &id)
{
    const bool isQuiz = m_quiz && m_quiz->tabID == id;
    if (!tab(id) && !isQuiz)
        return;
    setActiveTabID(id);
    clearWindowTitle();
}

QList<QUuid> AppState::allTabIDs() const
{
    QList<QUuid> ids;
    ids.reserve(m_tabs.size() + 1);
    for (const DocumentTab *t : m_tabs)
        ids.append(t->id());
    if (m_quiz)
        ids.append(m_quiz->tabID);
    return ids;
}

void AppState::selectNextTab()
{
    if (const auto next = cycledTabID(allTabIDs(), m_activeTabID, 1))
        selectTab(*next);
}

void AppState::selectPreviousTab()
{
    if (const auto previous = cycledTabID(allTabIDs(), m_activeTabID, -1))
        selectTab(*previous);
}

bool AppState::closeTab(const QUuid &id)
{
    if (m_quiz && m_quiz->tabID == id) {
        endQuizReview();
        return true;
    }
    DocumentTab *closing = tab(id);
    if (!closing)
        return false;

    VeskloreDocument *document = closing->pdfDocument();
    if (closing->content() == TabContentKind::pdf && closing->isDocumentEdited()) {
        const SavePromptChoice choice = savePrompt ? savePrompt(savePromptTexts(closing->title()))
                                                   : SavePromptChoice::cancel;
        if (choice == SavePromptChoice::cancel)
            return false;
        if (choice == SavePromptChoice::save) {
            bool saved = false;
            if (saveDocument) {
                saved = saveDocument(closing);
            } else if (document) {
                try {
                    document->save();
                    saved = true;
                } catch (const VeskError &error) {
                    logError(LogCategory::open, QStringLiteral("Save failed: ") + error.userMessage());
                }
            }
            // A save that failed or was cancelled keeps the tab and its
            // changes: closing now would lose them.
            if (!saved || closing->isDocumentEdited())
                return false;
        }
    }
    if (document)
        document->close();

    m_tabs.removeOne(closing);
    emit tabsChanged();
    setActiveTabID(frontAfterClose(allTabIDs(), m_activeTabID, id));
    clearWindowTitle();
    closing->deleteLater();
    return true;
}

DocumentTab *AppState::activeTab() const { return m_activeTabID ? tab(*m_activeTabID) : nullptr; }

namespace {
OpenTabLink openTabLinkOf(const DocumentTab &tab) { return OpenTabLink{tab.id(), tab.title(), tab.viewModel()}; }
} // namespace

QList<OpenTabLink> AppState::openTabLinks() const
{
    QList<OpenTabLink> links;
    links.reserve(m_tabs.size());
    for (const DocumentTab *tab : m_tabs)
        links.append(openTabLinkOf(*tab));
    return links;
}

std::optional<OpenTabLink> AppState::activeTabLink() const
{
    if (const DocumentTab *tab = activeTab())
        return openTabLinkOf(*tab);
    return std::nullopt;
}

std::unique_ptr<BrowserImports> AppState::makeLibraryImports() { return std::make_unique<AppBrowserImports>(this); }

LibraryStore *AppState::libraryItemStore() const { return m_libraryStore ? m_libraryStore->store() : nullptr; }

void AppState::startQuizReview(QuizCardsViewModel *cards)
{
    m_quiz = QuizReviewSession{QUuid::createUuid(), m_activeTabID, cards};
    emit quizReviewChanged();
    setActiveTabID(m_quiz->tabID);
    if (cards)
        cards->startReview();
}

void AppState::endQuizReview()
{
    const std::optional<QUuid> returnTab = m_quiz ? m_quiz->returnTabID : std::nullopt;
    // Closed by its tab's ×: the model leaves review mode too, or the
    // document would show a review screen with no way out.
    if (m_quiz && m_quiz->quizCardsVM && m_quiz->quizCardsVM->isReviewing())
        m_quiz->quizCardsVM->endReview();
    m_quiz.reset();
    emit quizReviewChanged();
    // A return tab closed meanwhile would leave nothing in front: show the
    // library instead.
    setActiveTabID(frontAfterReview(returnTab, allTabIDs()));
}

ChatViewModel *AppState::ensureLibraryChatVM()
{
    if (m_libraryChatVM)
        return m_libraryChatVM;
    ChatViewModel *chat = ChatViewModel::initForLibrary(this);
    chat->setAppState(this);
    chat->setItemId(QStringLiteral("library"));
    chat->setSessionService(ConversationService{m_catalog.get()});
    m_libraryChatVM = chat;
    emit libraryChatVMChanged();
    return chat;
}

void AppState::setImportNotification(std::optional<QString> text)
{
    assign(m_importNotification, text, &AppState::importNotificationChanged);
}

void AppState::setLibrarySidebarVisible(bool v) { assign(m_librarySidebarVisible, v, &AppState::libraryChanged); }
void AppState::setLibraryDetailTab(std::optional<LibraryDetailTab> v) { assign(m_libraryDetailTab, v, &AppState::libraryChanged); }
void AppState::setSelectedCollection(std::optional<CollectionLabel> v) { assign(m_selectedCollection, v, &AppState::libraryChanged); }
void AppState::setSelectedLibraryItemIDs(const QSet<QUuid> &ids)
{
    assign(m_selectedItems, ids, &AppState::libraryChanged);
}
void AppState::setShowSettings(bool v) { assign(m_showSettings, v, &AppState::sheetsChanged); }
void AppState::setShowZoteroImport(bool v) { assign(m_showZotero, v, &AppState::sheetsChanged); }
void AppState::setZoteroImportDataDir(std::optional<QUrl> v) { assign(m_zoteroDir, v, &AppState::sheetsChanged); }
void AppState::setShowBackupExport(bool v) { assign(m_showExport, v, &AppState::sheetsChanged); }
void AppState::setBackupExportURL(std::optional<QUrl> v) { assign(m_exportURL, v, &AppState::sheetsChanged); }
void AppState::setShowBackupRestore(bool v) { assign(m_showRestore, v, &AppState::sheetsChanged); }
void AppState::setBackupRestoreURL(std::optional<QUrl> v) { assign(m_restoreURL, v, &AppState::sheetsChanged); }

} // namespace vesk

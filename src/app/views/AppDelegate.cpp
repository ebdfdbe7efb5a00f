#include "app/views/AppDelegate.h"

#include "ui/controls/SharePicker.h"
#include "ui/DocumentAction.h"
#include "app/views/CommandDialogs.h"
#include "app/views/CommandPaletteController.h"
#include "app/views/MainMenu.h"

#include "VeskAI/ConfiguredProviderStore.h"
#include "VeskAI/LocalProviderStore.h"
#include "chat/views/AIChatView.h"
#include "VeskAI/SettingsStore.h"
#include "VeskAgent/skills/SkillPaths.h"
#include "VeskVoice/VoiceAgentLog.h"
#include "app/DesktopColorScheme.h"
#include "app/LibraryChangeNotice.h"
#include "app/StoreLinks.h"
#include "app/UpdateController.h"
#include "viewer/VeskloreDocument.h"
#include "ui/controls/AppStyle.h"
#include "app/views/DocumentPrinter.h"
#include "app/views/MainWindow.h"
#include "settings/AIProviderSettings.h"
#include "settings/views/AISettingsView.h"
#include "settings/views/SettingsPaneRegistry.h"
#include "notes/views/NoteSettingsView.h"
#include "quiz/views/QuizCardSettingsView.h"
#include "voice/views/AudioSettingsView.h"
#include "settings/views/SettingsWindow.h"
#include "settings/views/SkillManagementView.h"
#include "translation/views/TranslationSettingsView.h"
#include "search/views/WebSearchSettingsView.h"
#include "app/views/ShellDialogs.h"
#include "app/KeptEdits.h"
#include "backup/BackupService.h"
#include "import/views/HTMLSnapshotView.h"
#include "library/model/PDFCollection.h"
#include "library/store/LibraryStore.h"
#include "library/store/MigrationService.h"
#include "library/support/DataFolder.h"
#include "library/support/LogCategory.h"
#include "library/support/LogFileWriter.h"
#include "library/support/Preferences.h"
#include "platform/core/Error.h"
#include "platform/core/Text.h"
#include "platform/core/WorkerPool.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vesk {

namespace {

// The provider stores read and write their settings through Preferences.
class PreferencesSettingsStore final : public ai::SettingsStore
{
public:
    [[nodiscard]] QVariant value(const QString &key) const override
    {
        return Preferences::shared().hasStoredValue(key) ? Preferences::shared().value(key) : QVariant();
    }
    void setValue(const QString &key, const QVariant &value) override { Preferences::shared().setValue(key, value); }
};

PreferencesSettingsStore &preferencesSettingsStore()
{
    static PreferencesSettingsStore store;
    return store;
}

// The settings panes of the other areas, by tab. Tabs whose area has no
// page yet show the registry's placeholder.
void registerSettingsPanes()
{
    SettingsPaneRegistry &panes = SettingsPaneRegistry::shared();
    panes.registerPane(SettingsTab::webSearch, [](const SettingsPaneContext &, QWidget *parent) -> QWidget * {
        return new WebSearchSettingsView(parent);
    });
    panes.registerPane(SettingsTab::audio, [](const SettingsPaneContext &, QWidget *parent) -> QWidget * {
        return new AudioSettingsView(parent);
    });
    panes.registerPane(SettingsTab::extensionQuizCards, [](const SettingsPaneContext &, QWidget *parent) -> QWidget * {
        return new QuizCardSettingsView(parent);
    });
    panes.registerPane(SettingsTab::extensionNotes, [](const SettingsPaneContext &, QWidget *parent) -> QWidget * {
        return new NoteSettingsView(parent);
    });
    panes.registerPane(SettingsTab::skills, [](const SettingsPaneContext &, QWidget *parent) -> QWidget * {
        return new SkillManagementView(parent);
    });
}

// The settings pages list providers as configured or not. One made while
// the store's first read (on a worker) runs says so and follows the store
// when it lands: reading here would hold the window for as long as the
// keyring takes, 25 s per key when it does not answer.
ai::ConfiguredProviderStore &readProviderStore(ai::ConfiguredProviderStore &store)
{
    return store;
}

} // namespace

AppDelegate::AppDelegate(Options options, QObject *parent)
    : QObject(parent),
      m_clipperPort(options.clipperPort.value_or(VeskServer::kDefaultPort)),
      m_colorSchemeService(options.colorSchemeService.isEmpty() ? DesktopColorScheme::portalService
                                                                : options.colorSchemeService)
{
    // Ending unasked leaves every event loop at once, a save prompt's too;
    // a plain quit first closes the windows, and the main window's close
    // asks about unsaved documents.
    quitApplication = [this] {
        if (m_endingUnasked)
            QCoreApplication::exit(0);
        else
            QCoreApplication::quit();
    };
    m_launchSteps << QStringLiteral("documentController");
    // The sign-in client identifiers are settings: read before any sign-in
    // page is built, and again whenever the user changes one.
    ai_settings::applySignInClientIds(Preferences::shared());
    connect(&Preferences::shared(), &Preferences::changed, this, [](const QString &key) {
        if (ai_settings::isSignInClientIdKey(key))
            ai_settings::applySignInClientIds(Preferences::shared());
    });
    registerSettingsPanes();
    // A feature view asking for a settings pane (the chat's "Open AI Settings").
    connect(&DocumentNotifications::shared(), &DocumentNotifications::settingsWindowRequested, this,
            [this](const QString &tab) {
                DocumentNotifications::shared().postSettingsNavigateToTab(tab);
                showSettingsWindow();
                if (m_settingsWindow)
                    m_settingsWindow->selectTab(tab);
            });
    SettingsPaneRegistry::shared().registerPane(SettingsTab::ai, [this](const SettingsPaneContext &, QWidget *parent) {
        AIPageServices services;
        services.store = &readProviderStore(configuredProviderStore());
        services.localProviders = &localProviderStore();
        return new AISettingsView(std::move(services), parent);
    });
    SettingsPaneRegistry::shared().registerPane(SettingsTab::extensionTranslation,
                                                [this](const SettingsPaneContext &, QWidget *parent) -> QWidget * {
                                                    return new TranslationSettingsView(readProviderStore(configuredProviderStore()), parent);
                                                });
    // The agent runtime is told where the skills are before anything asks.
    agent::SkillPaths::setUserSkillsDirectory(dataFolderPath() + QStringLiteral("/skills"));
    // A restore or export that was killed is settled before anything opens
    // the data folder; the window says how a restore ended.
    if (const auto notice = BackupService().recoverInterruptedWork(BackupService::TemporarySweep::later))
        m_restoreNotice = std::make_pair(notice->title, notice->text);
    m_appState = new AppState(this);
    m_appState->startServices(std::move(options.services)); // throws: the caller stops the program
    // Covers of web pages need the web engine, which only views link.
    if (const std::shared_ptr<LibraryCoverService> covers = m_appState->coverService())
        covers->setHTMLSnapshotter(std::make_unique<WebEngineHTMLSnapshotter>());
    m_appState->savePrompt = [this](const SavePromptTexts &texts) {
        return runSavePromptAlert(texts, m_mainWindow.data());
    };
    m_appState->saveDocument = [this](DocumentTab *tab) { return saveTab(tab, false); };
    m_appState->presentAlert = [this](const ShellAlert &alert) {
        if (showAlert)
            showAlert(alert);
    };
    alertWhenWritesAreNotMade(*m_appState);
    m_launchSteps << QStringLiteral("appState");
    m_updater = new UpdateController(QCoreApplication::applicationVersion(), this);
    m_updater->start();
    m_launchSteps << QStringLiteral("updateController");
    confirmLocalImport = [this](const URLSchemeAction &action) {
        const LocalImportAnswer answer = runLocalImportAlert(action, m_linkConfirmations, m_mainWindow.data());
        if (answer == LocalImportAnswer::cancelAll) {
            const qsizetype declined = m_linkConfirmations.discardWaiting().size();
            for (qsizetype i = 0; i < declined; ++i)
                emit importFinished(); // each declined link ends
        }
        return answer == LocalImportAnswer::import;
    };
    showMessage = [this](const QString &title, const QString &text) {
        showInformation(m_mainWindow.data(), title, text);
    };
    showAlert = [this](const ShellAlert &alert) { runShellAlert(alert, m_mainWindow.data()); };
    m_dialogs = std::make_unique<WidgetCommandDialogs>([this]() -> QWidget * { return m_mainWindow.data(); });
    presentSharePicker = [this](const QList<QUrl> &items) { (void)showSharingServicePicker(items, m_mainWindow.data()); };
    AIChatView::setProviderStoreSource(
        [this]() -> ai::ConfiguredProviderStore * { return &configuredProviderStore(); });
}

MainWindow *AppDelegate::mainWindow() const { return m_mainWindow.data(); }
SettingsWindow *AppDelegate::settingsWindow() const { return m_settingsWindow.data(); }

AppDelegate::~AppDelegate()
{
    AIChatView::setProviderStoreSource({});
    delete m_mainWindow.data();
    delete m_settingsWindow.data();
    delete m_menuBar;
    SettingsPaneRegistry::shared().unregisterPane(SettingsTab::ai);
    SettingsPaneRegistry::shared().unregisterPane(SettingsTab::extensionTranslation);
}

ai::LocalProviderStore &AppDelegate::localProviderStore()
{
    if (!m_localProviders)
        m_localProviders = std::make_unique<ai::LocalProviderStore>(preferencesSettingsStore());
    return *m_localProviders;
}

ai::ConfiguredProviderStore &AppDelegate::configuredProviderStore()
{
    // The first read asks the keyring on a worker: the first chat panel
    // shows at once and its model menu fills when the answer lands.
    if (!m_configuredProviders)
        m_configuredProviders = std::make_unique<ai::ConfiguredProviderStore>(
            preferencesSettingsStore(), localProviderStore(), nullptr, ai::ConfiguredProviderStore::Resolver(),
            nullptr, ai::ConfiguredProviderStore::FirstRead::inBackground);
    return *m_configuredProviders;
}

void AppDelegate::applicationWillFinishLaunching()
{
    m_documentController.setAppState(m_appState);
    m_launchSteps << QStringLiteral("documentControllerAppState");
    installMainMenu();
    m_launchSteps << QStringLiteral("mainMenu");
    localProviderStore().registerAll();
    m_launchSteps << QStringLiteral("localProviders");
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Other desktops' Services entry is the hand-off of a later launch,
    // which main() connects to openArguments before launching.
    m_launchSteps << QStringLiteral("servicesProvider");
    // The voice module's lines reach the file log; the writer queues each
    // one, so the handler may be called from any thread.
    voice::VoiceAgentLog::setFileLogHandler([](const QString &level, const QString &category, const QString &message) {
        LogFileWriter::shared().write(level, category, message);
    });
    m_launchSteps << QStringLiteral("voiceLogHandler");
    if (LibraryStore *store = m_appState->libraryStore()->store())
        (void)MigrationService(*store).migrateIfNeeded();
    m_launchSteps << QStringLiteral("migration");
    // The window shows first; the library's rows are read meanwhile on the
    // catalogue's worker and fill the table when they are in.
    if (LibraryStore *store = m_appState->libraryStore()->store())
        store->prefetchItems();
    Preferences::shared().migrateQuizCardKeysIfNeeded();
    m_launchSteps << QStringLiteral("quizCardKeyMigration");
    showMainWindow();
    m_launchSteps << QStringLiteral("mainWindow");
    // Nothing on the first frame needs the library-change notices or the
    // clipper: they start once the frame is on screen.
    if (m_mainWindow)
        connect(m_mainWindow, &MainWindow::firstFrameShown, this, &AppDelegate::startListening,
                Qt::SingleShotConnection);
    // What earlier builds left in the temporary folder, which may hold
    // thousands of entries: swept off the main thread, once shown.
    workerPool()->start(
        [before = QDateTime::currentDateTimeUtc()] { BackupService().sweepTemporaryLeftovers(before); });
    if (m_restoreNotice)
        QTimer::singleShot(0, this, [this, notice = *m_restoreNotice] {
            if (showMessage)
                showMessage(notice.first, notice.second);
        });
    // The last run was ended with unsaved changes kept apart: said once.
    if (const QStringList kept = kept_edits::takeUntold(); !kept.isEmpty())
        QTimer::singleShot(0, this, [this, kept] {
            if (showMessage)
                showMessage(kept_edits::noticeTitle(), kept_edits::noticeText(kept));
        });
    watchSessionEnd();
}

void AppDelegate::startListening()
{
    if (m_listening || m_terminating)
        return;
    m_listening = true;
    m_libraryObserver = new LibraryChangeObserver(this);
    connect(m_libraryObserver, &LibraryChangeObserver::noticeReceived, this,
            &AppDelegate::handleExternalLibraryChange);
    if (!m_libraryObserver->start())
        logWarning(LogCategory::store, QStringLiteral("Library-change notices unavailable: no session bus"));
    m_launchSteps << QStringLiteral("libraryChangeObserver");
    // The clipper imports through the application's import pipeline.
    m_server.reset();
    if (auto *library = dynamic_cast<LibraryStoreAdapter *>(m_appState->libraryStore())) {
        m_server = std::make_unique<VeskServer>(library->fileImporter(), m_clipperPort, VeskServer::kDefaultMaxPayload);
        m_server->start();
        // A restore stops it while the data folder is replaced.
        m_appState->addDataFolderWriter(
            this, [this] { if (m_server) m_server->stop(); }, [this] { if (m_server) m_server->start(); });
    } else {
        logWarning(LogCategory::server, QStringLiteral("No import pipeline: the clipper server is not started"));
    }
    m_launchSteps << QStringLiteral("clipperServer");
}

bool AppDelegate::applicationShouldTerminate()
{
    // Nobody is there to answer: what is edited was saved or kept already.
    if (m_endingUnasked)
        return true;
    // Off: edits wait for the user's answer, as when one tab is closed.
    const bool autosave = Preferences::shared().boolValue(prefkeys::autoSave, true);
    // A copy: a "Don't Save" answer removes its tab from the list.
    const QList<DocumentTab *> tabs = m_appState->openTabs();
    for (DocumentTab *tab : tabs) {
        if (tab->content() != TabContentKind::pdf || !tab->isDocumentEdited())
            continue;
        if (autosave && saveTab(tab, false) && !tab->isDocumentEdited())
            continue;
        // Asked, or the save failed: the user decides at the tab's close prompt.
        m_appState->selectTab(tab->id());
        if (!m_appState->closeTab(tab->id()))
            return m_endingUnasked; // a signal came while the prompt was up
        if (m_endingUnasked)
            return true;
    }
    return true;
}

void AppDelegate::requestQuit()
{
    if (applicationShouldTerminate())
        quitApplication();
}

namespace {

// Saves every edited PDF that has a file, waiting for each; what the end
// of a session can do without asking.
void saveEditedInPlace(const QList<DocumentTab *> &tabs)
{
    for (DocumentTab *tab : tabs) {
        VeskloreDocument *document = tab->pdfDocument();
        if (tab->content() == TabContentKind::pdf && document && document->filePath() && tab->isDocumentEdited())
            (void)document->autosave();
    }
}

// With auto-save off the files stay as they were: each edited PDF is kept
// apart, for the next start to tell of.
void keepEditedApart(const QList<DocumentTab *> &tabs)
{
    for (DocumentTab *tab : tabs) {
        VeskloreDocument *document = tab->pdfDocument();
        if (tab->content() == TabContentKind::pdf && document && tab->isDocumentEdited())
            (void)kept_edits::keep(*document);
    }
}

// SIGTERM arrives on any thread at any time: the handler only writes a
// byte, and the main thread reads it.
int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    (void)!::write(terminationPipe[1], &byte, 1);
}

} // namespace

bool AppDelegate::prepareForSessionEnd(bool interactionAllowed)
{
    if (interactionAllowed)
        return applicationShouldTerminate();
    if (Preferences::shared().boolValue(prefkeys::autoSave, true))
        saveEditedInPlace(m_appState->openTabs());
    else
        keepEditedApart(m_appState->openTabs());
    return true;
}

void AppDelegate::terminateOnSignal()
{
    // A second signal while the first is handled (a prompt's event loop
    // may turn meanwhile) changes nothing.
    if (m_endingUnasked)
        return;
    m_endingUnasked = true;
    if (Preferences::shared().boolValue(prefkeys::autoSave, true))
        saveEditedInPlace(m_appState->openTabs());
    else
        keepEditedApart(m_appState->openTabs());
    quitApplication();
}

void AppDelegate::watchSessionEnd()
{
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // The desktop's session manager asks before it ends the session;
        // the edits are saved (or asked about) here.
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
            const bool interaction = manager.allowsInteraction();
            const bool proceed = prepareForSessionEnd(interaction);
            if (interaction)
                manager.release();
            if (!proceed)
                manager.cancel();
        });
    }
    // One handler and pipe per process; the live delegate reads it.
    if (terminationPipe[0] < 0) {
        if (::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
    }
    auto *notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(terminationPipe[0], bytes, sizeof bytes) > 0) {
        }
        terminateOnSignal();
    });
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Closing the main window ends the application: the same step first.
    if (event->type() == QEvent::Close && watched == m_mainWindow.data() && !m_endingUnasked
        && !applicationShouldTerminate()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::applicationWillTerminate()
{
    m_terminating = true;
    if (m_libraryObserver)
        m_libraryObserver->stop();
    if (m_server)
        m_server->stop();
}

void AppDelegate::installMainMenu()
{
    m_menuBar = vesk::buildMainMenu(*this);
    // Keys without modifiers reach fields unless a document viewer has the
    // focus.
    if (!m_bareKeys && qApp) {
        m_bareKeys = new BareKeyGuard(BareKeyGuard::bareKeysOf(mainMenuSpec()), this);
        qApp->installEventFilter(m_bareKeys);
    }
}

// --- Outside requests ------------------------------------------------------

void AppDelegate::openArguments(const QStringList &arguments)
{
    for (const QString &handed : arguments) {
        // Selected text often brings spaces or a line break along: judged
        // without them, as the Services entry takes its text. A file whose
        // name does begin or end so is still the file.
        const QString argument = QFileInfo::exists(handed) ? handed : handed.trimmed();
        if (argument.isEmpty() || argument.startsWith(u'-'))
            continue;
        const URLSchemeAction action = decideURLSchemeAction(argument);
        if (action.kind != URLSchemeActionKind::notOurs) {
            handleURL(argument);
            continue;
        }
        // A web address imports as a pasted link does.
        if (argument.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            || argument.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            handleURL(QStringLiteral("vesklore://add?url=") + QString::fromLatin1(QUrl::toPercentEncoding(argument)));
            continue;
        }
        // File managers hand over file URLs; any other scheme is not ours.
        QString path = argument;
        if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(argument);
            // "file://localhost/..." is this machine; any other host is not.
            if (url.host().isEmpty())
                path = url.toLocalFile();
            else if (url.host() == QLatin1String("localhost"))
                path = url.path(QUrl::FullyDecoded);
            else
                continue;
        }
        else if (argument.contains(u':') && !QFileInfo::exists(argument))
            continue;
        if (path.isEmpty())
            continue;
        bringMainWindowForward();
        // A folder the user named imports as Import Folder does.
        if (QFileInfo(path).isDir()) {
            (void)runFolderImport(QFileInfo(path).absoluteFilePath());
            continue;
        }
        m_documentController.openDocument(path);
    }
}

void AppDelegate::handleURL(const QString &link)
{
    const URLSchemeAction action = decideURLSchemeAction(link);
    switch (action.kind) {
    case URLSchemeActionKind::notOurs:
        return;
    case URLSchemeActionKind::bringForward:
        bringMainWindowForward();
        return;
    case URLSchemeActionKind::refused:
        bringMainWindowForward();
        logWarning(LogCategory::import, QStringLiteral("Refused a link import of an unsupported address: ") +
                                            loggableLink(action.target.toString()));
        return;
    case URLSchemeActionKind::showLibrary:
        bringMainWindowForward();
        if (action.collectionId && m_appState->libraryStore())
            m_appState->libraryStore()->setSelectedCollectionId(*action.collectionId);
        showLibrary();
        return;
    case URLSchemeActionKind::importFile:
    case URLSchemeActionKind::importFolder:
        bringMainWindowForward();
        if (m_linkConfirmations.add(action))
            askLinkConfirmations();
        return;
    case URLSchemeActionKind::importWeb:
        bringMainWindowForward();
        (void)runLinkImport(action);
        return;
    }
}

void AppDelegate::askLinkConfirmations()
{
    // One alert at a time; links that arrive while it is open queue behind
    // it and are asked here, in order, once it is answered.
    QPointer<AppDelegate> self(this);
    while (const std::optional<URLSchemeAction> action = m_linkConfirmations.next()) {
        const bool confirmed = confirmLocalImport && confirmLocalImport(*action);
        if (!self)
            return;
        if (confirmed)
            (void)runLinkImport(*action);
        else
            emit importFinished();
    }
}

QCoro::Task<void> AppDelegate::runLinkImport(URLSchemeAction action)
{
    QPointer<AppDelegate> self(this);
    QPointer<AppState> state(m_appState);
    LibraryStoreLink *store = m_appState->libraryStore();
    ImportServiceLink *importer = m_appState->importService();
    if (!store || !importer) {
        emit importFinished();
        co_return;
    }
    if (action.kind == URLSchemeActionKind::importFolder) {
        QCoro::Task<FolderImportSummary> importing = store->importFolderReporting(action.localPath, {});
        const FolderImportSummary summary = co_await importing;
        if (!self || !state)
            co_return;
        state->setImportNotification(folderImportNotice(summary, action.localPath));
        showLibrary();
        emit importFinished();
        co_return;
    }
    std::optional<ImportedItem> item;
    std::optional<QString> notice;
    bool alreadyInLibrary = false;
    if (action.kind == URLSchemeActionKind::importFile) {
        // A refused file or one already held is said so, not passed over.
        QCoro::Task<LocalFileImport> importing = importer->importLocalFileReporting(action.localPath);
        const LocalFileImport answer = co_await importing;
        item = answer.item;
        alreadyInLibrary = answer.alreadyInLibrary;
        notice = fileImportNotice(answer, action.localPath);
    } else {
        std::optional<ImportFailure> failure;
        item = co_await importer->importURL(action.target, &failure);
        if (failure) {
            logError(LogCategory::import, QStringLiteral("URL scheme import failed: ") + failure->description);
            if (self)
                emit importFinished();
            co_return;
        }
    }
    if (!self || !state)
        co_return;
    if (item) {
        if (action.collectionId && store->hasCollection(*action.collectionId))
            store->addItemToCollection(item->id, *action.collectionId);
        if (!notice)
            notice = itemImportNotice(item->title);
    }
    if (notice)
        state->setImportNotification(*notice);
    if (item && alreadyInLibrary) {
        // Shown where every item is, so the selection has a row to land on.
        store->setSelectedCollectionId(PDFCollection::allItemsId);
        showLibrary();
        state->setSelectedLibraryItemIDs({QUuid::fromString(item->id)});
    }
    emit importFinished();
}

void AppDelegate::handleExternalLibraryChange(const QVariantMap &userInfo) { applyLibraryChange(*m_appState, userInfo); }

// --- Windows ---------------------------------------------------------------

void AppDelegate::bringMainWindowForward()
{
    if (!m_mainWindow)
        showMainWindow();
    else {
        // Ordering a window front also brings it back from the dock.
        if (m_mainWindow->isMinimized())
            m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
        m_mainWindow->show();
        m_mainWindow->raise();
    }
    m_mainWindow->activateWindow();
}

void AppDelegate::reopenMainWindow() { bringMainWindowForward(); }

void AppDelegate::showMainWindow()
{
    delete m_mainWindow.data();
    auto *window = new MainWindow(m_appState);
    if (m_menuBar) {
        window->setMenuBar(m_menuBar); // the window takes the menu bar
        m_menuBar = nullptr;
    }
    window->placeOnScreen();
    window->installEventFilter(this);
    m_mainWindow = window;
    m_appState->setWindow(window);
    m_appState->setFullScreenWindow(window->fullScreen());
    if (!m_colorScheme) {
        // Started in the scheme the desktop reported last, so the first
        // frame does not wait for the portal's answer to be right.
        const ColorSchemePreference remembered =
            colorSchemeFromStored(Preferences::shared().value(DesktopColorScheme::rememberedSettingKey));
        m_colorScheme = new DesktopColorScheme(m_colorSchemeService, remembered, this);
        connect(m_colorScheme, &DesktopColorScheme::preferenceChanged, this,
                [this](ColorSchemePreference preference) {
                    Preferences::shared().setValue(DesktopColorScheme::rememberedSettingKey, int(preference));
                    applyAppearance();
                });
        connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString &key) {
            if (key == prefkeys::appearanceMode)
                applyAppearance();
        });
    }
    applyAppearance();
    window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::applyAppearance()
{
    if (!m_mainWindow)
        return;
    const QString mode = Preferences::shared().stringValue(prefkeys::appearanceMode, QStringLiteral("system"));
    const bool dark = appearanceIsDark(mode, m_colorScheme ? m_colorScheme->preference()
                                                           : ColorSchemePreference::noPreference);
    if (dark == m_dark && appStyleInstalled())
        return;
    m_dark = dark;
    applyAppStyle(dark);
}

void AppDelegate::showSettingsWindow()
{
    if (m_settingsWindow) {
        if (m_settingsWindow->isMinimized())
            m_settingsWindow->setWindowState(m_settingsWindow->windowState() & ~Qt::WindowMinimized);
        m_settingsWindow->show();
        m_settingsWindow->raise();
        m_settingsWindow->activateWindow();
        return;
    }
    auto *window = new SettingsWindow(m_appState->libraryItemStore());
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &SettingsWindow::closing, this, [this] { m_appState->setShowSettings(false); });
    m_settingsWindow = window;
    m_appState->setShowSettings(true);
    window->show();
    // Centred on the main window's screen once it has its frame.
    QTimer::singleShot(0, window, [window] {
        if (const QScreen *screen = window->screen())
            window->move(screen->availableGeometry().center() - window->rect().center());
    });
}

// --- Commands --------------------------------------------------------------

void AppDelegate::openDocumentDialog()
{
    FileChooserRequest request;
    request.kind = FileChooserRequest::Kind::openFiles;
    request.message = QStringLiteral("Open");
    request.nameFilters = {QStringLiteral("Documents (*.pdf *.PDF *.html *.HTML *.htm *.HTM *.md *.MD *.markdown *.MARKDOWN)")};
    const QStringList files = m_dialogs->chooseFiles(request);
    for (const QString &file : files)
        (void)m_appState->openDocument(file);
}

bool AppDelegate::saveTab(DocumentTab *tab, bool askForPath)
{
    VeskloreDocument *document = tab ? tab->pdfDocument() : nullptr;
    if (!document)
        return false;
    std::optional<QString> path;
    if (askForPath || !document->filePath()) {
        FileChooserRequest request;
        request.kind = FileChooserRequest::Kind::saveFile;
        request.message = QStringLiteral("Save As");
        request.nameFilters = {QStringLiteral("PDF documents (*.pdf)")};
        request.defaultName = document->filePath().value_or(tab->title());
        request.defaultSuffix = QStringLiteral("pdf");
        const QStringList chosen = m_dialogs->chooseFiles(request);
        if (chosen.isEmpty())
            return false; // cancelled
        path = chosen.first();
    }
    try {
        document->save(path);
        if (path)
            tab->setTitle(DocumentTab::titleForFile(TabContentKind::pdf, document->filePath()));
        return true;
    } catch (const VeskError &error) {
        logError(LogCategory::open, QStringLiteral("Save failed: ") + error.userMessage());
        if (showMessage)
            showMessage(QStringLiteral("The document could not be saved."),
                        text::escapeControlCharacters(error.userMessage()));
        return false;
    }
}

void AppDelegate::saveDocument() { (void)saveTabInBackground(m_appState->activeTab(), false); }
void AppDelegate::saveDocumentAs() { (void)saveTabInBackground(m_appState->activeTab(), true); }

bool AppDelegate::saveTabInBackground(DocumentTab *tab, bool askForPath)
{
    VeskloreDocument *document = tab ? tab->pdfDocument() : nullptr;
    if (!document)
        return false;
    std::optional<QString> path;
    if (askForPath || !document->filePath()) {
        path = chooseSavePath(tab);
        if (!path)
            return false; // cancelled
    }
    QPointer<AppDelegate> self(this);
    QPointer<DocumentTab> saving(tab);
    const bool renamed = path.has_value();
    auto done = [self, saving, renamed](const std::optional<QString> &error) {
        if (!self)
            return;
        if (error) {
            if (self->showMessage)
                self->showMessage(QStringLiteral("The document could not be saved."),
                                  text::escapeControlCharacters(*error));
            return;
        }
        if (renamed && saving && saving->pdfDocument())
            saving->setTitle(DocumentTab::titleForFile(TabContentKind::pdf, saving->pdfDocument()->filePath()));
    };
    // A save already running: this one follows it (its edits are held
    // until then anyway).
    if (document->isSaving()) {
        QPointer<VeskloreDocument> waiting(document);
        connect(document, &VeskloreDocument::savingChanged, this, [waiting, path, done](bool saving) {
            if (!saving && waiting)
                (void)waiting->saveInBackground(path, done);
        }, Qt::SingleShotConnection);
        return true;
    }
    return document->saveInBackground(path, done);
}

std::optional<QString> AppDelegate::chooseSavePath(DocumentTab *tab)
{
    FileChooserRequest request;
    request.kind = FileChooserRequest::Kind::saveFile;
    request.message = QStringLiteral("Save As");
    request.nameFilters = {QStringLiteral("PDF documents (*.pdf)")};
    request.defaultName = tab->pdfDocument()->filePath().value_or(tab->title());
    request.defaultSuffix = QStringLiteral("pdf");
    const QStringList chosen = m_dialogs->chooseFiles(request);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

void AppDelegate::revertDocument()
{
    DocumentTab *tab = m_appState->activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    try {
        tab->pdfDocument()->revert();
    } catch (const VeskError &error) {
        if (showMessage)
            showMessage(QStringLiteral("The document could not be reverted."),
                        text::escapeControlCharacters(error.userMessage()));
    }
}

void AppDelegate::printDocument()
{
    DocumentTab *tab = m_appState->activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    vesk::printDocument(tab->pdfDocument()->pdfDocument(), m_mainWindow.data());
}

void AppDelegate::closeTab()
{
    if (const auto id = m_appState->activeTabID())
        (void)m_appState->closeTab(*id);
}

void AppDelegate::showLibrary()
{
    m_appState->setActiveTabID(std::nullopt);
    if (m_mainWindow)
        m_mainWindow->setWindowTitle(QString());
}

void AppDelegate::nextTab() { m_appState->selectNextTab(); }
void AppDelegate::previousTab() { m_appState->selectPreviousTab(); }

void AppDelegate::checkForUpdates() { (void)runUpdateCheck(); }

QCoro::Task<void> AppDelegate::runUpdateCheck()
{
    QPointer<AppDelegate> self(this);
    const UpdateCheckResult result = co_await m_updater->checkForUpdates();
    if (self && showMessage)
        showMessage(QStringLiteral("Check for Updates"), result.message);
}

} // namespace vesk

#pragma once

// The one object the shell hangs on: it owns the application state, the
// update controller, the clipper server and both windows, and every outside
// request (a later launch's links and files, a library-change notice, a
// menu command) ends here.
//
// Construction, in order: the document controller, the application state
// (its services; a catalogue that cannot be opened throws and the program
// stops), the update controller, started at once.
// willFinishLaunching: hand the state to the document controller, build
// the main menu, register the stored local AI endpoints.
// didFinishLaunching: the hand-off receiver (the Services entry of other
// desktops), the voice log hook, the one-time migration, the quiz-settings
// key migration, the library-change observer, the clipper server on port
// 23119 with a 100 MiB limit, then the main window.
// Quitting (the Quit command, closing the main window): first
// applicationShouldTerminate. With "Auto-save documents" on it saves every
// edited PDF, and a PDF whose save fails stops there at the tab's close
// prompt; with it off every edited PDF asks at that prompt (Save, Don't
// Save, Cancel) and nothing is written unasked. Cancel, or a failed Save,
// keeps the application running. The session's end (the desktop's commit
// data request at logout) and SIGTERM never ask: with the setting on they
// save, with it off each edited PDF's file stays as it was and the edits
// are kept apart (KeptEdits.h); SIGTERM then ends every event loop at once,
// a save prompt's too. Then willTerminate: stop observing, stop the
// server.
//
// Main thread.

#include "app/AppState.h"
#include "app/CommandLineToolInstaller.h"
#include "app/LinkConfirmationQueue.h"
#include "app/PDFDocumentController.h"
#include "app/URLSchemeRequest.h"
#include "ui/PaletteCommand.h"
#include "app/views/ContentView.h"
#include "clipper/VeskServer.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QDate>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

class QMenuBar;

namespace vesk {

namespace pdf {
class PDFDocument;
}
namespace ai {
class ConfiguredProviderStore;
class LocalProviderStore;
} // namespace ai
class BareKeyGuard;
class CommandDialogs;
class CommandPaletteController;
class DesktopColorScheme;
class ProgressOverlay;
class SecurityViewModel;
class LibraryChangeObserver;
class MainWindow;
class SettingsWindow;
class UpdateController;

class AppDelegate final : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        AppState::Services services;
        // The settings portal's bus name (tests run their own portal).
        QString colorSchemeService;
        // The clipper server's port; none: VeskServer::kDefaultPort (tests
        // take a free one with 0).
        std::optional<quint16> clipperPort;
    };

    // Throws the catalogue's error when it cannot be opened.
    explicit AppDelegate(Options options = {}, QObject *parent = nullptr);
    ~AppDelegate() override;

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // The step before the application ends. Auto-save on: saves every
    // edited PDF tab in place (an untitled one asks for a file); when a
    // save fails the tab comes to the front with its close prompt. Auto-save
    // off: each edited PDF tab comes to the front with that prompt. "Don't
    // Save" closes the tab and goes on, "Cancel" or a failed "Save" answers
    // false (do not quit).
    [[nodiscard]] bool applicationShouldTerminate();
    // The session is ending (logout). With interaction allowed it is a
    // quit's step (false: the user cancelled, the session should not end);
    // without, it saves the edited PDFs when auto-save is on and keeps
    // their edits apart otherwise (the files untouched), then answers true.
    [[nodiscard]] bool prepareForSessionEnd(bool interactionAllowed);
    // SIGTERM: saves every edited, titled PDF when "Auto-save documents" is
    // on, keeps the edits apart when off, then quits without asking.
    void terminateOnSignal();
    // Ends the event loop; tests replace it.
    std::function<void()> quitApplication;
    // Quit: ends the application when applicationShouldTerminate agrees.
    void requestQuit();
    // The steps run so far, by name, in order.
    [[nodiscard]] const QStringList &launchSteps() const { return m_launchSteps; }

    [[nodiscard]] AppState *appState() const { return m_appState; }
    [[nodiscard]] PDFDocumentController &documentController() { return m_documentController; }
    [[nodiscard]] UpdateController *updateController() const { return m_updater; }
    [[nodiscard]] MainWindow *mainWindow() const;
    [[nodiscard]] SettingsWindow *settingsWindow() const;
    // None until launching has finished, and for a store link without the
    // import pipeline (the server imports through it).
    [[nodiscard]] VeskServer *clipperServer() const { return m_server.get(); }
    [[nodiscard]] LibraryChangeObserver *libraryChangeObserver() const { return m_libraryObserver; }
    [[nodiscard]] DesktopColorScheme *desktopColorScheme() const { return m_colorScheme; }
    [[nodiscard]] bool isDarkAppearance() const { return m_dark; }
    // The application's one store of local servers and one of configured
    // providers, over the preferences; created on first use.
    [[nodiscard]] ai::LocalProviderStore &localProviderStore();
    [[nodiscard]] ai::ConfiguredProviderStore &configuredProviderStore();

    // A later launch's arguments, or this launch's: vesklore links go to
    // handleURL, other links are ignored, files open as documents through
    // the document controller (which reports its failures in alerts).
    void openArguments(const QStringList &arguments);
    // One vesklore link (see URLSchemeRequest.h). Returns at once; imports
    // run as tasks.
    void handleURL(const QString &link);
    // A library-change notice's user info.
    void handleExternalLibraryChange(const QVariantMap &userInfo);

    // Asks the user before a link imports a local file or folder; the
    // default shows the confirmation alert. Tests replace it. Only one is
    // ever asked at a time: links that arrive meanwhile (the alert's event
    // loop lets them in) wait in linkConfirmations() and are asked next.
    std::function<bool(const URLSchemeAction &)> confirmLocalImport;
    [[nodiscard]] LinkConfirmationQueue &linkConfirmations() { return m_linkConfirmations; }
    // Shows a message of a command (update check, errors); tests replace it.
    std::function<void(const QString &title, const QString &text)> showMessage;
    // Shows the application state's alerts (a failed open); the default
    // runs the alert modally. Tests replace it.
    std::function<void(const ShellAlert &)> showAlert;

    // Windows.
    void reopenMainWindow();
    void showMainWindow();
    void applyAppearance();
    void showSettingsWindow();

    // Commands of the menu; each checks its own preconditions.
    void openDocumentDialog();
    void saveDocument();
    void saveDocumentAs();
    void revertDocument();
    void printDocument();
    void closeTab();
    void showLibrary();
    void nextTab();
    void previousTab();
    void checkForUpdates();
    // The command a menu item or palette row names.
    void perform(AppCommand command);
    // A menu item's document action by its raw value: handed to the tab in
    // front, then posted; anything else is ignored.
    void menuAction(const QVariant &representedObject);
    void openRecentDocument(const QString &path);
    void showCommandPalette();
    void hideApplication();
    void showAbout();

    // File commands (AppDelegateCommands.cpp). Those that read or write
    // files do it on workers and emit commandFinished with their name.
    // Folder chooser, then the folder becomes a collection, "Importing n of
    // N" over the window meanwhile, then the folder notice and the library.
    void importFolder();
    void exportAsImages();
    // The active PDF's pages ("\n\n" between pages with text) into a
    // plain-text file; a failed write is an alert naming the file.
    void exportAsText();
    // Opens "Create PDF from Images" over the PDF tab in front.
    void createPDFFromImages();
    // A PDF tool's sheet over the PDF tab in front.
    void presentPDFToolSheet(ContentView::PDFToolSheet sheet);
    // Confirms with the count, then applies the front PDF tab's regions,
    // the window dimmed under a progress card that advances per box.
    void applyRedactions();
    // That card over the window while the apply runs; it goes when the apply
    // ends. None without a window.
    ProgressOverlay *showRedactionProgress(SecurityViewModel *security);
    void shareCurrentItem();
    // What Share offers: the front tab's file or source address, or the
    // first selected library item's; none when there is nothing.
    [[nodiscard]] std::optional<QUrl> currentShareItem() const;
    // Shows the share menu for the items; tests replace it.
    std::function<void(const QList<QUrl> &)> presentSharePicker;

    // Library-wide commands.
    void exportLogs();
    void importFromZotero();
    void exportLibraryBackup();
    void restoreLibraryBackup();
    // "Vesklore-Backup-yyyy-MM-dd.vesklore".
    [[nodiscard]] static QString backupFileName(const QDate &date);
    // Texts of every page, pages the PDF layer gives no text for left out,
    // joined with "\n\n". Blocks on the PDF: call it on a worker.
    [[nodiscard]] static QString joinedPageText(const std::shared_ptr<pdf::PDFDocument> &document);

    void installCommandLineTools();
    void setToolInstallLocations(ToolInstallLocations locations) { m_toolLocations = std::move(locations); }
    void setCommandRunner(std::shared_ptr<CommandRunner> runner) { m_commandRunner = std::move(runner); }
    [[nodiscard]] CommandLineToolInstaller *toolInstaller() const { return m_toolInstaller.data(); }

    // The file choosers and alerts of the commands; tests give their own.
    [[nodiscard]] CommandDialogs &commandDialogs() { return *m_dialogs; }
    void setCommandDialogs(std::unique_ptr<CommandDialogs> dialogs);

    // Made on first use; later calls give the same controller.
    [[nodiscard]] CommandPaletteController *commandPalette();
    // The folder import's overlay while one runs.
    [[nodiscard]] ProgressOverlay *folderImportOverlay() const;

signals:
    // An import started by a link or hand-off has finished (tests wait on it).
    void importFinished();
    // A file command that works on a worker has ended ("exportAsText",
    // "exportLogs", "importFolder", "installCommandLineTools").
    void commandFinished(const QString &command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How an interrupted restore ended (title, text), told once the window shows.
    std::optional<std::pair<QString, QString>> m_restoreNotice;
    void bringMainWindowForward();
    // The library-change notices and the clipper server, once the first
    // frame is on screen; not after the application began to terminate.
    void startListening();
    void installMainMenu();
    // Blocks until written (quitting, a closing tab's prompt).
    bool saveTab(DocumentTab *tab, bool askForPath);
    // The desktop's commit-data request and SIGTERM.
    void watchSessionEnd();
    // Save and Save As: written on a worker; a failure is shown when it
    // comes. False when nothing started (cancelled, no PDF).
    bool saveTabInBackground(DocumentTab *tab, bool askForPath);
    [[nodiscard]] std::optional<QString> chooseSavePath(DocumentTab *tab);
    QCoro::Task<void> runLinkImport(URLSchemeAction action);
    QCoro::Task<void> runUpdateCheck();
    QCoro::Task<void> runFolderImport(QString folder);
    QCoro::Task<void> runTextExport(std::shared_ptr<pdf::PDFDocument> document, QString defaultName);
    QCoro::Task<void> runLogExport(QString source, QString destination);
    void showFolderImportProgress(int done, int total);
    void alert(const ShellAlert &alert);

    void askLinkConfirmations();

    PDFDocumentController m_documentController;
    LinkConfirmationQueue m_linkConfirmations;
    AppState *m_appState = nullptr;
    UpdateController *m_updater = nullptr;
    QPointer<MainWindow> m_mainWindow;
    QPointer<SettingsWindow> m_settingsWindow;
    std::unique_ptr<VeskServer> m_server;
    quint16 m_clipperPort = VeskServer::kDefaultPort;
    LibraryChangeObserver *m_libraryObserver = nullptr;
    bool m_listening = false;
    bool m_terminating = false;
    // SIGTERM came: nothing asks any more, the event loops end.
    bool m_endingUnasked = false;
    DesktopColorScheme *m_colorScheme = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QString m_colorSchemeService;
    QStringList m_launchSteps;
    bool m_dark = false;
    std::unique_ptr<CommandDialogs> m_dialogs;
    CommandPaletteController *m_palette = nullptr;
    BareKeyGuard *m_bareKeys = nullptr;
    QPointer<ProgressOverlay> m_folderOverlay;
    int m_folderImports = 0;
    bool m_folderCancelling = false; // Cancel pressed on the folder card shown
    ToolInstallLocations m_toolLocations = ToolInstallLocations::standard();
    std::shared_ptr<CommandRunner> m_commandRunner = std::make_shared<ProcessCommandRunner>();
    QPointer<CommandLineToolInstaller> m_toolInstaller;
    // The configured set reads the local store: declared after it.
    std::unique_ptr<ai::LocalProviderStore> m_localProviders;
    std::unique_ptr<ai::ConfiguredProviderStore> m_configuredProviders;
};

} // namespace vesk

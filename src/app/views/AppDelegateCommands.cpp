// The delegate's file, tab and library-wide commands: folder import,
// export as images or text, share, log export, Zotero import, backup and
// restore, and the vesk installation. Choosers and alerts go through
// commandDialogs(); disk and PDF work runs on workers, with the delegate
// guarded for the return.
#include "app/views/AppDelegate.h"

#include "app/PDFDocumentController.h"
#include "app/ZoteroDataFolder.h"
#include "ui/controls/ProgressOverlay.h"
#include "app/views/CommandDialogs.h"
#include "citations/engine/views/CiteprocProcessor.h"
#include "app/views/CommandPaletteController.h"
#include "app/views/MainWindow.h"
#include "app/views/ContentView.h"
#include "app/views/RootView.h"
#include "documents/HTMLDocument.h"
#include "documents/MarkdownDocument.h"
#include "documents/MediaDocument.h"
#include "import/zotero/ZoteroMigrationService.h"
#include "library/model/LibraryItem.h"
#include "library/store/LibraryStore.h"
#include "library/support/LogFileWriter.h"
#include "pdftools/SecurityViewModel.h"
#include "platform/core/Text.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/VeskloreDocument.h"
#include "platform/core/Files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Writes the bytes whole or not at all; the reason when it could not.
std::optional<QString> writeWhole(const QString &path, const QByteArray &bytes)
{
    return files::writeFileAtomically(path, bytes);
}

// The title carries the bare file name; the body carries the full path, a blank line and then the
// reason. All three are escaped because a file name or system message may hold line breaks or
// other control characters that would distort the alert.
ShellAlert writeFailedAlert(const QString &path, const QString &reason)
{
    return ShellAlert{AlertStyle::critical,
                      QStringLiteral("Failed to write ") + text::escapeControlCharacters(QFileInfo(path).fileName()),
                      text::escapeControlCharacters(path) + QStringLiteral("\n\n") +
                          text::escapeControlCharacters(reason)};
}

} // namespace

// A null argument leaves the current dialogs in place. The commands below dereference m_dialogs
// without a test, so it must not become empty.
void AppDelegate::setCommandDialogs(std::unique_ptr<CommandDialogs> dialogs)
{
    if (dialogs)
        m_dialogs = std::move(dialogs);
}

// For messages with nothing to decide: the index of the pressed button is dropped. Commands that
// ask a question call m_dialogs->runAlert() themselves and compare the answer with 0.
void AppDelegate::alert(const ShellAlert &shown) { (void)m_dialogs->runAlert(shown); }

// Built at the first request and kept, so later calls toggle the same palette.
CommandPaletteController *AppDelegate::commandPalette()
{
    if (!m_palette)
        m_palette = new CommandPaletteController(this);
    return m_palette;
}

void AppDelegate::showCommandPalette() { commandPalette()->toggle(); }

void AppDelegate::hideApplication()
{
    if (m_mainWindow)
        m_mainWindow->showMinimized();
}

void AppDelegate::showAbout()
{
    alert(ShellAlert{AlertStyle::informational, QStringLiteral("About Vesklore"),
                     QStringLiteral("Vesklore ") + QCoreApplication::applicationVersion() +
                         QStringLiteral("\n\nA research reader for your library.\n\n") + citeprocCredits()});
}

void AppDelegate::openRecentDocument(const QString &path)
{
    bringMainWindowForward();
    m_documentController.openDocument(path);
}

// Every case returns and there is no default, which lets a compiler that checks switches report an
// enumerator added without a case. A value outside the list falls through to the end and does
// nothing.
void AppDelegate::perform(AppCommand command)
{
    switch (command) {
    case AppCommand::showLibrary: showLibrary(); return;
    case AppCommand::nextTab: nextTab(); return;
    case AppCommand::previousTab: previousTab(); return;
    case AppCommand::openDocument: openDocumentDialog(); return;
    case AppCommand::closeTab: closeTab(); return;
    case AppCommand::saveDocument: saveDocument(); return;
    case AppCommand::saveDocumentAs: saveDocumentAs(); return;
    case AppCommand::revertDocument: revertDocument(); return;
    case AppCommand::printDocument: printDocument(); return;
    case AppCommand::importFromZotero: importFromZotero(); return;
    case AppCommand::importFolder: importFolder(); return;
    case AppCommand::exportAsImages: exportAsImages(); return;
    case AppCommand::exportAsText: exportAsText(); return;
    case AppCommand::createPDFFromImages: createPDFFromImages(); return;
    case AppCommand::exportLibraryBackup: exportLibraryBackup(); return;
    case AppCommand::restoreLibraryBackup: restoreLibraryBackup(); return;
    case AppCommand::showSettingsWindow: showSettingsWindow(); return;
    case AppCommand::showCommandPalette: showCommandPalette(); return;
    case AppCommand::shareCurrentItem: shareCurrentItem(); return;
    case AppCommand::exportLogs: exportLogs(); return;
    case AppCommand::installCommandLineTools: installCommandLineTools(); return;
    case AppCommand::checkForUpdates: checkForUpdates(); return;
    case AppCommand::applyRedactions: applyRedactions(); return;
    case AppCommand::digitalSignature: presentPDFToolSheet(ContentView::PDFToolSheet::digitalSignature); return;
    case AppCommand::documentSecurity: presentPDFToolSheet(ContentView::PDFToolSheet::security); return;
    }
}

// Takes the raw string value of a DocumentAction from a menu entry. The type is tested first
// because toString() would also convert numbers and other variants; a string that matches no
// action is dropped without a message.
void AppDelegate::menuAction(const QVariant &representedObject)
{
    if (representedObject.typeId() != QMetaType::QString)
        return;
    const std::optional<DocumentAction> action = fromRawValue<DocumentAction>(representedObject.toString());
    if (!action)
        return;
    if (DocumentTab *tab = m_appState->activeTab())
        tab->viewModel()->handleAction(*action);
    // Posted after the tab has handled the action, and also when there is no active tab.
    DocumentNotifications::shared().postDocumentAction(*action);
}

// --- Folder import -----------------------------------------------------------

void AppDelegate::importFolder()
{
    FileChooserRequest request;
    request.kind = FileChooserRequest::Kind::openFolder;
    request.message = QStringLiteral("Select a folder to import as a collection");
    request.prompt = QStringLiteral("Import");
    const QStringList chosen = m_dialogs->chooseFiles(request);
    if (chosen.isEmpty())
        return;
    (void)runFolderImport(chosen.first());
}

ProgressOverlay *AppDelegate::folderImportOverlay() const { return m_folderOverlay.data(); }

// Creates the card at the first report and updates the same one afterwards, so imports that
// overlap share it. Without a main window or root view the import simply runs without a card.
void AppDelegate::showFolderImportProgress(int done, int total)
{
    RootView *root = m_mainWindow ? m_mainWindow->rootView() : nullptr;
    if (!root)
        return;
    if (!m_folderOverlay) {
        m_folderOverlay = new ProgressOverlay(root);
        m_folderOverlay->setGeometry(root->rect());
        // A fresh card starts uncancelled; otherwise the early return below would keep it from
        // ever showing a count.
        m_folderCancelling = false;
        // Stops after the file in hand; what came in stays, in its collection.
        m_folderOverlay->setOnCancel([this] {
            if (m_folderCancelling)
                return; // once is enough
            // Set before the store is told, so a progress report that arrives during that call
            // already meets the early return below and cannot replace the cancelling message.
            m_folderCancelling = true;
            if (LibraryStoreLink *store = m_appState->libraryStore())
                store->cancelFolderImports();
            if (m_folderOverlay)
                m_folderOverlay->setMessage(QStringLiteral("Cancelling\u2026"));
        });
        m_folderOverlay->show();
        m_folderOverlay->raise();
    }
    if (m_folderCancelling)
        return; // the file in hand still reports; the card keeps saying it stops
    // No total is known yet, as in the (0, 0) call that opens an import. Clearing the progress
    // value shows the card without a fraction, and returning here keeps the division below away
    // from zero.
    if (total <= 0) {
        m_folderOverlay->setMessage(QStringLiteral("Importing"));
        m_folderOverlay->setProgress(std::nullopt);
        return;
    }
    // done counts finished files, so the file in hand is one further. With done 2 of 5 the card
    // reads "Importing 3 of 5" at 0.4; with done 5 the clamp keeps it at "5 of 5" instead of 6.
    const int current = std::min(done + 1, total);
    m_folderOverlay->setMessage(QStringLiteral("Importing %1 of %2").arg(current).arg(total));
    m_folderOverlay->setProgress(double(done) / double(total));
}

// The folder is taken by value because the coroutine outlives the caller's statement:
// importFolder() drops the returned task, and a reference could dangle after the first suspension.
// The end is announced through commandFinished, also when there is no store to import into.
QCoro::Task<void> AppDelegate::runFolderImport(QString folder)
{
    // The delegate may be destroyed while the coroutine is suspended. The guard lives in the
    // coroutine frame and is tested after the wait, before any member is touched.
    QPointer<AppDelegate> self(this);
    LibraryStoreLink *store = m_appState->libraryStore();
    if (!store) {
        emit commandFinished(QStringLiteral("importFolder"));
        co_return;
    }
    // Counts the imports under way, since they share one card and only the last to end may remove
    // it.
    ++m_folderImports;
    m_folderCancelling = false; // a new import is not the one cancelled
    showFolderImportProgress(0, 0);
    // The callback holds the guard and not a bare this, because a report can still arrive after
    // the delegate is gone.
    QCoro::Task<FolderImportSummary> importing = store->importFolderReporting(folder, [self](int done, int total) {
        if (self)
            self->showFolderImportProgress(done, total);
    });
    const FolderImportSummary summary = co_await importing;
    if (!self)
        co_return;
    // With two imports running, the first to finish brings the count to 1 and leaves the card up;
    // the second brings it to 0 and deletes it. If no card was ever made the pointer is null, and
    // deleting null does nothing.
    if (--m_folderImports == 0)
        delete m_folderOverlay.data();
    m_appState->setImportNotification(folderImportNotice(summary, folder));
    showLibrary();
    emit commandFinished(QStringLiteral("importFolder"));
}

// --- Export ------------------------------------------------------------------

void AppDelegate::exportAsImages()
{
    DocumentTab *tab = m_appState->activeTab();
    if (!tab)
        return;
    // The same pair of steps as in menuAction(), tab first and notification second, but here
    // nothing is posted when no tab is active.
    tab->viewModel()->handleAction(DocumentAction::exportImages);
    DocumentNotifications::shared().postDocumentAction(DocumentAction::exportImages);
}

// Checks that a PDF tab with a security model is active, asks for confirmation, then starts the
// apply and puts up its card. The apply has to start before the card: showRedactionProgress()
// returns null unless the model already reports that it is applying.
void AppDelegate::applyRedactions()
{
    DocumentTab *tab = m_appState->activeTab();
    if (!tab || tab->content() != TabContentKind::pdf || !tab->viewModel()->security())
        return;
    SecurityViewModel *security = tab->viewModel()->security();
    const qsizetype count = security->redactionRegions().size();
    // A second command during a running apply is ignored silently, before any question is asked.
    if (security->isApplyingRedactions())
        return;
    if (count == 0) {
        m_dialogs->runAlert({AlertStyle::informational, QStringLiteral("No Areas Marked for Redaction"),
                             QStringLiteral("Select text and choose \u201cMark for Redaction\u201d first."),
                             {QStringLiteral("OK")}});
        return;
    }
    const QString what = count == 1 ? QStringLiteral("1 marked area") : QStringLiteral("%1 marked areas").arg(count);
    const int answer = m_dialogs->runAlert(
        {AlertStyle::warning, QStringLiteral("Apply Redactions"),
         QStringLiteral("Remove everything under %1 and cover it with boxes? Annotations over these areas are "
                        "removed too. Once the document is saved this cannot be undone.")
             .arg(what),
         {QStringLiteral("Apply"), QStringLiteral("Cancel")}});
    // The answer is an index into the button list above: 0 is Apply, 1 is Cancel. Testing for
    // anything but 0 also treats an alert closed without a known button as a refusal.
    if (answer != 0)
        return;
    (void)security->applyRedactions(); // runs to its first wait, the apply started
    (void)showRedactionProgress(security);
}

// Returns null when there is no root view to cover or no apply is running. Otherwise the card
// removes itself once the model stops applying, so a caller must not delete it or rely on it for
// long.
ProgressOverlay *AppDelegate::showRedactionProgress(SecurityViewModel *security)
{
    RootView *root = m_mainWindow ? m_mainWindow->rootView() : nullptr;
    if (!root || !security || !security->isApplyingRedactions())
        return nullptr;
    // The apply runs on a worker: the window keeps drawing and the card
    // follows each box as it is drawn.
    auto *overlay = new ProgressOverlay(root);
    overlay->setGeometry(root->rect());
    // "Redacting 2 of 5" names the box being drawn, as the folder import
    // names its file.
    const qsizetype count = std::max<qsizetype>(1, security->redactionRegions().size());
    // Captures copies, since the lambda is stored in the connection below and runs long after this
    // function has returned.
    const auto follow = [overlay, security, count] {
        const double progress = security->redactionProgress();
        // Turns the fraction back into a box number. At 0.4 of 5 boxes, 2 are done and the label
        // says 3; at 1.0 the sum is 6 and the clamp gives 5. Rounding matters because a fraction
        // times the count can land just under the whole number, and truncation would then name the
        // box before.
        const qsizetype current = std::min(count, qsizetype(std::lround(progress * double(count))) + 1);
        overlay->setMessage(QStringLiteral("Redacting %1 of %2").arg(current).arg(count));
        overlay->setProgress(progress);
    };
    // Called once by hand so the card has its text and progress before the first change signal
    // arrives.
    follow();
    // The overlay is the context object of both connections, so Qt drops them when it is destroyed
    // and neither lambda can run with a dead card.
    connect(security, &SecurityViewModel::redactionProgressChanged, overlay, follow);
    connect(security, &SecurityViewModel::isApplyingRedactionsChanged, overlay, [overlay, security] {
        // The signal reports changes in either direction, so the state is read again.
        // deleteLater() is used because this runs inside a slot tied to the overlay, which should
        // not vanish while the signal is being delivered.
        if (!security->isApplyingRedactions())
            overlay->deleteLater();
    });
    overlay->show();
    overlay->raise();
    return overlay;
}

// Shared by the digital signature and document security commands. It acts only on an active PDF
// tab in an existing window, and the sheet belongs to that tab's own content view; if any link in
// that chain is absent, nothing is shown.
void AppDelegate::presentPDFToolSheet(ContentView::PDFToolSheet sheet)
{
    DocumentTab *tab = m_appState->activeTab();
    MainWindow *window = mainWindow();
    if (!tab || tab->content() != TabContentKind::pdf || !window || !window->rootView())
        return;
    if (ContentView *view = window->rootView()->contentView(tab->id()))
        view->presentPDFToolSheet(sheet);
}

// Needs an open PDF as well: the import sheet is presented by the content view of the active PDF
// tab, and on any other tab the command does nothing.
void AppDelegate::createPDFFromImages()
{
    DocumentTab *tab = m_appState->activeTab();
    MainWindow *window = mainWindow();
    if (!tab || tab->content() != TabContentKind::pdf || !window || !window->rootView())
        return;
    if (ContentView *view = window->rootView()->contentView(tab->id()))
        view->presentImportSheet();
}

// Runs on a worker from runTextExport(), so it must not touch the delegate or any widget. Pages
// without text leave no gap: "A", an empty page and "B" give "A", one blank line, "B". A null
// document gives an empty string, a null page counts as empty.
QString AppDelegate::joinedPageText(const std::shared_ptr<pdf::PDFDocument> &document)
{
    QStringList texts;
    if (!document)
        return QString();
    for (const std::shared_ptr<pdf::PDFPage> &page : document->allPages()) {
        const QString text = page ? page->string() : QString();
        // The PDF layer gives an empty text for a page without any.
        if (!text.isEmpty())
            texts << text;
    }
    return texts.join(QStringLiteral("\n\n"));
}

void AppDelegate::exportAsText()
{
    DocumentTab *tab = m_appState->activeTab();
    // Two layers share a name: the tab's pdfDocument() is the viewer's document, and its own
    // pdfDocument() is the PDF layer's object that is read. Either may be null.
    if (!tab || tab->content() != TabContentKind::pdf || !tab->pdfDocument() || !tab->pdfDocument()->pdfDocument())
        return;
    const std::optional<QString> path = tab->pdfDocument()->filePath();
    const QString base = path ? QFileInfo(*path).completeBaseName() : QString();
    // Only the last extension is replaced: "thesis.v2.pdf" becomes "thesis.v2.txt". A document
    // without a path, or whose name has nothing before the extension, is offered as
    // "document.txt".
    const QString defaultName = (base.isEmpty() ? QStringLiteral("document") : base) + QStringLiteral(".txt");
    (void)runTextExport(tab->pdfDocument()->pdfDocument(), defaultName);
}

// Reads the text on a worker, asks for a destination, then writes on a worker. Both arguments are
// taken by value because they must survive the suspensions; the shared pointer keeps the PDF alive
// even if its tab is closed in the meantime.
QCoro::Task<void> AppDelegate::runTextExport(std::shared_ptr<pdf::PDFDocument> document, QString defaultName)
{
    QPointer<AppDelegate> self(this);
    QFuture<QString> reading = QtConcurrent::run(workerPool(), [document] { return joinedPageText(document); });
    const QString text = co_await reading;
    if (!self)
        co_return;
    FileChooserRequest request;
    request.kind = FileChooserRequest::Kind::saveFile;
    request.message = QStringLiteral("Export as Plain Text");
    request.nameFilters = {QStringLiteral("Plain text (*.txt)")};
    request.defaultName = defaultName;
    request.defaultSuffix = QStringLiteral("txt");
    const QStringList chosen = m_dialogs->chooseFiles(request);
    // The chooser is modal and runs its own event loop, in which the delegate can be destroyed, so
    // the guard is tested here just as after a co_await.
    if (!self)
        co_return;
    // Cancelling skips only the writing; commandFinished is still emitted below, so a listener
    // hears of the end in either case.
    if (!chosen.isEmpty()) {
        const QString destination = chosen.first();
        QFuture<std::optional<QString>> writing =
            QtConcurrent::run(workerPool(), [destination, bytes = text.toUtf8()] {
                return writeWhole(destination, bytes);
            });
        const std::optional<QString> failure = co_await writing;
        if (!self)
            co_return;
        // An empty optional means the file was written; a value is the reason it was not.
        if (failure)
            alert(writeFailedAlert(destination, *failure));
    }
    emit commandFinished(QStringLiteral("exportAsText"));
}

// --- Share -------------------------------------------------------------------

std::optional<QUrl> AppDelegate::currentShareItem() const
{
    if (DocumentTab *tab = m_appState->activeTab()) {
        switch (tab->content()) {
        case TabContentKind::pdf:
            if (tab->pdfDocument() && tab->pdfDocument()->filePath())
                return QUrl::fromLocalFile(*tab->pdfDocument()->filePath());
            return std::nullopt;
        case TabContentKind::html:
            // The page's source address is preferred, with the document's own htmlURL() as the
            // fallback.
            if (const auto &html = tab->htmlDocument())
                return html->sourceURL() ? *html->sourceURL() : html->htmlURL();
            return std::nullopt;
        case TabContentKind::media:
            if (const auto &media = tab->mediaDocument(); media && !media->sourceURL().isEmpty())
                return media->sourceURL();
            return std::nullopt;
        case TabContentKind::markdown:
            if (const auto &markdown = tab->markdownDocument())
                return markdown->fileURL();
            return std::nullopt;
        }
        return std::nullopt;
    }
    const QSet<QUuid> &selected = m_appState->selectedLibraryItemIDs();
    LibraryStore *store = m_appState->libraryItemStore();
    if (selected.isEmpty() || !store)
        return std::nullopt;
    // The selection is an unordered set, so with several items selected it is not defined which
    // one is shared.
    const std::optional<LibraryItem> item = store->item(*selected.cbegin());
    if (!item)
        return std::nullopt;
    // A source address on the primary attachment goes before the local file, as it does for HTML
    // documents above.
    if (const Attachment *primary = item->primaryAttachment(); primary && primary->sourceURL)
        return *primary->sourceURL;
    const QUrl file = item->primaryFileURL();
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

void AppDelegate::shareCurrentItem()
{
    const std::optional<QUrl> item = currentShareItem();
    // presentSharePicker is a callable that may be unset; the command then does nothing, as when
    // there is no item.
    if (item && presentSharePicker)
        presentSharePicker({*item});
}

// --- Logs, Zotero, backup, restore -------------------------------------------

void AppDelegate::exportLogs()
{
    const QString source = LogFileWriter::shared().logFilePath();
    // Tested before the chooser opens, so nobody picks a destination for a log that does not
    // exist.
    if (!QFileInfo::exists(source)) {
        alert(ShellAlert{AlertStyle::informational, QStringLiteral("No Logs Available"),
                         QStringLiteral("The log file has not been created yet.")});
        return;
    }
    FileChooserRequest request;
    request.kind = FileChooserRequest::Kind::saveFile;
    request.message = QStringLiteral("Export Logs");
    request.nameFilters = {QStringLiteral("Plain text (*.log *.txt)")};
    request.defaultName = QFileInfo(source).fileName();
    const QStringList chosen = m_dialogs->chooseFiles(request);
    if (chosen.isEmpty())
        return;
    (void)runLogExport(source, chosen.first());
}

QCoro::Task<void> AppDelegate::runLogExport(QString source, QString destination)
{
    QPointer<AppDelegate> self(this);
    // The chooser asked before it named an existing file, so it is
    // replaced; the old one stays until the copy is whole.
    QFuture<std::optional<QString>> copying =
        QtConcurrent::run(workerPool(), [source, destination]() -> std::optional<QString> {
        // Flushed on the worker before reading, so lines still held by the writer reach the file
        // and are part of the copy.
        LogFileWriter::shared().flush();
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            return QStringLiteral("The log file could not be read: ") + in.errorString();
        const QByteArray bytes = in.readAll();
        // readAll() returns whatever it got before a failure and reports the failure only through
        // error(). Without this test a log cut short would replace the destination as if it were
        // complete.
        if (in.error() != QFileDevice::NoError)
            return QStringLiteral("The log file could not be read: ") + in.errorString();
        return writeWhole(destination, bytes);
    });
    const std::optional<QString> failure = co_await copying;
    if (!self)
        co_return;
    if (failure)
        alert(writeFailedAlert(destination, *failure));
    emit commandFinished(QStringLiteral("exportLogs"));
}

// Finds or asks for the data directory, checks it, confirms, and records the choice in the app
// state. No library data is read or imported in this method.
void AppDelegate::importFromZotero()
{
    QString folder;
    if (const std::optional<QString> found = ZoteroMigrationService::detectDataDirectory()) {
        folder = *found;
    } else {
        FileChooserRequest request;
        request.kind = FileChooserRequest::Kind::openFolder;
        request.message = QStringLiteral("Select your Zotero data directory (contains zotero.sqlite)");
        request.prompt = QStringLiteral("Select");
        const QStringList chosen = m_dialogs->chooseFiles(request);
        if (chosen.isEmpty())
            return;
        folder = chosen.first();
    }
    // Applied to a detected folder as well as a chosen one, so both routes must pass it before the
    // import is offered.
    if (!holdsZoteroDatabase(folder)) {
        alert(ShellAlert{AlertStyle::warning, QStringLiteral("Zotero Database Not Found"),
                         QStringLiteral("No zotero.sqlite file was found in the selected directory.")});
        return;
    }
    const ShellAlert confirmation{
        AlertStyle::informational, QStringLiteral("Import from Zotero"),
        QStringLiteral("This will import your Zotero library into Vesklore.\n\nZotero data directory:\n") +
            text::escapeControlCharacters(folder) + QStringLiteral("\n\nYour Zotero library will not be modified."),
        {QStringLiteral("Import"), QStringLiteral("Cancel")}};
    if (m_dialogs->runAlert(confirmation) != 0)
        return;
    // The directory is stored before the flag is raised, so that whatever responds to the flag
    // finds the folder already set. The backup and restore commands below keep the same order.
    m_appState->setZoteroImportDataDir(QUrl::fromLocalFile(folder));
    m_appState->setShowZoteroImport(true);
}

// The date is written year first with padded month and day, so backups listed by name also stand
// in order of age.
QString AppDelegate::backupFileName(const QDate &date)
{
    return QStringLiteral("Vesklore-Backup-") + date.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".vesklore");
}

// Only records the destination and raises the flag; no backup is written here. A cancelled chooser
// leaves both untouched.
void AppDelegate::exportLibraryBackup()
{
    FileChooserRequest request;
    request.kind = FileChooserRequest::Kind::saveFile;
    request.message = QStringLiteral("Export Library Backup");
    request.nameFilters = {QStringLiteral("Vesklore backups (*.vesklore)")};
    request.defaultName = backupFileName(QDate::currentDate());
    request.defaultSuffix = QStringLiteral("vesklore");
    const QStringList chosen = m_dialogs->chooseFiles(request);
    if (chosen.isEmpty())
        return;
    m_appState->setBackupExportURL(QUrl::fromLocalFile(chosen.first()));
    m_appState->setShowBackupExport(true);
}

// The warning comes before the chooser, and its first button merely leads on to the file choice.
// Nothing is replaced here: the file is recorded and the flag raised, and cancelling at either
// step changes nothing.
void AppDelegate::restoreLibraryBackup()
{
    const ShellAlert confirmation{
        AlertStyle::critical, QStringLiteral("Restore from Backup"),
        QStringLiteral("This will replace your entire library with the contents of the backup. Your current library "
                       "will be preserved in a separate folder as a safety net.\n\nThe app will need to restart "
                       "after restoring."),
        {QStringLiteral("Choose Backup File..."), QStringLiteral("Cancel")}};
    if (m_dialogs->runAlert(confirmation) != 0)
        return;
    FileChooserRequest request;
    request.kind = FileChooserRequest::Kind::openFile;
    request.message = QStringLiteral("Select a Vesklore backup file to restore");
    // Wider than the export filter: a backup with a .zip ending can be chosen too.
    request.nameFilters = {QStringLiteral("Vesklore backups (*.vesklore *.zip)")};
    const QStringList chosen = m_dialogs->chooseFiles(request);
    if (chosen.isEmpty())
        return;
    m_appState->setBackupRestoreURL(QUrl::fromLocalFile(chosen.first()));
    m_appState->setShowBackupRestore(true);
}

// --- vesk ----------------------------------------------------------------------

void AppDelegate::installCommandLineTools()
{
    if (m_toolInstaller)
        return; // one at a time: the first still waits for its password
    // The installer receives a function for its alerts that looks up m_dialogs at each call, so it
    // uses the dialogs in place at that moment and gets the button index back.
    auto *installer = new CommandLineToolInstaller(
        m_toolLocations, m_commandRunner, [this](const ShellAlert &shown) { return m_dialogs->runAlert(shown); },
        this);
    m_toolInstaller = installer;
    // Connected before run(), so a finish reported during that call is not missed. The installer
    // is the sender of this signal, so it is released with deleteLater() and not deleted on the
    // spot.
    connect(installer, &CommandLineToolInstaller::finished, this, [this, installer] {
        installer->deleteLater();
        emit commandFinished(QStringLiteral("installCommandLineTools"));
    });
    installer->run();
}

} // namespace vesk

/*
 * Builds the dialogs for the Zotero import, the backup export and the backup restore. Each factory
 * first checks that it has what the job needs and otherwise returns a plain placeholder dialog.
 * The real sheets get their input and the dismiss callback through their constructors and delete
 * themselves on close; the restore sheet also gets two hooks into the application state. Showing
 * the dialog is left to the caller.
 */
#include "app/views/LibrarySheets.h"

#include "app/AppState.h"
#include "backup/views/BackupProgressView.h"
#include "import/zotero/views/ZoteroImportProgressView.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vesk {

namespace {

// A title, what the job works on, and Close.
QDialog *makePlaceholderSheet(QWidget *parent, const QString &title, const std::optional<QUrl> &url,
                              std::function<void()> onDismiss)
{
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    if (!url)
        return dialog; // nothing to work on: an empty sheet
    auto *heading = new QLabel(title, dialog);
    QFont f = heading->font();
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    layout->addWidget(heading);
    auto *subject = new QLabel(url->isLocalFile() ? url->toLocalFile() : url->toDisplayString(), dialog);
    // Keeps a path that happens to contain markup from being rendered as rich text.
    subject->setTextFormat(Qt::PlainText);
    subject->setObjectName(QStringLiteral("veskSheetSubject"));
    layout->addWidget(subject);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, [dialog, onDismiss] {
        // Calling an empty std::function would throw, so a caller may pass none.
        if (onDismiss)
            onDismiss();
        dialog->close();
    });
    layout->addWidget(buttons);
    return dialog;
}

} // namespace

QDialog *makeZoteroImportSheet(QWidget *parent, AppState &state, const std::optional<QUrl> &dataDirectory,
                               std::function<void()> onDismiss)
{
    LibraryStore *store = state.libraryItemStore();
    // The import needs the folder, the store and both services; testing them all here is what
    // makes the dereferences below valid.
    if (!dataDirectory || !store || !state.coverService() || !state.referenceService())
        return makePlaceholderSheet(parent, QObject::tr("Import from Zotero"), std::nullopt, std::move(onDismiss));
    auto *sheet = new ZoteroImportProgressView(dataDirectory->toLocalFile(), *store, *state.coverService(),
                                               *state.referenceService(), std::move(onDismiss), parent);
    // The sheet is deleted once it closes, so a caller must not use or delete the returned pointer
    // after that.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    return sheet;
}

QDialog *makeBackupExportSheet(QWidget *parent, AppState &, const std::optional<QUrl> &destination,
                               std::function<void()> onDismiss)
{
    if (!destination)
        return makePlaceholderSheet(parent, QObject::tr("Export Library Backup"), std::nullopt, std::move(onDismiss));
    auto *sheet = new BackupExportProgressView(*destination, std::move(onDismiss), {}, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    return sheet;
}

QDialog *makeBackupRestoreSheet(QWidget *parent, AppState &state, const std::optional<QUrl> &archive,
                                std::function<void()> onDismiss)
{
    if (!archive)
        return makePlaceholderSheet(parent, QObject::tr("Restore from Backup"), std::nullopt, std::move(onDismiss));
    auto *sheet = new BackupRestoreProgressView(*archive, std::move(onDismiss), {}, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet and its hooks may outlive the state; the guarded pointer then turns both hooks
    // into no-ops.
    QPointer<AppState> guarded(&state);
    // Both hooks are assigned after the constructor has returned, so work started inside that
    // constructor could not go through them.
    sheet->stopWriters = [guarded] {
        if (guarded)
            guarded->stopDataFolderWriters();
    };
    sheet->restartWriters = [guarded] {
        if (guarded)
            guarded->restartDataFolderWriters();
    };
    return sheet;
}

} // namespace vesk

#pragma once

// The application's document class for PDF files: the parsed PDF, the
// document model of the tab showing it, and reading, saving, reverting and
// autosaving in place. It has no window; a PDF tab shows it.
//
// States: empty (no PDF) -> read (pdfDocument set, possibly locked) ->
// edited (isDocumentEdited) -> saved (edited cleared) ... -> closed.
// A read replaces the document model for an unlocked PDF; a locked one
// keeps the model made at creation, which the tab also keeps. A save that
// fails leaves the file and the edited state as they were.
//
// Saving in the background (Save, Save As, autosave): saveInBackground()
// takes the security settings on the main thread and hands the PDF to a
// worker, which writes it (MuPDF's save under the document's lock, then a
// temporary file renamed over the target, so a kill leaves the old file or
// the new one) and, for a Save As, reads the new file back. While the
// worker has the document (isSaving) the document takes no edits: callers
// pass them to whenEditable(), which runs them once the save is done, so
// no edit lands half in the saved bytes and the main thread never waits on
// the document's lock for a whole-file write. The finish (edited state,
// saved(), the reread PDF) runs on the main thread.
//
// Main thread; reading and the blocking save() block. Errors are
// VeskloreError.

#include "pdftools/SecuritySettings.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <vector>
#include <optional>

namespace vesk {

namespace pdf {
class PDFDocument;
}

class DocumentViewModel;

class VeskloreDocument final : public QObject
{
    Q_OBJECT
public:
    // An empty document with its first document model.
    explicit VeskloreDocument(QObject *parent = nullptr);
    ~VeskloreDocument() override;

    // The one readable and writable type.
    static inline const QString pdfTypeIdentifier = QStringLiteral("application/pdf");
    [[nodiscard]] static bool isNativeType(const QString &type) { return type == pdfTypeIdentifier; }
    [[nodiscard]] static bool autosavesInPlace() { return true; }

    [[nodiscard]] const std::shared_ptr<pdf::PDFDocument> &pdfDocument() const { return m_pdf; }
    [[nodiscard]] DocumentViewModel *documentViewModel() const;
    // The file the document reads from and saves to; none for an untitled one.
    [[nodiscard]] std::optional<QString> filePath() const { return m_filePath; }

    // Reads a PDF file and remembers it as the document's file. Throws
    // VeskloreError invalidPDF; the document is unchanged then.
    void readFromFile(const QString &path);
    // The document saves to `path` from now on: a byte-equal copy of the
    // file it was read from (the library's copy of a file just imported).
    // Its pages keep reading the first file until the next save reopens
    // the document from `path`.
    void moveToCopy(const QString &path) { m_filePath = path; }
    // Reads PDF bytes (no locked check). Throws invalidPDF.
    void readFromData(const QByteArray &bytes);
    // The bytes to save: re-encrypted through a temporary file when the
    // security settings carry a password, else the PDF's own data. Throws
    // invalidPDF (nothing loaded), fileWriteFailed, encryptionFailed.
    [[nodiscard]] QByteArray dataOfType(const QString &type = pdfTypeIdentifier) const;

    // Saves to the document's file (Save), or to `path` which then becomes
    // the document's file (Save As). Atomic: the old file stays whole until
    // the new one is complete. A save over the document's own file keeps
    // the same PDF object; Save As reads the new file back. Clears the
    // edited state on success. Throws;
    // an untitled document without a path fails with fileWriteFailed.
    void save(const std::optional<QString> &path = std::nullopt);
    // Reads the document's file again and clears the edited state. Throws.
    void revert();
    // Saves in place when edited and titled; an error is logged and the
    // document stays edited for the next pass. Returns whether it saved.
    // Blocks (quit and logout use it); waits for a background save first.
    bool autosave();
    // The same on a worker; returns whether a save started (not edited,
    // untitled, or a save already running: none).
    bool autosaveInBackground();
    // Save or Save As on a worker. Returns false without starting when a
    // save is running or there is nothing to save to. `done` runs on the
    // main thread afterwards with none, or the error's user message.
    bool saveInBackground(const std::optional<QString> &path,
                          std::function<void(const std::optional<QString> &error)> done = {});
    [[nodiscard]] bool isSaving() const { return m_saving; }
    // Blocks until a background save has finished and its result is
    // applied, and the tidy begun at open of what an interrupted save left
    // has ended. For quitting, and before a save on the main thread.
    void waitForSave();
    // Runs an edit now, or when the running save is finished; dropped if
    // `context` is gone by then.
    void whenEditable(QObject *context, std::function<void()> edit);
    // Ends the document: emits closed(); the owner releases it.
    void close();

    // Tells the views that these pages' content changed in the PDF (a mark
    // made, changed or removed), so they draw them again now.
    void notePagesChanged(const QList<int> &pages);

    [[nodiscard]] bool isDocumentEdited() const;
    void setDocumentEdited(bool edited);
    // Edited since the last save or autosave: the document's own flag or
    // changes the PDF layer reports.
    [[nodiscard]] bool hasUnautosavedChanges() const { return isDocumentEdited(); }

signals:
    void editedChanged(bool edited);
    // A save wrote the file at the path.
    void saved(const QString &path);
    void documentModelReplaced(vesk::DocumentViewModel *model);
    void pagesChanged(const QList<int> &pages);
    void savingChanged(bool saving);
    void closed();

private:
    void replaceViewModel();
    // The current model's security settings (DocumentViewModel::security).
    [[nodiscard]] SecuritySettings securitySettings() const;

    struct SaveOutcome;
    void finishSave();
    // One background save (its own thread, so saves never queue behind
    // renders).
    QThreadPool &savePool();
    std::unique_ptr<QThreadPool> m_savePool;
    // What an interrupted save left beside the file is looked for on a
    // worker once the open's event is done, or at the first save.
    void startTidy();
    std::optional<QString> m_tidyPending; // the file opened, until then
    QFuture<void> m_tidy;
    bool m_saving = false;
    bool m_editedWhileSaving = false; // an edit that did not wait: the save does not clear it
    std::shared_ptr<SaveOutcome> m_running; // the worker's, until finishSave() takes it
    QString m_savingTo;
    std::function<void(const std::optional<QString> &)> m_saveDone;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_heldEdits;

    std::shared_ptr<pdf::PDFDocument> m_pdf;
    QPointer<DocumentViewModel> m_viewModel;
    std::optional<QString> m_filePath;
    bool m_edited = false;
};

} // namespace vesk

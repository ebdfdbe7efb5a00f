#include "viewer/VeskloreDocument.h"

#include "pdftools/SecurityViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "library/support/DataFolder.h"
#include "library/support/LogCategory.h"
#include "library/support/VeskloreError.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/core/Files.h"
#include "platform/core/WorkerPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>
#include <QCoreApplication>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace vesk {

namespace {

// Writes the PDF with the given write options into `path`; the stand-in for
// the drawing-context renderer of the PDF tools. Throws fileWriteFailed.
void renderEncryptedPDF(pdf::PDFDocument &document, const QString &path, const pdf::PDFWriteOptions &options)
{
    try {
        document.write(path, options);
    } catch (const pdf::PDFError &error) {
        throw VeskloreError::fileWriteFailed(path, error.userMessage());
    }
}

// A rename is durable once its folder is synced.
void syncFolderOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

// A save killed between QSaveFile's link of its temporary file and the
// rename leaves a whole copy "<name>.XXXXXX" beside the document. Only
// documents of the library's storage are ours to tidy, and only copies that
// are PDFs of ours.
void removeSaveLeftovers(const QString &path)
{
    const QFileInfo document(path);
    const QString storage = QFileInfo(dataFolderPath() + QStringLiteral("/storage")).canonicalFilePath();
    const QString folder = QFileInfo(document.absolutePath()).canonicalFilePath();
    if (storage.isEmpty() || folder.isEmpty() || !folder.startsWith(storage + QLatin1Char('/')))
        return;
    const QString prefix = document.fileName() + QLatin1Char('.');
    const QFileInfoList beside =
        QDir(folder).entryInfoList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &stray : beside) {
        const QString suffix = stray.fileName().mid(prefix.size());
        const bool random = std::all_of(suffix.cbegin(), suffix.cend(),
                                        [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); });
        if (!random || stray.isSymLink() || stray.ownerId() != ::getuid())
            continue;
        QFile file(stray.filePath());
        if (!file.open(QIODevice::ReadOnly) || file.read(5) != "%PDF-")
            continue;
        file.close();
        if (file.remove())
            logInfo(LogCategory::open, QStringLiteral("Removed the copy an interrupted save left: ") + stray.fileName());
    }
}

// The bytes to save: re-encrypted through a temporary file when the
// security settings carry a password, else the PDF's own data. Any thread.
QByteArray pdfBytes(pdf::PDFDocument &pdf, const SecuritySettings &settings, const QString &name)
{
    if (settings.hasPassword()) {
        // A fresh name per save, so concurrent saves never share a file.
        const QString temp = QDir(QDir::tempPath())
                                 .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf"));
        struct Remove
        {
            QString path;
            ~Remove() { QFile::remove(path); }
        } cleanup{temp};
        renderEncryptedPDF(pdf, temp, settings.documentWriteOptions());
        QFile file(temp);
        if (!file.open(QIODevice::ReadOnly))
            throw VeskloreError::withMessage(VeskloreError::Code::encryptionFailed,
                                             QStringLiteral("Failed to read encrypted PDF"));
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw VeskloreError::withMessage(VeskloreError::Code::encryptionFailed,
                                             QStringLiteral("Failed to read encrypted PDF"));
        return bytes;
    }
    QByteArray bytes;
    try {
        bytes = pdf.data();
    } catch (const VeskError &) {
        bytes.clear();
    }
    if (bytes.isEmpty())
        throw VeskloreError::fileWriteFailed(name);
    return bytes;
}

// Bytes to a file: a temporary file beside it, renamed over it once
// complete, so a kill leaves the old file or the new one. Any thread.
void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    if (const std::optional<QString> failure = files::writeFileAtomically(path, bytes))
        throw VeskloreError::fileWriteFailed(path, *failure);
}

bool isSameFile(const QString &a, const QString &b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

struct VeskloreDocument::SaveOutcome
{
    std::optional<QString> error; // the user message of a failed save
    // The saved file read back (after a Save As, or a PDF that keeps
    // counting its changes); none to keep the PDF there is.
    std::shared_ptr<pdf::PDFDocument> reopened;
};

namespace {

// The save itself: blocks; any thread. The PDF over its own file writes
// itself (atomically, encrypted when passwords are set) and stays the same
// object, so the pages and marks the viewer holds keep belonging to it.
void writeDocument(const std::shared_ptr<pdf::PDFDocument> &pdf, const QString &target, bool ownFile,
                   const SecuritySettings &settings, std::shared_ptr<pdf::PDFDocument> &reopened)
{
    bool readBack = true;
    if (ownFile) {
        try {
            pdf->write(target, settings.hasPassword() ? settings.documentWriteOptions() : pdf::PDFWriteOptions{});
        } catch (const pdf::PDFError &error) {
            throw VeskloreError::fileWriteFailed(target, error.userMessage());
        }
        // A PDF read from bytes has no file of its own and keeps counting
        // its changes: it follows the file below, as after a Save As.
        readBack = pdf->hasChanges();
    } else {
        writeFileAtomically(target, pdfBytes(*pdf, settings, target));
    }
    syncFolderOf(target);
    if (!readBack)
        return;
    // The saved bytes are the document now: reopen so later saves, reverts
    // and the encryption state follow the file on disk.
    try {
        auto opened = pdf::PDFDocument::open(target);
        if (opened && opened->isLocked() && settings.openPassword)
            (void)opened->unlock(*settings.openPassword);
        if (opened && !opened->isLocked())
            reopened = std::move(opened);
    } catch (const VeskError &) {
        // The file is written; keep the document we have.
    }
}

} // namespace

SecuritySettings VeskloreDocument::securitySettings() const
{
    SecurityViewModel *security = m_viewModel ? m_viewModel->security() : nullptr;
    return security ? security->settings() : SecuritySettings{};
}

VeskloreDocument::VeskloreDocument(QObject *parent) : QObject(parent)
{
    m_viewModel = new DocumentViewModel(this, this);
}

VeskloreDocument::~VeskloreDocument()
{
    // A save still running finishes its file: a kill would be worse. A
    // tidy not begun is left to the next open.
    m_tidyPending.reset();
    m_tidy.waitForFinished();
    if (m_savePool)
        m_savePool->waitForDone();
}

DocumentViewModel *VeskloreDocument::documentViewModel() const { return m_viewModel.data(); }

void VeskloreDocument::replaceViewModel()
{
    m_viewModel = new DocumentViewModel(this, this);
    emit documentModelReplaced(m_viewModel);
}

void VeskloreDocument::readFromFile(const QString &path)
{
    // Off the main thread (a listing of the folder and a look at each
    // candidate), and after the open: waking a worker is a wait of its own
    // before a new tab's first page. Every save of ours waits for it first.
    m_tidyPending = path;
    QMetaObject::invokeMethod(this, &VeskloreDocument::startTidy, Qt::QueuedConnection);
    std::shared_ptr<pdf::PDFDocument> opened;
    try {
        opened = pdf::PDFDocument::open(path);
    } catch (const VeskError &) {
        throw VeskloreError::plain(VeskloreError::Code::invalidPDF);
    }
    if (!opened)
        throw VeskloreError::plain(VeskloreError::Code::invalidPDF);
    m_pdf = std::move(opened);
    m_filePath = path;
    // A locked PDF keeps the model made at creation: it shows the unlock
    // prompt and must survive until the password is given.
    if (!m_pdf->isLocked())
        replaceViewModel();
}

void VeskloreDocument::startTidy()
{
    if (!m_tidyPending)
        return;
    const QString path = *std::exchange(m_tidyPending, std::nullopt);
    m_tidy = QtConcurrent::run(workerPool(), [path] { removeSaveLeftovers(path); });
}

void VeskloreDocument::readFromData(const QByteArray &bytes)
{
    std::shared_ptr<pdf::PDFDocument> opened;
    try {
        opened = pdf::PDFDocument::fromData(bytes);
    } catch (const VeskError &) {
        throw VeskloreError::plain(VeskloreError::Code::invalidPDF);
    }
    if (!opened)
        throw VeskloreError::plain(VeskloreError::Code::invalidPDF);
    m_pdf = std::move(opened);
    replaceViewModel();
}

QByteArray VeskloreDocument::dataOfType(const QString &) const
{
    if (!m_pdf)
        throw VeskloreError::plain(VeskloreError::Code::invalidPDF);
    return pdfBytes(*m_pdf, securitySettings(), m_filePath.value_or(QStringLiteral("unknown")));
}

void VeskloreDocument::save(const std::optional<QString> &path)
{
    waitForSave();
    const std::optional<QString> target = path ? path : m_filePath;
    if (!target)
        throw VeskloreError::fileWriteFailed(QStringLiteral("unknown"));
    if (!m_pdf)
        throw VeskloreError::plain(VeskloreError::Code::invalidPDF);
    std::shared_ptr<pdf::PDFDocument> reopened;
    writeDocument(m_pdf, *target, m_filePath && isSameFile(*target, *m_filePath), securitySettings(), reopened);
    if (reopened)
        m_pdf = std::move(reopened);
    m_filePath = target;
    setDocumentEdited(false);
    emit saved(*target);
}

bool VeskloreDocument::saveInBackground(const std::optional<QString> &path,
                                        std::function<void(const std::optional<QString> &)> done)
{
    const std::optional<QString> target = path ? path : m_filePath;
    if (m_saving || !target || !m_pdf)
        return false;
    const bool ownFile = m_filePath && isSameFile(*target, *m_filePath);
    auto outcome = std::make_shared<SaveOutcome>();
    m_running = outcome;
    m_savingTo = *target;
    m_saveDone = std::move(done);
    m_saving = true;
    emit savingChanged(true);
    QPointer<VeskloreDocument> self(this);
    startTidy();
    savePool().start([self, outcome, pdf = m_pdf, target = *target, ownFile, settings = securitySettings(),
                      tidy = m_tidy]() mutable {
        tidy.waitForFinished();
        try {
            writeDocument(pdf, target, ownFile, settings, outcome->reopened);
        } catch (const VeskError &error) {
            outcome->error = error.userMessage();
        } catch (const std::exception &error) {
            outcome->error = QString::fromUtf8(error.what());
        }
        QMetaObject::invokeMethod(qApp, [self, outcome] {
            if (self && self->m_running == outcome)
                self->finishSave();
        }, Qt::QueuedConnection);
    });
    return true;
}

void VeskloreDocument::finishSave()
{
    const std::shared_ptr<SaveOutcome> outcome = std::exchange(m_running, nullptr);
    if (!outcome)
        return;
    const QString target = m_savingTo;
    auto done = std::exchange(m_saveDone, nullptr);
    const bool editedMeanwhile = std::exchange(m_editedWhileSaving, false);
    m_saving = false;
    if (outcome->error) {
        logError(LogCategory::open, QStringLiteral("Save failed: ") + *outcome->error);
    } else if (!editedMeanwhile) {
        if (outcome->reopened)
            m_pdf = outcome->reopened;
        m_filePath = target;
        setDocumentEdited(false);
    } else {
        // Changed while it was written: the file is older than the document.
        m_filePath = target;
    }
    emit savingChanged(false);
    if (!outcome->error)
        emit saved(target);
    // The edits held back while the worker had the document, in order.
    auto held = std::exchange(m_heldEdits, {});
    for (auto &[context, edit] : held)
        if (context && edit)
            edit();
    if (done)
        done(outcome->error);
}

QThreadPool &VeskloreDocument::savePool()
{
    if (!m_savePool) {
        m_savePool = std::make_unique<QThreadPool>();
        m_savePool->setMaxThreadCount(1);
    }
    return *m_savePool;
}

void VeskloreDocument::waitForSave()
{
    startTidy();
    m_tidy.waitForFinished();
    if (!m_saving || !m_savePool)
        return;
    m_savePool->waitForDone();
    finishSave();
}

void VeskloreDocument::whenEditable(QObject *context, std::function<void()> edit)
{
    if (!m_saving) {
        edit();
        return;
    }
    m_heldEdits.emplace_back(context, std::move(edit));
}

void VeskloreDocument::revert()
{
    if (!m_filePath)
        throw VeskloreError::fileNotFound(QStringLiteral("unknown"));
    readFromFile(*m_filePath);
    setDocumentEdited(false);
}

bool VeskloreDocument::autosave()
{
    if (!hasUnautosavedChanges() || !m_filePath)
        return false;
    try {
        save();
        return true;
    } catch (const VeskError &error) {
        logError(LogCategory::open, QStringLiteral("Autosave failed: ") + error.userMessage());
        return false;
    }
}

bool VeskloreDocument::autosaveInBackground()
{
    if (!hasUnautosavedChanges() || !m_filePath || m_saving)
        return false;
    return saveInBackground(std::nullopt, [](const std::optional<QString> &error) {
        if (error)
            logError(LogCategory::open, QStringLiteral("Autosave failed: ") + *error);
    });
}

void VeskloreDocument::close() { emit closed(); }

void VeskloreDocument::notePagesChanged(const QList<int> &pages)
{
    if (!pages.isEmpty())
        emit pagesChanged(pages);
}

bool VeskloreDocument::isDocumentEdited() const { return m_edited || (m_pdf && m_pdf->hasChanges()); }

void VeskloreDocument::setDocumentEdited(bool edited)
{
    if (edited && m_saving)
        m_editedWhileSaving = true;
    if (edited == m_edited)
        return;
    m_edited = edited;
    emit editedChanged(edited);
}

} // namespace vesk

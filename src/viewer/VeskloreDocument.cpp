#include "viewer/VeskloreDocument.h"

#include "pdftools/SecurityViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "library/support/LogCategory.h"
#include "library/support/VeskloreError.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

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

VeskloreDocument::~VeskloreDocument() = default;

DocumentViewModel *VeskloreDocument::documentViewModel() const { return m_viewModel.data(); }

void VeskloreDocument::replaceViewModel()
{
    m_viewModel = new DocumentViewModel(this, this);
    emit documentModelReplaced(m_viewModel);
}

void VeskloreDocument::readFromFile(const QString &path)
{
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
    const SecuritySettings settings = securitySettings();
    if (settings.hasPassword()) {
        // A fresh name per save, so concurrent saves never share a file.
        const QString temp = QDir(QDir::tempPath())
                                 .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf"));
        struct Remove
        {
            QString path;
            ~Remove() { QFile::remove(path); }
        } cleanup{temp};
        renderEncryptedPDF(*m_pdf, temp, settings.documentWriteOptions());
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
        bytes = m_pdf->data();
    } catch (const VeskError &) {
        bytes.clear();
    }
    if (bytes.isEmpty())
        throw VeskloreError::fileWriteFailed(m_filePath.value_or(QStringLiteral("unknown")));
    return bytes;
}

void VeskloreDocument::save(const std::optional<QString> &path)
{
    const std::optional<QString> target = path ? path : m_filePath;
    if (!target)
        throw VeskloreError::fileWriteFailed(QStringLiteral("unknown"));
    if (m_pdf && m_filePath && QFileInfo(*target).absoluteFilePath() == QFileInfo(*m_filePath).absoluteFilePath()) {
        // Save and autosave over the document's own file: the PDF writes
        // itself (atomically, encrypted when passwords are set) and stays
        // the same object, so the pages and annotations the viewer holds
        // keep belonging to the document that is saved next time.
        const SecuritySettings settings = securitySettings();
        try {
            m_pdf->write(*target, settings.hasPassword() ? settings.documentWriteOptions() : pdf::PDFWriteOptions{});
        } catch (const pdf::PDFError &error) {
            throw VeskloreError::fileWriteFailed(*target, error.userMessage());
        }
        // A PDF read from bytes has no file of its own and keeps counting
        // its changes: it follows the file below, as after a Save As.
        if (!m_pdf->hasChanges()) {
            setDocumentEdited(false);
            emit saved(*target);
            return;
        }
    } else {
        const QByteArray bytes = dataOfType();
        QSaveFile file(*target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw VeskloreError::fileWriteFailed(*target, file.errorString());
    }
    // The saved bytes are the document now: reopen so later saves, reverts
    // and the encryption state follow the file on disk.
    try {
        auto reopened = pdf::PDFDocument::open(*target);
        const SecuritySettings settings = securitySettings();
        if (reopened && reopened->isLocked() && settings.openPassword)
            (void)reopened->unlock(*settings.openPassword);
        if (reopened && !reopened->isLocked())
            m_pdf = std::move(reopened);
    } catch (const VeskError &) {
        // The file is written; keep the document we have.
    }
    m_filePath = target;
    setDocumentEdited(false);
    emit saved(*target);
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

void VeskloreDocument::close() { emit closed(); }

void VeskloreDocument::notePagesChanged(const QList<int> &pages)
{
    if (!pages.isEmpty())
        emit pagesChanged(pages);
}

bool VeskloreDocument::isDocumentEdited() const { return m_edited || (m_pdf && m_pdf->hasChanges()); }

void VeskloreDocument::setDocumentEdited(bool edited)
{
    if (edited == m_edited)
        return;
    m_edited = edited;
    emit editedChanged(edited);
}

} // namespace vesk

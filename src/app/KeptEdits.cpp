/*
 * keep() writes an edited PDF as a new copy in the data folder and lays a small JSON note beside
 * it. takeUntold() later turns the notes into file names and removes them, and noticeText() words
 * those names for the user. The notes on disk are all that links the two steps, so they work
 * across a restart.
 */
#include "app/KeptEdits.h"

#include "library/support/DataFolder.h"
#include "library/support/LogCategory.h"
#include "platform/core/Error.h"
#include "platform/core/Files.h"
#include "viewer/VeskloreDocument.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::kept_edits {

namespace {

// Beside each copy until its notice was shown: {"file": the document's file}.
const QString kNoteSuffix = QStringLiteral(".untold.json");

} // namespace

QString folderPath() { return dataFolderPath() + QStringLiteral("/Unsaved Changes"); }

std::optional<QString> keep(VeskloreDocument &document)
{
    // A save on its way finishes first: the copy then holds what it wrote
    // and every edit after it.
    document.waitForSave();
    QByteArray bytes;
    // dataOfType() reports failure by throwing VeskError, which becomes a log line and nullopt
    // here, before the folder is touched.
    try {
        bytes = document.dataOfType();
    } catch (const VeskError &error) {
        logError(LogCategory::open, QStringLiteral("Keeping unsaved changes failed: ") + error.userMessage());
        return std::nullopt;
    }
    const QDir folder(folderPath());
    if (!folder.mkpath(QStringLiteral("."))) {
        logError(LogCategory::open, QStringLiteral("Keeping unsaved changes failed: the folder cannot be made"));
        return std::nullopt;
    }
    const std::optional<QString> file = document.filePath();
    const QString base = file ? QFileInfo(*file).completeBaseName() : QStringLiteral("Untitled");
    // Dots stand between the time parts because Windows allows no colon in a file name.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    QString path = folder.filePath(base + u' ' + stamp + QStringLiteral(".pdf"));
    // The stamp counts whole seconds, so a second copy with the same base name in one second gets
    // a number: "a <stamp>.pdf", then "a <stamp> 2.pdf".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(base + u' ' + stamp + QStringLiteral(" ") + QString::number(n) + QStringLiteral(".pdf"));
    if (const std::optional<QString> failure = files::writeFileAtomically(path, bytes)) {
        logError(LogCategory::open, QStringLiteral("Keeping unsaved changes failed: ") + *failure);
        return std::nullopt;
    }
    // Written after the copy, so a failed copy leaves no note. An empty "file" marks a document
    // without a path, which takeUntold() lists as "Untitled".
    QJsonObject note;
    note.insert(QStringLiteral("file"), file.value_or(QString()));
    (void)files::writeFileAtomically(path + kNoteSuffix, QJsonDocument(note).toJson(QJsonDocument::Compact));
    logInfo(LogCategory::open, QStringLiteral("Unsaved changes kept apart from their document's file"));
    return path;
}

QStringList takeUntold()
{
    const QDir folder(folderPath());
    QStringList names;
    // QDir::Time alone sorts newest first; Reversed makes it oldest first.
    const QFileInfoList notes =
        folder.entryInfoList({QStringLiteral("*") + kNoteSuffix}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo &info : notes) {
        QFile noteFile(info.filePath());
        if (noteFile.open(QIODevice::ReadOnly)) {
            const QString file = QJsonDocument::fromJson(noteFile.readAll()).object().value(QStringLiteral("file")).toString();
            names << (file.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(file).fileName());
        }
        // Closed before removal, since Windows can refuse to delete an open file.
        noteFile.close();
        (void)QFile::remove(info.filePath());
    }
    return names;
}

QString noticeTitle() { return QStringLiteral("Unsaved Changes Were Kept"); }

QString noticeText(const QStringList &fileNames)
{
    QStringList quoted;
    for (const QString &name : fileNames)
        quoted << u'"' + name + u'"';
    // The two-argument arg() fills both places in one pass, so a file name containing "%2" stays
    // as it is.
    return QStringLiteral("Vesklore was ended while %1 had unsaved changes. Each file was left as it was; a copy "
                          "with the changes is in \"%2\".")
        .arg(quoted.join(QStringLiteral(", ")), QDir::toNativeSeparators(folderPath()));
}

} // namespace vesk::kept_edits

/*
 * Supplies the save, open and reveal functions from two sources: Qt-based defaults built on
 * request and one process-wide slot of replacements. installedToolDialogs() merges the two and
 * returns a copy, so a later install does not reach a holder of an earlier copy. The slot has no
 * lock and relies on being used from one thread.
 */
#include "pdftools/views/ToolDialogs.h"

#include "ui/controls/SharePicker.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QImageReader>

namespace vesk {

namespace {

ToolDialogs &installedSlot()
{
    static ToolDialogs dialogs;
    return dialogs;
}

} // namespace

ToolDialogs defaultToolDialogs()
{
    ToolDialogs d;
    d.save = [](QWidget *parent, const SavePanelRequest &request) -> std::optional<QString> {
        QFileDialog dialog(parent, request.title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!request.nameFilters.isEmpty())
            dialog.setNameFilters(request.nameFilters);
        dialog.setDefaultSuffix(request.defaultSuffix);
        dialog.selectFile(request.proposedName);
        // Cancelling and an accepted dialog without a file both come back as none, so first()
        // below has an element to return.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    d.open = [](QWidget *parent, const OpenPanelRequest &request) {
        QFileDialog dialog(parent, request.title);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setMimeTypeFilters(request.mimeTypes);
        if (dialog.exec() != QDialog::Accepted)
            return QList<QUrl>();
        return dialog.selectedUrls();
    };
    d.reveal = [](const QString &path, bool isFolder) {
        const QUrl url = QUrl::fromLocalFile(path);
        if (isFolder)
            share::perform(share::Service::showInFileManager, {url});
        else
            QDesktopServices::openUrl(url);
    };
    return d;
}

ToolDialogs installedToolDialogs()
{
    ToolDialogs d = defaultToolDialogs();
    const ToolDialogs &installed = installedSlot();
    // An empty std::function means not replaced: with only save installed, open and reveal stay
    // the defaults.
    if (installed.save)
        d.save = installed.save;
    if (installed.open)
        d.open = installed.open;
    if (installed.reveal)
        d.reveal = installed.reveal;
    return d;
}

// Replaces the whole slot, so a function set by an earlier install and empty in this one goes back
// to its default.
void installToolDialogs(ToolDialogs dialogs) { installedSlot() = std::move(dialogs); }

QStringList imageMimeTypes()
{
    QStringList types;
    for (const QByteArray &type : QImageReader::supportedMimeTypes())
        types << QString::fromLatin1(type);
    return types;
}

} // namespace vesk

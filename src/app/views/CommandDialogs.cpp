/*
 * Shows modal file choosers and alerts with Qt's widgets and returns plain values, a list of paths
 * or a button index. Both methods block in exec() until the user answers and ask m_parent for a
 * window at each call, doing without one if it is unset. A cancelled chooser gives an empty list.
 */
#include "app/views/CommandDialogs.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace vesk {

QStringList WidgetCommandDialogs::chooseFiles(const FileChooserRequest &request)
{
    QFileDialog dialog(m_parent ? m_parent() : nullptr, request.message);
    dialog.setNameFilters(request.nameFilters.isEmpty() ? QStringList{QStringLiteral("All files (*)")}
                                                        : request.nameFilters);
    using Kind = FileChooserRequest::Kind;
    switch (request.kind) {
    case Kind::openFiles:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case Kind::openFile:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case Kind::openFolder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    case Kind::saveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.selectFile(request.defaultName);
        // Qt adds the suffix only to a name typed without one: "notes" becomes "notes.txt".
        if (!request.defaultSuffix.isEmpty())
            dialog.setDefaultSuffix(request.defaultSuffix);
        break;
    }
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

int WidgetCommandDialogs::runAlert(const ShellAlert &alert)
{
    QMessageBox box(m_parent ? m_parent() : nullptr);
    switch (alert.style) {
    case AlertStyle::warning: box.setIcon(QMessageBox::Warning); break;
    case AlertStyle::informational: box.setIcon(QMessageBox::Information); break;
    case AlertStyle::critical: box.setIcon(QMessageBox::Critical); break;
    }
    // Paths and error texts come from outside: plain text only.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.title);
    box.setInformativeText(alert.informativeText);
    // setTextFormat() above covers the main text only. The informative text sits in an internal
    // label that exists once that text is set, so it is looked up by name afterwards; if it is not
    // found, the step is skipped.
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    QList<QPushButton *> buttons;
    for (const QString &title : alert.buttons) {
        const bool cancel = title == QLatin1String("Cancel");
        QPushButton *button = box.addButton(title, cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        // Lets Escape and closing the window count as Cancel.
        if (cancel)
            box.setEscapeButton(button);
        buttons << button;
    }
    if (!buttons.isEmpty())
        box.setDefaultButton(buttons.first());
    box.exec();
    // The index follows the order of alert.buttons: for "Apply", "Cancel" it is 0 or 1. It is -1
    // if the clicked button is not in the list, which callers testing for 0 take as a refusal.
    return int(buttons.indexOf(qobject_cast<QPushButton *>(box.clickedButton())));
}

} // namespace vesk

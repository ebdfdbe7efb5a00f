#include "app/views/ShellDialogs.h"

#include <QLabel>
#include <QPushButton>

namespace vesk {

std::unique_ptr<QMessageBox> makeSavePromptAlert(const SavePromptTexts &texts, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(QMessageBox::Warning);
    // The title is a file name: never read it as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(texts.message);
    box->setInformativeText(texts.informativeText);
    // One role for all three keeps them in the order given on every
    // desktop's button layout; default and escape buttons are set below.
    QPushButton *save = box->addButton(texts.buttons.value(0), QMessageBox::ActionRole);
    box->addButton(texts.buttons.value(1), QMessageBox::ActionRole);
    QPushButton *cancel = box->addButton(texts.buttons.value(2), QMessageBox::ActionRole);
    box->setDefaultButton(save);
    box->setEscapeButton(cancel);
    return box;
}

SavePromptChoice runSavePromptAlert(const SavePromptTexts &texts, QWidget *parent)
{
    auto box = makeSavePromptAlert(texts, parent);
    box->exec();
    const QString clicked = box->clickedButton() ? box->clickedButton()->text() : QString();
    if (clicked == texts.buttons.value(0))
        return SavePromptChoice::save;
    if (clicked == texts.buttons.value(1))
        return SavePromptChoice::dontSave;
    return SavePromptChoice::cancel;
}

std::unique_ptr<QMessageBox> makeLocalImportAlert(const URLSchemeAction &action, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(QMessageBox::Warning);
    // The path comes from a link any web page can open: shown as plain text,
    // so markup in it cannot dress up or hide what is imported.
    box->setTextFormat(Qt::PlainText);
    const bool folder = action.kind == URLSchemeActionKind::importFolder;
    box->setWindowTitle(QStringLiteral("Add to Library"));
    box->setText(folder ? QStringLiteral("Import the folder \"%1\" into your library?").arg(action.localPath)
                        : QStringLiteral("Import the file \"%1\" into your library?").arg(action.localPath));
    box->setInformativeText(QStringLiteral("A link asked Vesklore to import this from your computer. "
                                           "Import it only if you opened that link yourself."));
    box->addButton(QStringLiteral("Import"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

bool runLocalImportAlert(const URLSchemeAction &action, QWidget *parent)
{
    auto box = makeLocalImportAlert(action, parent);
    box->exec();
    return box->clickedButton() && box->clickedButton()->text() == QLatin1String("Import");
}

void showInformation(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Information);
    box.setText(title);
    box.setInformativeText(text);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace vesk

namespace vesk {

std::unique_ptr<QMessageBox> makeShellAlert(const ShellAlert &alert, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    switch (alert.style) {
    case AlertStyle::warning: box->setIcon(QMessageBox::Warning); break;
    case AlertStyle::informational: box->setIcon(QMessageBox::Information); break;
    case AlertStyle::critical: box->setIcon(QMessageBox::Critical); break;
    }
    // Item titles and file names come from outside: plain text only.
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.title);
    box->setInformativeText(alert.informativeText);
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    for (const QString &button : alert.buttons)
        box->addButton(button, QMessageBox::AcceptRole);
    if (!box->buttons().isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton *>(box->buttons().first()));
    return box;
}

void runShellAlert(const ShellAlert &alert, QWidget *parent) { makeShellAlert(alert, parent)->exec(); }

} // namespace vesk

/*
 * Builds message boxes and turns the button that closed them into an answer. The make functions
 * return a box that is not yet shown and belongs to the caller; the run functions execute it
 * modally and read the clicked button while the box still exists. The link import alert can also
 * change while open: the queue's signal leads to setLocalImportAlertWaiting(), which rewrites the
 * text and shows or hides "Cancel All". A failed start is logged first, then shown, then turned
 * into an exit status.
 */
#include "app/views/ShellDialogs.h"

#include "app/LinkConfirmationQueue.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/support/LogCategory.h"
#include "platform/core/Text.h"

#include <QLabel>
#include <QPushButton>

#include <cstdio>

namespace vesk {

namespace {

// QMessageBox reads its informative text as markup when it looks like some
// and opens links in it; ours is always plain text.
void setPlainAlertInformativeText(QMessageBox &box, const QString &text)
{
    // The text has to be set first: Qt creates the label looked up below only when there is
    // informative text to hold. With an empty text the lookup may find nothing, and the format
    // step is skipped.
    box.setInformativeText(text);
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

const QString kLinkImportWarningText = QStringLiteral("A link asked Vesklore to import this from your computer. "
                                                     "Import it only if you opened that link yourself.");
// Marks the "Cancel All" button. It shares RejectRole with "Cancel", so the role alone could not
// tell the two apart.
const char kLinkAlertCancelAllProperty[] = "veskCancelAll";

QPushButton *linkAlertCancelAllButton(const QMessageBox &box)
{
    for (QAbstractButton *button : box.buttons()) {
        if (button->property(kLinkAlertCancelAllProperty).toBool())
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

} // namespace

std::unique_ptr<QMessageBox> makeSavePromptAlert(const SavePromptTexts &texts, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(QMessageBox::Warning);
    // The title is a file name: never read it as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text::escapeControlCharacters(texts.message));
    setPlainAlertInformativeText(*box, texts.informativeText);
    // One role for all three keeps them in the order given on every
    // desktop's button layout; default and escape buttons are set below.
    QPushButton *save = box->addButton(texts.buttons.value(0), QMessageBox::ActionRole);
    box->addButton(texts.buttons.value(1), QMessageBox::ActionRole);
    QPushButton *cancel = box->addButton(texts.buttons.value(2), QMessageBox::ActionRole);
    box->setDefaultButton(save);
    // Qt cannot work out an escape button from three action-role buttons, and without one Escape
    // and the window's close button would do nothing.
    box->setEscapeButton(cancel);
    return box;
}

SavePromptChoice runSavePromptAlert(const SavePromptTexts &texts, QWidget *parent)
{
    auto box = makeSavePromptAlert(texts, parent);
    box->exec();
    // The answer is found by comparing labels, as the roles are all the same. Whatever is neither
    // the first nor the second label, a missing clicked button included, ends as cancel.
    const QString clicked = box->clickedButton() ? box->clickedButton()->text() : QString();
    if (clicked == texts.buttons.value(0))
        return SavePromptChoice::save;
    if (clicked == texts.buttons.value(1))
        return SavePromptChoice::dontSave;
    return SavePromptChoice::cancel;
}

std::unique_ptr<QMessageBox> makeLocalImportAlert(const URLSchemeAction &action, QWidget *parent, int waitingLinks)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(QMessageBox::Warning);
    // The path comes from a link any web page can open: shown as plain text,
    // so markup in it cannot dress up or hide what is imported.
    box->setTextFormat(Qt::PlainText);
    const bool folder = action.kind == URLSchemeActionKind::importFolder;
    box->setWindowTitle(QStringLiteral("Add to Library"));
    // Line breaks, bidirectional overrides and invisible characters in it
    // are written out, so it cannot rearrange the sentence either.
    const QString path = text::escapeControlCharacters(action.localPath);
    box->setText(folder ? QStringLiteral("Import the folder \"%1\" into your library?").arg(path)
                        : QStringLiteral("Import the file \"%1\" into your library?").arg(path));
    box->addButton(QStringLiteral("Import"), QMessageBox::AcceptRole);
    QPushButton *cancelAll = box->addButton(QStringLiteral("Cancel All"), QMessageBox::RejectRole);
    cancelAll->setProperty(kLinkAlertCancelAllProperty, true);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    // With two RejectRole buttons Qt would not choose an escape button by itself. Naming this one
    // makes Escape or closing the window answer cancel, not cancelAll.
    box->setEscapeButton(cancel);
    // Sets the first informative text and the visibility of "Cancel All". It must follow the
    // setProperty() call above, since it finds that button by its property.
    setLocalImportAlertWaiting(*box, waitingLinks);
    return box;
}

void setLocalImportAlertWaiting(QMessageBox &box, int waitingLinks)
{
    const QString waiting = LinkConfirmationQueue::waitingSentence(waitingLinks);
    // Built from the fixed warning each time, not from the text now in the box, so repeated
    // updates replace the waiting sentence instead of adding another.
    setPlainAlertInformativeText(box, waiting.isEmpty() ? kLinkImportWarningText : kLinkImportWarningText + u' ' + waiting);
    // A count of 0 hides the button; 1 or more shows it. Hiding rather than removing lets it come
    // back when the count rises again.
    if (QPushButton *cancelAll = linkAlertCancelAllButton(box))
        cancelAll->setVisible(waitingLinks > 0);
}

LocalImportAnswer localImportAnswer(const QMessageBox &box)
{
    // Null when no button closed the box; both tests below check for that, and the answer is then
    // cancel.
    const QAbstractButton *clicked = box.clickedButton();
    if (clicked && clicked->text() == QLatin1String("Import"))
        return LocalImportAnswer::import;
    if (clicked && clicked->property(kLinkAlertCancelAllProperty).toBool())
        return LocalImportAnswer::cancelAll;
    return LocalImportAnswer::cancel;
}

LocalImportAnswer runLocalImportAlert(const URLSchemeAction &action, const LinkConfirmationQueue &queue,
                                      QWidget *parent)
{
    auto box = makeLocalImportAlert(action, parent, queue.waitingCount());
    QMessageBox *shown = box.get();
    // exec() runs its own event loop, so the count can change while the box is open. The box is
    // the connection's context object, which would also end the connection if the box were
    // destroyed first.
    const QMetaObject::Connection follow = QObject::connect(
        &queue, &LinkConfirmationQueue::waitingChanged, shown, [shown](int count) { setLocalImportAlertWaiting(*shown, count); });
    box->exec();
    QObject::disconnect(follow);
    return localImportAnswer(*box);
}

void showInformation(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::PlainText);
    // The title becomes the box's main text; the window title is not set.
    box.setText(title);
    setPlainAlertInformativeText(box, text);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

std::unique_ptr<QMessageBox> makeStartFailureAlert(const QString &description)
{
    // Has no parent, as reportStartFailure() has no window to pass. Like other widgets it needs an
    // existing QApplication.
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(QMessageBox::Critical);
    box->setWindowTitle(QStringLiteral("Vesklore"));
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Vesklore could not open its library."));
    // The description names the data folder or the catalogue's file.
    setPlainAlertInformativeText(*box, text::escapeControlCharacters(description));
    QPushButton *quit = box->addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
    box->setDefaultButton(quit);
    box->setEscapeButton(quit);
    return box;
}

int reportStartFailure(const std::exception &error, const StartFailurePresenter &present)
{
    const QString message = CatalogDatabase::openFailureMessage(error);
    // Logged and printed before the box is built, because exec() blocks until the user answers.
    logError(LogCategory::store, message);
    std::fprintf(stderr, "%s\n", qPrintable(message));
    // Started from the desktop, nobody reads the log: say it on screen.
    auto box = makeStartFailureAlert(CatalogDatabase::openFailureDescription(error));
    // An empty std::function tests false, so the default argument leads to the modal box. The
    // status is 1 either way.
    if (present)
        present(*box);
    else
        box->exec();
    return 1;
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
    // The buttons share one role, so buttons() lists them in the order added and first() is the
    // alert's first label. With no labels there is no default to set, and Qt adds its own OK
    // button when the box is shown.
    if (!box->buttons().isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton *>(box->buttons().first()));
    return box;
}

// The temporary unique_ptr lives until the end of the full expression, so the box outlasts exec()
// and is deleted right after it.
void runShellAlert(const ShellAlert &alert, QWidget *parent) { makeShellAlert(alert, parent)->exec(); }

} // namespace vesk

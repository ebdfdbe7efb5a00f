#pragma once

// The shell's alerts, built with their exact texts and buttons so tests can
// read them; run*() shows one modally and returns the answer. Main thread.
//
// Alerts often name things from outside (a path a link names, a file name
// inside an error): their texts are plain text (no markup is read, no link
// is made) and such parts go through text::escapeControlCharacters, so they
// cannot break, reorder or hide the sentence around them.

#include "app/AppState.h"
#include "app/URLSchemeRequest.h"

#include <QMessageBox>

#include <exception>
#include <functional>
#include <memory>

namespace vesk {

// "Do you want to save changes to "<title>"?" with Save (default),
// Don't Save and Cancel.
[[nodiscard]] std::unique_ptr<QMessageBox> makeSavePromptAlert(const SavePromptTexts &texts, QWidget *parent);
[[nodiscard]] SavePromptChoice runSavePromptAlert(const SavePromptTexts &texts, QWidget *parent);

class LinkConfirmationQueue;

// The confirmation a file or folder import from a link needs: it names the
// path (control characters written out); Cancel is the default, so a stray
// Return imports nothing. With links waiting behind it, it says how many
// and offers "Cancel All", which also declines those.
[[nodiscard]] std::unique_ptr<QMessageBox> makeLocalImportAlert(const URLSchemeAction &action, QWidget *parent,
                                                                int waitingLinks = 0);
// Updates an open confirmation when more links arrive or leave.
void setLocalImportAlertWaiting(QMessageBox &box, int waitingLinks);
enum class LocalImportAnswer { import, cancel, cancelAll };
[[nodiscard]] LocalImportAnswer localImportAnswer(const QMessageBox &box);
// Shows the confirmation, following the queue's waiting count while open.
[[nodiscard]] LocalImportAnswer runLocalImportAlert(const URLSchemeAction &action, const LinkConfirmationQueue &queue,
                                                    QWidget *parent);

// A one-button informational alert ("OK"); both texts plain.
void showInformation(QWidget *parent, const QString &title, const QString &text);

// The alert a start shows when the catalogue cannot be opened, before the
// program stops: "Vesklore could not open its library." with the error's
// description (control characters written out) and "Quit".
[[nodiscard]] std::unique_ptr<QMessageBox> makeStartFailureAlert(const QString &description);
// What main() does when the application cannot start: logs
// CatalogDatabase::openFailureMessage (the "store" log and stderr, as
// before), then hands that alert to `present` (the default runs it
// modally) and gives the exit status, 1.
using StartFailurePresenter = std::function<void(QMessageBox &alert)>;
[[nodiscard]] int reportStartFailure(const std::exception &error, const StartFailurePresenter &present = {});
// The application state's alert with its style, texts and buttons.
[[nodiscard]] std::unique_ptr<QMessageBox> makeShellAlert(const ShellAlert &alert, QWidget *parent);
void runShellAlert(const ShellAlert &alert, QWidget *parent);

} // namespace vesk

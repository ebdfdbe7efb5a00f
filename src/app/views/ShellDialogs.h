#pragma once

// The shell's alerts, built with their exact texts and buttons so tests can
// read them; run*() shows one modally and returns the answer. Main thread.

#include "app/AppState.h"
#include "app/URLSchemeRequest.h"

#include <QMessageBox>

#include <memory>

namespace vesk {

// "Do you want to save changes to "<title>"?" with Save (default),
// Don't Save and Cancel.
[[nodiscard]] std::unique_ptr<QMessageBox> makeSavePromptAlert(const SavePromptTexts &texts, QWidget *parent);
[[nodiscard]] SavePromptChoice runSavePromptAlert(const SavePromptTexts &texts, QWidget *parent);

// The confirmation a file or folder import from a link needs: it names the
// path; Cancel is the default, so a stray Return imports nothing.
[[nodiscard]] std::unique_ptr<QMessageBox> makeLocalImportAlert(const URLSchemeAction &action, QWidget *parent);
[[nodiscard]] bool runLocalImportAlert(const URLSchemeAction &action, QWidget *parent);

// A one-button informational alert ("OK").
void showInformation(QWidget *parent, const QString &title, const QString &text);

// The application state's alert with its style, texts and buttons.
[[nodiscard]] std::unique_ptr<QMessageBox> makeShellAlert(const ShellAlert &alert, QWidget *parent);
void runShellAlert(const ShellAlert &alert, QWidget *parent);

} // namespace vesk

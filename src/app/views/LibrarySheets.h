#pragma once

// The sheets of the long library-wide jobs, one factory each, so their
// areas can swap in the real sheet without touching the root view:
//   makeZoteroImportSheet   imports the Zotero library in `dataDirectory`
//   makeBackupExportSheet   writes the backup archive to `destination`
//   makeBackupRestoreSheet  restores the library from `archive`
// Each returns a modal dialog (deleted when closed) that calls `onDismiss`
// when the user closes it; without a folder or file to work on, an empty
// placeholder. The restore sheet stops the application's data-folder
// writers while it runs (restarted after a failure). Main thread.

#include <QUrl>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace vesk {

class AppState;

[[nodiscard]] QDialog *makeZoteroImportSheet(QWidget *parent, AppState &state, const std::optional<QUrl> &dataDirectory,
                                             std::function<void()> onDismiss);
[[nodiscard]] QDialog *makeBackupExportSheet(QWidget *parent, AppState &state, const std::optional<QUrl> &destination,
                                             std::function<void()> onDismiss);
[[nodiscard]] QDialog *makeBackupRestoreSheet(QWidget *parent, AppState &state, const std::optional<QUrl> &archive,
                                              std::function<void()> onDismiss);

} // namespace vesk

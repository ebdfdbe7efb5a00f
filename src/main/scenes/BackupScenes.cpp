// Screenshot scenes of the backup export and restore sheets, running and
// finished, laid inside the main window; no operation is started.
#include "../ScreenshotScenes.h"

#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "backup/views/BackupProgressView.h"

#include <QDir>
#include <QToolButton>

namespace vesk {
namespace backup_scenes {

// Only builds the URL; no file is created or opened here. The same value serves as the target of
// the export sheets and the source of the restore sheets.
QUrl archiveURL()
{
    return QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Vesklore-Backup-2026-03-01.vesklore"));
}

// Turns a dialog into a plain child of the main window, centred across it and 70 pixels from its
// top. For example, a sheet 480 wide in a window 1200 wide lands at x = 360.
void place(QDialog *sheet, QWidget *window)
{
    // Changing the flags hides a widget, which is why show() has to come after this. As a child
    // widget the sheet is also positioned in the window's coordinates and not the screen's.
    sheet->setWindowFlags(Qt::Widget);
    // A child widget does not fill its background by itself, so without this the window's content
    // would show through the sheet.
    sheet->setAutoFillBackground(true);
    // Has to precede the move, because the centring reads the sheet's width.
    sheet->adjustSize();
    sheet->move((window->width() - sheet->width()) / 2, 70);
    sheet->show();
    sheet->raise();
}

enum class ExportScene { running, finished, errors, failed };

// Puts the sheet straight into one state by handing it made-up progress or a made-up result. The
// content is applied before place(), so the size computed there already fits it.
void showExport(AppDelegate &delegate, ExportScene scene)
{
    MainWindow *window = delegate.mainWindow();
    if (!window)
        return;
    auto *sheet = new BackupExportProgressView(archiveURL(), [] {}, {}, window);
    // Must be set before place(), which shows the sheet; the callback given to the constructor is
    // an empty function as well.
    sheet->setStartsOnShow(false);
    switch (scene) {
    case ExportScene::running:
        sheet->applyProgress({BackupPhase::copying, 1284, 2047,
                              QStringLiteral("Deep Residual Learning for Image Recognition - a long file name.pdf")});
        break;
    case ExportScene::finished:
        sheet->applyResult({2047, 2'148'734'112, 1'903'228'775, archiveURL(), {}});
        break;
    case ExportScene::errors:
        sheet->applyResult({2045, 2'141'002'010, 1'899'180'447, archiveURL(),
                            {QStringLiteral("WAL checkpoint failed (non-fatal, backup may include stale data)"),
                             QStringLiteral("Failed to copy storage/AB12CD34/paper.pdf: No such file or directory")}});
        break;
    case ExportScene::failed:
        // The failed result carries no archive URL, unlike the two results above, and its one
        // message gives the reason.
        sheet->applyResult({1, 0, 0, std::nullopt,
                            {QStringLiteral("Compression failed: Failure to create temporary file: Permission denied")}});
        break;
    }
    place(sheet, window);
    // The details are unfolded after the sheet is placed. The toggle is looked up by object name,
    // and if none is found the sheet simply stays folded.
    if (scene == ExportScene::errors) {
        if (auto *toggle = sheet->findChild<QToolButton *>(QStringLiteral("errorDetailsToggle")))
            toggle->setChecked(true);
        // Grows the sheet to fit the unfolded list. Its top left corner stays where place() put
        // it, as the position is not computed again.
        sheet->adjustSize();
    }
}

enum class RestoreScene { running, succeeded, failed };

// Follows the same steps as showExport: build the sheet, stop it from starting, apply the state,
// then place it. Without a main window there is nothing to lay it in, so nothing is built.
void showRestore(AppDelegate &delegate, RestoreScene scene)
{
    MainWindow *window = delegate.mainWindow();
    if (!window)
        return;
    auto *sheet = new BackupRestoreProgressView(archiveURL(), [] {}, {}, window);
    sheet->setStartsOnShow(false);
    switch (scene) {
    case RestoreScene::running:
        // Step 3 of 6 leaves the sheet in the middle of the replacing phase, with no result
        // applied.
        sheet->applyProgress({RestorePhase::replacing, 3, 6, QStringLiteral("notes")});
        break;
    case RestoreScene::succeeded:
        sheet->applyResult({true, {}});
        break;
    case RestoreScene::failed:
        sheet->applyResult({false,
                            {QStringLiteral("This backup was created with a newer version of Vesklore (schema v10). "
                                            "Please update Vesklore before restoring.")}});
        break;
    }
    place(sheet, window);
}

// The lambdas bind the state, since a scene's apply function takes only the delegate. None of
// these scenes needs open documents.
const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("backup-export-running"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showExport(d, ExportScene::running); }},
    {.name = QStringLiteral("backup-export-finished"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showExport(d, ExportScene::finished); }},
    {.name = QStringLiteral("backup-export-errors"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showExport(d, ExportScene::errors); }},
    {.name = QStringLiteral("backup-export-failed"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showExport(d, ExportScene::failed); }},
    {.name = QStringLiteral("backup-restore-running"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showRestore(d, RestoreScene::running); }},
    {.name = QStringLiteral("backup-restore-succeeded"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showRestore(d, RestoreScene::succeeded); }},
    {.name = QStringLiteral("backup-restore-failed"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showRestore(d, RestoreScene::failed); }},
}};

} // namespace backup_scenes
} // namespace vesk

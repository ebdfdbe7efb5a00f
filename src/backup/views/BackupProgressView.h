#pragma once

// The two sheets of backup and restore. Each, once shown, starts its one
// operation (a new BackupService each time), follows its reports and then
// shows the outcome.
//
// States (the life of ui/controls/ProgressSheet): running (title, phase, a
// bar with counts or a spinner; no button; Escape and the window's close do
// nothing) -> finished (the result view replaces the running view for
// good). Export: "Done" (also
// Return and Escape) calls the dismiss action; "Show in File Manager"
// reveals a written archive. Restore: success offers only "Restart Now",
// which relaunches the application; a failure shows its message and
// "Done". Showing a sheet again never starts a second operation.
//
// Before the restore starts, `stopWriters` stops what writes into the data
// folder by path; after a failed restore `restartWriters` starts it again
// (after a success nothing runs until the relaunch).
//
// Main thread. Reports travel from the worker through a relay that keeps
// only the newest and hands it to the running view at most every 33 ms
// (backup::CoalescingRelay); the last one always lands before the result.
// A sheet destroyed meanwhile simply receives nothing more.

#include "backup/BackupService.h"
#include "ui/controls/ProgressSheet.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QVBoxLayout;
class QWidget;

namespace vesk {

namespace backup_views {
class RunningView;
}

class BackupExportProgressView final : public ProgressSheet, private ProgressSheetJob
{
    Q_OBJECT
public:
    BackupExportProgressView(QUrl destinationURL, std::function<void()> onDismiss,
                             BackupService::Options options = {}, QWidget *parent = nullptr);
    ~BackupExportProgressView() override;

    static constexpr int kSheetWidth = 420;
    static constexpr int kMaxErrorLines = 50;

    [[nodiscard]] const QUrl &destinationURL() const { return m_destinationURL; }
    [[nodiscard]] const BackupProgress &progress() const { return m_progress; }
    [[nodiscard]] const std::optional<BackupResult> &result() const { return m_result; }
    [[nodiscard]] bool isRunning() const { return hasStarted(); }
    // How many operations this sheet has started (0 or 1).
    [[nodiscard]] int startCount() const { return m_startCount; }
    // How many times the running view took a report.
    [[nodiscard]] qint64 progressUpdateCount() const { return m_progressUpdates; }

    void applyProgress(const BackupProgress &progress);
    void applyResult(const BackupResult &result);
    // Reveals a file in the file manager; replaced by tests.
    std::function<void(const QUrl &)> reveal;

private:
    void startJob() override;
    // Once the result is shown.
    [[nodiscard]] bool mayDismiss() const override { return m_result.has_value(); }

    QUrl m_destinationURL;
    BackupService::Options m_options;
    BackupProgress m_progress;
    std::optional<BackupResult> m_result;
    int m_startCount = 0;
    qint64 m_progressUpdates = 0;
    QVBoxLayout *m_layout = nullptr;
    backup_views::RunningView *m_running = nullptr;
    QWidget *m_resultView = nullptr;
};

class BackupRestoreProgressView final : public ProgressSheet, private ProgressSheetJob
{
    Q_OBJECT
public:
    BackupRestoreProgressView(QUrl archiveURL, std::function<void()> onDismiss, BackupService::Options options = {},
                              QWidget *parent = nullptr);
    ~BackupRestoreProgressView() override;

    static constexpr int kSheetWidth = 420;

    [[nodiscard]] const QUrl &archiveURL() const { return m_archiveURL; }
    [[nodiscard]] const RestoreProgress &progress() const { return m_progress; }
    [[nodiscard]] const std::optional<RestoreResult> &result() const { return m_result; }
    [[nodiscard]] bool isRunning() const { return hasStarted(); }
    [[nodiscard]] int startCount() const { return m_startCount; }
    [[nodiscard]] qint64 progressUpdateCount() const { return m_progressUpdates; }

    void applyProgress(const RestoreProgress &progress);
    void applyResult(const RestoreResult &result);

    std::function<void()> stopWriters;
    std::function<void()> restartWriters;
    // What "Restart Now" does; the default relaunches the application.
    std::function<void()> relaunch;

private:
    void startJob() override;
    // After a failure; after a success the only way on is the restart.
    [[nodiscard]] bool mayDismiss() const override { return m_result && !m_result->success; }

    QUrl m_archiveURL;
    BackupService::Options m_options;
    RestoreProgress m_progress;
    std::optional<RestoreResult> m_result;
    int m_startCount = 0;
    qint64 m_progressUpdates = 0;
    QVBoxLayout *m_layout = nullptr;
    backup_views::RunningView *m_running = nullptr;
    QWidget *m_resultView = nullptr;
};

} // namespace vesk

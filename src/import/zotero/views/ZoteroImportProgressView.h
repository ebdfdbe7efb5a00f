#pragma once

// The sheet a Zotero import runs in: shown, it starts one run over the data
// folder, follows the run's phase and progress, and once the run returns
// shows what was imported with the errors and a "Done" button.
//
// States (the life of ui/controls/ProgressSheet): running (the progress
// block follows the reports; Escape and the window's close do nothing,
// there is no way out) -> finished (the result
// block replaces the progress block for good; "Done", Return or Escape call
// the dismiss action). Showing the sheet again starts no second run.
//
// Main thread. The run holds no pointer to the sheet: a sheet destroyed
// meanwhile simply receives nothing more.

#include "import/zotero/ZoteroMigrationService.h"
#include "ui/controls/ProgressSheet.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace vesk {

class LibraryCoverService;
class LibraryStore;
class ReferenceService;

class ZoteroImportProgressView final : public ProgressSheet, private ProgressSheetJob
{
    Q_OBJECT

public:
    // The store, cover service and reference service must outlive the run;
    // `onDismiss` (the presenter's) closes the sheet.
    ZoteroImportProgressView(QString dataDirectory, LibraryStore &store, LibraryCoverService &coverService,
                             const ReferenceService &referenceService, std::function<void()> onDismiss,
                             QWidget *parent = nullptr);
    ~ZoteroImportProgressView() override;

    static constexpr int kMaxErrorLines = 50;

    [[nodiscard]] const QString &dataDirectory() const { return m_dataDirectory; }
    [[nodiscard]] const ZoteroMigrationProgress &progress() const { return m_progress; }
    [[nodiscard]] const std::optional<ZoteroMigrationResult> &result() const { return m_result; }
    [[nodiscard]] bool isRunning() const { return hasStarted(); }

    // Starts the run unless one was started. Called by the first show.
    void startRun() { start(); }
    // Whether showing the sheet starts the run (true; screenshots and tests
    // of the two states turn it off).
    void setStartsRunOnShow(bool starts) { setStartsOnShow(starts); }
    // The views of a report and of the result (what the run's callbacks do).
    void applyProgress(const ZoteroMigrationProgress &progress);
    void applyResult(const ZoteroMigrationResult &result);
    // For the busy timeout of tests.
    void setBusyTimeoutMs(int milliseconds) { m_busyTimeoutMs = milliseconds; }

private:
    void startJob() override;
    // Once the result is shown.
    [[nodiscard]] bool mayDismiss() const override { return m_result.has_value(); }
    static QCoro::Task<> runImport(QPointer<ZoteroImportProgressView> self,
                                   std::shared_ptr<ZoteroMigrationService> service, QString dataDirectory);
    void buildProgressBlock();
    void buildResultBlock(const ZoteroMigrationResult &result);

    QString m_dataDirectory;
    LibraryStore &m_store;
    LibraryCoverService &m_coverService;
    const ReferenceService &m_referenceService;
    ZoteroMigrationProgress m_progress;
    std::optional<ZoteroMigrationResult> m_result;
    int m_busyTimeoutMs = -1;

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_progressBlock = nullptr;
    QLabel *m_phaseLabel = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_countLabel = nullptr;
    QProgressBar *m_busy = nullptr;
    QLabel *m_itemTitleLabel = nullptr;
    QWidget *m_resultBlock = nullptr;
};

} // namespace vesk

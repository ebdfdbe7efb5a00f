#pragma once

// A modal sheet that runs one job and then shows its outcome: the life the
// backup, restore and Zotero import sheets share. The job (ProgressSheetJob)
// fills the sheet with its own views and says when it may go.
//
// States: not started -> running (showing the sheet, or start(), starts the
// job once; showing it again starts nothing) -> dismissable, as the job
// says (mayDismiss). Until then Escape and the window's close do nothing;
// afterwards they, and the job's own buttons through dismiss(), call the
// dismiss action once (the presenter's; without one the dialog accepts).
//
// Main thread.

#include <QDialog>

#include <functional>

class QCloseEvent;
class QShowEvent;

namespace vesk {

class ProgressSheetJob
{
public:
    virtual ~ProgressSheetJob() = default;
    // Starts the job; called once.
    virtual void startJob() = 0;
    // Whether Escape and the window's close may dismiss the sheet now.
    [[nodiscard]] virtual bool mayDismiss() const = 0;
};

class ProgressSheet : public QDialog
{
    Q_OBJECT
public:
    // `job` must outlive the sheet (it is usually the sheet's own subclass).
    ProgressSheet(ProgressSheetJob &job, const QString &windowTitle, std::function<void()> onDismiss,
                  QWidget *parent = nullptr);
    ~ProgressSheet() override;

    // Starts the job unless it was started.
    void start();
    [[nodiscard]] bool hasStarted() const { return m_started; }
    // Whether showing the sheet starts the job (true; screenshots and tests
    // of the sheet's states turn it off).
    void setStartsOnShow(bool starts) { m_startsOnShow = starts; }
    // Calls the dismiss action, once.
    void dismiss();

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    ProgressSheetJob &m_job;
    std::function<void()> m_onDismiss;
    bool m_started = false;
    bool m_startsOnShow = true;
    bool m_dismissing = false;
};

} // namespace vesk

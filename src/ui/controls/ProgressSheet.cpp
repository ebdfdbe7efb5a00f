/*
 * Wraps one job in a modal dialog: the first show starts it through start(), and reject() and
 * closeEvent() both ask the job's mayDismiss() before going on to dismiss().
 */
#include "ui/controls/ProgressSheet.h"

#include <QCloseEvent>
#include <QShowEvent>

namespace vesk {

ProgressSheet::ProgressSheet(ProgressSheetJob &job, const QString &windowTitle, std::function<void()> onDismiss,
                             QWidget *parent)
    : QDialog(parent), m_job(job), m_onDismiss(std::move(onDismiss))
{
    setModal(true);
    setWindowTitle(windowTitle);
}

ProgressSheet::~ProgressSheet() = default;

void ProgressSheet::start()
{
    if (m_started)
        return;
    // Set before startJob(), so a job that reaches start() again from inside it is not started
    // twice.
    m_started = true;
    m_job.startJob();
}

void ProgressSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_startsOnShow)
        start();
}

void ProgressSheet::reject()
{
    if (m_job.mayDismiss())
        dismiss();
}

void ProgressSheet::closeEvent(QCloseEvent *event)
{
    if (!m_job.mayDismiss()) {
        event->ignore();
        return;
    }
    event->accept();
    dismiss();
}

void ProgressSheet::dismiss()
{
    // The presenter's action may close the sheet, which comes back here.
    if (m_dismissing)
        return;
    // Never reset, so the action runs at most once in the sheet's life.
    m_dismissing = true;
    if (m_onDismiss)
        m_onDismiss();
    else
        done(QDialog::Accepted);
}

} // namespace vesk

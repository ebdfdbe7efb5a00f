#pragma once

// The sheet "Accessibility Check": counters per severity and the issues
// of a check the user starts here, each row a click away from its page.
//
// States, the first that holds: not yet run (hasChecked false: the start
// panel) -> running (the spinner) -> no issues (the all-clear panel) or
// issues (the counters and the list). "Run Check", "Run Again" and
// "Re-check" start a check; "Done" or Escape close the sheet in any state
// (a check still running then ends unseen). The sheet keeps its own copy
// of the list, taken when the check it started ends; it does not follow
// the tab's model otherwise. Each opening starts afresh. Main thread.

#include "pdftools/AccessibilityIssue.h"

#include <QCoro/QCoroTask>

#include <QDialog>
#include <QPointer>

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace vesk {

class DocumentViewModel;

// One issue: its severity's symbol, the message, the suggestion and the
// page. Main thread.
class IssueRow final : public QWidget
{
    Q_OBJECT
public:
    explicit IssueRow(const AccessibilityIssue &issue, QWidget *parent = nullptr);
    [[nodiscard]] const AccessibilityIssue &issue() const { return m_issue; }
    [[nodiscard]] QLabel *messageLabel() const { return m_message; }
    [[nodiscard]] QLabel *suggestionLabel() const { return m_suggestion; }
    [[nodiscard]] QLabel *pageLabel() const { return m_page; }

    // The severity's symbol and colour, shared with the counters.
    [[nodiscard]] static QString symbolName(AccessibilityIssue::Severity severity);
    [[nodiscard]] static QColor color(AccessibilityIssue::Severity severity);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AccessibilityIssue m_issue;
    QLabel *m_message;
    QLabel *m_suggestion = nullptr;
    QLabel *m_page = nullptr;
};

class AccessibilityCheckerView final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 550;
    static constexpr int kHeight = 500;

    enum class Panel { notYetRun, running, noIssues, issues };

    explicit AccessibilityCheckerView(DocumentViewModel *viewModel, QWidget *parent = nullptr);

    [[nodiscard]] Panel panel() const;
    [[nodiscard]] const std::vector<AccessibilityIssue> &issues() const { return m_issues; }
    [[nodiscard]] bool isChecking() const { return m_isChecking; }
    [[nodiscard]] bool hasChecked() const { return m_hasChecked; }
    // The counter texts in severity order, e.g. "0 Error".
    [[nodiscard]] QStringList counterTexts() const;

    // The run action; resolves when the check it started has ended.
    QCoro::Task<void> runCheck();
    // The row action for an issue: moves the viewer to its page.
    void openIssue(const AccessibilityIssue &issue);

    [[nodiscard]] QList<IssueRow *> rows() const;
    [[nodiscard]] QPushButton *doneButton() const { return m_done; }
    [[nodiscard]] QPushButton *runButton() const { return m_run; }
    [[nodiscard]] QPushButton *runAgainButton() const { return m_runAgain; }
    [[nodiscard]] QPushButton *recheckButton() const { return m_recheck; }

signals:
    void checkFinished();

private:
    void refresh();
    void startCheck();

    QPointer<DocumentViewModel> m_viewModel;
    std::vector<AccessibilityIssue> m_issues;
    bool m_isChecking = false;
    bool m_hasChecked = false;

    QPushButton *m_done;
    QStackedWidget *m_body;
    QPushButton *m_run;
    QPushButton *m_runAgain;
    QPushButton *m_recheck;
    QList<QLabel *> m_counters;
    QListWidget *m_list;
};

} // namespace vesk

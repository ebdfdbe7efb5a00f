/*
 * Builds the accessibility sheet as a stack of four panels and runs the check behind it. The
 * buttons that start a check go through startCheck() to runCheck(), which awaits the tab's model,
 * copies its issues and calls refresh(). refresh() asks panel() which state holds, shows that
 * panel and, for issues, refills the counters and the rows. The flags m_hasChecked and
 * m_isChecking together with m_issues are the whole state, so they have to be set before refresh()
 * is called. A click on a row travels back through openIssue() to the viewer.
 */
#include "pdftools/views/AccessibilityCheckerView.h"

#include "ui/SymbolMap.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/Symbols.h"
#include "pdftools/AccessibilityViewModel.h"
#include "pdftools/views/ToolSheetStyle.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vesk {

namespace {

using Severity = AccessibilityIssue::Severity;

using tool_style::symbolLabel;

// Upper-cases just the first character: "warning" becomes "Warning". An empty string stays empty,
// as left(1) and mid(1) are then both empty.
QString capitalised(const QString &raw) { return raw.left(1).toUpper() + raw.mid(1); }

// A centred column of items, `spacing` apart.
QWidget *centredPanel(int spacing, QWidget *parent, QVBoxLayout *&column)
{
    auto *panel = new QWidget(parent);
    // Handed back through the reference so the caller can fill the panel; the panel owns the
    // layout.
    column = new QVBoxLayout(panel);
    column->setSpacing(spacing);
    // The upper half of the centring. The caller adds the matching stretch after its last item;
    // without it the items would sit at the bottom.
    column->addStretch(1);
    return panel;
}

void addCentred(QVBoxLayout *column, QWidget *w) { column->addWidget(w, 0, Qt::AlignHCenter); }

} // namespace

// --- IssueRow ----------------------------------------------------------------------------

IssueRow::IssueRow(const AccessibilityIssue &issue, QWidget *parent) : QWidget(parent), m_issue(issue)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(10);
    auto *icon = symbolLabel(symbolName(issue.severity), color(issue.severity), 14, this);
    // One width for every symbol, so the messages of all rows start at the same x.
    icon->setFixedWidth(20);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    m_message = tool_style::label(issue.message, tool_style::caption(QFont::Medium), style::primaryText(), this, true);
    text->addWidget(m_message);
    // Without a suggestion the line is not built and m_suggestion stays null, so suggestionLabel()
    // can return null; pageLabel() does the same for an issue without a page.
    if (issue.suggestion) {
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(symbolLabel(namedSymbol(u"lightbulb"), tool_style::orange(), 10, this), 0, Qt::AlignTop);
        m_suggestion = tool_style::label(*issue.suggestion, tool_style::caption2(), style::secondaryText(), this, true);
        line->addWidget(m_suggestion, 1);
        text->addLayout(line);
    }
    if (issue.pageIndex) {
        // Page indexes count from 0 and the label from 1: index 0 reads "Page 1". The index is
        // widened to 64 bits before the addition, so the largest int cannot overflow.
        m_page = tool_style::label(QStringLiteral("Page ") + QString::number(qint64(*issue.pageIndex) + 1),
                                   tool_style::caption2(), style::tertiaryText(), this);
        text->addWidget(m_page);
    }
    row->addLayout(text, 1);
    setCursor(Qt::PointingHandCursor);
}

QString IssueRow::symbolName(Severity severity)
{
    switch (severity) {
    case Severity::error: return namedSymbol(u"xmark.circle.fill");
    case Severity::warning: return namedSymbol(u"exclamationmark.triangle.fill");
    case Severity::info: return namedSymbol(u"info.circle.fill");
    }
    // Reached just by a value outside the enum. The switch has no default, so compilers that warn
    // about unhandled enum values point here when a severity is added.
    return {};
}

QColor IssueRow::color(Severity severity)
{
    switch (severity) {
    case Severity::error: return tool_style::red();
    case Severity::warning: return tool_style::orange();
    case Severity::info: return tool_style::blue();
    }
    return {};
}

void IssueRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release counts as a click only inside the row, so a press can be called off by dragging
    // away before letting go. Other buttons do nothing here.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

// --- AccessibilityCheckerView ---------------------------------------------------------------

AccessibilityCheckerView::AccessibilityCheckerView(DocumentViewModel *viewModel, QWidget *parent)
    : QDialog(parent), m_viewModel(viewModel), m_body(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("accessibilityCheckerSheet"));
    setWindowTitle(QStringLiteral("Accessibility Check"));
    setFixedSize(kWidth, kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->addWidget(
        tool_style::label(QStringLiteral("Accessibility Check"), tool_style::title3(), style::primaryText(), this));
    header->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and Return would then press
    // this one when it has the focus. That role is left to "Run Check".
    m_done->setAutoDefault(false);
    header->addWidget(m_done);
    column->addLayout(header);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    column->addWidget(m_body, 1);

    // Not yet run.
    QVBoxLayout *c = nullptr;
    // The panels go into m_body in the order of the Panel enum: start 0, running 1, all-clear 2,
    // list 3. refresh() casts the enum to the index, so a new or moved panel has to change in both
    // places. The pointer c is reused and names the column of the panel being built.
    QWidget *start = centredPanel(16, m_body, c);
    addCentred(c, symbolLabel(namedSymbol(u"accessibility"), style::accent(), 50, start));
    addCentred(c, tool_style::label(QStringLiteral("Check Document Accessibility"), tool_style::headline(),
                                    style::primaryText(), start));
    auto *intro = tool_style::label(
        QStringLiteral("Run an accessibility check to identify potential issues that may affect users with disabilities."),
        tool_style::caption(), style::secondaryText(), start, true);
    intro->setAlignment(Qt::AlignCenter);
    intro->setMaximumWidth(350);
    addCentred(c, intro);
    m_run = new QPushButton(QStringLiteral("Run Check"), start);
    m_run->setDefault(true);
    m_run->setMinimumHeight(32);
    addCentred(c, m_run);
    c->addStretch(1);
    m_body->addWidget(start);

    // Running.
    QWidget *running = centredPanel(12, m_body, c);
    addCentred(c, new SpinnerView(running));
    addCentred(c, tool_style::label(QStringLiteral("Checking document accessibility..."), tool_style::caption(),
                                    style::secondaryText(), running));
    c->addStretch(1);
    m_body->addWidget(running);

    // No issues.
    QWidget *clear = centredPanel(12, m_body, c);
    addCentred(c, symbolLabel(namedSymbol(u"checkmark.circle.fill"), tool_style::green(), 50, clear));
    addCentred(c, tool_style::label(QStringLiteral("No Issues Found"), tool_style::headline(), style::primaryText(), clear));
    addCentred(c, tool_style::label(QStringLiteral("The document passed all accessibility checks."), tool_style::caption(),
                                    style::secondaryText(), clear));
    m_runAgain = new QPushButton(QStringLiteral("Run Again"), clear);
    m_runAgain->setAutoDefault(false);
    addCentred(c, m_runAgain);
    c->addStretch(1);
    m_body->addWidget(clear);

    // Issues.
    auto *list = new QWidget(m_body);
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    auto *summary = new QWidget(list);
    summary->setAutoFillBackground(true);
    QPalette sp = summary->palette();
    // An auto-filled widget paints its background with the Window role, so the button colour is
    // put under that role to set the bar off from the list.
    sp.setColor(QPalette::Window, sp.color(QPalette::Button));
    summary->setPalette(sp);
    auto *summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(8, 8, 8, 8);
    summaryRow->setSpacing(16);
    // One counter per severity, in the order of allCases. refresh() and counterTexts() pair
    // m_counters[i] with the i-th severity, so they must keep walking the same list.
    for (Severity severity : allCases<Severity>()) {
        auto *counter = new QHBoxLayout;
        counter->setSpacing(4);
        counter->addWidget(symbolLabel(IssueRow::symbolName(severity), IssueRow::color(severity), 11, summary));
        // Left empty here; refresh() writes the number when the issues panel is shown.
        auto *count = tool_style::label(QString(), tool_style::caption(QFont::Bold), style::primaryText(), summary);
        counter->addWidget(count);
        counter->addWidget(tool_style::label(capitalised(toRawValue(severity)), tool_style::caption(),
                                             style::secondaryText(), summary));
        m_counters << count;
        summaryRow->addLayout(counter);
    }
    summaryRow->addStretch(1);
    m_recheck = new QPushButton(QStringLiteral("Re-check"), summary);
    m_recheck->setAutoDefault(false);
    summaryRow->addWidget(m_recheck);
    listColumn->addWidget(summary);
    auto *listLine = new QFrame(list);
    listLine->setFrameShape(QFrame::HLine);
    listLine->setFrameShadow(QFrame::Sunken);
    listColumn->addWidget(listLine);
    m_list = new QListWidget(list);
    m_list->setAlternatingRowColors(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    listColumn->addWidget(m_list, 1);
    m_body->addWidget(list);

    connect(m_done, &QPushButton::clicked, this, &AccessibilityCheckerView::reject);
    connect(m_run, &QPushButton::clicked, this, &AccessibilityCheckerView::startCheck);
    connect(m_runAgain, &QPushButton::clicked, this, &AccessibilityCheckerView::startCheck);
    connect(m_recheck, &QPushButton::clicked, this, &AccessibilityCheckerView::startCheck);
    // Runs last, when the panels it picks from exist. With no check made yet it shows the start
    // panel.
    refresh();
}

AccessibilityCheckerView::Panel AccessibilityCheckerView::panel() const
{
    // The order of the tests decides. m_hasChecked never goes back to false, so the start panel
    // shows only before the first check. Running is tested before the issues because m_issues
    // still holds the previous result during a re-check.
    if (!m_hasChecked)
        return Panel::notYetRun;
    if (m_isChecking)
        return Panel::running;
    if (m_issues.empty())
        return Panel::noIssues;
    return Panel::issues;
}

QStringList AccessibilityCheckerView::counterTexts() const
{
    QStringList out;
    const QList<Severity> severities = allCases<Severity>();
    for (qsizetype i = 0; i < severities.size(); ++i)
        out << m_counters[i]->text() + QLatin1Char(' ') + capitalised(toRawValue(severities[i]));
    return out;
}

// A clicked signal cannot await, so the task is handed to QCoro with an empty callback; what
// follows the check happens inside runCheck() itself.
void AccessibilityCheckerView::startCheck() { QCoro::connect(runCheck(), this, [] {}); }

QCoro::Task<void> AccessibilityCheckerView::runCheck()
{
    // Both flags are set before refresh(): with m_isChecking alone, panel() would still answer
    // notYetRun on the first check and no spinner would show.
    m_isChecking = true;
    m_hasChecked = true;
    refresh();
    // The sheet can be closed and deleted while the check is awaited, and the tab can go too. Both
    // are held weakly and tested again after the await, before a member is touched.
    QPointer<AccessibilityCheckerView> self(this);
    QPointer<AccessibilityViewModel> model = m_viewModel ? m_viewModel->accessibility() : nullptr;
    if (model) {
        auto task = model->runCheck();
        co_await task;
    }
    if (!self)
        co_return;
    // If the model has gone, the issues of the last check stay as they are.
    if (model)
        m_issues = model->issues();
    // Cleared after the issues are in place and before refresh(), which would otherwise keep the
    // spinner up.
    m_isChecking = false;
    refresh();
    // Comes last, so a listener already finds the new panel, counters and rows.
    emit checkFinished();
}

void AccessibilityCheckerView::openIssue(const AccessibilityIssue &issue)
{
    // An issue without a page leaves the viewer where it is. The index is passed on as stored,
    // counting from 0, unlike the label of the row.
    if (issue.pageIndex && m_viewModel)
        m_viewModel->viewer()->goToPage(*issue.pageIndex);
}

QList<IssueRow *> AccessibilityCheckerView::rows() const
{
    QList<IssueRow *> out;
    // Items whose widget is not an IssueRow are passed over. The list owns the rows, so these
    // pointers hold only until refresh() next clears it.
    for (int i = 0; i < m_list->count(); ++i)
        if (auto *row = qobject_cast<IssueRow *>(m_list->itemWidget(m_list->item(i))))
            out << row;
    return out;
}

void AccessibilityCheckerView::refresh()
{
    const Panel shown = panel();
    m_body->setCurrentIndex(int(shown));
    // The other panels show nothing that depends on the issues. Counters and rows of an earlier
    // check stay behind them untouched until issues are shown again.
    if (shown != Panel::issues)
        return;
    const QList<Severity> severities = allCases<Severity>();
    for (qsizetype i = 0; i < severities.size(); ++i) {
        // Each severity takes one pass over the issues. Two errors and one info give 2, 0 and 1
        // for error, warning and info, so a severity without issues shows 0 rather than an old
        // count.
        const auto n = std::count_if(m_issues.begin(), m_issues.end(),
                                     [&](const AccessibilityIssue &issue) { return issue.severity == severities[i]; });
        m_counters[i]->setText(QString::number(n));
    }
    // Deletes the items and the row widgets set on them, so nothing of the previous list remains.
    m_list->clear();
    // 550 - 40 = 510 pixels, narrower than the sheet so that rows fit inside the list.
    const int width = kWidth - 40;
    for (const AccessibilityIssue &issue : m_issues) {
        auto *item = new QListWidgetItem(m_list);
        auto *row = new IssueRow(issue, m_list);
        // The width is fixed before the height is asked for, since the wrapped message and
        // suggestion need more lines the narrower the row is.
        row->setFixedWidth(width);
        row->adjustSize();
        // An item does not take its size from its widget, so it is given here. heightForWidth()
        // returns -1 when the layout has no height that depends on the width; the plain size hint
        // serves then.
        item->setSizeHint(QSize(width, row->heightForWidth(width) > 0 ? row->heightForWidth(width) : row->sizeHint().height()));
        m_list->setItemWidget(item, row);
        // The issue is captured by value, so a click does not depend on m_issues, which the next
        // check replaces.
        connect(row, &IssueRow::clicked, this, [this, issue] { openIssue(issue); });
    }
}

} // namespace vesk

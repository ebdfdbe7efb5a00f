/*
 * Fills a fixed-size window with a tab list and a stack of panes that share one order, so a row
 * number picks both a tab's raw value and its pane. Selection runs one way, from the list's
 * current row to the stack, whether a click or selectTab() moved the row.
 */
#include "app/views/SettingsWindow.h"

#include "app/common/DocumentAction.h"
#include "app/common/SettingsTab.h"
#include "app/controls/PlaceholderPanel.h"
#include "search/views/WebSearchSettingsView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QStackedWidget>

namespace vesk {

QStringList SettingsWindow::computeVisibleTabs()
{
    QStringList tabs;
    for (SettingsTab tab : computeVisibleSettingsTabs())
        tabs << toRawValue(tab);
    return tabs;
}

QString SettingsWindow::labelForTab(const QString &tab)
{
    // A raw value that matches no known tab is returned unchanged as its own label.
    const std::optional<SettingsTab> known = fromRawValue<SettingsTab>(tab);
    return known ? settingsTabLabel(*known) : tab;
}

SettingsWindow::SettingsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), m_tabs(computeVisibleTabs()), m_list(new QListWidget(this)),
      m_panes(new QStackedWidget(this))
{
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(900, 620);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_list->setFixedWidth(200);
    layout->addWidget(m_list);
    layout->addWidget(m_panes, 1);
    for (const QString &tab : std::as_const(m_tabs)) {
        m_list->addItem(labelForTab(tab));
        if (tab == QLatin1String("webSearch"))
            m_panes->addWidget(new WebSearchSettingsView(m_panes));
        else
            m_panes->addWidget(new PlaceholderPanel(QStringLiteral("gearshape"), labelForTab(tab), QString(), m_panes));
    }
    connect(m_list, &QListWidget::currentRowChanged, m_panes, &QStackedWidget::setCurrentIndex);
    // Adding items sets no current row; until this call selectedTab() would look up row -1 and
    // return an empty string.
    m_list->setCurrentRow(0);
    connect(&DocumentNotifications::shared(), &DocumentNotifications::settingsNavigateToTab, this,
            &SettingsWindow::selectTab);
}

QString SettingsWindow::selectedTab() const { return m_tabs.value(m_list->currentRow()); }

void SettingsWindow::selectTab(const QString &tab)
{
    const qsizetype row = m_tabs.indexOf(tab);
    // indexOf() gives -1 for a tab that is not listed; passing that on would clear the selection
    // instead of keeping it.
    if (row >= 0)
        m_list->setCurrentRow(int(row));
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    // Sent before the base class handles the event, so listeners run while the window is still
    // open.
    emit closing();
    QWidget::closeEvent(event);
}

} // namespace vesk

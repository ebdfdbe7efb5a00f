/*
 * Wraps one SettingsView in a top-level window and translates between the raw tab strings used
 * outside and the SettingsTab values used within. Closing and destruction both end the current
 * pane, and whichever comes second has no further effect on it.
 */
#include "settings/views/SettingsWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace vesk {

QStringList SettingsWindow::computeVisibleTabs()
{
    QStringList tabs;
    for (SettingsTab tab : SettingsView::computeVisibleTabs())
        tabs << toRawValue(tab);
    return tabs;
}

QString SettingsWindow::labelForTab(const QString &tab)
{
    const std::optional<SettingsTab> known = fromRawValue<SettingsTab>(tab);
    // An unknown raw value comes back unchanged, so the caller still has a text to show.
    return known ? settingsTabLabel(*known) : tab;
}

SettingsWindow::SettingsWindow(LibraryStore *store, QWidget *parent)
    : QWidget(parent, Qt::Window), m_view(new SettingsView(store, this))
{
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

SettingsWindow::~SettingsWindow()
{
    m_view->endCurrentPane();
}

QString SettingsWindow::selectedTab() const { return toRawValue(m_view->selectedTab()); }

QStringList SettingsWindow::visibleTabs() const
{
    QStringList tabs;
    for (SettingsTab tab : m_view->visibleTabs())
        tabs << toRawValue(tab);
    return tabs;
}

void SettingsWindow::selectTab(const QString &tab)
{
    // Two filters apply: a string that names no tab stops here, and a tab without a sidebar row is
    // ignored by the view.
    if (const std::optional<SettingsTab> known = fromRawValue<SettingsTab>(tab))
        m_view->selectTab(*known);
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    // The pane ends before closing() is emitted, so listeners find whatever it stores on leaving
    // already stored. An ended pane does not appear again, so the same window should not be
    // reopened.
    m_view->endCurrentPane();
    emit closing();
    QWidget::closeEvent(event);
}

} // namespace vesk

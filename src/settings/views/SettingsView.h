#pragma once

// The settings window's content: a sidebar of the visible tabs (icon and
// title, 180 points wide, never collapsed) beside the selected tab's pane
// under the tab's title.
//
// Selection: each selection drops the old pane (telling a SettingsPane it
// disappears) and builds the new one afresh, so a pane shows the stored
// values of the moment. The window's own panes are General, Library, Agent
// and Extensions; the other tabs' panes come from SettingsPaneRegistry, or
// a placeholder.
//
// Extension switches (Preferences::pluginToggled): the tabs are computed
// again; an unchanged list changes nothing; otherwise a selected extension
// tab whose extension went off falls back to Extensions first, then the
// sidebar takes the new list.
//
// Navigation (the settings-navigation notice): the raw value must match
// exactly; any tab is selected, also an extension tab that is hidden: its
// pane shows and no sidebar row is highlighted. selectTab() (the sidebar's
// own path) ignores tabs that are not in the sidebar.
//
// Main thread.

#include "ui/SettingsTab.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QListWidget;
class QVBoxLayout;

namespace vesk {

class LibraryStore;

class SettingsView final : public QWidget
{
    Q_OBJECT
public:
    using Tab = SettingsTab;

    static constexpr int kSidebarMinWidth = 160;
    static constexpr int kSidebarIdealWidth = 180;
    static constexpr int kSidebarMaxWidth = 200;

    // The tabs in sidebar order, reading the extension switches now.
    [[nodiscard]] static QList<Tab> computeVisibleTabs() { return computeVisibleSettingsTabs(); }

    // `store` may be none (a shell without a real store).
    explicit SettingsView(LibraryStore *store, QWidget *parent = nullptr);
    ~SettingsView() override;

    [[nodiscard]] Tab selectedTab() const { return m_selected; }
    [[nodiscard]] const QList<Tab> &visibleTabs() const { return m_tabs; }
    [[nodiscard]] QWidget *currentPane() const { return m_pane.data(); }
    [[nodiscard]] QListWidget *sidebar() const { return m_sidebar; }
    [[nodiscard]] QString detailTitle() const;

    // Selects a tab of the sidebar; others are ignored.
    void selectTab(Tab tab);
    // The navigation handler: `raw` is a tab's raw value.
    void navigate(const QString &raw);
    // Tells the current pane it disappears (the window is closing).
    void endCurrentPane();

signals:
    void selectedTabChanged();
    void visibleTabsChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    void showPane(Tab tab);
    [[nodiscard]] QWidget *makePane(Tab tab);
    void handlePluginToggled();
    void fillSidebar();
    void highlightSelection();

    LibraryStore *m_store;
    QList<Tab> m_tabs;
    Tab m_selected = Tab::general;
    QListWidget *m_sidebar = nullptr;
    QLabel *m_title = nullptr;
    QVBoxLayout *m_detail = nullptr;
    QPointer<QWidget> m_pane;
};

} // namespace vesk

#pragma once

// The panes other areas show in the settings window, by tab. The
// application registers a factory per tab at launch; the window asks for a
// new pane each time that tab is selected. A tab without a factory (and
// without a pane of the window's own) shows a placeholder.
//
// Main thread.

#include "ui/SettingsTab.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

namespace vesk {

class LibraryStore;

// One stored setting a pane is created bound to: its key and its default.
struct SettingBinding
{
    QString key;
    QVariant defaultValue;
    bool operator==(const SettingBinding &) const = default;
};

// What the window hands a pane factory.
struct SettingsPaneContext
{
    // The application's library store; none in a shell without one.
    LibraryStore *store = nullptr;
    // The Quiz Cards pane's six settings with their defaults.
    QList<SettingBinding> quizCardBindings;
};

// The six quiz settings, in the order the pane shows them.
[[nodiscard]] QList<SettingBinding> quizCardSettingBindings();

class SettingsPaneRegistry final
{
public:
    // Returns the new pane, parented to `parent`. A widget derived from
    // SettingsPane is told when it appears and disappears.
    using Factory = std::function<QWidget *(const SettingsPaneContext &context, QWidget *parent)>;

    [[nodiscard]] static SettingsPaneRegistry &shared();

    // Replaces an earlier factory of the tab.
    void registerPane(SettingsTab tab, Factory factory);
    void unregisterPane(SettingsTab tab);
    [[nodiscard]] bool hasPane(SettingsTab tab) const { return m_factories.contains(tab); }
    // The registered factory's pane; none when the tab has no factory.
    [[nodiscard]] QWidget *makePane(SettingsTab tab, const SettingsPaneContext &context, QWidget *parent) const;

    // What a tab without a registered pane shows (a test's window, a pane
    // its area has not registered): its symbol, title and a line.
    [[nodiscard]] static QWidget *makePlaceholder(SettingsTab tab, const SettingsPaneContext &context,
                                                  QWidget *parent);

private:
    QHash<SettingsTab, Factory> m_factories;
};

} // namespace vesk

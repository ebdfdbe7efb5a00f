#pragma once

// The Extensions pane: one row per optional extension (icon, title,
// description, switch). The switch positions are read from the settings
// once, when the pane is built; each switch change goes straight to
// Preferences::setPluginEnabled, whose notice makes the window add or
// remove the extension's tab. Main thread.

#include "library/support/AppExtension.h"
#include "settings/views/SettingsPane.h"

#include <QHash>

class QAbstractButton;
class QLabel;

namespace vesk {

class AppExtensionSettingsView final : public SettingsPane
{
    Q_OBJECT
public:
    // A switch's object name: prefix + the extension's raw value.
    static inline const QString kSwitchName = QStringLiteral("extensionSwitch.");
    static inline const QString kIconName = QStringLiteral("extensionIcon.");

    explicit AppExtensionSettingsView(QWidget *parent = nullptr);

    [[nodiscard]] bool isShownEnabled(AppExtension extension) const { return m_enabledStates.value(extension, true); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void setEnabledState(AppExtension extension, bool enabled);
    void paintIcon(AppExtension extension);

    QHash<AppExtension, bool> m_enabledStates;
    QHash<AppExtension, QLabel *> m_icons;
};

} // namespace vesk

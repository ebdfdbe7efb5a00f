#pragma once

// The Agent pane: the agent's local tools (a master switch and, under it,
// file read and file write) and the confirmation level. The four values are
// read once when the pane is built and only edited in the pane while it is
// shown; they are all written, changed or not, when it disappears (another
// tab, the window closing, the application quitting, its destruction).
// Main thread.

#include "library/support/AgentPermissionLevel.h"
#include "settings/views/SettingsPane.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace vesk {

class AgentSettingsView final : public SettingsPane
{
    Q_OBJECT
public:
    static inline const QString kToolsSwitchName = QStringLiteral("agentToolsEnabled");
    static inline const QString kReadSwitchName = QStringLiteral("agentReadFileEnabled");
    static inline const QString kWriteSwitchName = QStringLiteral("agentWriteFileEnabled");
    static inline const QString kLevelPickerName = QStringLiteral("agentPermissionLevel");
    static inline const QString kDescriptionName = QStringLiteral("agentPermissionDescription");

    // The picker's label and the description of a level.
    [[nodiscard]] static QString levelLabel(AgentPermissionLevel level);
    [[nodiscard]] static QString levelDescription(AgentPermissionLevel level);

    explicit AgentSettingsView(QWidget *parent = nullptr);
    ~AgentSettingsView() override;

    [[nodiscard]] AgentPermissionLevel selectedLevel() const { return m_level; }

protected:
    void paneWillDisappear() override;

private:
    void updateEnabling();

    bool m_toolsEnabled = true;
    bool m_readEnabled = true;
    bool m_writeEnabled = true;
    AgentPermissionLevel m_level = AgentPermissionLevel::smart;
    QCheckBox *m_tools = nullptr;
    QCheckBox *m_read = nullptr;
    QCheckBox *m_write = nullptr;
    QComboBox *m_picker = nullptr;
    QLabel *m_description = nullptr;
};

} // namespace vesk

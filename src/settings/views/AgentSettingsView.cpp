/*
 * Shows three switches and a level picker for the agent's tools, working on copies of the stored
 * preferences. The constructor loads the copies and fills the controls from them; the controls'
 * handlers then change only the copies, and updateEnabling() greys out what depends on the master
 * switch. Nothing reaches Preferences until paneWillDisappear(), which the destructor also sets
 * off through disappear().
 */
#include "settings/views/AgentSettingsView.h"

#include "library/support/Preferences.h"
#include "settings/views/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

QString AgentSettingsView::levelLabel(AgentPermissionLevel level)
{
    switch (level) {
    case AgentPermissionLevel::full: return QStringLiteral("Full Access");
    case AgentPermissionLevel::smart: return QStringLiteral("Smart Approval");
    case AgentPermissionLevel::restricted: return QStringLiteral("Always Ask");
    }
    // Reached only by a value outside the three levels; the result is then a null string.
    return {};
}

QString AgentSettingsView::levelDescription(AgentPermissionLevel level)
{
    switch (level) {
    case AgentPermissionLevel::full: return QStringLiteral("All tools run without asking");
    case AgentPermissionLevel::smart: return QStringLiteral("Read tools auto-approved, write tools ask");
    case AgentPermissionLevel::restricted: return QStringLiteral("Every tool call requires approval");
    }
    return {};
}

AgentSettingsView::AgentSettingsView(QWidget *parent) : SettingsPane(parent)
{
    setObjectName(QStringLiteral("agentSettings"));
    const Preferences &prefs = Preferences::shared();
    m_toolsEnabled = prefs.boolValue(prefkeys::agentToolsEnabled, true);
    m_readEnabled = prefs.boolValue(prefkeys::agentReadFileEnabled, true);
    m_writeEnabled = prefs.boolValue(prefkeys::agentWriteFileEnabled, true);
    m_level = prefs.agentPermissionLevel();

    QVBoxLayout *column = settings_form::makeColumn(this);
    QFormLayout *form = settings_form::addSection(column, QStringLiteral("Agent Tools"));
    // The state pointer names the member that the switch edits, so one handler serves all three
    // switches.
    const auto makeSwitch = [this, form](const QString &text, const QString &name, bool on, bool *state) {
        auto *toggle = new QCheckBox(text, this);
        toggle->setObjectName(name);
        // Set before the handler is connected: toggled would otherwise run updateEnabling() while
        // m_read, m_write and m_picker are still null.
        toggle->setChecked(on);
        connect(toggle, &QCheckBox::toggled, this, [this, state](bool value) {
            *state = value;
            updateEnabling();
        });
        form->addRow(toggle);
        return toggle;
    };
    m_tools = makeSwitch(QStringLiteral("Enable Agent Tools"), kToolsSwitchName, m_toolsEnabled, &m_toolsEnabled);
    m_read = makeSwitch(QStringLiteral("Read File"), kReadSwitchName, m_readEnabled, &m_readEnabled);
    m_write = makeSwitch(QStringLiteral("Write File"), kWriteSwitchName, m_writeEnabled, &m_writeEnabled);

    m_picker = new QComboBox(this);
    m_picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_picker->setObjectName(kLevelPickerName);
    // Items are added in allCases order, so a row's index is also the level's index in that list.
    // Both the initial selection and the change handler rely on this.
    for (AgentPermissionLevel level : allCases<AgentPermissionLevel>())
        m_picker->addItem(levelLabel(level), toRawValue(level));
    m_picker->setCurrentIndex(int(allCases<AgentPermissionLevel>().indexOf(m_level)));
    form->addRow(QStringLiteral("Confirmation"), m_picker);
    m_description = settings_form::caption(levelDescription(m_level), this);
    m_description->setObjectName(kDescriptionName);
    form->addRow(m_description);
    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QList<AgentPermissionLevel> levels = allCases<AgentPermissionLevel>();
        // A combo box reports -1 when nothing is selected; the last level is then kept.
        if (index < 0 || index >= levels.size())
            return;
        m_level = levels.at(index);
        m_description->setText(levelDescription(m_level));
    });
    updateEnabling();
}

// The call must come from this destructor: once it has finished, virtual calls no longer reach
// this class's paneWillDisappear().
AgentSettingsView::~AgentSettingsView()
{
    // Destroyed while shown (the application quitting with the window
    // open) still keeps the edits.
    disappear();
}

// Only the controls are disabled; their values stay. With the tools off and Read File ticked,
// m_readEnabled remains true, is stored as true, and applies again when the master switch is
// turned back on.
void AgentSettingsView::updateEnabling()
{
    m_read->setEnabled(m_toolsEnabled);
    m_write->setEnabled(m_toolsEnabled);
    m_picker->setEnabled(m_toolsEnabled);
}

// Writes from the members rather than the controls, so it does not depend on the state of the
// widgets.
void AgentSettingsView::paneWillDisappear()
{
    Preferences &prefs = Preferences::shared();
    prefs.setValue(prefkeys::agentToolsEnabled, m_toolsEnabled);
    prefs.setValue(prefkeys::agentReadFileEnabled, m_readEnabled);
    prefs.setValue(prefkeys::agentWriteFileEnabled, m_writeEnabled);
    prefs.setAgentPermissionLevel(m_level);
}

} // namespace vesk

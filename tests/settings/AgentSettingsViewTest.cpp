// The Agent pane: values read once, edited only in the pane, all four
// written when it disappears — also when it is destroyed while shown.
#include "SettingsTestSupport.h"

#include "settings/views/AgentSettingsView.h"
#include "settings/views/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

namespace vesk::agent_settings_test {

using namespace settings_test;
using A = AgentSettingsView;

// Spelled out as text and not through prefkeys, so the tests also hold the stored names themselves
// fixed. The list is used to check the keys together: none may be stored while the pane is shown,
// and all must be once it is left.
const QStringList kKeys{"agentToolsEnabled", "agentReadFileEnabled", "agentWriteFileEnabled", "agentPermissionLevel"};

// A stored level, what the picker shows, what leaving writes.
struct LevelCase
{
    // Becomes the end of the test's name, so it must be unique and made of letters and digits.
    const char *name;
    QString stored;
    QString shown;
    QString written;
};

// The cases share the process's preferences, so each stores its own level before it creates the
// pane.
class AgentLevelTest : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(AgentLevelTest, ShowsTheLevelAndWritesItsRawValueOnLeaving)
{
    Preferences::shared().setValue(prefkeys::agentPermissionLevel, GetParam().stored);
    A pane;
    pane.appear();
    EXPECT_EQ(pane.findChild<QComboBox *>(A::kLevelPickerName)->currentText(), GetParam().shown);
    // Showing the pane must not rewrite the stored text, even where the picker displays another
    // level.
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::agentPermissionLevel), GetParam().stored);
    pane.disappear();
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::agentPermissionLevel), GetParam().written);
}

// "auto" is taken as Full Access and written back as "full". Matching minds the case, so "FULL" is
// as unknown as "purple": both show Smart Approval and are written as "smart".
INSTANTIATE_TEST_SUITE_P(
    Levels, AgentLevelTest,
    ::testing::Values(LevelCase{"legacyAuto", "auto", "Full Access", "full"},
                      LevelCase{"upperCase", "FULL", "Smart Approval", "smart"},
                      LevelCase{"restricted", "restricted", "Always Ask", "restricted"},
                      LevelCase{"unknown", "purple", "Smart Approval", "smart"}),
    [](const ::testing::TestParamInfo<LevelCase> &info) { return std::string(info.param.name); });

// (A new user's settings store starts with a level written by its one-time
// migration; "never set" removes it.)
TEST(AgentSettingsViewTest, AFreshInstallShowsEverythingOnAndWritesAllFourKeysOnLeaving)
{
    Preferences::shared().remove(prefkeys::agentPermissionLevel);
    A pane;
    pane.appear();
    for (const QString &name : {A::kToolsSwitchName, A::kReadSwitchName, A::kWriteSwitchName})
        EXPECT_TRUE(pane.findChild<QCheckBox *>(name)->isChecked()) << qPrintable(name);
    EXPECT_EQ(pane.findChild<QComboBox *>(A::kLevelPickerName)->currentText(), QStringLiteral("Smart Approval"));
    EXPECT_EQ(pane.findChild<QLabel *>(A::kDescriptionName)->text(),
              QStringLiteral("Read tools auto-approved, write tools ask"));
    // The values shown so far are defaults, and displaying them stores nothing.
    for (const QString &key : kKeys)
        EXPECT_FALSE(Preferences::shared().hasStoredValue(key)) << qPrintable(key);
    pane.disappear();
    for (const QString &key : kKeys)
        EXPECT_TRUE(Preferences::shared().hasStoredValue(key)) << qPrintable(key);
    // The fallback is the opposite of the expected value, so a missing key would fail the check.
    EXPECT_TRUE(Preferences::shared().boolValue(prefkeys::agentWriteFileEnabled, false));
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::agentPermissionLevel), QStringLiteral("smart"));
}

// The master switch dims the rest but keeps their values; nothing is
// written while the pane is shown.
TEST(AgentSettingsViewTest, EditsStayInThePaneUntilItIsLeft)
{
    // Without this the level's key would already be stored, and the check below that no key exists
    // would fail.
    Preferences::shared().remove(prefkeys::agentPermissionLevel);
    SettingsWindow window;
    window.selectTab(QStringLiteral("agent"));
    // The cast gives null if another pane is current.
    auto *pane = qobject_cast<A *>(window.view()->currentPane());
    ASSERT_NE(pane, nullptr);
    pane->findChild<QCheckBox *>(A::kWriteSwitchName)->click();
    // Index 2 is Always Ask, stored as "restricted".
    pane->findChild<QComboBox *>(A::kLevelPickerName)->setCurrentIndex(2);
    EXPECT_EQ(pane->findChild<QLabel *>(A::kDescriptionName)->text(),
              QStringLiteral("Every tool call requires approval"));
    // Clicked last, because a disabled button ignores click() and the edits above would be lost.
    pane->findChild<QCheckBox *>(A::kToolsSwitchName)->click();
    EXPECT_FALSE(pane->findChild<QCheckBox *>(A::kReadSwitchName)->isEnabled());
    EXPECT_FALSE(pane->findChild<QComboBox *>(A::kLevelPickerName)->isEnabled());
    EXPECT_TRUE(pane->findChild<QLabel *>(A::kDescriptionName)->isVisibleTo(pane));
    for (const QString &key : kKeys)
        EXPECT_FALSE(Preferences::shared().hasStoredValue(key)) << qPrintable(key);

    // Changing tabs makes the pane disappear, which writes the values. Reading files stays on
    // although its switch was disabled.
    window.selectTab(QStringLiteral("general"));
    EXPECT_FALSE(Preferences::shared().boolValue(prefkeys::agentToolsEnabled, true));
    EXPECT_TRUE(Preferences::shared().boolValue(prefkeys::agentReadFileEnabled, false));
    EXPECT_FALSE(Preferences::shared().boolValue(prefkeys::agentWriteFileEnabled, true));
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::agentPermissionLevel), QStringLiteral("restricted"));
}

// Quitting with the window open destroys it without closing: the edits
// are kept all the same.
TEST(AgentSettingsViewTest, EditsSurviveTheWindowsDestructionWhileShown)
{
    Preferences::shared().setValue(prefkeys::agentPermissionLevel, QStringLiteral("smart"));
    auto window = std::make_unique<SettingsWindow>();
    window->show();
    window->selectTab(QStringLiteral("agent"));
    // The pane is found through the window, so no pointer to it outlives the reset below.
    window->findChild<QCheckBox *>(A::kReadSwitchName)->click();
    // No tab change or close comes first, so the edit is saved during destruction.
    window.reset();
    EXPECT_FALSE(Preferences::shared().boolValue(prefkeys::agentReadFileEnabled, true));
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::agentPermissionLevel), QStringLiteral("smart"));
}

} // namespace vesk::agent_settings_test

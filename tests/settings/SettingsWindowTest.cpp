// The settings window's tabs: their order as the extension switches stand,
// switching (a new pane each time, told once that it disappears), the
// extension-toggle handler, navigation requests and the Extensions pane.
#include "SettingsTestSupport.h"

#include "ui/DocumentAction.h"
#include "settings/views/AppExtensionSettingsView.h"
#include "settings/views/SettingsPane.h"
#include "settings/views/SettingsPaneRegistry.h"
#include "settings/views/SettingsWindow.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace vesk::settings_window_test {

using namespace settings_test;
using Tab = SettingsTab;

// A pane that records what it was told.
struct PaneLog
{
    int appeared = 0;
    int disappeared = 0;
};

// Stands in for a real pane and forwards both hooks to a log outside itself, so the counts can
// still be read after the pane has been deleted.
class ProbePane final : public SettingsPane
{
public:
    ProbePane(PaneLog &log, QWidget *parent) : SettingsPane(parent), m_log(log) {}
    // The call has to be made here: once this destructor has finished, a virtual call from the
    // base class no longer reaches the override below. A pane that was already told of its end
    // comes through here too, and the tests expect no second count for it.
    ~ProbePane() override { disappear(); }

protected:
    void paneDidAppear() override { ++m_log.appeared; }
    void paneWillDisappear() override { ++m_log.disappeared; }

private:
    // Held by reference, so the log must outlive every pane that writes to it, including one that
    // is deleted together with its window.
    PaneLog &m_log;
};

class SettingsWindowTest : public LibraryFixture
{
protected:
    // The registry is shared by the whole process, and the factories registered below capture
    // locals of a test body by reference, so they must not stay behind. Skills and Quiz Cards are
    // the two tabs that tests here register; a test that registers another one has to add it to
    // this list.
    void TearDown() override
    {
        SettingsPaneRegistry::shared().unregisterPane(Tab::skills);
        SettingsPaneRegistry::shared().unregisterPane(Tab::extensionQuizCards);
    }

    // Reads the titles in row order, so one comparison with a list checks which rows exist and
    // also how they are sorted.
    static QStringList rowTitles(const SettingsView &view)
    {
        QStringList titles;
        for (int row = 0; row < view.sidebar()->count(); ++row)
            titles << view.sidebar()->item(row)->text();
        return titles;
    }
    // Takes the same way as a user's switch, which marks the extension as explicitly toggled.
    // Writing the disabled list with setValue does not do that, and the tests below depend on the
    // difference.
    static void setExtension(AppExtension extension, bool on) { Preferences::shared().setPluginEnabled(extension, on); }
};

// Nothing is switched off here, so this is the full list; the other tests count their missing rows
// against these eleven.
TEST_F(SettingsWindowTest, ElevenRowsInOrderWithTheirSymbolsInAFixedWindow)
{
    SettingsWindow window(store.get());
    window.show();
    const SettingsView &view = *window.view();
    EXPECT_EQ(rowTitles(view), (QStringList{"General", "Library", "AI", "Agent", "Audio", "Skills", "Extensions",
                                            "Notes", "Translation", "Quiz Cards", "Web Search"}));
    // The row number is streamed into the message because the loop would otherwise not say which
    // icon is missing.
    for (int row = 0; row < view.sidebar()->count(); ++row)
        EXPECT_FALSE(view.sidebar()->item(row)->icon().isNull()) << row;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(window.minimumSize(), QSize(900, 620));
    EXPECT_EQ(window.maximumSize(), QSize(900, 620)) << "not resizable";
    const QWidget *column = view.findChild<QWidget *>(QStringLiteral("settingsSidebarColumn"));
    // Fatal, because the width checks that follow dereference the pointer.
    ASSERT_NE(column, nullptr);
    EXPECT_GE(column->width(), SettingsView::kSidebarMinWidth);
    EXPECT_LE(column->width(), SettingsView::kSidebarMaxWidth);
    EXPECT_EQ(view.selectedTab(), Tab::general);
    EXPECT_EQ(view.detailTitle(), QStringLiteral("General"));
    EXPECT_EQ(view.sidebar()->currentRow(), 0);
}

// An extension is off only if it is both in the disabled list and in the list of explicitly
// toggled ones. The first half fills the disabled list alone and keeps all eleven tabs; the second
// half switches each extension off and leaves eight rows.
TEST_F(SettingsWindowTest, SwitchedOffExtensionsLoseTheirRowsButADisabledOnlyEntryDoesNot)
{
    // Listed as disabled but never switched by the user: still on.
    Preferences::shared().setValue(prefkeys::disabledPlugins, QStringList{"notes", "translation", "flashcards"});
    // The rule is a static function, so it can be checked without building a window.
    EXPECT_EQ(SettingsWindow::computeVisibleTabs().size(), allCases<SettingsTab>().size()) << "every tab shown";
    // The switches are set before the window exists, so this checks the first build of the sidebar
    // and not the handler for later toggles.
    for (AppExtension extension : allCases<AppExtension>())
        setExtension(extension, false);
    SettingsWindow window(store.get());
    EXPECT_EQ(rowTitles(*window.view()), (QStringList{"General", "Library", "AI", "Agent", "Audio", "Skills",
                                                      "Extensions", "Web Search"}));
}

// Bad plugin arrays: an array holding a number is no string array and
// counts as empty; unknown raw values are ignored. Building writes nothing.
TEST_F(SettingsWindowTest, PluginArraysWithNumbersOrUnknownValuesAreReadAsTheyStand)
{
    // The number spoils the whole array: it reads as empty, so the "notes" next to it does not
    // count as toggled by the user. The disabled list on the next line then has no effect.
    Preferences::shared().setValue(prefkeys::explicitlyToggledPlugins, QVariantList{1, QStringLiteral("notes")});
    Preferences::shared().setValue(prefkeys::disabledPlugins, QStringList{"notes", "translation"});
    // settingsBytes() syncs before it reads, so the two values set above are already in the
    // snapshot and cannot be mistaken for a write by the window.
    const QByteArray before = settingsBytes();
    {
        // The inner scope destroys the window before the bytes are compared, so a write during
        // destruction would be noticed as well.
        SettingsWindow window(store.get());
        EXPECT_EQ(window.visibleTabs().size(), allCases<SettingsTab>().size()) << "every tab shown";
    }
    EXPECT_EQ(settingsBytes(), before);
    // Of these three values only "notes" is a known raw value that stands in both arrays.
    // "quizCards" is the name of the enumerator, not its raw value, so it is ignored, and one tab
    // of eleven disappears.
    Preferences::shared().setValue(prefkeys::explicitlyToggledPlugins, QStringList{"bogus", "notes", "quizCards"});
    Preferences::shared().setValue(prefkeys::disabledPlugins, QStringList{"zzz", "notes", "quizCards"});
    const QByteArray second = settingsBytes();
    SettingsWindow window(store.get());
    // The Extensions pane has to be the current one for the cast below to succeed.
    window.selectTab(QStringLiteral("extensions"));
    EXPECT_EQ(window.visibleTabs(), (QStringList{"general", "library", "ai", "agent", "audio", "skills",
                                                 "extensions", "extensionTranslation", "extensionQuizCards",
                                                 "webSearch"}));
    auto *pane = qobject_cast<AppExtensionSettingsView *>(window.view()->currentPane());
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->isShownEnabled(AppExtension::notes));
    EXPECT_TRUE(pane->isShownEnabled(AppExtension::quizCards)) << "its raw value is \"flashcards\"";
    // The second snapshot was taken before this window was built, so it also covers selecting the
    // tab and building the Extensions pane.
    EXPECT_EQ(settingsBytes(), second);
}

// Switching off the selected extension's tab falls back to Extensions
// before the row goes; switched on again, a tab returns to its own place.
TEST_F(SettingsWindowTest, TogglesFallBackFirstAndReturnTabsToTheirPlaces)
{
    SettingsWindow window(store.get());
    SettingsView &view = *window.view();
    view.selectTab(Tab::extensionTranslation);
    // Starts empty, so the check below also fails if the signal never comes.
    std::optional<Tab> selectedWhenListChanged;
    // The slot runs while the signal is being emitted and notes the selection at that moment.
    // Comparing only after the toggle could not show that the fallback came before the change of
    // the list.
    QObject::connect(&view, &SettingsView::visibleTabsChanged, &view,
                     [&] { selectedWhenListChanged = view.selectedTab(); });

    // Only the preferences are touched; the open window has to follow by itself, and before this
    // call returns.
    setExtension(AppExtension::translation, false);
    EXPECT_EQ(selectedWhenListChanged, Tab::extensions);
    EXPECT_FALSE(view.visibleTabs().contains(Tab::extensionTranslation));
    EXPECT_EQ(view.sidebar()->currentItem()->text(), QStringLiteral("Extensions"));

    view.selectTab(Tab::agent);
    setExtension(AppExtension::notes, false);
    EXPECT_EQ(view.selectedTab(), Tab::agent) << "another extension's row goes, the selection stays";
    setExtension(AppExtension::translation, true);
    // Six tabs, General to Skills, take the indexes 0 to 5, so Extensions is at 6. Notes is still
    // off, which puts Translation directly behind it.
    EXPECT_EQ(view.visibleTabs().mid(6, 2), (QList<Tab>{Tab::extensions, Tab::extensionTranslation}));
    // Notes is switched on after Translation but must come out before it: the place follows the
    // fixed order of the tabs, not the order of switching.
    setExtension(AppExtension::notes, true);
    EXPECT_EQ(view.visibleTabs().mid(6, 4),
              (QList<Tab>{Tab::extensions, Tab::extensionNotes, Tab::extensionTranslation, Tab::extensionQuizCards}));
    EXPECT_EQ(view.visibleTabs().last(), Tab::webSearch);
}

TEST_F(SettingsWindowTest, AToggleThatChangesNoTabChangesNothing)
{
    SettingsWindow window(store.get());
    SettingsView &view = *window.view();
    view.selectTab(Tab::extensionNotes);
    // Kept only to compare identity: a rebuilt pane would be another object even if it looked the
    // same.
    QWidget *pane = view.currentPane();
    QSignalSpy selections(&view, &SettingsView::selectedTabChanged);
    QSignalSpy lists(&view, &SettingsView::visibleTabsChanged);
    // Emitted by hand with no setting changed, so the handler runs and has to find out for itself
    // that the list of tabs is the same.
    emit Preferences::shared().pluginToggled();
    setExtension(AppExtension::notes, true); // already on
    EXPECT_EQ(selections.size(), 0);
    EXPECT_EQ(lists.size(), 0);
    EXPECT_EQ(view.currentPane(), pane) << "the pane is not rebuilt";
}

// Navigation matches raw values exactly.
struct NavigationCase
{
    const char *name;
    QString tab;
    // True if the request must lead to Web Search; otherwise the window must stay at General,
    // where it starts.
    bool selects;
};

class SettingsNavigationTest : public SettingsWindowTest, public ::testing::WithParamInterface<NavigationCase>
{
};

// The request goes through the shared notification object and not through the window, so this also
// checks that a window listens from its construction on.
TEST_P(SettingsNavigationTest, MatchesRawValuesExactly)
{
    SettingsWindow window(store.get());
    DocumentNotifications::shared().postSettingsNavigateToTab(GetParam().tab);
    EXPECT_EQ(window.view()->selectedTab(), GetParam().selects ? Tab::webSearch : Tab::general);
}

// The name of each case becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Requests, SettingsNavigationTest,
                         ::testing::Values(NavigationCase{"rawValue", QStringLiteral("webSearch"), true},
                                           NavigationCase{"title", QStringLiteral("Web Search"), false},
                                           NavigationCase{"otherCase", QStringLiteral("WEBSEARCH"), false},
                                           NavigationCase{"number", QStringLiteral("7"), false},
                                           NavigationCase{"empty", QString(), false}),
                         [](const ::testing::TestParamInfo<NavigationCase> &info) {
                             return std::string(info.param.name);
                         });

// A hidden tab can be reached by a navigation request but not by selectTab() with a raw value. It
// has no row, so the sidebar must drop its highlight and not leave it on the tab shown before.
TEST_F(SettingsWindowTest, NavigationShowsAHiddenExtensionTabWithNoRowHighlighted)
{
    setExtension(AppExtension::quizCards, false);
    SettingsWindow window(store.get());
    window.show();
    window.selectTab(QStringLiteral("extensionQuizCards"));
    EXPECT_EQ(window.selectedTab(), QStringLiteral("general")) << "the sidebar's own path ignores hidden tabs";

    DocumentNotifications::shared().postSettingsNavigateToTab(QStringLiteral("extensionQuizCards"));
    SettingsView &view = *window.view();
    EXPECT_EQ(view.selectedTab(), Tab::extensionQuizCards);
    ASSERT_NE(view.currentPane(), nullptr);
    // No factory is registered for this tab here, so the view shows the placeholder, whose object
    // name ends in the tab's raw value.
    EXPECT_EQ(view.currentPane()->objectName(), QStringLiteral("settingsPlaceholder.extensionQuizCards"));
    EXPECT_EQ(view.detailTitle(), QStringLiteral("Quiz Cards"));
    EXPECT_EQ(view.sidebar()->currentRow(), -1);
    EXPECT_TRUE(view.sidebar()->selectedItems().isEmpty());
}

// Every selection builds a new pane; each pane hears once that it appears
// and once that it disappears: on another selection, on closing, on
// destruction.
TEST_F(SettingsWindowTest, EachSelectionBuildsAPaneToldOnceOfItsEnd)
{
    // Declared before the window, so it is destroyed after it and outlives the panes that refer to
    // it.
    PaneLog log;
    SettingsPaneRegistry::shared().registerPane(Tab::skills, [&log](const SettingsPaneContext &, QWidget *parent) {
        return new ProbePane(log, parent);
    });
    auto window = std::make_unique<SettingsWindow>(store.get());
    window->show();
    window->selectTab(QStringLiteral("skills"));
    // A plain pointer could mislead here: the second pane may be allocated at the address of a
    // deleted first one. The QPointer becomes null when its pane is deleted, so the comparison
    // below stays meaningful.
    QPointer<QWidget> first = window->view()->currentPane();
    EXPECT_EQ(log.appeared, 1);
    window->selectTab(QStringLiteral("general"));
    EXPECT_EQ(log.disappeared, 1);
    window->selectTab(QStringLiteral("skills"));
    EXPECT_NE(window->view()->currentPane(), first.data());
    EXPECT_EQ(log.appeared, 2);
    window->close();
    EXPECT_EQ(log.disappeared, 2) << "closing";
    // Destroying the closed window runs the probe's destructor, which calls disappear() again; the
    // count has to stay at 2.
    window.reset();
    EXPECT_EQ(log.disappeared, 2) << "not told twice";

    window = std::make_unique<SettingsWindow>(store.get());
    EXPECT_EQ(window->selectedTab(), QStringLiteral("general")) << "a new window starts at General";
    window->selectTab(QStringLiteral("skills"));
    // This time there is no close() before, so the end must be reported by the destruction itself,
    // taking the count from 2 to 3.
    window.reset();
    EXPECT_EQ(log.disappeared, 3) << "destroyed while shown";
}

// Registered panes get the store, and Quiz Cards its six settings with
// their defaults; a tab without a factory shows a placeholder.
TEST_F(SettingsWindowTest, RegisteredPanesAreBuiltWithWhatTheirTabNeeds)
{
    // Filled only when the factory runs, so has_value() below shows that selecting the tab called
    // it.
    std::optional<SettingsPaneContext> given;
    SettingsPaneRegistry::shared().registerPane(Tab::extensionQuizCards,
                                                [&](const SettingsPaneContext &context, QWidget *parent) {
                                                    given = context;
                                                    // A factory may return any widget; it need not be a
                                                    // SettingsPane.
                                                    return new QWidget(parent);
                                                });
    SettingsWindow window(store.get());
    window.selectTab(QStringLiteral("extensionQuizCards"));
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->store, store.get());
    // Lists are compared element by element, so the order of the six settings counts as well as
    // their keys and defaults.
    EXPECT_EQ(given->quizCardBindings,
              (QList<SettingBinding>{{"quizCard_targetRetention", 0.9},
                                     {"quizCard_maxInterval", qint64(36500)},
                                     {"quizCard_dailyNewLimit", qint64(20)},
                                     {"quizCard_ratingButtonCount", qint64(2)},
                                     {"quizCard_leechThreshold", qint64(6)},
                                     {"quizCard_autoSuspendLeech", true}}));
    // No test leaves a factory for Skills behind and none is registered here, so this selection
    // takes the placeholder path.
    window.selectTab(QStringLiteral("skills"));
    ASSERT_NE(window.view()->currentPane(), nullptr);
    EXPECT_EQ(window.view()->currentPane()->objectName(), QStringLiteral("settingsPlaceholder.skills"));
}

// The Extensions pane: the rule's reading, "flashcards" for Quiz Cards, and
// a rebuilt pane shows what is stored now.
TEST_F(SettingsWindowTest, ExtensionSwitchesWriteBothArraysUnderTheirRawValues)
{
    SettingsWindow window(store.get());
    window.selectTab(QStringLiteral("extensions"));
    // Each switch is found by its object name, a common prefix followed by the extension's raw
    // value.
    auto *quiz = window.findChild<QCheckBox *>(AppExtensionSettingsView::kSwitchName + QStringLiteral("flashcards"));
    ASSERT_NE(quiz, nullptr);
    EXPECT_TRUE(quiz->isChecked());
    quiz->click();
    EXPECT_EQ(Preferences::shared().stringListValue(prefkeys::explicitlyToggledPlugins), QStringList{"flashcards"});
    EXPECT_EQ(Preferences::shared().stringListValue(prefkeys::disabledPlugins), QStringList{"flashcards"});
    EXPECT_FALSE(window.visibleTabs().contains(QStringLiteral("extensionQuizCards")));
    EXPECT_EQ(window.selectedTab(), QStringLiteral("extensions"));
    // Uses the same checkbox again, so the pane must survive the toggle it caused; a rebuilt pane
    // would leave this pointer dangling.
    quiz->click();
    // Switching on again takes the extension out of the disabled list but keeps its single entry
    // here, because the user has still made a choice.
    EXPECT_EQ(Preferences::shared().stringListValue(prefkeys::explicitlyToggledPlugins), QStringList{"flashcards"});
    EXPECT_TRUE(Preferences::shared().stringListValue(prefkeys::disabledPlugins).isEmpty());

    // Leaving the tab first makes the later selection build a new pane. The checkbox found above
    // belongs to the old pane and must not be used from here on.
    window.selectTab(QStringLiteral("general"));
    Preferences::shared().setValue(prefkeys::explicitlyToggledPlugins, QStringList{"notes"});
    Preferences::shared().setValue(prefkeys::disabledPlugins, QStringList{"notes"});
    window.selectTab(QStringLiteral("extensions"));
    auto *pane = qobject_cast<AppExtensionSettingsView *>(window.view()->currentPane());
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->isShownEnabled(AppExtension::notes)) << "the rebuilt pane reads the settings again";
    auto *notes = pane->findChild<QCheckBox *>(AppExtensionSettingsView::kSwitchName + QStringLiteral("notes"));
    ASSERT_NE(notes, nullptr);
    EXPECT_FALSE(notes->isChecked());
}

} // namespace vesk::settings_window_test

// The command palette over the main window: what it offers, its heights,
// keys, hovering, outside clicks and what choosing a command does.
#include "ShellTestSupport.h"
#include "support/TempHome.h"
#include "support/Golden.h"

#include "ui/DocumentAction.h"
#include "app/views/AppDelegate.h"
#include "app/views/CommandPaletteController.h"
#include "app/views/CommandPalettePanel.h"
#include "app/views/MainWindow.h"
#include "settings/views/SettingsWindow.h"
#include "library/support/Preferences.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vesk {
namespace command_palette_test {

// Launches an application delegate for each test and drives the palette through its controller,
// its panel and synthetic key and mouse events. SetUp builds the delegate on recording services
// and borrows the main window and the controller from it; TearDown ends it and clears stored
// settings. Most tests call open() first, type a filter, read the rows back, and then check what a
// chosen command changed in preferences, tab state or notifications. Preferences and notifications
// are shared by the whole process, so anything left in them could reach the next test.
class CommandPaletteTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Removed before the delegate exists, so that an appearance stored by an earlier test
        // cannot colour this launch.
        Preferences::shared().remove(prefkeys::appearanceMode);
        AppDelegate::Options options;
        options.services = {std::make_unique<test::RecordingStore>(), std::make_unique<test::RecordingImporter>()};
        // The process id keeps the name different between test processes that run at the same
        // time.
        options.colorSchemeService =
            QStringLiteral("org.vesklore.Test.NoPortal.p%1").arg(QCoreApplication::applicationPid());
        // Moved, because the options hold unique pointers, which cannot be copied.
        m_delegate = std::make_unique<AppDelegate>(std::move(options));
        // Replaced before the launch calls, so that a message reported during them already ends in
        // this empty function.
        m_delegate->showMessage = [](const QString &, const QString &) {};
        m_delegate->applicationWillFinishLaunching();
        m_delegate->applicationDidFinishLaunching();
        m_window = m_delegate->mainWindow();
        // A fixed size gives the panel a known place: at 1200 wide, a 560 panel starts at x =
        // (1200 - 560) / 2 = 320.
        m_window->resize(1200, 800);
        QApplication::setActiveWindow(m_window);
        m_palette = m_delegate->commandPalette();
    }
    void TearDown() override
    {
        // Termination runs while the delegate is still whole. The settings are removed only after
        // it is gone, so that nothing it stores on its way out survives into the next test.
        m_delegate->applicationWillTerminate();
        m_delegate.reset();
        Preferences::shared().remove(MainWindow::frameSettingKey);
        Preferences::shared().remove(prefkeys::appearanceMode);
    }
    // Toggles rather than shows, so the palette must be closed when this is called; on an open one
    // it would close it and fail the check. The returned panel stays usable after closing, and
    // tests go on using the same pointer when they toggle again.
    CommandPalettePanel *open()
    {
        m_palette->toggle();
        CommandPalettePanel *panel = m_palette->panel();
        EXPECT_TRUE(panel && panel->isShown());
        return panel;
    }
    // Adds to whatever the field already holds, since key clicks do not clear it. Reopen the
    // palette to start from an empty filter.
    void type(CommandPalettePanel *panel, const QString &text) { QTest::keyClicks(panel->searchField(), text); }
    // Gives the ids in row order, so comparisons check the order as well as the content. Needs a
    // panel, so call open() first.
    QStringList shownIds() const
    {
        QStringList ids;
        for (CommandPaletteRowView *row : m_palette->panel()->rows())
            ids << row->command().id;
        return ids;
    }

    // Declared first, so it is built before SetUp runs and destroyed after the other members.
    test::TempHome m_home;
    std::unique_ptr<AppDelegate> m_delegate;
    // This pointer and the next are borrowed from the delegate in SetUp; they must not be used
    // once TearDown has reset it.
    MainWindow *m_window = nullptr;
    CommandPaletteController *m_palette = nullptr;
};

TEST_F(CommandPaletteTest, TheDelegateMakesOneControllerAndTheShortcutToggles)
{
    EXPECT_EQ(m_delegate->commandPalette(), m_palette);
    CommandPalettePanel *panel = open();
    EXPECT_EQ(panel->parentWidget(), m_window) << "an overlay inside the window";
    // The same call closes an open palette and opens a closed one, which is why it appears twice
    // with opposite results.
    m_delegate->showCommandPalette();
    EXPECT_FALSE(panel->isShown());
    m_delegate->showCommandPalette();
    EXPECT_TRUE(panel->isShown());
}

TEST_F(CommandPaletteTest, OpensWithTheLibrarysTwentyCommandsAndAnEmptyField)
{
    CommandPalettePanel *panel = open();
    EXPECT_EQ(panel->rowCount(), 20);
    EXPECT_EQ(panel->selectedIndex(), 0);
    EXPECT_TRUE(panel->searchField()->text().isEmpty());
    EXPECT_EQ(panel->searchField()->placeholderText(), QStringLiteral("Type a command\u2026"));
    EXPECT_EQ(panel->width(), 560);
    EXPECT_EQ(panel->y(), 80);
    EXPECT_EQ(panel->x(), (m_window->width() - 560) / 2);
    // Twenty rows do not make the panel taller than eight would; the rest is reached by scrolling.
    EXPECT_DOUBLE_EQ(panel->panelHeight(), 344.5);

    type(panel, QStringLiteral("xyz"));
    // The first toggle closes, the second reopens. The leftover filter must be gone and the full
    // list back.
    m_palette->toggle();
    m_palette->toggle();
    EXPECT_TRUE(panel->searchField()->text().isEmpty()) << "every opening starts afresh";
    EXPECT_EQ(panel->rowCount(), 20);
}

TEST_F(CommandPaletteTest, APDFTabOffersAllAndAWebTabTwentyNine)
{
    test::writeBlankPDF(m_home.path() + QStringLiteral("/a.pdf"), 1);
    auto *tab = new DocumentTab(TabContentKind::pdf, QStringLiteral("a.pdf"));
    m_delegate->appState()->addTab(tab);
    // Asks the controller again on each call, so the same lambda serves both tabs as the front one
    // changes.
    const auto ids = [this] {
        QStringList out;
        for (const PaletteCommand &command : m_palette->availableCommands())
            out << command.id;
        return out;
    };
    QStringList all;
    for (const PaletteCommand &command : PaletteCommand::allCommands())
        all << command.id;
    // For a PDF tab nothing is filtered out, and the order is that of the full command list.
    EXPECT_EQ(ids(), all);
    auto *web = new DocumentTab(TabContentKind::html, QStringLiteral("page"));
    m_delegate->appState()->addTab(web);
    // The expected ids live in a golden file, so a command added to or withdrawn from web tabs
    // needs that file changed too.
    test::expectGolden(QStringLiteral("app/golden/web-tab-palette-commands.txt"), test::lines(ids()));
}

// The expected heights fit 48 for the search field alone, plus 8.5 once there are rows, plus 36
// for each row up to eight. Three rows give 48 + 8.5 + 108 = 164.5, and eight give 48 + 8.5 + 288
// = 344.5, where growth stops.
TEST_F(CommandPaletteTest, HeightFollowsTheRowsWithTheTopEdgeKept)
{
    EXPECT_DOUBLE_EQ(CommandPalettePanel::heightFor(0), 48);
    EXPECT_DOUBLE_EQ(CommandPalettePanel::heightFor(3), 164.5);
    EXPECT_DOUBLE_EQ(CommandPalettePanel::heightFor(8), 344.5);
    EXPECT_DOUBLE_EQ(CommandPalettePanel::heightFor(20), 344.5);
    CommandPalettePanel *panel = open();
    // A widget has whole pixels, so the half is rounded up: 344.5 becomes 345 and, below, 164.5
    // becomes 165.
    EXPECT_EQ(panel->height(), 345);
    type(panel, QStringLiteral("theme"));
    EXPECT_EQ(shownIds(), (QStringList{"theme.light", "theme.dark", "theme.system"}));
    EXPECT_DOUBLE_EQ(panel->panelHeight(), 164.5);
    EXPECT_EQ(panel->height(), 165);
    EXPECT_EQ(panel->y(), 80);
    // The field now reads "themeqqq", which matches no command.
    type(panel, QStringLiteral("qqq"));
    EXPECT_EQ(panel->rowCount(), 0);
    EXPECT_EQ(panel->height(), 48);
    EXPECT_FALSE(panel->scrollArea()->isVisible());
    EXPECT_FALSE(panel->separatorLine()->isVisible());
    // Without rows the selection is -1 rather than 0, so that no index points at a missing row.
    EXPECT_EQ(panel->selectedIndex(), -1);
    // Return and the arrows do nothing without rows; the palette stays.
    QTest::keyClick(panel->searchField(), Qt::Key_Down);
    QTest::keyClick(panel->searchField(), Qt::Key_Return);
    EXPECT_TRUE(panel->isShown());
}

TEST_F(CommandPaletteTest, ArrowsMoveWithoutWrappingAndScrollTheRowIntoView)
{
    CommandPalettePanel *panel = open();
    QTest::keyClick(panel->searchField(), Qt::Key_Up);
    EXPECT_EQ(panel->selectedIndex(), 0);
    // Ten presses from index 0 reach index 10, the eleventh row. Eight rows fit, so the list has
    // to scroll to show it.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(panel->searchField(), Qt::Key_Down);
    EXPECT_EQ(panel->selectedIndex(), 10);
    EXPECT_GT(panel->scrollArea()->verticalScrollBar()->value(), 0) << "row 11 scrolled into view";
    // Forty presses in total would come back to 0 in a wrapping list of twenty; here the selection
    // stops at the last index, 19.
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(panel->searchField(), Qt::Key_Down);
    EXPECT_EQ(panel->selectedIndex(), 19);
    EXPECT_TRUE(panel->rows().at(19)->isSelected());
    EXPECT_FALSE(panel->rows().at(0)->isSelected());
}

TEST_F(CommandPaletteTest, ReturnRunsTheHoveredRowAndEscapeCloses)
{
    CommandPalettePanel *panel = open();
    type(panel, QStringLiteral("theme"));
    QTest::keyClick(panel->searchField(), Qt::Key_Down);
    // The arrow key has selected row 1 and the hover moves the same selection to row 2. Return
    // therefore runs "theme.system" and not "theme.dark".
    panel->hoverRow(2);
    EXPECT_TRUE(panel->rows().at(2)->isSelected());
    QTest::keyClick(panel->searchField(), Qt::Key_Return);
    EXPECT_FALSE(panel->isShown()) << "closed before the action runs";
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::appearanceMode), QStringLiteral("system"));

    m_palette->toggle();
    QTest::keyClick(panel->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isShown());
}

TEST_F(CommandPaletteTest, ClickingARowRunsItAndHoveringSelectsIt)
{
    CommandPalettePanel *panel = open();
    type(panel, QStringLiteral("dark"));
    ASSERT_EQ(shownIds(), QStringList{"theme.dark"});
    // Taken after typing, when the one remaining row at index 0 is the dark theme.
    CommandPaletteRowView *row = panel->rows().at(0);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_FALSE(panel->isShown());
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::appearanceMode), QStringLiteral("dark"));
    // No events are processed between the click and this check, so the appearance has to change
    // within the click itself.
    EXPECT_TRUE(m_delegate->isDarkAppearance()) << "the window follows at once";
}

TEST_F(CommandPaletteTest, AnOutsideClickClosesThePaletteAndStillReachesItsTarget)
{
    auto *button = new QPushButton(QStringLiteral("Target"), m_window);
    // Well clear of the panel, which covers x 320 to 880 and y 80 to 425 in this window.
    button->setGeometry(10, 600, 100, 30);
    button->show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    CommandPalettePanel *panel = open();
    QTest::mouseClick(panel->searchField(), Qt::LeftButton);
    EXPECT_TRUE(panel->isShown()) << "a click inside keeps it";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(panel->isShown());
    // Exactly one click arrives: the press that closes the palette is neither swallowed nor
    // delivered twice.
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(CommandPaletteTest, DocumentCommandsArePostedAndHandledByTheTabInFront)
{
    QList<DocumentAction> posted;
    // Bounds the connection's life. It is declared after the list and so destroyed before it,
    // which means the lambda cannot write to a dead list although the notifier outlives the test.
    QObject context;
    QObject::connect(&DocumentNotifications::shared(), &DocumentNotifications::documentActionPosted, &context,
                     [&posted](DocumentAction a) { posted << a; });
    auto *tab = new DocumentTab(TabContentKind::markdown, QStringLiteral("note"));
    m_delegate->appState()->addTab(tab);
    // Remembered so that the test holds whichever way the sidebar starts.
    const bool sidebar = tab->viewModel()->state()->isSidebarVisible();
    CommandPalettePanel *panel = open();
    type(panel, QStringLiteral("toggle sidebar"));
    ASSERT_EQ(shownIds(), QStringList{"view.toggleSidebar"});
    QTest::keyClick(panel->searchField(), Qt::Key_Return);
    EXPECT_EQ(posted, QList<DocumentAction>{DocumentAction::toggleSidebar});
    EXPECT_NE(tab->viewModel()->state()->isSidebarVisible(), sidebar);
}

TEST_F(CommandPaletteTest, ASettingsTabCommandOpensThatTabAlsoWhenTheWindowWasClosed)
{
    // No settings window exists until a command asks for one, so the first half covers creating it
    // and the second half switching the tab of an existing one.
    ASSERT_FALSE(m_delegate->settingsWindow());
    CommandPalettePanel *panel = open();
    type(panel, QStringLiteral("settings: web"));
    ASSERT_EQ(shownIds(), QStringList{"settings.webSearch"});
    QTest::keyClick(panel->searchField(), Qt::Key_Return);
    ASSERT_TRUE(m_delegate->settingsWindow());
    EXPECT_EQ(m_delegate->settingsWindow()->selectedTab(), QStringLiteral("webSearch"));

    m_palette->toggle();
    // Relies on reopening having emptied the field; otherwise this text would be added to
    // "settings: web".
    type(panel, QStringLiteral("settings: ai"));
    QTest::keyClick(panel->searchField(), Qt::Key_Return);
    EXPECT_EQ(m_delegate->settingsWindow()->selectedTab(), QStringLiteral("ai")) << "the open window follows";
}

TEST_F(CommandPaletteTest, RebuildingTheIndexIsANotice)
{
    // The command does not rebuild anything through the palette's own code path here; the test
    // asks for one signal on the shared notifier, so the spy must be listening before Return.
    QSignalSpy rebuild(&DocumentNotifications::shared(), &DocumentNotifications::searchIndexRebuildRequested);
    CommandPalettePanel *panel = open();
    type(panel, QStringLiteral("rebuild"));
    QTest::keyClick(panel->searchField(), Qt::Key_Return);
    EXPECT_EQ(rebuild.count(), 1);
}

TEST_F(CommandPaletteTest, RowsShowTheirShortcutOrKeepItsPlace)
{
    CommandPalettePanel *panel = open();
    CommandPaletteRowView *library = panel->rows().at(0);
    EXPECT_TRUE(library->showsShortcut());
    type(panel, QStringLiteral("import folder"));
    ASSERT_EQ(shownIds(), QStringList{"file.importFolder"});
    CommandPaletteRowView *folder = panel->rows().at(0);
    EXPECT_FALSE(folder->showsShortcut());
    // A row without a shortcut still reserves at least 36 pixels for one, which keeps the columns
    // of neighbouring rows in line.
    EXPECT_GE(folder->shortcutRect().width(), 36);
    // QRect::right() is the last pixel inside the rectangle, so width - 17 leaves a margin of 16
    // pixels.
    EXPECT_EQ(folder->shortcutRect().right(), folder->width() - 17);
    EXPECT_EQ(folder->height(), 36);
}

TEST_F(CommandPaletteTest, WithoutAMainWindowTogglingDoesNothing)
{
    // The window itself still exists; just the app state's reference is cleared, and that is
    // enough to keep the palette from opening.
    m_delegate->appState()->setWindow(nullptr);
    m_palette->toggle();
    EXPECT_FALSE(m_palette->isVisible());
}

} // namespace command_palette_test
} // namespace vesk

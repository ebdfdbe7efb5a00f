/*
 * Drives the tab bar in a shown window against a live AppState. Tests change the state, the
 * preferences or the open tabs and read what the bar shows, or click its buttons and look for the
 * effect in the state. The library's pane and sidebar flag live in AppState, while each document
 * keeps its own right panel and sidebar flag, so many tests check which of them a click reached.
 * The strip tests send mouse events to the strip itself, which works out the tab from the
 * position.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "app/AppState.h"
#include "library/support/Preferences.h"
#include "ui/VeskStyle.h"
#include "ui/controls/AppStyle.h"
#include "app/views/DocumentTabView.h"
#include "app/views/TabBarButtons.h"
#include "app/views/TabBarView.h"
#include "app/views/TabStripView.h"
#include "support/TempHome.h"

namespace vesk {
namespace {

class TabBar : public ::testing::Test
{
protected:
    void TearDown() override { setPlugins({}, {}); }
    void SetUp() override
    {
        // Cleared before the bar is made, so that plugin choices left in the shared preferences
        // cannot decide its first set of buttons.
        setPlugins({}, {});
        window.resize(1200, 200);
        state.setWindow(&window);
        bar = new TabBarView(&state, &window);
        // The window has no layout, so the bar gets its geometry by hand.
        bar->setGeometry(0, 0, 1200, 40);
        window.show();
        // A fatal failure in SetUp keeps the test body from running, so no test clicks in a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Adds a tab, which also brings it to the front; the tests rely on that when they read the
    // buttons right afterwards. The tab is handed to the state and the tests never delete it.
    DocumentTab *open(const QString &title, TabContentKind kind = TabContentKind::pdf, bool libraryItem = true)
    {
        auto *tab = new DocumentTab(kind, title);
        // The storage key is what makes the tab a library item here; without it the right end
        // stays empty. Each tab gets the same key, so tabs are told apart by id.
        if (libraryItem)
            tab->viewModel()->setItemStorageKey(QStringLiteral("ABCD1234"));
        state.addTab(tab);
        return tab;
    }
    // Keeps the bar's order, so a position in this list is also the index into rightButtons().
    QStringList rightTooltips() const
    {
        QStringList out;
        for (CapsuleButton *b : bar->rightButtons())
            out << b->tooltipText();
        return out;
    }
    // The two lists work together: a plugin named only in disabled keeps its button, one named in
    // both loses it. The toggled list is written first, so both are in place once disabled
    // changes.
    void setPlugins(const QStringList &toggled, const QStringList &disabled)
    {
        Preferences::shared().setValue(QStringLiteral("explicitlyToggledPlugins"), toggled);
        Preferences::shared().setValue(QStringLiteral("disabledPlugins"), disabled);
    }

    // Declared first, so it exists before the state and the window are built and outlives both.
    test::TempHome home;
    AppState state;
    // Declared after the state, so it is destroyed while the state is still there.
    QWidget window;
    TabBarView *bar = nullptr;
};

TEST_F(TabBar, LibraryOnlyShowsLibraryTabAndDetailButtons)
{
    EXPECT_FALSE(bar->isStripVisible());
    EXPECT_EQ(bar->libraryTab()->name(), "All Items");
    EXPECT_EQ(bar->libraryTab()->symbol(), "books.vertical");
    EXPECT_EQ(bar->libraryTab()->tooltipText(), "Library: All Items");
    EXPECT_TRUE(bar->libraryTab()->isLibraryActive());
    // The order differs from that of an open document: index 1 is Metadata here but Notes there.
    // The click tests address buttons by these positions.
    EXPECT_EQ(rightTooltips(), (QStringList{"AI Chat", "Metadata", "Notes", "Quiz Cards"}));
    EXPECT_EQ(bar->leadingPadding(), 80);
}

TEST_F(TabBar, DetailButtonTogglesTheLibraryPane)
{
    bar->rightButtons().at(1)->click();
    EXPECT_EQ(state.libraryDetailTab(), LibraryDetailTab::metadata);
    EXPECT_TRUE(bar->rightButtons().at(1)->isSelected());
    bar->rightButtons().at(1)->click();
    // The value is optional, and false means that no pane is open.
    EXPECT_FALSE(state.libraryDetailTab());
    bar->rightButtons().at(0)->click();
    // Clicking another button while AI Chat is open switches straight to Notes, with no closing
    // click in between.
    bar->rightButtons().at(2)->click();
    EXPECT_EQ(state.libraryDetailTab(), LibraryDetailTab::notes);
}

TEST_F(TabBar, SelectedCollectionNamesTheLibraryTabWithinItsWidth)
{
    state.setSelectedCollection(CollectionLabel{QStringLiteral("A collection with a really very long name indeed"),
                                                QStringLiteral("folder")});
    EXPECT_EQ(bar->libraryTab()->symbol(), "folder");
    EXPECT_EQ(bar->libraryTab()->tooltipText(), "Library: A collection with a really very long name indeed");
    // The long name is cut on the tab only; the tooltip above still carries all of it.
    EXPECT_LE(bar->libraryTab()->width(), 180);
}

TEST_F(TabBar, LibraryTabShowsTheLibraryAndClearsTheTitle)
{
    open(QStringLiteral("Paper"));
    // Set by hand, because with an empty title the last check would pass without anything being
    // cleared.
    window.setWindowTitle(QStringLiteral("Something"));
    EXPECT_FALSE(bar->libraryTab()->isLibraryActive());
    bar->libraryTab()->click();
    EXPECT_TRUE(state.isLibraryActive());
    EXPECT_TRUE(window.windowTitle().isEmpty());
}

TEST_F(TabBar, QuizReviewAloneIsFirstWithEmptyRightEnd)
{
    state.startQuizReview();
    EXPECT_TRUE(bar->isStripVisible());
    ASSERT_EQ(bar->tabStrip()->tabs().size(), 1);
    auto *quiz = qobject_cast<QuizTabView *>(bar->tabStrip()->tabs().first());
    // The cast gives null for a tab view of another type, which would crash the lines below.
    ASSERT_TRUE(quiz);
    EXPECT_TRUE(quiz->isFirst());
    EXPECT_TRUE(quiz->isActive());
    EXPECT_EQ(quiz->accessibleName(), "Tab: Quiz");
    EXPECT_TRUE(bar->rightButtons().isEmpty());
    // With no document in front, the sidebar button acts on the library's flag. The old value is
    // kept so that the test does not depend on how the flag starts.
    const bool before = state.isLibrarySidebarVisible();
    bar->sidebarButton()->click();
    EXPECT_NE(state.isLibrarySidebarVisible(), before);
    quiz->onClose();
    EXPECT_FALSE(state.quizReviewSession());
}

TEST_F(TabBar, RightEndFollowsTheFrontDocument)
{
    open(QStringLiteral("Outside"), TabContentKind::pdf, false);
    EXPECT_TRUE(bar->rightButtons().isEmpty()) << "not a library item";
    DocumentTab *item = open(QStringLiteral("Item"));
    // Unlike the library, a document also offers Translation, and Notes comes before Metadata.
    EXPECT_EQ(rightTooltips(), (QStringList{"AI Chat", "Notes", "Metadata", "Translation", "Quiz Cards"}));
    item->viewModel()->state()->setZenMode(true);
    EXPECT_TRUE(bar->rightButtons().isEmpty()) << "zen mode";
}

TEST_F(TabBar, PanelButtonOpensSwitchesAndCloses)
{
    DocumentTab *tab = open(QStringLiteral("Item"));
    DocumentState *s = tab->viewModel()->state();
    bar->rightButtons().at(0)->click();
    EXPECT_EQ(s->rightPanelMode(), RightPanelMode::aiChat);
    bar->rightButtons().at(2)->click();
    EXPECT_EQ(s->rightPanelMode(), RightPanelMode::metadata);
    EXPECT_TRUE(bar->rightButtons().at(2)->isSelected());
    // A click on the button of the open panel closes it, whereas a click on another button
    // replaces the panel.
    bar->rightButtons().at(2)->click();
    EXPECT_FALSE(s->rightPanelMode());
}

// Opening a file writes the recent files: the bar keeps its buttons. A new
// front tab gets buttons that act on it, not on the tab before.
TEST_F(TabBar, ButtonsStayForOtherSettingsAndActOnTheFrontTab)
{
    DocumentTab *first = open(QStringLiteral("First"));
    const QList<CapsuleButton *> made = bar->rightButtons();
    ASSERT_EQ(made.size(), 5);
    Preferences::shared().setValue(QStringLiteral("recentDocuments"), QStringList{QStringLiteral("/tmp/a.pdf")});
    // Pointers are compared, so buttons that were rebuilt with the same texts would fail.
    EXPECT_EQ(bar->rightButtons(), made);

    DocumentTab *second = open(QStringLiteral("Second"));
    // The bar is asked again after the tab change; the pointers in made stand for the first tab's
    // buttons and must not be reused.
    bar->rightButtons().at(1)->click();
    EXPECT_EQ(second->viewModel()->state()->rightPanelMode(), RightPanelMode::notes);
    EXPECT_FALSE(first->viewModel()->state()->rightPanelMode());

    state.selectTab(first->id());
    // The second document still has Notes open, but the button now shows the first document, which
    // has no panel yet.
    EXPECT_FALSE(bar->rightButtons().at(1)->isSelected());
    bar->rightButtons().at(2)->click();
    EXPECT_EQ(first->viewModel()->state()->rightPanelMode(), RightPanelMode::metadata);
    EXPECT_EQ(second->viewModel()->state()->rightPanelMode(), RightPanelMode::notes);
    EXPECT_TRUE(bar->rightButtons().at(2)->isSelected());
}

TEST_F(TabBar, SidebarButtonFlipsTheFrontDocumentsSidebar)
{
    DocumentTab *tab = open(QStringLiteral("Item"));
    // The highlight mirrors the front document's sidebar, which starts out visible.
    EXPECT_TRUE(bar->sidebarButton()->isHighlighted());
    bar->sidebarButton()->click();
    EXPECT_FALSE(tab->viewModel()->state()->isSidebarVisible());
    EXPECT_FALSE(bar->sidebarButton()->isHighlighted());
    EXPECT_TRUE(state.isLibrarySidebarVisible()) << "the library's own flag is untouched";
}

TEST_F(TabBar, DisabledButNeverToggledExtensionKeepsItsButton)
{
    open(QStringLiteral("Item"));
    setPlugins({}, {QStringLiteral("notes")});
    EXPECT_TRUE(rightTooltips().contains("Notes"));
}

TEST_F(TabBar, SwitchingAnExtensionOffClosesOnlyTheFrontPanel)
{
    // Both tabs open the same panel, so the outcome shows which of them the settings change
    // reaches.
    DocumentTab *back = open(QStringLiteral("Back"));
    back->viewModel()->state()->setRightPanelMode(RightPanelMode::translation);
    DocumentTab *front = open(QStringLiteral("Front"));
    front->viewModel()->state()->setRightPanelMode(RightPanelMode::translation);

    setPlugins({QStringLiteral("translation")}, {QStringLiteral("translation")});
    EXPECT_FALSE(front->viewModel()->state()->rightPanelMode());
    EXPECT_FALSE(rightTooltips().contains("Translation"));
    EXPECT_EQ(back->viewModel()->state()->rightPanelMode(), RightPanelMode::translation);
    state.selectTab(back->id());
    EXPECT_EQ(back->viewModel()->state()->rightPanelMode(), RightPanelMode::translation)
        << "kept until a later settings change finds it in front";
}

TEST_F(TabBar, FullScreenMovesTheContentToEightPoints)
{
    window.showFullScreen();
    // The window system switches to full screen in its own time, so the test polls for up to two
    // seconds instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([this] { return bar->isFullScreen(); }, 2000));
    EXPECT_EQ(bar->leadingPadding(), 8);
    window.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !bar->isFullScreen(); }, 2000));
    EXPECT_EQ(bar->leadingPadding(), 80);
}

// ---- the strip's tabs -------------------------------------------------------

TEST_F(TabBar, StripTabsOverlapAndRouteClicksByHitArea)
{
    DocumentTab *a = open(QStringLiteral("First"));
    DocumentTab *b = open(QStringLiteral("Second"));
    DocumentTab *c = open(QStringLiteral("Third"));
    TabStripView *strip = bar->tabStrip();
    ASSERT_EQ(strip->tabs().size(), 3);
    EXPECT_EQ(strip->tabs()[0]->x(), 0);
    // QRect::right() is one less than the true edge, hence the + 1. If tab 0 is 120 wide it ends
    // at 120, and tab 1 then starts at 106.
    EXPECT_EQ(strip->tabs()[0]->geometry().right() + 1 - strip->tabs()[1]->x(), 14);

    // A click in the overlap of tabs 0 and 1 goes to tab 0 (its hit area).
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->tabs()[1]->x() + 3, 20));
    EXPECT_EQ(state.activeTabID(), a->id());
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabs()[1]->geometry().center());
    EXPECT_EQ(state.activeTabID(), b->id());

    // The close square of tab 2 closes it.
    const QRectF close = strip->stripLayout().tabs[2].close;
    // Tab 2 is not the active one here, so its close square works without selecting the tab first.
    QTest::mouseClick(strip, Qt::LeftButton, {}, close.center().toPoint());
    EXPECT_EQ(state.tab(c->id()), nullptr);
    EXPECT_EQ(strip->tabs().size(), 2);
}

TEST_F(TabBar, ActiveTabDrawsAboveTheHoveredOne)
{
    open(QStringLiteral("First"));
    DocumentTab *b = open(QStringLiteral("Second"));
    open(QStringLiteral("Third"));
    // Leaves one tab for each rank: the second is active, the first will be hovered and the third
    // is neither.
    state.selectTab(b->id());
    TabStripView *strip = bar->tabStrip();
    const QPointF pos = strip->tabs()[0]->geometry().center();
    // Built by hand and sent straight to the strip, so the position of the real pointer plays no
    // part.
    QMouseEvent move(QEvent::MouseMove, pos, strip->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(strip, &move);
    ASSERT_TRUE(strip->tabs()[0]->isHovering());
    const QObjectList order = strip->children(); // back to front
    // Siblings later in the child list are painted on top, so a larger index means nearer to the
    // front.
    const auto at = [&](int i) { return order.indexOf(strip->tabs()[i]); };
    EXPECT_GT(at(1), at(0)) << "active above hovered";
    EXPECT_GT(at(0), at(2)) << "hovered above the rest";
    EXPECT_TRUE(strip->tabs()[0]->closeButtonVisible());
    EXPECT_FALSE(strip->tabs()[2]->closeButtonVisible()) << "inactive, not hovered: no close button";
    EXPECT_TRUE(strip->tabs()[1]->closeButtonVisible());
}

TEST_F(TabBar, TitleIsShortenedInTheMiddleWithinTheWidthBounds)
{
    DocumentTab *longTab = open(QStringLiteral("Beginning of a remarkably long document title that goes on End"));
    DocumentTab *shortTab = open(QStringLiteral("A"));
    auto *longView = qobject_cast<DocumentTabView *>(bar->tabStrip()->tabs()[0]);
    auto *shortView = qobject_cast<DocumentTabView *>(bar->tabStrip()->tabs()[1]);
    // The long title reaches the upper width bound and the single letter the lower one, so both
    // limits are covered.
    EXPECT_EQ(longView->width(), 200);
    EXPECT_EQ(shortView->width(), 120);
    const QString shown = longView->displayedTitle();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Beg"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("End"))) << shown.toStdString();
    // U+2026 is the ellipsis that replaces the middle, while both ends of the title remain.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    longTab->setTitle(QStringLiteral("Now short"));
    EXPECT_LT(longView->width(), 200) << "follows title changes";
    EXPECT_EQ(longView->accessibleName(), "Tab: Now short");
    EXPECT_EQ(shortView->closeAccessibleName(), "Close A");
    Q_UNUSED(shortTab);
}

TEST_F(TabBar, OnlyEditedPdfTabsShowTheDot)
{
    DocumentTab *pdf = open(QStringLiteral("P"));
    DocumentTab *md = open(QStringLiteral("M"), TabContentKind::markdown);
    DocumentTab *web = open(QStringLiteral("W"), TabContentKind::html);
    // All three tabs are marked as edited, so only their kind can make the difference.
    pdf->setDocumentEdited(true);
    md->setDocumentEdited(true);
    web->setDocumentEdited(true);
    const auto &tabs = bar->tabStrip()->tabs();
    EXPECT_TRUE(tabs[0]->showsUnsavedDot());
    EXPECT_FALSE(tabs[1]->showsUnsavedDot());
    EXPECT_FALSE(tabs[2]->showsUnsavedDot());
}

TEST_F(TabBar, InactiveTabsShowTheBarBackdropAfterAnAppearanceSwitch)
{
    // The bar is made before the appearance is applied (as at launch); the
    // strip must not keep a fill of the palette it was made under.
    open(QStringLiteral("First"));
    // Opening a second tab leaves the first one inactive, and that is the tab sampled below.
    open(QStringLiteral("Second"));
    applyAppStyle(true);
    // Lets pending palette and repaint events run before the picture is taken.
    QCoreApplication::processEvents();
    const QImage image = bar->grab().toImage();
    // The style applies to the whole application, so it is put back before the check and a failure
    // does not leave later tests in the dark look.
    applyAppStyle(false);
    // Inside the inactive first tab, left of its title: nothing but backdrop.
    const QPoint inside = bar->tabStrip()->mapTo(bar, QPoint(14, 36));
    // The point is in widget coordinates and the image in device pixels, so at ratio 2 a point at
    // (20, 36) is read at (40, 72).
    EXPECT_EQ(image.pixelColor(inside * image.devicePixelRatio()).rgb(), style::darkPalette().color(QPalette::Window).rgb());
}

} // namespace
} // namespace vesk

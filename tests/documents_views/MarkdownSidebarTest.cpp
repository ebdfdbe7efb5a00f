// The Markdown tab's sidebar: the item's collections and the related
// groups as tables, the outline's rows and the empty states.

#include "ui/DocumentAction.h"
#include "documents/MarkdownDocument.h"
#include "documents/views/MarkdownOutlineSidebarView.h"
#include "viewer/DocumentViewModel.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Each call gives a fresh random id, so two collections with the same name still count as
// different ones. The tests therefore compare groups by id and leave the name as a label.
PDFCollection collection(const char *name, bool smart = false)
{
    PDFCollection c;
    c.id = QUuid::createUuid();
    c.name = QString::fromUtf8(name);
    c.isSmart = smart;
    return c;
}

// Without the second argument the item belongs to no collection. The fresh id is what lets the
// code under test tell the current item from the other members of its collections.
LibraryItem item(const char *title, QList<PDFCollection> collections = {})
{
    LibraryItem i;
    i.id = QUuid::createUuid();
    i.title = QString::fromUtf8(title);
    i.collections = std::move(collections);
    return i;
}

// Keeps the order of the input, so comparing the result with a list of strings checks the sorting
// as well as the membership.
QStringList titles(const QList<LibraryItem> &items)
{
    QStringList out;
    for (const LibraryItem &i : items)
        out << i.title;
    return out;
}

TEST(MarkdownSidebarGroupsTest, NoItemOrOnlySmartCollectionsGiveNothing)
{
    EXPECT_TRUE(MarkdownOutlineSidebarView::itemCollections(std::nullopt).isEmpty());
    EXPECT_TRUE(MarkdownOutlineSidebarView::collectionGroups(std::nullopt, LibraryItemList({item("x")})).isEmpty());
    const LibraryItem smartOnly = item("me", {collection("Smart", true)});
    EXPECT_TRUE(MarkdownOutlineSidebarView::itemCollections(smartOnly).isEmpty());
    // The second item sits in the same smart collection, so there is a related item to be found.
    // The result must still be empty, because smart collections form no groups.
    EXPECT_TRUE(MarkdownOutlineSidebarView::collectionGroups(smartOnly, LibraryItemList({smartOnly, item("y", smartOnly.collections)}))
                    .isEmpty());
}

TEST(MarkdownSidebarGroupsTest, TheOnlyMemberGetsOneEmptyGroup)
{
    const LibraryItem me = item("me", {collection("Solo")});
    // The current item is itself in the store list but is left out of its own group, and "other"
    // belongs to nothing. The group has to remain with zero items, so the collection can still be
    // shown.
    const QList<MarkdownCollectionGroup> groups = MarkdownOutlineSidebarView::collectionGroups(me, LibraryItemList({me, item("other")}));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups[0].items.isEmpty());
}

TEST(MarkdownSidebarGroupsTest, TwoCollectionsInOrderShareAThirdItemAndSortByTitle)
{
    const PDFCollection a = collection("A"), b = collection("B"), smart = collection("S", true);
    const LibraryItem me = item("me", {a, smart, b});
    // The list is unsorted on purpose, and "shared" names its collections as b, a while the
    // current item has them as a, smart, b. Groups must follow the current item's order, and
    // "elsewhere" must not turn up through the smart collection.
    const QList<LibraryItem> all{item("gamma", {a}), me, item("Beta", {a}), item("shared", {b, a}), item("alpha", {a}),
                                 item("elsewhere", {smart})};
    const QList<MarkdownCollectionGroup> groups = MarkdownOutlineSidebarView::collectionGroups(me, LibraryItemList(all));
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].collection.id, a.id);
    // The order ignores case: by character code "Beta" would come before "alpha", since B is 66
    // and a is 97. The current item, "me", is a member of A too but is not listed.
    EXPECT_EQ(titles(groups[0].items), (QStringList{"alpha", "Beta", "gamma", "shared"}));
    EXPECT_EQ(groups[1].collection.id, b.id);
    EXPECT_EQ(titles(groups[1].items), (QStringList{"shared"}));
}

TEST(MarkdownSidebarGroupsTest, EqualTitlesKeepTheStoreOrder)
{
    const PDFCollection a = collection("A");
    const LibraryItem me = item("me", {a});
    // The two titles differ in case alone, so the sort sees them as equal and must be stable. The
    // current item stands between them in the store and drops out without disturbing their order.
    LibraryItem first = item("Same", {a}), second = item("same", {a});
    const QList<MarkdownCollectionGroup> groups = MarkdownOutlineSidebarView::collectionGroups(me, LibraryItemList({first, me, second}));
    ASSERT_EQ(groups[0].items.size(), 2);
    EXPECT_EQ(groups[0].items[0].id, first.id);
    EXPECT_EQ(groups[0].items[1].id, second.id);
}

class MarkdownSidebarViewTest : public ::testing::Test
{
protected:
    void SetUp() override { m_model = std::make_unique<DocumentViewModel>(ContentType::markdown); }

    // Reads through the model, so rows scrolled out of sight are included. While the empty state
    // is shown outlineList() is null and the result is an empty list, which lets waiting
    // conditions call this at any moment.
    static QStringList shownTitles(MarkdownOutlineSidebarView &sidebar)
    {
        QStringList out;
        if (QListView *list = sidebar.outlineList())
            for (int i = 0; i < list->model()->rowCount(); ++i)
                out << list->model()->index(i, 0).data().toString();
        return out;
    }
    // Clicks the row where the user sees it.
    static void clickRow(MarkdownOutlineSidebarView &sidebar, int row)
    {
        QListView *list = sidebar.outlineList();
        ASSERT_NE(list, nullptr);
        const QModelIndex index = list->model()->index(row, 0);
        // A row outside the visible part has a rectangle outside the viewport, and a click there
        // would miss it. Scrolling has to come before visualRect(), whose result depends on the
        // scroll position.
        list->scrollTo(index);
        const QRect rect = list->visualRect(index);
        ASSERT_TRUE(list->viewport()->rect().contains(rect.center()));
        // The viewport is the target because visualRect() answers in its coordinates and item
        // views take their mouse events there.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // The sidebars are given this as a raw pointer. A test keeps its sidebar as a local, so it is
    // destroyed before the fixture lets go of the model.
    std::unique_ptr<DocumentViewModel> m_model;
};

TEST_F(MarkdownSidebarViewTest, TheThirdRowPostsTwoForItsOwnDocument)
{
    m_model->setMarkdownContent(QStringLiteral("# One\n```\n# not\n```\n## Two\ntext\n### Three\n"));
    MarkdownOutlineSidebarView sidebar(m_model.get());
    sidebar.resize(260, 400);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    EXPECT_EQ(shownTitles(sidebar), (QStringList{"One", "Two", "Three"}));
    // The notices object is shared by all sidebars and viewers, so the first argument names the
    // document that was clicked. The spy must exist before the click, as it records nothing from
    // earlier.
    QSignalSpy posted(&MarkdownOutlineNotices::shared(), &MarkdownOutlineNotices::headingClicked);
    clickRow(sidebar, 2);
    // The post may come after the mouse event has returned, hence the wait. The exact count is
    // checked separately to catch a click that posts twice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.size() > 0; }));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0][0].value<const DocumentViewModel *>(), m_model.get());
    EXPECT_EQ(posted[0][1].toInt(), 2);
    EXPECT_EQ(posted[0][2].toInt(), 7);
}

TEST_F(MarkdownSidebarViewTest, AHeadingWithoutTitleIsNoRowButStillCounts)
{
    m_model->setMarkdownContent(QStringLiteral("# One\n#\n## Two\n"));
    MarkdownOutlineSidebarView sidebar(m_model.get());
    sidebar.resize(260, 400);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    EXPECT_EQ(shownTitles(sidebar), (QStringList{"One", "Two"}));
    QSignalSpy posted(&MarkdownOutlineNotices::shared(), &MarkdownOutlineNotices::headingClicked);
    clickRow(sidebar, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.size() > 0; }));
    ASSERT_EQ(posted.size(), 1);
    // The posted number is the heading's place among all headings, not the row. "# One" is 0, the
    // bare "#" is 1 without getting a row, and "## Two" is 2, although it is shown in row 1.
    EXPECT_EQ(posted[0][1].toInt(), 2);
    EXPECT_EQ(posted[0][2].toInt(), 3);
}

// The keyboard reaches the rows with Tab (a click leaves the focus where
// it was): arrows move, Return posts the row's heading.
TEST_F(MarkdownSidebarViewTest, TabArrowsAndReturnPostAHeading)
{
    m_model->setMarkdownContent(QStringLiteral("# One\n## Two\n### Three\n"));
    MarkdownOutlineSidebarView sidebar(m_model.get());
    sidebar.resize(260, 400);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    QListView *list = sidebar.outlineList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->focusPolicy(), Qt::TabFocus);
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->model()->index(0, 0));
    QSignalSpy posted(&MarkdownOutlineNotices::shared(), &MarkdownOutlineNotices::headingClicked);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.size() > 0; }));
    EXPECT_EQ(posted[0][1].toInt(), 1);
    EXPECT_EQ(posted[0][2].toInt(), 2);
}

// A click that reads a text with no headings left: the list makes way for
// the empty state, and nothing is posted for a heading that is gone.
TEST_F(MarkdownSidebarViewTest, AClickAfterTheLastHeadingWentShowsTheEmptyState)
{
    m_model->setMarkdownContent(QStringLiteral("# One\n"));
    MarkdownOutlineSidebarView sidebar(m_model.get());
    sidebar.resize(260, 400);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    QSignalSpy posted(&MarkdownOutlineNotices::shared(), &MarkdownOutlineNotices::headingClicked);
    // The click follows in the same turn, before the outline has read the new text, so the list
    // still shows the row "One". The click itself has to find out that the heading no longer
    // exists.
    m_model->setMarkdownContent(QStringLiteral("no heading\n"));
    clickRow(sidebar, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar.outlineList() == nullptr; }));
    EXPECT_NE(sidebar.findChild<QLabel *>(QStringLiteral("emptyTitle")), nullptr);
    EXPECT_EQ(posted.size(), 0);
}

TEST_F(MarkdownSidebarViewTest, TypingKeepsTheRowsAndTheScrollAndReplacesOnlyAChangedHeading)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("## H%1\nbody\n").arg(i);
    m_model->setMarkdownContent(text);
    MarkdownOutlineSidebarView sidebar(m_model.get());
    sidebar.resize(260, 400);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    QListView *list = sidebar.outlineList();
    ASSERT_NE(list, nullptr);
    // Halfway down is a place the list would leave if it were rebuilt, since a new list starts at
    // 0. The check that the value is above 0 keeps the later comparisons meaningful.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    const int at = list->verticalScrollBar()->value();
    ASSERT_GT(at, 0);
    // These spies live through all three stages and their counts add up: nothing after the body
    // edit, one change after the title edit, one insertion after the new heading.
    QSignalSpy removed(list->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(list->model(), &QAbstractItemModel::modelReset);
    QSignalSpy read(&sidebar, &MarkdownOutlineSidebarView::outlineRead);

    // A keystroke in a body line: the same rows in the same place; a click
    // takes the heading's new line.
    m_model->setMarkdownContent(QStringLiteral("typed\n") + text);
    ASSERT_TRUE(read.wait(5000));
    EXPECT_EQ(sidebar.outlineList(), list);
    EXPECT_EQ(removed.size() + inserted.size() + changed.size() + reset.size(), 0);
    EXPECT_EQ(list->verticalScrollBar()->value(), at);
    QSignalSpy posted(&MarkdownOutlineNotices::shared(), &MarkdownOutlineNotices::headingClicked);
    // Activates the row directly instead of clicking, because row 0 is scrolled out of view and
    // clickRow() would move the scroll position under test. The post is expected before the call
    // returns.
    sidebar.activateRow(0);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0][2].toInt(), 2);

    // A title typed into: that row alone changes, before the pause nothing.
    QString edited = QStringLiteral("typed\n") + text;
    edited.replace(QStringLiteral("## H150\n"), QStringLiteral("## H150x\n"));
    m_model->setMarkdownContent(edited);
    EXPECT_EQ(shownTitles(sidebar).value(150), QStringLiteral("H150")) << "read before typing paused";
    ASSERT_TRUE(read.wait(5000));
    EXPECT_EQ(shownTitles(sidebar).value(150), QStringLiteral("H150x"));
    EXPECT_EQ(removed.size() + inserted.size() + reset.size(), 0);
    ASSERT_EQ(changed.size(), 1);
    // The two arguments of dataChanged are the first and the last changed cell. Both being in row
    // 150 shows that the update was not widened to its neighbours.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 150);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 150);

    // A new heading: one row inserted, the scroll position kept.
    m_model->setMarkdownContent(QStringLiteral("# New\n") + edited);
    ASSERT_TRUE(read.wait(5000));
    EXPECT_EQ(sidebar.outlineList(), list);
    ASSERT_EQ(inserted.size(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. Both are 0, so a single
    // row went in at the top and the 300 old ones were kept, which makes 301.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 0);
    EXPECT_EQ(shownTitles(sidebar).size(), 301);
    EXPECT_EQ(list->verticalScrollBar()->value(), at);
}

TEST_F(MarkdownSidebarViewTest, TextsChangedWhileReadingEndAtTheLastOne)
{
    MarkdownOutlineSidebarView sidebar(m_model.get());
    // Without the typing pause a reading can start as soon as events are processed. The rounds
    // below can then replace the text while an earlier one is still being read.
    sidebar.setOutlineDelay(0);
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("## H%1\nbody\n").arg(i);
    for (int i = 0; i < 5; ++i) {
        m_model->setMarkdownContent(QStringLiteral("# Round %1\n").arg(i) + text);
        QCoreApplication::processEvents();
    }
    // value(0) gives an empty string while there are no rows, so the condition can be tested
    // before the first reading arrives. A late result of an older round must not remain: the end
    // state is Round 4 plus 2000 headings.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTitles(sidebar).value(0) == QStringLiteral("Round 4"); }, 5000));
    EXPECT_EQ(shownTitles(sidebar).size(), 2001);
}

TEST_F(MarkdownSidebarViewTest, EmptyStatesAndTenThousandHeadingsOfWhichTheVisibleOnesShow)
{
    MarkdownOutlineSidebarView sidebar(m_model.get());
    sidebar.resize(260, 400);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    // Gives an empty string when no empty state is on show. The label is looked up on each call,
    // because switching tabs or gaining headings can replace the pane it belongs to.
    auto title = [&] {
        auto *label = sidebar.findChild<QLabel *>(QStringLiteral("emptyTitle"));
        return label ? label->text() : QString();
    };
    EXPECT_EQ(title(), QStringLiteral("No Headings"));
    sidebar.setActiveTab(MarkdownSidebarTab::collection);
    EXPECT_EQ(title(), QStringLiteral("No Collection"));
    sidebar.setActiveTab(MarkdownSidebarTab::outline);
    QString many;
    for (int i = 0; i < 10000; ++i)
        many += QStringLiteral("## H%1\n").arg(i);
    m_model->setMarkdownContent(many);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTitles(sidebar).size() == 10000; }, 10000));
    QListView *list = sidebar.outlineList();
    ASSERT_NE(list, nullptr);
    QCoreApplication::processEvents();
    // The first row sits at the top of the list, the last one far below.
    EXPECT_EQ(list->indexAt(QPoint(40, 10)).data().toString(), QStringLiteral("H0"));
    // A scroll bar that counted rows could not go beyond 10,000. A maximum above 100,000 means
    // that it measures distance, with more than ten units for each row.
    EXPECT_GT(list->verticalScrollBar()->maximum(), 10000 * 10);
    list->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->indexAt(QPoint(40, list->viewport()->height() - 8)).data().toString(), QStringLiteral("H9999"));
    // Back to no headings: the empty state again.
    m_model->setMarkdownContent(QStringLiteral("plain text\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return title() == QStringLiteral("No Headings"); }, 5000));
    EXPECT_EQ(sidebar.outlineList(), nullptr);
}

// The text is set before the sidebar is built, so it opens on an outline with two rows. The model
// has no item, so the collection tab shows its empty state, and the tests use that to recognise
// the new pane.
class MarkdownSidebarTabSwitchTest : public MarkdownSidebarViewTest
{
protected:
    void SetUp() override
    {
        MarkdownSidebarViewTest::SetUp();
        m_model->setMarkdownContent(QStringLiteral("# One\n## Two\n"));
        m_sidebar = std::make_unique<MarkdownOutlineSidebarView>(m_model.get());
        m_sidebar->resize(260, 400);
        m_sidebar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_sidebar.get()));
    }
    // Finds the button by its object name, for example "sidebarTab_outline". Its geometry is
    // compared directly with that of the selection indicator, so both must be measured in the same
    // parent's coordinates.
    QRect button(const char *tab) const
    {
        return m_sidebar->findChild<QToolButton *>(QStringLiteral("sidebarTab_") + QLatin1String(tab))->geometry();
    }
    QRect selection() const { return m_sidebar->selectionIndicator()->geometry(); }
    // Reaches the pane through the empty state's label. Null therefore has two meanings, no label
    // or no effect, and says something about the fade only while the collection pane is showing.
    QGraphicsEffect *paneEffect() const
    {
        auto *title = m_sidebar->findChild<QLabel *>(QStringLiteral("emptyTitle"));
        return title ? title->parentWidget()->graphicsEffect() : nullptr;
    }
    // Members of the derived fixture are destroyed before those of its base, so the sidebar goes
    // before the model it points to.
    std::unique_ptr<MarkdownOutlineSidebarView> m_sidebar;
};

TEST_F(MarkdownSidebarTabSwitchTest, TheSelectionSlidesAndTheNewPaneFadesInOverAFifthOfASecond)
{
    ASSERT_NE(button("outline"), button("collection"));
    EXPECT_EQ(selection(), button("outline"));
    QVariantAnimation *animation = m_sidebar->tabAnimation();
    // The times set by hand below depend on this length: 50 is a quarter of the way through, 100
    // the middle and 200 the end.
    EXPECT_EQ(animation->duration(), 200);

    m_sidebar->setActiveTab(MarkdownSidebarTab::collection);
    // The pane is there at once; only its opacity follows the animation.
    auto *title = m_sidebar->findChild<QLabel *>(QStringLiteral("emptyTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("No Collection"));
    ASSERT_EQ(animation->state(), QAbstractAnimation::Running);
    // Paused so that real time cannot move the animation between setting a time and reading the
    // geometry.
    animation->pause();

    // Ease-in: a quarter of the time covers less than a quarter of the way.
    animation->setCurrentTime(50);
    const int from = button("outline").x(), to = button("collection").x();
    EXPECT_GT(selection().x(), from);
    // With buttons at 0 and 100 the position after 50 ms must lie strictly between 0 and 25.
    // Steady movement would give exactly 25 and fail.
    EXPECT_LT(selection().x(), from + (to - from) / 4);
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(paneEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_GT(fade->opacity(), 0.0);
    EXPECT_LT(fade->opacity(), 0.25);

    animation->setCurrentTime(100);
    // The easing is symmetric, so half the time means half the way. The two pixels of tolerance
    // allow for rounding to whole pixels and the 0.02 does the same for the opacity.
    EXPECT_NEAR(selection().x(), (from + to) / 2.0, 2.0);
    EXPECT_NEAR(fade->opacity(), 0.5, 0.02);

    animation->resume();
    animation->setCurrentTime(200);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(selection(), button("collection"));
    // The effect has to be taken off at the end, not just left at full opacity. The empty label is
    // still there, so null here does mean that the pane has no effect.
    EXPECT_EQ(paneEffect(), nullptr);
}

TEST_F(MarkdownSidebarTabSwitchTest, ReturningHalfwaySlidesBackFromWhereTheSelectionIs)
{
    QVariantAnimation *animation = m_sidebar->tabAnimation();
    m_sidebar->setActiveTab(MarkdownSidebarTab::collection);
    animation->pause();
    animation->setCurrentTime(100);
    const QRect halfway = selection();

    m_sidebar->setActiveTab(MarkdownSidebarTab::outline);
    ASSERT_EQ(animation->state(), QAbstractAnimation::Running);
    // The way back starts where the indicator stands. Starting from the collection button would
    // show as a jump at this point, before any time has passed.
    EXPECT_EQ(selection(), halfway);
    ASSERT_TRUE(QTest::qWaitFor([&] { return animation->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(selection(), button("outline"));
    EXPECT_EQ(shownTitles(*m_sidebar), (QStringList{"One", "Two"}));
}

TEST_F(MarkdownSidebarTabSwitchTest, WithoutAnimationTheSwitchIsImmediateAndTheSameTabStartsNothing)
{
    m_sidebar->setActiveTab(MarkdownSidebarTab::outline);
    EXPECT_EQ(m_sidebar->tabAnimation()->state(), QAbstractAnimation::Stopped);

    // With no duration the switch has to reach its end state inside setActiveTab(): indicator on
    // the new button and no effect left on the pane.
    m_sidebar->setTabAnimationDuration(0);
    m_sidebar->setActiveTab(MarkdownSidebarTab::collection);
    EXPECT_EQ(m_sidebar->tabAnimation()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(selection(), button("collection"));
    EXPECT_EQ(paneEffect(), nullptr);

    // The selection keeps to its button when the bar is resized.
    m_sidebar->resize(400, 400);
    // The buttons move when the layout handles the resize, which may need the event loop, so the
    // indicator is given time to follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return selection() == button("collection"); }));
}

} // namespace
} // namespace vesk

// The left sidebars on the offscreen platform over real PDFs the tests
// write: the switcher, the find sidebar's states and its progressive list,
// the outline tree's rows, the thumbnail grid with its images, menu and
// drop, and the annotation list.
#include "ViewerTestSupport.h"

#include "app/DocumentTab.h"
#include "ui/controls/SegmentSelection.h"
#include "app/views/ContentView.h"
#include "library/support/Preferences.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/PageOrganizeViewModel.h"
#include "viewer/ThumbnailCache.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/views/PDFTileRenderer.h"
#include "viewer/views/PDFTabHost.h"
#include "viewer/views/VeskloreView.h"
#include "viewer/views/sidebars/AnnotationListView.h"
#include "viewer/views/sidebars/BookmarkSidebarView.h"
#include "viewer/views/sidebars/SearchSidebarView.h"
#include "viewer/views/sidebars/SidebarEmptyState.h"
#include "viewer/views/sidebars/SidebarView.h"
#include "viewer/views/sidebars/ThumbnailSidebarView.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include "support/QtWaits.h"
#include <QToolButton>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace vesk {
namespace sidebar_views_test {

// Checks the condition before any event is handled, then handles events in slices of up to 20 ms
// until it holds or the time is up. The condition is asked once more at the end, so a change in
// the last slice still counts. Conditions may paint, and some below do.
bool waitUntil(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class SidebarViewsTest : public test::ViewerFixture
{
protected:
    // Replaces the document held by the fixture, so a model returned by an earlier call must not
    // be used after this one.
    DocumentViewModel *open(int pages, const QStringList &lines = {})
    {
        m_document = test::readDocument(test::writeTextPDF(path("doc.pdf"), pages, lines));
        return m_document->documentViewModel();
    }
    // Like open(), for PDFs that need more than lines of text.
    DocumentViewModel *openSpec(const pdf::test::TestPDF &spec)
    {
        pdf::test::writePDF(path("spec.pdf"), spec);
        m_document = test::readDocument(path("spec.pdf"));
        return m_document->documentViewModel();
    }
    // The preferences are shared by the whole process. Without this, a test that set the dark
    // appearance would change the tests that run after it.
    void TearDown() override { Preferences::shared().remove(prefkeys::appearanceMode); }

    // A member rather than a local, so it is still alive when the views a test body created are
    // destroyed.
    std::unique_ptr<VeskloreDocument> m_document;
};

// --- Switcher ------------------------------------------------------------------

TEST_F(SidebarViewsTest, TheSwitcherHighlightsOneModeAndBuildsItsViewFresh)
{
    DocumentViewModel *model = open(3);
    SidebarView sidebar(model);
    sidebar.resize(240, 600);
    sidebar.show();
    // Collects all marked buttons instead of looking for one, so a second highlight left behind
    // fails the comparison.
    const auto highlighted = [&] {
        QList<SidebarMode> on;
        for (SidebarMode mode : SidebarView::modes)
            if (sidebar.button(mode)->isCurrent())
                on << mode;
        return on;
    };
    // Thumbnails are the mode a new document starts with.
    EXPECT_EQ(highlighted(), QList<SidebarMode>{SidebarMode::thumbnails});
    EXPECT_NE(qobject_cast<ThumbnailSidebarView *>(sidebar.content()), nullptr);

    // The buttons are checked by tooltip here, each looked up by its mode.
    const std::pair<SidebarMode, const char *> tips[] = {{SidebarMode::thumbnails, "Thumbnails"},
                                                         {SidebarMode::outline, "Outline"},
                                                         {SidebarMode::annotations, "Annotations"},
                                                         {SidebarMode::search, "Search"}};
    for (const auto &[mode, tip] : tips)
        EXPECT_EQ(sidebar.button(mode)->toolTip(), QString::fromLatin1(tip));

    QTest::mouseClick(sidebar.button(SidebarMode::outline), Qt::LeftButton);
    EXPECT_EQ(model->state()->sidebarMode(), SidebarMode::outline);
    // Kept to compare by address: the same mode clicked again must leave this very widget in
    // place.
    QWidget *outline = sidebar.content();
    EXPECT_NE(qobject_cast<BookmarkSidebarView *>(outline), nullptr);
    EXPECT_EQ(highlighted(), QList<SidebarMode>{SidebarMode::outline});
    // The same mode again keeps the same view.
    QSignalSpy changes(model->state(), &DocumentState::changed);
    QTest::mouseClick(sidebar.button(SidebarMode::outline), Qt::LeftButton);
    EXPECT_EQ(sidebar.content(), outline);
    // Choosing the current mode again must not announce a change, or other listeners would update
    // for nothing.
    EXPECT_EQ(changes.count(), 0);

    // A change made elsewhere moves highlight and content.
    model->state()->setSidebarMode(SidebarMode::search);
    EXPECT_EQ(highlighted(), QList<SidebarMode>{SidebarMode::search});
    EXPECT_NE(qobject_cast<SearchSidebarView *>(sidebar.content()), nullptr);
    // Leaving the outline and coming back through other modes is what forces a new outline view.
    model->state()->setSidebarMode(SidebarMode::annotations);
    EXPECT_NE(qobject_cast<AnnotationListView *>(sidebar.content()), nullptr);
    model->state()->setSidebarMode(SidebarMode::outline);
    auto *again = qobject_cast<BookmarkSidebarView *>(sidebar.content());
    ASSERT_NE(again, nullptr);
    // A view built fresh has no selected entry.
    EXPECT_FALSE(again->selectedItemId());
}

// --- Find ----------------------------------------------------------------------

struct EasingCase
{
    const char *name;
    qreal time;
    // Both bounds are included. Equal bounds, as at the two ends, ask for the exact value.
    qreal low, high;
};

class SegmentEasingTest : public ::testing::TestWithParam<EasingCase>
{
};

// Ease-in-out: slow at both ends, symmetric, through the middle at half time.
TEST_P(SegmentEasingTest, TheSlideFollowsTheEaseInOutCurve)
{
    // Progress runs from 0 to 1 on both axes, so the cases do not depend on how long the slide
    // takes.
    const qreal value = SegmentSelection::easeInOut().valueForProgress(GetParam().time);
    EXPECT_GE(value, GetParam().low);
    EXPECT_LE(value, GetParam().high);
}

// The bands at a quarter and three quarters mirror each other: 0.10 to 0.16 and 0.84 to 0.90. A
// linear slide would give 0.25 and 0.75 and fail both.
INSTANTIATE_TEST_SUITE_P(Points, SegmentEasingTest,
                         ::testing::Values(EasingCase{"start", 0.0, 0.0, 0.0}, EasingCase{"quarter", 0.25, 0.10, 0.16},
                                           EasingCase{"half", 0.5, 0.495, 0.505},
                                           EasingCase{"threeQuarters", 0.75, 0.84, 0.90},
                                           EasingCase{"end", 1.0, 1.0, 1.0}),
                         [](const auto &info) { return std::string(info.param.name); });

class SidebarSwitchTest : public SidebarViewsTest
{
protected:
    // Ends only once the fill lies on the thumbnails button. Before the first layout the
    // geometries would mean nothing, and the tests compare them exactly. A failed assertion here
    // skips the test body.
    void SetUp() override
    {
        SidebarViewsTest::SetUp();
        m_model = open(3);
        m_sidebar = std::make_unique<SidebarView>(m_model);
        m_sidebar->resize(240, 500);
        m_sidebar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_sidebar.get()));
        ASSERT_TRUE(waitUntil([&] { return selection() == button(SidebarMode::thumbnails); }));
    }
    // The sidebar works on the document's model, so it goes first, while the document still
    // exists.
    void TearDown() override
    {
        m_sidebar.reset();
        SidebarViewsTest::TearDown();
    }
    // Button and fill are compared by their plain geometries, so equality means that the fill
    // covers its button exactly.
    QRect button(SidebarMode mode) const { return m_sidebar->button(mode)->geometry(); }
    QRect selection() const { return m_sidebar->selectionIndicator()->geometry(); }
    void click(SidebarMode mode) { QTest::mouseClick(m_sidebar->button(mode), Qt::LeftButton); }

    // Belongs to the document held by the fixture and is not owned here.
    DocumentViewModel *m_model = nullptr;
    std::unique_ptr<SidebarView> m_sidebar;
};

TEST_F(SidebarSwitchTest, AClickSetsTheModeAtOnceAndSlidesTheFillOverAFifthOfASecond)
{
    QVariantAnimation *animation = m_sidebar->modeAnimation();
    // The times set below are fractions of these 200 ms.
    EXPECT_EQ(animation->duration(), 200);
    click(SidebarMode::search);
    // The mode and the view below do not wait on the slide.
    EXPECT_EQ(m_model->state()->sidebarMode(), SidebarMode::search);
    EXPECT_NE(qobject_cast<SearchSidebarView *>(m_sidebar->content()), nullptr);
    EXPECT_TRUE(m_sidebar->button(SidebarMode::search)->isCurrent());
    // Fatal, because pausing and stepping make sense only for a slide that has started.
    ASSERT_EQ(animation->state(), QAbstractAnimation::Running);
    // Paused so that the clock cannot move it on. Each position below then comes from the time set
    // by hand.
    animation->pause();

    const int from = button(SidebarMode::thumbnails).x(), to = button(SidebarMode::search).x();
    // The buttons must be far enough apart for a quarter of the way and a tolerance of 2 pixels to
    // say something.
    ASSERT_GT(to - from, 40);
    // 50 of 200 ms is a quarter of the time. The eased curve has covered about an eighth of the
    // way by then, so the fill has left its start but is short of a quarter.
    animation->setCurrentTime(50);
    EXPECT_GT(selection().x(), from);
    EXPECT_LT(selection().x(), from + (to - from) / 4);
    // At half time the curve is halfway, so the fill is midway between the two buttons. Rounding
    // to whole pixels is allowed for.
    animation->setCurrentTime(100);
    EXPECT_NEAR(selection().x(), (from + to) / 2.0, 2.0);
    EXPECT_EQ(selection().height(), button(SidebarMode::search).height());

    animation->resume();
    // Setting the full duration brings the animation to its end, where it stops by itself.
    animation->setCurrentTime(200);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
    // The end has to match the button exactly, with no rounding left over from the slide.
    EXPECT_EQ(selection(), button(SidebarMode::search));
}

TEST_F(SidebarSwitchTest, AClickHalfwaySlidesOnFromWhereTheFillIs)
{
    QVariantAnimation *animation = m_sidebar->modeAnimation();
    click(SidebarMode::search);
    // Held at half time, so the fill lies between two buttons when the second click comes.
    animation->pause();
    animation->setCurrentTime(100);
    // A copy of the rectangle, to compare with the start of the next slide.
    const QRect halfway = selection();

    click(SidebarMode::outline);
    EXPECT_EQ(m_model->state()->sidebarMode(), SidebarMode::outline);
    EXPECT_NE(qobject_cast<BookmarkSidebarView *>(m_sidebar->content()), nullptr);
    // The second click has to start the animation again although it was paused.
    ASSERT_EQ(animation->state(), QAbstractAnimation::Running);
    // The new slide begins where the fill was. Starting from the search button, the target of the
    // broken-off slide, would make it jump.
    EXPECT_EQ(selection(), halfway);
    // This time the animation runs by the clock to its end, so the whole way to the new target is
    // covered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return animation->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(selection(), button(SidebarMode::outline));
}

TEST_F(SidebarSwitchTest, NoSlideForTheCurrentModeAZeroDurationAHiddenSidebarOrAChangeMadeElsewhere)
{
    QVariantAnimation *animation = m_sidebar->modeAnimation();
    // Thumbnails are current after SetUp, so this click has nothing to move.
    click(SidebarMode::thumbnails);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(selection(), button(SidebarMode::thumbnails));

    // A change from a menu or the find command moves the fill at once.
    m_model->state()->setSidebarMode(SidebarMode::annotations);
    // Both checks count: the animation has not started, and the fill is already on its new button.
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(selection(), button(SidebarMode::annotations));

    // With no duration a click has to behave like a change made elsewhere.
    m_sidebar->setModeAnimationDuration(0);
    click(SidebarMode::outline);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(selection(), button(SidebarMode::outline));

    // Puts the normal duration back, so that hiding is the only reason left for the next change
    // not to slide.
    m_sidebar->setModeAnimationDuration(SidebarView::kModeAnimationMs);
    m_sidebar->hide();
    // Called directly, since a hidden sidebar is not clicked. The mode has to change all the same.
    m_sidebar->choose(SidebarMode::search);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(m_model->state()->sidebarMode(), SidebarMode::search);
    m_sidebar->show();
    // The fill must be in place once the sidebar shows again, although it was hidden when the mode
    // changed.
    EXPECT_EQ(selection(), button(SidebarMode::search));

    // The fill keeps to its button when the bar is resized.
    m_sidebar->resize(400, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selection() == button(SidebarMode::search); }));
}

TEST_F(SidebarViewsTest, TheFindSidebarShowsOnlyWhatItsStateCallsFor)
{
    // Each of the three pages holds "alpha" twice and "gamma" once. The counts of 6 and 3 below
    // follow from that.
    DocumentViewModel *model = open(3, {QStringLiteral("alpha beta"), QStringLiteral("gamma alpha")});
    SearchSidebarView view(model);
    view.resize(240, 500);
    view.show();
    // Empty field, nothing found, nothing running: no status row.
    EXPECT_FALSE(view.statusRow()->isVisible());
    // The clear button follows the text in the field, which is still empty.
    EXPECT_FALSE(view.clearButton()->isVisible());
    EXPECT_FALSE(view.showsResults());
    EXPECT_FALSE(view.showsNoMatches());

    // Typing does not search, but the empty state shows at once.
    QTest::keyClicks(view.field(), QStringLiteral("zeta"));
    // The typed text stays in the field, and the viewer learns of it only when the find is run.
    EXPECT_TRUE(model->viewer()->searchQuery().isEmpty());
    EXPECT_TRUE(view.statusRow()->isVisible());
    EXPECT_EQ(view.statusLabel()->text(), "No results");
    EXPECT_TRUE(view.showsNoMatches());
    // There is nothing to step through without a match.
    EXPECT_FALSE(view.nextButton()->isVisible());

    // Return runs the find; the list shows page and passage.
    view.field()->setText(QStringLiteral("alpha"));
    QTest::keyClick(view.field(), Qt::Key_Return);
    // Waits for the end of the search and for the rows, since the status text below is the one of
    // a finished find.
    ASSERT_TRUE(waitUntil([&] { return !model->viewer()->isSearching() && view.results()->rowCount() == 6; }));
    EXPECT_TRUE(view.showsResults());
    // The first match becomes current without a click.
    EXPECT_EQ(view.statusLabel()->text(), "1 of 6");
    EXPECT_TRUE(view.nextButton()->isVisible());
    EXPECT_EQ(view.results()->pageLabel(0), "Page 1");
    // Two matches a page: rows 0 and 1 are page 1, rows 2 and 3 page 2, rows 4 and 5 page 3.
    EXPECT_EQ(view.results()->pageLabel(5), "Page 3");
    EXPECT_FALSE(view.results()->passage(0).contains(QLatin1Char('\n')));

    // A click makes a match current and goes to its page.
    view.selectResult(4);
    // The index counts from zero, the status text from one, so row 4 reads "5 of 6".
    EXPECT_EQ(model->viewer()->currentSearchIndex(), 4);
    // Row 4 is the first match on the third page, which has index 2.
    EXPECT_EQ(model->state()->currentPageIndex(), 2);
    EXPECT_EQ(view.statusLabel()->text(), "5 of 6");
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    EXPECT_EQ(view.statusLabel()->text(), "6 of 6");

    // Spaces only: the viewer clears, the field keeps them.
    view.field()->setText(QStringLiteral("   "));
    QTest::keyClick(view.field(), Qt::Key_Return);
    // The former six rows must go, although the field is not empty.
    ASSERT_TRUE(waitUntil([&] { return view.results()->rowCount() == 0; }));
    EXPECT_EQ(view.field()->text(), "   ");
    // The status row goes by the text in the field. Spaces are text, so it reads as a find without
    // results and not as an empty field.
    EXPECT_EQ(view.statusLabel()->text(), "No results");
    EXPECT_TRUE(view.showsNoMatches());

    // The clear button empties field and find.
    view.field()->setText(QStringLiteral("gamma"));
    // Runs the find directly, as an alternative to the Return key used above.
    view.performSearch();
    ASSERT_TRUE(waitUntil([&] { return view.results()->rowCount() == 3; }));
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(view.field()->text().isEmpty());
    // The button clears the viewer's results too, not only the text, so no marks of an old find
    // stay on the pages.
    EXPECT_TRUE(model->viewer()->searchResults().isEmpty());
    EXPECT_FALSE(view.statusRow()->isVisible());
    EXPECT_FALSE(view.showsResults());
}

TEST_F(SidebarViewsTest, ALongFindFillsTheListBatchByBatchWithARunningCount)
{
    QStringList lines;
    // Each line holds "common" three times. With 25 lines on 120 pages that makes 9,000 matches,
    // enough for the list to grow in several steps.
    for (int i = 0; i < 25; ++i)
        lines << QStringLiteral("common word common word common word line %1").arg(i);
    DocumentViewModel *model = open(120, lines);
    SearchSidebarView view(model);
    view.resize(240, 500);
    view.show();
    // Counts insertions into the model, which is how appended batches are told from one large
    // rebuild.
    QSignalSpy inserted(view.results(), &QAbstractItemModel::rowsInserted);
    // Collects what the status label says while the find is still running.
    QStringList runningTexts;
    // The view is the context object, so the connection ends with it. Changes before the first
    // match and after the end are left out.
    QObject::connect(model->viewer(), &ViewerViewModel::changed, &view, [&] {
        if (model->viewer()->isSearching() && !model->viewer()->searchResults().isEmpty())
            runningTexts << view.statusLabel()->text();
    });
    view.field()->setText(QStringLiteral("common"));
    view.performSearch();
    // Far longer than the usual wait, for the sheer number of pages to search.
    ASSERT_TRUE(waitUntil([&] { return !model->viewer()->isSearching(); }, 60000));
    EXPECT_EQ(view.results()->rowCount(), 120 * 25 * 3);
    // Batches were appended, not the list rebuilt at the end.
    EXPECT_GE(inserted.count(), 2);
    // Fatal, because last() on an empty list is not allowed.
    ASSERT_FALSE(runningTexts.isEmpty());
    EXPECT_TRUE(runningTexts.last().startsWith(QStringLiteral("Searching... ("))) << runningTexts.last().toStdString();
    // The running count gives way to the position among all matches once the find is done.
    EXPECT_EQ(view.statusLabel()->text(), QStringLiteral("1 of %1").arg(120 * 25 * 3));
}

TEST_F(SidebarViewsTest, AMatchOnAPageTheDocumentNoLongerHoldsShowsNoNumber)
{
    // One match on each page, so row numbers and page indexes are the same.
    DocumentViewModel *model = open(3, {QStringLiteral("needle")});
    SearchSidebarView view(model);
    view.show();
    view.field()->setText(QStringLiteral("needle"));
    view.performSearch();
    ASSERT_TRUE(waitUntil([&] { return view.results()->rowCount() == 3; }));
    // The state keeps the old matches while the pages go (another view
    // removed them without clearing).
    const QList<pdf::PDFSelection> kept = model->viewer()->searchResults();
    // Removed from the back. Taking index 1 first would turn the last page into index 1, and index
    // 2 would no longer exist.
    m_document->pdfDocument()->removePage(2);
    m_document->pdfDocument()->removePage(1);
    // The pages were removed on the PDF itself, past the view models, so the list is brought up to
    // date by hand.
    view.results()->sync();
    EXPECT_EQ(view.results()->pageLabel(0), "Page 1");
    // The match is still listed but its page has no place in the document, so the number is left
    // empty instead of showing an old one.
    EXPECT_EQ(view.results()->pageLabel(2), "");
    // Read first, so the check that nothing moved does not depend on where the find has left the
    // reader.
    const int before = model->state()->currentPageIndex();
    view.selectResult(2);
    EXPECT_EQ(model->state()->currentPageIndex(), before);
    // The passage can still be read, although the page is no longer part of the document.
    EXPECT_FALSE(view.results()->passage(2).isEmpty());
}

// --- Outline -------------------------------------------------------------------

pdf::test::TestPDF outlinePDF()
{
    // One chain goes four levels deep: Chapter, Section, then Leaf and Deeper side by side, and
    // Deepest under Deeper. Two flat entries follow, which makes seven rows unfolded. The nested
    // entries point to page indexes 1 to 5, a different one each, so the page reached tells which
    // entry was used.
    pdf::test::TestPDF spec;
    for (int i = 0; i < 6; ++i)
        spec.pages.push_back(pdf::test::textPage({QStringLiteral("Page %1").arg(i + 1)}));
    pdf::test::TestOutlineItem grandchildLeaf{QStringLiteral("Leaf"), 3};
    pdf::test::TestOutlineItem grandchildParent{QStringLiteral("Deeper"), 4};
    // Children are copied into their parent, so each entry has to be complete before it is added.
    // Built the other way round, Deepest would be missing from the tree.
    grandchildParent.children.push_back(pdf::test::TestOutlineItem{QStringLiteral("Deepest"), 5});
    pdf::test::TestOutlineItem child{QStringLiteral("Section"), 2};
    child.children = {grandchildLeaf, grandchildParent};
    pdf::test::TestOutlineItem top{QStringLiteral("Chapter"), 1};
    top.children = {child};
    // The two flat entries are there for their labels: one with line feeds, one of 10,000
    // characters that cannot fit.
    spec.outline = {top, pdf::test::TestOutlineItem{QStringLiteral("Two\nlines\nof label"), 0},
                    pdf::test::TestOutlineItem{QString(10000, QLatin1Char('x')), 1}};
    return spec;
}

TEST_F(SidebarViewsTest, OutlineRowsIndentByLevelAndFoldWithoutSelecting)
{
    DocumentViewModel *model = openSpec(outlinePDF());
    BookmarkSidebarView view(model);
    view.resize(240, 600);
    view.show();
    OutlineTreeView *tree = view.tree();
    ASSERT_TRUE(tree->isVisible());
    // All seven entries have a row, so the tree starts unfolded.
    ASSERT_EQ(tree->rows().size(), 7u);
    // Looks the row up by its label each time, because folding changes the row numbers. It
    // compares the entry's own label, not the lines as drawn, and gives -1 for an entry that is
    // folded away.
    const auto rowOf = [&](const QString &label) {
        for (size_t i = 0; i < tree->rows().size(); ++i)
            if (tree->rows()[i].node->label == label)
                return int(i);
        return -1;
    };
    const int leaf = rowOf("Leaf");
    const int deeper = rowOf("Deeper");
    ASSERT_EQ(tree->rows()[size_t(leaf)].depth, 2);
    // Depth 2: 28 points before the chevron or the placeholder; a leaf's
    // label sits 2 points left of its parent sibling's.
    EXPECT_DOUBLE_EQ(tree->chevronRect(deeper).left() - OutlineTreeView::paddingX, 28);
    // The indent of 28 is followed by 14 and 2 more points before the leaf's label begins.
    EXPECT_DOUBLE_EQ(tree->labelRect(leaf).left(), OutlineTreeView::paddingX + 28 + 14 + 2);
    EXPECT_DOUBLE_EQ(tree->labelRect(deeper).left() - tree->labelRect(leaf).left(), 2);

    // A label with line breaks is one run; a huge one two lines, elided.
    const QStringList two = tree->labelLines(rowOf("Two\nlines\nof label"));
    EXPECT_FALSE(two.join(QString()).contains(QLatin1Char('\n')));
    // The entry of 10,000 characters is the last one in the outline and therefore the last row.
    const QStringList huge = tree->labelLines(int(tree->rows().size()) - 1);
    ASSERT_EQ(huge.size(), 2);
    // The cut is marked with the single ellipsis character, not with three dots as in the search
    // passages.
    EXPECT_TRUE(huge[1].endsWith(QChar(0x2026)));

    // The chevron folds without selecting; unfolding shows all unfolded.
    const int chapter = rowOf("Chapter");
    // Folds Deeper, which hides only Deepest: seven rows become six.
    tree->toggle(*tree->rows()[size_t(rowOf("Deeper"))].node);
    EXPECT_EQ(tree->rows().size(), 6u);
    // Clicks go to the viewport, since a scrolling view receives its mouse events there.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->chevronRect(chapter).center().toPoint());
    // Folding Chapter hides everything below it and leaves the three top entries.
    EXPECT_EQ(tree->rows().size(), 3u);
    EXPECT_FALSE(view.selectedItemId());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->chevronRect(chapter).center().toPoint());
    // Seven and not six: Deeper was folded before its parent was, and comes back open.
    EXPECT_EQ(tree->rows().size(), 7u);

    // A click on an entry selects it and goes to its page.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->labelRect(rowOf("Section")).center().toPoint());
    EXPECT_EQ(model->state()->currentPageIndex(), 2);
    // The selection is kept as the entry's id and not as a row number, which folding would make
    // wrong.
    EXPECT_EQ(view.selectedItemId(), tree->rows()[size_t(rowOf("Section"))].node->id);
    // The menu's Go to Page does the same.
    std::unique_ptr<QMenu> menu(tree->makeContextMenu(rowOf("Deepest")));
    // The caller owns the menu, which is never shown here. Its action is triggered directly.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Go to Page");
    menu->actions()[0]->trigger();
    EXPECT_EQ(model->state()->currentPageIndex(), 5);
    // The history holds the pages that were left: 0 on the way to Section and 2 on the way to
    // Deepest. The page now shown is not in it.
    EXPECT_EQ(model->viewer()->pageHistory(), (QList<int>{0, 2}));
}

TEST_F(SidebarViewsTest, OutlineEntriesThatGoNowhereShowNoNumberAndStay)
{
    // This PDF has no outline, which also covers the empty state of the sidebar.
    DocumentViewModel *model = open(2);
    BookmarkSidebarView view(model);
    view.show();
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_EQ(view.emptyState()->title(), "No Outline");
    EXPECT_EQ(view.emptyState()->caption(), "This document has no table of contents.");

    // Has an id and a label but no page, like a link out of the document.
    BookmarkModel nowhere;
    nowhere.id = QUuid::createUuid();
    nowhere.label = QStringLiteral("Website");
    // Moves off the first page, so an entry wrongly read as page 0 would be noticed.
    model->state()->setCurrentPageIndex(1);
    view.selectItem(nowhere);
    EXPECT_EQ(model->state()->currentPageIndex(), 1);
    // The entry is still selected, although choosing it goes nowhere.
    EXPECT_EQ(view.selectedItemId(), nowhere.id);
    // Nothing was left behind, so there is nothing to go back to.
    EXPECT_TRUE(model->viewer()->pageHistory().isEmpty());
}

// --- Thumbnails ------------------------------------------------------------------

struct ColumnCase
{
    // The width available to the grid, its outer padding included.
    double width;
    int columns;
};

class ThumbnailColumnsTest : public ::testing::TestWithParam<ColumnCase>
{
};

TEST_P(ThumbnailColumnsTest, ColumnsOfAtLeastNinetyPointsShareTheWidth)
{
    EXPECT_EQ(ThumbnailSidebarView::columnCount(GetParam().width), GetParam().columns);
}

// With columns of at least 90, gaps of 8 between them and 8 at either edge, n columns need 98 * n
// + 8 points: 204 for two, 302 for three, 400 for four. The cases sit on each limit and one point
// below it. At 50 not even one column fits, and there is still one.
INSTANTIATE_TEST_SUITE_P(Widths, ThumbnailColumnsTest,
                         ::testing::Values(ColumnCase{50, 1}, ColumnCase{203, 1}, ColumnCase{204, 2},
                                           ColumnCase{301, 2}, ColumnCase{302, 3}, ColumnCase{399, 3}, ColumnCase{400, 4}));

class ThumbnailViewTest : public SidebarViewsTest
{
protected:
    // Cache and organizer are looked up by the model, so a test can reach the ones its view uses
    // through the same calls.
    std::unique_ptr<ThumbnailSidebarView> makeView(DocumentViewModel *model, int width = 240, int height = 600)
    {
        auto view = std::make_unique<ThumbnailSidebarView>(model, ThumbnailSidebarView::cacheFor(model),
                                                           ThumbnailSidebarView::organizerFor(model));
        // Without a scroll bar the whole width goes to the cards, and the column arithmetic holds
        // exactly.
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(width, height);
        view->show();
        return view;
    }
    // Paints until every card in view has its image.
    static bool paintUntilComplete(ThumbnailSidebarView &view)
    {
        return waitUntil([&] {
            // The number of missing images describes the last paint. The count makes sure that a
            // new paint has taken place, or an old zero would pass for a finished view.
            const int before = view.paintCount();
            // Rendering into an image paints at once and does not wait for the window to be
            // updated.
            QImage frame(view.viewport()->size(), QImage::Format_RGB32);
            view.viewport()->render(&frame);
            return view.paintCount() > before && view.missingImagesAtLastPaint() == 0;
        });
    }
};

TEST_F(ThumbnailViewTest, CardsFillTheColumnsAndTheirImagesArriveFromTheWorkers)
{
    DocumentViewModel *model = open(40);
    // Set before the view exists, to show that a view does not start scrolled to it.
    model->state()->setCurrentPageIndex(30);
    auto view = makeView(model, 302);
    // 302 is the narrowest width for three columns, so each card is 90 wide.
    EXPECT_EQ(view->columns(), 3);
    // Opening does not scroll to the current page.
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    const QRectF first = view->cardRect(0);
    const QRectF second = view->cardRect(1);
    EXPECT_DOUBLE_EQ(first.left(), 8);
    EXPECT_DOUBLE_EQ(second.left() - first.right(), 8);
    // Two points of tolerance, for any rounding of the column widths.
    EXPECT_NEAR(view->cardRect(2).right(), 302 - 8, 2);
    // Nothing has been delivered yet, so the card starts with its placeholder.
    EXPECT_FALSE(view->showsImage(0));
    ASSERT_TRUE(paintUntilComplete(*view));
    EXPECT_TRUE(view->showsImage(0));
    // A card far below the view was never drawn.
    EXPECT_FALSE(view->showsImage(39));
    const ThumbnailKey key = view->keyFor(0);
    EXPECT_FALSE(key.inverted);
    // The side asked for is capped, which limits how large a single image in the cache can get.
    EXPECT_LE(key.side, ThumbnailCache::maxSide);

    // A click goes to the page; the current card is centred by the scroll.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cardRect(4).center().toPoint());
    EXPECT_EQ(model->state()->currentPageIndex(), 4);
    // Changed through the state and not by a click, as another part of the window would do it.
    model->state()->setCurrentPageIndex(24);
    // The scroll may take a while, so this waits for the final value instead of reading it at
    // once.
    ASSERT_TRUE(waitUntil([&] { return view->verticalScrollBar()->value() == view->centredScrollValue(24); }));
    EXPECT_GT(view->verticalScrollBar()->value(), 0);
    // Card rectangles are in the coordinates of the whole grid and pageAt() takes a point in the
    // viewport, so the scroll offset is taken off first.
    EXPECT_EQ(view->pageAt(view->cardRect(24).translated(0, -view->verticalScrollBar()->value()).center().toPoint()),
              24);
}

struct AppearanceCase
{
    // The value stored in the preference, which also names the test.
    const char *mode;
    bool inverted;
};

class ThumbnailAppearanceTest : public ThumbnailViewTest, public ::testing::WithParamInterface<AppearanceCase>
{
};

TEST_P(ThumbnailAppearanceTest, DarkAppearanceInvertsTheThumbnails)
{
    // Stored before the view is made, so the view starts in this appearance. The fixture removes
    // it again.
    Preferences::shared().setValue(prefkeys::appearanceMode, QString::fromLatin1(GetParam().mode));
    DocumentViewModel *model = open(2);
    auto view = makeView(model);
    EXPECT_EQ(view->isDarkAppearance(), GetParam().inverted);
    ASSERT_TRUE(paintUntilComplete(*view));
    // The key comes from the view, so it carries the view's own size and inversion.
    const QImage *image = ThumbnailSidebarView::cacheFor(model)->image(view->keyFor(0));
    ASSERT_NE(image, nullptr);
    // One pixel in from the corner lies in the page's margin, where there is paper and no text.
    EXPECT_EQ(image->pixelColor(1, 1), GetParam().inverted ? QColor(Qt::black) : QColor(Qt::white));
}

INSTANTIATE_TEST_SUITE_P(Modes, ThumbnailAppearanceTest,
                         ::testing::Values(AppearanceCase{"dark", true}, AppearanceCase{"light", false},
                                           // The offscreen tests run in the light palette.
                                           AppearanceCase{"system", false}),
                         [](const ::testing::TestParamInfo<AppearanceCase> &info) {
                             return std::string(info.param.mode);
                         });

// The thumbnails render on the PDF view's workers: while the view waits
// for its first page they ask for nothing, then come when it is shown, or
// a moment later should it never be.
struct FirstPageCase
{
    const char *name;
    // False stands for a view that never reports its first page.
    bool pageShown;
};

class ThumbnailFirstPageTest : public ThumbnailViewTest, public ::testing::WithParamInterface<FirstPageCase>
{
};

TEST_P(ThumbnailFirstPageTest, ThumbnailsWaitForThePDFViewsFirstPage)
{
    DocumentViewModel *model = open(12);
    // Set before the view is made, because makeView() shows it and a first paint could already ask
    // for images.
    model->setFirstPagePending(true);
    auto view = makeView(model);
    ThumbnailCache *cache = ThumbnailSidebarView::cacheFor(model);
    // Several paints, with events handled in between, give the view every chance to ask too early.
    for (int i = 0; i < 3; ++i) {
        QImage frame(view->viewport()->size(), QImage::Format_RGB32);
        view->viewport()->render(&frame);
        QCoreApplication::processEvents();
    }
    // Shows that painting did happen. Otherwise an empty queue would prove nothing.
    EXPECT_GT(view->paintCount(), 0);
    EXPECT_EQ(cache->pendingCount(), 0) << "nothing rendered ahead of the first page";
    EXPECT_EQ(cache->document(), nullptr) << "nor its page sizes read";
    EXPECT_FALSE(view->showsImage(0));
    // In the other case the flag simply stays set, and the thumbnails have to start without it
    // before the wait below runs out.
    if (GetParam().pageShown)
        model->setFirstPagePending(false);
    ASSERT_TRUE(paintUntilComplete(*view));
    EXPECT_TRUE(view->showsImage(0));
}

INSTANTIATE_TEST_SUITE_P(Views, ThumbnailFirstPageTest,
                         ::testing::Values(FirstPageCase{"shown", true}, FirstPageCase{"neverShown", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ThumbnailViewTest, ADropMovesTheDraggedPageBeforeTheTarget)
{
    DocumentViewModel *model = open(4);
    auto view = makeView(model);
    // Starting a drag remembers the page and hands the data to the caller, who owns it.
    std::unique_ptr<QMimeData> dragged(view->startDrag(2));
    EXPECT_EQ(view->draggedPageIndex(), 2);
    // The data is the page index as plain text, counted from zero.
    EXPECT_EQ(dragged->text(), "2");
    EXPECT_FALSE(view->performDrop(dragged.get(), 2)); // onto itself
    // Text from elsewhere can be dropped here as well. Neither a text that is no number nor a
    // number past the last page may move anything.
    QMimeData bogus;
    bogus.setText(QStringLiteral("page nine"));
    EXPECT_FALSE(view->performDrop(&bogus, 0));
    bogus.setText(QStringLiteral("9"));
    EXPECT_FALSE(view->performDrop(&bogus, 0));
    // A refused drop must not mark the document as changed, or closing it would ask to save
    // nothing.
    EXPECT_FALSE(m_document->isDocumentEdited());

    // The drops refused above have not used up the drag: the same data still works on a valid
    // target.
    ASSERT_TRUE(view->performDrop(dragged.get(), 0));
    EXPECT_FALSE(view->draggedPageIndex());
    const auto pdf = m_document->pdfDocument();
    // Each written page starts with its own number, so the page that was third is recognised in
    // first place.
    EXPECT_TRUE(pdf->page(0)->string().startsWith(QStringLiteral("Page 3")));
    EXPECT_TRUE(m_document->isDocumentEdited());
}

TEST_F(ThumbnailViewTest, TheMenuTurnsAndDeletesItsPageAfterAskingAndNeverTheLast)
{
    DocumentViewModel *model = open(2);
    auto view = makeView(model);
    std::unique_ptr<QMenu> menu(view->makeContextMenu(1));
    QStringList texts;
    // Separators take an index like any other action, which is why Delete Page is number 3 below.
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"Rotate Right", "Rotate Left", "-", "Delete Page"}));
    menu->actions()[0]->trigger();
    EXPECT_EQ(m_document->pdfDocument()->page(1)->rotation(), 90);
    // Two turns left from 90 degrees go through 0 to 270. The rotation wraps around and does not
    // become -90.
    menu->actions()[1]->trigger();
    menu->actions()[1]->trigger();
    EXPECT_EQ(m_document->pdfDocument()->page(1)->rotation(), 270);

    QList<int> asked;
    bool answer = false;
    // Takes the place of the question to the user, so no dialog blocks the test. The answer is
    // captured by reference and can be changed between two calls.
    view->setConfirmDelete([&](int page) {
        asked << page;
        return answer;
    });
    menu->actions()[3]->trigger();
    // The first answer was no, so both pages are still there.
    EXPECT_EQ(m_document->pdfDocument()->pageCount(), 2);
    answer = true;
    menu->actions()[3]->trigger();
    // Asked each time, and with the index of the page the menu was made for.
    EXPECT_EQ(asked, (QList<int>{1, 1}));
    EXPECT_EQ(m_document->pdfDocument()->pageCount(), 1);
    // The grid has followed the document without being told by the test.
    EXPECT_EQ(view->pageCount(), 1);

    // A new menu for the page that is left, since whether deleting is possible is read from this
    // one.
    std::unique_ptr<QMenu> last(view->makeContextMenu(0));
    EXPECT_FALSE(last->actions()[3]->isEnabled());
    // Goes around the disabled action. The refusal must not rest on the menu alone.
    view->deletePage(0);
    EXPECT_EQ(m_document->pdfDocument()->pageCount(), 1);
    ASSERT_NE(view->alert(), nullptr);
    EXPECT_EQ(view->alert()->informativeText(), PageOrganizeViewModel::lastPageMessage);
}

TEST_F(ThumbnailViewTest, ALockedDocumentShowsTheReasonAndNothingChanges)
{
    pdf::test::TestPDF spec;
    spec.pages = {pdf::test::textPage({QStringLiteral("One")})};
    spec.userPassword = QStringLiteral("pw");
    // Declared before the view, so it outlives the view that shows it.
    VeskloreDocument locked;
    // Read without the password, which leaves the document open but locked.
    locked.readFromData(pdf::test::buildPDF(spec));
    DocumentViewModel *model = locked.documentViewModel();
    auto view = makeView(model);
    // A locked document offers no pages, so the grid stays empty.
    EXPECT_EQ(view->pageCount(), 0);
    // The organiser refuses whatever a stale menu asks.
    ThumbnailSidebarView::organizerFor(model)->rotatePage(0, 90);
    // The refusal comes from the organizer, and the view that shares it puts up the alert.
    ASSERT_NE(view->alert(), nullptr);
    EXPECT_EQ(view->alert()->informativeText(), pdf::PDFError::textFor(pdf::PDFErrorCode::locked));
    EXPECT_FALSE(locked.isDocumentEdited());
}

TEST_F(ThumbnailViewTest, ANewMarkRedrawsTheThumbnailsFromTheChangedDocument)
{
    DocumentViewModel *model = open(2, {QStringLiteral("Marked words here")});
    auto view = makeView(model);
    ASSERT_TRUE(paintUntilComplete(*view));
    // A copy and not the pointer, because the cache lets go of this image once the mark is made.
    const QImage before = *ThumbnailSidebarView::cacheFor(model)->image(view->keyFor(0));
    const auto page = m_document->pdfDocument()->page(0);
    const QString text = page->string();
    // "Marked words here" is 17 characters long, so the whole phrase is marked.
    model->annotation()->addHighlight(page->selection(int(text.indexOf(QStringLiteral("Marked"))), 17));
    // The old image is gone at once, before any repaint. Keeping it would show the page without
    // its mark.
    EXPECT_FALSE(view->showsImage(0));
    ASSERT_TRUE(paintUntilComplete(*view));
    EXPECT_NE(*ThumbnailSidebarView::cacheFor(model)->image(view->keyFor(0)), before);
}

TEST_F(ThumbnailViewTest, APageThatFailsToRenderKeepsItsPlaceholder)
{
    DocumentViewModel *model = open(3);
    auto view = makeView(model);
    ThumbnailCache *cache = ThumbnailSidebarView::cacheFor(model);
    ASSERT_TRUE(paintUntilComplete(*view));
    // The pages go under the cache's feet: the next requests fail.
    ThumbnailKey gone = view->keyFor(2);
    // One more than the size on screen, so the key is not in the cache yet and the request really
    // has to be drawn.
    gone.side += 1;
    // Removed on the PDF itself, so the cache is not told and still takes the request.
    m_document->pdfDocument()->removePage(2);
    cache->request(gone);
    ASSERT_TRUE(waitUntil([&] { return cache->pendingCount() == 0; }));
    // The request has to end as a failure and not stay in the queue, or the wait above would never
    // finish.
    EXPECT_TRUE(cache->hasFailed(gone));
    EXPECT_EQ(cache->image(gone), nullptr);
}

// --- Annotations -------------------------------------------------------------------

TEST_F(SidebarViewsTest, TheAnnotationListGroupsByPageAndSelectsOnClick)
{
    pdf::test::TestPDF spec;
    for (int i = 0; i < 5; ++i)
        spec.pages.push_back(pdf::test::textPage({QStringLiteral("Page %1 text").arg(i + 1)}));
    pdf::test::TestAnnotation highlight;
    highlight.rect = QRectF(72, 700, 100, 14);
    highlight.contents = QStringLiteral("check");
    // The marks go on pages 5, 1 and 3 in this order, so sorted sections cannot come from the
    // order of creation.
    spec.pages[4].annotations.push_back(highlight);
    pdf::test::TestAnnotation strike = highlight;
    strike.subtype = QStringLiteral("StrikeOut");
    // Looks like markup, to show that the row does not interpret the text of an annotation.
    strike.contents = QStringLiteral("<b>not bold</b>");
    spec.pages[0].annotations.push_back(strike);
    pdf::test::TestAnnotation square;
    square.subtype = QStringLiteral("Square");
    square.rect = QRectF(100, 100, 50, 50);
    spec.pages[2].annotations.push_back(square);
    DocumentViewModel *model = openSpec(spec);

    AnnotationListView list(model);
    list.resize(240, 500);
    list.show();
    // The list is filled after it is shown, so the footer is polled until all three marks have
    // arrived.
    QTRY_COMPARE(list.footerText(), QStringLiteral("3 annotations"));
    EXPECT_EQ(list.sectionTitles(), (QStringList{"Page 1", "Page 3", "Page 5"}));
    EXPECT_EQ(list.footerText(), "3 annotations");
    const QList<AnnotationRowView *> rows = list.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->typeShown(), "Strikethrough");
    EXPECT_EQ(rows[0]->previewShown(), "<b>not bold</b>"); // shown as written
    EXPECT_EQ(rows[1]->typeShown(), "Rectangle");
    // The square has no contents and marks no text, so there is nothing to preview.
    EXPECT_TRUE(rows[1]->previewShown().isEmpty());
    // A row without a preview shows its type in a heavier weight. Rows with one do not.
    EXPECT_TRUE(rows[1]->typeIsMedium());
    EXPECT_FALSE(rows[0]->typeIsMedium());

    QTest::mouseClick(rows[1], Qt::LeftButton);
    // The square is on the third page, index 2. A click moves there and selects the annotation.
    EXPECT_EQ(model->state()->currentPageIndex(), 2);
    ASSERT_TRUE(model->state()->selectedAnnotation());
    EXPECT_EQ(model->state()->selectedAnnotation()->type, "Square");
}

// An edit costs its page: the list replaces the edited page's rows and
// leaves every other row widget as it was, in page order.
TEST_F(SidebarViewsTest, AnEditReplacesOnlyItsPagesRowsInTheAnnotationList)
{
    pdf::test::TestPDF spec;
    for (int i = 0; i < 5; ++i)
        spec.pages.push_back(pdf::test::textPage({QStringLiteral("Words on page %1").arg(i + 1)}));
    // Every other page gets a square, which leaves a gap at page index 3 for the section added
    // below.
    for (const int page : {0, 2, 4}) {
        pdf::test::TestAnnotation square;
        square.subtype = QStringLiteral("Square");
        square.rect = QRectF(100, 100, 50, 50);
        spec.pages[std::size_t(page)].annotations.push_back(square);
    }
    DocumentViewModel *model = openSpec(spec);
    AnnotationViewModel *annotations = model->annotation();
    AnnotationListView list(model);
    list.resize(240, 500);
    list.show();
    QTRY_COMPARE(list.footerText(), QStringLiteral("3 annotations"));
    // Guarded: a replaced row is deleted, and a new one may take its address.
    QList<QPointer<AnnotationRowView>> before;
    for (AnnotationRowView *row : list.rows())
        before.append(row);
    ASSERT_EQ(before.size(), 3);

    // A new page's section goes between its neighbours.
    const auto pdf = model->document()->pdfDocument();
    // The first five characters of the page are "Words", which the new row shows as its preview.
    annotations->addHighlight(pdf->page(3)->selection(0, 5));
    QTRY_COMPARE(list.footerText(), QStringLiteral("4 annotations"));
    EXPECT_EQ(list.sectionTitles(), (QStringList{"Page 1", "Page 3", "Page 4", "Page 5"}));
    QList<AnnotationRowView *> rows = list.rows();
    ASSERT_EQ(rows.size(), 4);
    // A guard turns null when its widget is deleted, so this shows that all three old rows are
    // alive before their addresses are compared.
    ASSERT_TRUE(before[0] && before[1] && before[2]);
    EXPECT_EQ(rows[0], before[0]);
    EXPECT_EQ(rows[1], before[1]);
    EXPECT_EQ(rows[2]->typeShown(), "Highlight");
    EXPECT_EQ(rows[2]->previewShown(), "Words");
    // The row of the last page has moved from third to fourth place and is still the same widget.
    EXPECT_EQ(rows[3], before[2]);

    // A recolour replaces that page's row only.
    const std::vector<pdf::PDFAnnotation> lastPage = pdf->page(4)->annotations();
    ASSERT_EQ(lastPage.size(), 1u);
    // Only the blue part is read back below; a full 255 shows that the new row carries the new
    // colour.
    annotations->updateColor(lastPage[0], QColor(0, 122, 255));
    // Waits for the old row to be deleted. The guard clears itself when that happens.
    QTRY_VERIFY(!before[2]);
    rows = list.rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[3]->annotation().color.blue(), 255);
    // The rows of the other pages must have survived, or the edit has cost more than its own page.
    ASSERT_TRUE(before[0] && before[1]);
    EXPECT_EQ(rows[0], before[0]);
    EXPECT_EQ(rows[1], before[1]);

    // The last mark of a page takes its section with it.
    const std::vector<pdf::PDFAnnotation> thirdPage = pdf->page(2)->annotations();
    ASSERT_EQ(thirdPage.size(), 1u);
    annotations->deleteAnnotation(thirdPage[0]);
    QTRY_COMPARE(list.footerText(), QStringLiteral("3 annotations"));
    EXPECT_EQ(list.sectionTitles(), (QStringList{"Page 1", "Page 4", "Page 5"}));
    rows = list.rows();
    ASSERT_EQ(rows.size(), 3);
    // Only the first of the old rows can still exist: the second went with its section and the
    // third was replaced by the recolouring.
    ASSERT_TRUE(before[0]);
    EXPECT_EQ(rows[0], before[0]);
    // The highlight on page 4 has moved up into the place of the removed section.
    EXPECT_EQ(rows[1]->typeShown(), "Highlight");
}

TEST_F(SidebarViewsTest, AnEmptyAnnotationListSaysSo)
{
    DocumentViewModel *model = open(1);
    AnnotationListView list(model);
    list.show();
    // Waits for the listing to finish first, since an empty list means "no annotations" only after
    // the pages have been read.
    QTRY_VERIFY(!model->annotation()->isListing());
    QTRY_VERIFY(list.emptyState()->isVisible());
    EXPECT_EQ(list.emptyState()->title(), "No Annotations");
    EXPECT_EQ(list.emptyState()->caption(), "Annotations added to the document will appear here.");
    EXPECT_EQ(list.footerText(), "0 annotations");
}

// --- In the tab's view -------------------------------------------------------------

TEST_F(SidebarViewsTest, APDFTabsViewHoldsTheSwitcherAndItsThumbnailsUseThePDFViewsWorkers)
{
    auto *document = new VeskloreDocument; // the tab owns it
    document->readFromFile(test::writeTextPDF(path("tab.pdf"), 3));
    // Declared before the view and therefore destroyed after it.
    DocumentTab tab(document);
    ContentView view(&tab);
    view.resize(1200, 700);
    view.show();
    auto *sidebar = qobject_cast<SidebarView *>(view.sidebar());
    ASSERT_NE(sidebar, nullptr);
    ASSERT_TRUE(view.pdfViewer());
    // Compares addresses: thumbnails and page tiles have to share one pool, not own two alike.
    EXPECT_EQ(ThumbnailSidebarView::cacheFor(tab.viewModel())->pool(), view.pdfViewer()->view()->renderer()->pool());
    // Hidden through the state, which the tab's view has to follow.
    tab.viewModel()->state()->setSidebarVisible(false);
    EXPECT_FALSE(sidebar->isVisible());
}

// The red less the blue of a widget's pixels over an area, as painted now:
// about 0 on a white page with black text, far above it under a red mark.
int rednessOnScreen(QWidget *viewport, const QRectF &area)
{
    // Grabbing paints the widget at once, so the result shows its state now and not that of the
    // last screen update.
    const QImage shot = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double dpr = shot.devicePixelRatio();
    // The area is given in widget coordinates and the shot in device pixels, so both corners are
    // scaled. Cutting it to the shot keeps the pixel reads below inside the image.
    const QRect pixels = QRectF(area.topLeft() * dpr, area.bottomRight() * dpr).toAlignedRect().intersected(shot.rect());
    qint64 sum = 0, n = 0;
    // The last row and column of a QRect belong to it, hence the comparison with "less or equal".
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // White and black both give 0, as does any grey, so text does not count. The pure
            // stroke colour used below, 230 red and 20 blue, would give 210.
            sum += c.red() - c.blue();
            ++n;
        }
    // An area outside the widget has no pixels and reads as 0 instead of dividing by zero.
    return n ? int(sum / n) : 0;
}

// A mark made in a tab shows on its page and on its thumbnail, both drawn
// again from the one invalidation the tab's image cache receives.
TEST_F(SidebarViewsTest, AMarkShowsOnThePageAndOnItsThumbnailInTheTabsView)
{
    auto *document = new VeskloreDocument; // the tab owns it
    document->readFromFile(test::writeTextPDF(path("tab.pdf"), 2, {QStringLiteral("mark these words here")}));
    DocumentTab tab(document);
    ContentView view(&tab);
    view.resize(1200, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *sidebar = qobject_cast<SidebarView *>(view.sidebar());
    ASSERT_NE(sidebar, nullptr);
    auto *thumbnails = qobject_cast<ThumbnailSidebarView *>(sidebar->content());
    ASSERT_NE(thumbnails, nullptr);
    ASSERT_TRUE(view.pdfViewer());
    VeskloreView *pages = view.pdfViewer()->view();
    // Until the page sizes are known, a point on the page cannot be mapped into the view.
    ASSERT_TRUE(waitUntil([&] { return pages->pageSizesLoaded(); }));

    const auto page = document->pdfDocument()->page(0);
    // "mark these words here" is 21 characters long, so the whole line is selected.
    const pdf::PDFSelection words = page->selection(int(page->string().indexOf(QStringLiteral("mark"))), 21);
    ASSERT_FALSE(words.isEmpty());
    const QRectF marked = words.bounds(0);
    // Maps two opposite corners and puts them in order, because page space counts upwards and the
    // view downwards, which swaps top and bottom.
    auto onPage = [&] {
        const QPointF a = pages->viewportPointFromPage(0, marked.topLeft());
        const QPointF b = pages->viewportPointFromPage(0, marked.bottomRight());
        return rednessOnScreen(pages->viewport(), QRectF(a, b).normalized());
    };
    auto onThumbnail = [&] {
        // Page space to the card's image, the grid scrolled to its top.
        const QRectF image = thumbnails->imageRect(0);
        const QRectF box = page->bounds(pdf::PDFDisplayBox::mediaBox);
        // Turns the rectangle from page space into the page as drawn, with the origin at the top
        // left. Without this the area would sit at the wrong height.
        const QRectF shown = pdfPageToRendered(box, page->rotation()).mapRect(marked);
        const double scale = image.width() / box.width();
        // The scale from page to card, then the offset of the image within the viewport.
        const QRectF area(image.left() + shown.left() * scale, image.top() + shown.top() * scale,
                          shown.width() * scale, shown.height() * scale);
        // One pixel less on each side, so blended edges do not thin out the average.
        return rednessOnScreen(thumbnails->viewport(), area.adjusted(1, 1, -1, -1));
    };
    // Both drawn complete before the mark.
    ASSERT_TRUE(waitUntil([&] {
        (void)onPage();
        (void)onThumbnail();
        // The two calls before this grab their widgets and so paint them. The counters then
        // describe a current paint, and an empty queue means that no old tile can arrive later.
        return pages->missingTilesAtLastPaint() == 0 && thumbnails->missingImagesAtLastPaint() == 0
               && pages->renderer()->pendingCount() == 0;
    }));
    // Below 12 before the mark and above 40 after it. The gap keeps small rendering differences
    // from deciding the test.
    EXPECT_LT(std::abs(onPage()), 12);
    EXPECT_LT(std::abs(onThumbnail()), 12);

    // The colour has to be set first, since the highlight takes the one in force when it is made.
    tab.viewModel()->annotation()->setStrokeColor(QColor(230, 20, 20));
    tab.viewModel()->annotation()->addHighlight(words);
    // Waits, because the page is drawn again by the workers. Each try grabs the widget and so
    // paints it anew.
    EXPECT_TRUE(waitUntil([&] { return onPage() > 40; })) << onPage();
    // The thumbnail has its own image in the cache and has to drop it for the same mark.
    EXPECT_TRUE(waitUntil([&] { return onThumbnail() > 40; })) << onThumbnail();
}

TEST_F(SidebarViewsTest, ATabsThumbnailsComeOnceItsFirstPageIsPainted)
{
    auto *document = new VeskloreDocument; // the tab owns it
    document->readFromFile(test::writeTextPDF(path("tab.pdf"), 30));
    DocumentTab tab(document);
    ContentView view(&tab);
    view.resize(1200, 700);
    // The view has not been shown yet, so the flag was set while it was being built.
    EXPECT_TRUE(tab.viewModel()->firstPagePending()) << "set by the view's host before anything paints";
    // The sidebar is made before the page view: it has not started the
    // thumbnails' work (the pages' sizes, the images) ahead of the page.
    ThumbnailCache *cache = ThumbnailSidebarView::cacheFor(tab.viewModel());
    ASSERT_NE(cache, nullptr);
    // The cache exists but has no document, so no worker can be busy with page sizes either.
    EXPECT_EQ(cache->document(), nullptr);
    view.show();
    ASSERT_TRUE(view.pdfViewer());
    VeskloreView *pdfView = view.pdfViewer()->view();
    // Repaints at once on each try. The first page counts as shown when no tile was missing and
    // the flag has been cleared.
    ASSERT_TRUE(waitUntil([&] {
        pdfView->viewport()->repaint();
        return pdfView->missingTilesAtLastPaint() == 0 && !tab.viewModel()->firstPagePending();
    }));
    auto *thumbnails = qobject_cast<ThumbnailSidebarView *>(qobject_cast<SidebarView *>(view.sidebar())->content());
    ASSERT_NE(thumbnails, nullptr);
    // Only now are the thumbnails expected, and each try paints the grid again so that it asks for
    // what is still missing.
    ASSERT_TRUE(waitUntil([&] {
        thumbnails->viewport()->repaint();
        return thumbnails->missingImagesAtLastPaint() == 0 && thumbnails->showsImage(0);
    }));
}

TEST_F(SidebarViewsTest, ARefusedRotationShowsWhyInTheTabsView)
{
    pdf::test::TestPDF spec;
    spec.pages = {pdf::test::textPage({QStringLiteral("Secret")})};
    // The document is read without this password and stays locked, so every edit has to be
    // refused.
    spec.userPassword = QStringLiteral("pw");
    auto *document = new VeskloreDocument;
    document->readFromData(pdf::test::buildPDF(spec));
    DocumentTab tab(document);
    ContentView view(&tab);
    view.resize(1000, 600);
    view.show();
    // Goes through the tab's action handling and not through the sidebar, so the alert has to come
    // from the tab's view.
    tab.viewModel()->handleAction(DocumentAction::rotateRight);
    // Found by its object name. The alert is already there when the action returns, so it does not
    // block the caller.
    auto *alert = view.findChild<QMessageBox *>(QStringLiteral("editFailedAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), pdf::PDFError::textFor(pdf::PDFErrorCode::locked));
    // A refusal leaves the document as it was, with nothing to save.
    EXPECT_FALSE(document->isDocumentEdited());
}

} // namespace sidebar_views_test
} // namespace vesk

// The reading place of a PDF tab in the window as the reader changes it:
// the right panel opened and closed, the sidebar hidden and shown, the
// window resized, presentation entered and left. The line at the top of
// the page view stays there, within one text line, and presentation starts
// on the page the reader is on.
#include "platform/pdf/TestPDFBuilder.h"
#include "support/TempHome.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/ContentView.h"
#include "app/views/RootView.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/views/PresentationView.h"
#include "viewer/views/VeskloreView.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vesk {
namespace reading_place_test {

// Used as the tolerance of the position checks. They compare points, not pixels, so the allowance
// stays one line at whatever scale the view has.
constexpr double textLine = 14; // points between the test pages' lines

struct Place
{
    // Stays -1 when no page reaches below the top of the viewport, so it can't match a real page
    // index.
    int page = -1;
    double points = 0; // below the page's top; 0 in the gap above it
};

// Takes the first page whose bottom lies below the viewport's top edge. The distance is divided by
// the scale so that places measured at different zooms can be compared: a page top at -480 pixels
// with a scale of 1.5 gives 320 points.
Place placeOf(const VeskloreView *view)
{
    for (int i = 0; i < view->document()->pageCount(); ++i) {
        const QRectF r = view->pageRectInViewport(i);
        if (r.isNull() || r.bottom() <= 0)
            continue;
        return {i, r.top() >= 0 ? 0.0 : -r.top() / view->scaleFactor()};
    }
    return {};
}

// Both functions get the document state and the window, so one test body can run panel, sidebar
// and window changes alike. The undo must restore what SetUp established.
struct ChangeCase
{
    const char *name;
    int page;      // zero-based, scrolled to its top
    double into;   // then this many points further
    std::function<void(DocumentState &, QWidget &)> change;
    std::function<void(DocumentState &, QWidget &)> undo;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// Without it, a failing case would be printed as raw bytes.
void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReadingPlace : public ::testing::TestWithParam<ChangeCase>
{
protected:
    void SetUp() override
    {
        // Twelve pages leave three below the deepest case, index 8, as room to scroll.
        pdf::test::TestPDF spec;
        for (int i = 0; i < 12; ++i)
            spec.pages.push_back(pdf::test::textPage(
                {QStringLiteral("Page %1").arg(i + 1), QStringLiteral("a line"), QStringLiteral("another line")}));
        const QString path = m_dir.filePath("book.pdf");
        pdf::test::writePDF(path, spec);
        auto *document = new VeskloreDocument;
        document->readFromFile(path);
        m_tab = new DocumentTab(document);
        m_root = new RootView(&m_state, &m_window);
        m_window.resize(1200, 800);
        m_root->resize(1200, 800);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        m_state.addTab(m_tab);
        // The cases rely on this start: opening the panel or hiding the sidebar changes the view's
        // width only if the panel was closed and the sidebar shown.
        m_tab->viewModel()->state()->setRightPanelMode(std::nullopt);
        m_tab->viewModel()->state()->setSidebarVisible(true);
        ContentView *content = m_root->contentView(m_tab->id());
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use m_view
        // without checking it.
        ASSERT_TRUE(content);
        m_view = content->findChild<VeskloreView *>();
        ASSERT_TRUE(m_view);
        // The scroll arithmetic and placeOf both read page rectangles, so the page sizes have to
        // be in first.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_view->pageSizesLoaded(); }));
        settle();
    }
    void settle()
    {
        // Layouts and the model's write-backs run as queued events.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // The window is given no layout here, so its new size is passed on to the root by hand.
        // The last processEvents lets the views react to it.
        m_root->resize(m_window.size());
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the window goes before the state its RootView was
    // given, and the temporary folders outlast both.
    test::TempHome m_home;
    QTemporaryDir m_dir;
    AppState m_state;
    QWidget m_window;
    RootView *m_root = nullptr;
    DocumentTab *m_tab = nullptr;
    VeskloreView *m_view = nullptr;
};

TEST_P(ReadingPlace, TheTopLineStaysThroughTheChangeAndBack)
{
    const ChangeCase &c = GetParam();
    DocumentState &state = *m_tab->viewModel()->state();
    QScrollBar *bar = m_view->verticalScrollBar();
    // The page's top is relative to the current scroll position, so adding the bar's value gives
    // its place in the whole document. With the bar at 100 and the top at 900, page start is 1000;
    // subtracting the gap leaves the gap above the page in view.
    bar->setValue(bar->value() + int(m_view->pageRectInViewport(c.page).top()) - VeskloreView::pageGap
                  + int(std::lround(c.into * m_view->scaleFactor())));
    settle();
    const Place before = placeOf(m_view);
    ASSERT_EQ(before.page, c.page);
    ASSERT_EQ(state.currentPageIndex(), c.page);
    const int widthBefore = m_view->viewport()->width();

    c.change(state, m_window);
    settle();
    // Without a new width nothing would have been laid out again, and the checks below would pass
    // without testing anything.
    EXPECT_NE(m_view->viewport()->width(), widthBefore) << "the change reaches the page view";
    const Place changed = placeOf(m_view);
    EXPECT_EQ(changed.page, before.page);
    EXPECT_NEAR(changed.points, before.points, textLine);
    EXPECT_EQ(state.currentPageIndex(), c.page);

    c.undo(state, m_window);
    settle();
    const Place back = placeOf(m_view);
    // Compared with the first place, not the changed one, so drift from both steps together must
    // stay within one line.
    EXPECT_EQ(back.page, before.page);
    EXPECT_NEAR(back.points, before.points, textLine);
    EXPECT_EQ(state.currentPageIndex(), c.page);
}

void openPanel(DocumentState &s, QWidget &) { s.setRightPanelMode(RightPanelMode::metadata); }
void closePanel(DocumentState &s, QWidget &) { s.setRightPanelMode(std::nullopt); }
void hideSidebar(DocumentState &s, QWidget &) { s.setSidebarVisible(false); }
void showSidebar(DocumentState &s, QWidget &) { s.setSidebarVisible(true); }
void narrower(DocumentState &, QWidget &w) { w.resize(900, 700); }
void original(DocumentState &, QWidget &w) { w.resize(1200, 800); }

// Names count pages from one, the field from zero: Page7 is index 6. The deep offsets expose a
// position kept in pixels: 690 pixels at scale 1.0 would be 575 points at 1.2, far outside the
// tolerance. The names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Changes, ReadingPlace,
                         ::testing::Values(ChangeCase{"RightPanelAtTheTopOfPage7", 6, 0, openPanel, closePanel},
                                           ChangeCase{"RightPanelMidPage4", 3, 320, openPanel, closePanel},
                                           ChangeCase{"SidebarAtTheTopOfPage6", 5, 0, hideSidebar, showSidebar},
                                           ChangeCase{"SidebarNearTheEndOfPage9", 8, 690, hideSidebar, showSidebar},
                                           ChangeCase{"WindowResizedAtPage5", 4, 100, narrower, original}),
                         [](const auto &info) { return std::string(info.param.name); });

// Presentation starts on the reader's page, and leaving it finds the reader
// on the same line.
TEST_F(ReadingPlace, PresentationStartsOnTheReadersPageAndEscapeLeavesThemThere)
{
    // This test runs without a parameter, so GetParam() can't be called here or in SetUp.
    DocumentState &state = *m_tab->viewModel()->state();
    QScrollBar *bar = m_view->verticalScrollBar();
    bar->setValue(bar->value() + int(m_view->pageRectInViewport(6).top()) - VeskloreView::pageGap);
    settle();
    const Place before = placeOf(m_view);
    ASSERT_EQ(before.page, 6);

    m_tab->viewModel()->enterPresentationMode();
    settle();
    // The cast gives null both for a missing overlay and for one of another type, so the one
    // assertion covers both.
    auto *presentation = qobject_cast<PresentationView *>(m_root->presentationOverlay());
    ASSERT_TRUE(presentation);
    EXPECT_EQ(presentation->pdfView()->currentPageIndex(), 6);
    EXPECT_EQ(state.currentPageIndex(), 6);

    // The key goes straight to the overlay. Leaving presentation ends the overlay's use, so the
    // pointer isn't touched afterwards.
    QTest::keyClick(presentation, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(state.isPresentationMode());
    const Place after = placeOf(m_view);
    EXPECT_EQ(after.page, 6);
    EXPECT_NEAR(after.points, before.points, textLine);
    EXPECT_EQ(state.currentPageIndex(), 6);
}

} // namespace reading_place_test
} // namespace vesk

// The document tab's content view on the offscreen platform: the width
// rules of both side panels, the handles in both appearances, the
// empty state, the error alert and the sheets that open only for the tab in
// front.
#include "ShellTestSupport.h"

#include "app/DocumentTab.h"
#include "ui/DocumentAction.h"
#include "ui/controls/AppStyle.h"
#include "app/views/ContentView.h"
#include "pdftools/views/AccessibilityCheckerView.h"
#include "pdftools/views/ExportSheet.h"
#include "pdftools/views/ImportSheet.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/views/PDFTabHost.h"
#include "viewer/views/VeskloreView.h"

#include <QTemporaryDir>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vesk {
namespace content_view_test_suite {

// Drives a tab's content view by changing the tab's state, dragging the handles by given distances
// or posting document actions, and then reads back widths, widgets and pixels. The fixture pairs a
// PDF tab that has no document with a view on it, which is enough for the layout, alert and action
// tests. Tests that need a real reader write a blank PDF, load it into a document and hand that to
// their own tab. The view holds a pointer to its tab, so the tab is declared first throughout and
// outlives it.
class ContentViewTest : public ::testing::Test
{
protected:
    ContentViewTest() : tab(TabContentKind::pdf, QStringLiteral("Paper"))
    {
        // Both members are built before this body runs, so the view is already attached when the
        // mode changes and has to pick the right panel up from the state.
        tab.viewModel()->state()->setRightPanelMode(RightPanelMode::aiChat);
    }
    // Call this before checking widths or visibility: a child widget does not count as visible
    // until its window is shown.
    void sized(int width)
    {
        view.resize(width, 500);
        view.show();
    }
    DocumentTab tab;
    ContentView view{&tab};
};

// One drag of the right panel's handle: the view's width, the distance dragged and the panel width
// expected afterwards. A positive distance goes right and narrows the panel, because the panel
// lies to the right of its handle.
struct RightDrag
{
    const char *name;
    int width;
    double dx;
    double shown;
};

// Adds the parameter to the fixture, which TEST_P needs; the set-up is that of the base class.
class RightPanelWidth : public ContentViewTest, public ::testing::WithParamInterface<RightDrag>
{};

TEST_P(RightPanelWidth, FollowsTheRule)
{
    const auto &c = GetParam();
    sized(c.width);
    view.dragRightHandle(c.dx);
    EXPECT_DOUBLE_EQ(view.shownRightPanelWidth(), c.shown);
    // The rule works in fractions while a widget has whole pixels, so the column is compared with
    // the rounded width.
    EXPECT_EQ(view.rightColumn()->width(), int(std::lround(c.shown)));
}

// The panel starts at 520 and is held between 320 and 60 % of the view. At 1400 the upper limit is
// 840. At 500 it is 300, below the lower limit, and the 60 % wins. The case names become part of
// the test names, so they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(Drags, RightPanelWidth,
                         ::testing::Values(RightDrag{"NoDrag", 1400, 0, 520},
                                           RightDrag{"FarRightStopsAt320", 1400, 5000, 320},
                                           RightDrag{"FarLeftStopsAt60Percent", 1400, -5000, 840},
                                           // Below 533.3 points, 60 % whatever is dragged.
                                           RightDrag{"NarrowIsSixtyPercent", 500, 0, 300},
                                           RightDrag{"NarrowDraggedRight", 500, 400, 300},
                                           RightDrag{"NarrowDraggedLeft", 500, -400, 300}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ContentViewTest, NarrowingKeepsTheWantedWidthForWhenTheViewWidensAgain)
{
    sized(1400);
    // At 700 the limit is 420, below the wanted 520. Just the shown width gives way; the wanted
    // one is kept apart, so widening brings 520 back without another drag.
    view.resize(700, 500);
    EXPECT_DOUBLE_EQ(view.shownRightPanelWidth(), 420);
    EXPECT_DOUBLE_EQ(view.rightPanelWidth(), 520);
    view.resize(1400, 500);
    EXPECT_DOUBLE_EQ(view.shownRightPanelWidth(), 520);
}

TEST_F(ContentViewTest, TheSidebarStaysBetween140And380AndKeepsItsWidthWhenHidden)
{
    sized(1400);
    view.dragSidebarHandle(-1000);
    EXPECT_DOUBLE_EQ(view.sidebarWidth(), 140);
    // Starts from the 140 reached above: 140 + 1000 is far past the limit and ends at 380.
    view.dragSidebarHandle(1000);
    EXPECT_DOUBLE_EQ(view.sidebarWidth(), 380);
    EXPECT_EQ(view.sidebar()->width(), 380);
    // Hidden and shown through the state, as a command would do it. The width belongs to the view
    // and survives.
    tab.viewModel()->state()->setSidebarVisible(false);
    EXPECT_FALSE(view.sidebar()->isVisible());
    tab.viewModel()->state()->setSidebarVisible(true);
    EXPECT_EQ(view.sidebar()->width(), 380);
}

TEST_F(ContentViewTest, ATabWithoutADocumentShowsTheEmptyState)
{
    sized(1200);
    EXPECT_FALSE(view.pdfViewer());
    QStringList texts;
    // Searches the whole tree below the reader, so the test does not depend on how the empty state
    // is laid out.
    for (auto *label : view.reader()->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("No Document")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Open a PDF file to get started.")));
}

TEST_F(ContentViewTest, TheErrorAlertClearsShowErrorWhenDismissed)
{
    sized(1200);
    // The message goes in before the flag, because raising the flag is what opens the alert.
    tab.viewModel()->state()->setErrorMessage(QStringLiteral("The file is damaged."));
    tab.viewModel()->state()->setShowError(true);
    // The alert is there as soon as the setter returns. It must not run an event loop of its own,
    // or the test would never reach this line.
    QMessageBox *alert = view.errorAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Error"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("The file is damaged."));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), QStringLiteral("OK"));
    alert->buttons().front()->click();
    // Dismissing has to write back to the state; with the flag left set, the state would still ask
    // for an alert.
    EXPECT_FALSE(tab.viewModel()->state()->showError());
}

TEST_F(ContentViewTest, SheetsOpenOnTheirActionsOnlyForTheTabInFront)
{
    sized(1200);
    // The notifier is shared by the process, so a posted action is not addressed to one view. This
    // property decides whether the view acts on it.
    view.setProperty("isTabActive", false);
    DocumentNotifications::shared().postDocumentAction(DocumentAction::exportImages);
    EXPECT_FALSE(view.showsExportSheet());
    view.setProperty("isTabActive", true);
    // An action without a sheet, posted while the tab is in front: being active alone must not
    // open anything.
    DocumentNotifications::shared().postDocumentAction(DocumentAction::zoomIn);
    EXPECT_FALSE(view.showsExportSheet());
    EXPECT_FALSE(view.showsAccessibilityChecker());
    DocumentNotifications::shared().postDocumentAction(DocumentAction::accessibilityCheck);
    EXPECT_TRUE(view.showsAccessibilityChecker());
    view.dismissSheets();
    EXPECT_FALSE(view.showsAccessibilityChecker());
}

// Making the PDF reader writes the view state, which refreshes the view
// again; that must not make a second reader.
TEST(ContentViewPDFTest, APDFTabHasExactlyOnePDFView)
{
    // Declared first and so removed last, after the view and the tab that use the file are gone.
    QTemporaryDir dir;
    auto *document = new VeskloreDocument; // the tab owns it
    document->readFromFile(test::writeBlankPDF(dir.filePath(QStringLiteral("blank.pdf")), 3));
    DocumentTab tab(document);
    ContentView view(&tab);
    view.resize(1200, 700);
    view.show();
    // Stops the test here if there is no reader, since the last check goes through this pointer.
    ASSERT_TRUE(view.pdfViewer());
    EXPECT_EQ(view.findChildren<VeskloreView *>().size(), 1);
    EXPECT_EQ(view.findChildren<PDFTabHost *>().size(), 1);
    // Compares pointers: the reader must show the document's own PDF object, not a second one
    // loaded from the same file.
    EXPECT_EQ(view.pdfViewer()->view()->document(), document->pdfDocument());
}

// The sheets a PDF tab presents are the PDF tools' own, one at a time.
TEST(ContentViewPDFTest, ThePDFToolsSheetsOpenOneAtATime)
{
    QTemporaryDir dir;
    auto *document = new VeskloreDocument; // the tab owns it
    document->readFromFile(test::writeBlankPDF(dir.filePath(QStringLiteral("blank.pdf")), 2));
    DocumentTab tab(document);
    ContentView view(&tab);
    view.resize(1200, 700);
    view.show();
    DocumentNotifications::shared().postDocumentAction(DocumentAction::exportImages);
    // The cast checks the class of the sheet, which the yes-or-no query below would not tell.
    EXPECT_TRUE(qobject_cast<ExportSheet *>(view.sheet()));
    // Refused because the export sheet is still open. The request is dropped, not queued: after
    // dismissing, it has to be made again.
    view.presentImportSheet();
    EXPECT_FALSE(view.showsImportSheet()) << "not over another sheet";
    view.dismissSheets();
    EXPECT_FALSE(view.showsExportSheet());
    DocumentNotifications::shared().postDocumentAction(DocumentAction::accessibilityCheck);
    EXPECT_TRUE(qobject_cast<AccessibilityCheckerView *>(view.sheet()));
    view.dismissSheets();
    view.presentImportSheet();
    EXPECT_TRUE(view.showsImportSheet());
    EXPECT_TRUE(qobject_cast<ImportSheet *>(view.sheet()));
    view.dismissSheets();
    EXPECT_FALSE(view.showsImportSheet());
}

struct Appearance
{
    const char *name;
    bool dark;
};

// The style belongs to the application and not to a view, so TearDown puts the light one back, and
// the dark case cannot affect later tests.
class ResizeHandleColour : public ::testing::TestWithParam<Appearance>
{
protected:
    void TearDown() override { applyAppStyle(false); }
};

// The strip between the thumbnails and the pages is plain white in either
// appearance (not a palette colour), its centre line a faint tint of it.
TEST_P(ResizeHandleColour, TheSidebarHandleIsPlainWhiteInEitherAppearance)
{
    QTemporaryDir dir;
    auto *document = new VeskloreDocument; // the tab owns it
    document->readFromFile(test::writeBlankPDF(dir.filePath(QStringLiteral("blank.pdf")), 2));
    DocumentTab tab(document);
    // The handle is shown together with the sidebar, and a hidden one would have no pixels to
    // check.
    tab.viewModel()->state()->setSidebarVisible(true);
    ContentView view(&tab);
    view.resize(1200, 700);
    view.show();
    // Switched after the view is made, as from the settings.
    applyAppStyle(GetParam().dark);
    // Lets the palette change and the repaints it causes be delivered before the view is grabbed.
    QCoreApplication::processEvents();
    // Makes sure the switch took effect. Without it the dark case could pass while still painting
    // in light colours.
    ASSERT_EQ(QApplication::palette().color(QPalette::Base).lightness() < 128, GetParam().dark)
        << "the palette under test";
    const QColor base(Qt::white);

    PanelResizeHandle *handle = view.sidebarHandle();
    ASSERT_TRUE(handle->isVisible());
    const QImage image = view.grab().toImage();
    // The grabbed image counts device pixels and mapTo() gives logical ones. At a ratio of 2, the
    // point (10, 5) is read at (20, 10).
    const qreal ratio = image.devicePixelRatio();
    const int centre = PanelResizeHandle::handleWidth / 2;
    QStringList wrong;
    for (int x = 0; x < PanelResizeHandle::handleWidth; ++x) {
        // Three heights, one pixel in from the top, the middle and one pixel in from the bottom,
        // show that the colours run the full length.
        for (int y : {1, handle->height() / 2, handle->height() - 2}) {
            const QColor shown = image.pixelColor(handle->mapTo(&view, QPoint(x, y)) * ratio);
            // White has lightness 255, so the centre column may go down to 215 to allow for the
            // tint. The other columns must match white exactly.
            const bool right = x == centre ? std::abs(shown.lightness() - base.lightness()) <= 40
                                           : shown.rgb() == base.rgb();
            if (!right)
                wrong << QStringLiteral("(%1, %2) %3").arg(x).arg(y).arg(shown.name());
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << "the handle shows "
                                 << qPrintable(wrong.join(QStringLiteral(", ")));
}

INSTANTIATE_TEST_SUITE_P(Appearances, ResizeHandleColour,
                         ::testing::Values(Appearance{"Light", false}, Appearance{"Dark", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace content_view_test_suite
} // namespace vesk

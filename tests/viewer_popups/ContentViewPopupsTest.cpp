// A PDF tab's content view wires the popups in: its coordinator shows the
// real text popup, and snapshot mode lays the capturing overlay over the
// PDF view.
#include "PopupTestSupport.h"

#include "app/DocumentSubModelSetup.h"
#include "app/DocumentTab.h"
#include "ui/controls/PopupControls.h"
#include "app/views/ContentView.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/PDFViewCoordinator.h"
#include "viewer/views/PDFTabHost.h"
#include "viewer/views/VeskloreView.h"
#include "viewer/views/popups/SnapshotOverlayView.h"
#include "viewer/views/popups/TextSelectionPopup.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vesk {
namespace content_view_popups_test {

// One tab is taken from reading through snapshot mode and back, checking the popup, the overlay
// and the cursor at each stage.
TEST(ContentViewPopupsTest, PDFTabShowsTheTextPopupAndTheSnapshotOverlay)
{
    // This is a plain TEST without PopupFixture, so it installs the sub-model makers itself,
    // before the document is created, and turns the fades off.
    installDocumentSubModels();
    setPopupAnimationsEnabled(false);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.pdf"));
    pdf::test::writePDF(file, popup_test::textPages(2, {QStringLiteral("Alpha words here")}));
    auto *document = new VeskloreDocument; // the tab owns it
    document->readFromFile(file);
    DocumentTab tab(document);
    ContentView view(&tab);
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    PDFTabHost *reader = view.pdfViewer();
    ASSERT_NE(reader, nullptr);
    // Page sizes become available while the event loop runs, so the test polls for them before it
    // builds a selection and places a popup.
    QTRY_VERIFY(reader->view()->pageSizesLoaded());

    const auto page = reader->view()->document()->page(0);
    reader->view()->setCurrentSelection(page->selection(int(page->string().indexOf(QStringLiteral("words"))), 5));
    reader->coordinator()->showSelectionPopup();
    auto *popup = view.findChild<TextSelectionPopupPanel *>();
    ASSERT_NE(popup, nullptr) << "the coordinator shows the real popup";
    EXPECT_TRUE(popup->isVisible());

    tab.viewModel()->state()->setEditorMode(EditorMode::snapshot);
    auto *overlay = qobject_cast<SnapshotOverlayView *>(view.snapshotOverlay());
    ASSERT_NE(overlay, nullptr);
    // The overlay's geometry is in the content view's coordinates, so the reader's top left corner
    // is mapped into the view before the two rectangles are compared.
    EXPECT_EQ(overlay->geometry(), QRect(reader->mapTo(&view, QPoint(0, 0)), reader->size())) << "over the PDF view";
    EXPECT_EQ(reader->view()->viewport()->cursor().shape(), Qt::CrossCursor);

    // Returning to viewer mode has to undo both effects: the overlay accessor gives null again and
    // the viewport gets its arrow cursor back.
    tab.viewModel()->state()->setEditorMode(EditorMode::viewer);
    EXPECT_EQ(view.snapshotOverlay(), nullptr);
    EXPECT_EQ(reader->view()->viewport()->cursor().shape(), Qt::ArrowCursor);
    // The fade switch is global to the process, so it is turned on again for the tests that run
    // later.
    setPopupAnimationsEnabled(true);
}

} // namespace content_view_popups_test
} // namespace vesk

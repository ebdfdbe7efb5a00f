// Region capture over a real PDF in a window on the offscreen platform: the
// snapshot overlay's presses and drags through the window (as the platform
// delivers them), the page-space region, and the area popup's actions with
// the 300-DPI image rendered on a worker.
#include "PopupTestSupport.h"

#include "app/DocumentSubModelSetup.h"
#include "library/catalog/CatalogDatabase.h"
#include "ui/controls/PopupControls.h"
#include "chat/ChatViewModel.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/popups/AreaSelectionPopup.h"
#include "viewer/views/popups/SnapshotOverlayView.h"
#include "viewer/views/PDFTabHost.h"
#include "viewer/views/VeskloreView.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace vesk {
namespace area_popup_test {

using popup_test::PopupFixture;
using popup_test::textPages;

// Tests open a document first, then either present a popup directly or lay the overlay over the
// view and drag. Both paths need the model, view and window that open provides.
class AreaSelectionPopupTest : public PopupFixture
{
protected:
    void TearDown() override
    {
        // The overlay was built with the model and the view, so it goes before the base class
        // takes its turn. Deleting a null pointer does nothing, which covers tests that made no
        // overlay.
        delete m_overlay.data();
        PopupFixture::TearDown();
    }
    // A popup for a region of a page, shown as the overlay would.
    AreaSelectionPopupPanel *present(const QRectF &region, int page, const QColor &color = Qt::red)
    {
        // The anchor is the middle of the region's lower edge in page space, where y grows
        // upwards: a region at 72, 600 of 144 by 72 points gives 144, 600. The popup deletes
        // itself once closed, so tests that outlive it hold it in a QPointer.
        auto *popup = new AreaSelectionPopupPanel(m_model, m_view, region, page, color,
                                                  QPointF(region.center().x(), region.y()), {});
        popup->present();
        return popup;
    }
    void click(QWidget *widget, QPoint at = {})
    {
        // A failed check here returns from this helper only; the calling test carries on.
        ASSERT_NE(widget, nullptr);
        // The point 0, 0 counts as not given and becomes the centre, so this helper cannot click
        // the top left corner.
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }
    [[nodiscard]] QImage clipboardImage() const
    {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        // Without an image on the clipboard this is a null image, whose size fails the comparison
        // in the test.
        return data && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
    }
    void overlay()
    {
        // The mode is set before the overlay is made. The overlay then covers the tab host and is
        // raised to the top, so presses over the pages reach it first.
        m_model->state()->setEditorMode(EditorMode::snapshot);
        m_overlay = new SnapshotOverlayView(m_model, m_view, m_window.get());
        m_overlay->setGeometry(m_host->geometry());
        m_overlay->show();
        m_overlay->raise();
    }
    // Press, `steps` moves and release through the window, in its coordinates.
    void drag(QPointF from, QPointF to, int steps = 4, bool release = true)
    {
        // Events go to the window and not to a widget, so Qt itself picks the widget under the
        // pointer, and a test can tell whether the overlay or something beneath it got the press.
        QWindow *window = m_window->windowHandle();
        QTest::mousePress(window, Qt::LeftButton, {}, from.toPoint());
        // Moves are spread evenly and the last one lands on the end point: 4 steps over 8 pixels
        // stop at 2, 4, 6 and 8. The cast keeps i / steps from becoming a whole-number division,
        // which would give 0 until the last step.
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(window, (from + (to - from) * (double(i) / steps)).toPoint());
        // With release false the button stays down so that the rectangle can be checked in the
        // middle of a drag; the test must then send the release itself.
        if (release)
            QTest::mouseRelease(window, Qt::LeftButton, {}, to.toPoint());
    }

    QPointer<SnapshotOverlayView> m_overlay;
};

TEST_F(AreaSelectionPopupTest, RegionOf144By72PointsIsA600By300PNG)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    // At 300 DPI a point is 300/72 pixels, so 144 points become 600 pixels and 72 become 300.
    const AreaImage image = renderAreaImage(m_view->document()->page(0), QRectF(72, 600, 144, 72));
    ASSERT_TRUE(image.png);
    EXPECT_FALSE(image.tooLarge);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(*image.png, "PNG"));
    EXPECT_EQ(decoded.size(), QSize(600, 300));
    EXPECT_FALSE(renderAreaImage(nullptr, QRectF(0, 0, 10, 10)).png);
}

TEST_F(AreaSelectionPopupTest, CopyRendersOnAWorkerThenCopiesAndConfirms)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QPointer<AreaSelectionPopupPanel> popup = present(QRectF(72, 600, 144, 72), 0);
    PopupIconButton *copy = popup->button(QStringLiteral("Copy Image"));
    click(copy);
    // The click returns before the image exists: the window kept running.
    EXPECT_TRUE(popup->isRendering());
    // These checks come straight after the click, before the test waits and lets events run.
    EXPECT_TRUE(copy->isBusy());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    click(popup->button(QStringLiteral("Add to Chat")));
    EXPECT_TRUE(m_model->chat()->pendingAttachments().isEmpty()) << "image actions wait for the running one";

    // The popup may be closing or already deleted when the condition is tested. Asking for null
    // first keeps isDismissing from being called on a deleted popup.
    QTRY_VERIFY_WITH_TIMEOUT(popup.isNull() || popup->isDismissing(), 10000);
    EXPECT_EQ(clipboardImage().size(), QSize(600, 300));
    // Looked up below the window and not the popup, because the message has to outlast the popup
    // that caused it.
    QWidget *toast = m_window->findChild<QWidget *>(QStringLiteral("popupToast"));
    ASSERT_NE(toast, nullptr);
    EXPECT_NE(toast->findChild<QLabel *>(), nullptr);
    EXPECT_EQ(toast->findChild<QLabel *>()->text(), QStringLiteral("Copied to clipboard"));
    EXPECT_EQ(toast->geometry().center(), m_window->rect().center());
    // Checked again after the render: the second click was dropped, not queued until the first
    // action ended.
    EXPECT_TRUE(m_model->chat()->pendingAttachments().isEmpty());
}

TEST_F(AreaSelectionPopupTest, PopupClosedWhileRenderingDropsTheImage)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // 300 points each way make an image of 1250 by 1250 pixels, more work than in the copy test.
    QPointer<AreaSelectionPopupPanel> popup = present(QRectF(72, 400, 300, 300), 0);
    click(popup->button(QStringLiteral("Copy Image")));
    // The future is taken now because the popup is gone by the time the test waits for the render.
    QFuture<AreaImage> render = popup->pendingRender();
    popup->dismiss();
    // Objects passed to deleteLater go only when their deferred delete event is handled. Sending
    // those events here deletes the popup at a known point.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(popup.isNull());
    // The order matters: first the worker ends, then the event loop delivers whatever it posted.
    // Only after both does an unchanged clipboard show that the image was dropped.
    render.waitForFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(m_window->findChild<QWidget *>(QStringLiteral("popupToast")), nullptr);
}

TEST_F(AreaSelectionPopupTest, RegionOverThePixelCapSaysSoAndStays)
{
    pdf::test::TestPDF spec;
    pdf::test::TestPage poster;
    // The page is large enough to hold the whole region. 3000 points at 300 DPI are 12500 pixels a
    // side, about 156 million in all.
    poster.mediaBox = QRectF(0, 0, 14000, 14000);
    spec.pages.push_back(poster);
    open(spec);
    QPointer<AreaSelectionPopupPanel> popup = present(QRectF(100, 100, 3000, 3000), 0);
    EXPECT_TRUE(popup->message().isEmpty());
    click(popup->button(QStringLiteral("Add to Chat")));
    QTRY_VERIFY_WITH_TIMEOUT(!popup->isRendering(), 10000);
    ASSERT_FALSE(popup.isNull());
    EXPECT_FALSE(popup->isDismissing()) << "stays open to say why";
    EXPECT_EQ(popup->message(), AreaSelectionPopupPanel::tooLargeMessage);
    EXPECT_TRUE(m_model->chat()->pendingAttachments().isEmpty());
    // With the message showing, the panel must still end inside the window.
    EXPECT_LE(popup->y() + popup->height(), m_window->height());
}

TEST_F(AreaSelectionPopupTest, PaletteColourAddsASquareAndLeavesTheToolColour)
{
    // The second argument opens the document with a catalogue, which the row count at the end
    // needs.
    open(textPages(1, {QStringLiteral("Alpha words here")}), true);
    // Kept to compare at the end, since choosing green must not change it.
    const QColor toolColor = m_model->annotation()->strokeColor();
    QPointer<AreaSelectionPopupPanel> popup = present(QRectF(80, 500, 200, 100), 0, toolColor);
    AreaSplitButton *split = popup->splitButton();
    // The button has two parts side by side. Six pixels past the icon's width lands on the
    // chevron, which opens the palette instead of adding a mark.
    click(split, QPoint(AreaSplitButton::iconWidth + 6, 16)); // the chevron part
    ASSERT_NE(popup->colorSubPanel(), nullptr);
    click(popup->colorSubPanel()->findChild<ColorDotView *>(QStringLiteral("Green")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());

    const auto marks = m_view->document()->page(0)->annotations();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].type, QStringLiteral("Square"));
    ASSERT_TRUE(marks[0].border);
    EXPECT_DOUBLE_EQ(marks[0].border->width, 3.0);
    ASSERT_TRUE(marks[0].color);
    EXPECT_NEAR(marks[0].color->greenF(), 0.7, 0.01);
    // The square is an outline only, so the captured content stays readable.
    EXPECT_FALSE(marks[0].interiorColor);
    EXPECT_EQ(m_model->annotation()->strokeColor(), toolColor) << "the palette is for this mark only";
    EXPECT_TRUE(m_document->isDocumentEdited());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM annotations WHERE deleted_at IS NULL")), 1)
        << "its row is written";
}

TEST_F(AreaSelectionPopupTest, LeftPartUsesTheCaptureColour)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    // Blue differs from the red that present uses by default, so the mark's colour can only come
    // from this argument.
    QPointer<AreaSelectionPopupPanel> popup = present(QRectF(80, 500, 200, 100), 0, QColor(0, 0, 255));
    EXPECT_EQ(popup->splitButton()->currentColor(), QColor(0, 0, 255));
    click(popup->splitButton(), QPoint(10, 16));
    const auto marks = m_view->document()->page(0)->annotations();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].color->rgb(), QColor(0, 0, 255).rgb());
    // The tolerance of 4 points is wider than the 3-point border, which may count towards the
    // bounds.
    EXPECT_NEAR(marks[0].bounds.width(), 200, 4);
}

TEST_F(AreaSelectionPopupTest, AddToChatAttachesTheImageOfItsPage)
{
    open(textPages(3, {QStringLiteral("Alpha words here")}));
    // The view stays on page 0 while the region is on page 1, so the attachment's page has to come
    // from the region. Its index counts from 0 and its label from 1, hence "Page 2".
    m_model->state()->setCurrentPageIndex(0);
    QPointer<AreaSelectionPopupPanel> popup = present(QRectF(72, 600, 144, 72), 1);
    click(popup->button(QStringLiteral("Add to Chat")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->chat()->pendingAttachments().isEmpty(), 10000);
    const agent::TurnAttachment &a = m_model->chat()->pendingAttachments().first();
    EXPECT_EQ(a.type, agent::TurnAttachment::AttachmentType::imageCapture);
    EXPECT_EQ(a.label, QStringLiteral("Page 2, region capture"));
    EXPECT_EQ(a.pageIndex, 1);
    ASSERT_TRUE(a.imageData);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(*a.imageData, "PNG"));
    EXPECT_EQ(decoded.size(), QSize(600, 300));
    EXPECT_EQ(m_model->state()->rightPanelMode(), RightPanelMode::aiChat);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
}

TEST_F(AreaSelectionPopupTest, AddToNoteStoresTheImageAndLinksTheCiteKey)
{
    open(textPages(3, {QStringLiteral("Alpha words here")}), true, QStringLiteral("smith2020"));
    QPointer<AreaSelectionPopupPanel> popup = present(QRectF(72, 600, 144, 72), 1);
    click(popup->button(QStringLiteral("Add to Note")));
    NotesViewModel *notes = m_model->notes();
    QTRY_VERIFY_WITH_TIMEOUT(!notes->editorContent().isEmpty(), 10000);
    // The inserted text is a blank line, an image link and a citation. The link's path has two
    // 36-character ids, the note's folder and then the image's file, and page index 1 is cited as
    // p.2.
    static const QRegularExpression block(QStringLiteral(
        "^\n\n!\\[capture\\]\\((attachments/[0-9A-F-]{36}/[0-9A-F-]{36}\\.png)\\)\n\n\u2014 \\[\\[@smith2020, p\\.2\\]\\]\n$"));
    const QRegularExpressionMatch match = block.match(notes->editorContent());
    ASSERT_TRUE(match.hasMatch()) << notes->editorContent().toStdString();
    // The link is relative to the notes directory, so the directory is put in front to open the
    // file.
    EXPECT_TRUE(match.captured(1).contains(CatalogDatabase::uuidText(*notes->selectedNoteId())));
    QFile stored(*notes->notesDirectory() + u'/' + match.captured(1));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // A PNG file starts with the byte 0x89 and the letters PNG. The hex escape ends at P, which is
    // not a hex digit.
    EXPECT_TRUE(stored.readAll().startsWith("\x89PNG"));
    EXPECT_EQ(m_model->state()->rightPanelMode(), RightPanelMode::notes);
    // The text is in the editor but not yet written, so the change has to be marked as waiting for
    // a save.
    EXPECT_TRUE(notes->isSavePending());
}

TEST_F(AreaSelectionPopupTest, AddToNoteWithoutANoteOpensThePanelOnly)
{
    open(textPages(1, {QStringLiteral("Alpha words here")})); // no catalogue, no note service
    QPointer<AreaSelectionPopupPanel> popup = present(QRectF(72, 600, 144, 72), 0);
    click(popup->button(QStringLiteral("Add to Note")));
    // The panel still switches to notes. The empty editor checked next shows that no link was
    // inserted for an image that has no note to belong to.
    QTRY_VERIFY_WITH_TIMEOUT(m_model->state()->rightPanelMode() == RightPanelMode::notes, 10000);
    EXPECT_TRUE(m_model->notes()->editorContent().isEmpty());
}

// The image store writes only inside the note's folder.
TEST_F(AreaSelectionPopupTest, ImageStoreTakesOnlyPlainExtensions)
{
    open(textPages(1), true);
    NotesViewModel *notes = m_model->notes();
    // An image is stored in its note's folder, so the call gives no path until ensureSelectedNote
    // has succeeded.
    EXPECT_FALSE(notes->saveImageAttachment("x", QStringLiteral("png"))) << "no selected note yet";
    ASSERT_TRUE(notes->ensureSelectedNote());
    // Letter case does not matter, but an empty extension, a path separator, a line break and a
    // long word are refused. The trailing line break has its own case because a pattern ending in
    // a dollar sign can match just before one.
    const struct
    {
        const char *extension;
        bool stored;
    } cases[] = {{"png", true}, {"JPEG", true}, {"", false}, {"../../x", false}, {"p/ng", false},
                 {"png\n", false}, {"averyverylongone", false}};
    for (const auto &c : cases) {
        const std::optional<QString> path = notes->saveImageAttachment("bytes", QString::fromLatin1(c.extension));
        EXPECT_EQ(path.has_value(), c.stored) << c.extension;
        if (path) {
            QFile file(*notes->notesDirectory() + u'/' + *path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("bytes"));
        }
    }
    // The two files are those for "png" and "JPEG". Counting what is in the folder also catches a
    // file written by a call that returned no path.
    EXPECT_EQ(QDir(*notes->notesDirectory() + QStringLiteral("/attachments/") + CatalogDatabase::uuidText(*notes->selectedNoteId()))
                  .entryList(QDir::Files)
                  .size(),
              2)
        << "nothing written for the refused ones";
}

TEST_F(AreaSelectionPopupTest, NotesSwitchedOffHasNoAddToNote)
{
    // Set before open, so the lists are in place when the document and the popup are made.
    setPluginLists({QStringLiteral("notes")}, {QStringLiteral("notes")});
    open(textPages(1));
    AreaSelectionPopupPanel *popup = present(QRectF(72, 600, 144, 72), 0);
    EXPECT_EQ(popup->button(QStringLiteral("Add to Note")), nullptr);
    // Shows that the popup has its other actions, so the null above means a left-out button and
    // not an empty popup.
    EXPECT_NE(popup->button(QStringLiteral("Copy Image")), nullptr);
}

TEST_F(AreaSelectionPopupTest, PressElsewhereKeepsItDeactivationClosesIt)
{
    open(textPages(1));
    QPointer<AreaSelectionPopupPanel> popup = present(QRectF(72, 600, 144, 72), 0);
    QTest::mouseClick(m_other, Qt::LeftButton);
    EXPECT_FALSE(popup->isDismissing());
    EXPECT_EQ(AreaSelectionPopupPanel::current(), popup.data());
    // Emitting the signal directly runs the connected slots without the platform having to
    // deactivate the application.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    EXPECT_EQ(AreaSelectionPopupPanel::current(), nullptr);
}

// --- The overlay ------------------------------------------------------------------------

TEST_F(AreaSelectionPopupTest, ClickIsTakenAndLeavesNothing)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    overlay();
    // Used to find the word's place on the page. A double click there would select the word if it
    // got through to the view.
    const pdf::PDFSelection words = selectText(0, QStringLiteral("Alpha"));
    const QPointF at = windowPoint(0, words.bounds(0).center());
    QTest::mouseDClick(m_window->windowHandle(), Qt::LeftButton, {}, at.toPoint());
    EXPECT_FALSE(m_view->currentSelection().has_value()) << "the view never saw the clicks";
    EXPECT_FALSE(m_overlay->drawnRect().has_value());
    EXPECT_EQ(AreaSelectionPopupPanel::current(), nullptr);
}

TEST_F(AreaSelectionPopupTest, SmallDragDrawsThenLeavesNoRectangleAndNoPopup)
{
    open(textPages(1));
    overlay();
    const QPointF from = windowPoint(0, QPointF(200, 500));
    // The drag is long enough to start a rectangle, but at 8 pixels the result is too narrow to
    // keep.
    drag(from, from + QPointF(8, 40), 4, false);
    ASSERT_TRUE(m_overlay->drawnRect().has_value()) << "drawn while dragging";
    // The tolerance covers the rounding of both ends to whole pixels.
    EXPECT_NEAR(m_overlay->drawnRect()->width(), 8, 1.5);
    QTest::mouseRelease(m_window->windowHandle(), Qt::LeftButton, {}, (from + QPointF(8, 40)).toPoint());
    EXPECT_FALSE(m_overlay->drawnRect().has_value());
    EXPECT_EQ(AreaSelectionPopupPanel::current(), nullptr);

    // A move of 3 by 2 is about 3.6 long, so the drag never starts.
    drag(from, from + QPointF(3, 2), 2); // under the 5-point drag
    EXPECT_FALSE(m_overlay->drawnRect().has_value());
    EXPECT_EQ(AreaSelectionPopupPanel::current(), nullptr);
}

TEST_F(AreaSelectionPopupTest, ScrollBarPressStillScrolls)
{
    open(textPages(4));
    overlay();
    QScrollBar *bar = m_view->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const int before = bar->value();
    // Forty pixels above the bar's lower end is below the handle of a view near its top, so the
    // click pages down. The point is mapped to the window because the press is sent there.
    const QPoint onGroove = bar->mapTo(m_window.get(), QPoint(bar->width() / 2, bar->height() - 40));
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, onGroove);
    EXPECT_GT(bar->value(), before);
    EXPECT_FALSE(m_overlay->isDragging());
}

TEST_F(AreaSelectionPopupTest, RegionAcrossTwoPagesBelongsToTheNearestWhole)
{
    open(textPages(2));
    overlay();
    scrollPagePointTo(0, QPointF(300, 0), 260); // the page break in the middle
    // The drag starts 40 points above the lower edge of the first page and ends 160 points below
    // the top of the second. Page y grows upwards from the bottom, so that end is 792 - 160 = 632.
    // Most of the rectangle, and so its centre, lies on the second page.
    const QPointF from = windowPoint(0, QPointF(150, 40));
    const QPointF to = windowPoint(1, QPointF(350, 792 - 160));
    drag(from, to);
    AreaSelectionPopupPanel *popup = AreaSelectionPopupPanel::current();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->pageIndex(), 1) << "the page nearest the centre";
    const QRectF region = popup->pdfRect();
    EXPECT_NEAR(region.y(), 792 - 160, 2);
    // In the second page's space the upper edge lies beyond the page's own 792. It exceeds 792 +
    // 40 because the gap between the pages is added to the 40 points from the first page.
    EXPECT_GT(region.y() + region.height(), 792 + 40) << "the whole rectangle, not clipped to the page";
    EXPECT_NEAR(region.width(), 200, 2);
    EXPECT_TRUE(m_overlay->showsSelection());
    // The popup hangs under the rectangle.
    EXPECT_GT(popup->y(), to.y());
}

TEST_F(AreaSelectionPopupTest, SecondCaptureReplacesThePopup)
{
    open(textPages(1));
    overlay();
    drag(windowPoint(0, QPointF(80, 700)), windowPoint(0, QPointF(200, 620)));
    QPointer<AreaSelectionPopupPanel> first = AreaSelectionPopupPanel::current();
    ASSERT_FALSE(first.isNull());
    EXPECT_NEAR(first->pdfRect().width(), 120, 2);

    drag(windowPoint(0, QPointF(300, 500)), windowPoint(0, QPointF(450, 420)));
    // Deletes the replaced popup now, so the checks below see only the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    AreaSelectionPopupPanel *second = AreaSelectionPopupPanel::current();
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(second->pdfRect().x(), 300, 2);
    EXPECT_EQ(m_window->findChildren<AreaSelectionPopupPanel *>().size(), 1);
    ASSERT_TRUE(m_overlay->drawnRect().has_value()) << "the first popup closing leaves the new rectangle";
    // The region's centre is (300 + 450) / 2 = 375 and (500 + 420) / 2 = 460. The drawn rectangle
    // is in the overlay's coordinates, so the expected point is mapped from the window to the
    // overlay.
    EXPECT_NEAR(m_overlay->drawnRect()->center().x(), m_overlay->mapFrom(m_window.get(),
                                                                         windowPoint(0, QPointF(375, 460)).toPoint()).x(),
                2);

    // The rectangle is checked without handling deferred deletes, so it has to go on dismissal and
    // not when the popup is destroyed.
    second->dismiss();
    EXPECT_FALSE(m_overlay->drawnRect().has_value()) << "its popup gone, the rectangle goes";
}

TEST_F(AreaSelectionPopupTest, RectangleFollowsTheAnnotationColourAndTheScroll)
{
    open(textPages(2));
    overlay();
    drag(windowPoint(0, QPointF(80, 700)), windowPoint(0, QPointF(200, 620)));
    ASSERT_TRUE(m_overlay->drawnRect().has_value());
    // Copied, because the overlay's rectangle is read again after the scroll.
    const QRectF before = *m_overlay->drawnRect();
    // Scrolling down by 30 moves the page up by 30 pixels, and the rectangle has to move with it
    // to stay over the same content.
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value() + 30);
    EXPECT_NEAR(m_overlay->drawnRect()->y(), before.y() - 30, 1.0);
    EXPECT_EQ(AreaSelectionPopupPanel::current()->annotationColor(), m_model->annotation()->strokeColor());
}

} // namespace area_popup_test
} // namespace vesk

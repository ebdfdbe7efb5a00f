// The area capture in real tabs on test-env's X display, with a real
// catalogue and notes folder in a temporary HOME: a stored web page with a
// red block captured through the web engine, the popup's three actions,
// its closing rules, and the media tab's reader (embed page or card) with
// its overlay's mode rules.

#include "app/DocumentSubModelSetup.h"
#include "app/DocumentTab.h"
#include "app/views/ContentView.h"
#include "ui/controls/PopupControls.h"
#include "chat/ChatViewModel.h"
#include "chat_views/ChatPageSupport.h"
#include "documents/HTMLDocument.h"
#include "documents/MediaDocument.h"
#include "notes/store/NoteService.h"
#include "notes/NotesViewModel.h"
#include "documents/views/AreaCaptureOverlays.h"
#include "documents/views/EmbedCardView.h"
#include "documents/views/HTMLTabHost.h"
#include "documents/views/MediaToolbar.h"
#include "documents/views/VeskWebView.h"
#include "documents/views/WebAreaPopupPanel.h"
#include "documents/views/WebViewCoordinator.h"
#include "library/store/StoreTestSupport.h"
#include "web/views/WebViews.h"
#include "support/ReplayServer.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vesk {
namespace {

using chat_page_support::waitUntil;

// With no margin and an absolutely placed block, the red area covers 50 to 150 on both axes of the
// unscrolled, unzoomed view. AnEmbedPageMeansNoCardAndLoadsThroughTheFolderScheme waits for the
// title "Block" to know that the page has loaded.
const QByteArray kRedBlockPage = R"HTML(<!doctype html><html><head><title>Block</title></head>
<body style="margin:0;background:#ffffff"><div style="position:absolute;left:50px;top:50px;width:100px;height:100px;background:#ff0000"></div></body></html>)HTML";

// Leaves some room for rendering that is not exactly (255, 0, 0): (240, 20, 10) still counts as
// red, white does not.
bool isRed(QRgb pixel) { return qRed(pixel) > 230 && qGreen(pixel) < 30 && qBlue(pixel) < 30; }

// Sends a left drag to `target` in its own coordinates.
void drag(QWidget *target, QPointF from, QPointF to)
{
    // The events go to the page widget, and the overlay has to take them from there. Delivery is
    // synchronous, but the capture that follows may finish later.
    const auto send = [target](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

class AreaCaptureTabTest : public test::StoreFixture
{
protected:
    // Skipping comes before the store is set up. googletest still runs TearDown after a skip,
    // which is why that one tests catalog before the base teardown.
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("DISPLAY"))
            GTEST_SKIP() << "needs test-env's X display";
        StoreFixture::SetUp();
        installDocumentSubModels();
        // A process-wide setting, put back in TearDown. Without animations the tests need not wait
        // for popups to fade.
        setPopupAnimationsEnabled(false);
    }

    // The order matters. The popup is dismissed while its window still exists, the window goes
    // before the model because its widgets hold a plain pointer to that model, and deferred
    // deletes are run while the model is still there.
    void TearDown() override
    {
        // A test may have installed a timer that captures its own local variables by reference.
        // Those are gone by now, so the timer must not be called again.
        setPopupToastTimer({});
        if (WebAreaPopupPanel *popup = WebAreaPopupPanel::current())
            popup->dismiss();
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_model.reset();
        setPopupAnimationsEnabled(true);
        if (catalog)
            StoreFixture::TearDown();
    }

    // The red block page as a stored item, its capture overlay over it.
    void openWebPage()
    {
        // A new item already has one attachment entry, which is rewritten here to hold the page.
        test::NewItem wanted;
        wanted.attachments[0].fileName = QStringLiteral("page.html");
        wanted.attachments[0].contentType = QStringLiteral("html");
        wanted.attachments[0].content = kRedBlockPage;
        m_item = addItem(wanted);
        const QString path = m_item.attachmentFolder() + QStringLiteral("/page.html");
        m_model = std::make_unique<DocumentViewModel>(
            std::make_shared<HTMLDocument>(QUrl::fromLocalFile(path), std::nullopt));
        // The model gets the catalogue, the store and the item's keys before the tab host is built
        // on it.
        m_model->setDatabase(catalog.get());
        m_model->setLibraryStore(&store());
        m_model->setItemStorageKey(m_item.storageKey);
        m_model->setAttachmentId(m_item.attachmentIds[0]);
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_viewer = new HTMLTabHost(m_model.get(), m_window.get());
        layout->addWidget(m_viewer);
        // Connected before the window is shown, so the signal cannot be missed if the page loads
        // quickly.
        QSignalSpy restored(m_viewer->coordinator(), &WebViewCoordinator::highlightsRestored);
        m_window->resize(700, 500);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        ASSERT_TRUE(waitUntil([&] { return restored.count() == 1; }));
        m_page = m_viewer->webView();
        // Painted once the engine has a frame showing the block.
        ASSERT_TRUE(waitUntil([&] {
            // A 20 by 20 piece from the middle of the block. The grab may be null or still blank
            // until the engine has drawn, so the wait needs both a valid image and a red centre.
            const QImage probe = web::grabViewRect(m_viewer->webView(), QRect(90, 90, 20, 20));
            return !probe.isNull() && isRed(probe.pixel(probe.width() / 2, probe.height() / 2));
        }));
        // Created after the page has been drawn, so a drag cannot capture an empty frame.
        m_overlay = new WebAreaSelectionOverlay(m_model.get(), m_page, m_window.get());
        m_overlay->show();
    }

    // Drags a rectangle that lies 10 inside the block on each side, so the image should be red
    // throughout. The grab from the web engine can finish later, hence the wait. The function
    // returns a value, which rules out ASSERT here; on a timeout it returns null and callers must
    // check.
    WebAreaPopupPanel *captureBlock()
    {
        drag(m_page, {60, 60}, {140, 140});
        EXPECT_TRUE(waitUntil([] { return WebAreaPopupPanel::current() != nullptr; }));
        return WebAreaPopupPanel::current();
    }

    // Declared before the window, so that without TearDown the window would still be destroyed
    // first.
    std::unique_ptr<DocumentViewModel> m_model;
    std::unique_ptr<QWidget> m_window;
    // This and the two pointers below are owned through m_window and dangle once it is reset.
    HTMLTabHost *m_viewer = nullptr;
    QWidget *m_page = nullptr;
    // Typed as the base class, so it can hold the web overlay as well as the media one that
    // startSnapshot makes.
    AreaCaptureOverlay *m_overlay = nullptr;
    test::AddedItem m_item;
};

TEST_F(AreaCaptureTabTest, ADragOverTheRedBlockGivesRedPixelsAndAddsThemToTheChatAsPageZero)
{
    openWebPage();
    WebAreaPopupPanel *popup = captureBlock();
    ASSERT_NE(popup, nullptr);
    const QImage image = QImage::fromData(popup->imageData(), "PNG");
    const qreal ratio = m_page->devicePixelRatioF();
    ASSERT_EQ(image.size(), QSize(qRound(80 * ratio), qRound(80 * ratio)));
    // Run with QT_SCALE_FACTOR=2 as well: 80 points are 160 pixels there.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2"))
        EXPECT_EQ(image.width(), 160);
    EXPECT_TRUE(isRed(image.pixel(image.width() / 2, image.height() / 2)));
    // A corner as well as the centre: at ratio 1 this is page point (62, 62), so a capture shifted
    // or scaled past the block's edge would show white here.
    EXPECT_TRUE(isRed(image.pixel(2, 2)));
    // 246 wide, centred 8 under the rectangle's bottom centre, but kept in
    // the window: this rectangle is too near the left edge to centre.
    EXPECT_EQ(popup->parentWidget(), m_window.get());
    EXPECT_EQ(popup->width(), WebAreaPopupPanel::kWidth);
    const QPointF bottomCentre = m_page->mapTo(m_window.get(), QPointF(100, 140));
    // Centring 246 on x = 100 would put the left edge at -23, so the popup is held at 0.
    EXPECT_EQ(popup->x(), 0);
    EXPECT_NEAR(popup->y(), bottomCentre.y() + WebAreaPopupPanel::kGapBelowAnchor, 1.0);
    EXPECT_TRUE(m_overlay->showsSelection());

    // The popup's own buttons keep their clicks while the overlay is on.
    QPushButton *chat = popup->button(QStringLiteral("Add to Chat"));
    ASSERT_NE(chat, nullptr);
    // A real click and not a direct call, since the point is that the overlay does not swallow it.
    QTest::mouseClick(chat, Qt::LeftButton);
    ASSERT_EQ(m_model->chat()->pendingAttachments().size(), 1);
    const agent::TurnAttachment &attachment = m_model->chat()->pendingAttachments().front();
    EXPECT_EQ(attachment.type, agent::TurnAttachment::AttachmentType::imageCapture);
    // A web page has no page numbers, but the index must be set to 0 and not left empty.
    EXPECT_EQ(attachment.pageIndex, std::optional<qint64>(0));
    EXPECT_EQ(m_model->state()->rightPanelMode(), std::optional<RightPanelMode>(RightPanelMode::aiChat));
    EXPECT_EQ(WebAreaPopupPanel::current(), nullptr);
    // The popup closes after its action and takes the selection rectangle with it.
    EXPECT_FALSE(m_overlay->showsSelection());
}

TEST_F(AreaCaptureTabTest, AddToNoteStoresAPngAndAppendsTheImageBlock)
{
    openWebPage();
    WebAreaPopupPanel *popup = captureBlock();
    ASSERT_NE(popup, nullptr);
    popup->addToNote();
    NotesViewModel *notes = m_model->notes();
    // No note is named beforehand, so the wait ends when adding the image has left one selected.
    ASSERT_TRUE(waitUntil([&] { return notes->selectedNoteId().has_value(); }));
    const QString content = notes->editorContent();
    const QString prefix = QStringLiteral("\n\n![capture](attachments/%1/")
                               .arg(notes->selectedNoteId()->toString(QUuid::WithoutBraces));
    // The case of the note's id in the path is left open, so the search ignores case.
    const qsizetype at = content.indexOf(prefix, 0, Qt::CaseInsensitive);
    ASSERT_GE(at, 0) << content.toStdString();
    const qsizetype close = content.indexOf(QLatin1Char(')'), at);
    // 13 is the length of the two line feeds plus "![capture](", so the path starts at
    // "attachments/" and ends before the closing bracket.
    const QString path = content.mid(at + 13, close - at - 13);
    EXPECT_TRUE(path.endsWith(QLatin1String(".png"))) << path.toStdString();
    // Compared up to the end of the note, so nothing may follow the block.
    EXPECT_EQ(content.mid(at), noteImageBlock(path, notes->referenceLink(std::nullopt, QStringLiteral("Web Page"))));
    EXPECT_TRUE(content.mid(close).startsWith(QStringLiteral(")\n\n\u2014 ")));
    // The path in the note is relative to the notes folder.
    QFile stored(NoteService::notesDirectory() + QLatin1Char('/') + path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The file must hold the captured PNG byte for byte, not an image encoded a second time.
    EXPECT_EQ(stored.readAll(), popup->imageData());
    EXPECT_EQ(m_model->state()->rightPanelMode(), std::optional<RightPanelMode>(RightPanelMode::notes));
}

TEST_F(AreaCaptureTabTest, CopyImageLeavesOneImageAndShowsTheToastForASecondAndAHalf)
{
    openWebPage();
    std::vector<int> delays;
    std::function<void()> fadeOut;
    // Keeps the delay and the action instead of starting a timer, so the test can check the time
    // without waiting for it and run the fade itself.
    setPopupToastTimer([&](int ms, QObject *, std::function<void()> action) {
        delays.push_back(ms);
        fadeOut = std::move(action);
    });
    // Text on the clipboard beforehand shows that copying replaces the contents: hasText must be
    // false afterwards.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    WebAreaPopupPanel *popup = captureBlock();
    ASSERT_NE(popup, nullptr);
    // Decoded before copyImage, which closes the popup.
    const QImage captured = QImage::fromData(popup->imageData(), "PNG");
    popup->copyImage();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasImage());
    EXPECT_FALSE(data->hasText());
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), captured.size());
    EXPECT_EQ(WebAreaPopupPanel::current(), nullptr);

    // Guarded, so it turns null when the toast is deleted and the last check can see that.
    QPointer<QWidget> toast = m_window->findChild<QWidget *>(QStringLiteral("popupToast"));
    ASSERT_TRUE(toast);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->size(), QSize(180, 36));
    EXPECT_NE(toast->findChild<QLabel *>()->text().indexOf(QStringLiteral("Copied to clipboard")), -1);
    // One timer and no more, with the shown time as its delay.
    ASSERT_EQ(delays, std::vector<int>{kToastShownMs});
    EXPECT_EQ(kToastShownMs, 1500);
    fadeOut();
    // The fade ends in a deferred delete, which a plain return to the test body would not carry
    // out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(toast);
}

TEST_F(AreaCaptureTabTest, AnApplicationStateChangeClosesThePopupAndHidesTheRectangle)
{
    openWebPage();
    QPointer<WebAreaPopupPanel> popup = captureBlock();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(m_overlay->showsSelection());
    // Emits the signal directly, so the test does not depend on a window manager taking the focus
    // away.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(WebAreaPopupPanel::current(), nullptr);
    EXPECT_FALSE(m_overlay->showsSelection());
    // Dismissing drops the popup as the current one at once, but the object itself goes with the
    // deferred delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(popup);
}

TEST_F(AreaCaptureTabTest, ANewCaptureReplacesThePopupAndKeepsItsOwnRectangle)
{
    openWebPage();
    QPointer<WebAreaPopupPanel> first = captureBlock();
    ASSERT_TRUE(first);
    // This rectangle lies outside the block on white; its place matters here, not its colour.
    drag(m_page, {200, 200}, {300, 260});
    // The first popup may still be current for a while, so the wait is for a different one. If the
    // first has been deleted already, its guarded pointer is null and the comparison still holds.
    ASSERT_TRUE(waitUntil([&] { return WebAreaPopupPanel::current() && WebAreaPopupPanel::current() != first; }));
    // Centred under this one, which has room on both sides.
    const QPointF bottomCentre = m_page->mapTo(m_window.get(), QPointF(250, 260));
    // Half of 246 on each side of 250 gives 127 to 373, well inside a window 700 wide. The
    // tolerance covers rounding, since the centre of an even integer width falls half a pixel off.
    EXPECT_NEAR(WebAreaPopupPanel::current()->geometry().center().x(), bottomCentre.x(), 1.5);
    EXPECT_NEAR(WebAreaPopupPanel::current()->y(), bottomCentre.y() + WebAreaPopupPanel::kGapBelowAnchor, 1.0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    // Closing the first popup clears a rectangle in other cases; here it must not take away the
    // one that belongs to the new capture.
    EXPECT_TRUE(m_overlay->showsSelection());
    EXPECT_EQ(m_window->findChildren<WebAreaPopupPanel *>().size(), 1);
}

// --- Media tabs -------------------------------------------------------------

struct MediaFolder
{
    // Written unchanged as metadata.json.
    QByteArray metadata;
    // Adds the red block page as embed.html, which makes the reader show that page and not the
    // card.
    bool embed = false;
};

class MediaTabTest : public AreaCaptureTabTest
{
protected:
    // Writes the folder first, then builds the model and the reader on it. ASSERT leaves only this
    // function, so a failure here is recorded but the caller's next lines still run.
    void openMedia(const MediaFolder &folder)
    {
        ASSERT_TRUE(m_folder.isValid());
        QFile meta(m_folder.filePath(QStringLiteral("metadata.json")));
        ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
        meta.write(folder.metadata);
        // Closed, and so flushed, before the document reads the folder.
        meta.close();
        if (folder.embed) {
            QFile page(m_folder.filePath(QStringLiteral("embed.html")));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly));
            page.write(kRedBlockPage);
        }
        // Replacing the model destroys the old one at once, so m_window must not hold widgets that
        // still use it when this is called again.
        m_model = std::make_unique<DocumentViewModel>(
            std::make_shared<MediaDocument>(QUrl::fromLocalFile(m_folder.path())));
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_card = new EmbedCardView(m_model.get(), m_window.get());
        // Collects the addresses instead of opening a browser, for EmbedCardTest to check.
        m_card->setExternalOpener([this](const QUrl &url) { m_opened.push_back(url); });
        layout->addWidget(m_card);
        m_window->resize(700, 500);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Stands in for ContentView in tests that show the reader alone: it sets the mode and lays the
    // overlay over the reader's page view itself. Needs openMedia to have run, and turns m_page to
    // the media page so that drags go there.
    void startSnapshot()
    {
        m_model->state()->setEditorMode(EditorMode::snapshot);
        m_overlay = new MediaSnapshotOverlayView(m_model.get(), m_card->pageView(), m_window.get());
        m_overlay->show();
        m_page = m_card->pageView();
    }

    // Null when the card has no such label, which is how the tests tell that a part was left out.
    [[nodiscard]] QLabel *label(const QString &name) const { return m_card->findChild<QLabel *>(name); }

    // Lies under the home folder, is unique for each test and is removed with the fixture. Calling
    // openMedia again writes into the same folder.
    QTemporaryDir m_folder{QDir::homePath() + QStringLiteral("/media-XXXXXX")};
    EmbedCardView *m_card = nullptr;
    std::vector<QUrl> m_opened;
};

// An empty author and no description at all, so the card has to do without both.
const QByteArray kCardMetadata = R"({"title":"A Talk","author":"","sourceURL":"https://example.com/watch?v=1"})";

TEST_F(MediaTabTest, DismissingThePopupReturnsToViewerAndAFailedCaptureStaysInSnapshot)
{
    openMedia({kCardMetadata});
    startSnapshot();
    QSignalSpy failed(m_overlay, &AreaCaptureOverlay::captureFailed);
    // A null image makes the capture fail although the drag is large enough.
    m_overlay->setGrabber([](QWidget *, const QRect &) { return QImage(); });
    drag(m_page, {100, 100}, {300, 250});
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(WebAreaPopupPanel::current(), nullptr);
    // Gives a queued change of mode the chance to run, so the next check would notice one.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_model->state()->editorMode(), EditorMode::snapshot);

    // A short drag leaves no rectangle behind.
    drag(m_page, {100, 100}, {103, 103});
    EXPECT_FALSE(m_overlay->showsSelection());
    EXPECT_FALSE(m_overlay->isDragging());

    // The card is made of ordinary widgets, so QWidget::grab is enough and the popup is there as
    // soon as the drag ends.
    m_overlay->setGrabber([](QWidget *view, const QRect &rect) { return view->grab(rect).toImage(); });
    drag(m_page, {100, 100}, {300, 250});
    ASSERT_NE(WebAreaPopupPanel::current(), nullptr);
    // The mode holds for as long as the popup is open; dismissing it is what ends it.
    EXPECT_EQ(m_model->state()->editorMode(), EditorMode::snapshot);
    WebAreaPopupPanel::current()->dismiss();
    EXPECT_FALSE(m_overlay->showsSelection());
    // The rectangle goes at once, but the change of mode may come later through the event loop.
    ASSERT_TRUE(waitUntil([&] { return m_model->state()->editorMode() == EditorMode::viewer; }));
}

TEST_F(MediaTabTest, AnEmbedPageMeansNoCardAndLoadsThroughTheFolderScheme)
{
    openMedia({kCardMetadata, true});
    EXPECT_EQ(m_card->card(), nullptr);
    ASSERT_NE(m_card->embedView(), nullptr);
    EXPECT_EQ(m_card->pageView(), m_card->embedView());
    EXPECT_EQ(m_card->embedView()->pageURL().scheme(), QStringLiteral("vesk-folder"));
    ASSERT_TRUE(waitUntil([&] { return m_card->embedView()->title() == QLatin1String("Block"); }));
    // The page's own scripts run; none of ours is there.
    EXPECT_EQ(chat_page_support::runScript(m_card->embedView()->page(), QStringLiteral("typeof qt + ',' + (1 + 1)"))
                  .toString(),
              QStringLiteral("undefined,2"));
    startSnapshot();
    // The title is known before the first frame is drawn, so the block's colour is waited for
    // separately.
    ASSERT_TRUE(waitUntil([&] {
        const QImage probe = web::grabViewRect(m_card->embedView(), QRect(90, 90, 20, 20));
        return !probe.isNull() && isRed(probe.pixel(10, 10));
    }));
    drag(m_page, {60, 60}, {140, 140});
    ASSERT_NE(WebAreaPopupPanel::current(), nullptr);
    const QImage image = QImage::fromData(WebAreaPopupPanel::current()->imageData(), "PNG");
    EXPECT_TRUE(isRed(image.pixel(image.width() / 2, image.height() / 2)));
}

TEST_F(MediaTabTest, TheContentViewShowsTheCardAndLaysTheMediaOverlayOverItInSnapshotMode)
{
    openMedia({kCardMetadata});
    // Only the folder written by openMedia is needed. Resetting the window leaves m_card dangling,
    // so the test goes on with the reader that ContentView makes.
    m_window.reset();
    // Declared before the view, so the view that points to it is destroyed first.
    DocumentTab tab(std::make_shared<MediaDocument>(QUrl::fromLocalFile(m_folder.path())), std::nullopt);
    ContentView view(&tab);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *card = qobject_cast<EmbedCardView *>(view.reader());
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card->card(), nullptr);
    // Setting the mode is enough: ContentView answers by creating the overlay itself.
    tab.viewModel()->state()->setEditorMode(EditorMode::snapshot);
    auto *overlay = qobject_cast<MediaSnapshotOverlayView *>(view.snapshotOverlay());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->pageView(), card->pageView());
    // The page view lies deeper in the widget tree than the overlay, so its origin is mapped to
    // the content view before comparing.
    EXPECT_EQ(overlay->geometry(), QRect(card->pageView()->mapTo(&view, QPoint(0, 0)), card->pageView()->size()));
    // The bar above stays reachable: the overlay lies below it.
    const QRect bar(card->toolbar()->mapTo(&view, QPoint(0, 0)), card->toolbar()->size());
    EXPECT_FALSE(overlay->geometry().intersects(bar));
    drag(card->pageView(), {100, 100}, {300, 250});
    ASSERT_NE(WebAreaPopupPanel::current(), nullptr);
    WebAreaPopupPanel::current()->dismiss();
    // Dismissing leads back to the viewer mode, and that in turn removes the overlay.
    ASSERT_TRUE(waitUntil([&] { return view.snapshotOverlay() == nullptr; }));
    EXPECT_EQ(tab.viewModel()->state()->editorMode(), EditorMode::viewer);
}

// The media tab's bar and its page's and card's context menus switch area
// capture on and off, as the web page's menu does, and show the mode.
TEST_F(MediaTabTest, TheBarAndTheContextMenusSwitchAreaCaptureInTheContentView)
{
    // The card has to come first: both rounds share one folder, and embed.html stays there once
    // the second has written it.
    for (const bool embed : {false, true}) {
        SCOPED_TRACE(embed ? "embed page" : "card");
        openMedia({kCardMetadata, embed});
        m_window.reset();
        DocumentTab tab(std::make_shared<MediaDocument>(QUrl::fromLocalFile(m_folder.path())), std::nullopt);
        ContentView view(&tab);
        view.resize(900, 600);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        auto *card = qobject_cast<EmbedCardView *>(view.reader());
        ASSERT_NE(card, nullptr);
        ASSERT_NE(card->toolbar(), nullptr);
        QToolButton *button = card->toolbar()->areaSelectionButton();
        EXPECT_EQ(button->toolTip(), QStringLiteral("Area Selection"));
        EXPECT_FALSE(button->isChecked());

        // The first click turns capture on and the second turns it off; mode, button and overlay
        // have to agree after each.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(tab.viewModel()->state()->editorMode(), EditorMode::snapshot);
        EXPECT_TRUE(button->isChecked());
        ASSERT_NE(qobject_cast<MediaSnapshotOverlayView *>(view.snapshotOverlay()), nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(tab.viewModel()->state()->editorMode(), EditorMode::viewer);
        EXPECT_FALSE(button->isChecked());
        EXPECT_EQ(view.snapshotOverlay(), nullptr);

        // The context menu of what the page shows.
        QWidget *page = card->pageView();
        ASSERT_NE(page, nullptr);
        // Asks for the menu by the signal a right click would lead to, at a point inside the page.
        emit page->customContextMenuRequested(QPoint(50, 50));
        QMenu *menu = nullptr;
        // The assignment in the condition is intended: it keeps the menu found by the last try,
        // and null means it is not open yet.
        ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }));
        QAction *area = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == QLatin1String("Area Selection"))
                area = action;
        ASSERT_NE(area, nullptr);
        EXPECT_TRUE(area->isCheckable());
        // The mode is back to viewer at this point, so the entry must not carry a check mark.
        EXPECT_FALSE(area->isChecked());
        // Triggered before the menu is closed, while its actions certainly still exist.
        area->trigger();
        menu->close();
        EXPECT_EQ(tab.viewModel()->state()->editorMode(), EditorMode::snapshot);
        EXPECT_TRUE(button->isChecked());
        // Leaves snapshot mode before the view and the tab of this round are destroyed.
        tab.viewModel()->state()->setEditorMode(EditorMode::viewer);
        m_window = std::make_unique<QWidget>(); // for the next round's reset
    }
}

TEST_F(MediaTabTest, AMediaItemWithALivePageShowsThePageWithItsBarAndCapturesAnArea)
{
    openMedia({kCardMetadata});
    m_window.reset();
    // Declared first, so it outlives the tab and the view that load from it.
    test::ReplayServer server;
    server.enqueue(test::ReplayServer::Response::body(
        200, "<html><body style=\"margin:0;background:#f00;height:2000px\"></body></html>", "text/html"));
    DocumentTab tab(std::make_shared<MediaDocument>(QUrl::fromLocalFile(m_folder.path())), std::nullopt);
    // Set before ContentView is built, since the live address decides which reader it makes: the
    // web page's host and not the card.
    tab.viewModel()->setLiveURL(server.url(QStringLiteral("/live")));
    ContentView view(&tab);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *page = qobject_cast<HTMLTabHost *>(view.reader());
    ASSERT_NE(page, nullptr) << "the card showed in place of the live page";
    ASSERT_NE(page->progressBar(), nullptr);
    // Waits for the full load, after which the progress bar must be hidden.
    ASSERT_TRUE(waitUntil([&] { return tab.viewModel()->state()->webLoadProgress() == 1.0; }));
    EXPECT_FALSE(page->progressBar()->isVisible());
    // Its bar switches area capture too.
    auto *bar = qobject_cast<MediaToolbar *>(page->mediaToolbar());
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar->areaSelectionButton(), Qt::LeftButton);
    EXPECT_EQ(tab.viewModel()->state()->editorMode(), EditorMode::snapshot);
    ASSERT_NE(view.snapshotOverlay(), nullptr);
    // An overlay is there, but not the media one: a live page is captured as a web page, even
    // though the item is a media item.
    EXPECT_EQ(qobject_cast<MediaSnapshotOverlayView *>(view.snapshotOverlay()), nullptr);
    QTest::mouseClick(bar->areaSelectionButton(), Qt::LeftButton);
    EXPECT_EQ(tab.viewModel()->state()->editorMode(), EditorMode::viewer);
    EXPECT_EQ(view.snapshotOverlay(), nullptr);
}

// One folder's metadata and which parts of the card it should produce. A false openInBrowser
// expects the address as plain text.
struct CardCase
{
    const char *name;
    QByteArray metadata;
    bool author;
    bool description;
    bool openInBrowser;
};

class EmbedCardTest : public MediaTabTest, public ::testing::WithParamInterface<CardCase>
{
};

TEST_P(EmbedCardTest, ShowsWhatTheItemHas)
{
    openMedia({GetParam().metadata});
    ASSERT_NE(m_card->card(), nullptr);
    EXPECT_EQ(m_card->embedView(), nullptr);
    EXPECT_LE(m_card->card()->width(), EmbedCardView::kMaxCardWidth);
    ASSERT_NE(label(QStringLiteral("title")), nullptr);
    EXPECT_TRUE(label(QStringLiteral("title"))->font().bold());
    // An empty author leaves the label out altogether, so the comparison is on whether the label
    // exists and not on its text.
    EXPECT_EQ(label(QStringLiteral("author")) != nullptr, GetParam().author);
    EXPECT_EQ(label(QStringLiteral("description")) != nullptr, GetParam().description);
    // Long text is cut by height: six lines of the label's own font at most, however many the
    // metadata has.
    if (QLabel *description = label(QStringLiteral("description")))
        EXPECT_LE(description->height(), QFontMetrics(description->font()).lineSpacing() * 6);
    QLabel *open = label(QStringLiteral("openInBrowser"));
    EXPECT_EQ(open != nullptr, GetParam().openInBrowser);
    // The card shows either the link or the plain address, never both and never neither.
    EXPECT_EQ(label(QStringLiteral("sourceAddress")) != nullptr, !GetParam().openInBrowser);
    if (open) {
        // The link text passed here is not an address, so the host checked below must come from
        // the item's metadata.
        emit open->linkActivated(QStringLiteral("open"));
        ASSERT_EQ(m_opened.size(), 1u);
        EXPECT_EQ(m_opened.front().host(), QStringLiteral("example.com"));
    }
}

// Built through QJsonObject so that the line feeds in the description are escaped correctly. The
// source is plain http, which must give a link just as https does.
QByteArray twentyLines()
{
    QStringList lines;
    for (int i = 1; i <= 20; ++i)
        lines << QStringLiteral("Line %1 of the description").arg(i);
    return QJsonDocument(QJsonObject{{QStringLiteral("title"), QStringLiteral("Long")},
                                     {QStringLiteral("author"), QStringLiteral("Someone")},
                                     {QStringLiteral("sourceURL"), QStringLiteral("http://example.com/a")},
                                     {QStringLiteral("description"), lines.join(QLatin1Char('\n'))}})
        .toJson();
}

// The ftp case has an author but an empty description, which counts the same as a missing one, and
// its address is shown as text because it is neither http nor https.
INSTANTIATE_TEST_SUITE_P(
    Cards, EmbedCardTest,
    ::testing::Values(CardCase{"EmptyAuthorNoDescription", kCardMetadata, false, false, true},
                      CardCase{"TwentyLineDescriptionShowsSix", twentyLines(), true, true, true},
                      CardCase{"FtpSourceIsText",
                               R"({"title":"T","author":"A","description":"","sourceURL":"ftp://example.com/f"})",
                               true, false, false}),
    [](const ::testing::TestParamInfo<CardCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk

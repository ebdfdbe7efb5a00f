// The PDF view of a PDF tab on the offscreen platform over real PDFs: the
// update steps and write-backs between view and model, the find match
// rule, tiles and their cache, the coordinator's event handling, the
// go-to-page and link-scheme rules, and unlocking a locked PDF.
#include "ViewerTestSupport.h"
#include "support/TempHome.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/PageImageCache.h"
#include "viewer/PageOrganizeViewModel.h"
#include "viewer/ThumbnailCache.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/views/PDFTileRenderer.h"
#include "viewer/views/PDFViewCoordinator.h"
#include "viewer/views/PDFTabHost.h"
#include "viewer/views/PresentationView.h"
#include "viewer/views/VeskloreView.h"

#include <QApplication>
#include <QDialog>
#include <QCoro/QCoroTask>
#include <QKeyEvent>
#include <QCursor>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <map>

#include <algorithm>
#include <cmath>


namespace vesk {
namespace pdf_view_test_suite {

// Fires its callback only when the test says; records the interval.
struct ManualTimerLog
{
    std::vector<int> starts;
    int cancels = 0;
    std::function<void()> pending;
};

class ManualTimer final : public CoordinatorTimer
{
public:
    explicit ManualTimer(std::shared_ptr<ManualTimerLog> log) : m_log(std::move(log)) {}
    void start(int ms, std::function<void()> callback) override
    {
        m_log->starts.push_back(ms);
        m_log->pending = std::move(callback);
    }
    void cancel() override
    {
        if (m_log->pending)
            ++m_log->cancels;
        m_log->pending = {};
    }
    bool isActive() const override { return bool(m_log->pending); }

private:
    std::shared_ptr<ManualTimerLog> m_log;
};

// Timers on a clock the test moves: every timer started is due at its own
// time, and advanceTo() runs the due ones in time order.
class TestClock
{
public:
    struct Entry
    {
        int due = 0;
        std::function<void()> callback;
        bool active = false;
    };
    int now = 0;
    std::vector<std::shared_ptr<Entry>> entries;
    void advanceTo(int ms)
    {
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto &e : entries)
                if (e->active && e->due <= ms && (!next || e->due < next->due))
                    next = e;
            if (!next)
                break;
            now = next->due;
            next->active = false;
            auto callback = std::move(next->callback);
            callback();
        }
        now = ms;
    }
};

class ClockTimer final : public CoordinatorTimer
{
public:
    explicit ClockTimer(std::shared_ptr<TestClock> clock) : m_clock(std::move(clock))
    {
        m_clock->entries.push_back(m_entry);
    }
    void start(int ms, std::function<void()> callback) override
    {
        *m_entry = TestClock::Entry{m_clock->now + ms, std::move(callback), true};
    }
    void cancel() override { m_entry->active = false; }
    bool isActive() const override { return m_entry->active; }

private:
    std::shared_ptr<TestClock> m_clock;
    std::shared_ptr<TestClock::Entry> m_entry = std::make_shared<TestClock::Entry>();
};

class PDFViewTest : public test::ViewerFixture
{
protected:
    void open(int pages, const QStringList &lines = {})
    {
        openFile(test::writeTextPDF(path("doc.pdf"), pages, lines));
    }
    void openFile(const QString &file)
    {
        m_document = test::readDocument(file);
        m_model = m_document->documentViewModel();
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_other = new QLineEdit(m_window.get());
        layout->addWidget(m_other);
        m_host = new PDFTabHost(m_model, m_window.get());
        layout->addWidget(m_host);
        m_window->resize(800, 600);
        m_window->show();
        m_view = m_host->view();
        m_hooks = std::make_shared<RecordingCoordinatorHooks>();
        m_host->coordinator()->setHooks(m_hooks);
        m_timers = std::make_shared<ManualTimerLog>();
        m_host->coordinator()->setTimerFactory([log = m_timers] { return std::make_unique<ManualTimer>(log); });
        // The queued auto-scale step and the worker's page boxes.
        QTRY_VERIFY(m_view->pageSizesLoaded());
        QCoreApplication::processEvents();
    }
    // Scrolls the way the reader does, the page's top to the view's top.
    void scrollToPage(int page)
    {
        QScrollBar *bar = m_view->verticalScrollBar();
        bar->setValue(bar->value() + int(m_view->pageRectInViewport(page).top()) - VeskloreView::pageGap);
    }
    void find(const QString &query)
    {
        QCoro::Task<void> running = m_model->viewer()->search(query);
        QCoro::waitFor(running);
    }
    void releaseMouseInView()
    {
        const QPoint at = m_view->viewport()->rect().center();
        QMouseEvent up(QEvent::MouseButtonRelease, at, m_view->viewport()->mapToGlobal(at), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &up);
    }
    void pressKey(QWidget *target, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }
    [[nodiscard]] pdf::PDFSelection firstWordsOfPage(int page) const
    {
        return m_view->document()->page(page)->selection(0, 6);
    }

    std::unique_ptr<VeskloreDocument> m_document;
    DocumentViewModel *m_model = nullptr;
    std::unique_ptr<QWidget> m_window;
    QLineEdit *m_other = nullptr;
    PDFTabHost *m_host = nullptr;
    VeskloreView *m_view = nullptr;
    std::shared_ptr<RecordingCoordinatorHooks> m_hooks;
    std::shared_ptr<ManualTimerLog> m_timers;
};

// --- Update steps and write-backs ------------------------------------------------

TEST_F(PDFViewTest, AutomaticScaleFitsTheWidthAndIsCopiedIntoTheModel)
{
    open(3);
    EXPECT_TRUE(m_view->autoScales());
    const double expected = (m_view->viewport()->width() - 2.0 * VeskloreView::pageGap) / 612.0;
    EXPECT_NEAR(m_view->scaleFactor(), expected, 1e-6);
    EXPECT_DOUBLE_EQ(m_model->state()->zoomLevel(), m_view->scaleFactor());
}

TEST_F(PDFViewTest, AZoomWithinAThousandthIsNotPushedButTwoThousandthsAre)
{
    open(3);
    const double scale = m_view->scaleFactor();
    m_model->state()->setZoomLevel(scale + 0.0005);
    EXPECT_DOUBLE_EQ(m_view->scaleFactor(), scale);
    EXPECT_TRUE(m_view->autoScales());
    m_model->state()->setZoomLevel(scale + 0.002);
    EXPECT_DOUBLE_EQ(m_view->scaleFactor(), scale + 0.002);
    EXPECT_FALSE(m_view->autoScales());
}

TEST_F(PDFViewTest, ScrollingAndZoomingInTheViewAreWrittenBack)
{
    open(6);
    scrollToPage(3);
    EXPECT_EQ(m_view->currentPageIndex(), 3);
    EXPECT_EQ(m_model->state()->currentPageIndex(), 3);
    m_view->setScaleFactor(1.5);
    EXPECT_DOUBLE_EQ(m_model->state()->zoomLevel(), 1.5);
    // A page past the end leaves the view where it is.
    m_model->state()->setCurrentPageIndex(40);
    EXPECT_EQ(m_view->currentPageIndex(), 3);
}

TEST_F(PDFViewTest, ADisplayModeChangeReachesTheViewAndTwoUpFitsTwoPages)
{
    open(4);
    m_model->state()->setDisplayMode(PDFDisplayMode::twoUpContinuous);
    EXPECT_EQ(m_view->displayMode(), PDFDisplayMode::twoUpContinuous);
    const QRectF left = m_view->pageRectInViewport(0), right = m_view->pageRectInViewport(1);
    EXPECT_DOUBLE_EQ(left.top(), right.top());
    EXPECT_LT(left.right(), right.left());
    EXPECT_LE(right.right(), m_view->viewport()->width());
}

// Zoom to Fit reaches the view as a request; the view answers it with the
// zoom at which the whole current page fits its viewport, once per request.
TEST_F(PDFViewTest, AZoomToFitRequestFitsTheWholePageInTheView)
{
    open(3);
    m_model->viewer()->setZoomLevel(3.0);
    const QSizeF room(m_view->viewport()->width() - 2.0 * VeskloreView::pageGap,
                      m_view->viewport()->height() - 2.0 * VeskloreView::pageGap);
    const double expected = std::min(room.width() / 612.0, room.height() / 792.0);
    m_model->handleAction(DocumentAction::zoomToFit);
    EXPECT_NEAR(m_model->state()->zoomLevel(), expected, 1e-9);
    EXPECT_NEAR(m_view->scaleFactor(), expected, 1e-9);
    // A later zoom is left alone until the next request.
    m_model->viewer()->setZoomLevel(2.0);
    EXPECT_DOUBLE_EQ(m_view->scaleFactor(), 2.0);
    m_model->handleAction(DocumentAction::zoomToFit);
    EXPECT_NEAR(m_view->scaleFactor(), expected, 1e-9);
}

// The find match is scrolled to when it changes, not on every update: a
// reader who scrolls away from it stays away.
TEST_F(PDFViewTest, ScrollingAwayFromAFindMatchStaysAwayAndNextMatchMoves)
{
    open(8, {QStringLiteral("needle")});
    find(QStringLiteral("needle"));
    ASSERT_EQ(m_model->viewer()->searchResults().size(), 8);
    ASSERT_TRUE(m_view->currentSelection());
    EXPECT_EQ(m_view->currentSelection()->firstPage(), 0);

    scrollToPage(5);
    EXPECT_EQ(m_model->state()->currentPageIndex(), 5);
    m_model->state()->setZoomLevel(m_view->scaleFactor() * 1.2);
    EXPECT_EQ(m_view->currentPageIndex(), 5);

    m_model->viewer()->nextSearchResult();
    ASSERT_TRUE(m_view->currentSelection());
    EXPECT_EQ(m_view->currentSelection()->firstPage(), 1);
    EXPECT_EQ(m_view->currentPageIndex(), 1);
}

// F3 and Shift+F3 step through the matches wherever the focus is in the
// window while the PDF tab is shown.
TEST_F(PDFViewTest, F3AndShiftF3StepThroughTheMatchesWithTheFocusInAField)
{
    open(5, {QStringLiteral("needle")});
    find(QStringLiteral("needle"));
    ASSERT_EQ(m_model->viewer()->searchResults().size(), 5);
    QApplication::setActiveWindow(m_window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    m_other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_other->hasFocus(); }));
    ASSERT_EQ(m_view->currentSelection()->firstPage(), 0);
    QTest::keyClick(m_other, Qt::Key_F3);
    ASSERT_TRUE(m_view->currentSelection());
    EXPECT_EQ(m_view->currentSelection()->firstPage(), 1);
    QTest::keyClick(m_other, Qt::Key_F3);
    EXPECT_EQ(m_view->currentSelection()->firstPage(), 2);
    QTest::keyClick(m_other, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(m_view->currentSelection()->firstPage(), 1);
    EXPECT_TRUE(m_other->text().isEmpty());

    // The same with the focus in the page.
    m_view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_view->hasViewFocus(); }));
    QTest::keyClick(m_view->viewport(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(m_view->currentSelection()->firstPage(), 0);
}

// --- Tiles -----------------------------------------------------------------------

TEST_F(PDFViewTest, TilesRenderAtTheScaleTimesTheDevicePixelRatio)
{
    open(2);
    m_view->viewport()->repaint();
    const double ds = m_view->scaleFactor() * m_view->devicePixelRatioF();
    const PDFTileKey key{0, PDFTileRenderer::scaleKeyFor(ds), 0, 0};
    QTRY_VERIFY(m_view->renderer()->contains(key));
    const auto image = m_view->renderer()->tile(key);
    ASSERT_TRUE(image && !image->isNull());
    EXPECT_EQ(image->width(), PDFTileRenderer::tileSize);
    // The last column holds what is left of the page's width.
    const int pageWidthPx = int(612 * ds);
    const int lastColumn = (pageWidthPx - 1) / PDFTileRenderer::tileSize;
    const PDFTileKey edge{0, key.scaleKey, lastColumn, 0};
    QTRY_VERIFY(m_view->renderer()->contains(edge));
    EXPECT_NEAR(m_view->renderer()->tile(edge)->width(), pageWidthPx - lastColumn * PDFTileRenderer::tileSize, 1);
}

// What the reader sees over a stretch of a page: the mean colour of the
// viewport's pixels there, as painted now.
QColor meanColourOnScreen(VeskloreView *view, int page, const QRectF &pageRect)
{
    const QPointF a = view->viewportPointFromPage(page, pageRect.topLeft());
    const QPointF b = view->viewportPointFromPage(page, pageRect.bottomRight());
    const QRect area = QRectF(a, b).normalized().toAlignedRect().intersected(view->viewport()->rect());
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double dpr = shot.devicePixelRatio();
    double r = 0, g = 0, b2 = 0;
    int n = 0;
    for (int y = int(area.top() * dpr); y < int(area.bottom() * dpr); ++y)
        for (int x = int(area.left() * dpr); x < int(area.right() * dpr); ++x) {
            const QColor c = shot.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b2 += c.blue();
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b2 / n)) : QColor();
}

// A mark made, recoloured or removed shows on the page at once, drawn from
// the edited document; the tiles of other pages are left as they were.
TEST_F(PDFViewTest, AMarkMadeRecolouredAndRemovedChangesThePixelsOfItsPageAtOnce)
{
    open(3, {QStringLiteral("a line of text to mark")});
    m_view->viewport()->repaint();
    const pdf::PDFSelection words = m_view->document()->page(0)->selection(7, 22);
    ASSERT_FALSE(words.isEmpty());
    const QRectF marked = words.bounds(0);
    auto redness = [&] {
        const QColor c = meanColourOnScreen(m_view, 0, marked);
        return c.red() - c.blue();
    };
    // The page as it is, its tiles all drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->renderer()->pendingCount() == 0 && m_view->missingTilesAtLastPaint() == 0; }));
    EXPECT_LT(std::abs(redness()), 12);
    // A tile of another page, cached before the edit.
    const PDFTileKey other{2, PDFTileRenderer::scaleKeyFor(m_view->deviceScale()), 0, 0};
    m_view->renderer()->request(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->renderer()->contains(other); }));
    const qint64 otherImage = m_view->renderer()->tile(other)->cacheKey();

    m_model->annotation()->setStrokeColor(QColor(230, 20, 20));
    m_model->annotation()->addHighlight(words);
    ASSERT_TRUE(QTest::qWaitFor([&] { return redness() > 40; }));
    const auto made = m_view->document()->page(0)->annotations();
    ASSERT_EQ(made.size(), 1u);

    m_model->annotation()->updateColor(made.front(), QColor(20, 20, 230));
    ASSERT_TRUE(QTest::qWaitFor([&] { return redness() < -40; }));

    m_model->annotation()->deleteAnnotation(m_view->document()->page(0)->annotations().front());
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(redness()) < 12; }));

    EXPECT_FALSE(m_view->renderer()->isStale(other));
    EXPECT_EQ(m_view->renderer()->tile(other)->cacheKey(), otherImage);
}

// Every cached scale of an edited page is drawn again, not only the one on
// screen: zooming back shows the mark too, never the page before it.
TEST_F(PDFViewTest, AnEditRedrawsTheEditedPagesTilesAtEveryCachedScale)
{
    open(2, {QStringLiteral("text under a mark")});
    const int shown = PDFTileRenderer::scaleKeyFor(m_view->deviceScale());
    const int earlier = PDFTileRenderer::scaleKeyFor(m_view->deviceScale() * 0.5);
    const PDFTileKey now{0, shown, 0, 0}, before{0, earlier, 0, 0};
    m_view->renderer()->request(now);
    m_view->renderer()->request(before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->renderer()->contains(now) && m_view->renderer()->contains(before); }));
    const qint64 oldNow = m_view->renderer()->tile(now)->cacheKey();
    const qint64 oldBefore = m_view->renderer()->tile(before)->cacheKey();

    m_model->annotation()->addHighlight(m_view->document()->page(0)->selection(0, 6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->renderer()->pendingCount() == 0; }));
    EXPECT_FALSE(m_view->renderer()->isStale(now));
    EXPECT_FALSE(m_view->renderer()->isStale(before));
    EXPECT_NE(m_view->renderer()->tile(now)->cacheKey(), oldNow);
    EXPECT_NE(m_view->renderer()->tile(before)->cacheKey(), oldBefore);
}

// An edit repaints its page once its new tiles have all landed: only the
// page's area, never a frame with some of its tiles new and some old, the
// mark in the pixels and the other page's tiles as they were. At ratio 2
// the page has more tiles than an ordinary job takes, and one worker would
// finish such jobs one after another.
struct EditRepaintCase
{
    const char *name;
    double ratio;
};

class EditRepaint : public ::testing::TestWithParam<EditRepaintCase>
{
};

class PaintRegions final : public QObject
{
public:
    std::vector<QRegion> regions;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

TEST_P(EditRepaint, PaintsOnlyItsPageOnceAllItsNewTilesHaveLanded)
{
    const double ratio = GetParam().ratio;
    test::TempHome home;
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF({{pdf::test::textPage({QStringLiteral("A page to mark")}),
                                                                pdf::test::textPage({QStringLiteral("A page left")})}}));
    VeskloreView view;
    view.setDevicePixelRatioOverride(ratio);
    view.resize(700, 1100);
    view.setScaleFactor(1.0);
    view.show();
    view.setDocument(doc);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.renderer()->pool()->setMaxThreadCount(1);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        view.viewport()->repaint();
        return view.pageSizesLoaded() && view.missingTilesAtLastPaint() == 0 && view.renderer()->pendingCount() == 0;
    }, 30000));
    const QRect inView = view.viewport()->rect();
    const QRect page = view.pageRectInViewport(0).toAlignedRect() & inView;
    ASSERT_TRUE(view.pageRectInViewport(1).intersects(QRectF(inView)));
    const PDFTileKey other{1, PDFTileRenderer::scaleKeyFor(view.deviceScale()), 0, 0};
    ASSERT_TRUE(view.renderer()->contains(other));
    const qint64 otherImage = view.renderer()->tile(other)->cacheKey();

    pdf::PDFAnnotation mark;
    mark.type = QStringLiteral("Square");
    mark.bounds = QRectF(100, 450, 300, 150);
    mark.color = QColor(220, 0, 0);
    mark.interiorColor = QColor(220, 0, 0);
    (void)doc->page(0)->addAnnotation(mark);
    std::vector<int> landedAt; // the paint count as each of the page's new tiles lands
    QObject::connect(view.renderer(), &PDFTileRenderer::tileReady, &view, [&](const PDFTileKey &key) {
        if (key.page == 0)
            landedAt.push_back(view.paintCount());
    });
    PaintRegions paints;
    view.viewport()->installEventFilter(&paints);
    view.redrawPages({0});
    // Events handled as they come, as the application's loop does: a wait
    // that sleeps in between would let every job land before it looks.
    QTimer wake;
    wake.start(50);
    const QDeadlineTimer deadline(30000);
    while (!(view.renderer()->pendingCount() == 0 && !landedAt.empty() && view.paintCount() > landedAt.back())
           && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    view.viewport()->removeEventFilter(&paints);
    ASSERT_FALSE(deadline.hasExpired());

    const int shownTiles = int(std::ceil(612 * ratio / PDFTileRenderer::tileSize))
                           * int(std::ceil(792 * ratio / PDFTileRenderer::tileSize));
    EXPECT_GE(int(landedAt.size()), shownTiles);
    EXPECT_EQ(std::count(landedAt.begin(), landedAt.end(), landedAt.front()), std::ptrdiff_t(landedAt.size()));
    ASSERT_FALSE(paints.regions.empty());
    for (const QRegion &region : paints.regions)
        EXPECT_TRUE((region - QRegion(page)).isEmpty()) << region.boundingRect().height() << " rows painted";
    const QColor marked = meanColourOnScreen(&view, 0, mark.bounds.adjusted(10, 10, -10, -10));
    EXPECT_GT(marked.red() - marked.blue(), 150) << qPrintable(marked.name());
    EXPECT_FALSE(view.renderer()->isStale(other));
    EXPECT_EQ(view.renderer()->tile(other)->cacheKey(), otherImage);
}

INSTANTIATE_TEST_SUITE_P(Ratios, EditRepaint,
                         ::testing::Values(EditRepaintCase{"Ratio1", 1}, EditRepaintCase{"Ratio2", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// What a reader sees of a page, painted the way a screen of the ratio
// paints it: paper, a black figure, the page's last row, the shadow below
// it and the background beside it; dark content inverts the page and
// nothing else. A paint region of several rectangles (part of the view
// covered) takes other fill paths than one rectangle and shows the same.
struct PagePixelsCase
{
    const char *name;
    double ratio;
    bool dark;
    bool pieces;
};

class PagePixels : public ::testing::TestWithParam<PagePixelsCase>
{
};

TEST_P(PagePixels, ShowPaperFigureShadowAndBackground)
{
    const PagePixelsCase c = GetParam();
    test::TempHome home;
    pdf::test::TestPage first = pdf::test::textPage({QStringLiteral("A line of text above a figure")});
    first.extraContent = "0 0 0 rg 72 300 200 100 re f\n";
    auto doc = pdf::PDFDocument::fromData(
        pdf::test::buildPDF({{first, pdf::test::textPage({QStringLiteral("The next page")})}}));
    VeskloreView view;
    view.setDevicePixelRatioOverride(c.ratio);
    view.setDarkContent(c.dark);
    view.resize(600, 900);
    view.show();
    view.setDocument(doc);
    QImage frame(view.viewport()->size() * c.ratio, QImage::Format_RGB32);
    frame.setDevicePixelRatio(c.ratio);
    const QRect all = view.viewport()->rect();
    // A corner of the background left out: three rectangles.
    const QRegion region = c.pieces ? QRegion(all) - QRegion(all.right() - 3, 0, 4, 4) : QRegion(all);
    ASSERT_GT(region.rectCount(), c.pieces ? 1 : 0);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        frame.fill(Qt::magenta);
        view.viewport()->render(&frame, QPoint(), region, QWidget::RenderFlags());
        return view.pageSizesLoaded() && view.missingTilesAtLastPaint() == 0 && view.renderer()->pendingCount() == 0;
    }, 30000));

    const double dpr = c.ratio;
    auto at = [&](QPointF viewportPoint) {
        return frame.pixelColor(int(viewportPoint.x() * dpr), int(viewportPoint.y() * dpr));
    };
    auto onPage = [&](QPointF pagePoint) { return at(view.viewportPointFromPage(0, pagePoint)); };
    const QColor paper = c.dark ? QColor(0, 0, 0) : QColor(255, 255, 255);
    const QColor ink = c.dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    EXPECT_EQ(onPage({500, 50}).name(), paper.name());
    EXPECT_EQ(onPage({520, 740}).name(), paper.name());
    EXPECT_EQ(onPage({170, 350}).name(), ink.name());

    const QRectF page = view.pageRectInViewport(0);
    ASSERT_GT(page.bottom() + 12, 0);
    ASSERT_LT(page.bottom() + 12, all.height());
    // The last whole device row of the page is paper, not background.
    const int lastRow = int(std::floor(std::round(page.top() * dpr) + page.height() * dpr)) - 1;
    EXPECT_EQ(frame.pixelColor(int(page.center().x() * dpr), lastRow).name(), paper.name());

    const QColor background = view.palette().color(QPalette::Base).darker(104).toRgb();
    EXPECT_EQ(at({3, page.center().y()}).name(), background.name());
    EXPECT_EQ(at({page.center().x(), page.bottom() + 8}).name(), background.name());
    // Every shadow frame just below the page, the widest alone further down.
    const QColor under = at({page.center().x(), page.bottom() + 0.6});
    const QColor further = at({page.center().x(), page.bottom() + 3.6});
    EXPECT_LE(under.red(), background.red() - 30) << qPrintable(under.name());
    EXPECT_LT(under.red(), further.red());
    EXPECT_LT(further.red(), background.red());
    EXPECT_GT(further.red(), background.red() - 12);
}

INSTANTIATE_TEST_SUITE_P(RatiosAndAppearances, PagePixels,
                         ::testing::Values(PagePixelsCase{"Ratio1Light", 1, false, false},
                                           PagePixelsCase{"Ratio1Dark", 1, true, false},
                                           PagePixelsCase{"Ratio2Light", 2, false, false},
                                           PagePixelsCase{"Ratio2Dark", 2, true, false},
                                           PagePixelsCase{"Ratio1LightInPieces", 1, false, true},
                                           PagePixelsCase{"Ratio2LightInPieces", 2, false, true},
                                           PagePixelsCase{"Ratio2DarkInPieces", 2, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A paint of part of the view (a scroll's strip, a finished tile's page)
// changes the pixels of that part only, and they are the pixels a whole
// paint gives there, whether the part is one rectangle or several, light
// or dark.
struct PartPaintCase
{
    const char *name;
    double ratio;
    bool dark;
};

class PartPaint : public ::testing::TestWithParam<PartPaintCase>
{
};

TEST_P(PartPaint, ChangesOnlyItsPartAndPaintsItAsAWholePaintDoes)
{
    const double ratio = GetParam().ratio;
    test::TempHome home;
    pdf::test::TestPage first = pdf::test::textPage({QStringLiteral("Text across the first tiles of the page")});
    first.extraContent = "0.2 0.4 0.8 rg 72 120 220 160 re f 0 0 0 RG 0.7 w 30 30 m 580 700 l S\n";
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF({{first, first}}));
    VeskloreView view;
    view.setDevicePixelRatioOverride(ratio);
    view.setDarkContent(GetParam().dark);
    view.resize(640, 700);
    view.show();
    view.setDocument(doc);
    auto paint = [&](const QRegion &region) {
        QImage frame(view.viewport()->size() * ratio, QImage::Format_RGB32);
        frame.setDevicePixelRatio(ratio);
        frame.fill(Qt::magenta);
        // The region where it lies in the view, not moved to the corner.
        view.viewport()->render(&frame, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
        return frame;
    };
    QImage whole;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        whole = paint(QRegion(view.viewport()->rect()));
        return view.pageSizesLoaded() && view.missingTilesAtLastPaint() == 0 && view.renderer()->pendingCount() == 0;
    }, 30000));
    // Odd logical edges, so the part cuts tiles and, at ratio 2, ends on
    // odd device pixels of them.
    const QRect part(37, 61, 301, 433);
    const QRegion pieces = QRegion(part) + QRegion(QRect(400, 300, 120, 90));
    for (const QRegion &region : {QRegion(part), pieces}) {
        const QImage frame = paint(region);
        int wrong = 0, outside = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const bool inside = region.contains(QPoint(int(x / ratio), int(y / ratio)));
                if (inside && frame.pixel(x, y) != whole.pixel(x, y))
                    ++wrong;
                if (!inside && frame.pixel(x, y) != QColor(Qt::magenta).rgb())
                    ++outside;
            }
        EXPECT_EQ(wrong, 0) << region.rectCount() << " rectangles";
        EXPECT_EQ(outside, 0) << region.rectCount() << " rectangles";
    }
}

INSTANTIATE_TEST_SUITE_P(Ratios, PartPaint,
                         ::testing::Values(PartPaintCase{"Ratio1Light", 1, false}, PartPaintCase{"Ratio1Dark", 1, true},
                                           PartPaintCase{"Ratio2Light", 2, false}, PartPaintCase{"Ratio2Dark", 2, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A scroll repaints only the strip it uncovers; the tiles still queued for
// a page that stays in view but lies outside that strip must not be
// dropped, or that page keeps its blank paper.
TEST(PDFViewScrollTest, AStripPaintKeepsTheQueuedTilesOfPagesStillInView)
{
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF(
        {{pdf::test::textPage({QStringLiteral("First page")}), pdf::test::textPage({QStringLiteral("Second page")}),
          pdf::test::textPage({QStringLiteral("Third page")})}}));
    VeskloreView view;
    view.resize(800, 600);
    view.setDocument(doc);
    QTRY_VERIFY(view.pageSizesLoaded());
    // One worker, held, so every tile stays queued through the scroll.
    view.renderer()->pool()->setMaxThreadCount(1);
    QSemaphore hold;
    view.renderer()->pool()->start([&hold] { hold.acquire(); }, 10);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QScrollBar *bar = view.verticalScrollBar();
    // The first page's foot at the middle of the view, the second below.
    bar->setValue(bar->value() + int(view.pageRectInViewport(0).bottom()) - 300);
    view.viewport()->repaint();
    ASSERT_GT(view.renderer()->pendingCount(), 0);
    // 40 pixels down: the uncovered strip shows the second page only.
    const int before = view.paintCount();
    bar->setValue(bar->value() + 40);
    QTRY_VERIFY(view.paintCount() > before);
    ASSERT_TRUE(view.pageRectInViewport(0).intersects(QRectF(view.viewport()->rect())));
    hold.release();
    QTRY_VERIFY(view.renderer()->pendingCount() == 0);
    QImage frame(view.viewport()->size(), QImage::Format_RGB32);
    view.viewport()->render(&frame);
    EXPECT_EQ(view.missingTilesAtLastPaint(), 0);
}

TEST(PDFTileRendererTest, ATwiceAsDenseScaleGivesTwiceThePixels)
{
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF({{pdf::test::textPage({QStringLiteral("Dense")})}}));
    PDFTileRenderer renderer;
    renderer.setDocument(doc);
    // A 100 x 100 point corner at 1x is 100 px; at 2x the same area is a full tile.
    const PDFTileKey at1{0, PDFTileRenderer::scaleKeyFor(1.0), 2, 0};
    const PDFTileKey at2{0, PDFTileRenderer::scaleKeyFor(2.0), 2, 0};
    renderer.request(at1);
    renderer.request(at2);
    QTRY_VERIFY(renderer.contains(at1) && renderer.contains(at2));
    EXPECT_EQ(renderer.tile(at1)->width(), 612 - 2 * 256);
    EXPECT_EQ(renderer.tile(at2)->width(), 256);
}

// Tiles asked for together are rendered as one area and cut apart. They
// hold the page's own pixels, as one render of the whole page draws them
// (tiles rendered one by one differ from it on the tile seams, where a
// path's edges are clipped), and have the sizes tiles rendered alone have,
// at fractional scales, on the page's edges and on turned pages.
struct TogetherCase
{
    const char *name;
    double scale;
    int rotate;
    // 0 where the area is the whole page. An area ending inside the page
    // clips the stroke there, which moves its anti-aliasing by a few
    // levels; a cut one pixel off would differ by far more on every glyph.
    int allowedDifference;
};

class PDFTilesTogetherTest : public ::testing::TestWithParam<TogetherCase>
{
protected:
    static constexpr int seamDifference = 24; // a stroke clipped inside the page
};

TEST_P(PDFTilesTogetherTest, TilesRenderedTogetherHoldThePagesOwnPixels)
{
    pdf::test::TestPage page;
    page.rotate = GetParam().rotate;
    for (int line = 0; line < 40; ++line)
        page.texts.push_back(pdf::test::TestText{QPointF(40, 770 - line * 18.5),
                                                 QStringLiteral("%1 Tiles cut from one area keep their pixels.").arg(line), 11});
    page.extraContent = "0.2 0.4 0.8 rg 72 120 220 160 re f 0 0 0 RG 0.7 w 30 30 m 580 700 l S\n";
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF({{page}}));
    const int key = PDFTileRenderer::scaleKeyFor(GetParam().scale);
    const bool turned = GetParam().rotate % 180 != 0;
    const double scale = PDFTileRenderer::deviceScaleOf(key);
    const int columns = int(std::ceil((turned ? 792 : 612) * scale / PDFTileRenderer::tileSize));
    const int rows = int(std::ceil((turned ? 612 : 792) * scale / PDFTileRenderer::tileSize));
    // As many whole rows as one area holds.
    std::vector<PDFTileKey> keys;
    for (int row = 0; row < rows && int(keys.size()) + columns <= PDFTileRenderer::tilesPerJob; ++row)
        for (int column = 0; column < columns; ++column)
            keys.push_back(PDFTileKey{0, key, column, row});
    ASSERT_GE(keys.size(), 2u);

    pdf::PDFRenderOptions options;
    options.scale = scale;
    const QImage whole = doc->page(0)->render(options).convertToFormat(QImage::Format_RGB32);
    // `first` draws them as its first screen, from the page; `later` from
    // the page's display list, its first screen spent on another scale;
    // `cut` as a first screen the view shows only part of, its last row and
    // column cut through the middle.
    PDFTileRenderer first, later, cut, alone;
    first.setDocument(doc);
    later.setDocument(doc);
    cut.setDocument(doc);
    alone.setDocument(doc);
    later.request(PDFTileKey{0, PDFTileRenderer::scaleKeyFor(0.25), 0, 0});
    QTRY_VERIFY_WITH_TIMEOUT(later.pendingCount() == 0, 20000);
    first.requestTogether(keys);
    later.requestTogether(keys);
    const int lastRow = keys.back().row, lastColumn = keys.back().column;
    const int T = PDFTileRenderer::tileSize;
    const int lastWidth = std::min(T, whole.width() - lastColumn * T), lastHeight = std::min(T, whole.height() - lastRow * T);
    const QRect shown(0, 0, lastColumn * T + lastWidth / 2, lastRow * T + lastHeight / 2);
    std::map<std::pair<int, int>, QSize> handed; // the tiles' sizes as they first arrive
    QObject::connect(&cut, &PDFTileRenderer::tileReady, [&](const PDFTileKey &k) {
        handed.emplace(std::make_pair(k.column, k.row), cut.tile(k)->size());
    });
    int completed = 0;
    QObject::connect(&cut, &PDFTileRenderer::tileCompleted, [&](const PDFTileKey &) { ++completed; });
    cut.requestTogether(keys, shown);
    for (const PDFTileKey &k : keys)
        alone.request(k);
    // A first screen's tiles get their own pixels just after they arrive.
    auto compact = [&](PDFTileRenderer &renderer) {
        return std::all_of(keys.begin(), keys.end(), [&](const PDFTileKey &k) {
            const QImage *tile = renderer.tilePointer(k);
            return tile && tile->bytesPerLine() == qsizetype(tile->width()) * 4;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(first.pendingCount() == 0 && later.pendingCount() == 0 && alone.pendingCount() == 0
                                 && cut.pendingCount() == 0 && compact(first) && compact(cut),
                             20000);
    for (const PDFTileKey &k : keys) {
      // Handed over cut to what is shown, then whole.
      const QSize full = alone.tile(k)->size();
      const QSize expectedFirst(k.column == lastColumn ? lastWidth / 2 : full.width(),
                                k.row == lastRow ? lastHeight / 2 : full.height());
      EXPECT_EQ(handed[std::make_pair(k.column, k.row)], expectedFirst) << k.column << "," << k.row;
      for (PDFTileRenderer *together : {&first, &later, &cut}) {
        SCOPED_TRACE(together == &first ? "first screen" : together == &cut ? "first screen cut" : "from the display list");
        const auto a = together->tile(k), b = alone.tile(k);
        ASSERT_TRUE(a && b) << k.column << "," << k.row;
        ASSERT_FALSE(a->isNull()) << k.column << "," << k.row;
        EXPECT_EQ(a->size(), b->size()) << k.column << "," << k.row;
        // Its rows in one run, not spread along the area's longer rows: a
        // paint streams through it.
        EXPECT_EQ(a->bytesPerLine(), qsizetype(a->width()) * 4) << k.column << "," << k.row;
        const QImage expected = whole.copy(k.column * PDFTileRenderer::tileSize, k.row * PDFTileRenderer::tileSize,
                                           a->width(), a->height());
        // Pixel by pixel.
        int differing = 0, largest = 0;
        for (int y = 0; y < a->height(); ++y) {
            const auto *got = reinterpret_cast<const QRgb *>(a->constScanLine(y));
            const auto *want = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
            for (int x = 0; x < a->width(); ++x) {
                const int d = std::max({std::abs(qRed(got[x]) - qRed(want[x])), std::abs(qGreen(got[x]) - qGreen(want[x])),
                                        std::abs(qBlue(got[x]) - qBlue(want[x]))});
                differing += d > 0;
                largest = std::max(largest, d);
            }
        }
        // A cut first screen and its cut tiles' row and column are areas
        // ending inside the page.
        const int allowed = together == &cut ? std::max(GetParam().allowedDifference, seamDifference)
                                             : GetParam().allowedDifference;
        if (allowed == 0)
            EXPECT_EQ(differing, 0) << "tile " << k.column << "," << k.row << ", largest difference " << largest;
        EXPECT_LE(largest, allowed) << "tile " << k.column << "," << k.row;
      }
    }
    // Every cut tile that grew said so.
    int grown = 0;
    for (const PDFTileKey &k : keys)
        grown += handed[std::make_pair(k.column, k.row)] != alone.tile(k)->size();
    EXPECT_GT(grown, 0);
    EXPECT_EQ(completed, grown);
}

INSTANTIATE_TEST_SUITE_P(Scales, PDFTilesTogetherTest,
                         ::testing::Values(TogetherCase{"one", 1.0, 0, 0}, TogetherCase{"fitWidth", 2.0382, 0, 24},
                                           TogetherCase{"small", 0.613, 0, 0}, TogetherCase{"turned", 1.4471, 90, 0},
                                           TogetherCase{"upsideDown", 1.1, 180, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// A tile cut from an area stays whole after its renderer and the other
// tiles of its area are gone, and pixel memory given back is not drawn
// into while a tile still shows it.
TEST(PDFTileRendererTest, ATileCutFromAnAreaOutlivesItsRenderer)
{
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF({{pdf::test::textPage({QStringLiteral("Kept")})}}));
    QImage kept, reference;
    {
        PDFTileRenderer renderer;
        renderer.setDocument(doc);
        const int key = PDFTileRenderer::scaleKeyFor(2.0);
        renderer.requestTogether({{0, key, 0, 0}, {0, key, 1, 0}, {0, key, 0, 1}, {0, key, 1, 1}});
        QTRY_COMPARE(renderer.pendingCount(), 0);
        kept = *renderer.tile({0, key, 1, 1});
        reference = kept.copy();
    }
    ASSERT_FALSE(kept.isNull());
    // Another renderer's area may reuse freed pixel memory; the kept tile
    // must not be drawn over.
    PDFTileRenderer other;
    other.setDocument(pdf::PDFDocument::fromData(pdf::test::buildPDF({{pdf::test::textPage({QStringLiteral("Other")})}})));
    const int key = PDFTileRenderer::scaleKeyFor(2.0);
    other.requestTogether({{0, key, 0, 0}, {0, key, 1, 0}, {0, key, 0, 1}, {0, key, 1, 1}});
    QTRY_COMPARE(other.pendingCount(), 0);
    EXPECT_EQ(kept, reference);
}

TEST(PDFTileRendererTest, APageThatCannotRenderGetsAnErrorTileAndTheCacheKeepsItsBudget)
{
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF({{pdf::test::textPage({QStringLiteral("One")})}}));
    PDFTileRenderer renderer;
    renderer.setDocument(doc);
    renderer.setBudgetBytes(3 * 256 * 256 * 4);
    renderer.pool()->setMaxThreadCount(1); // tiles finish in the order asked
    const PDFTileKey missing{7, PDFTileRenderer::scaleKeyFor(1.0), 0, 0};
    renderer.request(missing);
    QTRY_VERIFY(renderer.contains(missing));
    EXPECT_TRUE(renderer.tile(missing)->isNull());
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            renderer.request({0, PDFTileRenderer::scaleKeyFor(2.0), column, row});
    QTRY_COMPARE(renderer.pendingCount(), 0);
    EXPECT_LE(renderer.peakCachedBytes(), renderer.budgetBytes());
    // The tile used last stays; the oldest left first.
    EXPECT_TRUE(renderer.contains({0, PDFTileRenderer::scaleKeyFor(2.0), 2, 2}));
    EXPECT_FALSE(renderer.contains({0, PDFTileRenderer::scaleKeyFor(2.0), 0, 0}));
}

// A tab's tiles and thumbnails in its one image cache, as the PDF view and
// the sidebar fill it: their bytes count against one budget, a thumbnail
// pushes out the tile used least recently, an edit of a page redraws both
// of that page and no other, and a turned page drops every image.
class TabImagesTest : public test::ViewerFixture
{
protected:
    void SetUp() override
    {
        m_document = test::readDocument(test::writeTextPDF(path("doc.pdf"), 2, {QStringLiteral("words to mark")}));
        m_model = m_document->documentViewModel();
        m_pdf = m_document->pdfDocument();
        m_tiles.setImageCache(m_model->pageImages());
        m_tiles.setDocument(m_pdf);
    }

    std::unique_ptr<VeskloreDocument> m_document;
    DocumentViewModel *m_model = nullptr;
    std::shared_ptr<pdf::PDFDocument> m_pdf;
    PDFTileRenderer m_tiles;
};

TEST_F(TabImagesTest, TilesAndThumbnailsShareTheBudgetAndAnEditRedrawsBothOfItsPage)
{
    ThumbnailCache thumbnails(m_model->pageImages());
    thumbnails.setDocument(m_pdf);
    PageImageCache *images = m_model->pageImages();
    const int scale = PDFTileRenderer::scaleKeyFor(1.0);
    const PDFTileKey tile0{0, scale, 0, 0}, tile1{1, scale, 0, 0};
    const ThumbnailKey thumb0{0, 120, 100, false}, thumb1{1, 120, 100, false};
    m_tiles.request(tile0);
    m_tiles.request(tile1);
    thumbnails.request(thumb0);
    thumbnails.request(thumb1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_tiles.pendingCount() == 0 && thumbnails.pendingCount() == 0; }, 10000));
    ASSERT_TRUE(thumbnails.image(thumb0) && thumbnails.image(thumb1));
    ASSERT_TRUE(m_tiles.contains(tile0) && m_tiles.contains(tile1));
    const qint64 tileBytes = PageImageCache::bytesOf(*m_tiles.tile(tile0));
    const qint64 thumbBytes = PageImageCache::bytesOf(*thumbnails.image(thumb0));
    EXPECT_EQ(images->cachedBytes(PageImageKind::tile), 2 * tileBytes);
    EXPECT_EQ(images->cachedBytes(PageImageKind::thumbnail), 2 * thumbBytes);
    EXPECT_EQ(m_tiles.cachedBytes(), thumbnails.cachedBytes());
    EXPECT_EQ(m_tiles.cachedBytes(), 2 * (tileBytes + thumbBytes));

    // The budget full; use in a known order, tile0 least recently.
    m_tiles.setBudgetBytes(m_tiles.cachedBytes());
    (void)m_tiles.tile(tile0);
    (void)thumbnails.image(thumb1);
    (void)thumbnails.image(thumb0);
    (void)m_tiles.tile(tile1);
    const ThumbnailKey large{0, 240, 100, false};
    thumbnails.request(large);
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnails.image(large) != nullptr; }, 10000));
    EXPECT_FALSE(m_tiles.contains(tile0));
    EXPECT_TRUE(m_tiles.contains(tile1));
    EXPECT_TRUE(thumbnails.image(thumb0) && thumbnails.image(thumb1));
    EXPECT_LE(images->cachedBytes(), images->budgetBytes());
    EXPECT_LE(images->peakCachedBytes(), images->budgetBytes());

    m_tiles.setBudgetBytes(PageImageCache::defaultBudgetBytes);
    m_tiles.request(tile0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_tiles.pendingCount() == 0 && m_tiles.contains(tile0); }, 10000));
    const qint64 tile0Before = m_tiles.tile(tile0)->cacheKey(), tile1Before = m_tiles.tile(tile1)->cacheKey();
    const QImage thumb0Before = *thumbnails.image(thumb0);
    const qint64 thumb1Before = thumbnails.image(thumb1)->cacheKey();

    // A mark on page 0, made through the tab's model.
    const auto page = m_pdf->page(0);
    m_model->annotation()->setStrokeColor(QColor(230, 20, 20));
    m_model->annotation()->addHighlight(page->selection(int(page->string().indexOf(QStringLiteral("words"))), 13));
    EXPECT_TRUE(m_tiles.isStale(tile0));
    EXPECT_EQ(thumbnails.image(thumb0), nullptr);
    EXPECT_FALSE(m_tiles.isStale(tile1));
    ASSERT_NE(thumbnails.image(thumb1), nullptr);
    thumbnails.request(thumb0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_tiles.pendingCount() == 0 && thumbnails.image(thumb0); }, 10000));
    EXPECT_FALSE(m_tiles.isStale(tile0));
    EXPECT_NE(m_tiles.tile(tile0)->cacheKey(), tile0Before);
    EXPECT_NE(*thumbnails.image(thumb0), thumb0Before);
    EXPECT_EQ(m_tiles.tile(tile1)->cacheKey(), tile1Before);
    EXPECT_EQ(thumbnails.image(thumb1)->cacheKey(), thumb1Before);

    // A turned page: every image of the document goes, of both kinds.
    PageOrganizeViewModel organizer(m_model);
    organizer.rotatePage(1, 90);
    EXPECT_FALSE(m_tiles.contains(tile0));
    EXPECT_FALSE(m_tiles.contains(tile1));
    EXPECT_EQ(thumbnails.image(thumb1), nullptr);
    EXPECT_EQ(thumbnails.cachedCount(), 0);
    EXPECT_EQ(images->cachedBytes(), 0);
}

TEST(PDFTileRendererTest, RequestsForPagesThatLeftTheViewAreCancelled)
{
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF(
        {{pdf::test::textPage({QStringLiteral("A")}), pdf::test::textPage({QStringLiteral("B")})}}));
    PDFTileRenderer renderer;
    renderer.setDocument(doc);
    renderer.pool()->setMaxThreadCount(1);
    QSignalSpy ready(&renderer, &PDFTileRenderer::tileReady);
    for (int row = 0; row < 4; ++row)
        renderer.request({1, PDFTileRenderer::scaleKeyFor(1.0), 0, row});
    renderer.retainPages({0});
    EXPECT_EQ(renderer.pendingCount(), 0);
    renderer.pool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.count(), 0);
}

TEST(PDFTileRendererTest, TilesAskedForTogetherAreCancelledWithTheirPage)
{
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF(
        {{pdf::test::textPage({QStringLiteral("A")}), pdf::test::textPage({QStringLiteral("B")})}}));
    PDFTileRenderer renderer;
    renderer.setDocument(doc);
    renderer.pool()->setMaxThreadCount(1);
    QSemaphore hold;
    renderer.pool()->start([&hold] { hold.acquire(); }, 10);
    QSignalSpy ready(&renderer, &PDFTileRenderer::tileReady);
    const int key = PDFTileRenderer::scaleKeyFor(1.0);
    renderer.requestTogether({{1, key, 0, 0}, {1, key, 1, 0}, {1, key, 0, 1}, {0, key, 0, 0}, {0, key, 1, 0}});
    EXPECT_EQ(renderer.pendingCount(), 5);
    renderer.retainPages({0});
    EXPECT_EQ(renderer.pendingCount(), 2);
    hold.release();
    QTRY_COMPARE(renderer.pendingCount(), 0);
    renderer.pool()->waitForDone();
    QCoreApplication::processEvents();
    ASSERT_EQ(ready.count(), 2);
    for (const auto &signal : ready)
        EXPECT_EQ(signal.at(0).value<PDFTileKey>().page, 0);
    EXPECT_FALSE(renderer.contains({1, key, 0, 0}));
}

// --- Coordinator -----------------------------------------------------------------

TEST_F(PDFViewTest, TwoMouseUpsShowOnePopupAfterTheSecond)
{
    open(2);
    m_view->setCurrentSelection(firstWordsOfPage(0));
    releaseMouseInView();
    releaseMouseInView();
    ASSERT_EQ(m_timers->starts, (std::vector<int>{150, 150}));
    EXPECT_EQ(m_timers->cancels, 1);
    ASSERT_TRUE(m_timers->pending);
    auto fire = std::move(m_timers->pending);
    m_timers->pending = {};
    fire();
    EXPECT_EQ(m_hooks->calls, (std::vector<QString>{QStringLiteral("showSelectionPopup:Page 1")}));
}

// After a find the match is the view's selection, drawn in its colour; a
// click on the page is no request to mark it. A selection the reader then
// makes gets the popup as always.
TEST_F(PDFViewTest, AClickAfterAFindShowsNoPopupOverTheMatchButTheReadersSelectionGetsOne)
{
    open(3, {QStringLiteral("needle in the text")});
    find(QStringLiteral("needle"));
    ASSERT_TRUE(m_view->currentSelection() && m_view->currentSelection()->color);
    const QPoint at = m_view->viewportPointFromPage(0, m_view->currentSelection()->bounds(0).center()).toPoint();
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    if (m_timers->pending) {
        auto fire = std::move(m_timers->pending);
        m_timers->pending = {};
        fire();
    }
    EXPECT_TRUE(m_hooks->calls.empty()) << m_hooks->calls.front().toStdString();
    EXPECT_FALSE(m_hooks->popupShown);

    m_view->setCurrentSelection(firstWordsOfPage(0));
    releaseMouseInView();
    ASSERT_TRUE(m_timers->pending);
    auto fire = std::move(m_timers->pending);
    m_timers->pending = {};
    fire();
    EXPECT_EQ(m_hooks->calls, (std::vector<QString>{QStringLiteral("showSelectionPopup:Page 1")}));
}

TEST_F(PDFViewTest, AMouseUpInAnnotateModeAppliesTheToolATenthOfASecondLater)
{
    open(2);
    m_model->state()->setEditorMode(EditorMode::annotate);
    m_hooks->tool = AnnotationTool::underline;
    releaseMouseInView();
    ASSERT_EQ(m_timers->starts, std::vector<int>{100});
    auto fire = std::move(m_timers->pending);
    fire();
    EXPECT_EQ(m_hooks->calls, std::vector<QString>{QStringLiteral("applyToolToSelection:underline")});
}

TEST_F(PDFViewTest, OnePopupShowsAFifteenthOfASecondAfterTheSecondOfTwoMouseUps)
{
    open(2);
    auto clock = std::make_shared<TestClock>();
    m_host->coordinator()->setTimerFactory([clock] { return std::make_unique<ClockTimer>(clock); });
    m_view->setCurrentSelection(firstWordsOfPage(0));
    releaseMouseInView();
    clock->advanceTo(100);
    releaseMouseInView();
    clock->advanceTo(249); // 0.15 s after the first has passed, not after the second
    EXPECT_TRUE(m_hooks->calls.empty());
    EXPECT_TRUE(m_host->coordinator()->isPopupPending());
    clock->advanceTo(250);
    EXPECT_EQ(m_hooks->calls, std::vector<QString>{QStringLiteral("showSelectionPopup:Page 1")});
    clock->advanceTo(2000);
    EXPECT_EQ(m_hooks->calls.size(), 1u);
    EXPECT_FALSE(m_host->coordinator()->isPopupPending());
}

TEST_F(PDFViewTest, EachMouseUpInAnnotateModeAppliesTheToolCurrentAtIt)
{
    open(2);
    auto clock = std::make_shared<TestClock>();
    m_host->coordinator()->setTimerFactory([clock] { return std::make_unique<ClockTimer>(clock); });
    m_model->state()->setEditorMode(EditorMode::annotate);
    m_hooks->tool = AnnotationTool::underline;
    releaseMouseInView();
    clock->advanceTo(50);
    m_hooks->tool = AnnotationTool::highlight;
    releaseMouseInView();
    EXPECT_EQ(m_host->coordinator()->pendingToolApplications(), 2);
    clock->advanceTo(99);
    EXPECT_TRUE(m_hooks->calls.empty());
    clock->advanceTo(100);
    EXPECT_EQ(m_hooks->calls, std::vector<QString>{QStringLiteral("applyToolToSelection:underline")});
    clock->advanceTo(150);
    EXPECT_EQ(m_hooks->calls, (std::vector<QString>{QStringLiteral("applyToolToSelection:underline"),
                                                    QStringLiteral("applyToolToSelection:highlight")}));
    // Annotate mode shows no popup.
    clock->advanceTo(1000);
    EXPECT_EQ(m_hooks->calls.size(), 2u);
    EXPECT_EQ(m_host->coordinator()->pendingToolApplications(), 0);
}

TEST_F(PDFViewTest, AClickOnAnAnnotationSelectsItAndDeleteReachesTheHooks)
{
    pdf::test::TestPDF spec;
    spec.pages = {pdf::test::textPage({QStringLiteral("Annotated")}), pdf::test::textPage({QStringLiteral("Two")})};
    pdf::test::TestAnnotation note;
    note.subtype = QStringLiteral("Square");
    note.rect = QRectF(200, 300, 200, 150);
    note.title = QStringLiteral("reviewer");
    spec.pages[0].annotations.push_back(note);
    const QString file = path("annotated.pdf");
    pdf::test::writePDF(file, spec);
    openFile(file);
    m_model->state()->setEditorMode(EditorMode::annotate);
    const auto annotations = m_view->document()->page(0)->annotations();
    ASSERT_EQ(annotations.size(), 1u);

    const QPoint at = m_view->viewportPointFromPage(0, QPointF(300, 375)).toPoint();
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(m_model->state()->selectedAnnotation());
    EXPECT_EQ(*m_model->state()->selectedAnnotation(), annotations.front());

    // A click beside it selects nothing new.
    m_model->state()->setSelectedAnnotation(std::nullopt);
    const QPoint beside = m_view->viewportPointFromPage(0, QPointF(100, 375)).toPoint();
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, beside);
    EXPECT_FALSE(m_model->state()->selectedAnnotation());

    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(m_model->state()->selectedAnnotation());
    QTRY_VERIFY(m_view->hasViewFocus());
    pressKey(m_view->viewport(), Qt::Key_Delete);
    ASSERT_EQ(m_hooks->calls.size(), 1u);
    EXPECT_TRUE(m_hooks->calls.front().startsWith(QStringLiteral("deleteAnnotation:")));
    EXPECT_FALSE(m_model->state()->selectedAnnotation());
}

TEST_F(PDFViewTest, ATurnedPageIsLaidOutAndRenderedAfresh)
{
    open(3);
    m_view->viewport()->repaint();
    m_model->state()->setCurrentPageIndex(1);
    ASSERT_EQ(m_view->pageSize(1), QSizeF(612, 792));
    m_model->handleAction(DocumentAction::rotateRight);
    QTRY_COMPARE(m_view->pageSize(1), QSizeF(792, 612));
    EXPECT_EQ(m_view->pageSize(0), QSizeF(612, 792));
    // The renderer draws the turned page: its last row and column of tiles
    // end at the turned page's height and width.
    const double scale = m_view->deviceScale();
    const int key = PDFTileRenderer::scaleKeyFor(scale);
    const double T = PDFTileRenderer::tileSize;
    const double width = 792 * PDFTileRenderer::deviceScaleOf(key), height = 612 * PDFTileRenderer::deviceScaleOf(key);
    const PDFTileKey corner{1, key, int((width - 1) / T), int((height - 1) / T)};
    m_view->renderer()->request(corner);
    // A first screen's tile that the view's edge cuts is shorter until its
    // whole area lands.
    QTRY_VERIFY(m_view->renderer()->contains(corner)
                && std::abs(m_view->renderer()->tile(corner)->height() - (height - corner.row * T)) <= 1.5);
    const auto tile = m_view->renderer()->tile(corner);
    ASSERT_TRUE(tile && !tile->isNull());
    EXPECT_NEAR(tile->width(), width - corner.column * T, 1.5);
    EXPECT_NEAR(tile->height(), height - corner.row * T, 1.5);
}

TEST_F(PDFViewTest, APinchZoomsAboutThePointer)
{
    open(3);
    m_model->state()->setZoomLevel(1.0);
    ASSERT_DOUBLE_EQ(m_view->scaleFactor(), 1.0);
    const QPointF pointer(m_view->viewport()->width() * 0.3, m_view->viewport()->height() * 0.6);
    const auto before = m_view->pageAt(pointer);
    ASSERT_TRUE(before);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, pointer, pointer,
                              m_view->viewport()->mapToGlobal(pointer), 0.5, QPointF(), 1);
    QApplication::sendEvent(m_view->viewport(), &pinch);
    EXPECT_NEAR(m_view->scaleFactor(), 1.5, 1e-9);
    EXPECT_NEAR(m_model->state()->zoomLevel(), 1.5, 1e-9);
    const QPointF after = m_view->viewportPointFromPage(before->first, before->second);
    EXPECT_NEAR(after.x(), pointer.x(), 1.0);
    EXPECT_NEAR(after.y(), pointer.y(), 1.0);
}

TEST_F(PDFViewTest, ABlankSelectionShowsNoPopupAndLeavesNoSelectedText)
{
    open(2);
    m_view->setCurrentSelection(m_view->document()->page(0)->selection(4, 1)); // the blank in "Page 1"
    EXPECT_FALSE(m_model->state()->selectedText());
    releaseMouseInView();
    auto fire = std::move(m_timers->pending);
    fire();
    EXPECT_TRUE(m_hooks->calls.empty());
}

struct WheelCase
{
    const char *name;
    double scale;
    double delta;
    std::optional<double> zoom;
};

class CtrlWheelZoom : public ::testing::TestWithParam<WheelCase>
{};

TEST_P(CtrlWheelZoom, GivesTheZoomOfTheRule)
{
    const auto &c = GetParam();
    const auto zoom = zoomForScroll(c.scale, c.delta);
    ASSERT_EQ(zoom.has_value(), c.zoom.has_value());
    if (zoom) {
        EXPECT_NEAR(*zoom, *c.zoom, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, CtrlWheelZoom,
                         ::testing::Values(WheelCase{"TenAtOne", 1.0, 10, 1.1}, WheelCase{"TenAtNineNinetyFive", 9.95, 10, 10.0},
                                           WheelCase{"TinyDelta", 1.0, 0.005, std::nullopt},
                                           WheelCase{"OutAtTheBottom", 0.1, -50, 0.1},
                                           WheelCase{"Out", 2.0, -10, 1.8}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PDFViewTest, CtrlWheelOverTheViewZoomsTheModelAndIsConsumed)
{
    open(2);
    m_model->state()->setZoomLevel(1.0);
    ASSERT_DOUBLE_EQ(m_view->scaleFactor(), 1.0);
    const QPoint at = m_view->viewport()->rect().center();
    // One wheel notch stands for ten units.
    QWheelEvent wheel(at, m_view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    const int scrolled = m_view->verticalScrollBar()->value();
    QApplication::sendEvent(m_view->viewport(), &wheel);
    EXPECT_NEAR(m_model->state()->zoomLevel(), 1.1, 1e-9);
    EXPECT_NEAR(m_view->scaleFactor(), 1.1, 1e-9);
    EXPECT_GE(m_view->verticalScrollBar()->value(), scrolled); // zoomed, not scrolled up
}

TEST_F(PDFViewTest, DeleteActsOnlyWhileThePDFViewHasTheFocus)
{
    open(2);
    pdf::PDFAnnotation annotation;
    annotation.name = QStringLiteral("note-1");
    m_model->state()->setEditorMode(EditorMode::annotate);
    m_model->state()->setSelectedAnnotation(annotation);
    m_window->activateWindow();
    m_other->setFocus();
    QTRY_VERIFY(m_other->hasFocus());
    m_other->setText(QStringLiteral("abc"));
    pressKey(m_other, Qt::Key_Backspace);
    EXPECT_EQ(m_other->text(), QStringLiteral("ab"));
    EXPECT_TRUE(m_hooks->calls.empty());
    EXPECT_TRUE(m_model->state()->selectedAnnotation());

    m_view->setFocus();
    QTRY_VERIFY(m_view->hasViewFocus());
    pressKey(m_view, Qt::Key_Delete);
    EXPECT_EQ(m_hooks->calls, std::vector<QString>{QStringLiteral("deleteAnnotation:note-1")});
    EXPECT_FALSE(m_model->state()->selectedAnnotation());
}

TEST_F(PDFViewTest, ABackgroundTabLosesItsMonitorsAndPendingPopup)
{
    open(2);
    ASSERT_TRUE(m_host->coordinator()->monitorsActive());
    m_view->setCurrentSelection(firstWordsOfPage(0));
    releaseMouseInView();
    ASSERT_TRUE(m_timers->pending);
    m_window->setProperty("isTabActive", false);
    EXPECT_FALSE(m_host->coordinator()->monitorsActive());
    EXPECT_FALSE(m_timers->pending);
    releaseMouseInView();
    EXPECT_FALSE(m_timers->pending);
    m_window->setProperty("isTabActive", true);
    EXPECT_TRUE(m_host->coordinator()->monitorsActive());
}

struct PageTextCase
{
    const char *name;
    const char *text;
    int expectedIndex;
};

class GoToPageText : public PDFViewTest, public ::testing::WithParamInterface<PageTextCase>
{};

TEST_P(GoToPageText, MovesOnlyForADecimalNumberOfAPage)
{
    open(5);
    m_model->viewer()->goToPage(1);
    m_host->coordinator()->goToPageFromText(QString::fromLatin1(GetParam().text));
    EXPECT_EQ(m_model->state()->currentPageIndex(), GetParam().expectedIndex);
}

INSTANTIATE_TEST_SUITE_P(Texts, GoToPageText,
                         ::testing::Values(PageTextCase{"Three", "3", 2}, PageTextCase{"PlusFour", "+4", 3},
                                           PageTextCase{"Zero", "0", 1}, PageTextCase{"MinusZero", "-0", 1},
                                           PageTextCase{"LeadingSpace", " 3", 1}, PageTextCase{"Empty", "", 1},
                                           PageTextCase{"Letters", "abc", 1}, PageTextCase{"PastTheEnd", "6", 1},
                                           PageTextCase{"Beyond64Bits", "99999999999999999999", 1},
                                           PageTextCase{"BeyondInt", "4294967299", 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PDFViewTest, TheGoToPageDialogIsWindowModalWithItsTexts)
{
    open(5);
    m_model->viewer()->goToPage(2);
    m_host->coordinator()->showGoToPageAlert();
    auto *dialog = m_window->findChild<QDialog *>(QStringLiteral("goToPageDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    QStringList labels;
    for (auto *label : dialog->findChildren<QLabel *>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Go to Page")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Enter a page number (1\u20135):")));
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("pageField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("3"));
    field->setText(QStringLiteral("5"));
    dialog->accept();
    EXPECT_EQ(m_model->state()->currentPageIndex(), 4);
}

struct SchemeCase
{
    const char *name;
    const char *url;
    bool opens;
};

class LinkScheme : public ::testing::TestWithParam<SchemeCase>
{};

TEST_P(LinkScheme, OpensOnlyWebAndMailLinks)
{
    PDFViewCoordinator coordinator(nullptr);
    std::vector<QUrl> opened;
    coordinator.setLinkOpener([&](const QUrl &url) { opened.push_back(url); });
    coordinator.openLink(QUrl(QString::fromLatin1(GetParam().url)));
    EXPECT_EQ(opened.size(), GetParam().opens ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, LinkScheme,
                         ::testing::Values(SchemeCase{"Http", "http://example.org/", true},
                                           SchemeCase{"HttpsInCapitals", "HTTPS://example.org/", true},
                                           SchemeCase{"Mailto", "mailto:someone@example.org", true},
                                           SchemeCase{"Javascript", "javascript:alert(1)", false},
                                           SchemeCase{"File", "file:///etc/passwd", false},
                                           SchemeCase{"NoScheme", "example.org/page", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PDFViewTest, AnInternalLinkMovesThroughTheViewerModel)
{
    open(4);
    emit m_view->internalLinkActivated(3);
    EXPECT_EQ(m_model->state()->currentPageIndex(), 3);
    EXPECT_EQ(m_model->viewer()->pageHistory(), QList<int>{0});
}

// --- Locked documents ------------------------------------------------------------

TEST(PDFViewLockTest, AWrongPasswordSaysSoAndTheRightOneShowsThePages)
{
    pdf::test::TestPDF spec;
    spec.pages = {pdf::test::textPage({QStringLiteral("Secret")}), pdf::test::textPage({QStringLiteral("Two")})};
    spec.userPassword = QStringLiteral("open sesame");
    spec.ownerPassword = QStringLiteral("owner");
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF(spec));
    ASSERT_TRUE(doc->isLocked());
    VeskloreView view;
    view.resize(600, 500);
    view.show();
    view.setDocument(doc);
    ASSERT_TRUE(view.passwordPanel());
    EXPECT_EQ(view.currentPageIndex(), -1);
    QSignalSpy unlocked(&view, &VeskloreView::documentUnlocked);
    for (int attempt = 0; attempt < 3; ++attempt) {
        view.passwordField()->setText(QStringLiteral("wrong"));
        QTest::keyClick(view.passwordField(), Qt::Key_Return);
        EXPECT_EQ(view.passwordMessage()->text(), QStringLiteral("Wrong password"));
    }
    EXPECT_EQ(unlocked.count(), 0);
    view.passwordField()->setText(QStringLiteral("open sesame"));
    QTest::keyClick(view.passwordField(), Qt::Key_Return);
    EXPECT_EQ(unlocked.count(), 1);
    EXPECT_FALSE(view.passwordPanel());
    EXPECT_EQ(view.currentPageIndex(), 0);
    QTRY_VERIFY(view.pageSizesLoaded());
    EXPECT_EQ(view.pageSize(1), QSizeF(612, 792));
}

// --- Bad page boxes ----------------------------------------------------------------

TEST(PDFViewPagesTest, AViewNeverPaintedReadsItsPageBoxesAMomentLater)
{
    // A tab behind the one in front, or a minimised window: no paint comes.
    pdf::test::TestPDF spec;
    spec.pages.push_back(pdf::test::textPage({QStringLiteral("Portrait")}));
    pdf::test::TestPage wide = pdf::test::textPage({QStringLiteral("Landscape")});
    wide.mediaBox = QRectF(0, 0, 792, 612);
    spec.pages.push_back(wide);
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF(spec));
    VeskloreView view;
    view.resize(800, 600);
    view.setDocument(doc);
    EXPECT_EQ(view.pageSize(1), QSizeF(612, 792));
    QTRY_VERIFY(view.pageSizesLoaded());
    EXPECT_EQ(view.pageSize(1), QSizeF(792, 612));
    EXPECT_EQ(view.paintCount(), 0);
}

// A shown view asks for the tiles of its first screen as soon as it has a
// document and a size, so they render while the rest of a new tab is
// built; a view not shown (a tab behind) asks for nothing until painted.
struct FirstScreenCase
{
    const char *name;
    bool shown;
};

class FirstScreen : public ::testing::TestWithParam<FirstScreenCase>
{
};

TEST_P(FirstScreen, IsAskedForBeforeTheFirstPaintOnlyInAShownView)
{
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF({{pdf::test::textPage({QStringLiteral("Early")})}}));
    VeskloreView view;
    view.resize(800, 600);
    if (GetParam().shown)
        view.show();
    view.setDocument(doc);
    EXPECT_EQ(view.paintCount(), 0);
    if (!GetParam().shown) {
        EXPECT_EQ(view.renderer()->pendingCount(), 0);
        return;
    }
    // Every tile of the screen, at the scale the view paints.
    const int key = PDFTileRenderer::scaleKeyFor(view.deviceScale());
    const QRectF page = view.pageRectInViewport(0);
    const int columns = int(std::ceil(page.width() * view.deviceScale() / view.scaleFactor() / PDFTileRenderer::tileSize));
    const int rows = int(std::ceil((view.viewport()->height() - page.top()) * view.deviceScale() / view.scaleFactor()
                                   / PDFTileRenderer::tileSize));
    EXPECT_EQ(view.renderer()->pendingCount(), columns * rows);
    QTRY_VERIFY(view.renderer()->contains(PDFTileKey{0, key, columns - 1, rows - 1}));
    QTRY_VERIFY(view.paintCount() > 0 && view.missingTilesAtLastPaint() == 0);
}

// Tiles a worker finished before a paint are in it, though their queued
// call has not come (a new window's whole paint is ahead of it).
TEST(PDFViewPagesTest, APaintDrawsTheTilesFinishedBeforeIt)
{
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF({{pdf::test::textPage({QStringLiteral("Ready")})}}));
    VeskloreView view;
    view.resize(800, 600);
    view.show();
    view.setDocument(doc);
    ASSERT_GT(view.renderer()->pendingCount(), 0);
    view.renderer()->pool()->waitForDone();
    QImage frame(view.viewport()->size(), QImage::Format_RGB32);
    view.viewport()->render(&frame);
    EXPECT_EQ(view.paintCount(), 1);
    EXPECT_EQ(view.missingTilesAtLastPaint(), 0);
    EXPECT_EQ(view.renderer()->pendingCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Views, FirstScreen,
                         ::testing::Values(FirstScreenCase{"shown", true}, FirstScreenCase{"hidden", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PDFViewPagesTest, PagesOfZeroAndOfTheLargestSizeLayOutWithoutHarm)
{
    pdf::test::TestPDF spec;
    spec.pages.push_back(pdf::test::textPage({QStringLiteral("Normal")}));
    pdf::test::TestPage huge;
    huge.mediaBox = QRectF(0, 0, 14400, 14400);
    spec.pages.push_back(huge);
    pdf::test::TestPage flat;
    flat.mediaBox = QRectF(0, 0, 0, 0);
    spec.pages.push_back(flat);
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF(spec));
    VeskloreView view;
    view.resize(800, 600);
    view.show();
    view.setDocument(doc);
    // Until the boxes are read, every page takes the first page's size.
    EXPECT_EQ(view.pageSize(1), QSizeF(612, 792));
    QTRY_VERIFY(view.pageSizesLoaded());
    EXPECT_EQ(view.pageSize(1), QSizeF(14400, 14400));
    EXPECT_GE(view.pageSize(2).width(), 1.0);
    view.goToPage(2);
    view.viewport()->repaint();
    EXPECT_EQ(view.currentPageIndex(), 2);
}

TEST(PDFViewPagesTest, TenThousandPagesOpenAndScrollBeforeEveryPageBoxIsRead)
{
    pdf::test::TestPDF spec;
    spec.pages.assign(10000, pdf::test::TestPage{});
    spec.pages[0] = pdf::test::textPage({QStringLiteral("First")});
    spec.pages[5000].mediaBox = QRectF(0, 0, 306, 396);
    spec.pages[9999] = pdf::test::textPage({QStringLiteral("Last")});
    auto doc = pdf::PDFDocument::fromData(pdf::test::buildPDF(spec));
    ASSERT_EQ(doc->pageCount(), 10000);
    VeskloreView view;
    view.resize(800, 600);
    view.show();
    view.setDocument(doc);
    // Laid out at once from the first page alone; the rest come from a worker.
    EXPECT_FALSE(view.pageSizesLoaded());
    EXPECT_EQ(view.pageSize(5000), QSizeF(612, 792));
    ASSERT_EQ(view.currentPageIndex(), 0);
    view.goToPage(9999);
    view.viewport()->repaint();
    EXPECT_EQ(view.currentPageIndex(), 9999);
    const QRect viewport = view.viewport()->rect();
    EXPECT_TRUE(view.pageRectInViewport(9999).toRect().intersects(viewport));

    QTRY_VERIFY_WITH_TIMEOUT(view.pageSizesLoaded(), 60000);
    EXPECT_EQ(view.pageSize(5000), QSizeF(306, 396));
    // The correction kept the last page in view.
    EXPECT_TRUE(view.pageRectInViewport(9999).toRect().intersects(viewport));

    // Top to bottom in a hundred steps, painting each: the current page
    // only moves forward and ends on the last pages.
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    int last = view.currentPageIndex();
    EXPECT_EQ(last, 0);
    for (int step = 1; step <= 100; ++step) {
        bar->setValue(int(qint64(bar->maximum()) * step / 100));
        view.viewport()->repaint();
        EXPECT_GE(view.currentPageIndex(), last);
        last = view.currentPageIndex();
    }
    EXPECT_GE(last, 9990);
    const auto hit = view.pageAt(QPointF(viewport.center()));
    ASSERT_TRUE(hit);
    EXPECT_GE(hit->first, 9990);
}

// --- The reading place across width changes ---------------------------------------

// Where the reader is: the first page reaching below the view's top and
// how many points into it the top is (0 in the gap above it).
struct ReadingPlace
{
    int page = -1;
    double points = 0;
};

ReadingPlace readingPlace(const VeskloreView *view)
{
    for (int i = 0; i < view->document()->pageCount(); ++i) {
        const QRectF r = view->pageRectInViewport(i);
        if (r.isNull() || r.bottom() <= 0)
            continue;
        return {i, r.top() >= 0 ? 0.0 : -r.top() / view->scaleFactor()};
    }
    return {};
}

constexpr double textLine = 14; // points from one line of the test pages to the next

struct WidthChangeCase
{
    const char *name;
    int page;        // zero-based
    double into;     // points below the page's top; 0: the page's top, as a scroll to it leaves it
    double zoom;     // 0: automatic (fit the width)
    QSize change;    // of the window, then back
};

void PrintTo(const WidthChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

class WidthChange : public PDFViewTest, public ::testing::WithParamInterface<WidthChangeCase>
{
};

// A side panel opening or closing, the sidebar hidden or shown, the window
// resized: the line at the top of the view stays at the top, within one
// text line, both ways.
TEST_P(WidthChange, KeepsTheTopLineInView)
{
    const WidthChangeCase &c = GetParam();
    open(12, {QStringLiteral("body line one"), QStringLiteral("body line two")});
    if (c.zoom > 0)
        m_model->viewer()->setZoomLevel(c.zoom);
    scrollToPage(c.page);
    QScrollBar *bar = m_view->verticalScrollBar();
    bar->setValue(bar->value() + int(std::lround(c.into * m_view->scaleFactor())));
    const ReadingPlace before = readingPlace(m_view);
    ASSERT_EQ(before.page, c.page);
    const int pageBefore = m_model->state()->currentPageIndex();

    const QSize original = m_window->size();
    m_window->resize(original + c.change);
    QCoreApplication::processEvents();
    const ReadingPlace changed = readingPlace(m_view);
    EXPECT_EQ(changed.page, before.page);
    EXPECT_NEAR(changed.points, before.points, textLine);
    EXPECT_EQ(m_model->state()->currentPageIndex(), pageBefore);

    m_window->resize(original);
    QCoreApplication::processEvents();
    const ReadingPlace back = readingPlace(m_view);
    EXPECT_EQ(back.page, before.page);
    EXPECT_NEAR(back.points, before.points, textLine);
    EXPECT_EQ(m_model->state()->currentPageIndex(), pageBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WidthChange,
    ::testing::Values(WidthChangeCase{"RightPanelAtTopOfPage7", 6, 0, 0, QSize(-320, 0)},
                      WidthChangeCase{"RightPanelMidPage3", 2, 300, 0, QSize(-320, 0)},
                      WidthChangeCase{"RightPanelAtTopOfPage7Zoomed", 6, 0, 1.6, QSize(-320, 0)},
                      WidthChangeCase{"SidebarHiddenAtTopOfPage6", 5, 0, 0, QSize(260, 0)},
                      WidthChangeCase{"SidebarHiddenNearPage10sEnd", 9, 700, 0, QSize(260, 0)},
                      WidthChangeCase{"SidebarHiddenZoomedOut", 5, 120, 0.7, QSize(260, 0)},
                      WidthChangeCase{"WindowResizedBothWays", 4, 50, 0, QSize(-200, 150)},
                      WidthChangeCase{"WindowResizedAtTheFirstPage", 0, 0, 0, QSize(300, -100)},
                      WidthChangeCase{"TabBarHiddenForPresentation", 6, 0, 0, QSize(0, 36)}),
    [](const auto &info) { return std::string(info.param.name); });

// Presentation starts on the page the reader is on and Escape brings the
// reader back to the same line.
TEST_F(PDFViewTest, PresentationStartsOnTheReadersPageAndLeavesThemWhereTheyWere)
{
    open(12, {QStringLiteral("body line")});
    scrollToPage(6);
    const ReadingPlace before = readingPlace(m_view);
    ASSERT_EQ(before.page, 6);
    ASSERT_EQ(m_model->state()->currentPageIndex(), 6);

    // The tab bar goes as the presentation layer comes over the window.
    const QSize original = m_window->size();
    m_window->resize(original + QSize(0, 36));
    m_model->enterPresentationMode();
    auto *presentation = new PresentationView(m_model, m_window.get());
    presentation->setGeometry(m_window->rect());
    presentation->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(presentation->pdfView()->currentPageIndex(), 6);
    EXPECT_EQ(m_model->state()->currentPageIndex(), 6);

    presentation->teardown();
    delete presentation;
    m_model->exitPresentationMode();
    m_window->resize(original);
    QCoreApplication::processEvents();
    const ReadingPlace after = readingPlace(m_view);
    EXPECT_EQ(after.page, 6);
    EXPECT_NEAR(after.points, before.points, textLine);
}

// --- Presentation ------------------------------------------------------------------

class PresentationTest : public test::ViewerFixture
{
protected:
    void SetUp() override
    {
        m_document = test::readDocument(test::writeTextPDF(path("slides.pdf"), 10));
        m_model = m_document->documentViewModel();
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 600);
        m_model->enterPresentationMode();
        m_view = new PresentationView(m_model, m_window.get());
        m_view->setGeometry(m_window->rect());
        m_view->setTimerFactory([clock = m_clock] { return std::make_unique<ClockTimer>(clock); });
        m_window->show();
    }
    void TearDown() override
    {
        m_window.reset();
        // The test never leaves the pointer hidden for the next one.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    int page() const { return m_model->state()->currentPageIndex(); }

    std::unique_ptr<VeskloreDocument> m_document;
    DocumentViewModel *m_model = nullptr;
    std::unique_ptr<QWidget> m_window;
    PresentationView *m_view = nullptr;
    std::shared_ptr<TestClock> m_clock = std::make_shared<TestClock>();
};

struct PresentationKeyCase
{
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    int startPage;
    int expectedPage;
    bool consumed;
};

class PresentationKeys : public PresentationTest, public ::testing::WithParamInterface<PresentationKeyCase>
{};

// Sees what the presentation lets through to the rest of the window.
class KeyWitness final : public QObject
{
public:
    int seen = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++seen;
        return false;
    }
};

TEST_P(PresentationKeys, MoveThroughTheModelAndFlashTheIndicator)
{
    const auto &c = GetParam();
    m_model->state()->setCurrentPageIndex(c.startPage);
    KeyWitness witness;
    m_window->installEventFilter(&witness);
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
    QApplication::sendEvent(m_window.get(), &event);
    EXPECT_EQ(page(), c.expectedPage);
    EXPECT_EQ(witness.seen, c.consumed ? 0 : 1);
    EXPECT_EQ(m_view->isIndicatorShown(), c.consumed);
    if (c.consumed) {
        EXPECT_EQ(m_view->pageIndicator()->text(), QStringLiteral("%1 / 10").arg(c.expectedPage + 1));
    }
    EXPECT_TRUE(m_model->state()->isPresentationMode());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PresentationKeys,
    ::testing::Values(PresentationKeyCase{"Space", Qt::Key_Space, Qt::NoModifier, 2, 3, true},
                      PresentationKeyCase{"ShiftSpace", Qt::Key_Space, Qt::ShiftModifier, 2, 1, true},
                      PresentationKeyCase{"Left", Qt::Key_Left, Qt::NoModifier, 2, 1, true},
                      PresentationKeyCase{"Up", Qt::Key_Up, Qt::NoModifier, 2, 1, true},
                      PresentationKeyCase{"Right", Qt::Key_Right, Qt::NoModifier, 2, 3, true},
                      PresentationKeyCase{"Down", Qt::Key_Down, Qt::NoModifier, 2, 3, true},
                      PresentationKeyCase{"RightOnTheLastPage", Qt::Key_Right, Qt::NoModifier, 9, 9, true},
                      PresentationKeyCase{"ALetterPassesOn", Qt::Key_A, Qt::NoModifier, 2, 2, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PresentationTest, TwoChangesASecondApartKeepTheIndicatorUntilOneAndAHalfSecondsAfterTheSecond)
{
    m_model->state()->setCurrentPageIndex(2);
    EXPECT_FALSE(m_view->isIndicatorShown()); // not at the start
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &right);
    m_clock->advanceTo(1000);
    QApplication::sendEvent(m_window.get(), &right);
    EXPECT_EQ(m_view->pageIndicator()->text(), QStringLiteral("5 / 10"));
    m_clock->advanceTo(2499);
    EXPECT_TRUE(m_view->isIndicatorShown());
    m_clock->advanceTo(2500);
    EXPECT_FALSE(m_view->isIndicatorShown());
}

TEST_F(PresentationTest, ThePointerHidesAfterThreeStillSecondsAndEscapeBringsItBack)
{
    m_clock->advanceTo(2999);
    EXPECT_FALSE(m_view->isCursorHidden());
    m_clock->advanceTo(3000);
    ASSERT_TRUE(m_view->isCursorHidden());
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    // A movement shows it and restarts the three seconds. Two points a
    // pixel apart: a move to where the pointer already is (an earlier run
    // in the same process left it there) is no movement.
    QTest::mouseMove(m_view->pdfView()->viewport(), QPoint(50, 50));
    QTest::mouseMove(m_view->pdfView()->viewport(), QPoint(51, 51));
    EXPECT_FALSE(m_view->isCursorHidden());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    m_clock->advanceTo(5999);
    EXPECT_FALSE(m_view->isCursorHidden());
    m_clock->advanceTo(6000);
    ASSERT_TRUE(m_view->isCursorHidden());
    // Escape while it is hidden ends the presentation with the pointer back.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &escape);
    EXPECT_FALSE(m_model->state()->isPresentationMode());
    EXPECT_FALSE(m_view->isCursorHidden());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(PresentationTest, TheViewShowsOneWholePageWithoutBreaks)
{
    VeskloreView *view = m_view->pdfView();
    QTRY_VERIFY(view->pageSizesLoaded());
    EXPECT_EQ(view->displayMode(), PDFDisplayMode::singlePage);
    EXPECT_TRUE(view->presentationStyle());
    const QRectF page = view->pageRectInViewport(view->currentPageIndex());
    const QRectF screen(view->viewport()->rect());
    EXPECT_TRUE(screen.adjusted(-1, -1, 1, 1).contains(page)) << "the whole page on the screen";
    EXPECT_NEAR(page.center().y(), screen.center().y(), 1.5);
}

} // namespace pdf_view_test_suite
} // namespace vesk

// Marking a PDF with the mouse, as a reader does: the page's menu turns the
// highlighter on, a drag over a line of text makes the mark, and the window
// shows a sign while the highlighter is on. A mark on a 3,000-page book
// holds the main thread no longer than a mark on a short paper does; the
// sign says which tool is on and goes with Escape, after which a selection
// is a selection again; and a selection made to translate or quote (Ctrl
// held) is never marked.
#include "HandsSupport.h"
#include "platform/pdf/TestPDFBuilder.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/views/MarkupModeSign.h"
#include "viewer/views/PDFViewCoordinator.h"
#include "viewer/views/VeskloreView.h"
#include "viewer/views/popups/TextSelectionPopup.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>

namespace vesk::test {
namespace {

// Lines of words on every page, each line's baseline 22 points below the
// last, from 760 down.
QString writeBook(int pages)
{
    const QString path = QDir::home().filePath(QStringLiteral("book-%1.pdf").arg(pages));
    pdf::test::TestPDF spec;
    for (int page = 0; page < pages; ++page) {
        pdf::test::TestPage p;
        for (int line = 0; line < 20; ++line)
            p.texts.push_back(pdf::test::TestText{
                QPointF(72, 760 - line * 22.0),
                QStringLiteral("Page %1 line %2 attention weighs every position").arg(page + 1).arg(line + 1), 12});
        spec.pages.push_back(p);
    }
    pdf::test::writePDF(path, spec);
    return path;
}

// The longest time between two turns of the main thread's event loop
// while it runs: a precise 1 ms timer notes every turn.
class LoopBlockWatch
{
public:
    LoopBlockWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_last = std::chrono::steady_clock::now();
        m_timer.start();
    }
    [[nodiscard]] double longestMs() const
    {
        return std::chrono::duration<double, std::milli>(m_longest).count();
    }

private:
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_last;
    std::chrono::steady_clock::duration m_longest{};
};

class AnnotationHandsTest : public ::testing::Test
{
protected:
    // Opens the file as the program is asked to and waits for its first
    // page, drawn whole.
    DocumentTab *openPDF(HandsApp &app, const QString &path)
    {
        app.delegate().openArguments({path});
        DocumentTab *tab = nullptr;
        EXPECT_TRUE(app.waitFor(
            [&] {
                tab = app.state().activeTab();
                return tab && tab->pdfDocument() && visibleView(app) && visibleView(app)->paintCount() > 0
                       && visibleView(app)->missingTilesAtLastPaint() == 0;
            },
            60000))
            << "the PDF's first page never showed";
        return tab;
    }

    static VeskloreView *visibleView(HandsApp &app)
    {
        const QList<VeskloreView *> views = app.findAll<VeskloreView>();
        return views.isEmpty() ? nullptr : views.first();
    }

    // The viewport point of a place on page 1.
    static QPoint onPage(VeskloreView *view, QPointF pagePoint)
    {
        return view->viewportPointFromPage(0, pagePoint).toPoint();
    }
    // From the left of a line to well into it (a line's glyphs stand on
    // its baseline, 12 points high).
    static QPoint lineStart(VeskloreView *view, int line) { return onPage(view, {70, 764 - line * 22.0}); }
    static QPoint lineEnd(VeskloreView *view, int line) { return onPage(view, {300, 764 - line * 22.0}); }

    // The page's text is read on a worker after it is shown: a drag before
    // then selects nothing. Selects a line in viewer mode until the
    // selection holds text, then clears it with a click.
    static void waitForText(HandsApp &app, VeskloreView *view)
    {
        EXPECT_TRUE(app.waitFor([&] {
            app.drag(view->viewport(), lineStart(view, 10), lineEnd(view, 10));
            QCoreApplication::processEvents();
            return view->currentSelection() && !view->currentSelection()->string().trimmed().isEmpty();
        }, 20000)) << "the page's text never became selectable";
        app.click(view->viewport(), onPage(view, {560, 720}));
        EXPECT_TRUE(app.waitFor([&] { return !view->currentSelection(); }));
    }

    // Right click on the page, then the menu's item.
    static bool chooseFromPageMenu(HandsApp &app, VeskloreView *view, const QString &item)
    {
        app.click(view->viewport(), onPage(view, {560, 720}), Qt::RightButton);
        QPointer<QMenu> menu; // it deletes itself once closed
        if (!app.waitFor([&] {
                for (QMenu *m : app.findAll<QMenu>())
                    if (m->objectName() == QLatin1String("pdfViewMenu"))
                        menu = m;
                return menu != nullptr;
            }))
            return false;
        for (QAction *action : menu->actions())
            if (action->text() == item) {
                app.click(menu, menu->actionGeometry(action).center());
                return app.waitFor([&] { return !menu || !menu->isVisible(); });
            }
        return false;
    }

    // A drag with Ctrl held, as HandsApp::drag sends a drag.
    static void ctrlDrag(VeskloreView *view, QPoint from, QPoint to)
    {
        QWidget *widget = view->viewport();
        QWindow *window = widget->window()->windowHandle();
        const auto local = [&](QPoint p) { return window->mapFromGlobal(widget->mapToGlobal(p)); };
        QTest::mouseMove(window, local(from));
        QTest::mousePress(window, Qt::LeftButton, Qt::ControlModifier, local(from));
        for (int i = 1; i <= 8; ++i) {
            QTest::mouseMove(window, local(from + (to - from) * i / 8));
            QCoreApplication::processEvents();
        }
        QTest::mouseRelease(window, Qt::LeftButton, Qt::ControlModifier, local(to));
    }

    static int highlightsOnPage(DocumentTab *tab)
    {
        int n = 0;
        for (const pdf::PDFAnnotation &a : tab->pdfDocument()->pdfDocument()->page(0)->annotations())
            n += a.type == QStringLiteral("Highlight");
        return n;
    }

    // Pixels of the sign as the screen shows it that carry the tool's
    // colour (its rim): the sign is there to be seen, not only a widget.
    static int tintedPixels(HandsApp &app, MarkupModeSign *sign, const QColor &tint)
    {
        const QImage shot = app.shown(sign).convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                n += std::abs(c.red() - tint.red()) < 40 && std::abs(c.green() - tint.green()) < 40
                     && std::abs(c.blue() - tint.blue()) < 40;
            }
        return n;
    }
};

// The longest hold of the main thread while a highlight is made, from the
// drag's release to the mark drawn on its page. Reading every page's marks
// again on the main thread held it for seconds on a book this long; a
// page's worth is a few tens of milliseconds even on a loaded machine (the
// figure against bare rendering is the benchmark's).
TEST_F(AnnotationHandsTest, AHighlightOnAThreeThousandPageBookHoldsTheWindowBriefly)
{
    const int pages = 3000;
    QString path;
    HandsApp app({.beforeLaunch = [&] { path = writeBook(pages); }});
    DocumentTab *tab = openPDF(app, path);
    ASSERT_TRUE(tab);
    VeskloreView *view = visibleView(app);
    ASSERT_TRUE(view);
    waitForText(app, view);
    ASSERT_TRUE(chooseFromPageMenu(app, view, QStringLiteral("Highlight")));

    const LoopBlockWatch watch;
    const int paintsBefore = view->paintCount();
    app.drag(view->viewport(), lineStart(view, 2), lineEnd(view, 2));
    ASSERT_TRUE(app.waitFor([&] { return highlightsOnPage(tab) == 1; })) << "no highlight was made";
    ASSERT_TRUE(app.waitFor([&] { return view->paintCount() > paintsBefore && view->missingTilesAtLastPaint() == 0; }));
    RecordProperty("longest_block_ms", int(watch.longestMs()));
    EXPECT_LT(watch.longestMs(), 250.0) << "the main thread was held while the highlight was made";
}

// The highlighter is a mode: while it is on the page says so (which tool,
// how to stop), Escape ends it, and a selection afterwards is a selection
// with its popup, not a mark. A Ctrl-drag while it is on is a selection
// for the popup's other roads (translate, quote into a note), never marked.
TEST_F(AnnotationHandsTest, TheHighlighterShowsItsSignEndsWithEscapeAndLeavesOtherSelectionsAlone)
{
    QString path;
    HandsApp app({.beforeLaunch = [&] { path = writeBook(3); }});
    DocumentTab *tab = openPDF(app, path);
    ASSERT_TRUE(tab);
    VeskloreView *view = visibleView(app);
    ASSERT_TRUE(view);
    waitForText(app, view);
    AnnotationViewModel *annotations = tab->viewModel()->annotation();
    ASSERT_TRUE(chooseFromPageMenu(app, view, QStringLiteral("Highlight")));

    // The sign, on the screen, naming the tool and the way out.
    MarkupModeSign *sign = nullptr;
    ASSERT_TRUE(app.waitFor([&] { return (sign = app.find<MarkupModeSign>(QStringLiteral("markupModeSign"))); }))
        << "no sign while the highlighter is on";
    EXPECT_EQ(sign->title(), QStringLiteral("Highlighter on"));
    EXPECT_TRUE(sign->caption().contains(QStringLiteral("Esc to stop")));
    EXPECT_TRUE(app.waitFor([&] { return tintedPixels(app, sign, annotations->strokeColor()) > 40; }))
        << "the sign is not seen on the screen";

    // Ctrl-drag: a selection for the popup, not a mark.
    ctrlDrag(view, lineStart(view, 4), lineEnd(view, 4));
    TextSelectionPopupPanel *popup = nullptr;
    ASSERT_TRUE(app.waitFor([&] {
        const QList<TextSelectionPopupPanel *> shown = app.findAll<TextSelectionPopupPanel>();
        popup = shown.isEmpty() ? nullptr : shown.first();
        return popup != nullptr;
    })) << "a Ctrl selection got no popup";
    EXPECT_TRUE(popup->button(QStringLiteral("Translate")) || popup->button(QStringLiteral("Add to Note")));
    EXPECT_EQ(highlightsOnPage(tab), 0) << "a selection made to translate or quote became a highlight";
    EXPECT_TRUE(sign->isVisible()) << "the highlighter stays on";

    // Escape ends the mode wherever the window's focus is.
    app.click(view->viewport(), onPage(view, {560, 720}));
    app.key(Qt::Key_Escape);
    EXPECT_TRUE(app.waitFor([&] { return !sign->isVisible(); })) << "Escape left the highlighter on";
    EXPECT_EQ(annotations->currentTool(), AnnotationTool::none);

    // The next selection is a selection: its popup shows, nothing is marked.
    app.drag(view->viewport(), lineStart(view, 6), lineEnd(view, 6));
    ASSERT_TRUE(app.waitFor([&] { return !app.findAll<TextSelectionPopupPanel>().isEmpty(); }))
        << "the selection after Escape got no popup";
    EXPECT_EQ(highlightsOnPage(tab), 0);
    EXPECT_TRUE(view->currentSelection().has_value());
}

} // namespace
} // namespace vesk::test

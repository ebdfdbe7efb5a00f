// The PDF view's right-click menus and markup tools, and the annotation
// property panel, on the offscreen platform over PDFs the tests write; the
// panel's rows against a real catalogue in a temporary HOME.
#include "ViewerTestSupport.h"
#include "library/store/StoreTestSupport.h"

#include "ui/controls/ColorPickerButton.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/annotations/AnnotationStore.h"
#include "viewer/views/AnnotationMenus.h"
#include "viewer/views/AnnotationPropertyPanel.h"
#include "viewer/views/PDFAnnotationHooks.h"
#include "viewer/views/PDFTabHost.h"
#include "viewer/views/VeskloreView.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace vesk {
namespace annotation_views_test {

// "Title" for an item, "-" for a separator, "Title>" for a submenu; "*" after
// a ticked item, "!" after a disabled one.
QStringList describe(const QMenu *menu)
{
    // The list has one entry per top-level action in menu order, so a single expectation covers a
    // menu's items, their order and their marks. A submenu shows just its title; its own items
    // need a second call on that submenu.
    QStringList out;
    for (const QAction *a : menu->actions()) {
        // Separators are handled first, and the continue keeps the marks below off their "-"
        // entry.
        if (a->isSeparator()) {
            out << QStringLiteral("-");
            continue;
        }
        // The marks are appended in a fixed order, so a disabled submenu would read "Title>!" and
        // an item both ticked and disabled "Title*!".
        QString s = a->text();
        if (a->menu())
            s += u'>';
        if (a->isCheckable() && a->isChecked())
            s += u'*';
        if (!a->isEnabled())
            s += u'!';
        out << s;
    }
    return out;
}

// Compares the raw action text, without the marks describe adds: pass "Color", not "Color>". The
// first match wins. No match gives null, and callers use the result directly, so the text has to
// be exact, including the ellipsis character where there is one.
QAction *find(const QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Looks at the menu's own actions and not into submenus, so palette ticks are read by passing the
// colour submenu itself. Nothing ticked gives an empty list.
QStringList ticked(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        if (a->isChecked())
            out << a->text();
    return out;
}

// The tail that the page menu and the annotation menu share, in describe's notation. No entry
// carries "*", so it fits menus opened while neither a markup tool nor area selection is on.
const QStringList kMarkupItems = {QStringLiteral("Highlight"), QStringLiteral("Underline"),
                                  QStringLiteral("Annotation Color>"), QStringLiteral("-"),
                                  QStringLiteral("Area Selection")};

pdf::test::TestAnnotation highlightWithQuadBeyondBounds()
{
    // Bounds cover the first line only; the second quad reaches lower.
    pdf::test::TestAnnotation h;
    h.subtype = QStringLiteral("Highlight");
    h.rect = QRectF(72, 700, 100, 30);
    // Four points make one quad, upper pair first. The first spans y 716 to 730, inside the bounds
    // (700 to 730). The second spans 580 to 600, a hundred points below them, so a point such as
    // (100, 590) can hit through the quad alone.
    h.quadPoints = {{72, 730}, {172, 730}, {72, 716}, {172, 716}, {72, 600}, {172, 600}, {72, 580}, {172, 580}};
    h.color = QColor(255, 204, 0); // the system yellow
    return h;
}

class AnnotationViewsTest : public test::StoreFixture
{
protected:
    // Writes the PDF, reads it back as a document, shows it in a tab host and fetches the hooks
    // the menu tests drive. The ASSERTs return from this function and not from the calling test,
    // which then goes on with whatever has been set up.
    void open(const pdf::test::TestPDF &spec, bool inLibrary = false)
    {
        // The counter is raised before use, so the first file is doc1.pdf and a further call in
        // the same test would write doc2.pdf instead of overwriting it.
        const QString file = m_dir.filePath(QStringLiteral("doc%1.pdf").arg(++m_files));
        pdf::test::writePDF(file, spec);
        m_document = test::readDocument(file);
        m_model = m_document->documentViewModel();
        // Ties the document to a catalogue item. The sync comes last, once the model has the
        // database, the store, the storage key and the attachment id under which the tests later
        // fetch the rows.
        if (inLibrary) {
            m_item = addItem();
            m_model->setDatabase(catalog.get());
            m_model->setLibraryStore(&store());
            m_model->setItemStorageKey(m_item.storageKey);
            m_model->setAttachmentId(m_item.attachmentIds[0]);
            m_model->annotation()->syncWithDocument();
        }
        m_host = std::make_unique<PDFTabHost>(m_model);
        m_host->resize(800, 900);
        m_host->show();
        // menuAt converts page points through the view and the fit test reads the viewport's size,
        // so the host has to be sized and on screen before a test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
        // The cast gives null if the coordinator's hooks are of another class; the assert reports
        // that here instead of at the first menu.
        m_hooks = dynamic_cast<PDFAnnotationHooks *>(m_host->coordinator()->hooks());
        ASSERT_NE(m_hooks, nullptr);
    }
    // Page texts count from 1 while page indexes start at 0: openText(3) gives "Page 1" to "Page
    // 3" at indexes 0 to 2, each with a second line "Alpha words here".
    void openText(int pages, bool inLibrary = false)
    {
        pdf::test::TestPDF spec;
        for (int i = 0; i < pages; ++i)
            spec.pages.push_back(pdf::test::textPage({QStringLiteral("Page %1").arg(i + 1),
                                                      QStringLiteral("Alpha words here")}));
        open(spec, inLibrary);
    }
    // Takes a point in page coordinates and converts it to the viewport before asking the hook.
    // Asking has a side effect: over an annotation it also selects it. The caller owns the menu,
    // and the actions found in it are gone once the pointer is.
    std::unique_ptr<QMenu> menuAt(int page, QPointF pagePoint)
    {
        const QPointF at = m_host->view()->viewportPointFromPage(page, pagePoint);
        return std::unique_ptr<QMenu>(m_hooks->contextMenu(m_host->view(), at));
    }
    [[nodiscard]] pdf::PDFDocument &pdf() const { return *m_document->pdfDocument(); }
    // Asks the page again on each call, so an expectation after an edit sees the document's
    // present annotations. Keep the result in a variable to compare with an earlier moment.
    [[nodiscard]] std::vector<pdf::PDFAnnotation> marks(int page = 0) const { return pdf().page(page)->annotations(); }

    QTemporaryDir m_dir;
    int m_files = 0;
    // Members are destroyed in reverse order of declaration, so the host goes before the document
    // that supplies the model it was built on. m_model and m_hooks are borrowed and not deleted
    // here.
    std::unique_ptr<VeskloreDocument> m_document;
    DocumentViewModel *m_model = nullptr;
    std::unique_ptr<PDFTabHost> m_host;
    PDFAnnotationHooks *m_hooks = nullptr;
    test::AddedItem m_item;
};

// --- Menus --------------------------------------------------------------------

TEST_F(AnnotationViewsTest, ThePageMenuAndItsDisabledPageItems)
{
    openText(3);
    struct Row
    {
        int page;
        QStringList pageItems;
    };
    const Row rows[] = {
        {0, {"Go to Page\u2026", "Previous Page!", "Next Page"}},
        {1, {"Go to Page\u2026", "Previous Page", "Next Page"}},
        {2, {"Go to Page\u2026", "Previous Page", "Next Page!"}},
    };
    for (const Row &row : rows) {
        // The menu is opened over page 0 in each row, so the disabled item has to follow the
        // current page in the state and not the page under the pointer.
        m_model->state()->setCurrentPageIndex(row.page);
        const auto menu = menuAt(0, QPointF(500, 100)); // bare page
        QStringList expected = {"Zoom In", "Zoom Out", "Zoom to Fit", "Actual Size", "-"};
        expected << row.pageItems << "-" << kMarkupItems;
        EXPECT_EQ(describe(menu.get()), expected) << row.page;
    }
    // Three right clicks on bare page have left the selection empty.
    EXPECT_FALSE(m_model->state()->selectedAnnotation());
}

TEST_F(AnnotationViewsTest, ADocumentWithoutPagesHasBothPageItemsDisabled)
{
    DocumentViewModel empty(ContentType::pdf);
    // viewMenuItems needs just this interface, so the menu can be built without a view or a PDF.
    // menuModel is the one method that supplies data; the others stay empty because the test
    // triggers no item.
    struct Actions final : PDFMenuActions
    {
        DocumentViewModel *model;
        DocumentViewModel *menuModel() const override { return model; }
        void menuZoomIn() override {}
        void menuZoomOut() override {}
        void menuZoomToFit() override {}
        void menuActualSize() override {}
        void menuGoToPage() override {}
        void menuPreviousPage() override {}
        void menuNextPage() override {}
        void toggleTool(AnnotationTool) override {}
        void toggleAreaSelection() override {}
        void changeToolColor(const QVariant &) override {}
        void changeAnnotationColor(const QVariant &) override {}
        void deleteAnnotationFromMenu(const QVariant &) override {}
    } actions;
    actions.model = &empty;
    std::unique_ptr<QMenu> menu(viewMenuItems(actions));
    // With no pages there is nothing before or after the current one, so both items are disabled
    // together; in the three-page test at most one is.
    EXPECT_FALSE(find(menu.get(), "Previous Page")->isEnabled());
    EXPECT_FALSE(find(menu.get(), "Next Page")->isEnabled());
}

TEST_F(AnnotationViewsTest, ZoomItems)
{
    openText(1);
    struct Row
    {
        const char *item;
        double from;
        double to;
    };
    // The results fit a step of 0.25 held between 0.1 and 10: 9.9 + 0.25 = 10.15 becomes 10.0, 0.2
    // - 0.25 = -0.05 becomes 0.1, and 1.0 becomes 1.25 untouched by the limits.
    const Row rows[] = {{"Zoom In", 9.9, 10.0}, {"Zoom Out", 0.2, 0.1}, {"Zoom In", 1.0, 1.25},
                        {"Actual Size", 3.0, 1.0}};
    for (const Row &row : rows) {
        m_model->viewer()->setZoomLevel(row.from);
        const auto menu = menuAt(0, QPointF(500, 100));
        find(menu.get(), row.item)->trigger();
        EXPECT_NEAR(m_model->state()->zoomLevel(), row.to, 1e-9) << row.item << " at " << row.from;
    }
    // Zoom to Fit fits the page into the viewport less the page margins.
    m_model->viewer()->setZoomLevel(3.0);
    // The temporary menu lives until the end of the full expression, so the action still exists
    // while it is triggered.
    find(menuAt(0, QPointF(500, 100)).get(), "Zoom to Fit")->trigger();
    // The gap is taken off twice per direction, once for each side. The smaller ratio wins so that
    // the whole page fits: a room of 612 by 396 would give min(1.0, 0.5) = 0.5.
    const QSize room = m_host->view()->viewport()->size() - QSize(2 * VeskloreView::pageGap, 2 * VeskloreView::pageGap);
    EXPECT_NEAR(m_model->state()->zoomLevel(), std::min(room.width() / 612.0, room.height() / 792.0), 1e-9);
}

TEST_F(AnnotationViewsTest, AHighlightsMenuTicksItsNearestColourAndSelectsIt)
{
    pdf::test::TestPDF spec;
    spec.pages.push_back(pdf::test::textPage({QStringLiteral("Some words")}));
    spec.pages[0].annotations.push_back(highlightWithQuadBeyondBounds());
    open(spec);

    struct Row
    {
        const char *name;
        QPointF point;
    };
    // Inside the bounds, and inside the second quad but outside the bounds.
    const Row rows[] = {{"bounds", QPointF(100, 720)}, {"quad", QPointF(100, 590)}};
    for (const Row &row : rows) {
        // Cleared for each row, so the selection asserted below can come only from opening this
        // menu and not from the row before.
        m_model->state()->setSelectedAnnotation(std::nullopt);
        const auto menu = menuAt(0, row.point);
        // Over an annotation the zoom and page items give way to Color and Delete, while the
        // markup items stay at the end.
        EXPECT_EQ(describe(menu.get()), (QStringList{"Color>", "Delete", "-"} + kMarkupItems)) << row.name;
        const QMenu *colors = find(menu.get(), "Color")->menu();
        // Exactly one entry may be ticked: the mark's (255, 204, 0) counts as Yellow and as none
        // of its neighbours.
        EXPECT_EQ(describe(colors),
                  (QStringList{"Yellow*", "Red", "Green", "Blue", "Purple", "Orange", "Pink", "Gray"}))
            << row.name;
        ASSERT_TRUE(m_model->state()->selectedAnnotation()) << row.name;
        EXPECT_EQ(m_model->state()->selectedAnnotation()->type, "Highlight");
    }
    // Below the second quad: bare page.
    m_model->state()->setSelectedAnnotation(std::nullopt);
    // y = 560 is 20 points under the second quad's lower edge at 580. The page menu is recognised
    // by its first entry.
    EXPECT_EQ(describe(menuAt(0, QPointF(100, 560)).get()).first(), "Zoom In");
    EXPECT_FALSE(m_model->state()->selectedAnnotation());
}

TEST_F(AnnotationViewsTest, AFormFieldAloneGivesThePageMenu)
{
    pdf::test::TestPDF spec;
    spec.pages.push_back(pdf::test::textPage({QStringLiteral("Form")}));
    pdf::test::TestAnnotation field;
    field.subtype = QStringLiteral("Widget");
    // The field covers x 72 to 272 and y 500 to 530, so the click at (100, 510) is well inside it
    // and still has to be treated as bare page.
    field.rect = QRectF(72, 500, 200, 30);
    field.title = QStringLiteral("name");
    spec.pages[0].annotations.push_back(field);
    open(spec);
    EXPECT_EQ(describe(menuAt(0, QPointF(100, 510)).get()).first(), "Zoom In");
    EXPECT_FALSE(m_model->state()->selectedAnnotation());
}

TEST_F(AnnotationViewsTest, HitTestTakesEitherQuadOrderAndIgnoresPartialGroups)
{
    pdf::PDFAnnotation a;
    a.type = QStringLiteral("Highlight");
    // The bounds lie apart from both quads, so the hit at (5, 5) is owed to the bounds alone and
    // the hits at y 55 and 105 to the quads alone.
    a.bounds = QRectF(0, 0, 10, 10);
    // Upper pair first (as the format says), then lower pair first.
    a.quadPoints = {{0, 60}, {50, 60}, {0, 50}, {50, 50}, {0, 100}, {50, 100}, {0, 110}, {50, 110}, {0, 200}};
    struct Row
    {
        QPointF point;
        bool hit;
    };
    // (25, 80) lies between the quads (y 50 to 60 and 100 to 110) and must miss, so they are
    // tested one by one and not as a joint rectangle. (0, 200) is the ninth point, left over after
    // two groups of four, and makes no area of its own.
    const Row rows[] = {{{5, 5}, true},   {{25, 55}, true}, {{25, 105}, true},
                        {{25, 80}, false}, {{0, 200}, false}, {{60, 55}, false}};
    for (const Row &row : rows)
        EXPECT_EQ(annotationHitTest(a, row.point), row.hit) << row.point.x() << "," << row.point.y();
    // Same geometry, other type: the point that hit through the bounds now misses, which is why
    // form fields get the page menu.
    a.type = QStringLiteral("Widget");
    EXPECT_FALSE(annotationHitTest(a, QPointF(5, 5)));
}

TEST_F(AnnotationViewsTest, ColoursMatchWithinAStep)
{
    // A difference of 0.1 in each channel, up or down, still matches; 0.2 in red alone does not.
    // An invalid QColor holds zero components like black, so the last case shows that validity is
    // checked too.
    EXPECT_TRUE(colorsMatch(QColor::fromRgbF(1, 0.4f, 0.4f), QColor::fromRgbF(0.9f, 0.3f, 0.5f)));
    EXPECT_FALSE(colorsMatch(QColor::fromRgbF(1, 0.4f, 0.4f), QColor::fromRgbF(0.8f, 0.4f, 0.4f)));
    EXPECT_FALSE(colorsMatch(QColor(), QColor(0, 0, 0)));
}

TEST_F(AnnotationViewsTest, ToolTogglesAndTheToolColour)
{
    openText(1);
    AnnotationViewModel *annotations = m_model->annotation();
    struct Row
    {
        const char *item;
        EditorMode mode;
        AnnotationTool tool;
        QStringList ticks;
    };
    // The rows are one sequence, each starting from the state the previous one left, so their
    // order matters. Choosing the active tool again gives viewer mode and no tool. Area Selection
    // changes the mode but keeps the tool, which then shows no tick because the mode is not
    // annotate.
    const Row rows[] = {
        {"Highlight", EditorMode::annotate, AnnotationTool::highlight, {"Highlight"}},
        {"Highlight", EditorMode::viewer, AnnotationTool::none, {}},
        {"Highlight", EditorMode::annotate, AnnotationTool::highlight, {"Highlight"}},
        {"Underline", EditorMode::annotate, AnnotationTool::underline, {"Underline"}},
        {"Area Selection", EditorMode::snapshot, AnnotationTool::underline, {"Area Selection"}},
        {"Highlight", EditorMode::annotate, AnnotationTool::highlight, {"Highlight"}},
        {"Area Selection", EditorMode::snapshot, AnnotationTool::highlight, {"Area Selection"}},
        {"Area Selection", EditorMode::viewer, AnnotationTool::highlight, {}},
    };
    for (const Row &row : rows) {
        find(menuAt(0, QPointF(500, 100)).get(), row.item)->trigger();
        EXPECT_EQ(m_model->state()->editorMode(), row.mode) << row.item;
        EXPECT_EQ(annotations->currentTool(), row.tool) << row.item;
        // The ticks are read from a newly opened menu, since the one just triggered was built
        // before the change.
        QStringList on = ticked(menuAt(0, QPointF(500, 100)).get());
        EXPECT_EQ(on, row.ticks) << row.item;
    }
    // The default stroke (the system red) is near no palette entry.
    auto menu = menuAt(0, QPointF(500, 100));
    EXPECT_EQ(ticked(find(menu.get(), "Annotation Color")->menu()), QStringList{});
    find(find(menu.get(), "Annotation Color")->menu(), "Magenta")->trigger();
    EXPECT_TRUE(colorsMatch(annotations->strokeColor(), QColor::fromRgbF(0.898f, 0.431f, 0.933f)));
    // Reopened to show that the tool colour, now close to Magenta, ticks that entry and no other.
    menu = menuAt(0, QPointF(500, 100));
    EXPECT_EQ(ticked(find(menu.get(), "Annotation Color")->menu()), QStringList{"Magenta"});
    // A represented object of another kind changes nothing.
    m_hooks->changeToolColor(QVariant(QStringLiteral("red")));
    m_hooks->changeAnnotationColor(QVariant(QColor(1, 2, 3)));
    m_hooks->deleteAnnotationFromMenu(QVariant(42));
    EXPECT_TRUE(colorsMatch(annotations->strokeColor(), QColor::fromRgbF(0.898f, 0.431f, 0.933f)));
}

TEST_F(AnnotationViewsTest, RecolourAndDeleteFromTheAnnotationMenu)
{
    pdf::test::TestPDF spec;
    spec.pages.push_back(pdf::test::textPage({QStringLiteral("Some words")}));
    spec.pages[0].annotations.push_back(highlightWithQuadBeyondBounds());
    open(spec);
    auto menu = menuAt(0, QPointF(100, 720));
    find(find(menu.get(), "Color")->menu(), "Blue")->trigger();
    // Recolouring changes the mark in place; a second entry here would mean it had been added
    // anew.
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_TRUE(colorsMatch(*marks()[0].color, QColor(0x00, 0x7A, 0xFF)));
    // A new menu is needed to see the tick move from Yellow to Blue. Opening it also selects the
    // mark again, so the Delete below acts on a selected annotation and has a selection to clear.
    menu = menuAt(0, QPointF(100, 720));
    EXPECT_EQ(ticked(find(menu.get(), "Color")->menu()), QStringList{"Blue"});
    find(menu.get(), "Delete")->trigger();
    EXPECT_TRUE(marks().empty());
    EXPECT_FALSE(m_model->state()->selectedAnnotation());
}

TEST_F(AnnotationViewsTest, ApplyingTheToolNeedsWords)
{
    openText(2);
    VeskloreView *view = m_host->view();
    const QString text = pdf().page(0)->string();
    // White space only: nothing, and the selection stays.
    const int space = int(text.indexOf(u' '));
    // The end index is inclusive: space to space takes one character, and alpha to alpha + 4
    // further down takes the five letters of "Alpha".
    view->setCurrentSelection(pdf().selection(0, space, 0, space));
    m_hooks->applyToolToSelection(view, AnnotationTool::highlight);
    EXPECT_TRUE(marks().empty());
    EXPECT_TRUE(view->currentSelection());
    // Words across both pages: one highlight per page, the selection cleared.
    const int alpha = int(text.indexOf(QStringLiteral("Alpha")));
    // Runs from "Alpha" on the first page to the fourth character of the second, which is the word
    // "Page" there.
    view->setCurrentSelection(pdf().selection(0, alpha, 1, 3));
    m_hooks->applyToolToSelection(view, AnnotationTool::highlight);
    EXPECT_EQ(marks(0).size(), 1u);
    EXPECT_EQ(marks(1).size(), 1u);
    EXPECT_FALSE(view->currentSelection());
    // The tool "none" marks nothing but clears.
    view->setCurrentSelection(pdf().selection(0, alpha, 0, alpha + 4));
    m_hooks->applyToolToSelection(view, AnnotationTool::none);
    // Still the one highlight from the step before: the count shows that nothing was added, not
    // that the page is bare.
    EXPECT_EQ(marks(0).size(), 1u);
    EXPECT_FALSE(view->currentSelection());
}

// --- The property panel -------------------------------------------------------

pdf::test::TestPDF twoMarks()
{
    // The order in the list is the order the tests rely on: marks()[0] is the half-transparent
    // highlight without border or contents, marks()[1] the square with contents.
    pdf::test::TestPDF spec;
    spec.pages.push_back(pdf::test::textPage({QStringLiteral("Some words")}));
    pdf::test::TestAnnotation borderless;
    borderless.subtype = QStringLiteral("Highlight");
    borderless.rect = QRectF(72, 716, 60, 14);
    borderless.color = QColor(255, 0, 0);
    borderless.opacity = 0.5;
    pdf::test::TestAnnotation square;
    square.subtype = QStringLiteral("Square");
    square.rect = QRectF(200, 400, 100, 100);
    square.color = QColor(0, 0, 255);
    square.contents = QStringLiteral("boxed");
    spec.pages[0].annotations = {borderless, square};
    return spec;
}

TEST_F(AnnotationViewsTest, SelectingWritesNothing)
{
    open(twoMarks(), true);
    AnnotationPropertyPanel panel(m_model);
    EXPECT_FALSE(panel.isShowingAnnotation());

    const std::vector<pdf::PDFAnnotation> before = marks();
    // The square gets a border through an edit first, so the next selection
    // comes from a mark with another width.
    m_model->state()->setSelectedAnnotation(before[1]);
    EXPECT_TRUE(panel.isShowingAnnotation());
    EXPECT_EQ(panel.typeLabel()->text(), "Square");
    m_model->annotation()->updateLineWidth(before[1], 3.0);
    // Saving clears the edited flag set by the width change, so a flag raised later can come only
    // from selecting the other mark.
    m_document->save();
    ASSERT_FALSE(m_document->isDocumentEdited());
    // Taken after the edit to the square, which may have written rows of its own; the test
    // compares with this count instead of zero.
    const qint64 rowsBefore = count(QStringLiteral("SELECT COUNT(*) FROM annotations"));

    m_model->state()->setSelectedAnnotation(marks()[0]);
    EXPECT_EQ(panel.typeLabel()->text(), "Highlight");
    EXPECT_EQ(panel.opacityLabel()->text(), "Opacity: 50%");
    // A mark without a border shows 1.5 and not the 3.0 of the square selected before it. That
    // width is for display: further down the mark itself still has no border.
    EXPECT_EQ(panel.lineWidthLabel()->text(), "Line Width: 1.5");
    EXPECT_EQ(panel.contentsEditor()->toPlainText(), "");
    EXPECT_FALSE(m_document->isDocumentEdited());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM annotations")), rowsBefore);
    EXPECT_FALSE(marks()[0].border);
    EXPECT_FALSE(marks()[0].contents);

    // The selection going keeps the copies and shows only the title.
    m_model->state()->setSelectedAnnotation(std::nullopt);
    EXPECT_FALSE(panel.isShowingAnnotation());
    // The panel keeps its copied values when the selection goes, here the highlight's opacity. The
    // tolerance allows for the rounding of a stored alpha.
    EXPECT_NEAR(panel.opacity(), 0.5, 0.001);
}

TEST_F(AnnotationViewsTest, EveryEditIsOneUpdate)
{
    open(twoMarks(), true);
    AnnotationPropertyPanel panel(m_model);
    panel.show();
    m_model->state()->setSelectedAnnotation(marks()[0]);

    // Three typed characters: three updates, each with the whole text.
    panel.contentsEditor()->setFocus();
    const QString typed = QStringLiteral("abc");
    // After the keys a, b and c the comment is "a", "ab" and "abc" in the PDF and in the catalogue
    // alike. The row count stays at one, so an update replaces the row instead of adding another.
    for (int i = 0; i < typed.size(); ++i) {
        QTest::keyClick(panel.contentsEditor(), typed[i].toLatin1());
        EXPECT_EQ(marks()[0].contents, typed.left(i + 1));
        const auto rows = AnnotationStore::fetch(m_item.attachmentIds[0], *catalog);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].comment, typed.left(i + 1));
    }
    EXPECT_EQ(panel.contentsEditor()->toPlainText(), "abc");

    // One slider step is a tenth of opacity, so 3 means 30%; it is stored as the alpha of the
    // mark's colour.
    panel.opacitySlider()->setValue(3);
    EXPECT_EQ(panel.opacityLabel()->text(), "Opacity: 30%");
    EXPECT_NEAR(marks()[0].color->alphaF(), 0.3, 0.01);

    // One slider step is half a unit of width, so 5 means 2.5. The mark had no border until now,
    // hence the assert before reading it.
    panel.lineWidthSlider()->setValue(5);
    EXPECT_EQ(panel.lineWidthLabel()->text(), "Line Width: 2.5");
    ASSERT_TRUE(marks()[0].border);
    EXPECT_DOUBLE_EQ(marks()[0].border->width, 2.5);

    panel.colorButton()->setColor(QColor(0, 128, 0));
    // The mask compares red, green and blue alone. The chosen colour is opaque, so the next check
    // shows that its alpha does not replace the 0.3 set by the slider.
    EXPECT_EQ(marks()[0].color->rgb() & 0xFFFFFF, QColor(0, 128, 0).rgb() & 0xFFFFFF);
    EXPECT_NEAR(marks()[0].color->alphaF(), 0.3, 0.01); // the alpha stays

    // Makes sure a row exists before the deletion, as the empty result at the end would otherwise
    // prove nothing.
    ASSERT_EQ(AnnotationStore::fetch(m_item.attachmentIds[0], *catalog).size(), 1u);
    panel.deleteButton()->click();
    // The mark that remains is the square.
    EXPECT_EQ(marks().size(), 1u);
    EXPECT_FALSE(panel.isShowingAnnotation());
    EXPECT_TRUE(AnnotationStore::fetch(m_item.attachmentIds[0], *catalog).empty());
}

TEST_F(AnnotationViewsTest, PanelTexts)
{
    struct Row
    {
        double opacity;
        const char *text;
    };
    // 0.29 * 100 is 28.999999999999996 in a double, so cutting off the fraction would show 28%;
    // the text has to be rounded.
    for (const Row &row : {Row{0.8, "Opacity: 80%"}, Row{0.3, "Opacity: 30%"}, Row{0.29, "Opacity: 29%"},
                           Row{1.0, "Opacity: 100%"}, Row{0.1, "Opacity: 10%"}})
        EXPECT_EQ(AnnotationPropertyPanel::opacityText(row.opacity), row.text);
    QColor c(0, 0, 0);
    c.setAlphaF(0.3f); // alpha kept in 16 bits: 0.29999…
    EXPECT_EQ(AnnotationPropertyPanel::opacityText(c.alphaF()), "Opacity: 30%");
    // A whole number keeps its one decimal place.
    EXPECT_EQ(AnnotationPropertyPanel::lineWidthText(2.0), "Line Width: 2.0");
}

} // namespace annotation_views_test
} // namespace vesk

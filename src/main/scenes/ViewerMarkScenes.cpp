// Screenshot scenes of marks in a PDF tab: the page a moment after a
// highlight was made (drawn from the edited document, no reopen), and the
// annotation list of a manual full of links, which lists the reader's
// marks only; and the sign over the page while the highlighter is on.
// The manual is the file VESK_SCREENSHOT_MANUAL names (the
// script copies a real one); without it the fixture PDF stands in.
#include "../ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace vesk {
namespace viewer_mark_scenes {

// A line of a page's text as a selection: the characters of its first
// `lineNumber`th line break.
pdf::PDFSelection lineOf(const pdf::PDFPage &page, int lineNumber)
{
    const QString text = page.string();
    int start = 0;
    for (int i = 0; i < lineNumber; ++i) {
        const int next = text.indexOf(u'\n', start);
        if (next < 0)
            break;
        start = next + 1;
    }
    int end = text.indexOf(u'\n', start);
    if (end < 0)
        end = int(text.size());
    return page.selection(start, std::max(1, end - start));
}

// One highlight per (page, line). A page without text (the blank back of
// a two-sided manual's contents) has nothing to highlight: its mark goes
// on the next page after it that has text, so the scene shows every mark
// it asks for.
void highlightLines(DocumentTab *tab, const std::vector<std::pair<int, int>> &pageAndLine, QColor colour)
{
    VeskloreDocument *document = tab ? tab->pdfDocument() : nullptr;
    if (!document || !document->pdfDocument())
        return;
    const auto pdf = document->pdfDocument();
    AnnotationViewModel *annotations = tab->viewModel()->annotation();
    annotations->setStrokeColor(colour);
    for (const auto &[wanted, line] : pageAndLine) {
        for (int pageIndex = wanted; pageIndex < pdf->pageCount(); ++pageIndex) {
            const auto page = pdf->page(pageIndex);
            if (!page || page->string().trimmed().isEmpty())
                continue;
            annotations->addHighlight(lineOf(*page, line));
            break;
        }
    }
}

void highlightJustMade(AppDelegate &delegate)
{
    DocumentTab *tab = showFirstTab(delegate, ContentType::pdf);
    if (!tab)
        return;
    tab->viewModel()->state()->setRightPanelMode(std::nullopt);
    // Once the page is on screen, as a reader would: the grab follows soon
    // after, with no reopen in between.
    QTimer::singleShot(700, delegate.mainWindow(), [tab] {
        highlightLines(tab, {{0, 2}, {0, 3}}, QColor(255, 204, 0));
    });
}

void manualAnnotationList(AppDelegate &delegate)
{
    const QString manual = qEnvironmentVariable("VESK_SCREENSHOT_MANUAL");
    if (!manual.isEmpty())
        delegate.openArguments({manual});
    DocumentTab *tab = delegate.appState()->activeTab();
    if (!tab || !tab->pdfDocument())
        tab = showFirstTab(delegate, ContentType::pdf);
    if (!tab)
        return;
    DocumentViewModel *model = tab->viewModel();
    model->state()->setRightPanelMode(std::nullopt);
    // A data folder that kept an earlier launch's marks shows those (the
    // screenshot script gives each launch a fresh one). The listing is
    // read on a worker: the marks are made once it has landed empty.
    AnnotationViewModel *annotations = model->annotation();
    annotations->refreshAnnotationModels();
    model->state()->setSidebarVisible(true);
    model->state()->setSidebarMode(SidebarMode::annotations);
    QPointer<AnnotationViewModel> guard(annotations);
    auto whenListed = std::make_shared<std::function<void()>>();
    *whenListed = [guard, tab, weak = std::weak_ptr<std::function<void()>>(whenListed)] {
        if (!guard)
            return;
        if (guard->isListing()) {
            if (const auto again = weak.lock())
                QTimer::singleShot(20, guard, *again);
            return;
        }
        if (guard->annotationModels().isEmpty())
            highlightLines(tab, {{0, 4}, {2, 6}, {3, 10}}, QColor(255, 204, 0));
    };
    // Kept for the life of the scene (one scene a run).
    static std::shared_ptr<std::function<void()>> kept;
    kept = whenListed;
    (*whenListed)();
}

// The highlighter switched on from the page's menu, as a reader does: the
// sign over the page says so and how to stop.
void highlighterOn(AppDelegate &delegate)
{
    DocumentTab *tab = showFirstTab(delegate, ContentType::pdf);
    if (!tab)
        return;
    DocumentViewModel *model = tab->viewModel();
    model->state()->setRightPanelMode(std::nullopt);
    model->annotation()->setStrokeColor(QColor(255, 212, 0));
    model->annotation()->setCurrentTool(AnnotationTool::highlight);
    model->state()->setEditorMode(EditorMode::annotate);
}

const ScreenshotSceneRegistration registration({
    {QStringLiteral("pdf-highlight-just-made"), true, highlightJustMade, {}, 1400},
    {QStringLiteral("annotation-list-manual"), true, manualAnnotationList, {}, 1800},
    {QStringLiteral("pdf-highlighter-on"), true, highlighterOn, {}, 1400},
});

} // namespace viewer_mark_scenes
} // namespace vesk

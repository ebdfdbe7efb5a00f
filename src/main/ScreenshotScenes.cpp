#include "ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/views/PDFAnnotationHooks.h"
#include "viewer/views/PDFViewerRepresentable.h"
#include "viewer/views/VeskloreView.h"
#include "app/views/MainWindow.h"

#include <QMenu>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <utility>
#include <vector>

namespace vesk {

namespace {

// Annotation scenes, defined at the end of the file.
void showAnnotationPageMenuScene(AppDelegate &delegate);
void showAnnotationMenuScene(AppDelegate &delegate);
void showAnnotationPanelScene(AppDelegate &delegate);

DocumentTab *frontPDFTab(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    for (DocumentTab *tab : state->openTabs()) {
        if (tab->content() == TabContentKind::pdf) {
            state->setActiveTabID(tab->id());
            return tab;
        }
    }
    return nullptr;
}

// The PDF tab in front in a display mode, with a find match shown.
void showPDFScene(AppDelegate &delegate, PDFDisplayMode mode)
{
    DocumentTab *tab = frontPDFTab(delegate);
    if (!tab)
        return;
    DocumentViewModel *model = tab->viewModel();
    model->state()->setDisplayMode(mode);
    model->state()->setRightPanelMode(std::nullopt);
    QCoro::Task<void> find = model->viewer()->search(QStringLiteral("attention"));
    Q_UNUSED(find); // finishes on its own; the grab comes later
}

const std::vector<std::pair<QString, std::function<void(AppDelegate &)>>> &screenshotScenes()
{
    static const std::vector<std::pair<QString, std::function<void(AppDelegate &)>>> scenes{
        {QStringLiteral("pdf-continuous"),
         [](AppDelegate &d) { showPDFScene(d, PDFDisplayMode::singlePageContinuous); }},
        {QStringLiteral("pdf-two-up"), [](AppDelegate &d) { showPDFScene(d, PDFDisplayMode::twoUpContinuous); }},
        {QStringLiteral("annotation-page-menu"), showAnnotationPageMenuScene},
        {QStringLiteral("annotation-menu"), showAnnotationMenuScene},
        {QStringLiteral("annotation-panel"), showAnnotationPanelScene},
    };
    return scenes;
}

} // namespace

bool applyScreenshotScene(AppDelegate &delegate, const QString &name)
{
    for (const auto &[sceneName, apply] : screenshotScenes()) {
        if (sceneName == name) {
            apply(delegate);
            return true;
        }
    }
    return false;
}

} // namespace vesk

// --- Annotation scenes ------------------------------------------------------

namespace vesk {

namespace {

// The PDF tab in front with a highlight over the first lines of its text.
PDFViewerRepresentable *pdfTabWithHighlight(AppDelegate &delegate)
{
    DocumentTab *tab = frontPDFTab(delegate);
    if (!tab || !tab->pdfDocument() || !tab->pdfDocument()->pdfDocument() || !delegate.mainWindow())
        return nullptr;
    DocumentViewModel *model = tab->viewModel();
    model->state()->setRightPanelMode(std::nullopt);
    const auto pdf = tab->pdfDocument()->pdfDocument();
    if (const auto page = pdf->page(0)) {
        const QString text = page->string();
        const int start = std::max(0, int(text.indexOf(QStringLiteral("The dominant"))));
        const int end = int(text.indexOf(QStringLiteral("line 2.")));
        model->annotation()->setStrokeColor(QColor::fromRgbF(1.0f, 0.831f, 0.0f));
        model->annotation()->addHighlight(pdf->selection(0, start, 0, end > start ? end + 6 : start + 40));
    }
    for (PDFViewerRepresentable *view : delegate.mainWindow()->findChildren<PDFViewerRepresentable *>())
        if (view->viewModel() == model)
            return view;
    return nullptr;
}

// A menu drawn inside the window (a popup menu is a window of its own,
// which a grab of the main window would not show), with its submenu open.
void embedMenu(QWidget *window, QMenu *menu, QPoint at, const QString &submenu)
{
    menu->setParent(window, Qt::Widget);
    menu->ensurePolished();
    menu->resize(menu->sizeHint());
    // Kept inside the window, with room for the open submenu below.
    int below = menu->height();
    for (QAction *action : menu->actions())
        if (action->text() == submenu && action->menu())
            below = std::max(below, menu->actionGeometry(action).top() + action->menu()->sizeHint().height());
    at.setY(std::max(0, std::min(at.y(), window->height() - below - 8)));
    menu->move(at);
    menu->show();
    menu->raise();
    for (QAction *action : menu->actions()) {
        if (action->text() != submenu || !action->menu())
            continue;
        menu->setActiveAction(action);
        QMenu *sub = action->menu();
        sub->setParent(window, Qt::Widget);
        sub->ensurePolished();
        sub->resize(sub->sizeHint());
        sub->move(at + QPoint(menu->width() - 4, menu->actionGeometry(action).top()));
        sub->show();
        sub->raise();
    }
}

void showMenuScene(AppDelegate &delegate, bool overAnnotation)
{
    PDFViewerRepresentable *host = pdfTabWithHighlight(delegate);
    if (!host)
        return;
    // Once the pages are laid out.
    QTimer::singleShot(500, host, [host, overAnnotation, window = delegate.mainWindow()] {
        auto *hooks = dynamic_cast<PDFAnnotationHooks *>(host->coordinator()->hooks());
        VeskloreView *view = host->view();
        if (!hooks || !view->document())
            return;
        const auto marks = view->document()->page(0)->annotations();
        QPointF pagePoint(300, 490); // bare page between the text and the figures
        if (overAnnotation && !marks.empty())
            pagePoint = marks.front().bounds.center();
        const QPointF viewportPoint = view->viewportPointFromPage(0, pagePoint);
        QMenu *menu = hooks->contextMenu(view, viewportPoint);
        const QPoint at = window->mapFromGlobal(view->viewport()->mapToGlobal(viewportPoint.toPoint()));
        embedMenu(window, menu, at, overAnnotation ? QStringLiteral("Color") : QStringLiteral("Annotation Color"));
    });
}

void showAnnotationPageMenuScene(AppDelegate &delegate) { showMenuScene(delegate, false); }
void showAnnotationMenuScene(AppDelegate &delegate) { showMenuScene(delegate, true); }

void showAnnotationPanelScene(AppDelegate &delegate)
{
    PDFViewerRepresentable *host = pdfTabWithHighlight(delegate);
    if (!host)
        return;
    DocumentViewModel *model = host->viewModel();
    const auto marks = model->document()->pdfDocument()->page(0)->annotations();
    if (!marks.empty()) {
        model->annotation()->updateContents(marks.front(), QStringLiteral("Scaled dot-product attention"));
        model->state()->setSelectedAnnotation(model->annotation()->currentAnnotation(marks.front()));
    }
    model->state()->setRightPanelMode(RightPanelMode::metadata);
}

} // namespace

} // namespace vesk

/*
 * Carries out the PDF view's menu items and popup calls on the tab's models. contextMenu finds
 * what lies under the click, remembers the text selection and builds the matching menu; its items
 * later call back into the methods here. Those reach the document view model through the
 * coordinator at the time of the call and do nothing when there is none. Popup calls are passed on
 * to a second hooks object.
 */
#include "viewer/views/PDFAnnotationHooks.h"

#include "platform/pdf/PDFDocument.h"
#include "pdftools/SecurityViewModel.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/ZoomFit.h"
#include "viewer/views/VeskloreView.h"

#include <QMenu>

#include <algorithm>

namespace vesk {

// A null popup is replaced by a RecordingCoordinatorHooks, so m_popup is set from here on and the
// forwarding methods use it without a check.
PDFAnnotationHooks::PDFAnnotationHooks(PDFViewCoordinator *coordinator, std::shared_ptr<PDFViewCoordinatorHooks> popup)
    : m_coordinator(coordinator), m_popup(popup ? std::move(popup) : std::make_shared<RecordingCoordinatorHooks>())
{
}

DocumentViewModel *PDFAnnotationHooks::menuModel() const
{
    return m_coordinator ? m_coordinator->viewModel() : nullptr;
}

AnnotationTool PDFAnnotationHooks::currentTool() const
{
    DocumentViewModel *model = menuModel();
    return model ? model->annotation()->currentTool() : AnnotationTool::none;
}

void PDFAnnotationHooks::showSelectionPopup(VeskloreView *view, const pdf::PDFSelection &selection, QPoint anchor)
{
    m_popup->showSelectionPopup(view, selection, anchor);
}

void PDFAnnotationHooks::dismissSelectionPopup() { m_popup->dismissSelectionPopup(); }
bool PDFAnnotationHooks::isPopupShown() const { return m_popup->isPopupShown(); }
bool PDFAnnotationHooks::isPopupWidget(const QObject *object) const { return m_popup->isPopupWidget(object); }

// A selection of blanks alone is left as it is, with no mark made. Otherwise the selection is
// cleared at the end, after the annotation has been made from the local copy.
void PDFAnnotationHooks::applyToolToSelection(VeskloreView *view, AnnotationTool tool)
{
    DocumentViewModel *model = menuModel();
    if (!view || !model)
        return;
    const std::optional<pdf::PDFSelection> selection = view->currentSelection();
    if (!selection || selection->string().trimmed().isEmpty())
        return;
    if (tool == AnnotationTool::highlight)
        model->annotation()->addHighlight(*selection);
    else if (tool == AnnotationTool::underline)
        model->annotation()->addUnderline(*selection);
    view->setCurrentSelection(std::nullopt);
}

// pageAt turns the viewport point into a page index and a point on that page, and the hit test
// works on the latter. A click beside the pages, or with no document, leaves no target and gives
// the page menu.
QMenu *PDFAnnotationHooks::contextMenu(VeskloreView *view, QPointF viewportPoint)
{
    DocumentViewModel *model = menuModel();
    std::optional<pdf::PDFAnnotation> target;
    if (view && view->document()) {
        if (const auto hit = view->pageAt(viewportPoint)) {
            if (const auto page = view->document()->page(hit->first)) {
                target = contextMenuTarget(*page, hit->second);
                // The index comes from the hit, so the annotation handed to the state and to the
                // menu names the page that was clicked.
                if (target)
                    target->pageIndex = hit->first;
            }
        }
    }
    // Kept before the menu is built, so the menu can ask for it and a later redaction uses the
    // selection as it was at the click.
    m_menuSelection = view ? view->currentSelection() : std::nullopt;
    QMenu *menu = nullptr;
    if (target) {
        // A right click on an annotation also selects it; one over bare page leaves the selected
        // annotation alone.
        if (model)
            model->state()->setSelectedAnnotation(target);
        menu = annotationColorMenu(*this, *target, view);
    } else {
        menu = viewMenuItems(*this, view);
    }
    // A new menu is made for each click; without this, closed ones would pile up as children of
    // the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

void PDFAnnotationHooks::showContextMenu(VeskloreView *view, QPoint globalPosition)
{
    if (!view)
        return;
    QMenu *menu = contextMenu(view, view->viewport()->mapFromGlobal(globalPosition));
    // popup returns at once, so the items run after this method has ended; the menu must not be
    // deleted here.
    menu->popup(globalPosition);
}

// Adds one region for each page of each line: three lines on a single page give three calls.
void PDFAnnotationHooks::markSelectionForRedaction()
{
    DocumentViewModel *model = menuModel();
    if (!model || !m_menuSelection || !model->security())
        return;
    bool added = false;
    for (const pdf::PDFSelection &line : m_menuSelection->selectionsByLine())
        for (int page : line.pages()) {
            RedactionRegion region;
            region.pageIndex = page;
            region.bounds = line.bounds(page);
            // The call stands before the || on purpose: with added first, the first success would
            // short-circuit the rest and leave later lines unmarked.
            added = model->security()->addRedactionRegion(region) || added;
        }
    // Announced once after the loop, and not at all when no region was added.
    if (added)
        model->documentPagesChanged();
}

void PDFAnnotationHooks::deleteAnnotation(const pdf::PDFAnnotation &annotation)
{
    if (DocumentViewModel *model = menuModel())
        model->annotation()->deleteAnnotation(annotation);
}

// Limits the result to the allowed range: zooming in at maxZoom goes one step over and is brought
// back to maxZoom.
void PDFAnnotationHooks::zoomBy(double step)
{
    DocumentViewModel *model = menuModel();
    if (!model)
        return;
    double zoom = model->viewer()->zoomLevel() + step;
    if (zoom <= ViewerViewModel::minZoom)
        zoom = ViewerViewModel::minZoom;
    if (zoom > ViewerViewModel::maxZoom)
        zoom = ViewerViewModel::maxZoom;
    model->viewer()->setZoomLevel(zoom);
}

void PDFAnnotationHooks::menuZoomIn() { zoomBy(ViewerViewModel::zoomStep); }
void PDFAnnotationHooks::menuZoomOut() { zoomBy(-ViewerViewModel::zoomStep); }

void PDFAnnotationHooks::menuZoomToFit()
{
    // The same request the document action makes; the PDF view answers it.
    if (DocumentViewModel *model = menuModel())
        model->state()->requestZoomToFit();
}

void PDFAnnotationHooks::menuActualSize()
{
    if (DocumentViewModel *model = menuModel())
        model->viewer()->setZoomLevel(1.0);
}

void PDFAnnotationHooks::menuGoToPage()
{
    if (m_coordinator)
        m_coordinator->showGoToPageAlert();
}

void PDFAnnotationHooks::menuPreviousPage()
{
    if (m_coordinator)
        m_coordinator->goToPreviousPage();
}

void PDFAnnotationHooks::menuNextPage()
{
    if (m_coordinator)
        m_coordinator->goToNextPage();
}

// Choosing the active tool again turns it off; choosing the other one switches tools and stays in
// annotate mode. A tool that is set while the tab is in another mode counts as off, so it is
// turned on.
void PDFAnnotationHooks::toggleTool(AnnotationTool tool)
{
    DocumentViewModel *model = menuModel();
    if (!model)
        return;
    AnnotationViewModel *annotations = model->annotation();
    DocumentState *state = model->state();
    if (state->editorMode() == EditorMode::annotate && annotations->currentTool() == tool) {
        annotations->setCurrentTool(AnnotationTool::none);
        state->setEditorMode(EditorMode::viewer);
    } else {
        // The tool is set before the mode, so whoever reacts to annotate mode finds the new tool
        // and not the previous one.
        annotations->setCurrentTool(tool);
        state->setEditorMode(EditorMode::annotate);
    }
}

// Switching off leads to viewer mode, even if the tab was in annotate mode before. The markup tool
// is not touched.
void PDFAnnotationHooks::toggleAreaSelection()
{
    DocumentViewModel *model = menuModel();
    if (!model)
        return;
    DocumentState *state = model->state();
    state->setEditorMode(state->editorMode() == EditorMode::snapshot ? EditorMode::viewer : EditorMode::snapshot);
}

void PDFAnnotationHooks::changeToolColor(const QVariant &represented)
{
    DocumentViewModel *model = menuModel();
    // The exact type is compared because a QVariant holding a string such as "red" would also
    // convert to a QColor.
    if (model && represented.metaType() == QMetaType::fromType<QColor>())
        model->annotation()->setStrokeColor(represented.value<QColor>());
}

void PDFAnnotationHooks::changeAnnotationColor(const QVariant &represented)
{
    DocumentViewModel *model = menuModel();
    if (model && represented.canConvert<AnnotationColorChange>()
        && represented.metaType() == QMetaType::fromType<AnnotationColorChange>()) {
        // The change carries its own annotation, so the colour goes to the mark the menu was
        // opened on, whatever is selected by then.
        const auto change = represented.value<AnnotationColorChange>();
        model->annotation()->updateColor(change.annotation, change.color);
    }
}

void PDFAnnotationHooks::deleteAnnotationFromMenu(const QVariant &represented)
{
    DocumentViewModel *model = menuModel();
    if (model && represented.metaType() == QMetaType::fromType<pdf::PDFAnnotation>())
        model->annotation()->deleteAnnotation(represented.value<pdf::PDFAnnotation>());
}

} // namespace vesk

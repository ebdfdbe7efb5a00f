#pragma once

// What a PDF tab's coordinator asks of the markup side: the current tool,
// applying it to a finished selection, the right-click menus and their
// actions, and deleting the selected annotation. The text selection popup is
// not here: its calls go to `popup` (TextSelectionPopupHooks in the tab's
// content view; a recorder when none is given). Main thread.

#include "viewer/views/AnnotationMenus.h"
#include "viewer/views/PDFViewCoordinator.h"

#include <QPointer>

#include <memory>

class QMenu;

namespace vesk {

class PDFAnnotationHooks final : public PDFViewCoordinatorHooks, public PDFMenuActions
{
public:
    PDFAnnotationHooks(PDFViewCoordinator *coordinator, std::shared_ptr<PDFViewCoordinatorHooks> popup);

    // --- PDFViewCoordinatorHooks
    AnnotationTool currentTool() const override;
    void showSelectionPopup(VeskloreView *view, const pdf::PDFSelection &selection, QPoint globalAnchor) override;
    void dismissSelectionPopup() override;
    bool isPopupShown() const override;
    bool isPopupWidget(const QObject *object) const override;
    // A selection without text (after trimming) does nothing and stays;
    // otherwise the tool's marks are made and the selection is cleared.
    void applyToolToSelection(VeskloreView *view, AnnotationTool tool) override;
    // Pops up contextMenu() at the point; it deletes itself when closed.
    void showContextMenu(VeskloreView *view, QPoint globalPosition) override;
    void deleteAnnotation(const pdf::PDFAnnotation &annotation) override;

    // The menu for a right click at a viewport point of the view: over an
    // annotation (which becomes the selected one) its menu, else the page
    // menu. Owned by the view.
    [[nodiscard]] QMenu *contextMenu(VeskloreView *view, QPointF viewportPoint);

    // --- PDFMenuActions
    DocumentViewModel *menuModel() const override;
    void menuZoomIn() override;
    void menuZoomOut() override;
    // The largest scale at which the current page fits the view.
    void menuZoomToFit() override;
    void menuActualSize() override;
    void menuGoToPage() override;
    void menuPreviousPage() override;
    void menuNextPage() override;
    // Off when it is the tool on in annotate mode (back to viewer mode),
    // else on in annotate mode.
    void toggleTool(AnnotationTool tool) override;
    // Snapshot mode on, or back to viewer mode; the tool stays.
    void toggleAreaSelection() override;
    void changeToolColor(const QVariant &represented) override;
    void changeAnnotationColor(const QVariant &represented) override;
    void deleteAnnotationFromMenu(const QVariant &represented) override;
    [[nodiscard]] std::optional<pdf::PDFSelection> menuSelection() const override { return m_menuSelection; }
    // One region per line piece, in black, through the tab's security model.
    void markSelectionForRedaction() override;

private:
    void zoomBy(double step);

    QPointer<PDFViewCoordinator> m_coordinator;
    std::shared_ptr<PDFViewCoordinatorHooks> m_popup;
    std::optional<pdf::PDFSelection> m_menuSelection; // while a menu is built and open
};

} // namespace vesk

#pragma once

// The PDF view's right-click menus, built afresh on every click so each
// item's tick and enabled state show the model at that moment:
//   - over page space: zoom, pages, then the markup items;
//   - over an annotation: its "Color" submenu and "Delete", then the markup
//     items.
// The items call a PDFMenuActions (the tab's annotation hooks); each item's
// data is its represented object (a tool colour, an AnnotationColorChange,
// the annotation to delete). Main thread.

#include "ui/ViewEnumerations.h"
#include "platform/pdf/PDFAnnotation.h"
#include "platform/pdf/PDFSelection.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <optional>

class QMenu;
class QWidget;

namespace vesk::pdf {
class PDFPage;
}

namespace vesk {

class DocumentViewModel;

// The represented object of an annotation colour item.
struct AnnotationColorChange
{
    pdf::PDFAnnotation annotation;
    QColor color;
};

struct NamedMenuColor
{
    QString name;
    QColor color;
};
// The eight system colours an existing annotation can take: Yellow, Red,
// Green, Blue, Purple, Orange, Pink, Gray.
[[nodiscard]] const QList<NamedMenuColor> &annotationMenuColors();
// The nine tool colours, from the application's annotation palette.
[[nodiscard]] QList<NamedMenuColor> toolMenuColors();

// Whether a page point hits an annotation: never a form field; its bounds,
// else any complete group of four quad points (the rectangle around the
// group, whatever order its points come in; a trailing partial group is
// ignored). Points are compared as stored.
[[nodiscard]] bool annotationHitTest(const pdf::PDFAnnotation &annotation, QPointF pagePoint);
// Red, green and blue each within 0.15 in sRGB; false for an invalid colour.
[[nodiscard]] bool colorsMatch(const QColor &a, const QColor &b);
// 14 x 14: a rounded rectangle (radius 2) inset by 1, filled with the colour.
[[nodiscard]] QIcon annotationColorSwatch(const QColor &color);
// The annotation a right click at a page point is about: the topmost one
// under the point unless it is a form field, else the first one the hit test
// takes; none over bare page.
[[nodiscard]] std::optional<pdf::PDFAnnotation> contextMenuTarget(const pdf::PDFPage &page, QPointF pagePoint);

class PDFMenuActions
{
public:
    virtual ~PDFMenuActions() = default;
    // The tab the menus read their state from; may be null.
    [[nodiscard]] virtual DocumentViewModel *menuModel() const = 0;
    virtual void menuZoomIn() = 0;
    virtual void menuZoomOut() = 0;
    virtual void menuZoomToFit() = 0;
    virtual void menuActualSize() = 0;
    virtual void menuGoToPage() = 0;
    virtual void menuPreviousPage() = 0;
    virtual void menuNextPage() = 0;
    virtual void toggleTool(AnnotationTool tool) = 0;
    virtual void toggleAreaSelection() = 0;
    // Each does nothing for a represented object of another kind.
    virtual void changeToolColor(const QVariant &represented) = 0;
    virtual void changeAnnotationColor(const QVariant &represented) = 0;
    virtual void deleteAnnotationFromMenu(const QVariant &represented) = 0;
    // The view's text selection when the menu opened; none by default.
    [[nodiscard]] virtual std::optional<pdf::PDFSelection> menuSelection() const { return std::nullopt; }
    // Marks each line piece of the selection for redaction.
    virtual void markSelectionForRedaction() {}
};

// Owned by the caller (or `parent`).
[[nodiscard]] QMenu *viewMenuItems(PDFMenuActions &actions, QWidget *parent = nullptr);
[[nodiscard]] QMenu *annotationColorMenu(PDFMenuActions &actions, const pdf::PDFAnnotation &annotation,
                                         QWidget *parent = nullptr);
void markupMenuItems(PDFMenuActions &actions, QMenu *menu);

} // namespace vesk

Q_DECLARE_METATYPE(vesk::AnnotationColorChange)
Q_DECLARE_METATYPE(vesk::pdf::PDFAnnotation)

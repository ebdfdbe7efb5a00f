/*
 * Builds the context menus of the PDF view and finds the annotation a click is meant for.
 * contextMenuTarget picks the annotation, annotationColorMenu offers changes to it, and
 * viewMenuItems covers the view itself; both menus end with the items from markupMenuItems. Check
 * marks and enabled states are read from the model while a menu is built, so a menu shows the
 * state of that moment and has to be built anew for each use. Triggered items call back into
 * PDFMenuActions, which does the actual work.
 */
#include "viewer/views/AnnotationMenus.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace vesk {

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QList<NamedMenuColor> &annotationMenuColors()
{
    static const QList<NamedMenuColor> colors{
        {QStringLiteral("Yellow"), style::systemYellow()},   {QStringLiteral("Red"), style::systemRed()},
        {QStringLiteral("Green"), QColor(0x34, 0xC7, 0x59)}, {QStringLiteral("Blue"), QColor(0x00, 0x7A, 0xFF)},
        {QStringLiteral("Purple"), QColor(0xAF, 0x52, 0xDE)}, {QStringLiteral("Orange"), QColor(0xFF, 0x95, 0x00)},
        {QStringLiteral("Pink"), QColor(0xFF, 0x2D, 0x55)},  {QStringLiteral("Gray"), QColor(0x8E, 0x8E, 0x93)},
    };
    return colors;
}

QList<NamedMenuColor> toolMenuColors()
{
    QList<NamedMenuColor> out;
    for (const style::AnnotationColor &entry : style::annotationColors())
        out.append({entry.name, entry.componentColor});
    return out;
}

// Tests the bounds first, then each group of four quad points, which can reach outside the bounds.
// Edges count as hits. Form fields, with the subtype "Widget", are turned down before any geometry
// is looked at.
bool annotationHitTest(const pdf::PDFAnnotation &annotation, QPointF p)
{
    if (annotation.type && *annotation.type == QLatin1String("Widget"))
        return false;
    const QRectF bounds = annotation.bounds.normalized();
    // In page space top() is the lower edge, as y grows upwards. The test still holds, because
    // after normalizing top() is the smaller y and bottom() the larger.
    if (p.x() >= bounds.left() && p.x() <= bounds.right() && p.y() >= bounds.top() && p.y() <= bounds.bottom())
        return true;
    const std::vector<QPointF> &q = annotation.quadPoints;
    // Adding 3 to the index, rather than subtracting it from the unsigned size, keeps an empty
    // list from wrapping around. A trailing partial group is skipped: of 6 points, just the first
    // 4 are tested.
    for (size_t i = 0; i + 3 < q.size(); i += 4) {
        // The rectangle around the group: files order a group's points
        // either way (upper pair first, as the format says, or lower first).
        const double left = std::min({q[i].x(), q[i + 1].x(), q[i + 2].x(), q[i + 3].x()});
        const double right = std::max({q[i].x(), q[i + 1].x(), q[i + 2].x(), q[i + 3].x()});
        const double bottom = std::min({q[i].y(), q[i + 1].y(), q[i + 2].y(), q[i + 3].y()});
        const double top = std::max({q[i].y(), q[i + 1].y(), q[i + 2].y(), q[i + 3].y()});
        if (p.x() >= left && p.x() <= right && p.y() >= bottom && p.y() <= top)
            return true;
    }
    return false;
}

// Compares red, green and blue in RGB and ignores alpha, so a translucent highlight still matches
// its menu colour. The limit of 0.15 lets a channel differ by up to 38 of 255 steps. An invalid
// colour matches nothing, not even another invalid one.
bool colorsMatch(const QColor &a, const QColor &b)
{
    if (!a.isValid() || !b.isValid())
        return false;
    const QColor x = a.toRgb(), y = b.toRgb();
    return std::abs(x.redF() - y.redF()) < 0.15 && std::abs(x.greenF() - y.greenF()) < 0.15
           && std::abs(x.blueF() - y.blueF()) < 0.15;
}

QIcon annotationColorSwatch(const QColor &color)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(14, 14) * dpr);
    // Set before the painter is created, so that drawing uses logical units: at a ratio of 2 the
    // pixmap has 28 by 28 pixels, yet the square is still drawn at 1, 1 with a side of 12.
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, 12, 12), 2, 2);
    painter.fillPath(path, color);
    painter.end();
    return QIcon(pixmap);
}

std::optional<pdf::PDFAnnotation> contextMenuTarget(const pdf::PDFPage &page, QPointF pagePoint)
{
    // The page's own lookup is asked first. If it finds nothing or a form field, the list is
    // searched instead, so a mark that shares its spot with a field can still be reached. The
    // first hit in list order wins.
    if (const auto top = page.annotationAt(pagePoint); top && !(top->type && *top->type == QLatin1String("Widget")))
        return top;
    for (const pdf::PDFAnnotation &a : page.annotations())
        if (annotationHitTest(a, pagePoint))
            return a;
    return std::nullopt;
}

namespace annotation_menus_detail {

QIcon menuSymbol(const char *name)
{
    return symbols::icon(QString::fromLatin1(name), style::primaryText(), 16);
}

QAction *addMenuItem(QMenu *menu, const QString &title, const char *symbolName)
{
    QAction *action = menu->addAction(menuSymbol(symbolName), title);
    action->setShortcut(QKeySequence());
    return action;
}

void setItemOn(QAction *action, bool on)
{
    // Made checkable even when off, so the item belongs to the same kind of on/off entry in both
    // states.
    action->setCheckable(true);
    action->setChecked(on);
}

} // namespace annotation_menus_detail
using namespace annotation_menus_detail;

// The menu belongs to the parent given. The handlers hold a reference to actions, which therefore
// has to outlive the menu; the connections use the menu as context and end with it.
QMenu *viewMenuItems(PDFMenuActions &actions, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("pdfViewMenu"));
    DocumentViewModel *model = actions.menuModel();
    // The item is added just when text is selected. The handler does not carry the selection
    // along, so it is up to the action to find it when triggered.
    if (const auto selection = actions.menuSelection(); selection && !selection->isEmpty()) {
        QObject::connect(addMenuItem(menu, QStringLiteral("Mark for Redaction"), "eye.slash"), &QAction::triggered,
                         menu, [&actions] { actions.markSelectionForRedaction(); });
        menu->addSeparator();
    }
    QObject::connect(addMenuItem(menu, QStringLiteral("Zoom In"), "plus.magnifyingglass"), &QAction::triggered, menu,
                     [&actions] { actions.menuZoomIn(); });
    QObject::connect(addMenuItem(menu, QStringLiteral("Zoom Out"), "minus.magnifyingglass"), &QAction::triggered, menu,
                     [&actions] { actions.menuZoomOut(); });
    QObject::connect(addMenuItem(menu, QStringLiteral("Zoom to Fit"), "arrow.up.left.and.arrow.down.right.magnifyingglass"),
                     &QAction::triggered, menu, [&actions] { actions.menuZoomToFit(); });
    QObject::connect(addMenuItem(menu, QStringLiteral("Actual Size"), "1.magnifyingglass"), &QAction::triggered, menu,
                     [&actions] { actions.menuActualSize(); });
    menu->addSeparator();
    QObject::connect(addMenuItem(menu, QStringLiteral("Go to Page\u2026"), "doc.text.magnifyingglass"),
                     &QAction::triggered, menu, [&actions] { actions.menuGoToPage(); });
    // Without a model this gives page 0 of 0, which disables both page items below: 0 < 1, and 0
    // >= -1.
    const int page = model ? model->state()->currentPageIndex() : 0;
    const int count = model ? model->pageCount() : 0;
    QAction *previous = addMenuItem(menu, QStringLiteral("Previous Page"), "chevron.left");
    previous->setEnabled(!(page < 1));
    QObject::connect(previous, &QAction::triggered, menu, [&actions] { actions.menuPreviousPage(); });
    QAction *next = addMenuItem(menu, QStringLiteral("Next Page"), "chevron.right");
    // The index counts from 0, so with 5 pages the item is disabled from index 4 on.
    next->setEnabled(!(page >= count - 1));
    QObject::connect(next, &QAction::triggered, menu, [&actions] { actions.menuNextPage(); });
    menu->addSeparator();
    markupMenuItems(actions, menu);
    return menu;
}

QMenu *annotationColorMenu(PDFMenuActions &actions, const pdf::PDFAnnotation &annotation, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("annotationMenu"));
    QMenu *colors = menu->addMenu(menuSymbol("paintpalette"), QStringLiteral("Color"));
    const QColor current = annotation.color.value_or(QColor());
    for (const NamedMenuColor &entry : annotationMenuColors()) {
        QAction *item = colors->addAction(annotationColorSwatch(entry.color), entry.name);
        // The annotation and the new colour travel in the item's data, since the annotation
        // parameter may be gone by the time the item is triggered. The handler captures the item,
        // not the annotation.
        item->setData(QVariant::fromValue(AnnotationColorChange{annotation, entry.color}));
        // An annotation without a colour passes an invalid one here, so no entry is checked.
        setItemOn(item, colorsMatch(current, entry.color));
        QObject::connect(item, &QAction::triggered, menu,
                         [&actions, item] { actions.changeAnnotationColor(item->data()); });
    }
    QAction *remove = addMenuItem(menu, QStringLiteral("Delete"), "trash");
    remove->setData(QVariant::fromValue(annotation));
    QObject::connect(remove, &QAction::triggered, menu,
                     [&actions, remove] { actions.deleteAnnotationFromMenu(remove->data()); });
    menu->addSeparator();
    markupMenuItems(actions, menu);
    return menu;
}

// Appends to a menu that already exists, so the caller adds any separator before it. Without a
// model the items are still there, but unchecked.
void markupMenuItems(PDFMenuActions &actions, QMenu *menu)
{
    DocumentViewModel *model = actions.menuModel();
    const EditorMode mode = model ? model->state()->editorMode() : EditorMode::viewer;
    AnnotationViewModel *annotations = model ? model->annotation() : nullptr;
    const AnnotationTool tool = annotations ? annotations->currentTool() : AnnotationTool::none;

    QAction *highlight = addMenuItem(menu, QStringLiteral("Highlight"), "highlighter");
    // Both conditions are needed: a tool can still be the current one while the editor is in
    // another mode, and then it is not shown as active.
    setItemOn(highlight, mode == EditorMode::annotate && tool == AnnotationTool::highlight);
    QObject::connect(highlight, &QAction::triggered, menu, [&actions] { actions.toggleTool(AnnotationTool::highlight); });
    QAction *underline = addMenuItem(menu, QStringLiteral("Underline"), "underline");
    setItemOn(underline, mode == EditorMode::annotate && tool == AnnotationTool::underline);
    QObject::connect(underline, &QAction::triggered, menu, [&actions] { actions.toggleTool(AnnotationTool::underline); });

    QMenu *colors = menu->addMenu(menuSymbol("paintpalette"), QStringLiteral("Annotation Color"));
    const QColor stroke = annotations ? annotations->strokeColor() : QColor();
    for (const NamedMenuColor &entry : toolMenuColors()) {
        QAction *item = colors->addAction(annotationColorSwatch(entry.color), entry.name);
        item->setData(entry.color);
        // Compared with the tool's stroke colour, not with that of a clicked annotation. Entries
        // closer to each other than the tolerance could be checked together.
        setItemOn(item, colorsMatch(stroke, entry.color));
        QObject::connect(item, &QAction::triggered, menu, [&actions, item] { actions.changeToolColor(item->data()); });
    }
    menu->addSeparator();
    QAction *area = addMenuItem(menu, QStringLiteral("Area Selection"), "rectangle.dashed");
    // Area selection is an editor mode of its own, so its check mark depends on the mode alone and
    // not on the current tool.
    setItemOn(area, mode == EditorMode::snapshot);
    QObject::connect(area, &QAction::triggered, menu, [&actions] { actions.toggleAreaSelection(); });
}

} // namespace vesk

#include "browser/views/PropertyOptionAssignmentMenuItems.h"

#include "app/common/HexColor.h"
#include "app/controls/Symbols.h"
#include "browser/TagNode.h"
#include "library/store/LibraryStore.h"

#include <QMenu>

#include <memory>

namespace vesk {

namespace option_assignment_menu {

struct OptionMenuContext
{
    LibraryItem item;
    PropertyDefinition property;
    QPointer<LibraryStore> store;
    QSet<QUuid> assigned;
};

void addOptionEntry(QMenu *menu, const QString &name, const PropertyOption &option,
                    const std::shared_ptr<const OptionMenuContext> &context)
{
    const bool assigned = context->assigned.contains(option.id);
    QAction *action = menu->addAction(
        symbols::icon(assigned ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.fill"),
                      colorFromHex(option.colorHex)),
        name);
    action->setProperty("assigned", assigned);
    action->setProperty("tintHex", option.colorHex);
    // The flag the entry acts on is the one it was built with.
    QObject::connect(action, &QAction::triggered, menu, [context, option, assigned] {
        if (!context->store)
            return;
        if (assigned)
            context->store->removeItemSelectValue(context->item.id, context->property.id, option.id);
        else
            context->store->setItemSelectValue(context->item.id, context->property, option.id);
    });
}

void addNodes(QMenu *menu, const std::vector<TagNode> &nodes, const std::shared_ptr<const OptionMenuContext> &context);

void addNode(QMenu *menu, const TagNode &node, const std::shared_ptr<const OptionMenuContext> &context)
{
    if (node.children.empty()) {
        if (node.option)
            addOptionEntry(menu, node.name, *node.option, context);
        return;
    }
    QMenu *sub = menu->addMenu(symbols::icon(QStringLiteral("circle.fill"), colorFromHex(tagRowColorHex(node))),
                               node.name);
    sub->menuAction()->setProperty("tintHex", tagRowColorHex(node));
    // The level is filled when it first opens; the node is kept until then.
    auto pending = std::make_shared<std::optional<TagNode>>(node);
    QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, pending, context] {
        if (!*pending)
            return;
        const TagNode level = std::move(**pending);
        pending->reset();
        if (level.option) {
            addOptionEntry(sub, level.name, *level.option, context);
            sub->addSeparator();
        }
        addNodes(sub, level.children, context);
    });
}

void addNodes(QMenu *menu, const std::vector<TagNode> &nodes, const std::shared_ptr<const OptionMenuContext> &context)
{
    for (const TagNode &node : nodes)
        addNode(menu, node, context);
}

} // namespace option_assignment_menu

using namespace option_assignment_menu;

void PropertyOptionAssignmentMenuItems::fill(QMenu *menu, const LibraryItem &item, const PropertyDefinition &property,
                                             LibraryStore *store, PropertyOptionAssignmentMenuMode mode)
{
    (void)mode; // toggleAssigned is the one mode
    auto context = std::make_shared<const OptionMenuContext>(OptionMenuContext{item, property, store, assignedOptionIds(item, property)});
    QList<std::pair<PropertyOption, qint64>> options;
    options.reserve(property.options.size());
    for (const PropertyOption &option : property.options)
        options.append({option, 0});
    addNodes(menu, TagNode::buildTree(options), context);
}

} // namespace vesk

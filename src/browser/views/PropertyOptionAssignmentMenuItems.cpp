#include "browser/views/PropertyOptionAssignmentMenuItems.h"

#include "ui/HexColor.h"
#include "ui/controls/Symbols.h"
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

using Tree = std::shared_ptr<const std::vector<TagNode>>;

void addNodes(QMenu *menu, const std::vector<TagNode> &nodes, const Tree &tree,
              const std::shared_ptr<const OptionMenuContext> &context);

void addNode(QMenu *menu, const TagNode &node, const Tree &tree, const std::shared_ptr<const OptionMenuContext> &context)
{
    if (node.children.empty()) {
        if (node.option)
            addOptionEntry(menu, node.name, *node.option, context);
        return;
    }
    QMenu *sub = menu->addMenu(symbols::icon(QStringLiteral("circle.fill"), colorFromHex(tagRowColorHex(node))),
                               node.name);
    sub->menuAction()->setProperty("tintHex", tagRowColorHex(node));
    // The level is filled when it first opens; the lambda keeps the tree
    // alive, so the node stays valid.
    const TagNode *level = &node;
    QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, level, tree, context, filled = false]() mutable {
        if (filled)
            return;
        filled = true;
        if (level->option) {
            addOptionEntry(sub, level->name, *level->option, context);
            sub->addSeparator();
        }
        addNodes(sub, level->children, tree, context);
    });
}

void addNodes(QMenu *menu, const std::vector<TagNode> &nodes, const Tree &tree,
              const std::shared_ptr<const OptionMenuContext> &context)
{
    for (const TagNode &node : nodes)
        addNode(menu, node, tree, context);
}

// The tree of the last option list asked for: menus of the same property
// open again and again over an unchanged list, and building a tree of
// thousands of paths costs far more than showing one level of it.
Tree treeFor(const QList<PropertyOption> &options)
{
    static QList<PropertyOption> lastOptions;
    static Tree lastTree;
    if (lastTree && options == lastOptions)
        return lastTree;
    QList<std::pair<PropertyOption, qint64>> pairs;
    pairs.reserve(options.size());
    for (const PropertyOption &option : options)
        pairs.append({option, 0});
    lastTree = std::make_shared<const std::vector<TagNode>>(TagNode::buildTree(pairs));
    lastOptions = options;
    return lastTree;
}

} // namespace option_assignment_menu

using namespace option_assignment_menu;

void PropertyOptionAssignmentMenuItems::fill(QMenu *menu, const LibraryItem &item, const PropertyDefinition &property,
                                             LibraryStore *store, PropertyOptionAssignmentMenuMode mode)
{
    (void)mode; // toggleAssigned is the one mode
    auto context =
        std::make_shared<const OptionMenuContext>(OptionMenuContext{item, property, store, assignedOptionIds(item, property)});
    const Tree tree = treeFor(property.options);
    addNodes(menu, *tree, tree, context);
}

} // namespace vesk

/*
 * Computes what the library sidebar shows and offers, as values that the caller displays or
 * carries out. The menu functions return entries that name a command and carry its argument, such
 * as the target collection or the colour; nothing is executed here. The list functions sort and
 * filter copies, leaving the caller's collections and items as they were. IndexRuns is the one
 * piece with state: a successful start must be paired with a later finish.
 */
#include "browser/SidebarModel.h"

#include "library/model/TextComparison.h"

#include <algorithm>

namespace vesk::sidebar {

namespace {

MenuItem entry(const QString &label, const QString &symbol, MenuCommand command, bool destructive = false)
{
    MenuItem m;
    m.label = label;
    m.symbol = symbol;
    m.command = command;
    m.destructive = destructive;
    return m;
}

bool isBlankChar(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

} // namespace

QList<PDFCollection> shownSystemCollections(QList<PDFCollection> smartSystem, const QSet<QUuid> &hidden)
{
    // Sorts the by-value parameter, so the caller's list keeps its order.
    smartSystem = sortedBySortOrder(std::move(smartSystem));
    QList<PDFCollection> out;
    for (const PDFCollection &c : smartSystem)
        if (!hidden.contains(c.id) && c.id != PDFCollection::quizCardsId)
            out.append(c);
    return out;
}

QList<PDFCollection> sortedByName(QList<PDFCollection> collections)
{
    // The stable sort keeps collections with equal names in the order they came in.
    std::stable_sort(collections.begin(), collections.end(), [](const PDFCollection &a, const PDFCollection &b) {
        return localizedCompare(a.name, b.name) < 0;
    });
    return collections;
}

QList<PDFCollection> sortedBySortOrder(QList<PDFCollection> collections)
{
    std::stable_sort(collections.begin(), collections.end(),
                     [](const PDFCollection &a, const PDFCollection &b) { return a.sortOrder < b.sortOrder; });
    return collections;
}

QString collectionRowIcon(const QString &icon)
{
    return icon == QLatin1String("folder") ? QStringLiteral("folder.fill") : icon;
}

QList<PDFCollection> moveTargets(const PDFCollection &collection, const QList<PDFCollection> &topLevel)
{
    QList<PDFCollection> out;
    // Leaving the collection out keeps it from being offered as its own parent.
    for (const PDFCollection &c : topLevel)
        if (c.id != collection.id)
            out.append(c);
    return out;
}

QList<MenuItem> collectionMenu(const PDFCollection &collection, bool hasIndexService,
                               const QList<PDFCollection> &topLevel)
{
    // Each optional section adds its own divider, so a section left out takes its divider with it.
    // A nested plain user collection with an index service gets 11 entries, dividers included; a
    // smart user collection without one gets four: edit, rename, divider, delete.
    QList<MenuItem> m;
    if (collection.isSmart && !collection.isSystem)
        m.append(entry(QStringLiteral("Edit Smart Collection..."), QStringLiteral("slider.horizontal.3"),
                       MenuCommand::editSmartCollection));
    if (!collection.isSystem)
        m.append(entry(QStringLiteral("Rename..."), QStringLiteral("pencil"), MenuCommand::rename));
    // Smart collections get no subcollections, moves or duplicate removal.
    if (!collection.isSmart) {
        m.append(entry(QStringLiteral("New Subcollection"), QStringLiteral("folder.badge.plus"),
                       MenuCommand::newSubcollection));
        m.append(MenuItem::divider());
        // Without a parent the collection is already at the root.
        if (collection.parentId)
            m.append(entry(QStringLiteral("Move to Root"), QStringLiteral("arrow.up.to.line"), MenuCommand::moveToRoot));
        // The entry itself runs nothing. It is flagged as a submenu explicitly because its
        // children may be empty, when this is the only top-level collection.
        MenuItem move = entry(QStringLiteral("Move to..."), QStringLiteral("folder.badge.gearshape"), MenuCommand::none);
        move.isSubmenu = true;
        for (const PDFCollection &target : moveTargets(collection, topLevel)) {
            MenuItem t = entry(target.name, QString(), MenuCommand::moveTo);
            t.target = target;
            move.children.append(t);
        }
        m.append(move);
        m.append(MenuItem::divider());
        m.append(entry(QStringLiteral("Remove Duplicates"), QStringLiteral("arrow.triangle.merge"),
                       MenuCommand::removeDuplicates));
    }
    if (hasIndexService) {
        m.append(MenuItem::divider());
        m.append(entry(QStringLiteral("Index All Content"), QStringLiteral("text.magnifyingglass"),
                       MenuCommand::indexAllContent));
    }
    if (!collection.isSystem) {
        m.append(MenuItem::divider());
        m.append(entry(QStringLiteral("Delete"), QStringLiteral("trash"), MenuCommand::deleteCollection, true));
    }
    return m;
}

QList<MenuItem> systemCollectionMenu(const PDFCollection &collection, bool hasDuplicateGroups, bool binHasItems)
{
    if (collection.id == PDFCollection::duplicatesId) {
        MenuItem m = entry(QStringLiteral("Merge All Duplicates"), QStringLiteral("arrow.triangle.merge"),
                           MenuCommand::mergeAllDuplicates);
        // With nothing to merge the entry stays in the menu but is disabled; Empty Bin below works
        // the same way.
        m.enabled = hasDuplicateGroups;
        return {m};
    }
    if (collection.id == PDFCollection::binId) {
        MenuItem m = entry(QStringLiteral("Empty Bin"), QStringLiteral("trash"), MenuCommand::emptyBin, true);
        m.enabled = binHasItems;
        return {m};
    }
    return {};
}

QList<MenuItem> tagMenu(const TagNode &node)
{
    // Must come first: the colour loop below reads the option without checking it again.
    if (!node.option)
        return {};
    QList<MenuItem> m;
    m.append(entry(QStringLiteral("Rename..."), QStringLiteral("pencil"), MenuCommand::rename));
    MenuItem colors = entry(QStringLiteral("Change Color"), QStringLiteral("paintpalette"), MenuCommand::none);
    colors.isSubmenu = true;
    // One entry per palette colour. A stored colour that is not in the palette leaves them all
    // unmarked.
    for (const TagColor &color : tagColorPalette()) {
        // Exact text equality: "e57373" or "#E57373" shows no checkmark.
        const bool current = node.option->colorHex == color.hex;
        MenuItem c = entry(color.name, current ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.fill"),
                           MenuCommand::changeColor);
        c.tintHex = color.hex;
        c.hex = color.hex;
        colors.children.append(c);
    }
    m.append(colors);
    m.append(MenuItem::divider());
    m.append(entry(QStringLiteral("Delete"), QStringLiteral("trash"), MenuCommand::deleteTag, true));
    return m;
}

QList<MenuItem> collectionsAreaMenu()
{
    return {entry(QStringLiteral("New Collection"), QString(), MenuCommand::newCollection),
            entry(QStringLiteral("New Smart Collection"), QString(), MenuCommand::newSmartCollection),
            MenuItem::divider(),
            entry(QStringLiteral("Import Folder as Collection..."), QString(), MenuCommand::importFolder)};
}

QList<MenuItem> tagsAreaMenu()
{
    return {entry(QStringLiteral("New Tag..."), QString(), MenuCommand::newTag), MenuItem::divider(),
            entry(QStringLiteral("Show Collections"), QString(), MenuCommand::showCollections)};
}

std::optional<QString> trimmedName(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Both loops stop where the ends meet, so blank text can't run out of range. A tab, "My tag"
    // and two spaces give begin 1 and end 7, thus the six characters of the name.
    while (begin < end && isBlankChar(text[begin]))
        ++begin;
    while (end > begin && isBlankChar(text[end - 1]))
        --end;
    // Empty and all-blank text both end here, so a returned name has at least one character.
    if (begin == end)
        return std::nullopt;
    return text.mid(begin, end - begin);
}

QString deleteCollectionTitle(const PDFCollection &collection)
{
    return QStringLiteral("Delete \"") + collection.name + QStringLiteral("\"?");
}

QList<LibraryItem> directMembers(const LibraryItemList &items, const QUuid &collectionId)
{
    QList<LibraryItem> out;
    // An item is added once even if it lists the collection twice. Only its own list of
    // collections is searched, so membership in a subcollection alone does not count.
    for (const LibraryItem &item : items)
        if (std::any_of(item.collections.begin(), item.collections.end(),
                        [&](const PDFCollection &c) { return c.id == collectionId; }))
            out.append(item);
    return out;
}

QStringList memberIdTexts(const QList<LibraryItem> &members)
{
    QStringList out;
    for (const LibraryItem &item : members)
        out.append(item.id.toString(QUuid::WithoutBraces).toUpper());
    return out;
}

QList<MergeStep> mergePlan(const QList<QList<LibraryItem>> &groups)
{
    QList<MergeStep> out;
    // Taken by value because the group is sorted and its first item removed below.
    for (QList<LibraryItem> group : groups) {
        if (group.isEmpty())
            continue;
        // Items added on days 3, 1 and 2 give day 1 as kept and days 2 and 3 as the others. On
        // equal dates the item given first is kept.
        std::stable_sort(group.begin(), group.end(),
                         [](const LibraryItem &a, const LibraryItem &b) { return a.dateAdded < b.dateAdded; });
        MergeStep step;
        // Needs a non-empty group, checked above, and must run before the rest is stored. A group
        // of one gives a step with no others.
        step.kept = group.takeFirst();
        step.others = group;
        out.append(step);
    }
    return out;
}

std::optional<PDFCollection> findCollection(const QList<PDFCollection> &roots, const QUuid &id)
{
    // Iterative, with a visited set: a stored loop must not hang the search.
    QList<const PDFCollection *> stack;
    // Pushed back to front because the stack is read from its end. For roots A (with child A1) and
    // B the visits are A, A1, B. The pointers refer into the caller's tree, which does not change
    // during the search.
    for (auto it = roots.crbegin(); it != roots.crend(); ++it)
        stack.append(&*it);
    QSet<QUuid> seen;
    while (!stack.isEmpty()) {
        const PDFCollection *c = stack.takeLast();
        if (c->id == id)
            return *c;
        // A repeated id is not expanded again, so each id adds its children at most once and the
        // loop ends.
        if (seen.contains(c->id))
            continue;
        seen.insert(c->id);
        for (auto it = c->subcollections.crbegin(); it != c->subcollections.crend(); ++it)
            stack.append(&*it);
    }
    return std::nullopt;
}

FilterRuleSet savedRules(const FilterRuleSet &edited)
{
    FilterRuleSet out;
    // The match mode is kept even if no condition is left.
    out.match = edited.match;
    for (const FilterCondition &c : edited.conditions)
        if (!c.value.isEmpty())
            out.conditions.append(c);
    return out;
}

QList<FilterOperator> operatorsFor(FilterField field)
{
    using O = FilterOperator;
    // The field limits the choice: a title can be searched for a part, a content type only
    // compared as a whole, and a date only tested by age in days.
    switch (field) {
    case FilterField::title:
    case FilterField::author:
        return {O::eq, O::neq, O::contains};
    case FilterField::contentType:
    case FilterField::source:
        return {O::eq, O::neq};
    case FilterField::lastOpenedAt:
    case FilterField::createdAt:
        return {O::withinDays};
    case FilterField::property:
        return {O::hasOption, O::eq, O::contains};
    }
    return {};
}

FilterCondition defaultCondition()
{
    FilterCondition c;
    // Each call makes a new id, so two fresh rows can be told apart.
    c.id = QUuid::createUuid();
    c.field = FilterField::title;
    // One of the operators operatorsFor gives for a title. The value stays empty, so savedRules
    // drops a row that was never filled in.
    c.op = FilterOperator::contains;
    return c;
}

bool IndexRuns::start(const QUuid &collectionId)
{
    // False means a run is already under way and nothing was changed. After true the caller must
    // call finish, on failure too, or later starts for this collection are refused.
    if (m_running.contains(collectionId))
        return false;
    m_running.insert(collectionId);
    return true;
}

// Removing an id that is not in the set has no effect, so an extra finish does no harm while no
// new run has started.
void IndexRuns::finish(const QUuid &collectionId) { m_running.remove(collectionId); }

} // namespace vesk::sidebar

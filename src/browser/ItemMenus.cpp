/*
 * Builds the context menus of library items, attachments and the empty area as plain entry trees.
 * menuContext takes one snapshot of the store's state, and the menu builders work from that and
 * the items they are given, not from the store. Each button carries an action holding the kind,
 * the items and whatever else the command needs, such as URLs, a style or an option. Building a
 * menu therefore changes nothing; the effect comes when the caller carries out the chosen action.
 */
#include "browser/ItemMenus.h"

#include "browser/BrowserTexts.h"
#include "browser/TagNode.h"
#include "browser/Transcription.h"
#include "library/model/TextComparison.h"
#include "library/store/LibraryStore.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <memory>

namespace vesk {

namespace {

// Leaves the entry's kind at its default; submenu sets its own.
MenuEntry button(const QString &label, const QString &symbol, MenuAction action, bool destructive = false,
                 bool enabled = true)
{
    MenuEntry e;
    e.label = label;
    e.symbol = symbol;
    e.action = std::move(action);
    e.destructive = destructive;
    e.enabled = enabled;
    return e;
}

MenuEntry submenu(const QString &label, const QString &symbol, QList<MenuEntry> children)
{
    MenuEntry e;
    e.kind = MenuEntry::Kind::submenu;
    e.label = label;
    e.symbol = symbol;
    e.children = std::move(children);
    return e;
}

// Fills only the kind and the items. Callers add the collection, property, option, style, format
// or URLs that the kind needs before the action goes into a button.
MenuAction act(MenuActionKind kind, QList<LibraryItem> items = {})
{
    MenuAction a;
    a.kind = kind;
    a.items = std::move(items);
    return a;
}

QList<PDFCollection> sortedCollections(QList<PDFCollection> list)
{
    // Stable, so collections with equal sortOrder keep the order they came in.
    std::stable_sort(list.begin(), list.end(),
                     [](const PDFCollection &a, const PDFCollection &b) { return a.sortOrder < b.sortOrder; });
    return list;
}

// Recursive: a collection with ordinary subcollections becomes a submenu, any other a plain
// button. Smart subcollections are left out and do not count, so a collection holding only smart
// ones is a button too.
MenuEntry collectionEntry(const PDFCollection &collection, const QList<LibraryItem> &items)
{
    MenuAction add = act(MenuActionKind::addToCollection, items);
    add.collectionId = collection.id;
    QList<PDFCollection> children;
    for (const PDFCollection &child : collection.subcollections)
        if (!child.isSmart)
            children.append(child);
    if (children.isEmpty())
        return button(collection.name, QStringLiteral("folder.fill"), add);
    // The parent is repeated as the first entry, so that items can be added to it and not only to
    // its children. For A with child B the submenu A holds A, a divider and B.
    QList<MenuEntry> entries{button(collection.name, QStringLiteral("folder.fill"), add), MenuEntry::divider()};
    for (const PDFCollection &child : sortedCollections(children))
        entries.append(collectionEntry(child, items));
    return submenu(collection.name, QStringLiteral("folder.fill"), entries);
}

MenuEntry optionButton(const QString &name, const PropertyOption &option, bool assigned, const LibraryItem &item,
                       const PropertyDefinition &property)
{
    // One button does both directions: a held option shows a checkmark and is removed when chosen,
    // any other is set. The state is fixed when the menu is built, so a menu kept after a change
    // to the item needs building again.
    MenuAction a = act(assigned ? MenuActionKind::removeOption : MenuActionKind::setOption, {item});
    a.property = property;
    a.option = option;
    MenuEntry e = button(name, assigned ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.fill"), a);
    e.tintHex = option.colorHex;
    return e;
}

// Maps one node of the tag tree to an entry. A leaf with an option becomes a button, and a leaf
// without one gives none, which callers skip.
std::optional<MenuEntry> nodeEntry(const TagNode &node, const QSet<QUuid> &assigned, const LibraryItem &item,
                                   const PropertyDefinition &property)
{
    if (node.children.empty()) {
        if (!node.option)
            return std::nullopt;
        return optionButton(node.name, *node.option, assigned.contains(node.option->id), item, property);
    }
    QList<MenuEntry> entries;
    // A node can be an option and a parent at once. Its own button then leads the submenu, set off
    // by a divider; a node that only groups others lists just its children.
    if (node.option) {
        entries.append(optionButton(node.name, *node.option, assigned.contains(node.option->id), item, property));
        entries.append(MenuEntry::divider());
    }
    for (const TagNode &child : node.children)
        if (auto entry = nodeEntry(child, assigned, item, property))
            entries.append(*entry);
    MenuEntry sub = submenu(node.name, QStringLiteral("circle.fill"), entries);
    sub.tintHex = tagRowColorHex(node);
    return sub;
}

} // namespace

MenuContext menuContext(LibraryStore &store, bool hasTranscriptionKey, const std::optional<QUuid> &transcribingItemId,
                        bool readBin)
{
    MenuContext c;
    c.isBinSelected = store.isBinSelected();
    // The bin's items are read only when the caller asks and the bin is selected. Otherwise this
    // stays false, which emptyAreaMenu shows as a disabled Empty Bin, so a context for that menu
    // needs readBin set.
    c.binHasItems = readBin && c.isBinSelected && !store.trashedItems().isEmpty();
    c.topLevelCollections = store.topLevelCollections();
    c.properties = store.properties();
    c.hasTranscriptionKey = hasTranscriptionKey;
    c.transcribingItemId = transcribingItemId;
    return c;
}

QList<MenuEntry> collectionEntries(const QList<PDFCollection> &collections, const QList<LibraryItem> &items)
{
    QList<MenuEntry> out;
    for (const PDFCollection &collection : sortedCollections(collections))
        out.append(collectionEntry(collection, items));
    return out;
}

QList<MenuEntry> propertyOptionEntries(const LibraryItem &item, const PropertyDefinition &property)
{
    QSet<QUuid> assigned;
    for (const PropertyValue &value : item.propertyValues)
        if (value.propertyId == property.id && value.option)
            assigned.insert(value.option->id);
    // Options go through the tag tree, so nested ones come out as submenus. The tree gets 0 as the
    // number beside each option, as the entries built here make no use of it.
    QList<std::pair<PropertyOption, qint64>> options;
    for (const PropertyOption &option : property.options)
        options.append({option, 0});
    QList<MenuEntry> out;
    for (const TagNode &node : TagNode::buildTree(options))
        if (auto entry = nodeEntry(node, assigned, item, property))
            out.append(*entry);
    return out;
}

QList<MenuEntry> singleItemMenu(const LibraryItem &item, const MenuContext &context)
{
    QList<MenuEntry> m;
    m.append(button(QStringLiteral("Open"), QStringLiteral("doc.richtext"), act(MenuActionKind::open, {item})));
    m.append(MenuEntry::divider());
    // Left out altogether when there are no collections, so no empty submenu appears.
    if (!context.topLevelCollections.isEmpty())
        m.append(submenu(QStringLiteral("Add to Collection"), QStringLiteral("folder.badge.plus"),
                         collectionEntries(context.topLevelCollections, {item})));
    m.append(button(QStringLiteral("Add to Chat"), QStringLiteral("bubble.left.and.text.bubble.right"),
                    act(MenuActionKind::addToChat, {item})));
    // Two separate tests: the first decides whether the entry appears at all, the second whether
    // it is enabled, given the key and the item being transcribed.
    if (offersTranscription(item))
        m.append(button(QStringLiteral("Transcribe"), QStringLiteral("captions.bubble"),
                        act(MenuActionKind::transcribe, {item}), false,
                        canTranscribe(item, context.hasTranscriptionKey, context.transcribingItemId)));
    // Only select properties have options to choose from; the others get no submenu.
    for (const PropertyDefinition &property : context.properties)
        if (property.type == PropertyType::multiSelect || property.type == PropertyType::singleSelect) {
            MenuEntry sub = submenu(property.name, QStringLiteral("tag"), propertyOptionEntries(item, property));
            // Names the item and property, so the view can fill the submenu
            // with the option assignment menu when it opens.
            sub.action.items = {item};
            sub.action.property = property;
            m.append(sub);
        }
    // Citations need reference metadata. All styles are listed here, unlike in the menu for
    // several items, which keeps to the formatted ones.
    if (item.referenceMetadata) {
        QList<MenuEntry> styles;
        for (CitationStyle style : allCitationStyles()) {
            MenuAction a = act(MenuActionKind::copyCitation, {item});
            a.style = style;
            styles.append(button(displayName(style), QString(), a));
        }
        m.append(submenu(QStringLiteral("Copy Citation"), QStringLiteral("quote.opening"), styles));
    }
    m.append(MenuEntry::divider());
    const Attachment *primary = item.primaryAttachment();
    // The primary attachment may be null, and the URL is dereferenced only after
    // isBrowsableSourceURL has accepted it. Keep both tests ahead of the action.
    if (primary && isBrowsableSourceURL(primary->sourceURL)) {
        MenuAction a = act(MenuActionKind::viewSource, {item});
        a.urls = {*primary->sourceURL};
        m.append(button(QStringLiteral("View Source in Browser"), QStringLiteral("safari"), a));
    }
    MenuAction reveal = act(MenuActionKind::reveal, {item});
    reveal.urls = {item.primaryFileURL()};
    m.append(button(QStringLiteral("Show in File Manager"), QStringLiteral("folder"), reveal));
    MenuAction share = act(MenuActionKind::share, {item});
    share.urls = {shareURL(item)};
    m.append(button(QStringLiteral("Share..."), QStringLiteral("square.and.arrow.up"), share));
    m.append(MenuEntry::divider());
    // Outside the bin the one removal offered is the move into it. Inside, that gives way to
    // Restore and Delete Permanently; of the three, Restore alone is not marked destructive.
    if (!context.isBinSelected) {
        m.append(button(QStringLiteral("Move to Bin"), QStringLiteral("trash"), act(MenuActionKind::moveToBin, {item}), true));
    } else {
        m.append(button(QStringLiteral("Restore"), QStringLiteral("arrow.uturn.backward"), act(MenuActionKind::restore, {item})));
        m.append(button(QStringLiteral("Delete Permanently"), QStringLiteral("trash"),
                        act(MenuActionKind::deletePermanently, {item}), true));
    }
    return m;
}

QList<MenuEntry> multiItemMenu(const QList<LibraryItem> &items, const MenuContext &context)
{
    const qsizetype n = items.size();
    QList<MenuEntry> m;
    m.append(button(openItemsLabel(n), QStringLiteral("doc.richtext"), act(MenuActionKind::openItems, items)));
    m.append(MenuEntry::divider());
    if (!context.topLevelCollections.isEmpty())
        m.append(submenu(QStringLiteral("Add to Collection"), QStringLiteral("folder.badge.plus"),
                         collectionEntries(context.topLevelCollections, items)));
    // Citing and exporting act on this subset, while the labels with a count and the other actions
    // use the whole selection. With 5 items of which 3 have references, Open covers 5 and Copy
    // Citation 3.
    const QList<LibraryItem> cited = itemsWithReferences(items);
    if (!cited.isEmpty()) {
        // One reference per line, in the order the items were given.
        QList<MenuEntry> styles;
        for (CitationStyle style : allCitationStyles()) {
            // Skips the styles that are not formatted, which only the single-item menu offers.
            if (!isFormattedStyle(style))
                continue;
            MenuAction a = act(MenuActionKind::copyCitation, cited);
            a.style = style;
            styles.append(button(displayName(style), QString(), a));
        }
        m.append(submenu(QStringLiteral("Copy Citation"), QStringLiteral("quote.opening"), styles));
    }
    if (!cited.isEmpty()) {
        QList<MenuEntry> formats;
        // Every export format gets an entry; the action takes the cited items and the format, and
        // the export itself is left to whoever handles it.
        for (ExportFormat format : allExportFormats()) {
            MenuAction a = act(MenuActionKind::exportCitations, cited);
            a.format = format;
            formats.append(button(exportFormatLabel(format), QString(), a));
        }
        m.append(submenu(QStringLiteral("Export Citations"), QStringLiteral("quote.opening"), formats));
    }
    MenuAction share = act(MenuActionKind::share, items);
    // The URLs are worked out now, when the menu is built, and travel with the action.
    share.urls = shareURLs(items);
    m.append(button(shareLinksLabel(n), QStringLiteral("square.and.arrow.up"), share));
    m.append(MenuEntry::divider());
    if (!context.isBinSelected) {
        m.append(button(moveItemsToBinLabel(n), QStringLiteral("trash"), act(MenuActionKind::moveToBin, items), true));
    } else {
        m.append(button(restoreItemsLabel(n), QStringLiteral("arrow.uturn.backward"), act(MenuActionKind::restore, items)));
        m.append(button(deleteItemsLabel(n), QStringLiteral("trash"), act(MenuActionKind::deletePermanently, items), true));
    }
    return m;
}

// The actions name the parent as their item, but source, file and share URLs come from this
// attachment, which need not be the primary one. There are no bin, collection or citation entries,
// as those act on whole items.
QList<MenuEntry> attachmentMenu(const Attachment &attachment, const LibraryItem &parent)
{
    QList<MenuEntry> m;
    m.append(button(QStringLiteral("Open"), QStringLiteral("doc.richtext"), act(MenuActionKind::open, {parent})));
    m.append(MenuEntry::divider());
    // The same guard as in singleItemMenu: the source URL is dereferenced only once it has passed
    // the test.
    if (isBrowsableSourceURL(attachment.sourceURL)) {
        MenuAction a = act(MenuActionKind::viewSource, {parent});
        a.urls = {*attachment.sourceURL};
        m.append(button(QStringLiteral("View Source in Browser"), QStringLiteral("safari"), a));
    }
    MenuAction reveal = act(MenuActionKind::reveal, {parent});
    reveal.urls = {attachment.fileURL()};
    m.append(button(QStringLiteral("Show in File Manager"), QStringLiteral("folder"), reveal));
    MenuAction share = act(MenuActionKind::share, {parent});
    share.urls = {shareURL(attachment)};
    m.append(button(QStringLiteral("Share..."), QStringLiteral("square.and.arrow.up"), share));
    return m;
}

QList<MenuEntry> emptyAreaMenu(const MenuContext &context)
{
    // With the bin selected, Empty Bin replaces the adding entries. It stays visible but disabled
    // when binHasItems is false.
    if (context.isBinSelected)
        return {button(QStringLiteral("Empty Bin"), QStringLiteral("trash"), act(MenuActionKind::emptyBin), true,
                       context.binHasItems)};
    return {button(QStringLiteral("Add Note"), QStringLiteral("note.text.badge.plus"), act(MenuActionKind::addNote)),
            button(QStringLiteral("Import File..."), QStringLiteral("square.and.arrow.up"), act(MenuActionKind::importFile))};
}

} // namespace vesk

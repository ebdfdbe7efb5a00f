#pragma once

// The contents of the library table's menus as plain data: entries with
// their labels, symbols, roles and the action each runs. The views turn
// them into QMenus and run the actions; tests read them directly.
//
// The property submenus list a select property's options as a tree of
// "/"-separated paths (a level with deeper levels is a submenu whose own
// option, when there is one, comes first above a divider), ordered by
// name case-insensitively at every level; in toggle mode an assigned
// option shows "checkmark.circle.fill" and choosing it removes it. A
// property submenu names its item and property in its action; the table
// fills it with PropertyOptionAssignmentMenuItems instead of its children.
//
// Pure; main thread for the store reads of menuContext.

#include "browser/CitationExport.h"
#include "browser/LibraryRows.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vesk {

class LibraryStore;

enum class MenuActionKind {
    none,
    open,            // items[0] (an attachment row opens its parent)
    openItems,       // every item, in order
    addToCollection, // every item into collectionId
    addToChat,       // items[0]
    transcribe,      // items[0]
    setOption,       // items[0], property, option
    removeOption,    // items[0], property, option
    copyCitation,    // items[0], style
    exportCitations, // items (those with references), format
    viewSource,      // urls[0]
    reveal,          // urls[0]
    share,           // urls
    moveToBin,       // items
    restore,         // items
    deletePermanently, // items
    emptyBin,
    addNote,
    importFile,
};

struct MenuAction
{
    MenuActionKind kind = MenuActionKind::none;
    QList<LibraryItem> items;
    QList<QUrl> urls;
    std::optional<QUuid> collectionId;
    std::optional<PropertyDefinition> property;
    std::optional<PropertyOption> option;
    std::optional<CitationStyle> style;
    std::optional<ExportFormat> format;
};

struct MenuEntry
{
    enum class Kind { button, submenu, divider };
    Kind kind = Kind::button;
    QString label;
    QString symbol;
    QString tintHex; // option colours; empty for none
    bool enabled = true;
    bool destructive = false;
    MenuAction action;
    QList<MenuEntry> children;

    [[nodiscard]] static MenuEntry divider() { return MenuEntry{Kind::divider, {}, {}, {}, true, false, {}, {}}; }
};

// What the menus read besides their items.
struct MenuContext
{
    bool isBinSelected = false;
    bool binHasItems = false;
    QList<PDFCollection> topLevelCollections;
    QList<PropertyDefinition> properties;
    bool hasTranscriptionKey = false;
    std::optional<QUuid> transcribingItemId;
};
[[nodiscard]] MenuContext menuContext(LibraryStore &store, bool hasTranscriptionKey,
                                      const std::optional<QUuid> &transcribingItemId, bool readBin);

[[nodiscard]] QList<MenuEntry> singleItemMenu(const LibraryItem &item, const MenuContext &context);
[[nodiscard]] QList<MenuEntry> multiItemMenu(const QList<LibraryItem> &items, const MenuContext &context);
[[nodiscard]] QList<MenuEntry> attachmentMenu(const Attachment &attachment, const LibraryItem &parent);
[[nodiscard]] QList<MenuEntry> emptyAreaMenu(const MenuContext &context);
// The "Add to Collection" entries for the collection tree.
[[nodiscard]] QList<MenuEntry> collectionEntries(const QList<PDFCollection> &collections,
                                                 const QList<LibraryItem> &items);
// The option entries of one select property for an item.
[[nodiscard]] QList<MenuEntry> propertyOptionEntries(const LibraryItem &item, const PropertyDefinition &property);

} // namespace vesk

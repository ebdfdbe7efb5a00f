#pragma once

// The rows of the library table and the way a set of selected row ids is
// turned back into items and attachments.
//
// A row is an item, or one attachment of an item with two or more. Row ids
// are item ids and attachment ids in one set; RowIndex maps both to their
// position in the item list once per rebuild, so resolving a selection of
// n ids costs n hash lookups instead of n scans (Select All over a large
// library would be quadratic otherwise). Where an id is both an item's and
// some attachment's, the item wins; an attachment id shared by two items
// belongs to the first in list order. Pure values; any thread.

#include "library/model/LibraryItem.h"
#include "library/model/LibraryItemList.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {

struct LibraryRow
{
    enum class Kind { item, attachment };
    QUuid id;
    QUuid parentItemId;
    Kind kind = Kind::item;
    int itemIndex = -1;       // position of the item in the list the rows were built from
    int attachmentIndex = -1; // position in the item's `attachments`, -1 for an item row
    bool operator==(const LibraryRow &) const = default;
};

// One item row and, for two or more attachments, its children in display
// order (primary first, then by file name, digit-aware, stable).
struct LibraryRowGroup
{
    LibraryRow itemRow;
    QList<LibraryRow> children;
};

// The attachments' positions in display order.
[[nodiscard]] QList<int> attachmentDisplayOrder(const LibraryItem &item);
[[nodiscard]] std::vector<LibraryRowGroup> buildRows(const QList<LibraryItem> &items);

// Texts of the table: the type label of a content type ("PDF", "Web",
// "Note", "Audio", "Bookmark"), and of an item ("Document" without
// attachments).
[[nodiscard]] QString typeLabel(ContentType type);
[[nodiscard]] QString itemTypeLabel(const LibraryItem &item);
// The kind label of an imported item ("PDF" also without attachments).
[[nodiscard]] QString kindLabel(const LibraryItem &item);

// The drag payload of an item row: the item's id as upper-case UUID text.
[[nodiscard]] QString dragPayload(const LibraryItem &item);

class RowIndex final
{
public:
    RowIndex() = default;
    explicit RowIndex(const QList<LibraryItem> &items);
    explicit RowIndex(LibraryItemList items);

    [[nodiscard]] const LibraryItemList &items() const { return m_items; }
    // The same rows read from a new list: each item and each of its
    // attachments has the id it had, at the place it had.
    void replaceItems(LibraryItemList items) { m_items = std::move(items); }
    [[nodiscard]] int indexOfItem(const QUuid &id) const { return m_itemIndex.value(id, -1); }
    // (item position, attachment position) of an attachment id, or none.
    [[nodiscard]] std::optional<std::pair<int, int>> attachmentPosition(const QUuid &id) const;

    // Each id to its item id: an item's own, else the owner of an
    // attachment with that id; ids found nowhere are dropped.
    [[nodiscard]] QSet<QUuid> resolveItemIds(const QSet<QUuid> &rowIds) const;
    // The items of the resolved ids, in list order.
    [[nodiscard]] QList<LibraryItem> resolveItems(const QSet<QUuid> &rowIds) const;
    [[nodiscard]] std::optional<LibraryItem> itemForRow(const QUuid &rowId) const;
    struct AttachmentRow
    {
        Attachment attachment;
        LibraryItem parent;
    };
    [[nodiscard]] std::optional<AttachmentRow> attachmentForRow(const QUuid &rowId) const;

    // Which menu a right click on these rows gets.
    enum class MenuKind { none, emptyArea, attachment, singleItem, multipleItems };
    struct MenuTarget
    {
        MenuKind kind = MenuKind::none;
        QList<LibraryItem> items;              // single and multiple
        std::optional<AttachmentRow> attachment; // attachment
    };
    [[nodiscard]] MenuTarget menuTarget(const QSet<QUuid> &rowIds) const;

private:
    LibraryItemList m_items;
    QHash<QUuid, int> m_itemIndex;
    QHash<QUuid, std::pair<int, int>> m_attachmentIndex;
};

// The one URL an item is shared as: the primary attachment's source
// address when it has one, else its stored file (the storage folder
// without attachments).
[[nodiscard]] QUrl shareURL(const LibraryItem &item);
[[nodiscard]] QList<QUrl> shareURLs(const QList<LibraryItem> &items);
// The attachment's source address when it has one, else its file.
[[nodiscard]] QUrl shareURL(const Attachment &attachment);

// Whether an address may be opened in the browser: http and https only
// (source addresses come from outside).
[[nodiscard]] bool isBrowsableSourceURL(const std::optional<QUrl> &url);

} // namespace vesk

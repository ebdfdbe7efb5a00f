/*
 * Turns a list of library items into table rows and a set of row ids back into items, menu targets
 * and URLs. buildRows stores positions in the item list, not copies, so rows are valid only
 * against the list they were built from or one of the same shape. RowIndex fills its two hashes
 * once in the constructor, and the lookups go through them, trying item ids before attachment ids
 * where both can match. menuTarget builds on the resolve functions, so a menu sees the same items
 * in the same order as other callers of resolveItems.
 */
#include "browser/LibraryRows.h"

#include "library/catalog/CatalogDatabase.h"

#include "library/model/TextComparison.h"

#include <algorithm>

namespace vesk {

namespace {

// The file browser's order: letters compare without case first (case
// decides only on a tie), runs of digits compare by their value. Done by
// hand: the collator's numeric mode is not there in every locale.
int compareFileNames(const QString &a, const QString &b)
{
    // Both names are read in step as alternating runs of digits and of other text; the first
    // unequal run decides. "scan10.pdf" against "scan2.pdf" ties on "scan", then 10 beats 2, so
    // scan2 comes first.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Compare by value: strip leading zeros, then length, then digits.
            qsizetype si = i, sj = j;
            // Stops before the last digit, so "000" shrinks to "0" and not to an empty run.
            while (si + 1 < ei && a.at(si) == QLatin1Char('0'))
                ++si;
            while (sj + 1 < ej && b.at(sj) == QLatin1Char('0'))
                ++sj;
            // Without leading zeros the longer run is the larger number. Nothing is converted to
            // an integer, so long digit runs can't overflow.
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            for (qsizetype k = 0; k < ei - si; ++k)
                if (a.at(si + k) != b.at(sj + k))
                    return a.at(si + k) < b.at(sj + k) ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        // At most one side starts with a digit here, and that side yields an empty run. The other
        // run is not empty, so the loop moves forward even if the two compare equal.
        qsizetype ei = i, ej = j;
        while (ei < a.size() && !a.at(ei).isDigit())
            ++ei;
        while (ej < b.size() && !b.at(ej).isDigit())
            ++ej;
        if (const int c = localizedCompare(a.mid(i, ei - i), b.mid(j, ej - j)); c != 0)
            return c;
        i = ei;
        j = ej;
    }
    // One name is used up and all its runs matched: the shorter one comes first.
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Separates names that tied so far, such as "a01" and "a1" (here '0' puts "a01" first) or
    // names that differ only in case. Only identical names return 0.
    return QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace

// Sorts positions, not attachments, so that a row can keep its index into the item's own unsorted
// list.
QList<int> attachmentDisplayOrder(const LibraryItem &item)
{
    QList<int> order;
    order.reserve(item.attachments.size());
    for (int i = 0; i < item.attachments.size(); ++i)
        order.append(i);
    std::stable_sort(order.begin(), order.end(), [&](int l, int r) {
        const Attachment &a = item.attachments.at(l);
        const Attachment &b = item.attachments.at(r);
        if (a.isPrimary != b.isPrimary)
            return a.isPrimary;
        return compareFileNames(a.fileName, b.fileName) < 0;
    });
    return order;
}

std::vector<LibraryRowGroup> buildRows(const QList<LibraryItem> &items)
{
    std::vector<LibraryRowGroup> groups;
    groups.reserve(size_t(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        const LibraryItem &item = items.at(i);
        LibraryRowGroup group;
        group.itemRow = LibraryRow{item.id, item.id, LibraryRow::Kind::item, i, -1};
        // A lone attachment gets no child row; the item row stands for it. With two or more, each
        // one is listed, the primary included.
        if (item.attachments.size() >= 2) {
            for (int a : attachmentDisplayOrder(item))
                group.children.append(
                    LibraryRow{item.attachments.at(a).id, item.id, LibraryRow::Kind::attachment, i, a});
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

QString typeLabel(ContentType type)
{
    switch (type) {
    case ContentType::pdf: return QStringLiteral("PDF");
    case ContentType::html: return QStringLiteral("Web");
    case ContentType::markdown: return QStringLiteral("Note");
    case ContentType::audio: return QStringLiteral("Audio");
    case ContentType::link: return QStringLiteral("Bookmark");
    }
    // Reached only by a value outside the cases above.
    return QStringLiteral("PDF");
}

QString itemTypeLabel(const LibraryItem &item)
{
    const Attachment *primary = item.primaryAttachment();
    return primary ? typeLabel(primary->contentType) : QStringLiteral("Document");
}

QString kindLabel(const LibraryItem &item)
{
    const Attachment *primary = item.primaryAttachment();
    return typeLabel(primary ? primary->contentType : ContentType::pdf);
}

QString dragPayload(const LibraryItem &item) { return CatalogDatabase::uuidText(item.id); }

RowIndex::RowIndex(const QList<LibraryItem> &items) : RowIndex(LibraryItemList(items)) {}

RowIndex::RowIndex(LibraryItemList list) : m_items(std::move(list))
{
    // The parameter has been moved from, so the loops must read the member.
    const LibraryItemList &items = m_items;
    m_itemIndex.reserve(items.size());
    // The first in list order wins: insert from the back.
    for (int i = int(items.size()) - 1; i >= 0; --i) {
        // Insert replaces an existing value: for an attachment id shared by items 2 and 5,
        // position 5 is written first and then overwritten by 2.
        const QList<Attachment> &attachments = items.at(i).attachments;
        for (int a = int(attachments.size()) - 1; a >= 0; --a)
            m_attachmentIndex.insert(attachments.at(a).id, {i, a});
    }
    for (int i = int(items.size()) - 1; i >= 0; --i)
        m_itemIndex.insert(items.at(i).id, i);
}

std::optional<std::pair<int, int>> RowIndex::attachmentPosition(const QUuid &id) const
{
    const auto it = m_attachmentIndex.constFind(id);
    if (it == m_attachmentIndex.cend())
        return std::nullopt;
    return *it;
}

QSet<QUuid> RowIndex::resolveItemIds(const QSet<QUuid> &rowIds) const
{
    QSet<QUuid> out;
    out.reserve(rowIds.size());
    // The result is a set, so an item row selected along with two of its attachments gives one id.
    for (const QUuid &id : rowIds) {
        if (m_itemIndex.contains(id))
            out.insert(id);
        else if (const auto position = attachmentPosition(id))
            out.insert(m_items.at(position->first).id);
    }
    return out;
}

QList<LibraryItem> RowIndex::resolveItems(const QSet<QUuid> &rowIds) const
{
    // A set has no order of its own, so the ids become positions that are sorted back into list
    // order. Each resolved id came from the index, so indexOfItem finds it.
    QList<int> positions;
    for (const QUuid &id : resolveItemIds(rowIds))
        positions.append(indexOfItem(id));
    std::sort(positions.begin(), positions.end());
    QList<LibraryItem> out;
    out.reserve(positions.size());
    for (int p : positions)
        out.append(m_items.at(p));
    return out;
}

std::optional<LibraryItem> RowIndex::itemForRow(const QUuid &rowId) const
{
    if (const int i = indexOfItem(rowId); i >= 0)
        return m_items.at(i);
    if (const auto position = attachmentPosition(rowId))
        return m_items.at(position->first);
    return std::nullopt;
}

// Looks only among attachment ids. A caller that wants items to win on a shared id must check for
// that first, as menuTarget does.
std::optional<RowIndex::AttachmentRow> RowIndex::attachmentForRow(const QUuid &rowId) const
{
    const auto position = attachmentPosition(rowId);
    if (!position)
        return std::nullopt;
    const LibraryItem &item = m_items.at(position->first);
    return AttachmentRow{item.attachments.at(position->second), item};
}

RowIndex::MenuTarget RowIndex::menuTarget(const QSet<QUuid> &rowIds) const
{
    MenuTarget target;
    if (rowIds.isEmpty()) {
        target.kind = MenuKind::emptyArea;
        return target;
    }
    int itemIds = 0;
    // Holds the last id that is no item's, so it is meaningful only when exactly one was counted.
    std::optional<QUuid> other;
    int others = 0;
    for (const QUuid &id : rowIds) {
        if (m_itemIndex.contains(id)) {
            ++itemIds;
        } else {
            ++others;
            other = id;
        }
    }
    // Only a lone attachment row gets the attachment menu. A single unknown id fails the lookup
    // and falls through to the none case below.
    if (itemIds == 0 && others == 1) {
        if (auto row = attachmentForRow(*other)) {
            target.kind = MenuKind::attachment;
            target.attachment = std::move(row);
            return target;
        }
    }
    // The count is taken after resolving: two attachments of one item give the single item menu,
    // not the multiple one.
    target.items = resolveItems(rowIds);
    target.kind = target.items.isEmpty()       ? MenuKind::none
                  : target.items.size() == 1 ? MenuKind::singleItem
                                             : MenuKind::multipleItems;
    return target;
}

QUrl shareURL(const LibraryItem &item)
{
    if (const Attachment *primary = item.primaryAttachment(); primary && primary->sourceURL)
        return *primary->sourceURL;
    return item.primaryFileURL();
}

QList<QUrl> shareURLs(const QList<LibraryItem> &items)
{
    QList<QUrl> out;
    out.reserve(items.size());
    // One URL per item in the same order; equal addresses are not merged.
    for (const LibraryItem &item : items)
        out.append(shareURL(item));
    return out;
}

QUrl shareURL(const Attachment &attachment)
{
    return attachment.sourceURL ? *attachment.sourceURL : attachment.fileURL();
}

bool isBrowsableSourceURL(const std::optional<QUrl> &url)
{
    if (!url || !url->isValid() || url->host().isEmpty())
        return false;
    const QString scheme = url->scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace vesk

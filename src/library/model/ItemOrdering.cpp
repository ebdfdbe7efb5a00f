/*
 * Sorts lists of library items, the Bin and groups of duplicates. keyLess() holds the ascending
 * comparison for each sort order; itemPrecedes() adds the direction, and sortItems() calls it in
 * the ascending direction only. The Bin and the duplicate groups have comparisons of their own,
 * and every sort is stable, so ties keep their incoming order.
 */
#include "library/model/ItemOrdering.h"

#include "library/model/DuplicateService.h"
#include "library/model/LibraryItem.h"
#include "library/model/TextComparison.h"

#include <algorithm>

namespace vesk {

namespace {

qint64 fileSizeKey(const LibraryItem &item)
{
    const Attachment *primary = item.primaryAttachment();
    return primary ? primary->fileSize : 0;
}

// Whether a's key is smaller than b's.
bool keyLess(const LibraryItem &a, const LibraryItem &b, LibrarySortOrder order)
{
    switch (order) {
    case LibrarySortOrder::dateAdded:
        return a.dateAdded < b.dateAdded;
    case LibrarySortOrder::dateOpened:
        // A missing date is earlier than any real one.
        if (!a.lastOpenedAt || !b.lastOpenedAt)
            return !a.lastOpenedAt && b.lastOpenedAt;
        // Both dates exist here. Two missing dates have already compared as equal, since neither
        // is less than the other.
        return *a.lastOpenedAt < *b.lastOpenedAt;
    case LibrarySortOrder::title:
        return localizedCompare(a.title, b.title) < 0;
    case LibrarySortOrder::author:
        return localizedCompare(a.author, b.author) < 0;
    case LibrarySortOrder::fileSize:
        return fileSizeKey(a) < fileSizeKey(b);
    }
    return false;
}

} // namespace

bool itemPrecedes(const LibraryItem &a, const LibraryItem &b, LibrarySortOrder order, bool ascending)
{
    const bool less = keyLess(a, b, order);
    return ascending ? less : !less;
}

void sortItems(QList<LibraryItem> &items, LibrarySortOrder order, bool ascending)
{
    // With A and B tied and C larger, the sort gives A, B, C and the reversal below C, B, A, so
    // the tied pair swaps too.
    std::stable_sort(items.begin(), items.end(),
                     [order](const LibraryItem &a, const LibraryItem &b) { return itemPrecedes(a, b, order, true); });
    if (!ascending)
        std::reverse(items.begin(), items.end());
}

void sortBinItems(QList<LibraryItem> &items)
{
    std::stable_sort(items.begin(), items.end(), [](const LibraryItem &a, const LibraryItem &b) {
        // An item without a deletion time never goes first, not even against another such item,
        // which keeps the ordering strict.
        if (!a.deletedAt)
            return false;
        return !b.deletedAt || *a.deletedAt > *b.deletedAt;
    });
}

bool codePointLess(const QString &a, const QString &b)
{
    // Comparing UTF-16 units would put U+1F600, stored from 0xD83D on, before U+FF5E; as code
    // points it comes after.
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

void sortDuplicateGroups(QList<QList<LibraryItem>> &groups)
{
    // Keys once per group, from the first member as the finder listed it.
    QList<std::pair<QString, QList<LibraryItem>>> keyed;
    keyed.reserve(groups.size());
    for (QList<LibraryItem> &group : groups) {
        // The key must be taken before the group is moved on the next line, and before the members
        // are sorted by date, which may change the first one.
        QString key = group.isEmpty() ? QString() : DuplicateService::normalizeTitle(group.front().title);
        keyed.append({std::move(key), std::move(group)});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return codePointLess(a.first, b.first); });
    groups.clear();
    for (auto &[key, group] : keyed) {
        std::stable_sort(group.begin(), group.end(),
                         [](const LibraryItem &a, const LibraryItem &b) { return a.dateAdded < b.dateAdded; });
        groups.append(std::move(group));
    }
}

} // namespace vesk

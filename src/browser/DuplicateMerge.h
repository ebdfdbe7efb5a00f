#pragma once

// The logic of the duplicates merge view over the store's duplicate sets:
// which set the table's selection shows, the set in the order shown
// (earliest added first, stable), the keeper, the six comparison rows, and
// what Skip selects and Merge hands the store.
//
// Pure; the sets come from LibraryStore::duplicateGroups().

#include "library/model/LibraryItem.h"

#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace vesk {

// The first set, in the list's order, holding a selected item.
[[nodiscard]] std::optional<QList<LibraryItem>> selectedDuplicateGroup(const QList<QList<LibraryItem>> &groups,
                                                                       const QSet<QUuid> &selection);
// Earliest added first; equal dates keep the set's order.
[[nodiscard]] QList<LibraryItem> sortedDuplicateSet(const QList<LibraryItem> &group);
// The chosen keeper when there is one (even one naming no item of the set),
// else the earliest added item; a fresh id for an empty set.
[[nodiscard]] QUuid effectiveKeeperId(const QList<LibraryItem> &sorted, const std::optional<QUuid> &keeperId);

struct ComparisonRow
{
    QString label;
    QStringList values; // one per item of the sorted set
    // Fewer than two distinct texts.
    [[nodiscard]] bool agrees() const;
    bool operator==(const ComparisonRow &) const = default;
};
// "Title", "Author", "Year", "DOI", "Attachments", "Date Added".
[[nodiscard]] QList<ComparisonRow> comparisonRows(const QList<LibraryItem> &sorted,
                                                  const QLocale &locale = QLocale());

// The selection after Skip: the first item of the next set, or none (the
// empty set) after the last set or without a shown set.
[[nodiscard]] QSet<QUuid> selectionAfterSkip(const QList<QList<LibraryItem>> &groups, const QSet<QUuid> &selection);

// What Merge hands the store: the keeper and the others, earliest added
// first; none when no item of the set is the keeper.
struct MergePlan
{
    LibraryItem keeper;
    QList<LibraryItem> others;
};
[[nodiscard]] std::optional<MergePlan> mergePlan(const QList<LibraryItem> &sorted, const QUuid &keeperId);

} // namespace vesk

/*
 * Turns the duplicate sets and the table's selection into what the merge view shows and does. The
 * selection picks a set, which is sorted by date added; the sorted list then feeds the keeper
 * choice, the comparison rows and the merge plan. Nothing is kept between calls, so the callers
 * must pass the same sorted list to each step for keeper, columns and plan to match.
 */
#include "browser/DuplicateMerge.h"

#include <QSet>

#include <algorithm>

namespace vesk {

std::optional<QList<LibraryItem>> selectedDuplicateGroup(const QList<QList<LibraryItem>> &groups,
                                                         const QSet<QUuid> &selection)
{
    if (selection.isEmpty())
        return std::nullopt;
    for (const QList<LibraryItem> &group : groups)
        for (const LibraryItem &item : group)
            if (selection.contains(item.id))
                return group;
    return std::nullopt;
}

QList<LibraryItem> sortedDuplicateSet(const QList<LibraryItem> &group)
{
    QList<LibraryItem> sorted = group;
    // Stable, so items with equal dates keep their places and the default keeper does not change
    // between calls.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const LibraryItem &a, const LibraryItem &b) { return a.dateAdded < b.dateAdded; });
    return sorted;
}

// Takes the front as the earliest item, so the list must already be sorted. The fresh id for an
// empty set matches no item, and mergePlan then returns none.
QUuid effectiveKeeperId(const QList<LibraryItem> &sorted, const std::optional<QUuid> &keeperId)
{
    if (keeperId)
        return *keeperId;
    if (sorted.isEmpty())
        return QUuid::createUuid();
    return sorted.front().id;
}

bool ComparisonRow::agrees() const
{
    // Placeholders count as texts: "2019" and "-" differ, while "-" and "-" agree. No values or a
    // single one also agree.
    return QSet<QString>(values.begin(), values.end()).size() < 2;
}

QList<ComparisonRow> comparisonRows(const QList<LibraryItem> &sorted, const QLocale &locale)
{
    // The order here fixes the indexes used in the loop below. Each item adds one text to every
    // row, so values[i] belongs to sorted[i].
    QList<ComparisonRow> rows{{QStringLiteral("Title"), {}},       {QStringLiteral("Author"), {}},
                              {QStringLiteral("Year"), {}},        {QStringLiteral("DOI"), {}},
                              {QStringLiteral("Attachments"), {}}, {QStringLiteral("Date Added"), {}}};
    for (const LibraryItem &item : sorted) {
        const std::optional<CSLItem> record =
            item.referenceMetadata ? std::optional<CSLItem>(item.referenceMetadata->cslItem) : std::nullopt;
        const std::optional<qint64> year = record ? record->year() : std::nullopt;
        const std::optional<QString> doi = record ? record->doi() : std::nullopt;
        rows[0].values << item.title;
        rows[1].values << item.author;
        rows[2].values << (year ? QString::number(*year) : QStringLiteral("-"));
        rows[3].values << (doi ? *doi : QStringLiteral("-"));
        rows[4].values << QString::number(item.attachments.size());
        rows[5].values << locale.toString(item.dateAdded.toLocalTime(), QLocale::ShortFormat);
    }
    return rows;
}

QSet<QUuid> selectionAfterSkip(const QList<QList<LibraryItem>> &groups, const QSet<QUuid> &selection)
{
    const auto current = selectedDuplicateGroup(groups, selection);
    if (!current || current->isEmpty())
        return {};
    for (qsizetype i = 0; i < groups.size(); ++i) {
        // A set is recognised by the id of its first item as listed, not by its earliest one. With
        // sets [A, B] and [C, D] and B selected, the result is {C}; with D selected it is empty.
        if (groups[i].isEmpty() || groups[i].front().id != current->front().id)
            continue;
        if (i + 1 < groups.size() && !groups[i + 1].isEmpty())
            return {groups[i + 1].front().id};
        return {};
    }
    return {};
}

std::optional<MergePlan> mergePlan(const QList<LibraryItem> &sorted, const QUuid &keeperId)
{
    const auto keeper = std::find_if(sorted.begin(), sorted.end(), [&](const LibraryItem &i) { return i.id == keeperId; });
    if (keeper == sorted.end())
        return std::nullopt;
    MergePlan plan{*keeper, {}};
    for (const LibraryItem &item : sorted)
        if (item.id != keeperId)
            plan.others.append(item);
    return plan;
}

} // namespace vesk

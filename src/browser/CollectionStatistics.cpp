/*
 * Computes the figures shown for a list of items, such as pages, sizes, date span and content
 * types, and formats them as text. Page, size and type figures look only at an item's primary
 * attachment. The panel title is the one part that reads the store, where a selected tag goes
 * before a selected collection.
 */
#include "browser/CollectionStatistics.h"

#include "browser/LibraryRows.h"
#include "library/store/LibraryStore.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk {

qint64 totalPages(const QList<LibraryItem> &items)
{
    qint64 sum = 0;
    for (const LibraryItem &item : items)
        if (const Attachment *primary = item.primaryAttachment())
            sum += primary->pageCount;
    return sum;
}

qint64 totalFileSize(const QList<LibraryItem> &items)
{
    qint64 sum = 0;
    // Negative sizes count as zero, so they cannot lower the sum.
    for (const LibraryItem &item : items)
        if (const Attachment *primary = item.primaryAttachment())
            sum += std::max<qint64>(0, primary->fileSize);
    return sum;
}

std::optional<std::pair<QDateTime, QDateTime>> dateRange(const QList<LibraryItem> &items)
{
    if (items.isEmpty())
        return std::nullopt;
    // Both ends start at the first item's date, so a single item gives a range with equal ends.
    QDateTime first = items.front().dateAdded;
    QDateTime last = first;
    for (const LibraryItem &item : items) {
        first = std::min(first, item.dateAdded);
        last = std::max(last, item.dateAdded);
    }
    return std::make_pair(first, last);
}

QString dateRangeText(const QList<LibraryItem> &items, const QLocale &locale)
{
    const auto range = dateRange(items);
    if (!range)
        return {};
    const QString from = locale.toString(range->first.toLocalTime(), QStringLiteral("MMM yy"));
    const QString to = locale.toString(range->second.toLocalTime(), QStringLiteral("MMM yy"));
    // The formatted texts are compared, not the dates: 3 May and 28 May of one year both read "May
    // 25" in 2025 and show once. The months are those of local time.
    if (from == to)
        return from;
    return from + QStringLiteral(" \u2013 ") + to;
}

QList<ContentTypeCount> contentTypeBreakdown(const QList<LibraryItem> &items)
{
    // The counts are indexed by the enum's value, so each content type must have a value below 5;
    // a further type needs a longer array.
    std::array<int, 5> counts{};
    for (const LibraryItem &item : items) {
        const Attachment *primary = item.primaryAttachment();
        // An item without a primary attachment counts as a PDF, so the counts add up to the number
        // of items.
        ++counts[size_t(primary ? primary->contentType : ContentType::pdf)];
    }
    QList<ContentTypeCount> out;
    for (ContentType type : allCases<ContentType>())
        if (counts[size_t(type)] > 0)
            out.append({type, counts[size_t(type)]});
    // Types with equal counts keep the order of allCases.
    std::stable_sort(out.begin(), out.end(),
                     [](const ContentTypeCount &a, const ContentTypeCount &b) { return a.count > b.count; });
    return out;
}

QString formatByteCount(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("Zero KB");
    if (bytes < 1000)
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes);
    // Units are powers of 1000. The index starts at -1 because the first division leads to KB;
    // values below 1000 have already returned, so it is at least 0 after the loop.
    int unit = -1;
    while (value >= 1000 && unit < 5) {
        value /= 1000;
        ++unit;
    }
    // Whole kilobytes; one decimal above, two from gigabytes, as file
    // browsers show them.
    int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    double rounded = std::round(value * std::pow(10, decimals)) / std::pow(10, decimals);
    // Rounding can reach the next unit: 999999 bytes is 999.999 KB, rounds to 1000 and becomes "1
    // MB".
    if (rounded >= 1000 && unit < 5) {
        rounded /= 1000;
        ++unit;
        decimals = unit == 1 ? 1 : 2;
    }
    QString number = QString::number(rounded, 'f', decimals);
    // Zeros are cut only after a decimal point, so "1.50" becomes "1.5" while "100" keeps its
    // zeros.
    if (number.contains(QLatin1Char('.'))) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString contentTypeSymbol(ContentType type) { return contentTypeIconName(type); }

QString itemCountSubtitle(qsizetype count) { return QString::number(count) + QStringLiteral(" items"); }

QString panelTitle(LibraryStore &store)
{
    if (const auto tagId = store.selectedTagOptionId()) {
        if (const auto tags = store.tagsProperty())
            for (const PropertyOption &option : tags->options)
                if (option.id == *tagId)
                    return option.name;
        // A selected tag that is no longer among the options gives the general title and does not
        // fall through to the collection.
        return QStringLiteral("Library");
    }
    if (const auto collection = store.selectedCollection())
        return collection->name;
    return QStringLiteral("Library");
}

} // namespace vesk

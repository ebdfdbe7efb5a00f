#pragma once

// What the collection panels show of the listed items: the statistics of
// the metadata panel and the title every panel's header carries. Each
// statistic reads only the primary attachment of an item; an item without
// attachments adds 0 pages and 0 bytes and counts as a PDF. Pure; any
// thread, except panelTitle (main thread: it reads the store).

#include "library/model/LibraryItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace vesk {

class LibraryStore;

[[nodiscard]] qint64 totalPages(const QList<LibraryItem> &items);
[[nodiscard]] qint64 totalFileSize(const QList<LibraryItem> &items);
// Earliest and latest date added; none without items.
[[nodiscard]] std::optional<std::pair<QDateTime, QDateTime>> dateRange(const QList<LibraryItem> &items);
// "MMM yy" of both ends in the given locale and local time; one text when
// equal, else joined by " – ".
[[nodiscard]] QString dateRangeText(const QList<LibraryItem> &items, const QLocale &locale);

struct ContentTypeCount
{
    ContentType type = ContentType::pdf;
    int count = 0;
    bool operator==(const ContentTypeCount &) const = default;
};
// Counts per content type, largest first; equal counts in ContentType
// order. Types without items are left out.
[[nodiscard]] QList<ContentTypeCount> contentTypeBreakdown(const QList<LibraryItem> &items);

// Decimal multiples (1 KB = 1000 bytes), three significant digits at most:
// "Zero KB", "512 bytes", "1.5 MB".
[[nodiscard]] QString formatByteCount(qint64 bytes);

// The symbol of a content type in the panels and the type filter.
[[nodiscard]] QString contentTypeSymbol(ContentType type);

// "<n> items" (no singular form).
[[nodiscard]] QString itemCountSubtitle(qsizetype count);

// The selected tag's name (a tag wins over a collection), else the
// selected collection's, else "Library".
[[nodiscard]] QString panelTitle(LibraryStore &store);

} // namespace vesk

#pragma once

// The orders of the library's item lists. Pure functions; any thread.
//
// itemPrecedes(a, b, order, ascending) answers whether a goes before b:
// ascending, whether a's key is smaller; descending, the negation of that,
// so equal keys answer true and the descending test is NOT a strict weak
// ordering. Never hand it to a sort routine as such: sortItems() sorts
// ascending with a stable sort and reverses the whole list for descending,
// which makes a descending list exactly the mirror of the ascending one,
// ties included.
//
// Keys: dateAdded; lastOpenedAt (never opened = the distant past); title
// and author by localizedCompare (case ignored, current locale); the
// primary attachment's file size (0 without attachments).

#include "library/model/LibraryEnums.h"

#include <QList>
#include <QString>

namespace vesk {

struct LibraryItem;

[[nodiscard]] bool itemPrecedes(const LibraryItem &a, const LibraryItem &b, LibrarySortOrder order, bool ascending);
void sortItems(QList<LibraryItem> &items, LibrarySortOrder order, bool ascending);

// The Bin: most recently deleted first (no deletion time = the distant
// past); stable.
void sortBinItems(QList<LibraryItem> &items);

// The Duplicates list: groups by normalizeTitle of the title of each group's
// first member as given (an empty group: the empty text), ascending by code
// point, stable; then the members of each group oldest first, stable.
void sortDuplicateGroups(QList<QList<LibraryItem>> &groups);

// Code-point order of the NFC forms (a proper prefix is smaller); no locale.
[[nodiscard]] bool codePointLess(const QString &a, const QString &b);

} // namespace vesk

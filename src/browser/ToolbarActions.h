#pragma once

// What the toolbar writes into the library store: search text and mode,
// the three filter sets and the sort. The toolbar keeps only its field's
// text; every choice goes straight to the store. Main thread.

#include "library/model/LibraryEnums.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace vesk {

class LibraryStore;

struct FilterableType
{
    ContentType type;
    QString label;
};
// PDF, Web, Bookmark, Note, Audio: the Type submenu's order.
[[nodiscard]] const QList<FilterableType> &standardFilterableTypes();
// "checkmark.circle.fill" when selected, else the type's own symbol.
[[nodiscard]] QString typeEntrySymbol(ContentType type, bool selected);

namespace toolbar {
// The field's text changed: store it, and search in full-text mode.
void searchTextChanged(LibraryStore &store, const QString &text);
// Flips the search mode; schedules (text present) or clears.
void toggleSearchMode(LibraryStore &store, const QString &fieldText);
void toggleType(LibraryStore &store, ContentType type);
void toggleTag(LibraryStore &store, const QUuid &optionId);
void toggleStatus(LibraryStore &store, const QUuid &optionId);
void clearFilters(LibraryStore &store);
// The current order again reverses it; another starts descending.
void chooseSort(LibraryStore &store, LibrarySortOrder order);
// "Date Added", "Last Opened", "Title", "Author", "File Size".
[[nodiscard]] QString sortLabel(LibrarySortOrder order);
// The Status property's options, when a system "Status" property exists.
[[nodiscard]] bool hasStatusProperty(LibraryStore &store);
} // namespace toolbar

} // namespace vesk

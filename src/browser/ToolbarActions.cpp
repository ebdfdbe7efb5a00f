/*
 * Turns toolbar choices into calls on the library store and supplies the labels and symbols the
 * toolbar shows. Each action reads what it needs from the store and writes the result back, so
 * nothing is remembered here between calls.
 */
#include "browser/ToolbarActions.h"

#include "library/model/Attachment.h"
#include "library/store/LibraryStore.h"

namespace vesk {

const QList<FilterableType> &standardFilterableTypes()
{
    static const QList<FilterableType> types{{ContentType::pdf, QStringLiteral("PDF")},
                                             {ContentType::html, QStringLiteral("Web")},
                                             {ContentType::link, QStringLiteral("Bookmark")},
                                             {ContentType::markdown, QStringLiteral("Note")},
                                             {ContentType::audio, QStringLiteral("Audio")}};
    return types;
}

QString typeEntrySymbol(ContentType type, bool selected)
{
    return selected ? QStringLiteral("checkmark.circle.fill") : contentTypeIconName(type);
}

namespace toolbar {

void searchTextChanged(LibraryStore &store, const QString &text)
{
    store.setSearchText(text);
    if (store.isFullTextSearchActive())
        store.scheduleFullTextSearch();
}

void toggleSearchMode(LibraryStore &store, const QString &fieldText)
{
    const bool active = !store.isFullTextSearchActive();
    store.setFullTextSearchActive(active);
    // Switching on with an empty field does neither: there is nothing to search for and nothing is
    // cleared.
    if (active && !fieldText.isEmpty())
        store.scheduleFullTextSearch();
    else if (!active)
        store.clearFullTextSearch();
}

namespace {
// Works on its own copy, so the set held by the caller is untouched until the setter gets the
// result. remove() returns false when the value was absent, which is when it has to be added.
template <class T>
QSet<T> toggled(QSet<T> set, const T &value)
{
    if (!set.remove(value))
        set.insert(value);
    return set;
}
} // namespace

void toggleType(LibraryStore &store, ContentType type)
{
    store.setSelectedTypes(toggled(store.selectedTypes(), toRawValue(type)));
}
void toggleTag(LibraryStore &store, const QUuid &optionId)
{
    store.setSelectedTagOptionIds(toggled(store.selectedTagOptionIds(), optionId));
}
void toggleStatus(LibraryStore &store, const QUuid &optionId)
{
    store.setSelectedStatusOptionIds(toggled(store.selectedStatusOptionIds(), optionId));
}

void clearFilters(LibraryStore &store)
{
    store.setSelectedTypes({});
    store.setSelectedTagOptionIds({});
    store.setSelectedStatusOptionIds({});
}

void chooseSort(LibraryStore &store, LibrarySortOrder order)
{
    // With Title ascending, choosing Title gives descending; choosing Author instead gives Author
    // descending, whatever the direction was.
    if (order == store.currentSort()) {
        store.setSortAscending(!store.sortAscending());
        return;
    }
    store.setCurrentSort(order);
    store.setSortAscending(false);
}

QString sortLabel(LibrarySortOrder order) { return toRawValue(order); }

bool hasStatusProperty(LibraryStore &store)
{
    // The first system property of that name decides; a user's own "Status" property is passed
    // over.
    for (const PropertyDefinition &p : store.properties())
        if (p.name == QLatin1String("Status") && p.isSystem)
            return !p.options.isEmpty();
    return false;
}

} // namespace toolbar
} // namespace vesk

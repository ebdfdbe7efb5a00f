/*
 * Joins items with their notes into sorted rows for the notes panel. loadNoteRows fetches the
 * notes of all items at once, keyed by item id text, and buildNoteRows matches and sorts them
 * without touching the catalogue.
 */
#include "browser/CollectionNotes.h"

#include "notes/store/NoteService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/support/LogCategory.h"

#include <algorithm>
#include <exception>

namespace vesk {

QString CollectionNoteRow::id() const
{
    return CatalogDatabase::uuidText(item.id) + QLatin1Char('-') + CatalogDatabase::uuidText(note.id);
}

QList<CollectionNoteRow> buildNoteRows(const QList<LibraryItem> &items, const QHash<QString, QList<Note>> &notes)
{
    QList<CollectionNoteRow> rows;
    for (const LibraryItem &item : items) {
        // The key must have the very text form uuidText produces, or the item's notes are not
        // found. Items without notes give no row.
        const auto it = notes.constFind(CatalogDatabase::uuidText(item.id));
        if (it == notes.cend())
            continue;
        for (const Note &note : *it)
            rows.append(CollectionNoteRow{item, note});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const CollectionNoteRow &a, const CollectionNoteRow &b) {
        // Pinning decides first and the time only between equals: a pinned note from last year
        // stands above an unpinned one from today.
        if (a.note.isPinned != b.note.isPinned)
            return a.note.isPinned;
        return a.note.updatedAt > b.note.updatedAt;
    });
    return rows;
}

QList<CollectionNoteRow> loadNoteRows(CatalogDatabase &catalog, const QList<LibraryItem> &items)
{
    // Spares a catalogue read when nothing is listed.
    if (items.isEmpty())
        return {};
    QStringList ids;
    ids.reserve(items.size());
    for (const LibraryItem &item : items)
        ids.append(CatalogDatabase::uuidText(item.id));
    // A standard exception from the read ends here, so callers cannot tell a failed read from
    // items without notes except by the log.
    try {
        const auto notes = NoteService(catalog).fetchNotesForItems(ids);
        return buildNoteRows(items, notes);
    } catch (const std::exception &error) {
        logError(LogCategory::store, QStringLiteral("fetchNotesForItems failed: ") + QString::fromUtf8(error.what()));
        return {};
    }
}

QString notesSubtitle(qsizetype count, const QString &title)
{
    return QString::number(count) + QStringLiteral(" notes in ") + title;
}

} // namespace vesk

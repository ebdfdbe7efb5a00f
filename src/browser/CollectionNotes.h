#pragma once

// The notes panel's rows: every note of the listed items, pinned first,
// then the latest change first (stable), read in one catalogue read with
// the item ids bound as one JSON array, so any number of items is fine and
// no id reaches the SQL text.
//
// Stand-in: NoteService::fetchNotesForItems reads the notes table until
// the notes area brings its own service; it keeps that interface.
//
// Main thread (loadNoteRows blocks on the catalogue queue).

#include "library/model/LibraryItem.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace vesk::db {
class Database;
}

namespace vesk {

class CatalogDatabase;

struct Note
{
    QUuid id;
    QString title;
    bool isPinned = false;
    QDateTime createdAt;
    QDateTime updatedAt;
    bool operator==(const Note &) const = default;
};

namespace NoteService {
// Item id text (upper case) to that item's notes; items without notes
// have no entry. Throws the database's error.
[[nodiscard]] QHash<QString, QList<Note>> fetchNotesForItems(db::Database &db, const QStringList &itemIds);
} // namespace NoteService

struct CollectionNoteRow
{
    LibraryItem item;
    Note note;
    // "<ITEM-ID>-<NOTE-ID>", both upper-case UUID texts.
    [[nodiscard]] QString id() const;
};

// Rows from a notes map, in item order, sorted pinned first, then newest
// change first; ties keep their order.
[[nodiscard]] QList<CollectionNoteRow> buildNoteRows(const QList<LibraryItem> &items,
                                                     const QHash<QString, QList<Note>> &notes);
// One read for all items (none for no items); a failed read is logged in
// "store" and gives no rows.
[[nodiscard]] QList<CollectionNoteRow> loadNoteRows(CatalogDatabase &catalog, const QList<LibraryItem> &items);

// "<n> notes in <title>".
[[nodiscard]] QString notesSubtitle(qsizetype count, const QString &title);
// The row's title: the note's, or "New Note" when empty.
[[nodiscard]] QString noteDisplayTitle(const Note &note);
// "dd/MM/yyyy" in local time.
[[nodiscard]] QString noteDateText(const QDateTime &date);

} // namespace vesk

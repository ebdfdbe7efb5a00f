#pragma once

// The notes panel's rows: every note of the listed items, pinned first,
// then the latest change first (stable), read in one catalogue read with
// the item ids bound as one JSON array, so any number of items is fine and
// no id reaches the SQL text.
//
// Main thread (loadNoteRows blocks on the catalogue queue).

#include "notes/store/Note.h"
#include "library/model/LibraryItem.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace vesk {

class CatalogDatabase;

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

} // namespace vesk

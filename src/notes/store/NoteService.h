#pragma once

// The one reader and writer of notes: the rows of table notes (through the
// catalogue's serial queue) and the body and image files in the data
// folder's "notes" folder:
//   notes/<ID>.md                   the body, UTF-8, always replaced whole
//                                   and atomically;
//   notes/attachments/<ID>/<NEW>.ext  one file per stored image; a body links
//                                   it as "attachments/<ID>/<NEW>.ext",
//                                   relative to the notes folder.
// ID is the note's canonical upper-case UUID text, also the row's id.
//
// A value over the catalogue, shared by reference; it keeps no other state,
// so copies are free. Every operation blocks on the catalogue queue and the
// disk on the caller's thread (the main thread in practice) and throws
// VeskError or the catalogue's DatabaseError, except loadContent, which
// never fails.

#include "notes/store/Note.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace vesk {

class CatalogDatabase;

namespace db {
class Database;
}

class NoteService final
{
public:
    explicit NoteService(CatalogDatabase &catalog) : database(&catalog) {}

    CatalogDatabase *database;

    // The body as read, and whether it may be written back without losing
    // anything: true for a missing file (nothing to lose) and for valid
    // UTF-8; false for a file that cannot be read or is not UTF-8 (then
    // `text` is empty).
    struct Body
    {
        QString text;
        bool readable = true;
    };

    // The item's notes, pinned first, then the latest change first.
    [[nodiscard]] QList<Note> fetchNotes(const QString &itemId) const;
    // Item id (as stored) to its notes in the same order, in one read with
    // the ids bound as one JSON array; items without notes have no key.
    [[nodiscard]] QHash<QString, QList<Note>> fetchNotesForItems(const QStringList &itemIds) const;
    // A new row (empty title, unpinned, created and updated now), then its
    // empty body. When the body cannot be written the row stays and the
    // error is thrown.
    [[nodiscard]] Note createNote(const QString &itemId) const;
    // The body first (nothing else happens when that fails), then title and
    // updated_at of the row; no row for the id is not an error.
    void saveNote(const QUuid &id, const QString &title, const QString &content) const;
    void setPinned(const QUuid &id, bool pinned) const;
    // The row (a failure is thrown and nothing else happens), then the body
    // and the image folder, whose failures are ignored.
    void deleteNote(const QUuid &id) const;
    // The body, or the empty text when it is missing, unreadable or not UTF-8.
    [[nodiscard]] QString loadContent(const QUuid &id) const;
    [[nodiscard]] Body loadBody(const QUuid &id) const;
    // Stores the bytes unchanged as a new file of the note's image folder
    // (made when missing) and returns its path relative to the notes folder.
    // The extension must be 1 to 8 letters or digits, as it becomes part of
    // a file name.
    [[nodiscard]] QString saveAttachment(const QUuid &id, const QByteArray &data, const QString &extension) const;

    // The data folder's notes folder.
    [[nodiscard]] static QString notesDirectory();

    // Test hook: the next `count` file writes of any note service fail as a
    // full disk would. Process-wide, any thread.
    static void failNextFileWrites(int count);
};

} // namespace vesk

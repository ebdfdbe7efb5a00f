#pragma once

// Stand-in: the two writes of the note service the Zotero import needs,
// beside the browser's read (browser/CollectionNotes.h), until the notes
// area brings its own service with the same calls. A note is a row of
// table notes and its Markdown file at CatalogDatabase::noteFilePath.
//
// Both block (catalogue queue and disk) and may run on any thread; both
// throw VeskError (or the catalogue's DatabaseError) and leave nothing
// half-written.

#include "browser/CollectionNotes.h"

#include <QString>
#include <QStringList>

namespace vesk {

class CatalogDatabase;

namespace NoteService {
// A new note of the item (new id, created and updated now): its empty file,
// then its row. When the row cannot be written the file is removed again.
[[nodiscard]] Note createNote(CatalogDatabase &catalog, const QString &itemId);
// The content into the note's file (UTF-8, replaced atomically), then its
// title and updated time in its row.
void saveNote(CatalogDatabase &catalog, const Note &note, const QString &title, const QString &content);
// The Markdown of every note of the item, in no set order; notes whose file
// cannot be read are left out. Throws the catalogue's error.
[[nodiscard]] QStringList noteContentsOfItem(CatalogDatabase &catalog, const QString &itemId);
} // namespace NoteService

} // namespace vesk

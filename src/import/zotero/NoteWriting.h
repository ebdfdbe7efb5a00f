#pragma once

// What the Zotero import reads of notes beyond the note service: the bodies
// an item already has, so a note found again is not written twice.
//
// Blocks (catalogue queue and disk) and may run on any thread; throws the
// catalogue's DatabaseError.

#include "notes/store/NoteService.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <vector>

namespace vesk {

class CatalogDatabase;

// The Markdown of every note of the item, in no set order; notes whose body
// cannot be read are left out.
[[nodiscard]] QStringList noteContentsOfItem(CatalogDatabase &catalog, const QString &itemId);

// The note id of a Zotero note under a library item: the same on every run,
// so a rerun knows the note it made. Null without a Zotero key.
[[nodiscard]] QUuid importedNoteId(const QString &itemId, const QString &zoteroNoteKey);

// A note made whole in one step: its body first (atomically), then its row
// with the title in one insert. A kill before the row leaves at most a body
// without a row, which the rerun writes again under the same id; never a
// row without its text. False, with nothing written, when a row of that id
// exists already.
bool createImportedNote(CatalogDatabase &catalog, const QUuid &id, const QString &itemId, const QString &title,
                        const QString &markdown);

// The same for many notes: the ids found in one read, the bodies of the
// new ones, then their rows in one write (each its own step). For each
// note, in order: whether it was created, and the text of its failure.
struct ImportedNote
{
    QUuid id;
    QString itemId;
    QString title;
    QString markdown;
};
struct ImportedNoteOutcome
{
    bool created = false;
    QString error; // empty: created, or there already
};
[[nodiscard]] std::vector<ImportedNoteOutcome> createImportedNotes(CatalogDatabase &catalog,
                                                                   const std::vector<ImportedNote> &notes);

// Test hook: called between a body and its row (any thread).
void setImportedNoteBodyWrittenHook(std::function<void()> hook);

} // namespace vesk

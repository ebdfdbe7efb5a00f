#pragma once

// What the Zotero import reads of notes beyond the note service: the bodies
// an item already has, so a note found again is not written twice.
//
// Blocks (catalogue queue and disk) and may run on any thread; throws the
// catalogue's DatabaseError.

#include "notes/store/NoteService.h"

#include <QString>
#include <QStringList>

namespace vesk {

class CatalogDatabase;

// The Markdown of every note of the item, in no set order; notes whose body
// cannot be read are left out.
[[nodiscard]] QStringList noteContentsOfItem(CatalogDatabase &catalog, const QString &itemId);

} // namespace vesk

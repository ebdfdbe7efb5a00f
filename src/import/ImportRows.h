#pragma once

// The rows every import inserts: a local item and its primary attachment,
// both stamped now. Callers fill in what their kind knows (author, source
// address, size, page count or duration).

#include "library/catalog/CatalogRecords.h"

namespace vesk {

struct ImportRows
{
    ItemRecord item;
    AttachmentRecord attachment;
};

[[nodiscard]] ImportRows newImportRows(const QString &itemKey, const QString &attachmentKey, const QString &title,
                                       const QString &fileName, const QString &contentType, const QString &linkMode);

} // namespace vesk

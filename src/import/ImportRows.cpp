/*
 * Builds the linked item and attachment records in memory; nothing reaches the catalogue until the
 * caller commits them.
 */
#include "import/ImportRows.h"

#include "library/catalog/CatalogDatabase.h"

namespace vesk {

ImportRows newImportRows(const QString &itemKey, const QString &attachmentKey, const QString &title,
                         const QString &fileName, const QString &contentType, const QString &linkMode)
{
    // Read once, so all four timestamps below are identical.
    const QString now = CatalogDatabase::nowText();
    ImportRows rows;
    ItemRecord &item = rows.item;
    item.id = CatalogDatabase::newIdText();
    item.userId = QStringLiteral("local");
    // The keys come from the caller because an import has already staged its folders under them.
    item.storageKey = itemKey;
    item.title = title;
    item.syncStatus = QStringLiteral("local");
    item.createdAt = now;
    item.updatedAt = now;
    item.processingStatus = QStringLiteral("none");
    AttachmentRecord &attachment = rows.attachment;
    attachment.id = CatalogDatabase::newIdText();
    // Links the two rows, so the item's id must be set before this.
    attachment.itemId = item.id;
    attachment.storageKey = attachmentKey;
    attachment.fileName = fileName;
    attachment.contentType = contentType;
    attachment.linkMode = linkMode;
    attachment.isPrimary = true;
    attachment.createdAt = now;
    attachment.updatedAt = now;
    return rows;
}

} // namespace vesk

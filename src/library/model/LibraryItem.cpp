/*
 * Builds a LibraryItem from its catalogue rows and answers questions derived from it: primary
 * attachment, paths, icon, equality and hash. fromRecord() converts texts to dates and enums, with
 * fallbacks for some fields. The path and icon methods all start from primaryAttachment(), and
 * each decides for itself what an item without attachments gives.
 */
#include "library/model/LibraryItem.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/model/CSLItemTypes.h"
#include "library/model/ModelValues.h"

namespace vesk {

namespace {

std::optional<QDateTime> parseOptionalDate(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return CatalogDatabase::parseDate(*text);
}

} // namespace

LibraryItem LibraryItem::fromRecord(const ItemRecord &record, const QList<AttachmentRecord> &attachmentRows,
                                    QList<PropertyValue> propertyValues, QList<PDFCollection> collections,
                                    std::optional<ReferenceMetadata> referenceMetadata, const QDateTime &readTime)
{
    LibraryItem item;
    item.id = model::uuidOrRandom(record.id);
    item.storageKey = record.storageKey;
    item.title = record.title;
    item.author = record.author;
    // dateAdded is not optional, so an unreadable creation date becomes readTime. The two optional
    // dates have no such substitute.
    item.dateAdded = CatalogDatabase::parseDate(record.createdAt).value_or(readTime);
    item.lastOpenedAt = parseOptionalDate(record.lastOpenedAt);
    item.syncStatus = syncStatusOrDefault(record.syncStatus);
    item.citeKey = record.citeKey;
    item.lastPosition = record.lastPosition;
    item.source = record.source;
    item.sourceKey = record.sourceKey;
    item.extra = record.extra;
    item.processingStatus = processingStatusOrDefault(record.processingStatus);
    item.deletedAt = parseOptionalDate(record.deletedAt);
    item.attachments.reserve(attachmentRows.size());
    // The row order is kept and matters: primaryAttachment() falls back to the first attachment
    // when none is marked.
    for (const AttachmentRecord &row : attachmentRows)
        item.attachments.append(Attachment::fromRecord(row, record.storageKey));
    item.propertyValues = std::move(propertyValues);
    item.collections = std::move(collections);
    item.referenceMetadata = std::move(referenceMetadata);
    return item;
}

// If several attachments are marked, the first wins. The pointer leads into the item's own list,
// so it must not outlive the item or a change to that list; it is null only when the list is
// empty.
const Attachment *LibraryItem::primaryAttachment() const
{
    for (const Attachment &attachment : attachments) {
        if (attachment.isPrimary)
            return &attachment;
    }
    return attachments.isEmpty() ? nullptr : &attachments.front();
}

std::optional<QString> LibraryItem::primaryFilePath() const
{
    if (const Attachment *primary = primaryAttachment())
        return primary->filePath();
    // Without attachments the result is the item's storage directory, so callers cannot assume
    // that the path names a file.
    return CatalogDatabase::checkedStorageDirectory(storageKey);
}

QUrl LibraryItem::primaryFileURL() const
{
    const auto path = primaryFilePath();
    // A missing path becomes an empty QUrl, which callers must test for.
    return path ? QUrl::fromLocalFile(*path) : QUrl();
}

std::optional<QString> LibraryItem::coverFilePath() const
{
    const Attachment *primary = primaryAttachment();
    if (!primary)
        return std::nullopt;
    return CatalogDatabase::checkedAttachmentFile(primary->itemStorageKey, primary->storageKey,
                                                  QStringLiteral("cover.webp"));
}

QString LibraryItem::iconName() const
{
    if (referenceMetadata) {
        // An unknown CSL type is no error: the choice moves on to the attachment's content type,
        // then to the generic document icon.
        if (const auto type = fromRawValue<CSLItemType>(referenceMetadata->cslItem.type))
            return symbolName(*type);
    }
    if (const Attachment *primary = primaryAttachment())
        return contentTypeIconName(primary->contentType);
    return QStringLiteral("doc.fill");
}

// Only some members count. Items that differ just in lastOpenedAt, attachments or deletedAt
// compare equal, so this cannot detect such changes.
bool operator==(const LibraryItem &a, const LibraryItem &b)
{
    return a.id == b.id && a.title == b.title && a.author == b.author && a.propertyValues == b.propertyValues
        && a.collections == b.collections && a.citeKey == b.citeKey && a.processingStatus == b.processingStatus;
}

size_t qHash(const LibraryItem &item, size_t seed) noexcept
{
    // Equal items have equal ids, so hashing the id alone agrees with equality. Two versions of
    // one item with different titles share a hash but stay unequal.
    return qHash(item.id, seed);
}

} // namespace vesk

#pragma once

// One entry of the library with everything the views show of it: its
// attachments, custom property values, collections and bibliographic
// record. A plain value: the library store builds it from rows and every
// change goes back through the store. The cover is not part of it: it is a
// file (coverFilePath()) the views that show it ask the store for
// (LibraryStore::cover), so the list of every item holds no image bytes.
//
// Equality compares id, title, author, propertyValues, collections, citeKey
// and processingStatus (in that order); dates, storage key, sync status,
// position, source, extra, attachments and reference metadata take no
// part. The hash is that of the id alone.

#include "library/model/Attachment.h"
#include "library/model/LibraryEnums.h"
#include "library/model/PDFCollection.h"
#include "library/model/PropertyDefinition.h"
#include "library/model/ReferenceMetadata.h"
#include "library/model/SharedOptional.h"

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vesk {

struct AttachmentRecord;
struct ItemRecord;

struct LibraryItem
{
    QUuid id;
    QString storageKey;
    QString title;
    QString author;
    QDateTime dateAdded;
    std::optional<QDateTime> lastOpenedAt;
    SyncStatus syncStatus = SyncStatus::local;
    std::optional<QString> citeKey;
    std::optional<double> lastPosition;
    std::optional<QString> source;
    std::optional<QString> sourceKey;
    std::optional<QString> extra;
    ProcessingStatus processingStatus = ProcessingStatus::none;
    std::optional<QDateTime> deletedAt;
    QList<Attachment> attachments;
    QList<PropertyValue> propertyValues;
    QList<PDFCollection> collections;
    // Shared between copies of the item: the record is the largest part
    // of an item, and the library and its filtered lists copy items.
    SharedOptional<ReferenceMetadata> referenceMetadata;

    // The item's fields from its row; never fails: a bad id becomes a fresh
    // random UUID, a creation date that does not parse the read time, other
    // dates that do not parse none, unknown status texts their defaults
    // (local, none). Attachment rows are converted with the row's storage
    // key, in the given order.
    [[nodiscard]] static LibraryItem fromRecord(const ItemRecord &record, const QList<AttachmentRecord> &attachmentRows,
                                                QList<PropertyValue> propertyValues, QList<PDFCollection> collections,
                                                std::optional<ReferenceMetadata> referenceMetadata,
                                                const QDateTime &readTime);

    // The first attachment marked primary, else the first attachment; null
    // for an item without attachments. Points into `attachments`.
    [[nodiscard]] const Attachment *primaryAttachment() const;
    // The primary attachment's file, or the item's storage folder when it
    // has none; nothing when a name on the way is not safe as a path
    // component (see Attachment).
    [[nodiscard]] std::optional<QString> primaryFilePath() const;
    // primaryFilePath() as a file URL; an empty URL when there is none.
    [[nodiscard]] QUrl primaryFileURL() const;
    // "cover.webp" in the primary attachment's folder; nothing without
    // attachments or with an unsafe key.
    [[nodiscard]] std::optional<QString> coverFilePath() const;
    // The symbol of the reference's item type when it is a known CSL type,
    // else of the primary attachment's content type ("doc.fill" without
    // attachments).
    [[nodiscard]] QString iconName() const;

    friend bool operator==(const LibraryItem &a, const LibraryItem &b);
};
[[nodiscard]] size_t qHash(const LibraryItem &item, size_t seed = 0) noexcept;

} // namespace vesk

/*
 * Turns a catalogue row into an attachment value and works out where its content lies and which
 * symbol stands for it. The conversion settles the enums first, so the path and icon methods only
 * branch on them. Paths are not stored: each call joins them again from the storage keys and file
 * name through the catalogue's checked functions.
 */
#include "library/model/Attachment.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/model/ModelValues.h"

#include <QFileInfo>

namespace vesk {

namespace {

// Hosts of the video site whose links get the play symbol: its domain and
// its short-link domain, matched as parts of the lower-cased host.
constexpr const char *kVideoHostFragments[] = {"youtube.com", "youtu.be"};

} // namespace

Attachment Attachment::fromRecord(const AttachmentRecord &record, const QString &itemStorageKey)
{
    Attachment attachment;
    attachment.id = model::uuidOrRandom(record.id);
    attachment.storageKey = record.storageKey;
    attachment.itemStorageKey = itemStorageKey;
    attachment.fileName = record.fileName;
    attachment.contentType = contentTypeOrDefault(record.contentType);
    attachment.linkMode = linkModeOrDefault(record.linkMode);
    // An absent text skips the parse and leaves sourceURL unset; iconName depends on that
    // difference between no URL and some URL.
    if (record.sourceURL)
        attachment.sourceURL = model::parseUrl(*record.sourceURL);
    attachment.fileSize = record.fileSize;
    attachment.pageCount = record.pageCount;
    attachment.isPrimary = record.isPrimary;
    return attachment;
}

std::optional<QString> Attachment::folderPath() const
{
    return CatalogDatabase::checkedAttachmentDirectory(itemStorageKey, storageKey);
}

std::optional<QString> Attachment::filePath() const
{
    switch (contentType) {
    case ContentType::pdf: {
        // The disk is asked only about a name that passed the check. A row naming "paper.pdf"
        // gives that file while it exists; once it is gone, the fallback below answers instead.
        if (const auto named = CatalogDatabase::checkedAttachmentFile(itemStorageKey, storageKey, fileName)) {
            if (QFileInfo::exists(*named))
                return named;
        }
        // The stored name may be stale (or unsafe): the import's own name.
        return CatalogDatabase::checkedAttachmentFile(itemStorageKey, storageKey, QStringLiteral("document.pdf"));
    }
    case ContentType::html:
        if (linkMode == LinkMode::linkedURL)
            return CatalogDatabase::checkedAttachmentFile(itemStorageKey, storageKey, QStringLiteral("metadata.json"));
        return CatalogDatabase::checkedAttachmentFile(itemStorageKey, storageKey, fileName);
    case ContentType::link:
        return CatalogDatabase::checkedAttachmentFile(itemStorageKey, storageKey, QStringLiteral("metadata.json"));
    case ContentType::markdown:
    case ContentType::audio:
        break;
    }
    // Markdown and audio arrive here through the break, as would an enum value outside the listed
    // cases.
    return CatalogDatabase::checkedAttachmentFile(itemStorageKey, storageKey, fileName);
}

QUrl Attachment::fileURL() const
{
    const auto path = filePath();
    return path ? QUrl::fromLocalFile(*path) : QUrl();
}

QString Attachment::iconName() const
{
    // This test comes first, so a PDF with a source URL shows the globe even when it is a linked
    // URL on a video host.
    if (contentType == ContentType::pdf && sourceURL)
        return QStringLiteral("globe");
    if (linkMode == LinkMode::linkedURL && sourceURL) {
        const QString host = sourceURL->host().toLower();
        // A URL without a host, such as a mailto one, falls through to the symbol of the content
        // type.
        if (!host.isEmpty()) {
            for (const char *fragment : kVideoHostFragments) {
                if (host.contains(QLatin1String(fragment)))
                    return QStringLiteral("play.rectangle");
            }
            return QStringLiteral("link");
        }
    }
    return contentTypeIconName(contentType);
}

QString contentTypeIconName(ContentType type)
{
    switch (type) {
    case ContentType::pdf:
        return QStringLiteral("doc.fill");
    case ContentType::html:
        return QStringLiteral("globe");
    case ContentType::markdown:
        return QStringLiteral("doc.text");
    case ContentType::audio:
        return QStringLiteral("headphones");
    case ContentType::link:
        return QStringLiteral("link");
    }
    return QStringLiteral("doc.fill");
}

// Equal attachments must hash alike, which holds because each value mixed in here is also compared
// by the defaulted operator==. has_value() goes in too, so an absent URL and a present but empty
// one feed different input.
size_t qHash(const Attachment &attachment, size_t seed) noexcept
{
    seed = qHashMulti(seed, attachment.id, attachment.storageKey, attachment.itemStorageKey, attachment.fileName,
                      int(attachment.contentType), int(attachment.linkMode), attachment.sourceURL.has_value());
    if (attachment.sourceURL)
        seed = qHash(*attachment.sourceURL, seed);
    return qHashMulti(seed, attachment.fileSize, attachment.pageCount, attachment.isPrimary);
}

} // namespace vesk

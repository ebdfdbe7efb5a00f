#pragma once

// One file or link of a library item, built from its `attachments` row and
// the owning item's storage key. Equal and hashed over all ten fields.
//
// File locations are joined from names read from rows (the two storage keys
// and the file name). A row written by another program or a crafted backup
// may hold anything there, so every join goes through the catalogue's
// checked paths: a name that is not one safe path component gives no
// location at all, never a path outside the storage folder.

#include "library/model/LibraryEnums.h"

#include <QHashFunctions>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vesk {

struct AttachmentRecord;

struct Attachment
{
    QUuid id;
    QString storageKey;     // the attachment's own folder
    QString itemStorageKey; // the owning item's folder (not stored in the row)
    QString fileName;
    ContentType contentType = ContentType::pdf;
    LinkMode linkMode = LinkMode::importedFile;
    std::optional<QUrl> sourceURL;
    qint64 fileSize = 0;
    qint64 pageCount = 0;
    bool isPrimary = false;

    // Never fails: a bad id becomes a fresh random UUID, unknown content
    // type and link mode texts read as pdf and importedFile, an invalid
    // source URL as none.
    [[nodiscard]] static Attachment fromRecord(const AttachmentRecord &record, const QString &itemStorageKey);

    // storage/<item key>/attachments/<attachment key>; nothing when a key is
    // not a valid storage key.
    [[nodiscard]] std::optional<QString> folderPath() const;
    // Where the content is:
    //   pdf: the named file when it exists, else "document.pdf" in the
    //        folder (whether or not it exists);
    //   link, and html held as a linked URL: "metadata.json" in the folder;
    //   anything else: the named file.
    // Nothing when a key (or the file name it needs) is unsafe. Reads the
    // file system for PDFs (no caching); any thread.
    [[nodiscard]] std::optional<QString> filePath() const;
    // filePath() as a file URL; an empty URL when there is none.
    [[nodiscard]] QUrl fileURL() const;
    // The symbol shown for the attachment.
    [[nodiscard]] QString iconName() const;

    friend bool operator==(const Attachment &, const Attachment &) = default;
};
[[nodiscard]] size_t qHash(const Attachment &attachment, size_t seed = 0) noexcept;

// Symbol of a content type: pdf "doc.fill", html "globe", markdown
// "doc.text", audio "headphones", link "link".
[[nodiscard]] QString contentTypeIconName(ContentType type);

} // namespace vesk

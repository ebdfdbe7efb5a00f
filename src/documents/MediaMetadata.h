#pragma once

// The description of a media or embed item, stored as "metadata.json" in its
// attachment folder: written by the embed import, read by the media tab.
// Plain value; any thread.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk {

// Keys equal the field names; an absent or empty optional field is left
// out; URLs are written as their absolute text.
struct MediaMetadata
{
    QString title;
    QString author;
    QUrl sourceURL;
    std::optional<qint64> duration; // whole seconds
    std::optional<QUrl> thumbnailURL;
    std::optional<QString> publishedAt;
    std::optional<QString> description;
    std::optional<QString> embedType; // "youtube", "link", ...

    // Compact JSON object (UTF-8). Never fails.
    [[nodiscard]] QByteArray toJSON() const;
    // Throws VeskloreError fileReadFailed (naming `file`, with the reason)
    // unless the bytes are a JSON object with the texts "title" and
    // "author" and an absolute "sourceURL"; optional keys may be missing or
    // null, otherwise of their type ("duration" a whole number,
    // "thumbnailURL" an absolute address). Unknown keys are ignored.
    [[nodiscard]] static MediaMetadata fromJSON(const QByteArray &bytes, const QString &file);

    bool operator==(const MediaMetadata &) const = default;
};

} // namespace vesk

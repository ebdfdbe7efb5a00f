#pragma once

// A media or bookmark item shown in a media tab: the description stored as
// "metadata.json" in its attachment folder, and whether the folder holds a
// transcript and an embed card.
//
// Any thread; immutable once made: the folder is read once.

#include "documents/MediaMetadata.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace vesk {

class MediaDocument final
{
public:
    static inline const QString metadataFileName = QStringLiteral("metadata.json");
    static constexpr qint64 maxMetadataSize = 1024 * 1024;

    // Reads "metadata.json" in the attachment folder. Throws VeskloreError:
    // fileNotFound when nothing is there, fileReadFailed when it cannot be
    // read (a folder, unreadable, over 1 MiB) or decoded. Blocks on the read.
    explicit MediaDocument(QUrl folderURL);

    [[nodiscard]] const QUrl &folderURL() const { return m_folderURL; }
    [[nodiscard]] const MediaMetadata &metadata() const { return m_metadata; }
    [[nodiscard]] const QUrl &sourceURL() const { return m_metadata.sourceURL; }
    [[nodiscard]] bool hasTranscript() const { return m_hasTranscript; }
    [[nodiscard]] bool hasEmbedHTML() const { return m_hasEmbedHTML; }
    // The folder's "embed.html" when it was there at load time.
    [[nodiscard]] std::optional<QUrl> embedHTMLURL() const;

private:
    QUrl m_folderURL;
    MediaMetadata m_metadata;
    bool m_hasTranscript = false;
    bool m_hasEmbedHTML = false;
};

} // namespace vesk

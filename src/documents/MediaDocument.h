#pragma once

// A media or bookmark item shown in a media tab: the description stored as
// "metadata.json" in its attachment folder, and whether the folder holds a
// transcript and an embed card.
//
// Stand-in: the media documents' own class replaces this; it keeps these
// names. Any thread; immutable once made.

#include "documents/MediaMetadata.h"

#include <QString>
#include <QUrl>

namespace vesk {

class MediaDocument final
{
public:
    static inline const QString metadataFileName = QStringLiteral("metadata.json");

    // Reads "metadata.json" in the attachment folder. Throws VeskloreError:
    // fileNotFound when it is missing, fileReadFailed when it cannot be read
    // or decoded.
    explicit MediaDocument(QUrl folderURL);

    [[nodiscard]] const QUrl &folderURL() const { return m_folderURL; }
    [[nodiscard]] const MediaMetadata &metadata() const { return m_metadata; }
    [[nodiscard]] const QUrl &sourceURL() const { return m_metadata.sourceURL; }
    [[nodiscard]] bool hasTranscript() const { return m_hasTranscript; }
    [[nodiscard]] bool hasEmbedHTML() const { return m_hasEmbedHTML; }

private:
    QUrl m_folderURL;
    MediaMetadata m_metadata;
    bool m_hasTranscript = false;
    bool m_hasEmbedHTML = false;
};

} // namespace vesk

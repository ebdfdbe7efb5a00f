#include "documents/MediaDocument.h"

#include "library/support/VeskloreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vesk {

MediaDocument::MediaDocument(QUrl folderURL) : m_folderURL(std::move(folderURL))
{
    const QDir folder(m_folderURL.toLocalFile());
    const QString path = folder.filePath(metadataFileName);
    if (m_folderURL.toLocalFile().isEmpty() || !QFileInfo(path).isFile())
        throw VeskloreError::fileNotFound(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VeskloreError::fileReadFailed(path, file.errorString());
    m_metadata = MediaMetadata::fromJSON(file.readAll(), path);
    m_hasTranscript = QFileInfo(folder.filePath(QStringLiteral("transcript.txt"))).isFile();
    m_hasEmbedHTML = QFileInfo(folder.filePath(QStringLiteral("embed.html"))).isFile();
}

} // namespace vesk

/*
 * Loads a media folder once, at construction: the metadata is size-checked, read and decoded, then
 * two companion files are tested for presence. A metadata failure throws, so no half-loaded object
 * exists, while a missing companion only leaves its flag false.
 */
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
    const QFileInfo info(path);
    // An empty local path, as a non-file URL gives, has to be refused: QDir would take it as the
    // working directory.
    if (m_folderURL.toLocalFile().isEmpty() || !info.exists())
        throw VeskloreError::fileNotFound(path);
    // Something is there: whatever stops the read is a read failure.
    if (!info.isFile())
        throw VeskloreError::fileReadFailed(path, QStringLiteral("not a file"));
    if (info.size() > maxMetadataSize)
        throw VeskloreError::fileReadFailed(path, QStringLiteral("larger than 1 MiB"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VeskloreError::fileReadFailed(path, file.errorString());
    // The file may have grown since the size check. The one extra byte tells exactly 1 MiB, which
    // is accepted, from anything longer.
    const QByteArray bytes = file.read(maxMetadataSize + 1);
    if (bytes.size() > maxMetadataSize)
        throw VeskloreError::fileReadFailed(path, QStringLiteral("larger than 1 MiB"));
    m_metadata = MediaMetadata::fromJSON(bytes, path);
    m_hasTranscript = QFileInfo(folder.filePath(QStringLiteral("transcript.txt"))).isFile();
    m_hasEmbedHTML = QFileInfo(folder.filePath(QStringLiteral("embed.html"))).isFile();
}

std::optional<QUrl> MediaDocument::embedHTMLURL() const
{
    // The load-time flag decides; the disk is not checked again.
    if (!m_hasEmbedHTML)
        return std::nullopt;
    return QUrl::fromLocalFile(QDir(m_folderURL.toLocalFile()).filePath(QStringLiteral("embed.html")));
}

} // namespace vesk

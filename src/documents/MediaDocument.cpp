#include "documents/MediaDocument.h"

#include "library/support/VeskloreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk {

namespace {

std::optional<QString> optionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<QUrl> optionalURL(const QJsonObject &object, const QString &key)
{
    const auto text = optionalText(object, key);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

} // namespace

MediaMetadata MediaMetadata::fromJSON(const QByteArray &bytes, const QString &file)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw VeskloreError::fileReadFailed(file, error.error != QJsonParseError::NoError ? error.errorString()
                                                                                          : QStringLiteral("not an object"));
    const QJsonObject object = document.object();
    if (!object.value(QStringLiteral("title")).isString())
        throw VeskloreError::fileReadFailed(file, QStringLiteral("no title"));
    MediaMetadata metadata;
    metadata.title = object.value(QStringLiteral("title")).toString();
    metadata.author = object.value(QStringLiteral("author")).toString();
    metadata.sourceURL = optionalURL(object, QStringLiteral("sourceURL")).value_or(QUrl());
    if (const QJsonValue duration = object.value(QStringLiteral("duration")); duration.isDouble())
        metadata.duration = qint64(duration.toDouble());
    metadata.thumbnailURL = optionalURL(object, QStringLiteral("thumbnailURL"));
    metadata.publishedAt = optionalText(object, QStringLiteral("publishedAt"));
    metadata.description = optionalText(object, QStringLiteral("description"));
    metadata.embedType = optionalText(object, QStringLiteral("embedType"));
    return metadata;
}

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

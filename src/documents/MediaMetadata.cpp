#include "documents/MediaMetadata.h"

#include "library/support/VeskloreError.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vesk {

namespace {

std::optional<QString> metadataText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<QUrl> metadataURL(const QJsonObject &object, const QString &key)
{
    const auto text = metadataText(object, key);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

} // namespace

QByteArray MediaMetadata::toJSON() const
{
    QJsonObject object;
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("author"), author);
    object.insert(QStringLiteral("sourceURL"), sourceURL.toString(QUrl::FullyEncoded));
    if (duration)
        object.insert(QStringLiteral("duration"), *duration);
    if (thumbnailURL)
        object.insert(QStringLiteral("thumbnailURL"), thumbnailURL->toString(QUrl::FullyEncoded));
    if (publishedAt)
        object.insert(QStringLiteral("publishedAt"), *publishedAt);
    if (description)
        object.insert(QStringLiteral("description"), *description);
    if (embedType)
        object.insert(QStringLiteral("embedType"), *embedType);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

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
    metadata.sourceURL = metadataURL(object, QStringLiteral("sourceURL")).value_or(QUrl());
    if (const QJsonValue duration = object.value(QStringLiteral("duration")); duration.isDouble())
        metadata.duration = qint64(duration.toDouble());
    metadata.thumbnailURL = metadataURL(object, QStringLiteral("thumbnailURL"));
    metadata.publishedAt = metadataText(object, QStringLiteral("publishedAt"));
    metadata.description = metadataText(object, QStringLiteral("description"));
    metadata.embedType = metadataText(object, QStringLiteral("embedType"));
    return metadata;
}

} // namespace vesk

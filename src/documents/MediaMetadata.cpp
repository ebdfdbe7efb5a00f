/*
 * Converts media metadata to and from a JSON object. Reading goes through small field helpers that
 * check one key each and throw DecodeFailure; fromJSON catches it and rethrows it with the file's
 * name, so callers see a single kind of error. Writing omits empty optional values, so an empty
 * description comes back as none and the two values then compare unequal.
 */
#include "documents/MediaMetadata.h"

#include "library/support/VeskloreError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace vesk {

namespace {

// Why a document is no MediaMetadata; thrown as the file's read failure.
struct DecodeFailure
{
    // Starts with the key at fault; the helpers do not know the file, which fromJSON adds.
    QString reason;
};

// A text field: none when missing or null; a failure for another type.
std::optional<QString> optionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw DecodeFailure{key + QStringLiteral(" is not a text")};
    return value.toString();
}

// Null counts as present but of the wrong type, so its reason differs from that of a missing key.
// An empty text is accepted.
QString requiredText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw DecodeFailure{key + (value.isUndefined() ? QStringLiteral(" is missing") : QStringLiteral(" is not a text"))};
    return value.toString();
}

// Needs a scheme: "page.html" parses but is relative, so it fails, and so does an empty text.
QUrl absoluteURL(const QString &text, const QString &key)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw DecodeFailure{key + QStringLiteral(" is not an absolute address")};
    return url;
}

std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // Whole numbers only, within what a double holds exactly.
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 9007199254740992.0)
        throw DecodeFailure{key + QStringLiteral(" is not a whole number")};
    // The range check has to come first, since casting a double outside the range of qint64 is
    // undefined behaviour.
    return qint64(number);
}

} // namespace

// The first three keys are written even when empty, because fromJSON requires them; reading back
// also needs sourceURL to be absolute. A duration of 0 is written, since only its presence is
// tested.
QByteArray MediaMetadata::toJSON() const
{
    QJsonObject object;
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("author"), author);
    object.insert(QStringLiteral("sourceURL"), sourceURL.toString(QUrl::FullyEncoded));
    // Empty optional values are left out, as absent ones are.
    if (duration)
        object.insert(QStringLiteral("duration"), *duration);
    // An empty address must stay out of the file: fromJSON would reject the whole object over it,
    // not just this key.
    if (thumbnailURL && !thumbnailURL->isEmpty())
        object.insert(QStringLiteral("thumbnailURL"), thumbnailURL->toString(QUrl::FullyEncoded));
    if (publishedAt && !publishedAt->isEmpty())
        object.insert(QStringLiteral("publishedAt"), *publishedAt);
    if (description && !description->isEmpty())
        object.insert(QStringLiteral("description"), *description);
    if (embedType && !embedType->isEmpty())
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
    try {
        // Filled field by field; the first bad field throws and the partial value is discarded.
        MediaMetadata metadata;
        metadata.title = requiredText(object, QStringLiteral("title"));
        metadata.author = requiredText(object, QStringLiteral("author"));
        metadata.sourceURL = absoluteURL(requiredText(object, QStringLiteral("sourceURL")), QStringLiteral("sourceURL"));
        metadata.duration = optionalInteger(object, QStringLiteral("duration"));
        if (const auto thumbnail = optionalText(object, QStringLiteral("thumbnailURL")))
            metadata.thumbnailURL = absoluteURL(*thumbnail, QStringLiteral("thumbnailURL"));
        metadata.publishedAt = optionalText(object, QStringLiteral("publishedAt"));
        metadata.description = optionalText(object, QStringLiteral("description"));
        metadata.embedType = optionalText(object, QStringLiteral("embedType"));
        return metadata;
    } catch (const DecodeFailure &failure) {
        throw VeskloreError::fileReadFailed(file, failure.reason);
    }
}

} // namespace vesk

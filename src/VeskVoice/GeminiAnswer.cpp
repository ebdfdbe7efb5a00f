#include "VeskVoice/GeminiAnswer.h"

#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace vesk::voice {

namespace {

bool holdsOnlyObjects(const QJsonArray &array)
{
    return std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isObject(); });
}

} // namespace

std::optional<QJsonArray> geminiFirstCandidateParts(const QJsonDocument &document)
{
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue candidates = document.object().value(QLatin1String("candidates"));
    if (!candidates.isArray() || candidates.toArray().isEmpty() || !holdsOnlyObjects(candidates.toArray()))
        return std::nullopt;
    const QJsonValue content = candidates.toArray().first().toObject().value(QLatin1String("content"));
    if (!content.isObject())
        return std::nullopt;
    const QJsonValue parts = content.toObject().value(QLatin1String("parts"));
    if (!parts.isArray() || !holdsOnlyObjects(parts.toArray()))
        return std::nullopt;
    return parts.toArray();
}

std::optional<QByteArray> decodeStandardBase64(const QString &text)
{
    // Padded groups of four, as the standard alphabet writes them.
    if (text.size() % 4 != 0)
        return std::nullopt;
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        text.toUtf8(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace vesk::voice

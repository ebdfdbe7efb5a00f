#pragma once

// Reading a Gemini generateContent answer, shared by the two Gemini
// speech clients.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <optional>

namespace vesk::voice {

// The "parts" of the first candidate: the document must be an object whose
// "candidates" is a non-empty array of objects, the first one's "content"
// an object, and its "parts" an array of objects. Nothing otherwise.
[[nodiscard]] std::optional<QJsonArray> geminiFirstCandidateParts(const QJsonDocument &document);

// Standard padded Base64 (no line breaks, no URL alphabet), or nothing.
[[nodiscard]] std::optional<QByteArray> decodeStandardBase64(const QString &text);

} // namespace vesk::voice

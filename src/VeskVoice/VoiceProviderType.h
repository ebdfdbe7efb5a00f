#pragma once

#include "platform/core/RawValue.h"

#include <QJsonValue>
#include <QString>

#include <cstddef>
#include <optional>

namespace vesk::voice {

// The speech vendors, in the order of allCases (the order of menus). Raw
// values are exact and case-sensitive: "elevenlabs", "openai", "gemini",
// "fishaudio"; any other text gives no value.
enum class VoiceProviderType { elevenLabs, openAI, gemini, fishAudio };

[[nodiscard]] QString toRawValue(VoiceProviderType type);
// "ElevenLabs", "OpenAI", "Gemini", "Fish Audio".
[[nodiscard]] QString displayName(VoiceProviderType type);

// The JSON form is the raw value as a single string. Decoding anything but
// one of the four raw values gives nothing (the caller's data is corrupt).
[[nodiscard]] QJsonValue toJson(VoiceProviderType type);
[[nodiscard]] std::optional<VoiceProviderType> voiceProviderTypeFromJson(const QJsonValue &value);

// Hashes the raw value, so a hash matches that of its text.
[[nodiscard]] std::size_t qHash(VoiceProviderType type, std::size_t seed = 0) noexcept;

} // namespace vesk::voice

namespace vesk {
template <>
[[nodiscard]] std::optional<voice::VoiceProviderType> fromRawValue<voice::VoiceProviderType>(const QString &raw);
template <>
[[nodiscard]] QList<voice::VoiceProviderType> allCases<voice::VoiceProviderType>();
} // namespace vesk

/*
 * Maps the speech vendors to their stored text, display name, JSON and hash, and back from text.
 * toRawValue() is the base of the rest: JSON and the hash are made from its result, and
 * fromRawValue() compares it with the given text for the entries of allCases().
 */
#include "VeskVoice/VoiceProviderType.h"

#include <QHashFunctions>

namespace vesk::voice {

QString toRawValue(VoiceProviderType type)
{
    switch (type) {
    case VoiceProviderType::elevenLabs: return QStringLiteral("elevenlabs");
    case VoiceProviderType::openAI: return QStringLiteral("openai");
    case VoiceProviderType::gemini: return QStringLiteral("gemini");
    case VoiceProviderType::fishAudio: return QStringLiteral("fishaudio");
    }
    // Reached only by a value outside the enum, such as one made by a cast. With no default label,
    // a compiler can warn when a new vendor is not handled.
    return {};
}

QString displayName(VoiceProviderType type)
{
    switch (type) {
    case VoiceProviderType::elevenLabs: return QStringLiteral("ElevenLabs");
    case VoiceProviderType::openAI: return QStringLiteral("OpenAI");
    case VoiceProviderType::gemini: return QStringLiteral("Gemini");
    case VoiceProviderType::fishAudio: return QStringLiteral("Fish Audio");
    }
    return {};
}

QJsonValue toJson(VoiceProviderType type)
{
    return QJsonValue(toRawValue(type));
}

std::optional<VoiceProviderType> voiceProviderTypeFromJson(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return fromRawValue<VoiceProviderType>(value.toString());
}

std::size_t qHash(VoiceProviderType type, std::size_t seed) noexcept
{
    return ::qHash(toRawValue(type), seed);
}

} // namespace vesk::voice

namespace vesk {

template <>
std::optional<voice::VoiceProviderType> fromRawValue<voice::VoiceProviderType>(const QString &raw)
{
    for (const voice::VoiceProviderType type : allCases<voice::VoiceProviderType>()) {
        // An exact comparison: "gemini" finds the vendor, "Gemini" passes all the entries and
        // gives nothing.
        if (voice::toRawValue(type) == raw)
            return type;
    }
    return std::nullopt;
}

template <>
QList<voice::VoiceProviderType> allCases<voice::VoiceProviderType>()
{
    using voice::VoiceProviderType;
    // fromRawValue() searches this list, so a vendor missing here could be written to JSON but not
    // read back.
    return {VoiceProviderType::elevenLabs, VoiceProviderType::openAI, VoiceProviderType::gemini,
            VoiceProviderType::fishAudio};
}

} // namespace vesk

/*
 * Composes the texts of the two voice errors and unpacks a VoiceFailure, either throwing the error
 * it holds or reading its text.
 */
#include "VeskVoice/VoiceAgentError.h"

namespace vesk::voice {

QString VoiceAgentError::prefix(Kind kind)
{
    switch (kind) {
    case Kind::sttFailed: return QStringLiteral("Speech-to-text failed: ");
    case Kind::ttsFailed: return QStringLiteral("Text-to-speech failed: ");
    case Kind::audioCaptureError: return QStringLiteral("Audio capture error: ");
    case Kind::modelNotLoaded: return QStringLiteral("Model not loaded: ");
    }
    return {};
}

VoiceAgentError::VoiceAgentError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message))
{
    // The base class gets the full text and m_message keeps the bare one: for ttsFailed("no
    // reply"), userMessage() is "Text-to-speech failed: no reply" and message() is "no reply". The
    // parameter is already moved from, so the member is read.
    setMessage(prefix(kind) + m_message);
}

SpeechRequestError::SpeechRequestError(Kind kind, QString description) : VeskError(std::move(description)), m_kind(kind)
{
}

void rethrow(const VoiceFailure &failure)
{
    std::visit([](const auto &error) { throw error; }, failure);
    // std::visit only returns by throwing.
    throw SpeechRequestError(SpeechRequestError::Kind::transport, QString());
}

QString failureText(const VoiceFailure &failure)
{
    return std::visit([](const auto &error) { return error.userMessage(); }, failure);
}

} // namespace vesk::voice

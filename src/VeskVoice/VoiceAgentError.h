#pragma once

#include "platform/core/Error.h"

#include <QString>

#include <variant>

namespace vesk::voice {

// The voice module's error: a case and its message. The text shown to the
// user (userMessage, errorDescription) is the case's fixed prefix followed
// by the message; for an empty message it is the prefix alone.
class VoiceAgentError final : public VeskError
{
public:
    enum class Kind {
        sttFailed,         // "Speech-to-text failed: "
        ttsFailed,         // "Text-to-speech failed: "
        audioCaptureError, // "Audio capture error: "
        modelNotLoaded,    // "Model not loaded: " (nothing raises it yet)
    };

    VoiceAgentError(Kind kind, QString message);

    [[nodiscard]] static VoiceAgentError sttFailed(QString message) { return {Kind::sttFailed, std::move(message)}; }
    [[nodiscard]] static VoiceAgentError ttsFailed(QString message) { return {Kind::ttsFailed, std::move(message)}; }
    [[nodiscard]] static VoiceAgentError audioCaptureError(QString message)
    {
        return {Kind::audioCaptureError, std::move(message)};
    }
    [[nodiscard]] static VoiceAgentError modelNotLoaded(QString message)
    {
        return {Kind::modelNotLoaded, std::move(message)};
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] QString errorDescription() const { return userMessage(); }
    [[nodiscard]] static QString prefix(Kind kind);

    friend bool operator==(const VoiceAgentError &a, const VoiceAgentError &b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    Kind m_kind;
    QString m_message;
};

// A failure the speech clients pass through as it came: the transport's
// description (a refused or reset connection, a time-out, a reply past the
// size cap, an address that may not carry a key) or the JSON parser's
// message. The text never holds the request's URL.
class SpeechRequestError final : public VeskError
{
public:
    enum class Kind { transport, invalidJSON };

    SpeechRequestError(Kind kind, QString description);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] QString description() const { return userMessage(); }

    friend bool operator==(const SpeechRequestError &a, const SpeechRequestError &b)
    {
        return a.m_kind == b.m_kind && a.userMessage() == b.userMessage();
    }

private:
    Kind m_kind;
};

// Either error as a value, for a failure that crosses a thread (the end of a
// stream); rethrown where it is read.
using VoiceFailure = std::variant<VoiceAgentError, SpeechRequestError>;

[[noreturn]] void rethrow(const VoiceFailure &failure);
[[nodiscard]] QString failureText(const VoiceFailure &failure);

} // namespace vesk::voice

#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace vesk::voice {

// Where the speech clients send their requests: one origin per vendor
// (scheme, host, optional port; a path prefix is kept). The defaults are
// the vendors' public hosts; tests point them at 127.0.0.1. A key travels
// only over https (wss), or over plain http (ws) to a loopback host.
struct SpeechServiceHosts
{
    QUrl elevenLabs{QStringLiteral("https://api.elevenlabs.io")};
    QUrl elevenLabsWebSocket{QStringLiteral("wss://api.elevenlabs.io")};
    QUrl openAI{QStringLiteral("https://api.openai.com")};
    QUrl gemini{QStringLiteral("https://generativelanguage.googleapis.com")};
    QUrl fishAudio{QStringLiteral("https://api.fish.audio")};

    friend bool operator==(const SpeechServiceHosts &, const SpeechServiceHosts &) = default;

    // host + path (path starts with "/", already percent-encoded where it
    // must be). An invalid URL when the result is not a valid address.
    [[nodiscard]] static QUrl endpoint(const QUrl &host, const QString &path);
    // Why a key may not be sent to url, or nothing when it may: https or
    // wss anywhere, http or ws to a loopback host only.
    [[nodiscard]] static std::optional<QString> refusal(const QUrl &url);
};

// Transport settings of the one-shot clients. The defaults are what the
// application uses; tests shorten the time-out and the cap.
struct SpeechClientOptions
{
    // The request fails when no byte moves for this long.
    std::chrono::milliseconds timeout{60000};
    // A longer reply ends the request as a transport error. Ten minutes of
    // 24 kHz speech are about 28 MiB, in Base64 about 38 MiB.
    qsizetype maxReplyBytes = 64 * 1024 * 1024;

    friend bool operator==(const SpeechClientOptions &, const SpeechClientOptions &) = default;
};

} // namespace vesk::voice

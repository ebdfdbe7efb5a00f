#pragma once

#include <QString>

#include <optional>

namespace vesk::voice {

// What a speech-to-text service recognised in one recording. The
// request/response clients always give a final result and never a
// confidence.
struct TranscriptionResult
{
    QString text;
    bool isFinal = true;
    // The speech's language code when known: as the service reported it, or
    // as it was requested.
    std::optional<QString> language;
    std::optional<float> confidence;

    friend bool operator==(const TranscriptionResult &, const TranscriptionResult &) = default;
};

} // namespace vesk::voice

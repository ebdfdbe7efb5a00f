#pragma once

// Records one input device through a QAudioSource in push mode, on the
// process-wide audio thread, and hands out one-channel float buffers at the
// rate asked for: the source is opened at that rate and channel count, and
// the sound server converts from the device's own format.
//
// States: idle -> capturing (start() opened the source; `continuation`, the
// stream's writer, is set) -> idle (stop(), a failed start, the reader
// dropping the stream, or the device going away, which ends the stream).
// A start() while capturing first ends the old capture and finishes its
// stream, so a failed start always leaves the object idle. Buffers queued
// before a stop are still delivered before the end.
//
// Threads: start() and stop() may be called from any thread; start() waits
// for the audio thread to open the source (a local round trip). The lock
// guards the writer and the installed flag only and is never held across a
// source call or a finish.

#include "VeskVoice/AudioCaptureService.h"

#include <QString>

#include <memory>
#include <optional>

namespace vesk::voice {

class MicrophoneCapture final : public AudioCaptureService
{
public:
    // deviceUID: the source name; absent, empty or unknown records the
    // default input.
    explicit MicrophoneCapture(std::optional<QString> deviceUID = std::nullopt);
    ~MicrophoneCapture() override;
    MicrophoneCapture(const MicrophoneCapture &) = delete;
    MicrophoneCapture &operator=(const MicrophoneCapture &) = delete;

    [[nodiscard]] const std::optional<QString> &deviceUID() const { return m_deviceUID; }
    // Throws VoiceAgentError::audioCaptureError: "Failed to create audio
    // format at <rate> Hz" for a rate that is not a positive number (whole
    // rates print with ".0"), "No audio input device is available", or
    // "Failed to create audio converter" when the source cannot be opened
    // in that format.
    [[nodiscard]] PCMStream start(double sampleRate) override;
    void stop() override;
    [[nodiscard]] bool isCapturing() const;

    // The rate as the errors print it: the shortest form, ".0" for whole
    // numbers.
    [[nodiscard]] static QString formatRate(double rate);

    struct Core;

private:
    std::optional<QString> m_deviceUID;
    std::shared_ptr<Core> m_core;
};

} // namespace vesk::voice

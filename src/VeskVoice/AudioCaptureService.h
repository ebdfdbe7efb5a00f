#pragma once

#include "VeskVoice/PCMStream.h"

namespace vesk::voice {

// Microphone capture. The object guards its own state; any thread.
class AudioCaptureService
{
public:
    virtual ~AudioCaptureService() = default;

    // Starts capturing; the stream carries one-channel float32 buffers at
    // sampleRate and never ends with an error. Throws VoiceAgentError
    // (audioCaptureError) instead of giving a stream, leaving nothing
    // running.
    [[nodiscard]] virtual PCMStream start(double sampleRate) = 0;
    // Ends capture and finishes the stream; harmless when nothing runs.
    virtual void stop() = 0;

protected:
    AudioCaptureService() = default;
};

} // namespace vesk::voice

#pragma once

#include "VeskVoice/PCMBuffer.h"
#include "VeskVoice/PCMStream.h"
#include "VeskVoice/TranscriptionResult.h"

#include <QCoro/QCoroTask>

namespace vesk::voice {

using TranscriptionStream = ThrowingStream<TranscriptionResult>;

// A speech-to-text client. The clients are immutable values, usable from
// any thread; each call sends its request through the calling thread's
// network access manager and resumes on that thread.
class STTService
{
public:
    virtual ~STTService() = default;

    // One recorded utterance in, its text out. Throws VoiceAgentError
    // (sttFailed) or, passed through, SpeechRequestError.
    [[nodiscard]] virtual QCoro::Task<TranscriptionResult> transcribe(PCMBuffer buffer) const = 0;

    // Streaming recognition of captured audio. The default ends at once
    // with sttFailed "Streaming transcription is not supported by this
    // provider", before any element, and drops the audio stream unread.
    [[nodiscard]] virtual TranscriptionStream transcribeStream(PCMStream audio) const;

protected:
    STTService() = default;
    STTService(const STTService &) = default;
    STTService &operator=(const STTService &) = default;
};

} // namespace vesk::voice

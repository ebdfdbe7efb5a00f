/*
 * Default for providers without streaming: cancels the audio first, then returns a stream that
 * fails with sttFailed.
 */
#include "VeskVoice/STTService.h"

namespace vesk::voice {

TranscriptionStream STTService::transcribeStream(PCMStream audio) const
{
    audio.cancel();
    return failedStream<TranscriptionResult>(
        VoiceAgentError::sttFailed(QStringLiteral("Streaming transcription is not supported by this provider")));
}

} // namespace vesk::voice

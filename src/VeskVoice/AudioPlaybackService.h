#pragma once

#include "VeskVoice/PCMStream.h"

#include <QCoro/QCoroTask>

namespace vesk::voice {

// Speaker output. The object guards its own state.
class AudioPlaybackService
{
public:
    virtual ~AudioPlaybackService() = default;

    // True from the start of play() until playback stops.
    [[nodiscard]] virtual bool isPlaying() const = 0;
    // Plays the stream's buffers one after another; ends when they are
    // played or playback was stopped. Rethrows the stream's failure.
    [[nodiscard]] virtual QCoro::Task<> play(PCMStream stream) = 0;
    // Stops at once; a play() in progress ends.
    virtual void stop() = 0;

protected:
    AudioPlaybackService() = default;
};

} // namespace vesk::voice

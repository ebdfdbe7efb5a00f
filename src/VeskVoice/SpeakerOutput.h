#pragma once

// Plays a stream of PCM buffers on one output device through a QAudioSink
// in pull mode, on the process-wide audio thread.
//
// States: idle -> playing (play() running) -> idle (the stream ended and
// its sound has left the sink, a stop, a failure or a cancellation).
// - Only one buffer is scheduled at a time; its waiter (pendingCompletion)
//   resumes play() when the sink has pulled the buffer's last byte, or at a
//   stop, whichever comes first, exactly once (the waiter is taken under
//   the lock by both).
// - The first buffer of a play() opens the sink with its format, on the
//   device looked up by name when the stream opens (an empty or unknown
//   name: the server's current default). Later buffers must share that
//   format.
// - After the last buffer, play() waits until the sink's processedUSecs()
//   reaches the written duration, at most that plus 2 s (ending at the
//   first idle state would cut the tail of the sound).
// - A sink is always stop()ped before it is deleted, on the audio thread.
// - A stop without a cancellation lets play() keep taking buffers, each
//   returning at once unplayed, until the stream ends; callers that want
//   play() to end at once also cancel it.
//
// Threads: play() runs on its caller's thread (which runs an event loop);
// stop() and isPlaying() may be called from any thread; the sink and its
// pull device live on the audio thread. The object must outlive play().

#include "VeskVoice/AudioPlaybackService.h"
#include "VeskVoice/TaskCancellation.h"

#include "platform/core/Error.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vesk::voice {

// Failures of the output that are not the stream's own.
class AudioOutputError final : public VeskError
{
public:
    enum class Kind {
        alreadyPlaying, // "Audio output error: this output is already playing"
        noOutputDevice, // "Audio output error: no output device is available"
        openFailed,     // "Audio output error: the output device could not be opened"
        deviceLost,     // "Audio output error: the output device stopped during playback"
        formatChanged,  // "Audio output error: a buffer's format differs from the first buffer's"
    };
    explicit AudioOutputError(Kind kind);
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] static QString text(Kind kind);

private:
    Kind m_kind;
};

class SpeakerOutput final : public AudioPlaybackService
{
public:
    // deviceUID: the sink name; absent or empty plays on the default output.
    explicit SpeakerOutput(std::optional<QString> deviceUID = std::nullopt);
    ~SpeakerOutput() override;
    SpeakerOutput(const SpeakerOutput &) = delete;
    SpeakerOutput &operator=(const SpeakerOutput &) = delete;

    [[nodiscard]] const std::optional<QString> &deviceUID() const { return m_deviceUID; }
    [[nodiscard]] bool isPlaying() const override;

    // Plays the stream; returns when it has ended (played, or dropped after
    // a stop). Throws the stream's failure, AudioOutputError, or
    // CancellationError when cancel fires while a buffer plays (a cancel
    // while waiting for the stream's next buffer ends the stream, and play
    // returns normally). Cancel on the thread that runs play().
    [[nodiscard]] QCoro::Task<> play(PCMStream stream) override;
    [[nodiscard]] QCoro::Task<> play(PCMStream stream, CancellationToken cancel);
    void stop() override;

    // Called on the audio thread with the byte count of every pull that
    // took data (measurements).
    void setPullObserver(std::function<void(qint64 bytes)> observer);

    struct Core;

private:
    [[nodiscard]] QCoro::Task<> scheduleAndWaitForPlayback(const PCMBuffer &buffer);

    std::optional<QString> m_deviceUID;
    std::shared_ptr<Core> m_core;
};

} // namespace vesk::voice

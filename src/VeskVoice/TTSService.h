#pragma once

#include "VeskVoice/PCMBuffer.h"
#include "VeskVoice/PCMStream.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QUrl>

#include <optional>

namespace vesk::voice {

// A text-to-speech client. Every buffer it produces is one-channel float32
// at sampleRate(). voice overrides the client's configured voice when
// present; referenceAudio (a file URL of a voice recording) and
// referenceText (its transcript) serve clients that clone a voice. A
// client may ignore any of the three. The one-shot clients are immutable
// values, usable from any thread; each call sends through the calling
// thread's network access manager and resumes on that thread.
class TTSService
{
public:
    virtual ~TTSService() = default;

    [[nodiscard]] virtual double sampleRate() const = 0;

    // The whole utterance in one buffer. Throws VoiceAgentError (ttsFailed)
    // or, passed through, SpeechRequestError.
    [[nodiscard]] virtual QCoro::Task<PCMBuffer> synthesize(QString text, std::optional<QString> voice,
                                                            std::optional<QUrl> referenceAudio,
                                                            std::optional<QString> referenceText) const = 0;
    // The utterance as buffers in playing order. Returns at once; the work
    // runs behind the stream (on the calling thread's event loop) and a
    // failure ends the stream with the error.
    [[nodiscard]] virtual PCMStream synthesizeStream(QString text, std::optional<QString> voice,
                                                     std::optional<QUrl> referenceAudio,
                                                     std::optional<QString> referenceText) const = 0;

    // The same with the reference arguments absent.
    [[nodiscard]] QCoro::Task<PCMBuffer> synthesize(QString text, std::optional<QString> voice) const;
    [[nodiscard]] QCoro::Task<PCMBuffer> synthesize(QString text, std::optional<QString> voice,
                                                    std::optional<QUrl> referenceAudio) const;
    [[nodiscard]] PCMStream synthesizeStream(QString text, std::optional<QString> voice) const;
    [[nodiscard]] PCMStream synthesizeStream(QString text, std::optional<QString> voice,
                                             std::optional<QUrl> referenceAudio) const;

protected:
    TTSService() = default;
    TTSService(const TTSService &) = default;
    TTSService &operator=(const TTSService &) = default;

    // A stream fed by one synthesis already under way: its buffer, then
    // the end; or its failure. Nothing cancels the synthesis when the reader
    // drops the stream; its result is then dropped.
    [[nodiscard]] static PCMStream streamOf(QCoro::Task<PCMBuffer> synthesis);
};

} // namespace vesk::voice

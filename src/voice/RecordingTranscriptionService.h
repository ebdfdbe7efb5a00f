#pragma once

// One recorded audio file to a transcript with time marks: the file is
// decoded to 16,000 Hz one-channel float on a worker (RecordingDecoder),
// cut into pieces of 300 s (4,800,000 samples) and the pieces are sent one
// after another to the speech-to-text client the voice settings name. Each
// piece that gives text adds the line "[mm:ss] text" (minutes unbounded).
//
// A main-thread QObject: status is written on the main thread only, and
// transcribe() resumes there. At most two pieces are held: the one being
// sent, as its request body, and the next, decoding meanwhile.
//
// Status: idle -> loading -> transcribing(i / n)... -> completed(text), or
// loading -> failed(message) when no client can be made or the call fails.

#include "VeskVoice/STTService.h"
#include "platform/core/Error.h"
#include "voice/VoiceProviderSelection.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vesk::voice {

class TranscriptionError final : public VeskError
{
public:
    enum class Kind {
        notConfigured,  // "No transcription provider is configured. Add a voice provider in AI settings."
        formatError,    // "Failed to create audio format"
        resampleError,  // "Failed to resample audio"
        unreadableFile, // "Failed to read audio file: " + the reason
    };
    explicit TranscriptionError(Kind kind, QString detail = {});
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] static QString describe(Kind kind, const QString &detail);

private:
    Kind m_kind;
};

class RecordingTranscriptionService final : public QObject
{
    Q_OBJECT

public:
    struct Status
    {
        enum class Kind { idle, loading, transcribing, completed, failed };
        Kind kind = Kind::idle;
        double progress = 0; // transcribing
        QString text;        // completed: the transcript; failed: the message

        friend bool operator==(const Status &, const Status &) = default;
    };

    static constexpr double chunkSeconds = 300;
    static constexpr qsizetype chunkSamples = 4'800'000;

    // makeClient defaults to makeSTTProvider with the application's settings.
    using ClientFactory = std::function<std::shared_ptr<const STTService>()>;
    explicit RecordingTranscriptionService(ClientFactory makeClient = {}, QObject *parent = nullptr);

    [[nodiscard]] Status status() const { return m_status; }

    // The transcript of the audio file at filePath (made absolute here).
    // On the main thread. Throws TranscriptionError (notConfigured before
    // the file is opened; unreadableFile for a file that does not decode)
    // or the client's error unchanged; status then holds failed with the
    // error's text.
    [[nodiscard]] QCoro::Task<QString> transcribe(QString filePath);

    // "[mm:ss] " for a piece starting at the given second.
    [[nodiscard]] static QString timeMark(qint64 seconds);

Q_SIGNALS:
    void statusChanged();

private:
    void setStatus(Status status);

    ClientFactory m_makeClient;
    Status m_status;
};

} // namespace vesk::voice

#pragma once

// Transcribing an audio item from the library table.
//
// RecordingTranscriptionService is what the table runs; the real one,
// VoiceTranscriptionService, hands the recording to the voice area's
// service (the provider "voiceSTTProvider" names) and turns its errors
// into the outcome's message. Tests put a scripted service in its place.
//
// A run: the status goes none|failed -> transcribing (set before the run)
// -> transcribed once "transcript.txt" is stored beside the recording,
// else failed ("Transcription failed: <reason>" in the "audio" log). No
// partial transcript is ever left. Items still "transcribing" when a table
// is first made were cut off by a quit; they are set to failed so they can
// be transcribed again.
//
// Main thread.

#include "library/model/LibraryItem.h"
#include "voice/VoiceProviderSelection.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vesk::voice {
class RecordingTranscriptionService;
}

namespace vesk {

class LibraryStore;

struct TranscriptionOutcome
{
    std::optional<QString> text; // the transcript; none on failure
    QString error;               // why it failed
};

class RecordingTranscriptionService : public QObject
{
    Q_OBJECT
public:
    enum class State { idle, loading, transcribing, completed, failed };
    using QObject::QObject;
    ~RecordingTranscriptionService() override = default;

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] double progress() const { return m_progress; }
    [[nodiscard]] const QString &message() const { return m_message; }
    int chunkSeconds = 300;

    // The transcript of the recording at `path`: one "[mm:ss] text" line
    // per chunk. Never throws; a failure comes back as the outcome.
    [[nodiscard]] virtual QCoro::Task<TranscriptionOutcome> transcribe(QString path) = 0;

signals:
    void statusChanged();

protected:
    void setStatus(State state, double progress = 0, QString message = {});

private:
    State m_state = State::idle;
    double m_progress = 0;
    QString m_message;
};

// Over voice::RecordingTranscriptionService: its status is mirrored here,
// and a failure (no provider key, an unreadable file, the provider's
// error) comes back as the outcome with the error's userMessage(). The
// client is made afresh for each run from `env`.
class VoiceTranscriptionService final : public RecordingTranscriptionService
{
    Q_OBJECT
public:
    explicit VoiceTranscriptionService(voice::VoiceSelectionEnvironment env = {}, QObject *parent = nullptr);
    ~VoiceTranscriptionService() override;
    [[nodiscard]] QCoro::Task<TranscriptionOutcome> transcribe(QString path) override;

private:
    void mirrorStatus();
    std::unique_ptr<voice::RecordingTranscriptionService> m_voice;
};

// Whether the provider "voiceSTTProvider" names has a key.
[[nodiscard]] bool hasTranscriptionKey(const voice::VoiceSelectionEnvironment &env = {});

// "Transcribe" is offered for items whose primary attachment is audio and
// enabled with a key, status none or failed, and no run from this table.
[[nodiscard]] bool offersTranscription(const LibraryItem &item);
[[nodiscard]] bool canTranscribe(const LibraryItem &item, bool hasKey, const std::optional<QUuid> &transcribingItemId);

// "transcript.txt" in the attachment's folder; none for an unsafe key.
[[nodiscard]] std::optional<QString> transcriptPath(const Attachment &attachment);

// Runs one transcription of the attachment through the service, stores
// the transcript and the final status. Returns that status.
QCoro::Task<ProcessingStatus> runTranscription(LibraryStore &store, RecordingTranscriptionService &service,
                                               Attachment attachment, LibraryItem item);

// Sets every item left "transcribing" to failed; the number changed.
int failInterruptedTranscriptions(LibraryStore &store);

} // namespace vesk

/*
 * Runs a recording through a transcription service, stores the text beside it and records the
 * result on the library item. VoiceTranscriptionService adapts the voice area's service: it copies
 * that service's status into its own and turns exceptions into a TranscriptionOutcome.
 * runTranscription awaits such an outcome, writes the file and then updates the store, in that
 * order, so an item is marked transcribed only once its text is on disk. Both coroutines hold a
 * QPointer across the wait, because the object they report to may be destroyed meanwhile.
 */
#include "browser/Transcription.h"

#include "library/store/LibraryStore.h"
#include "library/support/LogCategory.h"
#include "platform/core/Error.h"
#include "voice/RecordingTranscriptionService.h"
#include "platform/core/Files.h"

#include <QDir>
#include <QPointer>

namespace vesk {

// The fields are set before the signal, so a slot reading state(), progress() or message() sees
// the new values. It emits even when nothing changed.
void RecordingTranscriptionService::setStatus(State state, double progress, QString message)
{
    m_state = state;
    m_progress = progress;
    m_message = std::move(message);
    emit statusChanged();
}

// The environment is moved into the factory, which makes a provider from it when the voice service
// asks for one.
VoiceTranscriptionService::VoiceTranscriptionService(voice::VoiceSelectionEnvironment env, QObject *parent)
    : RecordingTranscriptionService(parent)
    , m_voice(std::make_unique<voice::RecordingTranscriptionService>(
          [env = std::move(env)] { return voice::makeSTTProvider(env); }))
{
    connect(m_voice.get(), &voice::RecordingTranscriptionService::statusChanged, this,
            &VoiceTranscriptionService::mirrorStatus);
}

// Defined here because the unique_ptr needs the complete voice service type to delete it, and the
// header only declares that type.
VoiceTranscriptionService::~VoiceTranscriptionService() = default;

void VoiceTranscriptionService::mirrorStatus()
{
    using Kind = voice::RecordingTranscriptionService::Status::Kind;
    const voice::RecordingTranscriptionService::Status status = m_voice->status();
    switch (status.kind) {
    case Kind::idle:
        setStatus(State::idle);
        break;
    case Kind::loading:
        setStatus(State::loading);
        break;
    case Kind::transcribing:
        setStatus(State::transcribing, status.progress);
        break;
    case Kind::completed:
        // Progress is set to 1 by hand; the states that pass none fall back to 0.
        setStatus(State::completed, 1);
        break;
    case Kind::failed:
        setStatus(State::failed, 0, status.text);
        break;
    }
}

QCoro::Task<TranscriptionOutcome> VoiceTranscriptionService::transcribe(QString path)
{
    // `this` may be gone when the wait ends, so the guard is checked before setStatus; the outcome
    // is a local and is returned either way.
    QPointer<VoiceTranscriptionService> guard(this);
    TranscriptionOutcome outcome;
    try {
        QString text = co_await m_voice->transcribe(std::move(path));
        outcome.text = std::move(text);
    } catch (const VeskError &error) {
        outcome.error = error.userMessage();
    } catch (const std::exception &error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    // The error's own text, which is what the user is shown.
    if (guard && !outcome.text)
        setStatus(State::failed, 0, outcome.error);
    co_return outcome;
}

bool hasTranscriptionKey(const voice::VoiceSelectionEnvironment &env) { return voice::canTranscribe(env); }

bool offersTranscription(const LibraryItem &item)
{
    const Attachment *primary = item.primaryAttachment();
    return primary && primary->contentType == ContentType::audio;
}

bool canTranscribe(const LibraryItem &item, bool hasKey, const std::optional<QUuid> &transcribingItemId)
{
    // A run in progress blocks each item, not just the one it is for, so a table runs one
    // transcription at a time.
    return hasKey && !transcribingItemId
           && (item.processingStatus == ProcessingStatus::none || item.processingStatus == ProcessingStatus::failed);
}

std::optional<QString> transcriptPath(const Attachment &attachment)
{
    const auto folder = attachment.folderPath();
    if (!folder)
        return std::nullopt;
    return QDir(*folder).filePath(QStringLiteral("transcript.txt"));
}

namespace {

void reportTranscriptionFailure(const QString &reason)
{
    logError(LogCategory::audio, QStringLiteral("Transcription failed: ") + reason);
}

// The result is the reason for a failure, and nullopt means the file was written.
std::optional<QString> writeTranscript(const QString &path, const QString &text)
{
    return files::writeFileAtomically(path, text.toUtf8());
}

} // namespace

// The attachment and item are taken by value so that they live in the coroutine across the wait.
// The caller must keep the service alive until its task is done; the store may go away earlier.
QCoro::Task<ProcessingStatus> runTranscription(LibraryStore &store, RecordingTranscriptionService &service,
                                               Attachment attachment, LibraryItem item)
{
    QPointer<LibraryStore> guard(&store);
    const std::optional<QString> recording = attachment.filePath();
    TranscriptionOutcome outcome;
    if (recording) {
        QCoro::Task<TranscriptionOutcome> task = service.transcribe(*recording);
        outcome = co_await std::move(task);
    } else {
        outcome.error = QStringLiteral("the recording's location is not valid");
    }
    // With the store gone there is no item to update, so the transcript is dropped without being
    // written or logged.
    if (!guard)
        co_return ProcessingStatus::failed;
    ProcessingStatus status = ProcessingStatus::failed;
    if (outcome.text) {
        const std::optional<QString> target = transcriptPath(attachment);
        // A missing target folder is reported the same way as a failed write, with "no folder" as
        // its reason.
        const std::optional<QString> failure =
            target ? writeTranscript(*target, *outcome.text) : std::optional<QString>(QStringLiteral("no folder"));
        if (failure)
            reportTranscriptionFailure(*failure);
        else
            status = ProcessingStatus::transcribed;
    } else {
        reportTranscriptionFailure(outcome.error);
    }
    // Reached after success and failure alike, so the item does not stay "transcribing" while the
    // store lives.
    store.updateProcessingStatus(item, status);
    co_return status;
}

// Goes by the stored status alone and cannot tell a live run from a dead one, so call it before
// any run starts.
int failInterruptedTranscriptions(LibraryStore &store)
{
    // The live items are looked at in the store's own list (no copy of a
    // large library on the main thread); the ones to change are kept first,
    // since each change patches that list.
    QList<LibraryItem> interrupted;
    for (const LibraryItem &item : store.itemList()) {
        if (item.processingStatus == ProcessingStatus::transcribing)
            interrupted.append(item);
    }
    for (const LibraryItem &item : store.trashedItems()) {
        if (item.processingStatus == ProcessingStatus::transcribing)
            interrupted.append(item);
    }
    for (const LibraryItem &item : std::as_const(interrupted))
        store.updateProcessingStatus(item, ProcessingStatus::failed);
    return int(interrupted.size());
}

} // namespace vesk

#include "voice/RecordingTranscriptionService.h"

#include "voice/RecordingDecoder.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPointer>

#include <cmath>

#include <malloc.h>

namespace vesk::voice {

TranscriptionError::TranscriptionError(Kind kind, QString detail)
    : VeskError(describe(kind, detail))
    , m_kind(kind)
{
}

QString TranscriptionError::describe(Kind kind, const QString &detail)
{
    switch (kind) {
    case Kind::notConfigured:
        return QStringLiteral("No transcription provider is configured. Add a voice provider in AI settings.");
    case Kind::formatError:
        return QStringLiteral("Failed to create audio format");
    case Kind::resampleError:
        return QStringLiteral("Failed to resample audio");
    case Kind::unreadableFile:
        return QStringLiteral("Failed to read audio file: ") + detail;
    }
    return {};
}

RecordingTranscriptionService::RecordingTranscriptionService(ClientFactory makeClient, QObject *parent)
    : QObject(parent)
    , m_makeClient(std::move(makeClient))
{
}

void RecordingTranscriptionService::setStatus(Status status)
{
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

QString RecordingTranscriptionService::timeMark(qint64 seconds)
{
    return QStringLiteral("[%1:%2] ")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QCoro::Task<QString> RecordingTranscriptionService::transcribe(QString filePath)
{
    QPointer<RecordingTranscriptionService> self(this);
    setStatus({Status::Kind::loading, 0, {}});
    const std::shared_ptr<const STTService> client = m_makeClient ? m_makeClient() : makeSTTProvider();
    if (!client) {
        setStatus({Status::Kind::failed, 0, QStringLiteral("No transcription provider configured")});
        throw TranscriptionError(TranscriptionError::Kind::notConfigured);
    }
    const QFileInfo info(filePath);
    const auto fail = [&](const QString &message) {
        if (self)
            self->setStatus({Status::Kind::failed, 0, message});
    };
    if (!info.isFile()) {
        const TranscriptionError error(TranscriptionError::Kind::unreadableFile, QStringLiteral("the file does not exist"));
        fail(error.userMessage());
        throw error;
    }
    // QAudioDecoder needs an absolute URL: relative ones fail.
    RecordingDecoder decoder(info.absoluteFilePath(), chunkSamples);
    QStringList lines;
    QFuture<DecodedPiece> pending = decoder.nextPiece();
    for (qint64 i = 0;; ++i) {
        DecodedPiece piece = co_await pending;
        if (piece.error) {
            const TranscriptionError error(TranscriptionError::Kind::unreadableFile, *piece.error);
            fail(error.userMessage());
            throw error;
        }
        // A stream that ends right at a piece boundary gives an empty last
        // piece; only a file of no samples at all sends one.
        if (piece.samples.isEmpty() && i > 0)
            break;
        std::optional<PCMBuffer> buffer =
            PCMBuffer::mono(std::exchange(piece.samples, {}), RecordingDecoder::sampleRate);
        try {
            std::optional<QCoro::Task<TranscriptionResult>> request;
            if (buffer) {
                // The count of pieces comes from the duration, known once
                // decoding has begun; the progress stays below 1.
                const qint64 ms = decoder.durationMs();
                double pieces = ms > 0 ? std::ceil(double(ms) * 16.0 / double(chunkSamples)) : double(i + 1);
                pieces = std::max(pieces, double(i + 1) + (piece.last ? 0 : 1));
                if (self)
                    self->setStatus({Status::Kind::transcribing, double(i) / pieces, {}});
                // The client encodes the samples into its request before it
                // first waits, and lets them go.
                request.emplace(client->transcribe(std::move(*buffer)));
                buffer.reset();
            }
            // The next piece decodes while this one is sent, so the decoding
            // sets the pace; asked for only now, it never shares the memory
            // with this piece's samples.
            if (!piece.last)
                pending = decoder.nextPiece();
            if (request) {
                const TranscriptionResult result = co_await *request;
                // Each piece leaves megabytes of freed samples and request
                // body in the heap, where the allocator would keep them.
                malloc_trim(0);
                const QString text = result.text.trimmed();
                if (!text.isEmpty())
                    lines.append(timeMark(i * qint64(chunkSeconds)) + text);
            }
        } catch (const VeskError &error) {
            fail(error.userMessage());
            throw;
        }
        if (piece.last)
            break;
    }
    const QString transcript = lines.join(QLatin1Char('\n'));
    if (self)
        self->setStatus({Status::Kind::completed, 0, transcript});
    co_return transcript;
}

} // namespace vesk::voice

#pragma once

// Decodes an audio file to 16,000 Hz one-channel float samples, piece by
// piece, on a worker thread of its own (QAudioDecoder on the default
// GStreamer backend). The decoder reads only while a piece is asked for and
// not yet full: between pieces its buffers stay unread and it waits, so at
// most the piece being filled and the decoder's queue are held, whatever
// the length of the file. It runs to the end of the stream, so the resampler's last
// samples arrive too.
//
// nextPiece() may be called from any thread, one call at a time; the
// future is fulfilled on the worker.

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QThread;

namespace vesk::voice {

struct DecodedPiece
{
    QList<float> samples;
    bool last = false;             // nothing follows
    std::optional<QString> error;  // the file could not be decoded
};

class RecordingDecoder final
{
public:
    static constexpr int sampleRate = 16000;

    // filePath must be absolute.
    RecordingDecoder(QString filePath, qsizetype pieceSamples);
    ~RecordingDecoder();
    RecordingDecoder(const RecordingDecoder &) = delete;
    RecordingDecoder &operator=(const RecordingDecoder &) = delete;

    // Up to pieceSamples samples: fewer only in the last piece.
    [[nodiscard]] QFuture<DecodedPiece> nextPiece();
    // The file's duration once known, else -1 (any thread).
    [[nodiscard]] qint64 durationMs() const;

    class Worker;

private:
    std::unique_ptr<QThread> m_thread;
    qsizetype m_pieceSamples;
    Worker *m_worker = nullptr;
};

} // namespace vesk::voice

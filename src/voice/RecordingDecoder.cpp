#include "voice/RecordingDecoder.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioFormat>
#include <QPromise>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cstring>

namespace vesk::voice {

class RecordingDecoder::Worker final : public QObject
{
public:
    Worker(QString path, qsizetype pieceSamples) : m_path(std::move(path)), m_pieceSamples(pieceSamples) {}

    // On the worker thread. storage has room for a whole piece; what was
    // left over from the last one starts it.
    void request(std::shared_ptr<QPromise<DecodedPiece>> promise, QList<float> storage)
    {
        m_promise = std::move(promise);
        storage.append(m_samples);
        m_samples = std::move(storage);
        if (!m_decoder)
            start();
        else
            pump();
    }

    std::atomic<qint64> duration{-1};

private:
    void start()
    {
        m_decoder = new QAudioDecoder(this);
        QAudioFormat format;
        format.setSampleRate(RecordingDecoder::sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Float);
        m_decoder->setAudioFormat(format);
        m_decoder->setSource(QUrl::fromLocalFile(m_path));
        connect(m_decoder, &QAudioDecoder::bufferReady, this, [this] { pump(); });
        connect(m_decoder, &QAudioDecoder::finished, this, [this] {
            m_finished = true;
            pump();
        });
        connect(m_decoder, &QAudioDecoder::durationChanged, this, [this](qint64 ms) { duration = ms; });
        connect(m_decoder, QOverload<QAudioDecoder::Error>::of(&QAudioDecoder::error), this, [this] {
            // A file cut short still gives what decoded before the fault.
            if (m_total > 0 || !m_samples.isEmpty()) {
                m_finished = true;
            } else {
                m_error = m_decoder->errorString().isEmpty() ? QStringLiteral("The audio could not be decoded")
                                                             : m_decoder->errorString();
            }
            pump();
        });
        m_decoder->start();
    }

    // Frames [from, to) of interleaved samples, averaged to one channel.
    static void appendMono(QList<float> &out, const float *data, qsizetype from, qsizetype to, int channels)
    {
        if (to <= from)
            return;
        const qsizetype at = out.size();
        out.resize(at + (to - from));
        float *dst = out.data() + at;
        if (channels == 1) {
            std::memcpy(dst, data + from, sizeof(float) * size_t(to - from));
            return;
        }
        for (qsizetype i = from; i < to; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += data[i * channels + c];
            *dst++ = sum / float(channels);
        }
    }

    // Reads while a piece is wanted and not full; answers when it is full or
    // the stream has ended.
    void pump()
    {
        if (!m_promise)
            return;
        while (m_samples.size() < m_pieceSamples && m_decoder->bufferAvailable()) {
            const QAudioBuffer buffer = m_decoder->read();
            if (!buffer.isValid())
                break;
            const float *data = buffer.constData<float>();
            const qsizetype frames = buffer.frameCount();
            const int channels = std::max(1, buffer.format().channelCount());
            // What fits goes into the piece; the rest starts the next one.
            const qsizetype fits = std::min(frames, m_pieceSamples - m_samples.size());
            appendMono(m_samples, data, 0, fits, channels);
            appendMono(m_carry, data, fits, frames, channels);
        }
        if (m_error) {
            answer(DecodedPiece{{}, true, m_error});
            return;
        }
        if (m_samples.size() >= m_pieceSamples) {
            DecodedPiece piece{std::exchange(m_samples, {}), false, std::nullopt};
            m_total += piece.samples.size();
            m_samples = std::exchange(m_carry, {});
            answer(std::move(piece));
            return;
        }
        if (m_finished && !m_decoder->bufferAvailable()) {
            DecodedPiece piece{std::exchange(m_samples, {}), true, std::nullopt};
            m_total += piece.samples.size();
            answer(std::move(piece));
        }
    }

    void answer(DecodedPiece piece)
    {
        std::shared_ptr<QPromise<DecodedPiece>> promise = std::exchange(m_promise, nullptr);
        promise->addResult(std::move(piece));
        promise->finish();
    }

    QString m_path;
    qsizetype m_pieceSamples;
    QAudioDecoder *m_decoder = nullptr;
    std::shared_ptr<QPromise<DecodedPiece>> m_promise;
    QList<float> m_samples;
    QList<float> m_carry;
    qsizetype m_total = 0;
    bool m_finished = false;
    std::optional<QString> m_error;
};

RecordingDecoder::RecordingDecoder(QString filePath, qsizetype pieceSamples)
    : m_thread(std::make_unique<QThread>())
    , m_pieceSamples(pieceSamples)
{
    m_thread->setObjectName(QStringLiteral("RecordingDecoder"));
    m_worker = new Worker(std::move(filePath), pieceSamples);
    m_worker->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

RecordingDecoder::~RecordingDecoder()
{
    m_thread->quit();
    m_thread->wait();
}

QFuture<DecodedPiece> RecordingDecoder::nextPiece()
{
    auto promise = std::make_shared<QPromise<DecodedPiece>>();
    QFuture<DecodedPiece> future = promise->future();
    promise->start();
    // The piece's memory is taken on the calling thread. Taken on the
    // worker, it would come from that thread's own heap, whose freed top the
    // allocator never hands back: each piece of a long file would raise the
    // process's resident size for good.
    QList<float> storage;
    storage.reserve(m_pieceSamples);
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, promise, storage = std::move(storage)]() mutable { worker->request(promise, std::move(storage)); },
        Qt::QueuedConnection);
    return future;
}

qint64 RecordingDecoder::durationMs() const
{
    return m_worker->duration.load();
}

} // namespace vesk::voice

#include "VeskVoice/MicrophoneCapture.h"

#include "VeskVoice/AudioThread.h"
#include "VeskVoice/VoiceAgentError.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMetaObject>

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vesk::voice {

struct MicrophoneCapture::Core
{
    std::mutex mutex;
    std::optional<PCMStreamWriter> continuation;
    bool tapInstalled = false;
    quint64 generation = 0; // which start() the audio-thread source belongs to

    // Audio thread only.
    QAudioSource *source = nullptr;
    QByteArray partial; // bytes of an incomplete sample
};

namespace {

using CaptureCore = MicrophoneCapture::Core;

void closeSource(CaptureCore &core)
{
    if (core.source) {
        core.source->stop();
        core.source->deleteLater();
        core.source = nullptr;
    }
    core.partial.clear();
}

void stopCapture(const std::shared_ptr<CaptureCore> &core, bool finishStream)
{
    std::optional<PCMStreamWriter> writer;
    bool installed = false;
    {
        const std::lock_guard lock(core->mutex);
        if (finishStream)
            writer = std::move(core->continuation);
        core->continuation.reset();
        installed = std::exchange(core->tapInstalled, false);
        ++core->generation;
    }
    if (installed)
        QMetaObject::invokeMethod(audioThreadContext(), [core] { closeSource(*core); }, Qt::QueuedConnection);
    if (writer)
        writer->finish();
}

// Audio thread: the bytes that arrived, as one buffer.
void deliver(const std::shared_ptr<CaptureCore> &core, QIODevice *io, double rate, quint64 generation)
{
    QByteArray bytes = core->partial + io->readAll();
    const qsizetype frames = bytes.size() / qsizetype(sizeof(float));
    core->partial = bytes.mid(frames * qsizetype(sizeof(float)));
    if (frames == 0)
        return;
    std::optional<PCMBuffer> buffer = PCMBuffer::make(PCMFormat::float32, rate, 1, std::uint64_t(frames));
    if (!buffer)
        return;
    std::memcpy(buffer->mutableFloatChannelData(0), bytes.constData(), size_t(frames) * sizeof(float));
    std::optional<PCMStreamWriter> writer;
    {
        const std::lock_guard lock(core->mutex);
        if (core->generation != generation)
            return;
        writer = core->continuation;
    }
    if (writer)
        writer->write(std::move(*buffer));
}

} // namespace

MicrophoneCapture::MicrophoneCapture(std::optional<QString> deviceUID)
    : m_deviceUID(std::move(deviceUID)), m_core(std::make_shared<Core>())
{
}

MicrophoneCapture::~MicrophoneCapture()
{
    stopCapture(m_core, true);
}

QString MicrophoneCapture::formatRate(double rate)
{
    if (std::isnan(rate))
        return QStringLiteral("nan");
    if (std::isinf(rate))
        return rate > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof(text), rate);
    QString printed = ec == std::errc() ? QString::fromLatin1(text, end - text) : QString::number(rate);
    if (!printed.contains(u'.') && !printed.contains(u'e'))
        printed += QStringLiteral(".0");
    return printed;
}

bool MicrophoneCapture::isCapturing() const
{
    const std::lock_guard lock(m_core->mutex);
    return m_core->tapInstalled;
}

PCMStream MicrophoneCapture::start(double sampleRate)
{
    stopCapture(m_core, true);
    // The sources take whole rates up to the server's limit.
    if (!(sampleRate >= 1) || !std::isfinite(sampleRate) || sampleRate > 384000
        || sampleRate != std::trunc(sampleRate))
        throw VoiceAgentError::audioCaptureError(QStringLiteral("Failed to create audio format at ")
                                                 + formatRate(sampleRate) + QStringLiteral(" Hz"));

    StreamPair<PCMBuffer> pair = makeStream<PCMBuffer>();
    quint64 generation = 0;
    {
        const std::lock_guard lock(m_core->mutex);
        m_core->continuation = pair.writer;
        generation = m_core->generation;
    }
    // The reader dropping the stream ends the capture (without a second
    // finish); the hook holds the capture's state until then.
    const std::shared_ptr<Core> core = m_core;
    pair.writer.onTermination([core] { stopCapture(core, false); });

    const QByteArray deviceName = m_deviceUID.value_or(QString()).toUtf8();
    enum class Opened { ok, noDevice, refused };
    Opened opened = Opened::refused;
    runOnAudioThread([&] {
        closeSource(*core);
        const QAudioDevice device = inputDeviceFor(deviceName);
        if (device.isNull()) {
            opened = Opened::noDevice;
            return;
        }
        QAudioFormat format;
        format.setSampleRate(int(sampleRate));
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Float);
        auto *source = new QAudioSource(device, format);
        QIODevice *io = source->start();
        if (!io || source->error() != QAudio::NoError) {
            source->stop();
            source->deleteLater();
            return;
        }
        core->source = source;
        const std::weak_ptr<Core> weak = core;
        QObject::connect(io, &QIODevice::readyRead, source, [weak, io, sampleRate, generation] {
            if (const std::shared_ptr<Core> c = weak.lock())
                deliver(c, io, sampleRate, generation);
        });
        QObject::connect(source, &QAudioSource::stateChanged, source, [weak, source, generation](QAudio::State s) {
            // The device failing or going away ends the stream.
            if (s != QAudio::StoppedState || source->error() == QAudio::NoError)
                return;
            if (const std::shared_ptr<Core> c = weak.lock()) {
                bool current = false;
                {
                    const std::lock_guard lock(c->mutex);
                    current = c->generation == generation;
                }
                if (current)
                    stopCapture(c, true);
            }
        });
        opened = Opened::ok;
    });
    if (opened != Opened::ok) {
        stopCapture(m_core, true);
        throw VoiceAgentError::audioCaptureError(opened == Opened::noDevice
                                                     ? QStringLiteral("No audio input device is available")
                                                     : QStringLiteral("Failed to create audio converter"));
    }
    {
        const std::lock_guard lock(m_core->mutex);
        if (m_core->generation == generation && m_core->continuation)
            m_core->tapInstalled = true;
        else // stopped while the source opened
            QMetaObject::invokeMethod(audioThreadContext(), [core] { closeSource(*core); }, Qt::QueuedConnection);
    }
    return std::move(pair.stream);
}

void MicrophoneCapture::stop()
{
    stopCapture(m_core, true);
}

} // namespace vesk::voice

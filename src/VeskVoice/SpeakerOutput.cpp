/*
 * Hands buffers to a QAudioSink one at a time and suspends play() until the sink has pulled the
 * current one or playback stops. play() runs on its caller's thread and posts the opening,
 * kicking, draining and teardown of the sink to the audio thread. The shared Core links the two
 * sides: the mutex guards its playback state, while the sink and feed pointers belong to the audio
 * thread alone. Replies come back through small int streams whose writers travel with the posted
 * work or wait in Core.
 */
#include "VeskVoice/SpeakerOutput.h"

#include "VeskVoice/AudioThread.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMetaObject>
#include <QTimer>

#include <cstring>
#include <mutex>

namespace vesk::voice {

AudioOutputError::AudioOutputError(Kind kind) : VeskError(text(kind)), m_kind(kind) {}

QString AudioOutputError::text(Kind kind)
{
    switch (kind) {
    case Kind::alreadyPlaying: return QStringLiteral("Audio output error: this output is already playing");
    case Kind::noOutputDevice: return QStringLiteral("Audio output error: no output device is available");
    case Kind::openFailed: return QStringLiteral("Audio output error: the output device could not be opened");
    case Kind::deviceLost: return QStringLiteral("Audio output error: the output device stopped during playback");
    case Kind::formatChanged:
        return QStringLiteral("Audio output error: a buffer's format differs from the first buffer's");
    }
    // Reached only for a value outside the enum, as the switch covers each kind.
    return {};
}

namespace {

class SinkFeed;

} // namespace

// Held by shared_ptr so that work queued to the audio thread can still run after the SpeakerOutput
// is gone; the feed and the sink's signal handler hold it weakly.
struct SpeakerOutput::Core
{
    std::mutex mutex;
    // The playback state.
    bool isPlaying = false;
    // Set while a scheduled buffer is not fully pulled. Whoever takes it finishes it after
    // releasing the mutex.
    std::optional<ThrowingStreamWriter<int>> pendingCompletion;
    // The buffer being pulled (shared, not copied) and the next frame.
    std::optional<PCMBuffer> current;
    std::uint32_t offset = 0;
    // Counted as float output, whatever sample format the buffers hold; play() turns it into the
    // duration to drain.
    qint64 bytesScheduled = 0;
    // The completion stream carries no error, so play() looks here after each wait.
    std::optional<AudioOutputError::Kind> failure;
    // Copied under the lock and called outside it, so it may be replaced during a pull.
    std::function<void(qint64)> pullObserver;

    // Audio thread only.
    QAudioSink *sink = nullptr;
    // Owned by the sink as its child, so both pointers are set and cleared together.
    QIODevice *feed = nullptr;

    // Takes the waiter under the lock; finishing it happens outside.
    std::optional<ThrowingStreamWriter<int>> takeWaiterLocked() { return std::exchange(pendingCompletion, {}); }
};

namespace {

using Core = SpeakerOutput::Core;

// The sink's source: hands out the scheduled buffer's bytes and reports
// the buffer consumed when its last byte is pulled. Audio thread.
class SinkFeed final : public QIODevice
{
public:
    // Opened here because a closed QIODevice refuses reads.
    explicit SinkFeed(std::weak_ptr<Core> core) : m_core(std::move(core)) { open(QIODevice::ReadOnly); }

    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] qint64 bytesAvailable() const override
    {
        const std::shared_ptr<Core> core = m_core.lock();
        if (!core)
            return QIODevice::bytesAvailable();
        // Counts what readData() would deliver, not what is stored: 480 stereo frames left give
        // 480 * 2 * 4 = 3840 bytes, even for 16-bit samples.
        const std::lock_guard lock(core->mutex);
        const qint64 frames = core->current ? qint64(core->current->frameLength()) - core->offset : 0;
        return frames * (core->current ? core->current->channelCount() : 0) * qint64(sizeof(float))
               + QIODevice::bytesAvailable();
    }
    // Tells a sink that found nothing to read that data is there again.
    void kick() { emit readyRead(); }

protected:
    // Copies as many whole frames as fit, converted to interleaved float. With nothing scheduled
    // it gives 0, not -1, because a gap between buffers is not the end of the device.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const std::shared_ptr<Core> core = m_core.lock();
        if (!core || maxSize <= 0)
            return 0;
        std::optional<ThrowingStreamWriter<int>> done;
        std::function<void(qint64)> observer;
        qint64 n = 0;
        {
            const std::lock_guard lock(core->mutex);
            if (core->current) {
                const PCMBuffer &buffer = *core->current;
                const int channels = buffer.channelCount();
                const qint64 frameBytes = qint64(channels) * qint64(sizeof(float));
                // Whole frames only: a stereo frame is 8 bytes, so a maxSize of 4100 allows 512
                // frames and leaves 4 bytes unused.
                const qint64 frames = std::min<qint64>(maxSize / frameBytes, buffer.frameLength() - core->offset);
                auto *out = reinterpret_cast<float *>(data);
                for (int c = 0; c < channels; ++c) {
                    const float *f = buffer.floatChannelData(c);
                    const qint16 *i16 = buffer.int16ChannelData(c);
                    // Mono float already has the sink's layout, so one block copy replaces the
                    // loop.
                    if (channels == 1 && f) {
                        std::memcpy(out, f + core->offset, size_t(frames) * sizeof(float));
                        continue;
                    }
                    // Frame i of channel c goes to i * channels + c, so the second stereo channel
                    // fills 1, 3, 5. A 16-bit 16384 becomes 0.5 and -32768 becomes -1.0; a channel
                    // with neither kind of data is silent.
                    for (qint64 i = 0; i < frames; ++i)
                        out[i * channels + c] = f ? f[core->offset + i]
                                              : i16 ? float(i16[core->offset + i]) / 32768.0f : 0.0f;
                }
                core->offset += std::uint32_t(frames);
                n = frames * frameBytes;
                observer = n > 0 ? core->pullObserver : nullptr;
                // With 1000 frames and room for 512, the first pull leaves offset at 512 and the
                // second takes 488 and lands here. The buffer is then consumed but not yet heard,
                // which is why play() drains at the end.
                if (core->offset >= buffer.frameLength()) {
                    core->current.reset();
                    core->offset = 0;
                    done = core->takeWaiterLocked();
                }
            }
        }
        // The observer first: once the waiter resumes, play() may return.
        if (observer && n > 0)
            observer(n);
        // Finished with the mutex free, since the resumed play() locks it again.
        if (done)
            done->finish();
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::weak_ptr<Core> m_core;
};

// Length is left out: buffers of one stream may differ in it.
bool sameFormat(const PCMBuffer &a, const PCMBuffer &b)
{
    return a.format() == b.format() && a.sampleRate() == b.sampleRate() && a.channelCount() == b.channelCount();
}

// Audio thread: stops the sink, then lets it go with its feed (a child) once
// the events already queued for it have run; deleting it on the spot crashed
// now and then inside Qt's own teardown.
void teardownSink(Core &core)
{
    if (core.sink) {
        core.sink->stop();
        core.sink->deleteLater();
        // Cleared right away, so a second teardown (a stop, then the end of play()) finds nothing
        // to do and a late stateChanged no longer matches the current sink.
        core.sink = nullptr;
    } else {
        delete core.feed;
    }
    core.feed = nullptr;
}

void reportDeviceLost(const std::shared_ptr<Core> &core)
{
    std::optional<ThrowingStreamWriter<int>> waiter;
    {
        const std::lock_guard lock(core->mutex);
        // Recorded before the waiter resumes, so play() finds it on waking. An earlier failure is
        // kept.
        if (!core->failure)
            core->failure = AudioOutputError::Kind::deviceLost;
        waiter = core->takeWaiterLocked();
    }
    if (waiter)
        waiter->finish();
}

// Audio thread: opens the sink for the first buffer's format on the named
// device; nothing on success, else why not.
std::optional<AudioOutputError::Kind> openSink(const std::shared_ptr<Core> &core, const QByteArray &deviceName,
                                               const PCMBuffer &first)
{
    // Core has room for one sink, so an earlier one must go before its pointer is overwritten.
    teardownSink(*core);
    const QAudioDevice device = outputDeviceFor(deviceName);
    if (device.isNull())
        return AudioOutputError::Kind::noOutputDevice;
    QAudioFormat format;
    format.setSampleRate(int(first.sampleRate()));
    format.setChannelCount(first.channelCount());
    // Float even for 16-bit buffers, because readData() converts while copying.
    format.setSampleFormat(QAudioFormat::Float);
    auto *feed = new SinkFeed(core);
    auto *sink = new QAudioSink(device, format);
    feed->setParent(sink);
    core->feed = feed;
    core->sink = sink;
    const std::weak_ptr<Core> weak = core;
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [weak, sink](QAudio::State state) {
        // Underruns between buffers are normal; a stop with an error is the
        // device failing or going away.
        if (state != QAudio::StoppedState || sink->error() == QAudio::NoError)
            return;
        // The comparison ignores signals from a sink that has been torn down or replaced.
        if (const std::shared_ptr<Core> c = weak.lock(); c && c->sink == sink)
            reportDeviceLost(c);
    });
    sink->start(feed);
    // start() returns nothing, so the error and state tell whether the device opened.
    if (sink->error() != QAudio::NoError || sink->state() == QAudio::StoppedState) {
        teardownSink(*core);
        return AudioOutputError::Kind::openFailed;
    }
    return std::nullopt;
}

// Common end for stop(), the destructor, a cancel and play() itself. The buffer is dropped under
// the lock first, so a pull that comes before the queued teardown finds nothing to hand out.
void stopPlayback(const std::shared_ptr<Core> &core, bool resumeWaiter)
{
    std::optional<ThrowingStreamWriter<int>> waiter;
    {
        const std::lock_guard lock(core->mutex);
        core->isPlaying = false;
        core->current.reset();
        core->offset = 0;
        // play() passes false after a failure; a writer left behind then is cleared by the next
        // play().
        if (resumeWaiter)
            waiter = core->takeWaiterLocked();
    }
    // Queued behind an open that is already posted, so a stop during opening still tears down the
    // sink that open creates.
    QMetaObject::invokeMethod(audioThreadContext(), [core] { teardownSink(*core); }, Qt::QueuedConnection);
    if (waiter)
        waiter->finish();
}

// Awaits the one value (or the end) of a signal stream.
QCoro::Task<std::optional<int>> awaitSignal(ThrowingStream<int> &stream)
{
    // A stream finished without a value gives nullopt, which is how plain completions arrive. The
    // caller keeps the stream alive until this returns, as it is held by reference.
    auto next = stream.next();
    co_return co_await next;
}

} // namespace

SpeakerOutput::SpeakerOutput(std::optional<QString> deviceUID)
    : m_deviceUID(std::move(deviceUID)), m_core(std::make_shared<Core>())
{
}

SpeakerOutput::~SpeakerOutput()
{
    // The teardown queued here may run after this object is gone; it holds the core, not this.
    stopPlayback(m_core, true);
}

bool SpeakerOutput::isPlaying() const
{
    const std::lock_guard lock(m_core->mutex);
    return m_core->isPlaying;
}

void SpeakerOutput::stop()
{
    stopPlayback(m_core, true);
}

void SpeakerOutput::setPullObserver(std::function<void(qint64)> observer)
{
    const std::lock_guard lock(m_core->mutex);
    m_core->pullObserver = std::move(observer);
}

QCoro::Task<> SpeakerOutput::play(PCMStream stream)
{
    return play(std::move(stream), CancellationToken());
}

QCoro::Task<> SpeakerOutput::scheduleAndWaitForPlayback(const PCMBuffer &buffer)
{
    const std::shared_ptr<Core> core = m_core;
    StreamPair<int> signal = makeStream<int>();
    {
        // The check and the storing of the waiter share one lock with stopPlayback(): a stop
        // either comes first and the buffer is skipped, or comes later and takes the waiter.
        // Neither order leaves play() suspended.
        const std::lock_guard lock(core->mutex);
        if (!core->isPlaying || buffer.frameLength() == 0)
            co_return;
        core->current = buffer;
        core->offset = 0;
        // 1024 stereo frames add 1024 * 2 * 4 = 8192 bytes.
        core->bytesScheduled += qint64(buffer.frameLength()) * buffer.channelCount() * qint64(sizeof(float));
        // Stored before the kick below, because the pull it causes may consume the whole buffer at
        // once.
        core->pendingCompletion = std::move(signal.writer);
    }
    QMetaObject::invokeMethod(audioThreadContext(), [core] {
        if (auto *feed = static_cast<SinkFeed *>(core->feed))
            feed->kick();
    }, Qt::QueuedConnection);
    auto wait = awaitSignal(signal.stream);
    co_await wait;
}

QCoro::Task<> SpeakerOutput::play(PCMStream stream, CancellationToken cancel)
{
    const std::shared_ptr<Core> core = m_core;
    {
        // Test and set under one lock, so one of two simultaneous calls throws. It throws before
        // the cleanup at the end, which would otherwise stop the other call's playback.
        const std::lock_guard lock(core->mutex);
        if (core->isPlaying)
            throw AudioOutputError(AudioOutputError::Kind::alreadyPlaying);
        core->isPlaying = true;
        core->pendingCompletion.reset();
        core->failure.reset();
        core->bytesScheduled = 0;
    }
    const QByteArray deviceName = m_deviceUID.value_or(QString()).toUtf8();
    // Kept until the cancel registration is gone and the output has stopped, then rethrown to the
    // caller.
    std::exception_ptr failure;
    // Set by a cancel during the final drain; one noticed in the loop leaves through
    // throwIfCancelled() instead. The block below also bounds the registration, whose handler
    // refers to this coroutine's stream.
    bool cancelledWhilePlaying = false;
    {
        // A cancel stops the sound at once and ends a wait for the stream.
        const CancellationRegistration registration(cancel, [core, &stream] {
            stopPlayback(core, true);
            stream.cancel();
        });
        try {
            std::optional<PCMBuffer> first;
            double bytesPerSecond = 0;
            for (;;) {
                cancel.throwIfCancelled();
                auto next = stream.next();
                std::optional<PCMBuffer> buffer = co_await next;
                // A cancel during this wait also arrives as the end of the stream. stopPlayback()
                // has cleared isPlaying by then, so the drain is skipped and play() returns
                // normally.
                if (!buffer)
                    break;
                cancel.throwIfCancelled();
                if (!first) {
                    first = *buffer;
                    // 48000 Hz stereo gives 48000 * 2 * 4 = 384000.
                    bytesPerSecond = buffer->sampleRate() * buffer->channelCount() * double(sizeof(float));
                    // After an early stop no sink is opened; the buffers are still taken, and
                    // scheduling skips them.
                    if (isPlaying()) {
                        StreamPair<int> opened = makeStream<int>();
                        const PCMBuffer format = *buffer;
                        QMetaObject::invokeMethod(audioThreadContext(), [core, deviceName, format,
                                                                         writer = opened.writer] {
                            const std::optional<AudioOutputError::Kind> error = openSink(core, deviceName, format);
                            // Shifted by one because the first kind has the value 0, which here
                            // means success: noOutputDevice, value 1, travels as 2 and is shifted
                            // back by the receiver.
                            writer.write(error ? int(*error) + 1 : 0);
                            writer.finish();
                        }, Qt::QueuedConnection);
                        auto openedWait = awaitSignal(opened.stream);
                        const std::optional<int> result = co_await openedWait;
                        if (result && *result > 0)
                            throw AudioOutputError(AudioOutputError::Kind(*result - 1));
                    }
                } else if (!sameFormat(*first, *buffer)) {
                    // The sink keeps the format it was opened with, and nothing here resamples or
                    // remixes.
                    throw AudioOutputError(AudioOutputError::Kind::formatChanged);
                }
                cancel.throwIfCancelled();
                auto scheduled = scheduleAndWaitForPlayback(*buffer);
                co_await scheduled;
                {
                    // The wait ends alike for a pulled buffer, a stop and a lost device; only the
                    // failure tells the last one apart.
                    const std::lock_guard lock(core->mutex);
                    if (core->failure)
                        throw AudioOutputError(*core->failure);
                }
                cancel.throwIfCancelled();
            }
            // The stream ended: let the sound that was pulled leave the sink.
            qint64 written = 0;
            {
                const std::lock_guard lock(core->mutex);
                written = core->isPlaying ? core->bytesScheduled : 0;
            }
            if (written > 0 && bytesPerSecond > 0) {
                // At 384000 bytes per second, 576000 bytes are 1.5 s, or 1500000 microseconds.
                const qint64 writtenUSecs = qint64(double(written) / bytesPerSecond * 1e6);
                StreamPair<int> drained = makeStream<int>();
                QMetaObject::invokeMethod(audioThreadContext(), [core, writtenUSecs, bytesPerSecond,
                                                                 writer = drained.writer] {
                    // Created on the audio thread so that its ticks run there too, where the sink
                    // may be read.
                    auto *timer = new QTimer(audioThreadContext());
                    auto clock = std::make_shared<QElapsedTimer>();
                    clock->start();
                    // processedUSecs() counts what the server took, which runs
                    // ahead of the speaker by up to the sink's buffer: that much
                    // more is waited once it reaches the written duration.
                    // Bounded: what is left to play plus 2 s.
                    const qint64 startUSecs = core->sink ? core->sink->processedUSecs() : writtenUSecs;
                    // With 1.5 s written and 1.3 s processed, the limit is 200 + 2000 = 2200 ms,
                    // so a sink that stops advancing cannot hold play() for good.
                    const qint64 boundMs = std::max<qint64>(0, writtenUSecs - startUSecs) / 1000 + 2000;
                    // A 38400-byte buffer at 384000 bytes per second adds 100 ms; the extra wait
                    // is capped at 300 ms.
                    const qint64 bufferMs = core->sink
                                                ? std::min<qint64>(300, qint64(core->sink->bufferSize() * 1000.0
                                                                               / bytesPerSecond))
                                                : 0;
                    // -1 until the written duration is reached, then the time of the first tick
                    // that saw it. Later ticks leave it alone, or the extra wait would keep moving
                    // away.
                    auto reachedAt = std::make_shared<qint64>(-1);
                    QObject::connect(timer, &QTimer::timeout, timer, [core, writtenUSecs, boundMs, bufferMs, clock,
                                                                      reachedAt, timer, writer] {
                        bool failed = false;
                        {
                            const std::lock_guard lock(core->mutex);
                            failed = core->failure.has_value() || !core->isPlaying;
                        }
                        if (*reachedAt < 0 && core->sink && core->sink->processedUSecs() >= writtenUSecs)
                            *reachedAt = clock->elapsed();
                        const bool played = *reachedAt >= 0 && clock->elapsed() >= *reachedAt + bufferMs;
                        // A failure or stop, a missing sink, sound played out or the time limit
                        // each end the wait. The timer stops first, so the writer is finished
                        // once.
                        if (failed || !core->sink || played || clock->elapsed() >= boundMs) {
                            timer->stop();
                            timer->deleteLater();
                            writer.finish();
                        }
                    });
                    timer->start(10);
                }, Qt::QueuedConnection);
                auto drainWait = awaitSignal(drained.stream);
                co_await drainWait;
                {
                    const std::lock_guard lock(core->mutex);
                    if (core->failure)
                        throw AudioOutputError(*core->failure);
                }
                // The cancel handler's stop ended the drain without an error, so the token has to
                // be asked.
                if (cancel.isCancelled())
                    cancelledWhilePlaying = true;
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Runs for success and failure alike, and makes the output idle before the caller hears of
    // either.
    stopPlayback(core, !failure);
    if (failure)
        std::rethrow_exception(failure);
    if (cancelledWhilePlaying)
        throw CancellationError();
}

} // namespace vesk::voice

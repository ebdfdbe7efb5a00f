/*
 * Lets audio tests play known tones and record what the sound server delivers, all on a single
 * event loop. A Recorder starts a capture and hands its stream to a coroutine, which collects
 * buffers in a state that both share. The coroutine advances only while events are processed, so
 * the waiting helpers run the event loop instead of sleeping. The usual order is to construct the
 * Recorder, wait until it has started, play something, call stopAfter and then read the samples.
 */
#include "AudioTestSupport.h"

#include "VeskVoice/AudioDeviceManager.h"

#include "support/TestServices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace vesk::audio_test {

bool soundServerAvailable()
{
    // The environment is checked before any devices are listed, so outside the test setup this
    // returns without asking a sound server for anything.
    if (!test::underTestEnvironment() || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return false;
    for (const voice::AudioDevice &device : voice::AudioDeviceManager::enumerateDevices())
        if (device.uniqueID == QStringLiteral("vesk_mic_b"))
            return true;
    return false;
}

// Blocks for up to ten seconds without running the caller's event loop. A failed start, a timeout,
// a crash or a non-zero exit code gives an empty optional. A command that succeeds silently gives
// an empty string, which still counts as success in ASSERT_TRUE.
std::optional<QString> pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

voice::PCMBuffer toneBuffer(double rate, double seconds, double frequency, float amplitude)
{
    // The frame count is cut to a whole number: 16000 Hz for 0.5 seconds gives 8000 frames. Rate
    // and length must be ones that make() accepts, since the result is used directly.
    std::optional<voice::PCMBuffer> buffer
        = voice::PCMBuffer::make(voice::PCMFormat::float32, rate, 1, std::uint64_t(rate * seconds));
    float *samples = buffer->mutableFloatChannelData(0);
    for (std::uint32_t i = 0; i < buffer->frameLength(); ++i)
        samples[i] = amplitude * float(std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return *buffer;
}

voice::PCMStream streamOf(const QList<voice::PCMBuffer> &buffers)
{
    voice::StreamPair<voice::PCMBuffer> pair = voice::makeStream<voice::PCMBuffer>();
    for (const voice::PCMBuffer &buffer : buffers)
        pair.writer.write(buffer);
    // Without finishing, a reader would wait for more after the last buffer instead of seeing the
    // end of the stream.
    pair.writer.finish();
    return std::move(pair.stream);
}

// Held by shared pointer by both the Recorder and its coroutine, so it stays valid for the
// coroutine if the Recorder goes away before the stream has ended.
struct Recorder::State
{
    voice::MicrophoneCapture capture;
    QList<voice::PCMBuffer> buffers;
    bool started = false;
    bool ended = false;
    explicit State(const QString &source) : capture(source) {}
};

namespace recorder_detail {

// Takes its arguments by value so that they live in the coroutine's own frame. References could
// dangle once the Recorder's constructor has returned.
QCoro::Task<> recordInto(std::shared_ptr<Recorder::State> state, voice::PCMStream stream)
{
    for (;;) {
        auto next = stream.next();
        std::optional<voice::PCMBuffer> buffer = co_await next;
        if (!buffer)
            break;
        state->started = true;
        state->buffers.append(*buffer);
    }
    state->ended = true;
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// timeout of zero. Events are handled in slices of at most 10 ms between tests.
bool waitForCondition(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace recorder_detail

Recorder::Recorder(const QString &source, double rate) : m_state(std::make_shared<State>(source))
{
    voice::PCMStream stream = m_state->capture.start(rate);
    (void)recorder_detail::recordInto(m_state, std::move(stream));
}

Recorder::~Recorder()
{
    m_state->capture.stop();
    // Gives the coroutine time to see the end of the stream. After stopAfter the end has normally
    // been seen already, and this returns at once.
    recorder_detail::waitForCondition([this] { return m_state->ended; }, 2000);
}

bool Recorder::waitStarted(int timeoutMs)
{
    // The server delivers silence from a monitor as soon as it runs.
    return recorder_detail::waitForCondition([this] { return m_state->started; }, timeoutMs);
}

void Recorder::stopAfter(int settleMs)
{
    // Keeps recording for the settle time, so that sound still on its way through the server is
    // collected before the capture stops.
    spin(settleMs);
    m_state->capture.stop();
    recorder_detail::waitForCondition([this] { return m_state->ended; }, 2000);
}

QList<float> Recorder::samples() const
{
    QList<float> all;
    // Joins the buffers in order of arrival and takes channel 0 only.
    for (const voice::PCMBuffer &buffer : m_state->buffers)
        all.append(buffer.floatSamples(0));
    return all;
}

QList<voice::PCMBuffer> Recorder::buffers() const
{
    return m_state->buffers;
}

bool Recorder::ended() const
{
    return m_state->ended;
}

// Counts by magnitude and strictly: with a threshold of 0.5, a sample of -0.6 counts and one of
// exactly 0.5 does not.
qsizetype countAbove(const QList<float> &samples, float threshold)
{
    qsizetype n = 0;
    for (float s : samples)
        if (std::abs(s) > threshold)
            ++n;
    return n;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace vesk::audio_test

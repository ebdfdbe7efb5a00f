#include "VeskVoice/AudioDeviceManager.h"

#include "VeskVoice/PulseAudioServer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <pulse/volume.h>

#include <cmath>
#include <numbers>

namespace vesk::voice {

namespace {

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// A zeroed one-channel float buffer of frames frames at rate.
std::optional<PCMBuffer> silentMono(double rate, double frames)
{
    if (!(rate > 0) || !std::isfinite(rate) || !(frames >= 0) || frames > double(PCMBuffer::maxFrames))
        return std::nullopt;
    return PCMBuffer::make(PCMFormat::float32, rate, 1, std::uint64_t(frames));
}

} // namespace

AudioDeviceManager &AudioDeviceManager::shared()
{
    static AudioDeviceManager manager;
    return manager;
}

AudioDeviceManager::AudioDeviceManager()
{
    refreshDevices();
    installDeviceListener();
}

AudioDeviceManager::~AudioDeviceManager()
{
    removeDeviceListener();
}

void AudioDeviceManager::installDeviceListener()
{
    m_listening = true;
    // On libpulse's thread, where no query can run: only queue the refresh.
    PulseAudioServer::shared().setChangeHandler([this] { requestRefresh(); });
}

void AudioDeviceManager::requestRefresh()
{
    if (m_refreshQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        m_refreshQueued = false;
        refreshDevices();
    }, Qt::QueuedConnection);
}

void AudioDeviceManager::removeDeviceListener()
{
    if (!m_listening)
        return;
    m_listening = false;
    PulseAudioServer::shared().setChangeHandler({});
}

void AudioDeviceManager::refreshDevices()
{
    const QList<AudioDevice> all = enumerateDevices();
    QList<AudioDevice> inputs;
    QList<AudioDevice> outputs;
    for (const AudioDevice &device : all) {
        if (device.hasInput)
            inputs.append(device);
        if (device.hasOutput)
            outputs.append(device);
    }
    const QString outputName = defaultDeviceName(AudioScope::output, all);
    const QString inputName = defaultDeviceName(AudioScope::input, all);
    if (onMainThread() && thread() == QThread::currentThread()) {
        publish(inputs, outputs, outputName, inputName);
        return;
    }
    QMetaObject::invokeMethod(this, [this, inputs, outputs, outputName, inputName] {
        publish(inputs, outputs, outputName, inputName);
    }, Qt::QueuedConnection);
}

void AudioDeviceManager::publish(const QList<AudioDevice> &inputs, const QList<AudioDevice> &outputs,
                                 const QString &outputName, const QString &inputName)
{
    bool any = false;
    if (m_inputDevices != inputs) {
        m_inputDevices = inputs;
        any = true;
        emit inputDevicesChanged();
    }
    if (m_outputDevices != outputs) {
        m_outputDevices = outputs;
        any = true;
        emit outputDevicesChanged();
    }
    if (m_defaultOutputDeviceName != outputName) {
        m_defaultOutputDeviceName = outputName;
        any = true;
        emit defaultOutputDeviceNameChanged();
    }
    if (m_defaultInputDeviceName != inputName) {
        m_defaultInputDeviceName = inputName;
        any = true;
        emit defaultInputDeviceNameChanged();
    }
    if (any)
        emit changed();
}

QList<AudioDevice> AudioDeviceManager::enumerateDevices()
{
    const std::optional<PulseSnapshot> snap = PulseAudioServer::shared().snapshot();
    if (!snap)
        return {};
    QList<AudioDevice> devices;
    for (const PulseDeviceInfo &sink : snap->sinks)
        devices.append(AudioDevice{sink.index, sink.name, sink.description, false, true});
    for (const PulseDeviceInfo &source : snap->sources)
        if (!source.isMonitor)
            devices.append(AudioDevice{source.index, source.name, source.description, true, false});
    return devices;
}

QString AudioDeviceManager::defaultDeviceName(AudioScope scope, const QList<AudioDevice> &devices)
{
    const std::optional<QString> name = PulseAudioServer::shared().defaultName(scope);
    if (!name || name->isEmpty())
        return {};
    for (const AudioDevice &device : devices)
        if (device.uniqueID == *name && (scope == AudioScope::output ? device.hasOutput : device.hasInput))
            return device.name;
    return {};
}

std::optional<std::uint32_t> AudioDeviceManager::deviceID(const std::optional<QString> &uid)
{
    if (!uid || uid->isEmpty())
        return std::nullopt;
    if (const auto source = PulseAudioServer::shared().device(AudioScope::input, *uid); source && !source->isMonitor)
        return source->index;
    if (const auto sink = PulseAudioServer::shared().device(AudioScope::output, *uid))
        return sink->index;
    return std::nullopt;
}

std::optional<std::uint32_t> AudioDeviceManager::resolveDeviceID(const std::optional<QString> &uid, AudioScope scope)
{
    const QString name = uid.value_or(QString());
    // An empty name asks the server for the scope's default device.
    const std::optional<PulseDeviceInfo> info = PulseAudioServer::shared().device(scope, name);
    if (!info)
        return std::nullopt;
    return info->index;
}

float AudioDeviceManager::getVolume(const std::optional<QString> &uid, AudioScope scope)
{
    const std::optional<PulseDeviceInfo> info = PulseAudioServer::shared().device(scope, uid.value_or(QString()));
    if (!info || info->channels.isEmpty())
        return 0.75f;
    std::uint32_t loudest = 0;
    for (std::uint32_t v : info->channels)
        loudest = std::max(loudest, v);
    return std::clamp(float(double(loudest) / double(PA_VOLUME_NORM)), 0.0f, 1.0f);
}

void AudioDeviceManager::setVolume(const std::optional<QString> &uid, AudioScope scope, float volume)
{
    if (!std::isfinite(volume))
        return;
    PulseAudioServer &server = PulseAudioServer::shared();
    const std::optional<PulseDeviceInfo> info = server.device(scope, uid.value_or(QString()));
    if (!info || info->channels.isEmpty())
        return;
    const double target = std::clamp(double(volume), 0.0, 1.0) * double(PA_VOLUME_NORM);
    std::uint32_t loudest = 0;
    for (std::uint32_t v : info->channels)
        loudest = std::max(loudest, v);
    QList<std::uint32_t> channels;
    for (std::uint32_t v : info->channels) {
        // Every channel in the same ratio; a silent device gets the level on all.
        const double scaled = loudest == 0 ? target : double(v) * target / double(loudest);
        channels.append(std::uint32_t(std::lround(scaled)));
    }
    server.setChannelVolumes(scope, info->name, channels);
}

std::optional<PCMBuffer> AudioDeviceManager::makeTestToneBuffer(double rate)
{
    std::optional<PCMBuffer> buffer = silentMono(rate, std::trunc(rate * 2.55));
    if (!buffer)
        return std::nullopt;
    float *samples = buffer->mutableFloatChannelData(0);
    if (!samples)
        return std::nullopt;
    const std::int64_t total = buffer->frameLength();
    const std::int64_t attack = std::int64_t(rate * 0.02);
    const std::int64_t release = std::int64_t(rate * 0.08);
    const std::int64_t gap = std::int64_t(rate * 0.05);
    struct Note
    {
        double frequency;
        double duration;
    };
    static constexpr Note notes[] = {{523.25, 0.25}, {659.25, 0.25}, {783.99, 0.3}, {880.0, 0.4},
                                     {783.99, 0.25}, {659.25, 0.25}, {523.25, 0.5}};
    std::int64_t offset = 0;
    for (const Note &note : notes) {
        const std::int64_t n = std::int64_t(rate * note.duration);
        const double omega = 2.0 * std::numbers::pi * note.frequency;
        for (std::int64_t i = 0; i < n && offset + i < total; ++i) {
            const double t = double(i) / rate;
            float s = float(std::sin(omega * t) + 0.3 * std::sin(2 * omega * t) + 0.1 * std::sin(3 * omega * t));
            if (i < attack)
                s *= float(i) / float(attack);
            if (i > n - release) {
                const float r = float(i - (n - release)) / float(release);
                s *= 1 - r * r;
            }
            samples[offset + i] = s * 0.22f;
        }
        offset += n + gap;
    }
    return buffer;
}

std::optional<PCMBuffer> AudioDeviceManager::makeSineToneBuffer(double rate, double duration, double frequency)
{
    std::optional<PCMBuffer> buffer = silentMono(rate, std::trunc(rate * duration));
    if (!buffer)
        return std::nullopt;
    float *samples = buffer->mutableFloatChannelData(0);
    if (!samples)
        return std::nullopt;
    const std::int64_t frames = buffer->frameLength();
    const double fade = std::trunc(rate * 0.05);
    for (std::int64_t i = 0; i < frames; ++i) {
        float s = float(std::sin(2.0 * std::numbers::pi * frequency * double(i) / rate));
        if (double(i) < fade)
            s *= float(double(i) / fade);
        const std::int64_t after = frames - 1 - i;
        if (double(after) < fade)
            s *= float(double(after) / fade);
        samples[i] = s * 0.3f;
    }
    return buffer;
}

float AudioDeviceManager::rmsLevel(const PCMBuffer &buffer)
{
    const float *samples = buffer.floatChannelData(0);
    if (!samples || buffer.frameLength() == 0)
        return 0;
    float sum = 0;
    for (std::uint32_t i = 0; i < buffer.frameLength(); ++i)
        sum += samples[i] * samples[i];
    return std::sqrt(sum / float(buffer.frameLength()));
}

bool hasAudioInputDevice()
{
    for (const AudioDevice &device : AudioDeviceManager::enumerateDevices())
        if (device.hasInput)
            return true;
    return false;
}

} // namespace vesk::voice

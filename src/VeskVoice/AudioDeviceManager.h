#pragma once

// The sound server's devices as the voice features see them, and the
// device helpers of the Audio settings page.
//
// AudioDeviceManager::shared() is the one observable manager, made on first
// use on the main thread: it lists the devices at once and then follows the
// server. Every sink, source or server event queues one refreshDevices() on
// the main thread (events that arrive before it runs share it), so a device
// plugged in or out, or a new default, shows without a prompt. The lists
// and names change only on the main thread, and only when the new value
// differs; each change emits its own signal, then changed(). The queries
// stay on the main thread: run from a thread of the manager's own, they
// made libpulse fail its own checks and crash the process as it quit.
//
// The static helpers touch no shared state of the manager and may run on
// any thread; those that ask the server block for one local round trip and
// fail soft (no server: empty lists, no ids, volume 0.75).

#include "VeskVoice/AudioDevice.h"
#include "VeskVoice/PCMBuffer.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>

namespace vesk::voice {

class AudioDeviceManager final : public QObject
{
    Q_OBJECT

public:
    // Main thread, first use included.
    static AudioDeviceManager &shared();
    ~AudioDeviceManager() override;

    [[nodiscard]] const QList<AudioDevice> &inputDevices() const { return m_inputDevices; }
    [[nodiscard]] const QList<AudioDevice> &outputDevices() const { return m_outputDevices; }
    [[nodiscard]] const QString &defaultOutputDeviceName() const { return m_defaultOutputDeviceName; }
    [[nodiscard]] const QString &defaultInputDeviceName() const { return m_defaultInputDeviceName; }

    // Re-reads everything and publishes it: at once on the main thread,
    // else queued there.
    void refreshDevices();
    // The same, queued on the main thread; returns at once. Requests made
    // before the refresh runs share it.
    void requestRefresh();

    // Sinks (outputs), then sources that are not monitors (inputs), in the
    // server's order; empty without a server.
    [[nodiscard]] static QList<AudioDevice> enumerateDevices();
    // The name of the scope's default device when it is in devices, else "".
    [[nodiscard]] static QString defaultDeviceName(AudioScope scope, const QList<AudioDevice> &devices);
    // The id of the device with that unique ID (inputs first); nothing for
    // an absent, empty or unknown ID.
    [[nodiscard]] static std::optional<std::uint32_t> deviceID(const std::optional<QString> &uid);
    // Of the UID within the scope when one is given (unknown: nothing, no
    // fall-back), else of the scope's default device.
    [[nodiscard]] static std::optional<std::uint32_t> resolveDeviceID(const std::optional<QString> &uid,
                                                                      AudioScope scope);
    // The device's level against 100% (its loudest channel), 0 to 1; 0.75
    // when there is no such device or no server.
    [[nodiscard]] static float getVolume(const std::optional<QString> &uid, AudioScope scope);
    // Scales every channel so the loudest is at volume (0 to 1), keeping
    // the balance; nothing for an unknown device.
    static void setVolume(const std::optional<QString> &uid, AudioScope scope, float volume);

    // The seven-note test melody (2.55 s) and one faded tone, one float
    // channel at rate; nothing for a rate that is not a positive number.
    [[nodiscard]] static std::optional<PCMBuffer> makeTestToneBuffer(double sampleRate);
    [[nodiscard]] static std::optional<PCMBuffer> makeSineToneBuffer(double sampleRate, double duration,
                                                                     double frequency);
    // Root mean square of channel 0; 0 for an empty or non-float buffer.
    [[nodiscard]] static float rmsLevel(const PCMBuffer &buffer);

signals:
    void inputDevicesChanged();
    void outputDevicesChanged();
    void defaultOutputDeviceNameChanged();
    void defaultInputDeviceNameChanged();
    void changed();

private:
    AudioDeviceManager();
    void publish(const QList<AudioDevice> &inputs, const QList<AudioDevice> &outputs, const QString &outputName,
                 const QString &inputName);
    void installDeviceListener();
    void removeDeviceListener();

    QList<AudioDevice> m_inputDevices;
    QList<AudioDevice> m_outputDevices;
    QString m_defaultOutputDeviceName;
    QString m_defaultInputDeviceName;
    bool m_listening = false;
    std::atomic<bool> m_refreshQueued{false};
};

// Whether the server offers at least one input device (a source that is
// not a monitor). Any thread; blocks for one round trip. The default probe
// for the microphone permission row.
[[nodiscard]] bool hasAudioInputDevice();

} // namespace vesk::voice

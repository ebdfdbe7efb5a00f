#pragma once

// Whether the application may record from the microphone, as the General
// settings pane shows it.
//
// A program outside a sandbox has no per-application microphone permission
// on Linux, so "authorised" means the sound server lists at least one input
// device (the probe), and "not determined" never happens. Granting access
// means plugging in or enabling a source in the desktop's sound settings:
// openMicrophoneSettings() starts them, and a poll (15 passes, 2 s apart by
// default) and the application becoming active pick up the change.
//
// States of the poll: none, running (startPolling), finished (a pass saw
// the microphone, 15 passes ran, or stopPolling). At most one runs; a
// finished poll stays reported finished until the next start or stop.
//
// The probe asks the sound server, which may be slow or hung: it runs on a
// worker, and a probe that has not answered within the probe limit is given
// up (the flag stays as it was; the next refresh asks again).
//
// Main thread only. One shared instance for the process; tests make their
// own with an injected probe.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace vesk {

class SystemPermissionStatus final : public QObject
{
    Q_OBJECT
public:
    // True when an input device is there to record from.
    using InputProbe = std::function<bool()>;

    static constexpr int kPollPasses = 15;
    static constexpr std::chrono::milliseconds kPollInterval{2000};
    static constexpr std::chrono::milliseconds kProbeLimit{3000};

    // The process's instance over the default probe (the input devices of
    // Qt Multimedia), created on first use.
    [[nodiscard]] static SystemPermissionStatus &shared();
    // The default probe: the sound server lists an input device (one local
    // round trip; Qt keeps the start-up device list).
    [[nodiscard]] static InputProbe defaultInputProbe();

    // Reads the probe once and follows the application's activation.
    explicit SystemPermissionStatus(InputProbe probe = defaultInputProbe(),
                                    std::chrono::milliseconds pollInterval = kPollInterval,
                                    QObject *parent = nullptr, std::chrono::milliseconds probeLimit = kProbeLimit);

    [[nodiscard]] bool micAuthorized() const { return m_micAuthorized; }
    // Always false here: nobody is ever asked.
    [[nodiscard]] bool micNotDetermined() const { return false; }
    // Whether a poll runs now.
    [[nodiscard]] bool isPolling() const { return m_pollTimer.isActive(); }
    // Passes the current (or last) poll has made.
    [[nodiscard]] int pollPassesDone() const { return m_passesDone; }

    // Asks the probe on a worker and returns at once; changed() when the
    // answer moves the flag. A refresh while one is asked asks once more
    // after it.
    void refresh();
    // Whether a probe is being asked now.
    [[nodiscard]] bool isProbing() const { return m_probing; }
    // Nothing to ask on this platform.
    void requestMicrophoneAccess() {}
    void startPolling();
    void stopPolling();

    // The desktop sound settings programs tried in order, with their fixed
    // arguments: gnome-control-center sound, systemsettings kcm_pulseaudio,
    // pavucontrol.
    struct SoundSettingsProgram
    {
        QString program;
        QStringList arguments;
    };
    [[nodiscard]] static const QList<SoundSettingsProgram> &soundSettingsPrograms();
    // Starts the first of them found on PATH, detached; false when none is
    // there or it cannot start. Nothing from outside reaches the arguments.
    static bool openMicrophoneSettings();

signals:
    void changed();
    void pollingChanged();

private:
    void pollPass();
    void startProbe();
    void probeAnswered(quint64 generation, bool authorized);

    InputProbe m_probe;
    bool m_micAuthorized = false;
    QTimer m_pollTimer;
    int m_passesDone = 0;
    std::chrono::milliseconds m_probeLimit;
    quint64 m_probeGeneration = 0;
    bool m_probing = false;
    bool m_askAgain = false;
};

} // namespace vesk

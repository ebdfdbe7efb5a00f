#pragma once

// Our one connection to the desktop's sound server over libpulse (PipeWire
// serves the same API), on libpulse's threaded main loop.
//
// States: disconnected -> connected -> disconnected. The first call
// connects (never autospawning a server); a failed connection or one the
// server dropped is tried again at the next call. While connected the
// change handler is called for every sink, source and server event, and
// once when the connection is lost; it runs on libpulse's thread and must
// only queue work.
//
// Every query blocks its caller for one round trip to the local server (a
// few hundred microseconds) and fails soft: nothing when there is no
// server. Callable from any thread except libpulse's own (the change
// handler's), where it gives nothing.

#include "VeskVoice/AudioDevice.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vesk::voice {

struct PulseDeviceInfo
{
    std::uint32_t index = 0;
    QString name;
    QString description;
    bool isMonitor = false;        // a sink's monitor source
    QList<std::uint32_t> channels; // per-channel volume, PA_VOLUME_NORM = 100%
};

struct PulseSnapshot
{
    QList<PulseDeviceInfo> sinks;
    QList<PulseDeviceInfo> sources;
    QString defaultSinkName;
    QString defaultSourceName;
};

class PulseAudioServer final
{
public:
    static PulseAudioServer &shared();
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer &) = delete;
    PulseAudioServer &operator=(const PulseAudioServer &) = delete;

    // Everything the server lists; nothing without a server.
    [[nodiscard]] std::optional<PulseSnapshot> snapshot();
    // One sink or source by name (an empty name: the default one).
    [[nodiscard]] std::optional<PulseDeviceInfo> device(AudioScope scope, const QString &name);
    // The name of the default sink or source; nothing without a server.
    [[nodiscard]] std::optional<QString> defaultName(AudioScope scope);
    // Sets every channel of the named device; false when it cannot be done.
    bool setChannelVolumes(AudioScope scope, const QString &name, const QList<std::uint32_t> &channels);

    // Replaces the change handler (see above); connects when there is none.
    void setChangeHandler(std::function<void()> handler);

private:
    PulseAudioServer();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vesk::voice

#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstdint>

namespace vesk::voice {

// Which side of the sound server a device is on.
enum class AudioScope {
    input,  // sources (microphones); monitors of outputs are not listed
    output, // sinks (speakers)
};

// One device of the sound server. id is the server's index (sinks and
// sources are numbered apart, so an id is unique within one list);
// uniqueID is the sink or source name, the persistent key the settings
// store and the same text as QAudioDevice::id(); name is its description.
struct AudioDevice
{
    std::uint32_t id = 0;
    QString uniqueID;
    QString name;
    bool hasInput = false;
    bool hasOutput = false;

    friend bool operator==(const AudioDevice &, const AudioDevice &) = default;
};

inline size_t qHash(const AudioDevice &device, size_t seed = 0)
{
    return qHashMulti(seed, device.id, device.uniqueID, device.name, device.hasInput, device.hasOutput);
}

} // namespace vesk::voice

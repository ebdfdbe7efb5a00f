#pragma once

#include <QList>
#include <QtGlobal>

#include <cstdint>
#include <optional>

namespace vesk::voice {

enum class PCMFormat {
    float32, // 32-bit float samples, nominally in [-1, 1]
    int16,   // signed 16-bit samples
};

// A block of PCM audio, standing in for the platform's PCM buffer: sample
// rate, channel count, sample format, frame capacity and frame length, and
// one array of samples per channel (non-interleaved). The arrays are
// implicitly shared, so copies are cheap and a write detaches only the
// copy written to.
//
// Only a float32 buffer has float channel data and only an int16 buffer
// int16 data; the other accessor gives null, which is how callers tell
// "no float data". A buffer holds at most 2^32 - 1 frames (the platform's
// frame count is 32-bit).
class PCMBuffer final
{
public:
    static constexpr std::uint64_t maxFrames = 0xFFFFFFFFu;

    // A buffer of frameCapacity zero frames whose frame length is its
    // capacity. Nothing for a sample rate that is not a positive finite
    // number, fewer than one channel, more than maxFrames frames, or memory
    // that cannot be had.
    [[nodiscard]] static std::optional<PCMBuffer> make(PCMFormat format, double sampleRate, int channelCount,
                                                       std::uint64_t frameCapacity);
    // One float channel holding the samples (tests, converters).
    [[nodiscard]] static std::optional<PCMBuffer> mono(const QList<float> &samples, double sampleRate);

    [[nodiscard]] PCMFormat format() const { return m_format; }
    [[nodiscard]] double sampleRate() const { return m_sampleRate; }
    [[nodiscard]] int channelCount() const { return m_channelCount; }
    [[nodiscard]] std::uint32_t frameCapacity() const { return m_frameCapacity; }
    [[nodiscard]] std::uint32_t frameLength() const { return m_frameLength; }
    // False, and nothing changes, for a length past the capacity.
    bool setFrameLength(std::uint32_t frames);

    [[nodiscard]] bool hasFloatData() const { return m_format == PCMFormat::float32; }
    // frameCapacity samples of the channel, or null (not a float buffer, or
    // no such channel).
    [[nodiscard]] const float *floatChannelData(int channel) const;
    [[nodiscard]] float *mutableFloatChannelData(int channel);
    [[nodiscard]] const qint16 *int16ChannelData(int channel) const;
    [[nodiscard]] qint16 *mutableInt16ChannelData(int channel);

    // The first frameLength samples of a float channel (empty when there
    // is none).
    [[nodiscard]] QList<float> floatSamples(int channel = 0) const;

    // Same format, rate, channels and frame length, and the same samples
    // within the frame length.
    friend bool operator==(const PCMBuffer &a, const PCMBuffer &b);

private:
    PCMBuffer() = default;

    PCMFormat m_format = PCMFormat::float32;
    double m_sampleRate = 0;
    int m_channelCount = 0;
    std::uint32_t m_frameCapacity = 0;
    std::uint32_t m_frameLength = 0;
    QList<QList<float>> m_floatChannels;
    QList<QList<qint16>> m_int16Channels;
};

} // namespace vesk::voice

/*
 * Builds blocks of PCM samples and gives checked access to them. make() and mono() refuse bad
 * arguments by returning nothing, and the other functions rely on what these two set up: one array
 * per channel in the list that matches the format, each frameCapacity samples long, with the other
 * list empty. The accessors therefore need only an index check, which also turns away the wrong
 * format, and setFrameLength() keeps the frame length within the arrays.
 */
#include "VeskVoice/PCMBuffer.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vesk::voice {

namespace {
// What an empty channel's data points at: a float channel of no frames
// still has float data, it is only empty. Never written (capacity 0).
float g_emptyFloatChannel = 0.0f;
qint16 g_emptyInt16Channel = 0;
} // namespace

std::optional<PCMBuffer> PCMBuffer::make(PCMFormat format, double sampleRate, int channelCount,
                                         std::uint64_t frameCapacity)
{
    // The frame count must be checked before the 32-bit casts below: 4294967296 frames are refused
    // here, where the cast would give 0. isfinite() is needed for NaN, which the comparison with 0
    // lets through.
    if (!std::isfinite(sampleRate) || sampleRate <= 0 || channelCount < 1 || frameCapacity > maxFrames)
        return std::nullopt;
    PCMBuffer buffer;
    buffer.m_format = format;
    buffer.m_sampleRate = sampleRate;
    buffer.m_channelCount = channelCount;
    buffer.m_frameCapacity = std::uint32_t(frameCapacity);
    buffer.m_frameLength = std::uint32_t(frameCapacity);
    try {
        if (format == PCMFormat::float32)
            buffer.m_floatChannels.fill(QList<float>(qsizetype(frameCapacity), 0.0f), channelCount);
        else
            buffer.m_int16Channels.fill(QList<qint16>(qsizetype(frameCapacity), qint16(0)), channelCount);
        // fill() shares one array among the channels; give each its own now
        // rather than on the first write from an audio thread.
        for (QList<float> &channel : buffer.m_floatChannels)
            channel.detach();
        for (QList<qint16> &channel : buffer.m_int16Channels)
            channel.detach();
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
    return buffer;
}

std::optional<PCMBuffer> PCMBuffer::mono(const QList<float> &samples, double sampleRate)
{
    if (!std::isfinite(sampleRate) || sampleRate <= 0 || std::uint64_t(samples.size()) > maxFrames)
        return std::nullopt;
    PCMBuffer buffer;
    buffer.m_format = PCMFormat::float32;
    buffer.m_sampleRate = sampleRate;
    buffer.m_channelCount = 1;
    buffer.m_frameCapacity = std::uint32_t(samples.size());
    buffer.m_frameLength = buffer.m_frameCapacity;
    buffer.m_floatChannels = {samples};
    return buffer;
}

bool PCMBuffer::setFrameLength(std::uint32_t frames)
{
    if (frames > m_frameCapacity)
        return false;
    m_frameLength = frames;
    return true;
}

const float *PCMBuffer::floatChannelData(int channel) const
{
    if (channel < 0 || channel >= m_floatChannels.size())
        return nullptr;
    const QList<float> &samples = m_floatChannels.at(channel);
    return samples.isEmpty() ? &g_emptyFloatChannel : samples.constData();
}

float *PCMBuffer::mutableFloatChannelData(int channel)
{
    if (channel < 0 || channel >= m_floatChannels.size())
        return nullptr;
    QList<float> &samples = m_floatChannels[channel];
    // data() detaches an array shared with another buffer, so the copying happens here and not at
    // the first write. Take the pointer again after copying the buffer: an older one still points
    // into the array that both then share.
    return samples.isEmpty() ? &g_emptyFloatChannel : samples.data();
}

const qint16 *PCMBuffer::int16ChannelData(int channel) const
{
    if (channel < 0 || channel >= m_int16Channels.size())
        return nullptr;
    const QList<qint16> &samples = m_int16Channels.at(channel);
    return samples.isEmpty() ? &g_emptyInt16Channel : samples.constData();
}

qint16 *PCMBuffer::mutableInt16ChannelData(int channel)
{
    if (channel < 0 || channel >= m_int16Channels.size())
        return nullptr;
    QList<qint16> &samples = m_int16Channels[channel];
    return samples.isEmpty() ? &g_emptyInt16Channel : samples.data();
}

QList<float> PCMBuffer::floatSamples(int channel) const
{
    if (channel < 0 || channel >= m_floatChannels.size())
        return {};
    // first() needs a count no larger than the array, which holds because the frame length never
    // passes the capacity.
    return m_floatChannels.at(channel).first(qsizetype(m_frameLength));
}

bool operator==(const PCMBuffer &a, const PCMBuffer &b)
{
    if (a.m_format != b.m_format || a.m_sampleRate != b.m_sampleRate || a.m_channelCount != b.m_channelCount
        || a.m_frameLength != b.m_frameLength)
        return false;
    // Capacity and the samples past the frame length do not count: buffers with capacities 480 and
    // 960, both cut to 100 frames, are equal when their first 100 samples match. A NaN sample
    // makes a buffer unequal even to its own copy.
    const qsizetype n = qsizetype(a.m_frameLength);
    for (int c = 0; c < a.m_channelCount; ++c) {
        const bool same = a.m_format == PCMFormat::float32
                              ? std::equal(a.m_floatChannels.at(c).cbegin(), a.m_floatChannels.at(c).cbegin() + n,
                                           b.m_floatChannels.at(c).cbegin())
                              : std::equal(a.m_int16Channels.at(c).cbegin(), a.m_int16Channels.at(c).cbegin() + n,
                                           b.m_int16Channels.at(c).cbegin());
        if (!same)
            return false;
    }
    return true;
}

} // namespace vesk::voice

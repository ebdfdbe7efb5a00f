#include "VeskVoice/AudioEncoding.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace vesk::voice {

namespace {

// The RIFF size (36 + data size) and the byte rate (rate * 2) are 32-bit.
constexpr std::uint64_t kMaxWAVFrames = (0xFFFFFFFFull - 36) / 2;
constexpr double kMaxWAVRate = 2147483647.0;

void wavPutTag(char *at, const char (&tag)[5])
{
    std::memcpy(at, tag, 4);
}

void wavPut32(char *at, std::uint32_t value)
{
    qToLittleEndian(value, at);
}

void wavPut16(char *at, std::uint16_t value)
{
    qToLittleEndian(value, at);
}

// Scaled by 32767, so -1.0 gives -32767 and -32768 is never written.
inline qint16 wavSample(float x)
{
    if (x < 1.0f)
        return qint16(std::max(x, -1.0f) * 32767.0f);
    return 32767;
}

} // namespace

std::optional<qsizetype> encodedWAVSize(const PCMBuffer &buffer)
{
    if (!buffer.floatChannelData(0))
        return std::nullopt;
    const std::uint64_t frames = buffer.frameLength();
    if (frames > kMaxWAVFrames || !(buffer.sampleRate() < kMaxWAVRate + 1.0))
        return std::nullopt;
    return qsizetype(44 + frames * 2);
}

bool appendWAV(const PCMBuffer &buffer, QByteArray &out)
{
    const std::optional<qsizetype> size = encodedWAVSize(buffer);
    if (!size)
        return false;
    const float *samples = buffer.floatChannelData(0);
    const std::uint64_t frames = buffer.frameLength();
    const auto rateField = std::uint32_t(buffer.sampleRate()); // the fraction is dropped
    const auto dataSize = std::uint32_t(frames * 2);

    const qsizetype at = out.size();
    out.resize(at + *size);
    char *p = out.data() + at;
    wavPutTag(p, "RIFF");
    wavPut32(p + 4, 36 + dataSize);
    wavPutTag(p + 8, "WAVE");
    wavPutTag(p + 12, "fmt ");
    wavPut32(p + 16, 16);
    wavPut16(p + 20, 1); // integer PCM
    wavPut16(p + 22, 1); // one channel
    wavPut32(p + 24, rateField);
    wavPut32(p + 28, rateField * 2);
    wavPut16(p + 32, 2);
    wavPut16(p + 34, 16);
    wavPutTag(p + 36, "data");
    wavPut32(p + 40, dataSize);
    char *data = p + 44;
    for (std::uint64_t i = 0; i < frames; ++i)
        qToLittleEndian(wavSample(samples[i]), data + 2 * i);
    return true;
}

std::optional<QByteArray> encodeWAV(const PCMBuffer &buffer)
{
    QByteArray out;
    if (!appendWAV(buffer, out))
        return std::nullopt;
    return out;
}

std::optional<PCMBuffer> pcm16ToBuffer(QByteArrayView bytes, double sampleRate)
{
    if (bytes.size() < 2)
        return std::nullopt;
    const std::uint64_t frames = std::uint64_t(bytes.size()) / 2;
    std::optional<PCMBuffer> buffer = PCMBuffer::make(PCMFormat::float32, sampleRate, 1, frames);
    if (!buffer)
        return std::nullopt;
    float *out = buffer->mutableFloatChannelData(0);
    if (!out)
        return std::nullopt;
    const char *in = bytes.data();
    for (std::uint64_t i = 0; i < frames; ++i)
        out[i] = float(qFromLittleEndian<qint16>(in + 2 * i)) / 32768.0f;
    return buffer;
}

} // namespace vesk::voice

#pragma once

// The PCM conversions the speech clients share: a recording to WAV bytes
// for upload, and raw 16-bit speech from a service to a playable buffer.
// Pure functions of their inputs; any thread.

#include "VeskVoice/PCMBuffer.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace vesk::voice {

// A 44-byte little-endian WAV header (PCM, one channel, 16 bits, the
// buffer's rate with its fraction dropped) and one signed 16-bit sample per
// frame of channel 0: x below 1.0 becomes max(x, -1) * 32767 truncated
// toward zero; 1.0 and above, and NaN, become 32767. Nothing for a buffer
// without float data, or one past the WAV header's 32-bit fields (more
// than 2147483629 frames, or a rate of 2^31 Hz or more).
[[nodiscard]] std::optional<QByteArray> encodeWAV(const PCMBuffer &buffer);
// The size encodeWAV would give, without encoding; nothing where it gives
// nothing.
[[nodiscard]] std::optional<qsizetype> encodedWAVSize(const PCMBuffer &buffer);
// encodeWAV's bytes appended to out, for a request body that should not
// hold a second copy; false, and out unchanged, where it gives nothing.
bool appendWAV(const PCMBuffer &buffer, QByteArray &out);

// Raw signed 16-bit little-endian mono samples to a float32 mono buffer at
// sampleRate, each sample divided by 32768; a trailing odd byte is ignored.
// Nothing for fewer than 2 bytes, a rate that is not a positive finite
// number, more than 2^32 - 1 samples, or memory that cannot be had.
[[nodiscard]] std::optional<PCMBuffer> pcm16ToBuffer(QByteArrayView bytes, double sampleRate);

} // namespace vesk::voice

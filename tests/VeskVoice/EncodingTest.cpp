// WAV and PCM conversions, multipart bodies and the PCM buffer's limits,
// byte for byte.
#include "VoiceTestSupport.h"

#include "VeskVoice/AudioEncoding.h"
#include "VeskVoice/MultipartFormData.h"
#include "VeskVoice/PCMBuffer.h"

#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>
#include <string>

namespace voice_encoding_test_suite {

// Table rows print as their label.
template <class Row>
    requires requires(const Row &row) { row.label; }
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the row types. The requires clause keeps it away from types without a label, which print as
// usual.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.label;
}

using vesk::voice::PCMBuffer;
using vesk::voice::PCMFormat;

// The samples start right after the 44 header bytes, two bytes per frame, so frame 1 is read from
// bytes 46 and 47. This holds for mono files only, and nothing checks the bounds: the array must
// reach past the frame asked for.
qint16 sampleAt(const QByteArray &wav, int frame)
{
    return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * frame);
}

// Offsets used in these tests are 4 for the RIFF size, 24 for the sample rate, 28 for the byte
// rate and 40 for the size of the data.
quint32 field32(const QByteArray &wav, int offset)
{
    return qFromLittleEndian<quint32>(wav.constData() + offset);
}

TEST(EncodeWAV, ThreeFramesAt16kHzGiveTheWholeFile)
{
    const auto wav = vesk::voice::encodeWAV(vesk::voice_test::floatBuffer({0.5f, -2.0f, 1.0f}, 16000));
    ASSERT_TRUE(wav);
    // Pieces with zero bytes are given an explicit length, since a plain literal would end at its
    // first zero. Three frames make 6 data bytes, so the RIFF size is 36 + 6 = 42, or 0x2a, and
    // the file has 44 + 6 = 50 bytes. The sample -2.0 is clamped to -1.0 before it is scaled.
    const QByteArray expected = QByteArray("RIFF") + QByteArray("\x2a\x00\x00\x00", 4) + "WAVE" + "fmt "
                                + QByteArray("\x10\x00\x00\x00\x01\x00\x01\x00", 8)
                                + QByteArray("\x80\x3e\x00\x00\x00\x7d\x00\x00", 8) // 16000, 32000
                                + QByteArray("\x02\x00\x10\x00", 4) + "data" + QByteArray("\x06\x00\x00\x00", 4)
                                + QByteArray("\xff\x3f\x01\x80\xff\x7f", 6); // 16383, -32767, 32767
    EXPECT_EQ(wav->size(), 50);
    EXPECT_EQ(*wav, expected);
}

// A buffer of zero frames is valid and encodes, unlike an empty input to pcm16ToBuffer, which
// gives no buffer. The RIFF size is then 36, the header without its first 8 bytes.
TEST(EncodeWAV, NoFramesGiveTheBareHeader)
{
    const auto empty = PCMBuffer::make(PCMFormat::float32, 16000, 1, 0);
    ASSERT_TRUE(empty);
    const auto wav = vesk::voice::encodeWAV(*empty);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->size(), 44);
    EXPECT_EQ(field32(*wav, 4), 36u);
    EXPECT_EQ(field32(*wav, 40), 0u);
}

// The label also becomes the last part of the test's name, so it must be unique in its table and
// hold only letters, digits and underscores.
struct SampleCase
{
    const char *label;
    float in;
    qint16 out;
};

class WAVSampleTest : public testing::TestWithParam<SampleCase>
{
};

// Truncation shows where rounding would differ: 0.99999 * 32767 is about 32766.67 and must give
// 32766, and 0.5 gives 16383 from 16383.5. The scale is the same on both sides of zero, so -32768
// is not reached.
TEST_P(WAVSampleTest, ScalesBy32767AndTruncatesTowardZero)
{
    const auto wav = vesk::voice::encodeWAV(vesk::voice_test::floatBuffer({GetParam().in}));
    ASSERT_TRUE(wav);
    EXPECT_EQ(sampleAt(*wav, 0), GetParam().out);
}

// NaN has to come out of the clamp as the upper limit, because converting NaN to an integer is
// undefined in C++. The result depends on how the clamp orders its comparisons, so a rewrite that
// looks equal can break this row.
INSTANTIATE_TEST_SUITE_P(
    Table, WAVSampleTest,
    testing::Values(SampleCase{"tinyNegativeIsZero", -0.00001f, 0}, SampleCase{"justBelowOne", 0.99999f, 32766},
                    SampleCase{"half", 0.5f, 16383}, SampleCase{"minusOne", -1.0f, -32767},
                    SampleCase{"belowMinusOneClamps", -2.0f, -32767}, SampleCase{"one", 1.0f, 32767},
                    SampleCase{"aboveOne", 1.5f, 32767},
                    SampleCase{"notANumber", std::numeric_limits<float>::quiet_NaN(), 32767},
                    SampleCase{"plusInfinity", std::numeric_limits<float>::infinity(), 32767},
                    SampleCase{"minusInfinity", -std::numeric_limits<float>::infinity(), -32767}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(EncodeWAV, AStereoBufferWritesItsFirstChannelAsMono)
{
    // The rate has a fraction on purpose. Truncated first it gives 22050 * 2 = 44100 bytes per
    // second; doubled first it would give 44101.
    auto stereo = PCMBuffer::make(PCMFormat::float32, 22050.9, 2, 2);
    ASSERT_TRUE(stereo);
    stereo->mutableFloatChannelData(0)[0] = 0.5f;
    stereo->mutableFloatChannelData(0)[1] = -0.5f;
    // The second channel is at full scale, so any sample taken from it would show up as 32767
    // instead of 16383 or -16383.
    stereo->mutableFloatChannelData(1)[0] = 1.0f;
    stereo->mutableFloatChannelData(1)[1] = 1.0f;
    const auto wav = vesk::voice::encodeWAV(*stereo);
    ASSERT_TRUE(wav);
    // The channel count is a 16-bit field, hence not read through field32.
    EXPECT_EQ(qFromLittleEndian<quint16>(wav->constData() + 22), 1) << "one channel";
    EXPECT_EQ(field32(*wav, 24), 22050u) << "the fraction of the rate is dropped";
    EXPECT_EQ(field32(*wav, 28), 44100u);
    // Two frames of one channel at two bytes each; with both channels written this would be 8.
    EXPECT_EQ(field32(*wav, 40), 4u);
    EXPECT_EQ(sampleAt(*wav, 0), 16383);
    EXPECT_EQ(sampleAt(*wav, 1), -16383);
}

TEST(EncodeWAV, OnlyFloatBuffersWithinTheHeaderLimitsEncode)
{
    // An int16 buffer can be made, but its float accessor returns null, so the encoder has to test
    // for float data before it reads samples.
    const auto integers = PCMBuffer::make(PCMFormat::int16, 16000, 1, 3);
    ASSERT_TRUE(integers);
    EXPECT_FALSE(integers->hasFloatData());
    EXPECT_EQ(integers->floatChannelData(0), nullptr);
    EXPECT_FALSE(vesk::voice::encodeWAV(*integers)) << "no float data";

    // The rate is cut to 2147483647, and twice that is 4294967294, which still fits the 32-bit
    // byte rate. One step further, 2147483648 * 2 is exactly 2^32 and does not fit.
    const auto fastest = PCMBuffer::make(PCMFormat::float32, 2147483647.5, 1, 1);
    ASSERT_TRUE(fastest);
    const auto wav = vesk::voice::encodeWAV(*fastest);
    ASSERT_TRUE(wav);
    EXPECT_EQ(field32(*wav, 28), 4294967294u);
    // The buffer itself accepts this rate, so the refusal below comes from the encoder and its
    // header field.
    const auto tooFast = PCMBuffer::make(PCMFormat::float32, 2147483648.0, 1, 1);
    ASSERT_TRUE(tooFast);
    EXPECT_FALSE(vesk::voice::encodeWAV(*tooFast)) << "the byte rate would pass 32 bits";
}

struct BufferLimitCase
{
    const char *label;
    double rate;
    int channels;
    // The count is 64 bits wide so that 0x100000000 reaches make as it is; cut to 32 bits it would
    // become 0, which is an allowed count.
    std::uint64_t frames;
};

class PCMBufferRefusalTest : public testing::TestWithParam<BufferLimitCase>
{
};

// Both formats are tried with the same values, as the limits hold whatever the sample type.
TEST_P(PCMBufferRefusalTest, RefusesWithoutAllocating)
{
    const BufferLimitCase &c = GetParam();
    EXPECT_FALSE(PCMBuffer::make(PCMFormat::float32, c.rate, c.channels, c.frames));
    EXPECT_FALSE(PCMBuffer::make(PCMFormat::int16, c.rate, c.channels, c.frames));
}

// Each row breaks one limit and keeps the other values valid, so a refusal can be traced to that
// value. NaN is false in every ordered comparison and infinity is greater than zero, so a lone
// test for rates at or below zero would let both through.
INSTANTIATE_TEST_SUITE_P(
    Table, PCMBufferRefusalTest,
    testing::Values(BufferLimitCase{"framesPast32Bits", 24000, 1, 0x100000000ull},
                    BufferLimitCase{"zeroRate", 0, 1, 4}, BufferLimitCase{"negativeRate", -16000, 1, 4},
                    BufferLimitCase{"rateNotANumber", std::numeric_limits<double>::quiet_NaN(), 1, 4},
                    BufferLimitCase{"infiniteRate", std::numeric_limits<double>::infinity(), 1, 4},
                    BufferLimitCase{"noChannels", 16000, 0, 4}),
    [](const auto &info) { return std::string(info.param.label); });

// Copying a buffer is cheap because the samples are shared; asking for a mutable pointer is what
// must separate the copy, or the write of -1.0 would appear in the original too.
TEST(PCMBuffer, CopiesShareUntilOneIsWritten)
{
    PCMBuffer original = vesk::voice_test::floatBuffer({0.25f, 0.5f});
    PCMBuffer copy = original;
    copy.mutableFloatChannelData(0)[0] = -1.0f;
    EXPECT_EQ(original.floatSamples(), (QList<float>{0.25f, 0.5f}));
    EXPECT_EQ(copy.floatSamples(), (QList<float>{-1.0f, 0.5f}));
    // The capacity here is 2 frames. The length can move only within it, and floatSamples gives
    // just the frames inside the current length, so after shortening to 1 the second sample is
    // left out.
    EXPECT_FALSE(copy.setFrameLength(3)) << "past the capacity";
    EXPECT_TRUE(copy.setFrameLength(1));
    EXPECT_EQ(copy.floatSamples(), (QList<float>{-1.0f}));
    auto stereo = PCMBuffer::make(PCMFormat::float32, 8000, 2, 1);
    ASSERT_TRUE(stereo);
    stereo->mutableFloatChannelData(0)[0] = 1.0f;
    // Channel 1 was never written, so this also relies on a new buffer starting out as silence.
    EXPECT_EQ(stereo->floatSamples(1), (QList<float>{0.0f})) << "each channel has its own samples";
}

struct PCMCase
{
    const char *label;
    QByteArray bytes;
    double rate;
    // No value means that the conversion must refuse the input.
    std::optional<QList<float>> samples;
};

class PCM16ToBufferTest : public testing::TestWithParam<PCMCase>
{
};

TEST_P(PCM16ToBufferTest, DividesBy32768AndIgnoresAnOddByte)
{
    const PCMCase &c = GetParam();
    const auto buffer = vesk::voice::pcm16ToBuffer(c.bytes, c.rate);
    // Stops when only one side has a value, so past the early return both the buffer and the
    // expected samples can be dereferenced.
    ASSERT_EQ(buffer.has_value(), c.samples.has_value());
    if (!buffer)
        return;
    EXPECT_EQ(buffer->format(), PCMFormat::float32);
    EXPECT_EQ(buffer->channelCount(), 1);
    EXPECT_EQ(buffer->sampleRate(), c.rate);
    // The capacity is counted in whole frames, with no spare room for an odd last byte.
    EXPECT_EQ(buffer->frameCapacity(), buffer->frameLength());
    EXPECT_EQ(buffer->floatSamples(), *c.samples);
}

// Bytes are little-endian pairs: 00 40 is 16384 and gives 0.5, 00 c0 is -16384 and gives -0.5, and
// the fifth byte 7f is dropped. Input with less than one whole frame is refused, and so is a good
// frame with a rate of zero.
INSTANTIATE_TEST_SUITE_P(
    Table, PCM16ToBufferTest,
    testing::Values(PCMCase{"empty", QByteArray(), 24000, std::nullopt},
                    PCMCase{"oneByte", QByteArray("\x01", 1), 24000, std::nullopt},
                    PCMCase{"extremes", QByteArray("\x00\x80\xff\x7f", 4), 24000,
                            QList<float>{-1.0f, 32767.0f / 32768.0f}},
                    PCMCase{"fiveBytesTwoFrames", QByteArray("\x00\x40\x00\xc0\x7f", 5), 16000,
                            QList<float>{0.5f, -0.5f}},
                    PCMCase{"threeBytesOneFrame", QByteArray("\x01\x00\x02", 3), 24000, QList<float>{1.0f / 32768.0f}},
                    PCMCase{"zeroRateRefused", QByteArray("\x00\x00", 2), 0, std::nullopt}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(PCM16ToBuffer, OneSecondOfSpeechIs24000Frames)
{
    const auto buffer = vesk::voice::pcm16ToBuffer(QByteArray(48000, '\0'), 24000);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->frameLength(), 24000u);
}

TEST(MultipartFormData, BuildsPartsInCallOrderByteForByte)
{
    vesk::voice::MultipartFormData form;
    form.addField("model", "m1");
    // The content holds a line break, a zero byte and 0xff to show that file bytes go into the
    // body raw, neither escaped nor cut at the zero.
    form.addFile("file", "audio.wav", "audio/wav", QByteArray("RIFF\r\n\x00\xff", 8));
    // The boundary differs from run to run, so the expected bytes are built from the form's own
    // value.
    const QByteArray b = form.boundary.toUtf8();
    const QByteArray expected = "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"model\"\r\n" + "\r\n"
                                + "m1\r\n" + "--" + b + "\r\n"
                                + "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
                                + "Content-Type: audio/wav\r\n" + "\r\n" + QByteArray("RIFF\r\n\x00\xff", 8) + "\r\n"
                                + "--" + b + "--\r\n";
    EXPECT_EQ(form.finalize(), expected);
    EXPECT_EQ(form.finalize(), expected) << "finalize leaves the value as it was";
    // The closing line goes only into the result of finalize, never into body. That is why a
    // second call gives the same bytes.
    EXPECT_FALSE(form.body.endsWith("--\r\n"));
    EXPECT_EQ(form.contentType(), "multipart/form-data; boundary=" + b);
}

TEST(MultipartFormData, AFileWrittenInStepsAndMovedOutGivesTheSameBytes)
{
    // The audio path writes its WAV straight into the body and takes the
    // body without a copy; what goes out must not change.
    const auto samples = vesk::voice_test::floatBuffer({0.25f, -0.5f, 1.0f, 0.0f}, 16000);
    const auto wav = vesk::voice::encodeWAV(samples);
    ASSERT_TRUE(wav);
    vesk::voice::MultipartFormData whole;
    whole.addField("model", "m1");
    whole.addFile("file", "audio.wav", "audio/wav", *wav);

    vesk::voice::MultipartFormData steps;
    // The boundary has to be copied before the first part is added, because each part writes it
    // into the body.
    steps.boundary = whole.boundary;
    steps.addField("model", "m1");
    const auto size = vesk::voice::encodedWAVSize(samples);
    ASSERT_EQ(size, wav->size());
    // The steps must run in this order: beginFile writes the part's header and takes the content's
    // exact size to make room, appendWAV writes that many bytes, and endFile closes the part.
    steps.beginFile("file", "audio.wav", "audio/wav", *size);
    ASSERT_TRUE(vesk::voice::appendWAV(samples, steps.body));
    steps.endFile();
    EXPECT_EQ(steps.body, whole.body);
    const QByteArray expected = whole.finalize();
    // Taken once the part is complete and before the move. Equal pointers afterwards prove that
    // adding the closing line did not make the body reallocate.
    const char *storage = steps.body.constData();
    const QByteArray moved = std::move(steps).finalize();
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(moved.constData(), storage) << "room for the closing line was made with the part";
}

// The appended file must equal a stand-alone one, so its size fields count from its own start and
// not from the start of the array. A buffer that cannot be encoded has to be refused before the
// first byte is written, or a half-written part would stay in the caller's body.
TEST(EncodeWAV, AppendingKeepsWhatWasThereAndRefusesWithoutTouchingIt)
{
    QByteArray out("head");
    ASSERT_TRUE(vesk::voice::appendWAV(vesk::voice_test::floatBuffer({0.5f}, 16000), out));
    EXPECT_EQ(out, "head" + *vesk::voice::encodeWAV(vesk::voice_test::floatBuffer({0.5f}, 16000)));
    auto integers = vesk::voice::PCMBuffer::make(vesk::voice::PCMFormat::int16, 16000, 1, 2);
    ASSERT_TRUE(integers);
    QByteArray untouched("head");
    EXPECT_FALSE(vesk::voice::appendWAV(*integers, untouched));
    EXPECT_FALSE(vesk::voice::encodedWAVSize(*integers));
    EXPECT_EQ(untouched, "head");
}

// A boundary must not occur inside the content it separates; a random UUID for each value makes
// that practically impossible without searching the content.
TEST(MultipartFormData, EveryValueHasItsOwnUpperCaseUUIDBoundary)
{
    const vesk::voice::MultipartFormData first;
    const vesk::voice::MultipartFormData second;
    const QRegularExpression shape(
        QStringLiteral("^VeskVoice-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(shape.match(first.boundary).hasMatch()) << first.boundary.toStdString();
    EXPECT_TRUE(shape.match(second.boundary).hasMatch());
    EXPECT_NE(first.boundary, second.boundary);
    EXPECT_EQ(first.finalize(), "--" + first.boundary.toUtf8() + "--\r\n") << "no parts: the closing line alone";
}

} // namespace voice_encoding_test_suite

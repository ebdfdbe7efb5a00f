// Transcription of recordings the test writes (WAV and AIFF), decoded by
// QAudioDecoder on GStreamer, through makeSTTProvider against the OpenAI
// endpoint replayed: pieces at the 300 s boundary, the resampler's tail,
// trimming, failures part-way and bad files.
#include "VoiceTestSupport.h"

#include "VeskAI/AwaitTask.h"
#include "library/support/Preferences.h"
#include "voice/RecordingTranscriptionService.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

namespace recording_transcription_test {

using vesk::Preferences;
using vesk::test::ReplayServer;
using vesk::voice::RecordingTranscriptionService;
using vesk::voice::TranscriptionError;
using vesk::voice::VoiceSelectionEnvironment;
using Status = RecordingTranscriptionService::Status;
using namespace vesk::voice_test;

// A tone, so no decoder mistakes the file for silence it may drop.
qint16 sampleAt(qint64 frame, double rate)
{
    // The peak of 8000 is about a quarter of the 16-bit range, so nothing clips. The value depends
    // on the frame alone, so all channels of a frame are equal.
    return qint16(8000 * std::sin(2 * M_PI * 440 * double(frame) / rate));
}

// Writes 16-bit PCM with the plain 44-byte header, all numbers little-endian. The sizes are 32-bit
// fields, so the sample data has to stay below 4 GiB; 300 s of mono at 16000 Hz takes 9,600,000
// bytes.
QByteArray wavFile(qint64 frames, int rate, int channels)
{
    const quint32 dataBytes = quint32(frames * channels * 2);
    QByteArray out;
    const auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); out.append(b, 4); };
    const auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); out.append(b, 2); };
    out.append("RIFF");
    // This size counts what follows the field: 4 bytes for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header, then the samples.
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(quint16(channels));
    u32(quint32(rate));
    u32(quint32(rate * channels * 2));
    u16(quint16(channels * 2));
    u16(16);
    out.append("data");
    u32(dataBytes);
    out.reserve(out.size() + dataBytes);
    for (qint64 f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            u16(quint16(sampleAt(f, rate)));
    return out;
}

// 80-bit extended float of an integer rate, for the AIFF header.
QByteArray extended(quint32 rate)
{
    QByteArray out(10, '\0');
    int exponent = 63; // of the top bit, once shifted to bit 63
    quint64 mantissa = rate;
    // Shifts until the top bit is set, lowering the exponent by one each time; the rate must not
    // be zero or the loop would not end. For 16000 the highest bit is bit 13, so 50 shifts leave
    // the exponent at 13, stored as 16383 + 13 = 16396.
    while (!(mantissa & (1ull << 63))) {
        mantissa <<= 1;
        --exponent;
    }
    qToBigEndian(quint16(16383 + exponent), out.data());
    // This format stores the leading one explicitly, so the mantissa is written whole, unlike in a
    // double.
    qToBigEndian(mantissa, out.data() + 2);
    return out;
}

// Writes mono 16-bit samples, with every number big-endian as AIFF requires.
QByteArray aiffFile(qint64 frames, int rate)
{
    QByteArray out;
    const auto u32 = [&](quint32 v) { char b[4]; qToBigEndian(v, b); out.append(b, 4); };
    const auto u16 = [&](quint16 v) { char b[2]; qToBigEndian(v, b); out.append(b, 2); };
    const quint32 soundBytes = quint32(frames * 2);
    out.append("FORM");
    // 4 bytes for "AIFF", 26 for the COMM chunk with its header, and 16 for the SSND header with
    // its offset and block size, then the samples.
    u32(4 + 26 + 16 + soundBytes);
    out.append("AIFFCOMM");
    u32(18);
    u16(1);
    u32(quint32(frames));
    u16(16);
    out.append(extended(quint32(rate)));
    out.append("SSND");
    u32(8 + soundBytes);
    u32(0);
    u32(0);
    for (qint64 f = 0; f < frames; ++f)
        u16(quint16(sampleAt(f, rate)));
    return out;
}

// Samples rate and count of the WAV a request uploaded.
struct Upload
{
    quint32 rate = 0;
    // Stays at -1 when no WAV is found in the request, which tells that case from an upload with 0
    // samples.
    qint64 samples = -1;
};

// Looks for the WAV inside the request body, since form data surrounds it. The rate is read at
// byte 24 and the data size at byte 40, which holds only for the plain 44-byte header. Halving the
// size counts 16-bit mono samples: 9,600,000 bytes give 4,800,000.
Upload uploadOf(const ReplayServer::Request &request)
{
    const qsizetype at = request.body.indexOf("RIFF");
    if (at < 0 || request.body.size() < at + 44)
        return {};
    const char *h = request.body.constData() + at;
    return {qFromLittleEndian<quint32>(h + 24), qint64(qFromLittleEndian<quint32>(h + 40)) / 2};
}

QByteArray textReply(const QString &text)
{
    return QJsonDocument(QJsonObject{{"text", text}}).toJson(QJsonDocument::Compact);
}

// Takes a file written by the test through decoding, cutting into pieces and upload to the replay
// server, and records each status the service reports on the way.
class Transcription : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/prefs.conf"));
        prefs->setValue(vesk::prefkeys::voiceSTTProvider, QStringLiteral("openai"));
        env.preferences = prefs.get();
        env.hosts = hostsAt(server);
        env.clientOptions = quickOptions(20000);
        // The key is looked up when it is needed, so a test can clear it before transcribing.
        env.resolveCredential = [this](const QString &) { return key; };
    }
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    vesk::test::Awaited<QString> transcribe(const QString &path)
    {
        RecordingTranscriptionService::ClientFactory factory = [this] {
            ++clientsMade;
            return vesk::voice::makeSTTProvider(env);
        };
        // The service is kept in a member so that its status can be read after the call. A second
        // call replaces it, but the recorded statuses and the server's requests go on growing.
        service = std::make_unique<RecordingTranscriptionService>(factory);
        // The service is also the context of the connection, so the connection ends with it.
        QObject::connect(service.get(), &RecordingTranscriptionService::statusChanged, service.get(),
                         [this] { statuses.append(service->status()); });
        return vesk::test::awaitTask(service->transcribe(path), 60000);
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    ReplayServer server;
    VoiceSelectionEnvironment env;
    std::optional<QString> key = QStringLiteral("sk-stt");
    std::unique_ptr<RecordingTranscriptionService> service;
    QList<Status> statuses;
    int clientsMade = 0;
};

TEST_F(Transcription, ExactlyOnePieceThenOneSampleMore)
{
    server.enqueue(ReplayServer::Response::body(200, textReply(QStringLiteral("  hello \n"))));
    // 4,800,000 frames at 16000 Hz are exactly 300 s. That has to give one piece, with no empty
    // second one after it.
    auto one = transcribe(write(QStringLiteral("exact.wav"), wavFile(4'800'000, 16000, 1)));
    ASSERT_TRUE(one.value) << (one.error ? "threw" : "timed out");
    // The spaces and the line break around the reply are trimmed before the time mark is put in
    // front.
    EXPECT_EQ(*one.value, QStringLiteral("[00:00] hello"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(uploadOf(server.requests()[0]).rate, 16000u);
    EXPECT_EQ(uploadOf(server.requests()[0]).samples, 4'800'000);
    EXPECT_EQ(service->status(), (Status{Status::Kind::completed, 0, QStringLiteral("[00:00] hello")}));
    ASSERT_GE(statuses.size(), 3);
    EXPECT_EQ(statuses.front().kind, Status::Kind::loading);
    EXPECT_EQ(statuses[1], (Status{Status::Kind::transcribing, 0, {}}));

    // The list still holds the statuses of the first call, which would mix into the progress
    // checked below.
    statuses.clear();
    server.enqueue(ReplayServer::Response::body(200, textReply(QStringLiteral("first"))));
    server.enqueue(ReplayServer::Response::body(200, textReply(QStringLiteral("second"))));
    auto two = transcribe(write(QStringLiteral("plus-one.wav"), wavFile(4'800'001, 16000, 1)));
    ASSERT_TRUE(two.value);
    // The second piece starts at 300 s, hence its mark of five minutes.
    EXPECT_EQ(*two.value, QStringLiteral("[00:00] first\n[05:00] second"));
    // The count covers both calls, one request and then two, so index 2 is the second piece of
    // this file.
    ASSERT_EQ(server.requestCount(), 3);
    EXPECT_EQ(uploadOf(server.requests()[2]).samples, 1);
    QList<double> progress;
    for (const Status &s : statuses)
        if (s.kind == Status::Kind::transcribing)
            progress.append(s.progress);
    // Progress is the share of pieces already done when one starts, 0 of 2 and then 1 of 2. The
    // full share is not reported as transcribing, since completion has its own status.
    EXPECT_EQ(progress, (QList<double>{0.0, 0.5}));
}

TEST_F(Transcription, StereoAt44100GivesExactlyTheResampledLength)
{
    server.enqueue(ReplayServer::Response::body(200, textReply(QStringLiteral("ten seconds"))));
    // 441,000 frames at 44100 Hz are 10 s, which makes 160,000 samples at 16000 Hz. Had both
    // channels been kept, the count would be twice that.
    auto done = transcribe(write(QStringLiteral("stereo.wav"), wavFile(441'000, 44100, 2)));
    ASSERT_TRUE(done.value);
    EXPECT_EQ(*done.value, QStringLiteral("[00:00] ten seconds"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(uploadOf(server.requests()[0]).rate, 16000u);
    EXPECT_EQ(uploadOf(server.requests()[0]).samples, 160'000) << "the resampler's tail is kept";
}

TEST_F(Transcription, AIFFDecodes)
{
    server.enqueue(ReplayServer::Response::body(200, textReply(QStringLiteral("aiff"))));
    // The rate already matches the upload's, so one second must keep exactly its 16000 samples.
    auto done = transcribe(write(QStringLiteral("tone.aiff"), aiffFile(16000, 16000)));
    ASSERT_TRUE(done.value) << (done.errorAs<TranscriptionError>() ? done.errorAs<TranscriptionError>()->userMessage().toStdString() : "timed out");
    EXPECT_EQ(*done.value, QStringLiteral("[00:00] aiff"));
    EXPECT_EQ(uploadOf(server.requests()[0]).samples, 16000);
}

// One second of a 440 Hz tone at 44.1 kHz, encoded once with GStreamer's
// LAME and libav AAC encoders (tests/VeskVoice/fixtures/recordings/).
struct CompressedRow
{
    const char *fixture;
    double cutAt; // the share of the file kept; 1 keeps it whole
};

class CompressedRecordings : public Transcription, public ::testing::WithParamInterface<CompressedRow>
{
};

TEST_P(CompressedRecordings, DecodeToOneSecondAt16kHz)
{
    const CompressedRow &row = GetParam();
    const QByteArray whole = voiceFixture(QStringLiteral("recordings/") + QString::fromUtf8(row.fixture));
    // Cuts by bytes, so a share of 0.5 gives only roughly half the playing time.
    const QByteArray bytes = whole.left(qsizetype(double(whole.size()) * row.cutAt));
    server.enqueue(ReplayServer::Response::body(200, textReply(QStringLiteral("tone"))));
    auto done = transcribe(write(QString::fromUtf8(row.fixture), bytes));
    ASSERT_TRUE(done.value) << (done.errorAs<TranscriptionError>()
                                    ? done.errorAs<TranscriptionError>()->userMessage().toStdString()
                                    : "timed out");
    EXPECT_EQ(*done.value, QStringLiteral("[00:00] tone"));
    ASSERT_EQ(server.requestCount(), 1);
    const auto upload = uploadOf(server.requests()[0]);
    EXPECT_EQ(upload.rate, 16000u);
    // Encoders pad the stream by a frame or two.
    const double expected = 16000 * row.cutAt;
    // For a whole file the bounds are 11,200 and 20,000 samples, and for the half file 5,600 and
    // 11,200.
    EXPECT_GT(upload.samples, expected * 0.7) << "the decodable part is used";
    EXPECT_LT(upload.samples, expected * 1.1 + 2400);
}

const CompressedRow kCompressed[] = {
    {"tone.mp3", 1.0},
    {"tone.m4a", 1.0},
    {"tone.mp3", 0.5}, // a cut MP3: what decodes before the cut
};

INSTANTIATE_TEST_SUITE_P(Fixtures, CompressedRecordings, ::testing::ValuesIn(kCompressed), [](const auto &info) {
    std::string name = info.param.fixture;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    // The same MP3 is listed twice and test names must be unique, so the shortened one becomes
    // tone_mp3_cut.
    return name + (info.param.cutAt < 1 ? "_cut" : "");
});

TEST_F(Transcription, AnErrorOnTheSecondOfFourStopsTheCall)
{
    server.enqueue(ReplayServer::Response::body(200, textReply(QStringLiteral("one"))));
    server.enqueue(ReplayServer::Response::body(500, R"({"error":{"message":"boom"}})"));
    server.enqueue(ReplayServer::Response::body(200, textReply(QStringLiteral("three"))));
    // Three full pieces and ten samples more make four pieces.
    auto done = transcribe(write(QStringLiteral("four.wav"), wavFile(3 * 4'800'000 + 10, 16000, 1)));
    ASSERT_TRUE(done.finished);
    EXPECT_FALSE(done.value);
    EXPECT_TRUE(done.error);
    EXPECT_EQ(server.requestCount(), 2) << "the third piece is never sent";
    EXPECT_EQ(service->status().kind, Status::Kind::failed);
}

TEST_F(Transcription, NoKeyNeverOpensTheFile)
{
    key.reset();
    // The file does not exist, so an error about the configuration rather than an unreadable file
    // shows that the provider is checked first.
    auto done = transcribe(dir.path() + QStringLiteral("/does-not-exist.wav"));
    ASSERT_TRUE(done.finished);
    const auto error = done.errorAs<TranscriptionError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TranscriptionError::Kind::notConfigured);
    EXPECT_EQ(error->userMessage(),
              QStringLiteral("No transcription provider is configured. Add a voice provider in AI settings."));
    // The status carries a shorter text than the error's user message.
    EXPECT_EQ(service->status(), (Status{Status::Kind::failed, 0, QStringLiteral("No transcription provider configured")}));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(Transcription, ZeroSamplesSendOneEmptyPiece)
{
    server.enqueue(ReplayServer::Response::body(200, textReply(QString())));
    auto done = transcribe(write(QStringLiteral("empty-data.wav"), wavFile(0, 16000, 1)));
    ASSERT_TRUE(done.finished);
    if (done.value) {
        // An empty reply gives an empty transcript, without a time mark standing alone.
        EXPECT_EQ(*done.value, QString());
        EXPECT_EQ(server.requestCount(), 1);
        EXPECT_EQ(uploadOf(server.requests()[0]).samples, 0);
    } else {
        // Some decoders refuse a stream without samples: a typed error.
        EXPECT_TRUE(done.errorAs<TranscriptionError>());
    }
}

struct BadFileRow
{
    const char *label;
    // Null means that no file is written and the path names a missing one.
    const char *name;
    QByteArray bytes;
};

class TranscriptionBadFiles : public Transcription, public ::testing::WithParamInterface<BadFileRow>
{
};

// Decoding fails before any upload, so the server sees no request and needs no reply queued.
TEST_P(TranscriptionBadFiles, FailWithATypedError)
{
    const BadFileRow &row = GetParam();
    const QString path = row.name ? write(QString::fromUtf8(row.name), row.bytes)
                                  : dir.path() + QStringLiteral("/missing.wav");
    auto done = transcribe(path);
    ASSERT_TRUE(done.finished) << "no hang";
    const auto error = done.errorAs<TranscriptionError>();
    ASSERT_TRUE(error) << row.label;
    EXPECT_EQ(error->kind(), TranscriptionError::Kind::unreadableFile);
    EXPECT_TRUE(error->userMessage().startsWith(QStringLiteral("Failed to read audio file: ")));
    EXPECT_EQ(service->status().kind, Status::Kind::failed);
    EXPECT_EQ(server.requestCount(), 0);
}

// The truncated WAV keeps 20 bytes and so ends right after the size of its format chunk. The CAF
// bytes need an explicit length because they contain zeros, and the literal is split there so that
// the letters "de" are not read as part of the hex escape.
const BadFileRow kBadFiles[] = {
    {"text named mp3", "notes.mp3", QByteArray("These are my notes, not audio at all.\n").repeated(20)},
    {"empty file", "empty.wav", QByteArray()},
    {"truncated header", "cut.wav", wavFile(1000, 16000, 1).left(20)},
    {"CAF", "sound.caf", QByteArray("caff\x00\x01\x00\x00" "desc", 12) + QByteArray(40, '\0')},
    {"missing file", nullptr, QByteArray()},
};

INSTANTIATE_TEST_SUITE_P(Files, TranscriptionBadFiles, ::testing::ValuesIn(kBadFiles), [](const auto &info) {
    std::string name;
    for (const char *c = info.param.label; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

// Minutes do not roll over into hours: 6000 s gives 100:00. Both parts are padded to two digits,
// so 61 s gives 01:01, and the trailing space separates the mark from the text.
TEST(TranscriptionMarks, MinutesAreUnbounded)
{
    EXPECT_EQ(RecordingTranscriptionService::timeMark(0), QStringLiteral("[00:00] "));
    EXPECT_EQ(RecordingTranscriptionService::timeMark(300), QStringLiteral("[05:00] "));
    EXPECT_EQ(RecordingTranscriptionService::timeMark(6000), QStringLiteral("[100:00] "));
    EXPECT_EQ(RecordingTranscriptionService::timeMark(61), QStringLiteral("[01:01] "));
}

} // namespace recording_transcription_test

// What each speech client sends (path, headers, multipart parts in order
// byte for byte, JSON members) and what it makes of a good reply, against
// a ReplayServer replaying the services' published reply formats.
#include "VoiceTestSupport.h"

#include "VeskAI/AwaitTask.h"
#include "VeskVoice/ElevenLabsSTTProvider.h"
#include "VeskVoice/FishAudioSTTProvider.h"
#include "VeskVoice/FishAudioTTSProvider.h"
#include "VeskVoice/GeminiSTTProvider.h"
#include "VeskVoice/GeminiTTSProvider.h"
#include "VeskVoice/OpenAISTTProvider.h"
#include "VeskVoice/OpenAITTSProvider.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace voice_client_requests_test_suite {

// Table rows print as their label.
template <class Row>
    requires requires(const Row &row) { row.label; }
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// row types. The constraint limits it to types with a label member; other parameter types keep
// GoogleTest's own printing.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.label;
}

using vesk::test::ReplayServer;
using vesk::voice::PCMBuffer;
using vesk::voice::TranscriptionResult;
using namespace vesk::voice_test;

// [0.5, -0.5] at 16 kHz as the WAV every speech-to-text client uploads.
const QByteArray kTwoFrameWAV = QByteArray("RIFF") + QByteArray("\x28\x00\x00\x00", 4) + "WAVEfmt "
                                + QByteArray("\x10\x00\x00\x00\x01\x00\x01\x00\x80\x3e\x00\x00\x00\x7d\x00\x00", 16)
                                + QByteArray("\x02\x00\x10\x00", 4) + "data" + QByteArray("\x04\x00\x00\x00", 4)
                                + QByteArray("\xff\x3f\x01\xc0", 4);

// The samples and the rate must match what kTwoFrameWAV spells out in bytes. Changing one without
// the other breaks each upload comparison that uses them.
PCMBuffer twoFrames()
{
    return floatBuffer({0.5f, -0.5f}, 16000);
}

// Comparing parsed objects ignores member order and white space in the body, but an additional or
// absent member still makes the objects differ. Array order still counts.
QJsonObject bodyObject(const ReplayServer::Request &request)
{
    return request.json().object();
}

// --- ElevenLabs Scribe -------------------------------------------------

struct LanguageCodeCase
{
    // Also becomes the last part of the test's name, so it must be unique in its table and made of
    // letters, digits or underscores only.
    const char *label;
    // No value and an empty string are different cases here: the first leaves the part out, the
    // second sends the part with nothing in it.
    std::optional<QString> languageCode;
};

// Adds nothing to the fixture; it exists so that TEST_P has a suite name of its own and GetParam()
// has the row's type.
class ElevenLabsSTTRequestTest : public testing::TestWithParam<LanguageCodeCase>
{
};

TEST_P(ElevenLabsSTTRequestTest, UploadsTheModelTheOptionalLanguageAndTheWAV)
{
    ReplayServer server;
    // The reply is queued before the client sends, so the server has something to answer with when
    // the request arrives.
    server.enqueue(ReplayServer::Response::body(200, voiceFixture("elevenlabs/stt-success.json")));
    const vesk::voice::ElevenLabsSTTProvider client("xi-key-1", "scribe_v1", GetParam().languageCode,
                                                    hostsAt(server), quickOptions());
    EXPECT_EQ(client.baseURL(), server.url("/v1/speech-to-text"));
    auto done = vesk::test::awaitTask(client.transcribe(twoFrames()));
    ASSERT_TRUE(done.value) << (done.error ? "threw" : "timed out");
    // All three rows expect "eng", even the one that asks for "de": the language in the result is
    // taken from the reply and not from the hint.
    EXPECT_EQ(*done.value, (TranscriptionResult{"The quick brown fox.", true, QStringLiteral("eng"), std::nullopt}));

    // This has to be an ASSERT, because at(0) on the next line needs a recorded request. It also
    // shows that one transcription makes one request.
    ASSERT_EQ(server.requestCount(), 1);
    const ReplayServer::Request request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/speech-to-text");
    EXPECT_EQ(request.header("xi-api-key"), "xi-key-1");
    EXPECT_FALSE(request.hasHeader("Authorization"));
    // The client picks the boundary itself, so the expected body can only be built after reading
    // the boundary back from the request that arrived.
    const QByteArray boundary = boundaryOf(request);
    ASSERT_TRUE(boundary.startsWith("VeskVoice-")) << request.header("Content-Type").constData();
    QByteArray expected = fieldPart(boundary, "model_id", "scribe_v1");
    // Tests whether the optional holds a value, not whether its text is empty. For the
    // emptyLanguageStillSent row the part is therefore expected, with an empty value.
    if (GetParam().languageCode)
        expected += fieldPart(boundary, "language_code", GetParam().languageCode->toUtf8());
    // The file comes last, straight before the closing line. Since the whole body is compared as
    // bytes, a swapped, additional or missing part fails the test, as does a changed header line
    // inside a part.
    expected += filePart(boundary, "file", "audio.wav", "audio/wav", kTwoFrameWAV) + closingLine(boundary);
    EXPECT_EQ(request.body, expected);
}

// The lambda names the tests after their labels, so a failing row reads as languageHint and not as
// a bare index.
INSTANTIATE_TEST_SUITE_P(Table, ElevenLabsSTTRequestTest,
                         testing::Values(LanguageCodeCase{"noLanguageTwoParts", std::nullopt},
                                         LanguageCodeCase{"emptyLanguageStillSent", QString("")},
                                         LanguageCodeCase{"languageHint", QString("de")}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(ElevenLabsSTTReply, ALanguageCodeThatIsNoTextIsLeftOutAndAnEmptyTextIsAResult)
{
    // readTranscript is static and works on the reply's bytes alone, so these cases need no
    // server. A language of the wrong JSON type costs only the language; the text is still
    // returned.
    EXPECT_EQ(vesk::voice::ElevenLabsSTTProvider::readTranscript(voiceFixture("elevenlabs/stt-language-not-text.json")),
              (TranscriptionResult{"Hallo.", true, std::nullopt, std::nullopt}));
    // Silence is a valid answer: an empty text gives a finished result instead of an error. With
    // no language member the language stays unset.
    EXPECT_EQ(vesk::voice::ElevenLabsSTTProvider::readTranscript(R"({"text":""})"),
              (TranscriptionResult{"", true, std::nullopt, std::nullopt}));
    // In the raw string the backslash and n are a JSON escape, which parsing turns into a line
    // break. The spaces on both sides and that line break survive, so the text is not trimmed.
    EXPECT_EQ(vesk::voice::ElevenLabsSTTProvider::readTranscript(R"({"text":"  spaced \n"})").text, "  spaced \n")
        << "the text comes as received";
}

TEST(SpeechToTextRequests, EachRequestHasItsOwnBoundary)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::body(200, voiceFixture("elevenlabs/stt-success.json")));
    server.enqueue(ReplayServer::Response::body(200, voiceFixture("elevenlabs/stt-success.json")));
    // One client sends both uploads, so a boundary made once in the constructor would fail the
    // comparison at the end.
    const vesk::voice::ElevenLabsSTTProvider client("k", "scribe_v1", std::nullopt, hostsAt(server), quickOptions());
    ASSERT_TRUE(vesk::test::awaitTask(client.transcribe(twoFrames())).value);
    ASSERT_TRUE(vesk::test::awaitTask(client.transcribe(twoFrames())).value);
    // Two recorded requests are needed before at(0) and at(1) may be read.
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_NE(boundaryOf(server.requests().at(0)), boundaryOf(server.requests().at(1)));
}

// --- OpenAI transcription ----------------------------------------------

struct LanguageCase
{
    const char *label;
    // Shared by the OpenAI and Fish Audio tables. Both clients are expected to return this value
    // unchanged as the language of the result, including no value at all.
    std::optional<QString> language;
};

class OpenAISTTRequestTest : public testing::TestWithParam<LanguageCase>
{
};

TEST_P(OpenAISTTRequestTest, UploadsModelFormatOptionalLanguageAndFileInThatOrder)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::body(200, voiceFixture("openai/transcription-success.json")));
    const vesk::voice::OpenAISTTProvider client("sk-test-1", "gpt-4o-transcribe", GetParam().language, hostsAt(server),
                                                quickOptions());
    auto done = vesk::test::awaitTask(client.transcribe(twoFrames()));
    ASSERT_TRUE(done.value);
    // The result's language follows the row: "fr" comes back as "fr", and no language stays no
    // language. The ElevenLabs client differs, since its result reports the language named in the
    // reply.
    EXPECT_EQ(*done.value, (TranscriptionResult{"The quick brown fox.", true, GetParam().language, std::nullopt}))
        << "the requested language is copied into the result";

    ASSERT_EQ(server.requestCount(), 1);
    const ReplayServer::Request request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/audio/transcriptions");
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-test-1");
    const QByteArray boundary = boundaryOf(request);
    // These two parts are expected in both rows, which gives three parts without a language and
    // four with one. The optional language goes between the format and the file.
    QByteArray expected = fieldPart(boundary, "model", "gpt-4o-transcribe") + fieldPart(boundary, "response_format", "json");
    if (GetParam().language)
        expected += fieldPart(boundary, "language", GetParam().language->toUtf8());
    expected += filePart(boundary, "file", "audio.wav", "audio/wav", kTwoFrameWAV) + closingLine(boundary);
    EXPECT_EQ(request.body, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, OpenAISTTRequestTest,
                         testing::Values(LanguageCase{"withoutLanguageThreeParts", std::nullopt},
                                         LanguageCase{"withLanguageFourParts", QString("fr")}),
                         [](const auto &info) { return std::string(info.param.label); });

// --- Fish Audio ASR ----------------------------------------------------

class FishAudioSTTRequestTest : public testing::TestWithParam<LanguageCase>
{
};

// The language, when there is one, precedes the file, and the file part is called "audio" here
// where the other two multipart clients call it "file".
TEST_P(FishAudioSTTRequestTest, UploadsTheOptionalLanguageThenTheAudio)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::body(200, voiceFixture("fishaudio/asr-success.json")));
    const vesk::voice::FishAudioSTTProvider client("fish-key", GetParam().language, hostsAt(server), quickOptions());
    auto done = vesk::test::awaitTask(client.transcribe(twoFrames()));
    ASSERT_TRUE(done.value);
    EXPECT_EQ(*done.value, (TranscriptionResult{"The quick brown fox.", true, GetParam().language, std::nullopt}));

    // value(0) gives a default request when none arrived, so the checks below then fail one by one
    // instead of reading past the end of the list.
    const ReplayServer::Request request = server.requests().value(0);
    EXPECT_EQ(request.target, "/v1/asr");
    EXPECT_EQ(request.header("Authorization"), "Bearer fish-key");
    EXPECT_FALSE(request.hasHeader("model")) << "the ASR request names no model";
    const QByteArray boundary = boundaryOf(request);
    // Starts empty because without a language the audio is the only part of the body.
    QByteArray expected;
    if (GetParam().language)
        expected += fieldPart(boundary, "language", GetParam().language->toUtf8());
    expected += filePart(boundary, "audio", "audio.wav", "audio/wav", kTwoFrameWAV) + closingLine(boundary);
    EXPECT_EQ(request.body, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FishAudioSTTRequestTest,
                         testing::Values(LanguageCase{"withoutLanguageAudioOnly", std::nullopt},
                                         LanguageCase{"languageFirst", QString("zh")}),
                         [](const auto &info) { return std::string(info.param.label); });

// --- Gemini transcription ----------------------------------------------

TEST(GeminiSTTRequest, SendsTheInstructionThenTheInlineWAVAndJoinsTheAnswersTexts)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::body(200, voiceFixture("gemini/transcription-success.json")));
    const vesk::voice::GeminiSTTProvider client("AIza-test", "gemini-2.5-flash", hostsAt(server), quickOptions());
    auto done = vesk::test::awaitTask(client.transcribe(twoFrames()));
    ASSERT_TRUE(done.value);
    // The client knows no language for this service: it takes no hint in its constructor and
    // reports none in the result.
    EXPECT_EQ(*done.value, (TranscriptionResult{"The quick brown fox.", true, std::nullopt, std::nullopt}))
        << "text parts joined with nothing between them; no language";

    const ReplayServer::Request request = server.requests().value(0);
    EXPECT_EQ(request.target, "/v1beta/models/gemini-2.5-flash:generateContent");
    EXPECT_EQ(request.header("x-goog-api-key"), "AIza-test");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.target.contains("key=")) << "the key travels in the header only";
    // The order inside "parts" matters, since JSON arrays compare element by element: the
    // instruction comes first and the audio second. The audio is the same WAV the multipart
    // clients upload, carried as Base64 text instead of raw bytes.
    const QJsonObject expectedBody{
        {"contents",
         QJsonArray{QJsonObject{
             {"parts", QJsonArray{QJsonObject{{"text", "Transcribe this audio verbatim. Return only the transcript "
                                                       "text, with no commentary."}},
                                  QJsonObject{{"inlineData", QJsonObject{{"mimeType", "audio/wav"},
                                                                         {"data", QString(kTwoFrameWAV.toBase64())}}}}}}}}}};
    EXPECT_EQ(bodyObject(request), expectedBody);
}

TEST(GeminiSTTRequest, TheModelIdIsOnePercentEncodedPathSegment)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::body(200, voiceFixture("gemini/transcription-success.json")));
    // The id holds the characters that would change the URL's meaning if left as they are: a slash
    // and ".." would alter the path, "?" would start a query and "#" a fragment.
    const vesk::voice::GeminiSTTProvider client("k", "tuned/../x?alt=sse#y", hostsAt(server), quickOptions());
    ASSERT_TRUE(vesk::test::awaitTask(client.transcribe(twoFrames())).value);
    // Each slash becomes %2F, "?" becomes %3F, "=" becomes %3D and "#" becomes %23. The dots need
    // no encoding and are harmless once the slashes around them are encoded. The colon before
    // generateContent belongs to the method suffix and stays literal.
    EXPECT_EQ(server.requests().value(0).target, "/v1beta/models/tuned%2F..%2Fx%3Falt%3Dsse%23y:generateContent");
}

// --- OpenAI speech -----------------------------------------------------

struct VoiceChoiceCase
{
    const char *label;
    // What the caller passes to synthesize(). Only a missing value selects the client's default
    // voice; an empty string counts as a choice.
    std::optional<QString> voice;
    // The voice name expected in the request body.
    QString sent;
};

class OpenAITTSRequestTest : public testing::TestWithParam<VoiceChoiceCase>
{
};

TEST_P(OpenAITTSRequestTest, AsksForRawPCMInTheChosenVoice)
{
    ReplayServer server;
    // Raw 16-bit samples carry no header, so nothing in the reply states a rate or a channel
    // count. The 24000 Hz and single channel checked below come from the client.
    server.enqueue(ReplayServer::Response::body(200, pcm16Bytes({0, 16384, -32768}), "application/octet-stream"));
    const vesk::voice::OpenAITTSProvider client("sk-tts", "gpt-4o-mini-tts", "alloy", hostsAt(server), quickOptions());
    EXPECT_EQ(client.sampleRate(), 24000);
    // Quotes, a line break and a backslash all need escaping in JSON, so this text would come back
    // changed or unparsable if the body were pasted together by hand.
    const QString text = QStringLiteral("He said \"stop\"\nand left. \\o/");
    auto done = vesk::test::awaitTask(client.synthesize(text, GetParam().voice));
    ASSERT_TRUE(done.value);
    EXPECT_EQ(done.value->sampleRate(), 24000);
    EXPECT_EQ(done.value->channelCount(), 1);
    // Samples are divided by 32768: 16384 gives 0.5 and -32768 gives -1. These quotients are exact
    // in a float, so comparing with equality is sound.
    EXPECT_EQ(done.value->floatSamples(), (QList<float>{0.0f, 0.5f, -1.0f}));

    const ReplayServer::Request request = server.requests().value(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/audio/speech");
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-tts");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(bodyObject(request), (QJsonObject{{"model", "gpt-4o-mini-tts"},
                                                {"input", text},
                                                {"voice", GetParam().sent},
                                                {"response_format", "pcm"}}));
}

// The rows differ in the voice only. Both an omitted and an empty voice are listed because this
// client treats them differently.
INSTANTIATE_TEST_SUITE_P(Table, OpenAITTSRequestTest,
                         testing::Values(VoiceChoiceCase{"noVoiceTakesTheDefault", std::nullopt, "alloy"},
                                         VoiceChoiceCase{"emptyVoiceIsSentEmpty", QString(""), ""},
                                         VoiceChoiceCase{"givenVoice", QString("nova"), "nova"}),
                         [](const auto &info) { return std::string(info.param.label); });

// --- Gemini speech -----------------------------------------------------

class GeminiTTSRequestTest : public testing::TestWithParam<VoiceChoiceCase>
{
};

TEST_P(GeminiTTSRequestTest, AsksForAudioInAPrebuiltVoice)
{
    ReplayServer server;
    // The audio of this service arrives as Base64 inside a JSON reply, so the fixture is a
    // document and not raw samples as for the other two speech clients.
    server.enqueue(ReplayServer::Response::body(200, voiceFixture("gemini/tts-success.json")));
    const vesk::voice::GeminiTTSProvider client("AIza-tts", "gemini-2.5-flash-preview-tts", "Kore", hostsAt(server),
                                                quickOptions());
    auto done = vesk::test::awaitTask(client.synthesize("Hello", GetParam().voice));
    ASSERT_TRUE(done.value);
    EXPECT_EQ(done.value->sampleRate(), 24000);
    // The last sample shows the divisor: 32767 / 32768 stays just below 1, where dividing by 32767
    // would have given exactly 1.
    EXPECT_EQ(done.value->floatSamples(), (QList<float>{0.0f, 0.5f, -0.5f, 32767.0f / 32768.0f}));

    const ReplayServer::Request request = server.requests().value(0);
    EXPECT_EQ(request.target, "/v1beta/models/gemini-2.5-flash-preview-tts:generateContent");
    EXPECT_EQ(request.header("x-goog-api-key"), "AIza-tts");
    // The chosen voice sits four objects deep under generationConfig. The whole body is compared,
    // so a misplaced level or an additional setting fails the test.
    const QJsonObject expectedBody{
        {"contents", QJsonArray{QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", "Hello"}}}}}}},
        {"generationConfig",
         QJsonObject{{"responseModalities", QJsonArray{"AUDIO"}},
                     {"speechConfig",
                      QJsonObject{{"voiceConfig",
                                   QJsonObject{{"prebuiltVoiceConfig", QJsonObject{{"voiceName", GetParam().sent}}}}}}}}}};
    EXPECT_EQ(bodyObject(request), expectedBody);
}

INSTANTIATE_TEST_SUITE_P(Table, GeminiTTSRequestTest,
                         testing::Values(VoiceChoiceCase{"noVoiceTakesTheDefault", std::nullopt, "Kore"},
                                         VoiceChoiceCase{"emptyVoiceIsSentEmpty", QString(""), ""},
                                         VoiceChoiceCase{"givenVoice", QString("Puck"), "Puck"}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(GeminiTTSReply, TheFirstInlineDataCountsEvenAfterATextPart)
{
    // The fixture puts a text part ahead of the audio, so reading only the first part would find
    // no samples.
    const PCMBuffer buffer =
        vesk::voice::GeminiTTSProvider::readAudio(voiceFixture("gemini/tts-text-then-audio.json"), 24000);
    EXPECT_EQ(buffer.frameLength(), 4u);
    // This reply names no MIME type and its audio is silence, yet it counts as audio. 48000 zero
    // bytes at two bytes per sample make 24000 frames, which is one second at the rate passed in.
    const QByteArray second = R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":")"
                              + QByteArray(48000, '\0').toBase64() + R"("}}]}}]})";
    EXPECT_EQ(vesk::voice::GeminiTTSProvider::readAudio(second, 24000).frameLength(), 24000u);
}

// --- Fish Audio speech -------------------------------------------------

struct ReferenceCase
{
    const char *label;
    // Takes precedence over the client's reference when it holds text; with no value or an empty
    // one the client's reference is used.
    std::optional<QString> voice;
    // An empty string stands for a client without a reference voice of its own.
    QString clientReference;
    std::optional<QString> sent; // "reference_id", or left out
};

class FishAudioTTSRequestTest : public testing::TestWithParam<ReferenceCase>
{
};

TEST_P(FishAudioTTSRequestTest, SendsTheModelHeaderAndTheReferenceVoice)
{
    const ReferenceCase &c = GetParam();
    ReplayServer server;
    // By the same division by 32768, -16384 becomes -0.5 and 8192 becomes 0.25.
    server.enqueue(ReplayServer::Response::body(200, pcm16Bytes({-16384, 8192}), "audio/pcm"));
    const vesk::voice::FishAudioTTSProvider client("fish-tts", "s1", c.clientReference, hostsAt(server), quickOptions());
    auto done = vesk::test::awaitTask(client.synthesize("Line one\nline \"two\"", c.voice));
    ASSERT_TRUE(done.value);
    EXPECT_EQ(done.value->floatSamples(), (QList<float>{-0.5f, 0.25f}));

    const ReplayServer::Request request = server.requests().value(0);
    EXPECT_EQ(request.target, "/v1/tts");
    EXPECT_EQ(request.header("Authorization"), "Bearer fish-tts");
    // The model travels as a header for this service and is absent from the expected body below.
    EXPECT_EQ(request.header("model"), "s1");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    QJsonObject expected{{"text", "Line one\nline \"two\""}, {"format", "pcm"}, {"sample_rate", 24000}};
    // Without a reference the member has to be missing altogether; a null or an empty string under
    // "reference_id" would make the objects differ.
    if (c.sent)
        expected.insert("reference_id", *c.sent);
    EXPECT_EQ(bodyObject(request), expected);
    // Parsed JSON does not show how a number was written, so the raw bytes are searched as well.
    // The match also needs the compact form, with no space after the colon.
    EXPECT_TRUE(request.body.contains("\"sample_rate\":24000")) << "an integer, not a string or 24000.0: "
                                                                << request.body.constData();
}

// Unlike in the OpenAI and Gemini tables, an empty voice falls back to the client's reference
// here. The last row sends a quote, a carriage return, a line feed and a backslash to show that
// they survive escaping.
INSTANTIATE_TEST_SUITE_P(
    Table, FishAudioTTSRequestTest,
    testing::Values(ReferenceCase{"noVoiceNoReferenceLeavesItOut", std::nullopt, "", std::nullopt},
                    ReferenceCase{"noVoiceTakesTheClients", std::nullopt, "ref-1", QString("ref-1")},
                    ReferenceCase{"emptyVoiceFallsBack", QString(""), "ref-1", QString("ref-1")},
                    ReferenceCase{"givenVoiceWins", QString("ref-2"), "ref-1", QString("ref-2")},
                    ReferenceCase{"quotesAndLineBreaksIntact", QString("a\"b\r\nc\\"), "", QString("a\"b\r\nc\\")}),
    [](const auto &info) { return std::string(info.param.label); });

// --- the conveniences --------------------------------------------------

TEST(TTSConveniences, LeaveTheReferenceArgumentsOutAndSendTheSameRequest)
{
    ReplayServer server;
    // One reply for each of the three calls below.
    for (int i = 0; i < 3; ++i)
        server.enqueue(ReplayServer::Response::body(200, pcm16Bytes({1, 2}), "audio/pcm"));
    const vesk::voice::FishAudioTTSProvider client("k", "s1", "ref", hostsAt(server), quickOptions());
    // The calls go through the base class, so the overloads tested are those that TTSService
    // offers to code that does not know the concrete client.
    const vesk::voice::TTSService &service = client;
    // Each call is awaited before the next starts, so the recorded requests stand in the order of
    // the calls. The test does not create the reference file named in the later calls, and they
    // are still expected to succeed.
    ASSERT_TRUE(vesk::test::awaitTask(service.synthesize("hi", QString("v"))).value);
    ASSERT_TRUE(vesk::test::awaitTask(service.synthesize("hi", QString("v"), QUrl("file:///tmp/ref.wav"))).value);
    ASSERT_TRUE(vesk::test::awaitTask(
                    service.synthesize("hi", QString("v"), QUrl("file:///tmp/ref.wav"), QString("transcript")))
                    .value);
    ASSERT_EQ(server.requestCount(), 3);
    // These bodies can be compared byte for byte because they are JSON with no random boundary in
    // them.
    EXPECT_EQ(server.requests().at(0).body, server.requests().at(1).body);
    EXPECT_EQ(server.requests().at(0).body, server.requests().at(2).body) << "reference audio is not used here";
}

} // namespace voice_client_requests_test_suite

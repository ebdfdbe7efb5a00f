// Every failure row of the one-shot clients: status errors with their
// quoted detail, replies that are not what the client reads, and buffers
// that cannot be encoded (then nothing is sent).
#include "VoiceTestSupport.h"

#include "VeskAI/AwaitTask.h"
#include "VeskVoice/ElevenLabsSTTProvider.h"
#include "VeskVoice/FishAudioSTTProvider.h"
#include "VeskVoice/FishAudioTTSProvider.h"
#include "VeskVoice/GeminiSTTProvider.h"
#include "VeskVoice/GeminiTTSProvider.h"
#include "VeskVoice/OpenAISTTProvider.h"
#include "VeskVoice/OpenAITTSProvider.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>
#include <string>

namespace voice_failure_tables_test_suite {

// Table rows print as their label.
template <class Row>
    requires requires(const Row &row) { row.label; }
// In the combined tables the parameter is a tuple, which has no label and so does not match here;
// GoogleTest prints it element by element, and each element then comes through this overload.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.label;
}

using vesk::test::ReplayServer;
using vesk::voice::PCMBuffer;
using vesk::voice::SpeechClientOptions;
using vesk::voice::SpeechRequestError;
using vesk::voice::SpeechServiceHosts;
using vesk::voice::VoiceAgentError;
using namespace vesk::voice_test;

// What a call should end with: a voice error with its full text, or a
// passed-through request error of a kind.
struct Outcome
{
    // Exactly one of voiceText and requestKind is set. expectOutcome picks its branch by voiceText
    // and dereferences requestKind without a check, so build values with voiceError or
    // requestError and not by hand.
    std::optional<QString> voiceText;
    std::optional<SpeechRequestError::Kind> requestKind;
    std::optional<QString> requestText; // checked when given
};

// Takes the complete description, including the leading "Speech-to-text failed: " or
// "Text-to-speech failed: "; it is compared as a whole, not as a fragment.
Outcome voiceError(QString text)
{
    return Outcome{std::move(text), std::nullopt, std::nullopt};
}

// Without a text only the kind is compared, which leaves the wording of transport and parser
// messages free to change.
Outcome requestError(SpeechRequestError::Kind kind, std::optional<QString> text = std::nullopt)
{
    return Outcome{std::nullopt, kind, std::move(text)};
}

// The ASSERT macros return from this helper only, not from the test that calls it, so checks that
// follow the call still run after a failure here. They also require the helper to return void.
template <class T>
void expectOutcome(const vesk::test::Awaited<T> &done, const Outcome &expected)
{
    // Checked first, because a call that never ended has neither a value nor an error to look at.
    ASSERT_TRUE(done.finished) << "the call never ended";
    ASSERT_FALSE(done.value) << "the call succeeded";
    if (expected.voiceText) {
        // The word template is needed because the type of done depends on T; without it the <
        // would be parsed as a comparison.
        const auto error = done.template errorAs<VoiceAgentError>();
        ASSERT_TRUE(error) << "not a VoiceAgentError";
        EXPECT_EQ(error->errorDescription(), *expected.voiceText);
    } else {
        const auto error = done.template errorAs<SpeechRequestError>();
        ASSERT_TRUE(error) << "not a SpeechRequestError";
        EXPECT_EQ(error->kind(), *expected.requestKind) << error->description().toStdString();
        if (expected.requestText) {
            EXPECT_EQ(error->description(), *expected.requestText);
        }
    }
}

// A 5000-byte HTML error page whose 4096th byte falls inside "é".
QByteArray longErrorPage()
{
    // The filler brings the page to exactly 4095 bytes, so the two bytes of "é" land at indexes
    // 4095 and 4096. The first 4096 bytes therefore end with half a character.
    QByteArray page = "<html><head><title>500 Internal Server Error</title></head><body>";
    page += QByteArray(4095 - page.size(), 'x') + "\xc3\xa9"; // bytes 4095 and 4096
    // 14 is the length of the closing tags "</body></html>". With 4097 bytes already there, 889
    // filler bytes bring the total to 5000; changing the tags means changing the 14.
    page += QByteArray(5000 - page.size() - 14, 'y') + "</body></html>";
    return page;
}

// --- speech to text ----------------------------------------------------

struct STTClient
{
    const char *label;
    // A factory hides that the providers' constructors take different arguments, and it lets each
    // test point the client at its own server.
    std::function<std::unique_ptr<vesk::voice::STTService>(const SpeechServiceHosts &, const SpeechClientOptions &)>
        make;
    QString service;     // the status message's service name
    QString noText;      // the message for a reply without a string "text"
    QString encodeError; // the message for a buffer without float data
};

// These rows feed both the reply table and the encoding table. The texts are compared in full, so
// a change to a provider's wording has to be repeated here.
const STTClient kSTTClients[] = {
    {"ElevenLabs",
     [](const SpeechServiceHosts &h, const SpeechClientOptions &o) {
         return std::make_unique<vesk::voice::ElevenLabsSTTProvider>("k", "scribe_v1", std::nullopt, h, o);
     },
     "ElevenLabs Scribe", "ElevenLabs Scribe returned no transcript", "Failed to encode audio for ElevenLabs Scribe"},
    {"OpenAI",
     [](const SpeechServiceHosts &h, const SpeechClientOptions &o) {
         return std::make_unique<vesk::voice::OpenAISTTProvider>("k", "gpt-4o-transcribe", std::nullopt, h, o);
     },
     "OpenAI transcription", "OpenAI transcription returned no text", "Failed to encode audio for OpenAI transcription"},
    {"Gemini",
     [](const SpeechServiceHosts &h, const SpeechClientOptions &o) {
         return std::make_unique<vesk::voice::GeminiSTTProvider>("k", "gemini-2.5-flash", h, o);
     },
     "Gemini transcription", "Gemini transcription returned no text", "Failed to encode audio for Gemini transcription"},
    {"FishAudio",
     [](const SpeechServiceHosts &h, const SpeechClientOptions &o) {
         return std::make_unique<vesk::voice::FishAudioSTTProvider>("k", std::nullopt, h, o);
     },
     "Fish Audio ASR", "Fish Audio ASR returned no transcript", "Failed to encode audio for Fish Audio ASR"},
};

// A reply row shared by the four clients; the expected outcome is built
// from the client's texts.
struct STTReplyRow
{
    const char *label;
    // A function and not a stored response, so each test gets a fresh reply, built only when that
    // test runs.
    std::function<ReplayServer::Response()> reply;
    // Receives the client because the same reply ends in a different text for each service.
    std::function<Outcome(const STTClient &)> outcome;
};

// Adds the prefix that the error's description puts before the provider's own message.
QString sttText(const QString &message)
{
    return QStringLiteral("Speech-to-text failed: ") + message;
}

// An error status quotes its body when that is valid UTF-8 and falls back to "HTTP 401" when it is
// not. An empty body counts as valid, so its message ends right after the colon and space. With
// status 200 a body that does not parse passes through as a request error, while JSON of the wrong
// shape becomes the client's own "no text" error.
const STTReplyRow kSTTReplyRows[] = {
    {"status401WithUTF8Body", [] { return ReplayServer::Response::body(401, R"({"error":"bad key"})"); },
     [](const STTClient &c) { return voiceError(sttText(c.service + R"( error 401: {"error":"bad key"})")); }},
    {"status401NotUTF8", [] { return ReplayServer::Response::body(401, QByteArray("\xff\xfe\x80 key", 6)); },
     [](const STTClient &c) { return voiceError(sttText(c.service + " error 401: HTTP 401")); }},
    {"status429Empty", [] { return ReplayServer::Response::body(429, QByteArray(), "text/plain"); },
     [](const STTClient &c) { return voiceError(sttText(c.service + " error 429: ")); }},
    {"html500QuotesItsFirst4KiB", [] { return ReplayServer::Response::body(500, longErrorPage(), "text/html"); },
     [](const STTClient &c) {
         // The quote is limited to 4096 bytes, but that cut would split "é". The client has to
         // drop the incomplete character and keep 4095 bytes; decoding the raw cut would look like
         // invalid UTF-8 and lose the whole quote to "HTTP 500".
         return voiceError(sttText(c.service + " error 500: " + QString::fromUtf8(longErrorPage().first(4095))));
     }},
    {"notJSON", [] { return ReplayServer::Response::body(200, "<html>ok</html>", "text/html"); },
     [](const STTClient &) { return requestError(SpeechRequestError::Kind::invalidJSON); }},
    {"empty200", [] { return ReplayServer::Response::body(200, QByteArray()); },
     [](const STTClient &) { return requestError(SpeechRequestError::Kind::invalidJSON); }},
    {"oneByte200", [] { return ReplayServer::Response::body(200, "{"); },
     [](const STTClient &) { return requestError(SpeechRequestError::Kind::invalidJSON); }},
    {"jsonArray", [] { return ReplayServer::Response::body(200, R"([{"text":"hi"}])"); },
     [](const STTClient &c) { return voiceError(sttText(c.noText)); }},
    {"textIsANumber", [] { return ReplayServer::Response::body(200, R"({"text":42})"); },
     [](const STTClient &c) {
         // Gemini reads candidates, which this reply lacks altogether.
         return voiceError(sttText(c.noText));
     }},
};

// The tuple pairs each client with each reply row: 4 clients times 9 rows give 36 tests, and a new
// row is at once checked against every client.
class STTFailureTableTest : public testing::TestWithParam<std::tuple<STTClient, STTReplyRow>>
{
};

TEST_P(STTFailureTableTest, EndsWithThePartsTypedError)
{
    const auto &[client, row] = GetParam();
    ReplayServer server;
    server.enqueue(row.reply());
    const auto stt = client.make(hostsAt(server), quickOptions());
    // The sample buffer is a temporary that lives until the end of this statement, so it outlasts
    // the wait.
    auto done = vesk::test::awaitTask(stt->transcribe(floatBuffer({0.1f, 0.2f})));
    expectOutcome(done, row.outcome(client));
    // One request exactly: a failed call is not repeated, not even after status 429 or 500.
    EXPECT_EQ(server.requestCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, STTFailureTableTest,
                         testing::Combine(testing::ValuesIn(kSTTClients), testing::ValuesIn(kSTTReplyRows)),
                         [](const auto &info) {
                             // Joins both labels, as in OpenAI_status429Empty, since one label
                             // alone would repeat across the combinations and GoogleTest demands
                             // unique names.
                             return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).label;
                         });

class STTEncodingFailureTest : public testing::TestWithParam<STTClient>
{
};

// No reply is queued, as the client has to fail while encoding, before it contacts the server. The
// request count of zero is what proves it; the error text alone could also come after a request.
TEST_P(STTEncodingFailureTest, ABufferWithoutFloatDataSendsNothing)
{
    ReplayServer server;
    const auto stt = GetParam().make(hostsAt(server), quickOptions());
    const auto integers = PCMBuffer::make(vesk::voice::PCMFormat::int16, 16000, 1, 4);
    ASSERT_TRUE(integers);
    auto done = vesk::test::awaitTask(stt->transcribe(*integers));
    expectOutcome(done, voiceError(sttText(GetParam().encodeError)));
    EXPECT_EQ(server.requestCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, STTEncodingFailureTest, testing::ValuesIn(kSTTClients),
                         [](const auto &info) { return std::string(info.param.label); });

// Silence is a normal result: a "text" that is present but empty gives an empty transcript, while
// a missing one or a number is an error. A check for emptiness in place of presence would merge
// the two. For Fish Audio the language passed in comes back in the result, though the reply names
// none.
TEST(STTReplies, AnEmptyTextIsAFinalResultNotAnError)
{
    EXPECT_EQ(vesk::voice::OpenAISTTProvider::readTranscript(R"({"text":""})", std::nullopt).text, "");
    EXPECT_EQ(vesk::voice::FishAudioSTTProvider::readTranscript(R"({"text":"","duration":0})", QString("en")),
              (vesk::voice::TranscriptionResult{"", true, QString("en"), std::nullopt}));
    EXPECT_EQ(vesk::voice::GeminiSTTProvider::readTranscript(voiceFixture("gemini/transcription-no-text.json")),
              (vesk::voice::TranscriptionResult{"", true, std::nullopt, std::nullopt}));
}

struct GeminiAnswerRow
{
    const char *label;
    QByteArray body;
};

class GeminiSTTAnswerTest : public testing::TestWithParam<GeminiAnswerRow>
{
};

// Calls the parser directly, with no server. An exception of another type is not caught here and
// GoogleTest reports it as a failure, so an escaping JSON error would be noticed.
TEST_P(GeminiSTTAnswerTest, WithoutCandidatesContentOrPartsThereIsNoText)
{
    try {
        (void)vesk::voice::GeminiSTTProvider::readTranscript(GetParam().body);
        FAIL() << "read a transcript";
    } catch (const VoiceAgentError &error) {
        EXPECT_EQ(error.errorDescription(), "Speech-to-text failed: Gemini transcription returned no text");
    }
}

// The rows break the path from candidates through content to parts at successive levels. A value
// of the wrong type, such as a string where an object belongs, has to end like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Table, GeminiSTTAnswerTest,
    testing::Values(GeminiAnswerRow{"noCandidates", voiceFixture("gemini/no-candidates.json")},
                    GeminiAnswerRow{"emptyCandidates", R"({"candidates":[]})"},
                    GeminiAnswerRow{"noContent", voiceFixture("gemini/blocked-no-content.json")},
                    GeminiAnswerRow{"noParts", R"({"candidates":[{"content":{"role":"model"}}]})"},
                    GeminiAnswerRow{"partsNotObjects", R"({"candidates":[{"content":{"parts":["A"]}}]})"},
                    GeminiAnswerRow{"candidateNotAnObject", R"({"candidates":["x"]})"}),
    [](const auto &info) { return std::string(info.param.label); });

// --- text to speech ----------------------------------------------------

struct TTSClient
{
    // Used for the services that answer with bare samples. Gemini has a table of its own below,
    // because its audio arrives as base64 inside JSON.
    const char *label;
    std::function<std::unique_ptr<vesk::voice::TTSService>(const SpeechServiceHosts &, const SpeechClientOptions &)>
        make;
    QString service;
    // The full message for a reply with a success status that holds no usable speech.
    QString noAudio;
};

const TTSClient kRawPCMClients[] = {
    {"OpenAI",
     [](const SpeechServiceHosts &h, const SpeechClientOptions &o) {
         return std::make_unique<vesk::voice::OpenAITTSProvider>("k", "gpt-4o-mini-tts", "alloy", h, o);
     },
     "OpenAI TTS", "OpenAI TTS returned no audio"},
    {"FishAudio",
     [](const SpeechServiceHosts &h, const SpeechClientOptions &o) {
         return std::make_unique<vesk::voice::FishAudioTTSProvider>("k", "s1", "", h, o);
     },
     "Fish Audio TTS", "Fish Audio TTS returned no audio"},
};

// The text-to-speech counterpart of sttText.
QString ttsText(const QString &message)
{
    return QStringLiteral("Text-to-speech failed: ") + message;
}

// A reply row for the clients whose success body is raw PCM: the frame
// count of the buffer, or the outcome.
struct RawPCMRow
{
    const char *label;
    std::function<ReplayServer::Response()> reply;
    // Decides what the row expects. With a count the call must succeed and outcome may be null,
    // because it is not called; without one outcome must be set, since calling an empty
    // std::function throws.
    std::optional<quint32> frames;
    std::function<Outcome(const TTSClient &)> outcome;
};

// Carries the generic binary type, so the rows built on it differ in their bytes alone.
ReplayServer::Response pcmReply(QByteArray bytes)
{
    return ReplayServer::Response::body(200, std::move(bytes), "application/octet-stream");
}

// Two bytes make a frame, so one byte is no audio, three bytes are one frame and 48000 bytes are
// 24000 frames. JSON and HTML sent with a success status must be refused although their bytes
// would fill frames too; read as samples they would be played as noise.
const RawPCMRow kRawPCMRows[] = {
    {"emptyBody", [] { return pcmReply(QByteArray()); }, std::nullopt,
     [](const TTSClient &c) { return voiceError(ttsText(c.noAudio)); }},
    {"oneByte", [] { return pcmReply("\x01"); }, std::nullopt,
     [](const TTSClient &c) { return voiceError(ttsText(c.noAudio)); }},
    {"threeBytesOneFrame", [] { return pcmReply("\x01\x02\x03"); }, 1u, nullptr},
    {"oneSecond", [] { return pcmReply(QByteArray(48000, '\x11')); }, 24000u, nullptr},
    {"noContentTypeIsStillSpeech",
     [] {
         ReplayServer::Response r = pcmReply(QByteArray(8, '\0'));
         // Without headers the reply names no content type. That must not count against it: the 8
         // bytes still become 4 frames.
         r.headers.clear();
         return r;
     },
     4u, nullptr},
    {"jsonWithSuccessStatus", [] { return ReplayServer::Response::body(200, R"({"error":{"message":"quota"}})"); },
     std::nullopt, [](const TTSClient &c) { return voiceError(ttsText(c.noAudio)); }},
    {"htmlWithSuccessStatus",
     [] { return ReplayServer::Response::body(200, "<!DOCTYPE html><html>maintenance</html>", "text/html; charset=utf-8"); },
     std::nullopt, [](const TTSClient &c) { return voiceError(ttsText(c.noAudio)); }},
    {"status402WithUTF8Body", [] { return ReplayServer::Response::body(402, voiceFixture("fishaudio/error-402.json")); },
     std::nullopt,
     [](const TTSClient &c) {
         // The expected text is read from the same fixture as the reply, so the two stay in step
         // when the fixture changes.
         return voiceError(ttsText(c.service + " error 402: " + QString::fromUtf8(voiceFixture("fishaudio/error-402.json"))));
     }},
    {"status500NotUTF8", [] { return ReplayServer::Response::body(500, QByteArray("\xc3\x28", 2), "text/plain"); },
     std::nullopt, [](const TTSClient &c) { return voiceError(ttsText(c.service + " error 500: HTTP 500")); }},
    {"status429Empty", [] { return ReplayServer::Response::body(429, QByteArray(), "text/plain"); }, std::nullopt,
     [](const TTSClient &c) { return voiceError(ttsText(c.service + " error 429: ")); }},
    {"bodyCutShortIsNeverPlayed",
     [] {
         // The 4000 bytes that arrive would make 2000 whole frames, so the length alone gives no
         // hint. Only the broken transfer does, and it has to surface as a transport error and not
         // as a shorter buffer.
         return ReplayServer::Response::brokenAfter(200, QByteArray(4000, '\x22'), ReplayServer::Response::Ending::CutMidBody,
                                                    "application/octet-stream");
     },
     std::nullopt, [](const TTSClient &) { return requestError(SpeechRequestError::Kind::transport); }},
};

class RawPCMTableTest : public testing::TestWithParam<std::tuple<TTSClient, RawPCMRow>>
{
};

TEST_P(RawPCMTableTest, GivesTheBufferOrThePartsTypedError)
{
    const auto &[client, row] = GetParam();
    ReplayServer server;
    server.enqueue(row.reply());
    const auto tts = client.make(hostsAt(server), quickOptions());
    auto done = vesk::test::awaitTask(tts->synthesize("hello", std::nullopt));
    // Rows with a frame count go through the success checks, all others through expectOutcome.
    if (row.frames) {
        ASSERT_TRUE(done.value) << "no buffer";
        EXPECT_EQ(done.value->frameLength(), *row.frames);
        // Bare samples carry no rate, so both clients have to set 24000 themselves; a wrong value
        // would change the pitch and speed of the speech.
        EXPECT_EQ(done.value->sampleRate(), 24000);
    } else {
        expectOutcome(done, row.outcome(client));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RawPCMTableTest,
                         testing::Combine(testing::ValuesIn(kRawPCMClients), testing::ValuesIn(kRawPCMRows)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).label;
                         });

struct GeminiTTSRow
{
    const char *label;
    int status;
    QByteArray body;
    // Stored as a finished value, not as a function, because this table has a single client and
    // its texts are known in advance.
    Outcome outcome;
};

class GeminiTTSTableTest : public testing::TestWithParam<GeminiTTSRow>
{
};

// Each row here ends in an error, so no branch for a returned buffer is needed.
TEST_P(GeminiTTSTableTest, EndsWithThePartsTypedError)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::body(GetParam().status, GetParam().body));
    const vesk::voice::GeminiTTSProvider client("k", "gemini-2.5-flash-preview-tts", "Kore", hostsAt(server),
                                                quickOptions());
    auto done = vesk::test::awaitTask(client.synthesize("hello", std::nullopt));
    expectOutcome(done, GetParam().outcome);
}

// Shared by the rows whose reply is read as JSON but yields no playable audio. It already includes
// the prefix, so it goes to voiceError as it is.
const QString kGeminiNoAudio = QStringLiteral("Text-to-speech failed: Gemini TTS returned no audio");

// The base64 rows need a strict decoder. "AAAAQA" lacks its two padding characters, yet a lenient
// decoder would turn it into four bytes, that is two frames, and the call would succeed. A single
// decoded byte is only half a sample and counts as no audio. A body that is not JSON at all stays
// a request error.
INSTANTIATE_TEST_SUITE_P(
    Table, GeminiTTSTableTest,
    testing::Values(
        GeminiTTSRow{"status400", 400, voiceFixture("gemini/error-400.json"),
                     voiceError("Text-to-speech failed: Gemini TTS error 400: "
                                + QString::fromUtf8(voiceFixture("gemini/error-400.json")))},
        GeminiTTSRow{"status500NotUTF8", 500, QByteArray("\xfe\xff", 2),
                     voiceError("Text-to-speech failed: Gemini TTS error 500: HTTP 500")},
        GeminiTTSRow{"notJSON", 200, "audio?", requestError(SpeechRequestError::Kind::invalidJSON)},
        GeminiTTSRow{"jsonArray", 200, "[]", voiceError(kGeminiNoAudio)},
        GeminiTTSRow{"noCandidates", 200, voiceFixture("gemini/no-candidates.json"), voiceError(kGeminiNoAudio)},
        GeminiTTSRow{"noContent", 200, voiceFixture("gemini/blocked-no-content.json"), voiceError(kGeminiNoAudio)},
        GeminiTTSRow{"noParts", 200, R"({"candidates":[{"content":{}}]})", voiceError(kGeminiNoAudio)},
        GeminiTTSRow{"textOnly", 200, voiceFixture("gemini/transcription-success.json"), voiceError(kGeminiNoAudio)},
        GeminiTTSRow{"firstInlineDataWithoutData", 200, voiceFixture("gemini/tts-first-inline-without-data.json"),
                     voiceError(kGeminiNoAudio)},
        GeminiTTSRow{"dataNotAString", 200, R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":7}}]}}]})",
                     voiceError(kGeminiNoAudio)},
        GeminiTTSRow{"badBase64", 200, voiceFixture("gemini/tts-bad-base64.json"), voiceError(kGeminiNoAudio)},
        GeminiTTSRow{"unpaddedBase64", 200, R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":"AAAAQA"}}]}}]})",
                     voiceError(kGeminiNoAudio)},
        GeminiTTSRow{"oneDecodedByte", 200, voiceFixture("gemini/tts-one-byte.json"), voiceError(kGeminiNoAudio)}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace voice_failure_tables_test_suite

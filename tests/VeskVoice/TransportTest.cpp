// Failures of the transfer itself, passed through as SpeechRequestError
// without the request's URL; redirects that are not followed; addresses a
// key may not travel to; the stream forms of the speech clients.
#include "VoiceTestSupport.h"

#include "VeskAI/AwaitTask.h"
#include "VeskVoice/ElevenLabsSTTProvider.h"
#include "VeskVoice/FishAudioSTTProvider.h"
#include "VeskVoice/FishAudioTTSProvider.h"
#include "VeskVoice/GeminiSTTProvider.h"
#include "VeskVoice/GeminiTTSProvider.h"
#include "VeskVoice/OpenAISTTProvider.h"
#include "VeskVoice/OpenAITTSProvider.h"

#include <QThread>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>
#include <string>

namespace voice_transport_test_suite {

// Table rows print as their label.
template <class Row>
    requires requires(const Row &row) { row.label; }
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// row types. The constraint limits it to types with a label; without it, a failing row whose type
// has no printer of its own would be dumped as raw bytes.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.label;
}

using vesk::test::ReplayServer;
using vesk::voice::SpeechClientOptions;
using vesk::voice::SpeechRequestError;
using vesk::voice::SpeechServiceHosts;
using vesk::voice::VoiceAgentError;
using namespace vesk::voice_test;

// One call of any client, as a task whose value is not looked at.
using Call = std::function<QCoro::Task<bool>(const SpeechServiceHosts &, const SpeechClientOptions &)>;

// Gives clients with different result types one common signature, so that a single table can hold
// them all. The task is taken by value and so lives in this coroutine's frame until the awaited
// call ends. An exception from the call passes through co_await to whoever awaits the outer task;
// true only means that nothing was thrown.
template <class T>
QCoro::Task<bool> discardValue(QCoro::Task<T> task)
{
    (void)co_await task;
    co_return true;
}

struct ClientCall
{
    const char *label;
    Call call;
};

// Every key here begins with "key-", because expectTransportErrorWithoutURL searches the error
// text for that one prefix. A new row whose key starts differently would pass that check without
// being tested by it.
const ClientCall kEveryClient[] = {
    {"ElevenLabsSTT",
     [](const SpeechServiceHosts &h, const SpeechClientOptions &o) {
         // The client is a local that dies when the lambda returns, while the returned task may
         // still be waiting for its reply. Each row therefore also needs the call to keep alive by
         // itself whatever it uses after its first suspension.
         const vesk::voice::ElevenLabsSTTProvider c("key-elevenlabs", "scribe_v1", std::nullopt, h, o);
         return discardValue(c.transcribe(floatBuffer({0.1f})));
     }},
    {"OpenAISTT",
     [](const SpeechServiceHosts &h, const SpeechClientOptions &o) {
         const vesk::voice::OpenAISTTProvider c("key-openai", "gpt-4o-transcribe", std::nullopt, h, o);
         return discardValue(c.transcribe(floatBuffer({0.1f})));
     }},
    {"GeminiSTT",
     [](const SpeechServiceHosts &h, const SpeechClientOptions &o) {
         const vesk::voice::GeminiSTTProvider c("key-gemini", "gemini-2.5-flash", h, o);
         return discardValue(c.transcribe(floatBuffer({0.1f})));
     }},
    {"FishAudioSTT",
     [](const SpeechServiceHosts &h, const SpeechClientOptions &o) {
         const vesk::voice::FishAudioSTTProvider c("key-fish", std::nullopt, h, o);
         return discardValue(c.transcribe(floatBuffer({0.1f})));
     }},
    {"OpenAITTS",
     [](const SpeechServiceHosts &h, const SpeechClientOptions &o) {
         const vesk::voice::OpenAITTSProvider c("key-openai", "gpt-4o-mini-tts", "alloy", h, o);
         // The second argument of synthesize is left empty here and in the rows below, so no call
         // in the table depends on it.
         return discardValue(c.synthesize("hi", std::nullopt));
     }},
    {"GeminiTTS",
     [](const SpeechServiceHosts &h, const SpeechClientOptions &o) {
         const vesk::voice::GeminiTTSProvider c("key-gemini", "gemini-2.5-flash-preview-tts", "Kore", h, o);
         return discardValue(c.synthesize("hi", std::nullopt));
     }},
    {"FishAudioTTS",
     [](const SpeechServiceHosts &h, const SpeechClientOptions &o) {
         const vesk::voice::FishAudioTTSProvider c("key-fish", "s1", "", h, o);
         return discardValue(c.synthesize("hi", std::nullopt));
     }},
};

// The status line and part of the body, then a TCP reset.
ReplayServer::Response resetAfterHead()
{
    // The status is 200, so the call cannot fail because of the status. Only the broken transfer
    // after the 64 bytes can end it with an error.
    return ReplayServer::Response::brokenAfter(200, QByteArray(64, '\x10'), ReplayServer::Response::Ending::Reset,
                                               "application/octet-stream");
}

class TransportFailureTest : public testing::TestWithParam<ClientCall>
{
};

// Shared by the tests in which the transfer itself fails. The ASSERT lines need a function
// returning void, and a failed one leaves only this helper, not the test that called it.
void expectTransportErrorWithoutURL(const vesk::test::Awaited<bool> &done, const ReplayServer &server)
{
    ASSERT_TRUE(done.finished) << "the call never ended";
    // errorAs gives something empty when the task ended with another error type or with a value,
    // so the next line rejects both.
    const auto error = done.errorAs<SpeechRequestError>();
    ASSERT_TRUE(error) << "not a SpeechRequestError";
    EXPECT_EQ(error->kind(), SpeechRequestError::Kind::transport);
    const QString text = error->description();
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(QStringLiteral("http"))) << text.toStdString();
    // The port is the part of the address that differs from run to run. Finding it in the text
    // would show that the host part got through even with the scheme cut off.
    EXPECT_FALSE(text.contains(QString::number(server.port()))) << text.toStdString();
    // As a substring this also matches "/v1beta", the path start of the Gemini endpoint.
    EXPECT_FALSE(text.contains(QStringLiteral("/v1"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("key-"))) << "never the key: " << text.toStdString();
}

TEST_P(TransportFailureTest, AResetConnectionIsPassedThroughWithoutTheURL)
{
    ReplayServer server;
    server.enqueue(resetAfterHead());
    auto done = vesk::test::awaitTask(GetParam().call(hostsAt(server), quickOptions()));
    expectTransportErrorWithoutURL(done, server);
}

TEST_P(TransportFailureTest, AServerThatNeverAnswersTimesOut)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::noAnswer());
    auto done = vesk::test::awaitTask(GetParam().call(hostsAt(server), quickOptions(300)));
    expectTransportErrorWithoutURL(done, server);
    // The exact text tells the client's own time limit apart from a connection that broke for some
    // other reason, which has the same kind.
    EXPECT_EQ(done.errorAs<SpeechRequestError>()->description(), "The request timed out");
}

TEST_P(TransportFailureTest, AReplyPastTheCapEndsAsATransportError)
{
    ReplayServer server;
    // The status is 200 and the body is complete, so its size is the only thing to object to: 4096
    // bytes against the cap of 1024 set below.
    server.enqueue(ReplayServer::Response::body(200, QByteArray(4096, 'a'), "application/octet-stream"));
    SpeechClientOptions options = quickOptions();
    options.maxReplyBytes = 1024;
    auto done = vesk::test::awaitTask(GetParam().call(hostsAt(server), options));
    expectTransportErrorWithoutURL(done, server);
    EXPECT_EQ(done.errorAs<SpeechRequestError>()->description(), "The response is larger than the 1024 bytes limit");
}

TEST_P(TransportFailureTest, ARedirectIsNotFollowedSoTheKeyStaysHome)
{
    // A second live server rather than an invented address: a client that did follow the redirect
    // would reach it and be counted at the end of the test.
    ReplayServer elsewhere;
    ReplayServer server;
    // A 307 asks the client to repeat the same method and body at the new address, so following it
    // would send the whole request there.
    ReplayServer::Response redirect = ReplayServer::Response::body(307, QByteArray(), "text/plain");
    redirect.headers.append({"Location", elsewhere.url("/v1/collect").toEncoded()});
    server.enqueue(redirect);
    auto done = vesk::test::awaitTask(GetParam().call(hostsAt(server), quickOptions()));
    ASSERT_TRUE(done.finished);
    const auto error = done.errorAs<VoiceAgentError>();
    ASSERT_TRUE(error) << "a 3xx is a status outside 200 to 299";
    // Only the end of the message is compared, since the words before it differ by provider. The
    // body is empty, so nothing follows the colon and its blank.
    EXPECT_TRUE(error->message().endsWith(QStringLiteral(" error 307: "))) << error->message().toStdString();
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

TEST_P(TransportFailureTest, PlainHttpOffThisComputerIsRefusedBeforeSending)
{
    SpeechServiceHosts hosts;
    // All the http hosts get the same address, because each row reads the one for its own
    // provider. No ReplayServer takes part: the refusal has to come before any connection.
    hosts.elevenLabs = hosts.openAI = hosts.gemini = hosts.fishAudio = QUrl(QStringLiteral("http://speech.example.com"));
    auto done = vesk::test::awaitTask(GetParam().call(hosts, quickOptions()));
    ASSERT_TRUE(done.finished);
    const auto error = done.errorAs<SpeechRequestError>();
    ASSERT_TRUE(error);
    // The exact text matters, as a failed host lookup would also give a SpeechRequestError and
    // could pass for a refusal.
    EXPECT_EQ(error->description(),
              "The speech service address must use https: plain http is only for a service on this computer");
}

// The label becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, TransportFailureTest, testing::ValuesIn(kEveryClient),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(SpeechServiceHosts, DefaultsAreTheVendorsHostsAndOnlyLoopbackMayBePlain)
{
    const SpeechServiceHosts hosts;
    EXPECT_EQ(hosts.elevenLabs, QUrl("https://api.elevenlabs.io"));
    EXPECT_EQ(hosts.elevenLabsWebSocket, QUrl("wss://api.elevenlabs.io"));
    EXPECT_EQ(hosts.openAI, QUrl("https://api.openai.com"));
    EXPECT_EQ(hosts.gemini, QUrl("https://generativelanguage.googleapis.com"));
    EXPECT_EQ(hosts.fishAudio, QUrl("https://api.fish.audio"));
    // No hosts are passed here, so this covers the default argument of the constructor as well as
    // the path appended to the host.
    EXPECT_EQ(vesk::voice::OpenAISTTProvider("k", "m", std::nullopt).baseURL(),
              QUrl("https://api.openai.com/v1/audio/transcriptions"));
    EXPECT_EQ(vesk::voice::FishAudioTTSProvider("k", "s1", "").baseURL(), QUrl("https://api.fish.audio/v1/tts"));
    EXPECT_EQ(vesk::voice::GeminiSTTProvider::endpoint(hosts.gemini, "gemini-2.5-flash"),
              QUrl("https://generativelanguage.googleapis.com/v1beta/models/gemini-2.5-flash:generateContent"));

    using vesk::voice::SpeechServiceHosts;
    // refusal gives a reason when an address is not allowed and nothing when it is, so
    // EXPECT_FALSE means the address may be used.
    EXPECT_FALSE(SpeechServiceHosts::refusal(QUrl("https://api.openai.com/v1/audio/speech")));
    EXPECT_FALSE(SpeechServiceHosts::refusal(QUrl("wss://api.elevenlabs.io/v1/x")));
    EXPECT_FALSE(SpeechServiceHosts::refusal(QUrl("http://127.0.0.1:8080/v1/tts")));
    EXPECT_FALSE(SpeechServiceHosts::refusal(QUrl("ws://localhost:9/v1")));
    // The IPv6 loopback is written in brackets inside a URL and counts as this computer just like
    // 127.0.0.1.
    EXPECT_FALSE(SpeechServiceHosts::refusal(QUrl("http://[::1]:9/v1")));
    EXPECT_TRUE(SpeechServiceHosts::refusal(QUrl("ws://speech.example.com/v1")));
    // This name merely begins with the loopback address and belongs to a remote domain. A
    // comparison by prefix instead of the whole host would let it through.
    EXPECT_TRUE(SpeechServiceHosts::refusal(QUrl("http://127.0.0.1.example.com/v1")));
    // A known host does not help when the scheme is neither a web nor a WebSocket one.
    EXPECT_TRUE(SpeechServiceHosts::refusal(QUrl("ftp://api.openai.com/v1")));
    EXPECT_TRUE(SpeechServiceHosts::refusal(QUrl()));
}

// The client is built on the test's thread but called on the worker. A network object tied to the
// thread of construction, or a resume on that thread, would fail here.
TEST(SpeechClients, ACallOnAWorkerThreadUsesThatThreadsNetworkAndResumesThere)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::body(200, pcm16Bytes({100, 200, 300}), "audio/pcm"));
    const vesk::voice::FishAudioTTSProvider client("k", "s1", "", hostsAt(server), quickOptions());
    std::optional<quint32> frames;
    bool resumedOnWorker = false;
    QThread *worker = QThread::create([&] {
        QThread *self = QThread::currentThread();
        // The lambda is itself a coroutine that reaches its captures through the closure object.
        // The closure must outlive the task, which holds because waitFor below does not return
        // before the task has ended.
        auto call = [&]() -> QCoro::Task<> {
            auto pending = client.synthesize("from a worker", std::nullopt);
            const vesk::voice::PCMBuffer buffer = co_await pending;
            frames = buffer.frameLength();
            resumedOnWorker = QThread::currentThread() == self;
        };
        // waitFor runs an event loop on the worker. Without one the thread would have nothing to
        // deliver the reply and resume the coroutine.
        QCoro::waitFor(call());
    });
    worker->start();
    // The worker writes frames and resumedOnWorker without a lock, so they are read only after
    // this wait for its end.
    EXPECT_TRUE(vesk::test::waitUntil([worker] { return worker->isFinished(); }, 10000));
    delete worker;
    // Three 16-bit samples of one channel are six bytes in the reply and three frames in the
    // buffer.
    EXPECT_EQ(frames, 3u);
    EXPECT_TRUE(resumedOnWorker);
}

// --- the stream forms --------------------------------------------------

struct StreamClient
{
    const char *label;
    std::function<vesk::voice::PCMStream(const SpeechServiceHosts &)> stream;
    // A function instead of a ready reply, so the Gemini fixture is read when a test asks for it
    // and not while the static table is being built.
    std::function<ReplayServer::Response()> success;
    // The status 503 is part of this text and has to match the one that the failure test queues.
    QString failurePrefix;
};

const StreamClient kStreamClients[] = {
    {"OpenAI",
     [](const SpeechServiceHosts &h) {
         return vesk::voice::OpenAITTSProvider("k", "gpt-4o-mini-tts", "alloy", h, quickOptions())
             .synthesizeStream("hi", std::nullopt);
     },
     [] { return ReplayServer::Response::body(200, pcm16Bytes({1, 2, 3, 4}), "application/octet-stream"); },
     "Text-to-speech failed: OpenAI TTS error 503: "},
    {"Gemini",
     [](const SpeechServiceHosts &h) {
         return vesk::voice::GeminiTTSProvider("k", "gemini-2.5-flash-preview-tts", "Kore", h, quickOptions())
             .synthesizeStream("hi", std::nullopt);
     },
     [] { return ReplayServer::Response::body(200, voiceFixture("gemini/tts-success.json")); },
     "Text-to-speech failed: Gemini TTS error 503: "},
    {"FishAudio",
     [](const SpeechServiceHosts &h) {
         return vesk::voice::FishAudioTTSProvider("k", "s1", "", h, quickOptions()).synthesizeStream("hi", std::nullopt);
     },
     [] { return ReplayServer::Response::body(200, pcm16Bytes({1, 2, 3, 4}), "audio/pcm"); },
     "Text-to-speech failed: Fish Audio TTS error 503: "},
};

class SynthesizeStreamTest : public testing::TestWithParam<StreamClient>
{
};

TEST_P(SynthesizeStreamTest, DeliversExactlyOneBufferThenEnds)
{
    ReplayServer server;
    server.enqueue(GetParam().success());
    // The client value is gone by the time the request runs.
    const auto drained = drainPCM(GetParam().stream(hostsAt(server)));
    ASSERT_TRUE(drained.ended);
    EXPECT_FALSE(drained.failure);
    ASSERT_EQ(drained.items.size(), 1);
    // The two raw replies hold four 16-bit samples each, and the Gemini fixture has to decode to
    // the same four frames for this shared check.
    EXPECT_EQ(drained.items.at(0).frameLength(), 4u);
    EXPECT_EQ(drained.items.at(0).sampleRate(), 24000);
}

TEST_P(SynthesizeStreamTest, AFailedRequestEndsTheStreamWithItsErrorAndNoBuffer)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::body(503, "busy", "text/plain"));
    const auto drained = drainPCM(GetParam().stream(hostsAt(server)));
    ASSERT_TRUE(drained.ended);
    EXPECT_TRUE(drained.items.isEmpty());
    ASSERT_TRUE(drained.failure);
    ASSERT_TRUE(std::holds_alternative<VoiceAgentError>(*drained.failure));
    // The body "busy" ends up behind the prefix, so the whole text for the first row is
    // "Text-to-speech failed: OpenAI TTS error 503: busy".
    EXPECT_EQ(std::get<VoiceAgentError>(*drained.failure).errorDescription(), GetParam().failurePrefix + "busy");
}

TEST_P(SynthesizeStreamTest, ATransportFailureEndsTheStreamAsItCame)
{
    ReplayServer server;
    server.enqueue(resetAfterHead());
    const auto drained = drainPCM(GetParam().stream(hostsAt(server)));
    ASSERT_TRUE(drained.ended);
    ASSERT_TRUE(drained.failure);
    // The stream's failure is a variant, and a broken transfer keeps its own type there instead of
    // being wrapped in a VoiceAgentError as a bad status is.
    EXPECT_TRUE(std::holds_alternative<SpeechRequestError>(*drained.failure));
}

INSTANTIATE_TEST_SUITE_P(Table, SynthesizeStreamTest, testing::ValuesIn(kStreamClients),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace voice_transport_test_suite

// The kept ElevenLabs WebSocket against a local server that records the
// upgrade and every frame: the request, the messages of a synthesis,
// contexts kept apart, the server's error rows, drops and reconnects,
// retries with their waits, and hostile traffic.
#include "VoiceTestSupport.h"

#include "VeskAI/AwaitTask.h"

#include "VeskVoice/ElevenLabsTTSProvider.h"
#include "VeskVoice/VoiceAgentLog.h"

#include "support/WebSocketReplayServer.h"

#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include "support/QtWaits.h"

namespace elevenlabs_stream_test {

using vesk::test::WebSocketReplayServer;
using vesk::voice::ElevenLabsTTSConfig;
using vesk::voice::ElevenLabsTTSOptions;
using vesk::voice::ElevenLabsTTSProvider;
using vesk::voice::PCMBuffer;
using vesk::voice::SpeechServiceHosts;
using vesk::voice::VoiceAgentError;
using vesk::voice::VoiceAgentLog;
using vesk::voice::VoiceFailure;
using namespace vesk::voice_test;
using namespace std::chrono_literals;

// The fields are filled by position: key, voice, model, output format, then stability, similarity
// boost and speed. The three numbers are exact in binary, so they still equal 0.5, 0.75 and 1
// after going from float to JSON.
ElevenLabsTTSConfig config(QString voiceId = QStringLiteral("voice-1"))
{
    return {QStringLiteral("el-key"), std::move(voiceId), QStringLiteral("eleven_turbo_v2_5"),
            QStringLiteral("pcm_24000"), 0.5f, 0.75f, 1.0f};
}

// Only the WebSocket origin is replaced; the remaining hosts keep their defaults, as the tests
// here use no other service address.
SpeechServiceHosts hostsAt(const QUrl &origin)
{
    SpeechServiceHosts hosts;
    hosts.elevenLabsWebSocket = origin;
    return hosts;
}

// Log lines of the module, captured through the file-log handler.
struct LogCapture
{
    // The handler belongs to the whole module, so only one capture can be active at a time and a
    // second one would replace the first.
    LogCapture()
    {
        // The lambda copies the two shared pointers instead of capturing this. A call still
        // running while the capture is destroyed then has a live list and mutex to work with.
        VoiceAgentLog::setFileLogHandler([lines = lines, mutex = mutex](const QString &level, const QString &,
                                                                       const QString &message) {
            const QMutexLocker lock(mutex.get());
            // Each line is the level, a space and the message. That is why tests can search for
            // "error TTS receive error: " and check the level along with the text.
            lines->append(level + QLatin1Char(' ') + message);
        });
    }
    // Clears the handler so that later tests do not log into a finished capture.
    ~LogCapture() { VoiceAgentLog::setFileLogHandler({}); }
    // Returns a copy made under the lock, so the caller can go through it while more lines are
    // being added.
    [[nodiscard]] QStringList all() const
    {
        const QMutexLocker lock(mutex.get());
        return *lines;
    }
    [[nodiscard]] QStringList matching(const QString &part) const { return all().filter(part); }

    std::shared_ptr<QStringList> lines = std::make_shared<QStringList>();
    std::shared_ptr<QMutex> mutex = std::make_shared<QMutex>();
};

// A server that answers every close-context with one chunk of the given
// samples and the final message.
WebSocketReplayServer::Responder answerEachContext(QList<qint16> samples)
{
    // The samples are captured by value because the responder is kept by the server and runs long
    // after this function has returned.
    return [samples](const QJsonObject &message) -> QList<QByteArray> {
        // Closing is the last message of a synthesis, so the opening, text and flush messages get
        // no answer. A missing close_context reads as false.
        if (!message.value(QStringLiteral("close_context")).toBool())
            return {};
        const QString id = message.value(QStringLiteral("context_id")).toString();
        // The audio must precede the final message, since a context takes no more chunks once it
        // has ended.
        return {WebSocketReplayServer::audioMessage(id, pcm16Bytes(samples)), WebSocketReplayServer::finalMessage(id)};
    };
}

// Gives the ids in the order in which they first appeared. With syntheses started one after the
// other, index 0 is used as the first and index 1 as the second.
QList<QString> contextIdsSeen(const WebSocketReplayServer &server)
{
    QList<QString> ids;
    for (const QJsonObject &m : server.messages()) {
        const QString id = m.value(QStringLiteral("context_id")).toString();
        // The connection's opening message has no context_id and is skipped as empty. A synthesis
        // sends three messages under one id, so repeats are dropped and the size counts syntheses.
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

// An empty string means the stream ended without a failure, which lets tests compare the result
// directly with an expected text.
QString failureOf(const DrainedStream<PCMBuffer> &drained)
{
    return drained.failure ? vesk::voice::failureText(*drained.failure) : QString();
}

// GoogleTest builds a new fixture for each test, so handshakes, messages, waits and log lines
// start from nothing and the exact counts in the tests hold.
class ElevenLabsStream : public ::testing::Test
{
protected:
    ElevenLabsTTSOptions quickOptions()
    {
        ElevenLabsTTSOptions options;
        // Records the wait the provider asked for and answers with zero, so retries run at once
        // while the intended delays can still be checked. The lambda uses the fixture, which
        // outlives the providers created in the test bodies.
        options.retryWait = [this](std::chrono::milliseconds asked) {
            waits.append(asked);
            return 0ms;
        };
        options.handshakeTimeout = 2000ms;
        return options;
    }

    WebSocketReplayServer server;
    QList<std::chrono::milliseconds> waits;
    LogCapture log;
};

TEST_F(ElevenLabsStream, OpensOneConnectionWithThePathQueryKeyAndMessages)
{
    server.setResponder(answerEachContext({0x7FFF, qint16(-32768), 0}));
    ElevenLabsTTSProvider provider(config(), hostsAt(server.origin()), quickOptions());

    // The first stream is drained before the second synthesis starts, so the recorded messages of
    // the two cannot interleave and may be checked by index.
    auto first = drainPCM(provider.synthesizeStream(QStringLiteral("Hello there."), std::nullopt));
    auto second = drainPCM(provider.synthesizeStream(QStringLiteral("Again."), std::nullopt));

    ASSERT_TRUE(first.ended && second.ended);
    ASSERT_FALSE(first.failure) << failureOf(first).toStdString();
    ASSERT_EQ(first.items.size(), 1);
    EXPECT_EQ(first.items[0].sampleRate(), 24000);
    // 32767 stays just below 1 and -32768 reaches exactly -1, since samples are divided by 32768.
    EXPECT_EQ(first.items[0].floatSamples(), (QList<float>{32767.0f / 32768.0f, -1.0f, 0.0f}));
    EXPECT_EQ(second.items.size(), 1);

    ASSERT_EQ(server.handshakes().size(), 1) << "one connection serves every synthesis";
    const auto &handshake = server.handshakes()[0];
    EXPECT_EQ(handshake.path, QStringLiteral("/v1/text-to-speech/voice-1/multi-stream-input"));
    // The raw target also fixes the order of the query items, which the decoded path above does
    // not show.
    EXPECT_EQ(handshake.rawTarget,
              QByteArray("/v1/text-to-speech/voice-1/multi-stream-input?model_id=eleven_turbo_v2_5&output_format="
                         "pcm_24000&auto_mode=true"));
    EXPECT_EQ(handshake.header("xi-api-key"), QByteArray("el-key"));

    const QList<QJsonObject> messages = server.messages();
    // One opening message for the connection, then text, flush and close for each of the two
    // syntheses: 1 + 3 + 3 = 7.
    ASSERT_EQ(messages.size(), 7);
    // The opening message carries the voice settings and a single space as text. It names no
    // context and is sent once per connection, not once per synthesis.
    EXPECT_EQ(messages[0],
              QJsonDocument::fromJson(R"({"text":" ","voice_settings":{"stability":0.5,"similarity_boost":0.75,"speed":1}})")
                  .object());
    const QString id = messages[1].value(QStringLiteral("context_id")).toString();
    // 36 characters is the length of a UUID written with hyphens and without braces; the next
    // check wants its letters in upper case.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(messages[1], (QJsonObject{{"text", "Hello there."}, {"context_id", id}}));
    // The flush is a message of its own with empty text, sent after the real text and before the
    // context is closed.
    EXPECT_EQ(messages[2], (QJsonObject{{"text", ""}, {"context_id", id}, {"flush", true}}));
    EXPECT_EQ(messages[3], (QJsonObject{{"text", ""}, {"context_id", id}, {"close_context", true}}));
    // Index 4 is the text message of the second synthesis, which must have been given a fresh id.
    EXPECT_NE(messages[4].value(QStringLiteral("context_id")).toString(), id);
    EXPECT_EQ(log.matching(QStringLiteral("TTS WebSocket connected for voice voice-1")).size(), 1);
}

TEST_F(ElevenLabsStream, VoiceIdsAreOnePathSegment)
{
    struct Row
    {
        const char *voice;
        const char *encoded;
    };
    const Row rows[] = {{"a/b", "a%2Fb"}, {"a?b", "a%3Fb"}, {"a#b", "a%23b"}, {"a b", "a%20b"}};
    for (const Row &row : rows) {
        // Only endpointURL() is asked for in this loop, so no synthesis is started and the options
        // can stay at their defaults.
        ElevenLabsTTSProvider provider(config(QString::fromUtf8(row.voice)), hostsAt(server.origin()));
        // With scheme and authority removed, what is left is the encoded path and query as they
        // would stand in the request line.
        const QByteArray target = provider.endpointURL().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        EXPECT_TRUE(target.startsWith(QByteArray("/v1/text-to-speech/") + row.encoded + "/multi-stream-input?"))
            << row.voice << " -> " << target.toStdString();
    }
    // And on the wire.
    server.setResponder(answerEachContext({1}));
    ElevenLabsTTSProvider provider(config(QStringLiteral("x/y?z#w")), hostsAt(server.origin()), quickOptions());
    auto drained = drainPCM(provider.synthesizeStream(QStringLiteral("hi"), std::nullopt));
    ASSERT_FALSE(drained.failure) << failureOf(drained).toStdString();
    ASSERT_EQ(server.handshakes().size(), 1);
    // The decoded path reads as if the voice id had broken out of its segment, so it cannot prove
    // the encoding. The raw target on the next line does: "/" became %2F, "?" became %3F and "#"
    // became %23.
    EXPECT_EQ(server.handshakes()[0].path, QStringLiteral("/v1/text-to-speech/x/y?z#w/multi-stream-input"));
    EXPECT_TRUE(server.handshakes()[0].rawTarget.startsWith("/v1/text-to-speech/x%2Fy%3Fz%23w/multi-stream-input?"));
}

TEST_F(ElevenLabsStream, InterleavedContextsGetOnlyTheirOwnChunks)
{
    // No responder is set, so the server stays silent and the test decides the order of all the
    // answers itself.
    ElevenLabsTTSProvider provider(config(), hostsAt(server.origin()), quickOptions());
    auto a = provider.synthesizeStream(QStringLiteral("first"), std::nullopt);
    auto b = provider.synthesizeStream(QStringLiteral("second"), std::nullopt);
    // Both ids have to be known to the test before it can address a chunk to either context.
    QTRY_COMPARE_WITH_TIMEOUT(contextIdsSeen(server).size(), 2, 5000);
    const QList<QString> ids = contextIdsSeen(server);
    server.sendText(WebSocketReplayServer::audioMessage(ids[1], pcm16Bytes({2, 2})));
    server.sendText(WebSocketReplayServer::audioMessage(ids[0], pcm16Bytes({1})));
    // A chunk for an id the provider did not create must be dropped without disturbing the two
    // real streams.
    server.sendText(WebSocketReplayServer::audioMessage(QStringLiteral("NEVER-REGISTERED"), pcm16Bytes({9})));
    server.sendText(WebSocketReplayServer::audioMessage(ids[1], pcm16Bytes({3}), /*final*/ true));
    server.sendText(WebSocketReplayServer::audioMessage(ids[0], pcm16Bytes({4})));
    server.sendText(WebSocketReplayServer::finalMessage(ids[0]));
    // After its end the first context takes nothing more.
    server.sendText(WebSocketReplayServer::audioMessage(ids[1], pcm16Bytes({5})));

    // Reading starts only now, after all frames have been handed to the server, so the streams
    // must keep chunks that arrive before anyone reads them.
    auto first = drainPCM(std::move(a));
    auto second = drainPCM(std::move(b));
    ASSERT_TRUE(first.ended && second.ended);
    // The first context was sent the chunks {1} and {4}, in that order, with the other context's
    // frames in between.
    ASSERT_EQ(first.items.size(), 2);
    EXPECT_EQ(first.items[0].frameLength(), 1u);
    EXPECT_EQ(first.items[1].floatSamples(), QList<float>{4.0f / 32768.0f});
    // The chunks {2, 2} and {3} count; the {5} sent after isFinal does not.
    ASSERT_EQ(second.items.size(), 2) << "the chunk with isFinal is delivered before the end";
    EXPECT_EQ(second.items[1].floatSamples(), QList<float>{3.0f / 32768.0f});
    // Contexts that have ended are removed, so finished syntheses do not pile up on the kept
    // connection.
    EXPECT_EQ(provider.activeContextCount(), 0);
}

// Messages a server might send for one registered context, and whether the
// stream is still running afterwards.
struct TrafficRow
{
    const char *label;
    // A function instead of fixed bytes, because the context id is made by the provider at run
    // time. As a plain function pointer it accepts only lambdas that capture nothing.
    QByteArray (*frame)(const QString &id);
    int chunks;  // delivered by this frame
    // Tells the test whether it still has to send a final message to bring the stream to its end.
    bool ended;  // the context ended
    const char *failure; // the stream's failure text, when it ended with one
};

// Most of these frames are malformed or of no effect and must leave the context running. Only an
// error given as text for this context, or an isFinal that is a real boolean true, ends it.
const TrafficRow kTraffic[] = {
    {"not JSON", [](const QString &) { return QByteArray("{{{not json"); }, 0, false, nullptr},
    {"JSON array", [](const QString &) { return QByteArray("[1,2]"); }, 0, false, nullptr},
    {"audio not Base64",
     [](const QString &id) { return QByteArray(R"({"contextId":")") + id.toUtf8() + R"(","audio":"@@@!"})"; }, 0,
     false, nullptr},
    {"audio one byte",
     [](const QString &id) { return WebSocketReplayServer::audioMessage(id, QByteArray(1, 'x')); }, 0, false, nullptr},
    {"audio empty", [](const QString &id) { return QByteArray(R"({"contextId":")") + id.toUtf8() + R"(","audio":""})"; },
     0, false, nullptr},
    {"five bytes give two frames",
     [](const QString &id) { return WebSocketReplayServer::audioMessage(id, QByteArray(5, '\0')); }, 1, false, nullptr},
    {"isFinal as a string",
     [](const QString &id) { return QByteArray(R"({"contextId":")") + id.toUtf8() + R"(","isFinal":"true"})"; }, 0,
     false, nullptr},
    {"isFinal false",
     [](const QString &id) { return QByteArray(R"({"contextId":")") + id.toUtf8() + R"(","isFinal":false})"; }, 0,
     false, nullptr},
    {"error as an object",
     [](const QString &id) { return QByteArray(R"({"contextId":")") + id.toUtf8() + R"(","error":{"code":1}})"; }, 0,
     false, nullptr},
    {"error without a context", [](const QString &) { return QByteArray(R"({"error":"quota"})"); }, 0, false, nullptr},
    {"error for the context",
     [](const QString &id) { return QByteArray(R"({"contextId":")") + id.toUtf8() + R"(","error":"voice not found"})"; },
     0, true, "Text-to-speech failed: voice not found"},
    {"chunk, isFinal and an object error",
     [](const QString &id) {
         // Three things at once: the chunk is delivered, isFinal ends the context, and the error
         // is ignored because it is an object and not text.
         return QByteArray(R"({"contextId":")") + id.toUtf8() + R"(","audio":"AQA=","isFinal":true,"error":{}})";
     },
     1, true, nullptr},
};

// Derives from the plain fixture as well as the parameter interface, so the table tests share the
// server, options and log capture with the TEST_F tests.
class ElevenLabsTraffic : public ElevenLabsStream, public ::testing::WithParamInterface<TrafficRow>
{
};

TEST_P(ElevenLabsTraffic, GivesThePartsResultAndKeepsTheConnection)
{
    const TrafficRow &row = GetParam();
    ElevenLabsTTSProvider provider(config(), hostsAt(server.origin()), quickOptions());
    auto stream = provider.synthesizeStream(QStringLiteral("text"), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(contextIdsSeen(server).size(), 1, 5000);
    const QString id = contextIdsSeen(server)[0];
    server.sendBinary(QByteArray("\x01\x02binary", 8)); // ignored always
    server.sendText(row.frame(id));
    // If the frame left the context open, this message ends it so that the drain can finish. It
    // carries no audio, so the chunk count below is still due to the row's frame alone.
    if (!row.ended)
        server.sendText(WebSocketReplayServer::finalMessage(id));
    auto drained = drainPCM(std::move(stream));
    ASSERT_TRUE(drained.ended);
    EXPECT_EQ(drained.items.size(), row.chunks);
    // Five bytes hold two whole 16-bit frames, and the odd byte is dropped. The row is recognised
    // by the start of its label, so renaming it would skip this check without a failure.
    if (row.chunks == 1 && QByteArray(row.label).startsWith("five"))
        EXPECT_EQ(drained.items[0].frameLength(), 2u);
    EXPECT_EQ(failureOf(drained), row.failure ? QString::fromUtf8(row.failure) : QString());
    // Neither bad frames nor a failed context may cost the connection, as other contexts share it.
    // The single handshake shows that it was not quietly reopened either.
    EXPECT_TRUE(provider.isConnected());
    EXPECT_EQ(server.handshakes().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Frames, ElevenLabsTraffic, ::testing::ValuesIn(kTraffic),
                         [](const auto &info) {
                             std::string name;
                             // Test names allow only letters, digits and underscores, so "not
                             // JSON" becomes "not_JSON". Labels must stay distinct after this. The
                             // cast is needed because isalnum is undefined for negative char
                             // values.
                             for (const char *c = info.param.label; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(ElevenLabsStream, ServerErrorIsLogged)
{
    ElevenLabsTTSProvider provider(config(), hostsAt(server.origin()), quickOptions());
    auto stream = provider.synthesizeStream(QStringLiteral("text"), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(contextIdsSeen(server).size(), 1, 5000);
    // An error without a context id belongs to no stream, so it is logged and the synthesis goes
    // on. The failure text below therefore names "bad" and not "quota".
    server.sendText(QByteArray(R"({"error":"quota"})"));
    server.sendText(QByteArray(R"({"contextId":")") + contextIdsSeen(server)[0].toUtf8() + R"(","error":"bad"})");
    auto drained = drainPCM(std::move(stream));
    EXPECT_EQ(failureOf(drained), QStringLiteral("Text-to-speech failed: bad"));
    // Both errors are logged, the one without a context and the one that failed the stream.
    EXPECT_EQ(log.matching(QStringLiteral("error TTS server error: ")).size(), 2);
}

TEST_F(ElevenLabsStream, DisconnectEndsContextsWithWhatArrived)
{
    ElevenLabsTTSProvider provider(config(), hostsAt(server.origin()), quickOptions());
    // synthesize() gathers the whole stream into one buffer. Both tasks must begin sending before
    // they are awaited, because the test waits for their contexts first.
    auto withAudio = provider.synthesize(QStringLiteral("one"), std::nullopt);
    auto without = provider.synthesize(QStringLiteral("two"), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(contextIdsSeen(server).size(), 2, 5000);
    const QList<QString> ids = contextIdsSeen(server);
    const int frames = int(server.frames().size());
    // No final message follows, so the context is still open when disconnect() is called.
    server.sendText(WebSocketReplayServer::audioMessage(ids[0], pcm16Bytes({7, 8})));
    QTest::qWait(200); // lets the chunk cross
    provider.disconnect();

    auto audio = vesk::test::awaitTask(std::move(withAudio));
    ASSERT_TRUE(audio.value);
    // Audio that arrived before a requested disconnect counts as a complete result and not as a
    // failure.
    EXPECT_EQ(audio.value->floatSamples(), (QList<float>{7.0f / 32768.0f, 8.0f / 32768.0f}));
    auto none = vesk::test::awaitTask(std::move(without));
    ASSERT_TRUE(none.finished);
    // With no chunk at all there is nothing to return, so the same disconnect gives this task an
    // error.
    EXPECT_EQ(none.errorAs<VoiceAgentError>(),
              VoiceAgentError::ttsFailed(QStringLiteral("No audio received from ElevenLabs TTS")));
    EXPECT_FALSE(provider.isConnected());
    // A deliberate disconnect says goodbye with close_socket. The message needs time to cross,
    // hence the wait instead of an immediate comparison.
    QTRY_COMPARE_WITH_TIMEOUT(server.messages().last(), (QJsonObject{{"close_socket", true}}), 5000);
    EXPECT_GE(server.frames().size(), frames + 1);
    EXPECT_EQ(log.matching(QStringLiteral("TTS WebSocket disconnected")).size(), 1);
}

TEST_F(ElevenLabsStream, ADropFailsEveryContextThenTheNextSynthesisReconnects)
{
    ElevenLabsTTSProvider provider(config(), hostsAt(server.origin()), quickOptions());
    auto a = provider.synthesizeStream(QStringLiteral("a"), std::nullopt);
    auto b = provider.synthesizeStream(QStringLiteral("b"), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(contextIdsSeen(server).size(), 2, 5000);
    // Only the first context is sent audio, yet both are expected to fail below: unlike
    // disconnect(), a lost connection is an error even where some audio may have arrived.
    server.sendText(WebSocketReplayServer::audioMessage(contextIdsSeen(server)[0], pcm16Bytes({1})));
    server.dropClients();
    auto first = drainPCM(std::move(a));
    auto second = drainPCM(std::move(b));
    EXPECT_EQ(failureOf(first), QStringLiteral("Text-to-speech failed: WebSocket disconnected"));
    EXPECT_EQ(failureOf(second), QStringLiteral("Text-to-speech failed: WebSocket disconnected"));
    EXPECT_FALSE(provider.isConnected());
    // The drop is logged once for the connection, not once for each context that failed with it.
    EXPECT_EQ(log.matching(QStringLiteral("error TTS receive error: ")).size(), 1);

    // Set only now, so that the first two syntheses were still unanswered when the connection
    // dropped.
    server.setResponder(answerEachContext({5}));
    auto again = drainPCM(provider.synthesizeStream(QStringLiteral("c"), std::nullopt));
    ASSERT_FALSE(again.failure) << failureOf(again).toStdString();
    EXPECT_EQ(again.items.size(), 1);
    // The second handshake shows that the same provider opened a new connection without being told
    // to.
    EXPECT_EQ(server.handshakes().size(), 2);
    EXPECT_EQ(log.matching(QStringLiteral("TTS WebSocket connected for voice voice-1")).size(), 2);
}

TEST_F(ElevenLabsStream, AnOversizedFrameIsAReceiveFailure)
{
    ElevenLabsTTSOptions options = quickOptions();
    // The limit applies to the message as sent. 2 MiB of samples grow to about 2.7 MiB as Base64,
    // well above this 1 MiB.
    options.maxMessageBytes = 1024 * 1024;
    ElevenLabsTTSProvider provider(config(), hostsAt(server.origin()), options);
    auto stream = provider.synthesizeStream(QStringLiteral("a"), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(contextIdsSeen(server).size(), 1, 5000);
    server.sendText(WebSocketReplayServer::audioMessage(contextIdsSeen(server)[0], QByteArray(2 * 1024 * 1024, '\0')));
    auto drained = drainPCM(std::move(stream));
    EXPECT_EQ(failureOf(drained), QStringLiteral("Text-to-speech failed: WebSocket disconnected"));
    // An oversized message is refused whole; no part of its audio reaches the stream.
    EXPECT_TRUE(drained.items.isEmpty());
}

TEST_F(ElevenLabsStream, TheDefaultCapRefusesA32MiBFrame)
{
    ElevenLabsTTSProvider provider(config(), hostsAt(server.origin()), quickOptions());
    auto stream = provider.synthesizeStream(QStringLiteral("a"), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(contextIdsSeen(server).size(), 1, 5000);
    // The filler consists of valid Base64 characters, so it is the size and not the content that
    // gets the frame refused. The JSON around it takes the message slightly over 32 MiB.
    server.sendText(QByteArray(R"({"contextId":")") + contextIdsSeen(server)[0].toUtf8() + R"(","audio":")" +
                    QByteArray(32 * 1024 * 1024, 'A') + R"("})");
    // A longer limit than usual, because a frame of this size takes a while to build and transfer.
    auto drained = drainPCM(std::move(stream), 30000);
    EXPECT_EQ(failureOf(drained), QStringLiteral("Text-to-speech failed: WebSocket disconnected"));
}

// Attempts that cannot succeed: three warning lines, waits of 0.5, 1 and 2 s,
// then the error naming the last failure.
struct AttemptRow
{
    const char *label;
    // Puts the server into its failing state; it runs before the provider is created.
    void (*prepare)(WebSocketReplayServer &server);
    const char *voice;
    const char *lastError; // a part of the final text
};

// The three rows fail at different stages: the upgrade is answered with a refusal, the connection
// cannot be made, or the connection stands but the handshake gets no answer.
const AttemptRow kAttempts[] = {
    {"upgrade refused with 401", [](WebSocketReplayServer &s) { s.setUpgrade(WebSocketReplayServer::Upgrade::refuse); },
     "voice-1", "401"},
    {"closed port", [](WebSocketReplayServer &s) { s.closePort(); }, "voice-1", ""},
    {"silent server", [](WebSocketReplayServer &s) { s.setUpgrade(WebSocketReplayServer::Upgrade::stall); }, "voice-1",
     "The WebSocket handshake timed out"},
};

class ElevenLabsAttempts : public ElevenLabsStream, public ::testing::WithParamInterface<AttemptRow>
{
};

TEST_P(ElevenLabsAttempts, ThreeFailuresThenTheErrorAndAFreshStart)
{
    const AttemptRow &row = GetParam();
    row.prepare(server);
    ElevenLabsTTSOptions options = quickOptions();
    // Shortens the silent server row, which has to run into this timeout on each of its attempts.
    options.handshakeTimeout = 300ms;
    ElevenLabsTTSProvider provider(config(QString::fromUtf8(row.voice)), hostsAt(server.origin()), options);
    // Both syntheses share the one attempt.
    auto a = provider.synthesizeStream(QStringLiteral("a"), std::nullopt);
    auto b = provider.synthesizeStream(QStringLiteral("b"), std::nullopt);
    auto first = drainPCM(std::move(a), 20000);
    auto second = drainPCM(std::move(b), 20000);
    ASSERT_TRUE(first.ended && second.ended);
    const QString text = failureOf(first);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Text-to-speech failed: Failed to connect after 3 attempts: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(row.lastError))) << text.toStdString();
    // Both streams get the same text because they were waiting for the same series of attempts.
    EXPECT_EQ(failureOf(second), text);
    // The wait doubles each time, and one is asked for after the third failure too. Separate
    // series for the two syntheses would have recorded six waits instead of three.
    EXPECT_EQ(waits, (QList<std::chrono::milliseconds>{500ms, 1000ms, 2000ms}));
    const QStringList warnings = log.matching(QStringLiteral("warning TTS WebSocket connect attempt "));
    ASSERT_EQ(warnings.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(warnings[i].startsWith(QStringLiteral("warning TTS WebSocket connect attempt %1 failed: ").arg(i + 1)));
        EXPECT_TRUE(warnings[i].endsWith(QStringLiteral(", retrying...")));
    }
    EXPECT_FALSE(provider.isConnected()) << "a failed attempt leaves no socket behind";
    // The closed port row is left out because no connection gets far enough for the server to
    // record a handshake. It is found by its index, so the order of kAttempts matters here.
    if (row.prepare != kAttempts[1].prepare)
        EXPECT_EQ(server.handshakes().size(), 3);
    // The next synthesis tries again from scratch.
    waits.clear();
    // A failure is not remembered: the next synthesis makes three new attempts with three new
    // waits, even though the server has not changed.
    auto third = drainPCM(provider.synthesizeStream(QStringLiteral("c"), std::nullopt), 20000);
    EXPECT_EQ(waits.size(), 3);
    EXPECT_TRUE(third.failure);
}

INSTANTIATE_TEST_SUITE_P(Failures, ElevenLabsAttempts, ::testing::ValuesIn(kAttempts),
                         [](const auto &info) {
                             std::string name;
                             for (const char *c = info.param.label; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(ElevenLabsStream, AnAddressThatMayNotCarryTheKeyFailsEveryAttempt)
{
    SpeechServiceHosts hosts;
    hosts.elevenLabsWebSocket = QUrl(QStringLiteral("ws://example.com"));
    ElevenLabsTTSProvider provider(config(), hosts, quickOptions());
    // The address is refused by the provider itself, with a message of its own, because the key
    // would cross the network unencrypted.
    auto drained = drainPCM(provider.synthesizeStream(QStringLiteral("a"), std::nullopt));
    EXPECT_TRUE(failureOf(drained).contains(QStringLiteral("plain ws is only for a service on this computer")));
    // The refusal is handled like any other failed attempt, so it goes through the same three
    // waits.
    EXPECT_EQ(waits.size(), 3);
}

TEST_F(ElevenLabsStream, KeepAlivesGoOutWhileConnected)
{
    ElevenLabsTTSOptions options = quickOptions();
    options.keepAliveInterval = 50ms;
    server.setResponder(answerEachContext({1}));
    ElevenLabsTTSProvider provider(config(), hostsAt(server.origin()), options);
    auto drained = drainPCM(provider.synthesizeStream(QStringLiteral("a"), std::nullopt));
    ASSERT_FALSE(drained.failure);
    // A keep-alive is exactly an empty text and nothing else. Flush and close messages have an
    // empty text too, but their other members keep them from being equal to this object and from
    // being counted.
    const auto keepAlives = [&] {
        return int(server.messages().count(QJsonObject{{QStringLiteral("text"), QString()}}));
    };
    // Waiting for three shows that the timer repeats and goes on after the only synthesis has
    // ended.
    QTRY_VERIFY_WITH_TIMEOUT(keepAlives() >= 3, 5000);
    provider.disconnect();
    const int after = keepAlives();
    // At an interval of 50 ms, four more keep-alives would fall due in this time if the timer were
    // still running.
    QTest::qWait(200);
    EXPECT_EQ(keepAlives(), after) << "no keep-alive after disconnect";
}

TEST_F(ElevenLabsStream, DroppingTheProviderEndsItsStreamsAndConnection)
{
    // Held by pointer so that the provider can be destroyed while its stream is still open.
    auto provider = std::make_unique<ElevenLabsTTSProvider>(config(), hostsAt(server.origin()), quickOptions());
    auto stream = provider->synthesizeStream(QStringLiteral("a"), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(contextIdsSeen(server).size(), 1, 5000);
    provider.reset();
    auto drained = drainPCM(std::move(stream));
    EXPECT_TRUE(drained.ended);
    // Destroying the provider ends its streams quietly, as disconnect() does, and not with the
    // failure that a lost connection gives.
    EXPECT_FALSE(drained.failure);
    // The server learns of the close only after it has crossed the connection, so the count is
    // polled.
    QTRY_COMPARE_WITH_TIMEOUT(server.openClients(), 0, 5000);
}

TEST(ElevenLabsFormat, SampleRateFromTheOutputFormat)
{
    // The number after the underscore is the rate. This row alone could not tell reading it from
    // the default of 24000; the row with 16000 can.
    EXPECT_EQ(ElevenLabsTTSProvider::sampleRateOf(QStringLiteral("pcm_24000")), 24000);
    EXPECT_EQ(ElevenLabsTTSProvider::sampleRateOf(QStringLiteral("pcm_16000")), 16000);
    // A format without a number, or no format at all, falls back to 24000.
    EXPECT_EQ(ElevenLabsTTSProvider::sampleRateOf(QStringLiteral("pcm")), 24000);
    EXPECT_EQ(ElevenLabsTTSProvider::sampleRateOf(QString()), 24000);
}

} // namespace elevenlabs_stream_test

// Reading aloud over replayed OpenAI speech and the ElevenLabs WebSocket
// replay, played on Test Speaker B of the private sound server: the cache,
// stops and replacements, the kept client, failures.
#include "VeskVoice/AudioTestSupport.h"
#include "VeskVoice/VoiceTestSupport.h"

#include "VeskVoice/ElevenLabsTTSProvider.h"
#include "VeskVoice/OpenAITTSProvider.h"
#include "library/support/Preferences.h"
#include "voice/TTSAudioCache.h"
#include "voice/VoiceViewModel.h"

#include "support/ReplayServer.h"
#include "support/TestServices.h"
#include "support/WebSocketReplayServer.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include "support/QtWaits.h"

namespace vesk::voice_view_model_test {

using namespace vesk::voice;
using vesk::test::ReplayServer;
using vesk::test::WebSocketReplayServer;

// Qt log lines of the "voice" category.
struct VoiceLog
{
    // A function-local static, because the message handler is a plain function pointer whose
    // lambda can capture nothing; the log must be reachable without a VoiceLog object.
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }
    // Qt calls a message handler on whichever thread logs, so lines() is cleared, appended to and
    // filtered under this lock.
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    VoiceLog()
    {
        {
            // The list outlives each VoiceLog, so what an earlier test logged is dropped here. The
            // inner block lets go of the lock before the handler goes in, since the handler takes
            // the same non-recursive mutex.
            const QMutexLocker lock(&mutex());
            lines().clear();
        }
        // The cache-hit line is at debug level, off by default.
        QLoggingCategory::setFilterRules(QStringLiteral("*.voice.debug=true"));
        // While installed, this handler replaces Qt's usual output: lines of other categories are
        // dropped, not passed on to the previous handler.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &message) {
            // A null category becomes an empty string, which fails the suffix test instead of
            // crashing in it.
            if (QByteArray(context.category ? context.category : "").endsWith(".voice")) {
                const QMutexLocker lock(&mutex());
                lines().append(message);
            }
        });
    }
    ~VoiceLog()
    {
        // Puts back the handler found at construction, so two VoiceLog objects alive at once must
        // end in reverse order of their creation.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
    [[nodiscard]] QStringList matching(const QString &part) const
    {
        // filter() builds a new list of the lines containing the part, so the caller can go on
        // using the result after the lock is released.
        const QMutexLocker lock(&mutex());
        return lines().filter(part);
    }
    QtMessageHandler previous = nullptr;
};

// 24 kHz 16-bit speech: seconds of a 300 Hz tone.
QByteArray speechBytes(double seconds)
{
    // The length fixes the sample count: 1.5 seconds give 36000 samples, and one period of the
    // tone takes 80 of them. The peak of 8000 is about a quarter of the 16-bit range, well away
    // from clipping.
    QList<qint16> samples;
    for (int i = 0; i < int(24000 * seconds); ++i)
        samples.append(qint16(8000 * std::sin(2 * M_PI * 300 * i / 24000.0)));
    return voice_test::pcm16Bytes(samples);
}

// The length given here decides how long a read-aloud plays. Tests that must step in during
// playback ask for 1.5 to 3 seconds, the others for 0.3 or less.
ReplayServer::Response speechReply(double seconds)
{
    return ReplayServer::Response::body(200, speechBytes(seconds), "audio/pcm");
}

// Each test gets its own directory, preferences, cache and server, so neither cached entries nor
// counted requests carry over. The model is a local of the test and therefore goes before the
// cache and preferences, which it is given as raw pointers.
class VoiceViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VESK_REQUIRE_SERVICE(audio_test::soundServerAvailable(), "the private sound server");
        prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/prefs.conf"));
        // Stored before a model exists, so the device choice is already in place at the first
        // speak().
        prefs->setValue(QStringLiteral("voiceOutputDeviceUID"), QStringLiteral("vesk_speaker_b"));
        cache = std::make_unique<TTSAudioCache>(dir.path() + QStringLiteral("/tts"));
    }

    // An OpenAI client on the replay server, voice by voice.
    VoiceViewModel::ProviderMaker openAI()
    {
        // The lambda holds the fixture, not a copy of the voice, so each call reads the voice of
        // that moment. Changing it from "alloy" to "nova" between two read-alouds turns the key
        // from "openai:alloy" into "openai:nova".
        return [this]() -> std::optional<TTSClient> {
            ++made;
            return TTSClient{std::make_shared<OpenAITTSProvider>(QStringLiteral("sk-test"), QStringLiteral("tts-1"),
                                                                 voice, voice_test::hostsAt(server),
                                                                 voice_test::quickOptions()),
                             QStringLiteral("openai:") + voice};
        };
    }
    std::unique_ptr<VoiceViewModel> model(VoiceViewModel::ProviderMaker maker)
    {
        return std::make_unique<VoiceViewModel>(std::move(maker), cache.get(), prefs.get());
    }
    // The count is the total since the spy was made, not the number of further signals, so a test
    // waits for its second read-aloud with 2. The spy has to exist before speak(), or an early
    // signal would be missed.
    static bool waitFinished(QSignalSpy &spy, int count = 1, int timeoutMs = 15000)
    {
        QDeadlineTimer deadline(timeoutMs);
        // wait() returns at the next signal or after 50 ms, so the total is checked again on each
        // pass until the deadline.
        while (spy.size() < count && !deadline.hasExpired())
            spy.wait(50);
        return spy.size() >= count;
    }
    static bool waitPlaying(VoiceViewModel &vm, int timeoutMs = 8000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            // The output is fetched anew on each pass because it can be null before playback
            // begins. The qWait() below runs the event loop, without which playback on this thread
            // would not get going.
            if (vm.speakerOutput() && vm.speakerOutput()->isPlaying())
                return true;
            QTest::qWait(10);
        }
        return false;
    }

    // Declared first and so destroyed last: the directory is removed after the preferences and the
    // cache that keep their files in it.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<TTSAudioCache> cache;
    ReplayServer server;
    QString voice = QStringLiteral("alloy");
    int made = 0;
};

// One reply is queued for two read-alouds, so the second has to come from the stored file.
TEST_F(VoiceViewModelTest, WholeReadAloudIsCachedAndPlaysFromTheCache)
{
    VoiceLog log;
    server.enqueue(speechReply(0.3));
    auto vm = model(openAI());
    QSignalSpy finished(vm.get(), &VoiceViewModel::playbackFinished);
    vm->speak(QStringLiteral("Attention is all you need"));
    EXPECT_TRUE(vm->isSpeaking());
    EXPECT_TRUE(vm->hasPlaybackTask());
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_FALSE(vm->isSpeaking());
    EXPECT_EQ(vm->speakerOutput(), nullptr);
    EXPECT_TRUE(vm->hasPlaybackTask()) << "the finished task stays until the next stop";
    EXPECT_EQ(server.requests().size(), 1);
    // The entry is named by the text together with the client's key; the same text under another
    // voice is another entry.
    const QString entry = cache->filePath(QStringLiteral("Attention is all you need"), QStringLiteral("openai:alloy"));
    EXPECT_TRUE(QFile::exists(entry));

    vm->speak(QStringLiteral("Attention is all you need"));
    ASSERT_TRUE(waitFinished(finished, 2));
    EXPECT_EQ(server.requests().size(), 1) << "the second read-aloud sends no request";
    // Exactly one hit line: the first speak() found nothing stored, the second found the entry.
    EXPECT_EQ(log.matching(QStringLiteral("TTS cache hit: Attention is all you need")).size(), 1);
    EXPECT_TRUE(log.matching(QStringLiteral("TTS playback failed")).isEmpty());
    EXPECT_EQ(made, 2) << "a client is made at each speak";
    EXPECT_EQ(vm->standaloneTTSKey(), QStringLiteral("openai:alloy"));
}

// The first reply lasts 3 seconds so that stop() surely lands during playback. The second reply
// serves the repeat, which must ask the server again.
TEST_F(VoiceViewModelTest, StopHalfWayIsNotCached)
{
    server.enqueue(speechReply(3));
    server.enqueue(speechReply(0.2));
    auto vm = model(openAI());
    QSignalSpy finished(vm.get(), &VoiceViewModel::playbackFinished);
    QSignalSpy speaking(vm.get(), &VoiceViewModel::isSpeakingChanged);
    vm->speak(QStringLiteral("a long text"));
    ASSERT_TRUE(waitPlaying(*vm));
    vm->stop();
    // Checked with no event loop turn in between, so stop() itself has to clear the state and not
    // leave it to the read-aloud's later end.
    EXPECT_FALSE(vm->isSpeaking());
    EXPECT_FALSE(vm->hasPlaybackTask());
    EXPECT_EQ(vm->speakerOutput(), nullptr);
    // The stopped read-aloud still sends its end signal, a little later. The file check waits for
    // it, since an entry stored on the way out would be missed by looking sooner.
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_FALSE(QFile::exists(cache->filePath(QStringLiteral("a long text"), QStringLiteral("openai:alloy"))));
    EXPECT_EQ(speaking.size(), 2) << "true once, false once: change-only";

    vm->speak(QStringLiteral("a long text"));
    ASSERT_TRUE(waitFinished(finished, 2));
    EXPECT_EQ(server.requests().size(), 2) << "synthesised again";
    vm->stop();
    vm->stop(); // idle: harmless
}

TEST_F(VoiceViewModelTest, ReplacedReadAloudLeavesTheNewOneSpeaking)
{
    server.enqueue(speechReply(3));
    server.enqueue(speechReply(1.5));
    auto vm = model(openAI());
    QSignalSpy finished(vm.get(), &VoiceViewModel::playbackFinished);
    vm->speak(QStringLiteral("first"));
    ASSERT_TRUE(waitPlaying(*vm));
    // This shared pointer keeps the first output alive after the model has moved on, so it can
    // still be asked whether it plays.
    const std::shared_ptr<SpeakerOutput> firstOutput = vm->speakerOutput();
    vm->speak(QStringLiteral("second"));
    EXPECT_FALSE(firstOutput->isPlaying()) << "the first read-aloud stopped before the second began";
    ASSERT_TRUE(waitFinished(finished)); // the first one's end step
    // The second reply's 1.5 seconds have to outlast the first one's end step, or the new
    // read-aloud would already be over at this check.
    EXPECT_TRUE(vm->isSpeaking()) << "the replaced read-aloud's end left the new one alone";
    EXPECT_NE(vm->speakerOutput(), nullptr);
    ASSERT_TRUE(waitFinished(finished, 2));
    EXPECT_FALSE(vm->isSpeaking());
    EXPECT_FALSE(QFile::exists(cache->filePath(QStringLiteral("first"), QStringLiteral("openai:alloy"))));
    EXPECT_TRUE(QFile::exists(cache->filePath(QStringLiteral("second"), QStringLiteral("openai:alloy"))));
}

// The maker returns an empty optional. The read-aloud then ends by the usual signal, with no
// request sent and no line about a failure.
TEST_F(VoiceViewModelTest, NoClientEndsQuietly)
{
    VoiceLog log;
    auto vm = model([] { return std::optional<TTSClient>(); });
    QSignalSpy finished(vm.get(), &VoiceViewModel::playbackFinished);
    vm->speak(QStringLiteral("words"));
    EXPECT_TRUE(vm->isSpeaking()) << "the client is asked for after speak() returns";
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_FALSE(vm->isSpeaking());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(log.matching(QStringLiteral("TTS")).isEmpty());
}

TEST_F(VoiceViewModelTest, SynthesisFailureIsLoggedAndEndsTheReadAloud)
{
    VoiceLog log;
    server.enqueue(ReplayServer::Response::body(401, QByteArrayLiteral("{\"error\":\"bad key\"}")));
    auto vm = model(openAI());
    QSignalSpy finished(vm.get(), &VoiceViewModel::playbackFinished);
    vm->speak(QStringLiteral("words"));
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_FALSE(vm->isSpeaking());
    const QStringList failed = log.matching(QStringLiteral("TTS playback failed: "));
    // Fatal on purpose: the next line reads the first element, which an empty list does not have.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(QStringLiteral("401"))) << failed[0].toStdString();
    EXPECT_FALSE(QFile::exists(cache->filePath(QStringLiteral("words"), QStringLiteral("openai:alloy"))));
}

TEST_F(VoiceViewModelTest, KeptClientFollowsTheTTSKey)
{
    for (int i = 0; i < 3; ++i)
        server.enqueue(speechReply(0.1));
    auto vm = model(openAI());
    QSignalSpy finished(vm.get(), &VoiceViewModel::playbackFinished);
    QSignalSpy keyChanged(vm.get(), &VoiceViewModel::standaloneTTSKeyChanged);
    vm->speak(QStringLiteral("one"));
    ASSERT_TRUE(waitFinished(finished));
    // Holding the pointer makes the later comparisons sound: while the old client lives, a new one
    // cannot get its address. The maker builds a new client for each speak(), so equality means
    // the model kept the earlier one.
    const std::shared_ptr<TTSService> kept = vm->standaloneTTSProvider();
    ASSERT_NE(kept, nullptr);
    vm->speak(QStringLiteral("two")); // same key (a new key text alone would not matter)
    ASSERT_TRUE(waitFinished(finished, 2));
    EXPECT_EQ(vm->standaloneTTSProvider(), kept);
    voice = QStringLiteral("nova");
    vm->speak(QStringLiteral("three"));
    ASSERT_TRUE(waitFinished(finished, 3));
    EXPECT_NE(vm->standaloneTTSProvider(), kept);
    EXPECT_EQ(vm->standaloneTTSKey(), QStringLiteral("openai:nova"));
    // Two changes for three read-alouds: to "openai:alloy" at the first and to "openai:nova" at
    // the third. The second has the same key and signals nothing.
    EXPECT_EQ(keyChanged.size(), 2);
}

// A client whose stream ends without a buffer: nothing plays or is stored.
class SilentTTS final : public TTSService
{
public:
    [[nodiscard]] double sampleRate() const override { return 24000; }
    [[nodiscard]] QCoro::Task<PCMBuffer> synthesize(QString, std::optional<QString>, std::optional<QUrl>,
                                                    std::optional<QString>) const override
    {
        co_return *PCMBuffer::mono({0}, 24000);
    }
    [[nodiscard]] PCMStream synthesizeStream(QString, std::optional<QString>, std::optional<QUrl>,
                                             std::optional<QString>) const override
    {
        return audio_test::streamOf({});
    }
};

TEST_F(VoiceViewModelTest, EmptySynthesisPlaysAndStoresNothing)
{
    auto vm = model([] { return std::optional<TTSClient>(TTSClient{std::make_shared<SilentTTS>(), "silent:"}); });
    QSignalSpy finished(vm.get(), &VoiceViewModel::playbackFinished);
    vm->speak(QStringLiteral("nothing"));
    // A read-aloud without sound still has to send its end signal, or the page would show it as
    // speaking for good.
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_FALSE(vm->isSpeaking());
    EXPECT_FALSE(QFile::exists(cache->filePath(QStringLiteral("nothing"), QStringLiteral("silent:"))));
}

// The streaming client is kept between read-alouds; replacing it, or the
// model going, closes its socket.
TEST_F(VoiceViewModelTest, ReplacedStreamingClientClosesItsSocket)
{
    WebSocketReplayServer socket;
    // Messages get no answer until one closes its context. The speech and the final message then
    // carry the id taken from that request, which ties them to the right read-aloud.
    socket.setResponder([](const QJsonObject &message) -> QList<QByteArray> {
        if (!message.value(QStringLiteral("close_context")).toBool())
            return {};
        const QString id = message.value(QStringLiteral("context_id")).toString();
        return {WebSocketReplayServer::audioMessage(id, speechBytes(0.2)), WebSocketReplayServer::finalMessage(id)};
    });
    // Read through a reference each time a client is made. This string and the socket are declared
    // before the model, so they are still there when the model is destroyed.
    QString voiceId = QStringLiteral("voice-1");
    const auto eleven = [&]() -> std::optional<TTSClient> {
        SpeechServiceHosts hosts;
        hosts.elevenLabsWebSocket = socket.origin();
        ElevenLabsTTSConfig config{QStringLiteral("el-key"), voiceId, QStringLiteral("eleven_turbo_v2_5"),
                                   QStringLiteral("pcm_24000"), 0.5f, 0.75f, 1.0f};
        return TTSClient{std::make_shared<ElevenLabsTTSProvider>(config, hosts),
                         QStringLiteral("elevenlabs:") + voiceId + QStringLiteral(":eleven_turbo_v2_5")};
    };
    auto vm = model(eleven);
    QSignalSpy finished(vm.get(), &VoiceViewModel::playbackFinished);
    vm->speak(QStringLiteral("one"));
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_EQ(socket.openClients(), 1) << "kept connected between read-alouds";
    vm->speak(QStringLiteral("two"));
    ASSERT_TRUE(waitFinished(finished, 2));
    // Handshakes count connections ever made, openClients() those still open. Together they tell a
    // kept socket from one that was closed and opened again.
    EXPECT_EQ(socket.handshakes().size(), 1) << "the same connection served both";

    voiceId = QStringLiteral("voice-2");
    vm->speak(QStringLiteral("three"));
    ASSERT_TRUE(waitFinished(finished, 3));
    EXPECT_EQ(socket.handshakes().size(), 2);
    // Closing reaches the server through the event loop, so both sockets may be open for a moment;
    // the count is polled until it falls from 2 to 1.
    QTRY_COMPARE_WITH_TIMEOUT(socket.openClients(), 1, 5000); // the replaced one closed

    vm.reset();
    QTRY_COMPARE_WITH_TIMEOUT(socket.openClients(), 0, 5000);
}

} // namespace vesk::voice_view_model_test

// The voice vocabulary: provider types and their JSON form, the error texts,
// the default streaming transcription, and where the module's log lines go.
#include "VoiceTestSupport.h"

#include "VeskVoice/STTService.h"
#include "VeskVoice/VoiceAgentError.h"
#include "VeskVoice/VoiceAgentLog.h"
#include "VeskVoice/VoiceProviderType.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace voice_vocabulary_test_suite {

// Table rows print as their label.
template <class Row>
    requires requires(const Row &row) { row.label; }
// Has to sit in the same namespace as the row types, since GoogleTest looks it up through the
// argument's namespace. Both row structs below are covered because each has a label.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.label;
}

using vesk::voice::VoiceAgentError;
using vesk::voice::VoiceProviderType;

struct RawValueCase
{
    const char *label;
    QString raw;
    // Empty when the raw text names no provider. The display name of such a row is then never
    // compared and can stay blank.
    std::optional<VoiceProviderType> type;
    QString displayName;
};

class VoiceProviderRawValueTest : public testing::TestWithParam<RawValueCase>
{
};

TEST_P(VoiceProviderRawValueTest, MatchesExactlyAndCaseSensitively)
{
    const RawValueCase &c = GetParam();
    // The lookup must neither trim nor fold case: "elevenlabs " with its trailing blank and
    // "OpenAI" both give nothing, while "openai" is found.
    EXPECT_EQ(vesk::fromRawValue<VoiceProviderType>(c.raw), c.type);
    // Only a row with a type can be turned back. This second half proves that the raw text
    // survives both directions.
    if (c.type) {
        EXPECT_EQ(vesk::voice::toRawValue(*c.type), c.raw);
        EXPECT_EQ(vesk::voice::displayName(*c.type), c.displayName);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, VoiceProviderRawValueTest,
    testing::Values(RawValueCase{"elevenlabs", "elevenlabs", VoiceProviderType::elevenLabs, "ElevenLabs"},
                    RawValueCase{"openai", "openai", VoiceProviderType::openAI, "OpenAI"},
                    RawValueCase{"gemini", "gemini", VoiceProviderType::gemini, "Gemini"},
                    RawValueCase{"fishaudio", "fishaudio", VoiceProviderType::fishAudio, "Fish Audio"},
                    RawValueCase{"displayNameIsNoRawValue", "ElevenLabs", std::nullopt, {}},
                    RawValueCase{"upperCase", "OpenAI", std::nullopt, {}},
                    RawValueCase{"trailingBlank", "elevenlabs ", std::nullopt, {}},
                    RawValueCase{"empty", "", std::nullopt, {}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(VoiceProviderType, AllCasesInMenuOrderAndJSONRoundTrip)
{
    const QList<VoiceProviderType> all = vesk::allCases<VoiceProviderType>();
    // List equality also compares positions, so reordering the enum's cases fails here even when
    // the set of providers is unchanged.
    EXPECT_EQ(all, (QList<VoiceProviderType>{VoiceProviderType::elevenLabs, VoiceProviderType::openAI,
                                             VoiceProviderType::gemini, VoiceProviderType::fishAudio}));
    QJsonArray encoded;
    for (const VoiceProviderType type : all)
        encoded.append(vesk::voice::toJson(type));
    // Compact output has no blanks or line breaks, so the bytes can be compared directly.
    EXPECT_EQ(QJsonDocument(encoded).toJson(QJsonDocument::Compact),
              QByteArray(R"(["elevenlabs","openai","gemini","fishaudio"])"));
    // One valid entry, then three that must not decode: the wrong letter case, a number and a JSON
    // null. None of them may fall back to a default provider.
    const QJsonArray decoded = QJsonDocument::fromJson(R"(["gemini","Gemini",3,null])").array();
    EXPECT_EQ(vesk::voice::voiceProviderTypeFromJson(decoded.at(0)), VoiceProviderType::gemini);
    EXPECT_EQ(vesk::voice::voiceProviderTypeFromJson(decoded.at(1)), std::nullopt) << "unknown text is corrupt data";
    EXPECT_EQ(vesk::voice::voiceProviderTypeFromJson(decoded.at(2)), std::nullopt);
    EXPECT_EQ(vesk::voice::voiceProviderTypeFromJson(decoded.at(3)), std::nullopt);
    // The hash of a provider equals the hash of its raw text under the same seed, so it depends on
    // the text and not on the enum's number.
    EXPECT_EQ(vesk::voice::qHash(VoiceProviderType::gemini, 7), qHash(QStringLiteral("gemini"), 7));
}

struct ErrorTextCase
{
    const char *label;
    VoiceAgentError error;
    QString text;
};

class VoiceAgentErrorTextTest : public testing::TestWithParam<ErrorTextCase>
{
};

TEST_P(VoiceAgentErrorTextTest, IsThePrefixThenTheMessage)
{
    const ErrorTextCase &c = GetParam();
    // The three accessors must agree, so a caller that only catches std::exception and reads
    // what() sees the same text as the user.
    EXPECT_EQ(c.error.errorDescription(), c.text);
    EXPECT_EQ(c.error.userMessage(), c.text);
    EXPECT_EQ(QString::fromUtf8(c.error.what()), c.text);
}

// The empty messages show that the prefix is not trimmed: "Model not loaded: " keeps its colon and
// its blank with nothing behind them.
INSTANTIATE_TEST_SUITE_P(
    Table, VoiceAgentErrorTextTest,
    testing::Values(
        ErrorTextCase{"sttFailed", VoiceAgentError::sttFailed("OpenAI transcription error 401: HTTP 401"),
                      "Speech-to-text failed: OpenAI transcription error 401: HTTP 401"},
        ErrorTextCase{"ttsFailed", VoiceAgentError::ttsFailed("Gemini TTS returned no audio"),
                      "Text-to-speech failed: Gemini TTS returned no audio"},
        ErrorTextCase{"audioCaptureError", VoiceAgentError::audioCaptureError("Failed to create audio converter"),
                      "Audio capture error: Failed to create audio converter"},
        ErrorTextCase{"modelNotLoadedBarePrefix", VoiceAgentError::modelNotLoaded(""), "Model not loaded: "},
        ErrorTextCase{"sttFailedEmpty", VoiceAgentError::sttFailed(""), "Speech-to-text failed: "}),
    [](const auto &info) { return std::string(info.param.label); });

// A client that only has to transcribe; the streaming form is the default.
class OneShotOnly final : public vesk::voice::STTService
{
public:
    // Only there because the interface needs it. The test below goes through transcribeStream,
    // which this class does not override, so the text "unused" should never show up.
    QCoro::Task<vesk::voice::TranscriptionResult> transcribe(vesk::voice::PCMBuffer) const override
    {
        co_return vesk::voice::TranscriptionResult{"unused", true, std::nullopt, std::nullopt};
    }
};

// Callers can tell a provider without streaming from one that heard nothing: the first ends with
// an error and no items, the second would end without a failure.
TEST(STTServiceDefault, StreamingTranscriptionFailsBeforeAnyElementAndDropsItsAudio)
{
    auto [audio, audioWriter] = vesk::voice::makeStream<vesk::voice::PCMBuffer>();
    int stopped = 0;
    // Counts instead of setting a flag, so that a second call of the callback would be noticed
    // too.
    audioWriter.onTermination([&stopped] { ++stopped; });
    const OneShotOnly client;
    // The audio stream is moved in, so the test keeps only the writer. Whatever happens to the
    // reading end is then the work of the default implementation.
    const auto drained = vesk::voice_test::drainTranscripts(client.transcribeStream(std::move(audio)));
    ASSERT_TRUE(drained.ended);
    EXPECT_TRUE(drained.items.isEmpty());
    ASSERT_TRUE(drained.failure);
    ASSERT_TRUE(std::holds_alternative<VoiceAgentError>(*drained.failure));
    const auto &error = std::get<VoiceAgentError>(*drained.failure);
    EXPECT_EQ(error.kind(), VoiceAgentError::Kind::sttFailed);
    EXPECT_EQ(error.errorDescription(),
              "Speech-to-text failed: Streaming transcription is not supported by this provider");
    EXPECT_EQ(stopped, 1) << "the capture feeding it is told to stop";
    // A write after the reader has gone reports false, which lets a capture that missed the
    // callback find out that nobody listens.
    EXPECT_FALSE(audioWriter.write(vesk::voice_test::floatBuffer({0.0f})));
}

// Qt's log, caught for one test.
struct CapturedQtLine
{
    QtMsgType type;
    QByteArray category;
    QString message;
};
// Qt takes a plain function pointer as message handler, which cannot capture anything, so the
// caught lines have to live in globals.
std::mutex g_capturedMutex;
QList<CapturedQtLine> g_captured;
void captureQtLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt calls the handler on the thread that logs, and one test logs from a second thread. The
    // tests read the list without the lock, but only once that thread has been joined.
    const std::lock_guard lock(g_capturedMutex);
    g_captured.append({type, QByteArray(context.category), message});
}

class VoiceAgentLogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The list outlives each test, so it is emptied before the handler goes in; otherwise
        // lines of an earlier test would spoil the counts.
        g_captured.clear();
        m_previous = qInstallMessageHandler(captureQtLine);
        vesk::voice::VoiceAgentLog::setFileLogHandler(nullptr);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        // The handler set by the last test refers to that test's locals. It must not stay
        // installed, or a later log line would call into variables that no longer exist.
        vesk::voice::VoiceAgentLog::setFileLogHandler(nullptr);
    }
    QtMessageHandler m_previous = nullptr;
};

TEST_F(VoiceAgentLogTest, WithoutAHandlerALineReachesOnlyQtsLog)
{
    vesk::voice::VoiceAgentLog::ttsWarning(QStringLiteral("socket closed"));
    vesk::voice::VoiceAgentLog::sttInfo(QStringLiteral("3 s of audio"));
    ASSERT_EQ(g_captured.size(), 2);
    EXPECT_EQ(g_captured[0].category, "VeskVoice.tts");
    // Qt's log gets this line as critical, while the file handler receives the same operation
    // under the level "warning", as the next test shows.
    EXPECT_EQ(g_captured[0].type, QtCriticalMsg);
    EXPECT_EQ(g_captured[0].message, "socket closed");
    EXPECT_EQ(g_captured[1].category, "VeskVoice.stt");
    EXPECT_EQ(g_captured[1].type, QtInfoMsg);
    EXPECT_FALSE(vesk::voice::VoiceAgentLog::fileLogHandler());
}

TEST_F(VoiceAgentLogTest, WithAHandlerEachOperationArrivesWithItsLevelAndCategoryFromAnyThread)
{
    std::mutex mutex;
    QStringList received;
    vesk::voice::VoiceAgentLog::setFileLogHandler(
        [&](const QString &level, const QString &category, const QString &message) {
            // The handler runs on whichever thread logs, so the list it shares with the test needs
            // its own lock.
            const std::lock_guard lock(mutex);
            received << level + u'|' + category + u'|' + message;
        });
    vesk::voice::VoiceAgentLog::ttsWarning(QStringLiteral("%s is not a format"));
    std::thread audioThread([] {
        vesk::voice::VoiceAgentLog::sttInfo(QStringLiteral("a"));
        vesk::voice::VoiceAgentLog::sttWarning(QStringLiteral("b"));
        vesk::voice::VoiceAgentLog::sttError(QStringLiteral("c"));
        vesk::voice::VoiceAgentLog::ttsInfo(QStringLiteral("d"));
        vesk::voice::VoiceAgentLog::ttsError(QStringLiteral("e"));
    });
    // The join makes the order certain: the one line from this thread comes first, then the five
    // from the audio thread in the order they were written.
    audioThread.join();
    EXPECT_EQ(received, (QStringList{"warning|tts|%s is not a format", "info|stt|a", "warning|stt|b", "error|stt|c",
                                     "info|tts|d", "error|tts|e"}));
    // One line from this thread and five from the other. Any extra Qt message during the test
    // would be counted too.
    ASSERT_EQ(g_captured.size(), 6) << "each line also reaches Qt's log";
    EXPECT_EQ(g_captured[0].message, "%s is not a format") << "the message is an argument, never a format";
}

} // namespace voice_vocabulary_test_suite

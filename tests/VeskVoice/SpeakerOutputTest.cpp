// Speaker output and microphone capture through the private sound server:
// Test Speaker B is heard on Test Microphone B only.
#include "AudioTestSupport.h"

#include "VeskVoice/MicrophoneCapture.h"
#include "VeskVoice/SpeakerOutput.h"
#include "VeskVoice/VoiceAgentError.h"

#include "VoiceTestSupport.h"
#include "support/TestServices.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>

namespace vesk::speaker_output_test {

using namespace vesk::voice;
using namespace vesk::audio_test;

// Every way for play to end that playCaught handles overwrites the initial other. An exception of
// any other type is not caught there and leaves through the awaited task.
enum class Outcome { returned, cancelled, audioError, voiceError, other };

struct PlayResult
{
    Outcome outcome = Outcome::other;
    QString message;
};

// Turns the way play ends into a value, so a test can compare it after QCoro::waitFor. The output
// is held by reference and must outlive the task. A QCoro task starts running at the call, not at
// the first await, so play is already under way when this returns its task.
QCoro::Task<PlayResult> playCaught(SpeakerOutput &output, PCMStream stream, CancellationToken token = {})
{
    PlayResult result;
    try {
        // Both the call and the await sit inside the try, so an error thrown at once and one
        // thrown later give the same kind of result.
        auto play = output.play(std::move(stream), token);
        co_await play;
        result.outcome = Outcome::returned;
    } catch (const CancellationError &) {
        result.outcome = Outcome::cancelled;
    } catch (const AudioOutputError &error) {
        result.outcome = Outcome::audioError;
        result.message = error.userMessage();
    } catch (const VoiceAgentError &error) {
        result.outcome = Outcome::voiceError;
        result.message = error.userMessage();
    }
    co_return result;
}

class SpeakerOutputTest : public ::testing::Test
{
protected:
    // Checking here rather than in each test lets MicrophoneCaptureTest inherit the same
    // requirement.
    void SetUp() override { VESK_REQUIRE_SERVICE(soundServerAvailable(), "the private sound server"); }
};

TEST_F(SpeakerOutputTest, ToneReachesItsMicrophoneWhole)
{
    // Both recorders must be running before the tone begins, or its start would be missed and the
    // count below would fall short.
    Recorder heard(QStringLiteral("vesk_mic_b"), 44100);
    Recorder other(QStringLiteral("vesk_mic"), 44100);
    ASSERT_TRUE(heard.waitStarted());
    ASSERT_TRUE(other.waitStarted());

    SpeakerOutput output(QStringLiteral("vesk_speaker_b"));
    EXPECT_FALSE(output.isPlaying());
    bool playingDuring = false;
    QTimer probe;
    // waitFor runs an event loop, so this timer fires while play is suspended. At 50 ms there are
    // about twenty looks during the one-second tone, and a single true is enough.
    QObject::connect(&probe, &QTimer::timeout, [&] { playingDuring = playingDuring || output.isPlaying(); });
    probe.start(50);
    const PlayResult result
        = QCoro::waitFor(playCaught(output, streamOf({toneBuffer(44100, 1.0, 440, 0.5f)})));
    probe.stop();
    EXPECT_EQ(result.outcome, Outcome::returned) << result.message.toStdString();
    EXPECT_TRUE(playingDuring);
    EXPECT_FALSE(output.isPlaying());
    heard.stopAfter(300);
    other.stopAfter(0);

    // A sine of amplitude 0.5 is within 0.05 of zero for about 6% of each cycle, so even a perfect
    // second gives roughly 41,300 of its 44,100 samples. The bound of 39,690 leaves only some 36
    // ms for loss, which a cut-off tail would exceed.
    EXPECT_GE(countAbove(heard.samples(), 0.05f), qsizetype(0.9 * 44100)) << "the whole tone, tail included";
    // 441 samples are 10 ms at this rate, which allows for a stray click but not for the tone.
    EXPECT_LT(countAbove(other.samples(), 0.05f), 441) << "nothing on the other microphone";
}

TEST_F(SpeakerOutputTest, EmptyStreamOpensNoSink)
{
    SpeakerOutput output(QStringLiteral("vesk_speaker_b"));
    // Atomic because the observer may be called on a different thread from the one that reads the
    // total.
    std::atomic<qint64> pulled{0};
    output.setPullObserver([&](qint64 bytes) { pulled += bytes; });
    QElapsedTimer clock;
    clock.start();
    const PlayResult result = QCoro::waitFor(playCaught(output, streamOf({})));
    EXPECT_EQ(result.outcome, Outcome::returned);
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_EQ(pulled.load(), 0);
    // Other programs share the test sound server: only this process's
    // streams count.
    const std::optional<QString> inputs = pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
    ASSERT_TRUE(inputs);
    // For process 4242 this looks for application.process.id = "4242" in the server-wide list.
    const QString ours = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    EXPECT_FALSE(inputs->contains(ours)) << inputs->toStdString();
}

TEST_F(SpeakerOutputTest, CancelWhilePlayingThrowsPromptly)
{
    SpeakerOutput output(QStringLiteral("vesk_speaker_b"));
    // The observer only raises a flag. The timer below reads it, so cancel is called from the
    // test's event loop and not from inside the pull.
    std::atomic<bool> pulling{false};
    output.setPullObserver([&](qint64) { pulling = true; });
    CancellationSource cancel;
    QElapsedTimer clock;
    QTimer::singleShot(0, [&] {
        // Cancel once the sound is flowing.
        auto *poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            if (pulling) {
                // deleteLater only queues the deletion, so the timer and the lambda running on it
                // stay valid until control is back in the event loop. A direct delete would
                // destroy the lambda while it runs.
                poll->deleteLater();
                poll->stop();
                // Started right before the cancel, so the 500 ms limit covers only the time from
                // cancel to return. The tone lasts five seconds, so playing on to its natural end
                // would normally break the limit.
                clock.start();
                cancel.cancel();
            }
        });
        poll->start(10);
    });
    const PlayResult result
        = QCoro::waitFor(playCaught(output, streamOf({toneBuffer(44100, 5.0, 440, 0.2f)}), cancel.token()));
    EXPECT_EQ(result.outcome, Outcome::cancelled);
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_FALSE(output.isPlaying());
}

// The counterpart of the test above: with no sound left to play, a cancel ends the stream, and
// play returns instead of throwing CancellationError.
TEST_F(SpeakerOutputTest, CancelWhileWaitingForTheStreamEndsNormally)
{
    SpeakerOutput output(QStringLiteral("vesk_speaker_b"));
    StreamPair<PCMBuffer> pair = makeStream<PCMBuffer>();
    // The writer is never finished, so after this 0.1 s buffer play has no end of its own to
    // reach. Only the cancel can end it.
    pair.writer.write(toneBuffer(44100, 0.1, 440, 0.2f));
    CancellationSource cancel;
    bool producerStopped = false;
    pair.writer.onTermination([&] { producerStopped = true; });
    // The one buffer has been consumed well before this; the stream waits.
    QTimer::singleShot(1500, [&] { cancel.cancel(); });
    const PlayResult result = QCoro::waitFor(playCaught(output, std::move(pair.stream), cancel.token()));
    EXPECT_EQ(result.outcome, Outcome::returned);
    EXPECT_TRUE(producerStopped) << "the stream ended from the reader's side";
}

TEST_F(SpeakerOutputTest, StopDropsTheRestAndReturns)
{
    SpeakerOutput output(QStringLiteral("vesk_speaker_b"));
    std::atomic<qint64> pulled{0};
    output.setPullObserver([&](qint64 bytes) { pulled += bytes; });
    const PCMBuffer half = toneBuffer(44100, 0.5, 440, 0.2f);
    // Four bytes per frame, one float32 channel: 0.5 s at 44100 Hz is 22,050 frames, or 88,200
    // bytes.
    const qint64 bufferBytes = qint64(half.frameLength()) * 4;
    StreamPair<PCMBuffer> pair = makeStream<PCMBuffer>();
    for (int i = 0; i < 5; ++i)
        pair.writer.write(half);
    pair.writer.finish();
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        // Stopping before this point could hide a fault in moving from one buffer to the next.
        if (pulled > bufferBytes) { // into the second buffer
            poll->stop();
            poll->deleteLater();
            output.stop();
        }
    });
    poll->start(5);
    const PlayResult result = QCoro::waitFor(playCaught(output, std::move(pair.stream)));
    EXPECT_EQ(result.outcome, Outcome::returned);
    // Five buffers hold 441,000 bytes. Staying below 264,600 shows that the stop took effect
    // before the third buffer was used up, although all five were queued and the stream was
    // finished.
    EXPECT_LT(pulled.load(), 3 * bufferBytes) << "later buffers are not played";
    EXPECT_FALSE(output.isPlaying());
    output.stop(); // twice: harmless
}

TEST_F(SpeakerOutputTest, FailuresEndPlay)
{
    // The producer fails after two buffers: both play, then its error.
    {
        SpeakerOutput output(QStringLiteral("vesk_speaker_b"));
        std::atomic<qint64> pulled{0};
        output.setPullObserver([&](qint64 bytes) { pulled += bytes; });
        StreamPair<PCMBuffer> pair = makeStream<PCMBuffer>();
        const PCMBuffer shortTone = toneBuffer(44100, 0.1, 440, 0.2f);
        pair.writer.write(shortTone);
        pair.writer.write(shortTone);
        // The error is queued behind the two buffers and must not overtake them.
        pair.writer.finish(VoiceAgentError::ttsFailed(QStringLiteral("boom")));
        const PlayResult result = QCoro::waitFor(playCaught(output, std::move(pair.stream)));
        EXPECT_EQ(result.outcome, Outcome::voiceError);
        EXPECT_EQ(result.message, QStringLiteral("Text-to-speech failed: boom"));
        // Each buffer has 4,410 frames, so exactly 35,280 bytes must be pulled. Equality catches a
        // dropped buffer as well as one played twice.
        EXPECT_EQ(pulled.load(), 2 * qint64(shortTone.frameLength()) * 4);
    }
    // A buffer in another format ends play with an error.
    {
        SpeakerOutput output;
        // The first buffer sets the format. The second differs only in its rate, 24000 against
        // 44100, and that is enough to end play.
        const PlayResult result = QCoro::waitFor(playCaught(
            output, streamOf({toneBuffer(44100, 0.05, 440, 0.1f), toneBuffer(24000, 0.05, 440, 0.1f)})));
        EXPECT_EQ(result.outcome, Outcome::audioError);
        EXPECT_EQ(result.message, AudioOutputError::text(AudioOutputError::Kind::formatChanged));
    }
    // A second play while one runs fails at once; the first is unharmed.
    {
        SpeakerOutput output(QStringLiteral("vesk_speaker_b"));
        // Not awaited yet, but already started, so the next call finds the output busy.
        auto first = playCaught(output, streamOf({toneBuffer(44100, 0.3, 440, 0.1f)}));
        const PlayResult second = QCoro::waitFor(playCaught(output, streamOf({toneBuffer(44100, 0.1, 440, 0.1f)})));
        EXPECT_EQ(second.outcome, Outcome::audioError);
        EXPECT_EQ(second.message, AudioOutputError::text(AudioOutputError::Kind::alreadyPlaying));
        // Awaited before the block closes, because the task still refers to output.
        EXPECT_EQ(QCoro::waitFor(std::move(first)).outcome, Outcome::returned);
    }
}

TEST_F(SpeakerOutputTest, UnknownOrEmptyUIDPlaysOnTheDefault)
{
    // An empty name and one the server does not know must lead to the same place, with no error in
    // either case.
    for (const QString &uid : {QString(), QStringLiteral("no_such_sink")}) {
        SCOPED_TRACE(uid.toStdString());
        Recorder heard(QStringLiteral("vesk_mic"), 44100); // the default sink's monitor
        ASSERT_TRUE(heard.waitStarted());
        SpeakerOutput output(uid);
        const PlayResult result = QCoro::waitFor(playCaught(output, streamOf({toneBuffer(44100, 0.3, 440, 0.5f)})));
        EXPECT_EQ(result.outcome, Outcome::returned) << result.message.toStdString();
        heard.stopAfter(200);
        // At least 8,820 of the tone's 13,230 samples. The bound is looser than in the whole-tone
        // test, since here only the route matters.
        EXPECT_GE(countAbove(heard.samples(), 0.05f), qsizetype(0.2 * 44100));
    }
}

class MicrophoneCaptureTest : public SpeakerOutputTest
{
};

TEST_F(MicrophoneCaptureTest, ConvertsTheStereoDeviceToMonoAtTheAskedRate)
{
    Recorder heard(QStringLiteral("vesk_mic"), 16000); // 48 kHz stereo underneath
    ASSERT_TRUE(heard.waitStarted());
    SpeakerOutput output(QStringLiteral("vesk_speaker"));
    const PlayResult result = QCoro::waitFor(playCaught(output, streamOf({toneBuffer(48000, 0.5, 440, 0.5f)})));
    ASSERT_EQ(result.outcome, Outcome::returned);
    heard.stopAfter(200);
    // Without this the loop below would pass on an empty recording.
    ASSERT_FALSE(heard.buffers().isEmpty());
    for (const PCMBuffer &buffer : heard.buffers()) {
        ASSERT_EQ(buffer.sampleRate(), 16000);
        ASSERT_EQ(buffer.channelCount(), 1);
        ASSERT_EQ(buffer.format(), PCMFormat::float32);
    }
    // 6,400 of the 8,000 samples that half a second makes at 16 kHz. Samples left at the device's
    // own rate would already fail the check in the loop.
    EXPECT_GE(countAbove(heard.samples(), 0.05f), qsizetype(0.4 * 16000));
}

TEST_F(MicrophoneCaptureTest, StopStartAgainAndDropTheStream)
{
    MicrophoneCapture capture(QStringLiteral("vesk_mic_b"));
    capture.stop(); // idle: nothing happens

    PCMStream first = capture.start(16000);
    EXPECT_TRUE(capture.isCapturing());
    // Starting while a capture runs is allowed. The earlier stream must then end without a
    // failure, which the drain below checks.
    PCMStream second = capture.start(16000); // ends the first
    const voice_test::DrainedStream<PCMBuffer> firstDrained = voice_test::drainPCM(std::move(first), 2000);
    EXPECT_TRUE(firstDrained.ended);
    EXPECT_FALSE(firstDrained.failure);

    // The second delivers, then stop ends it after what was queued.
    // (The server's first stream takes a while to deliver.)
    QTimer::singleShot(3500, [&] { capture.stop(); });
    // The stop fires from a timer while this drain is waiting, so the stream has to end during the
    // read and not before it.
    const voice_test::DrainedStream<PCMBuffer> secondDrained = voice_test::drainPCM(std::move(second), 8000);
    EXPECT_TRUE(secondDrained.ended);
    EXPECT_FALSE(secondDrained.items.isEmpty());
    EXPECT_FALSE(capture.isCapturing());

    // Dropping the stream stops the capture.
    {
        // Held only until the closing brace. The stream's destruction has to reach the capture,
        // since nothing here calls stop.
        PCMStream dropped = capture.start(16000);
    }
    EXPECT_FALSE(capture.isCapturing());
}

// A plain TEST without the fixture, so it runs without the sound server check.
TEST(MicrophoneCaptureFormatTest, RatesThatCannotBeRecorded)
{
    MicrophoneCapture capture(QStringLiteral("vesk_mic_b"));
    try {
        (void)capture.start(0);
        FAIL() << "a rate of 0 must throw";
    } catch (const VoiceAgentError &error) {
        EXPECT_EQ(error.kind(), VoiceAgentError::Kind::audioCaptureError);
        EXPECT_EQ(error.userMessage(), QStringLiteral("Audio capture error: Failed to create audio format at 0.0 Hz"));
    }
    // A start that throws must leave the capture idle.
    EXPECT_FALSE(capture.isCapturing());
    struct Case
    {
        double rate;
        const char *printed;
    };
    // Whole rates keep one decimal, so 44100 prints as 44100.0, while 22050.5 is unchanged. The
    // error text above contains the 0.0 form.
    for (const Case &c : {Case{0, "0.0"}, Case{44100, "44100.0"}, Case{22050.5, "22050.5"}, Case{-1, "-1.0"}})
        EXPECT_EQ(MicrophoneCapture::formatRate(c.rate), QString::fromLatin1(c.printed));
}

} // namespace vesk::speaker_output_test

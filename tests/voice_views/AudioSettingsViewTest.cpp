// The Audio settings page offscreen, over the private sound server's test
// devices: pickers and fallbacks, volumes, the meters, both tests.
#include "VeskVoice/AudioTestSupport.h"

#include "VeskVoice/AudioDeviceManager.h"
#include "VeskVoice/SpeakerOutput.h"
#include "ui/VeskStyle.h"
#include "library/support/Preferences.h"
#include "voice/views/AudioSettingsView.h"
#include "voice/views/SegmentedLevelMeter.h"

#include "support/TestServices.h"

#include <QComboBox>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>
#include "support/QtWaits.h"

namespace vesk::audio_page_test {

using namespace vesk::voice;
using Phase = AudioSettingsView::MicTestPhase;

// A second of the page is half a real one.
QCoro::Task<> fastSleep(std::chrono::milliseconds duration)
{
    // Whole-number division of milliseconds: a pause of 1000 becomes 500. The order of the page's
    // steps stays the same, only the waits shrink.
    auto sleep = QCoro::sleepFor(duration / 2);
    co_await sleep;
}

// Looks for each part in the text pactl prints, where every channel has its own percentage.
// Passing "100%" and "50%" thus checks both sides of an uneven pair, though not which side is
// which. A failed pactl call counts as false.
bool volumeReads(const QString &sink, const QStringList &parts)
{
    const std::optional<QString> volume = audio_test::pactl({QStringLiteral("get-sink-volume"), sink});
    if (!volume)
        return false;
    for (const QString &part : parts)
        if (!volume->contains(part))
            return false;
    return true;
}

// The meter's rule and colours, without a server.
struct MeterCase
{
    float level;
    int lit;
};

// Holds nothing of its own; TEST_P needs a fixture type that carries the parameter.
class MeterLitTest : public ::testing::TestWithParam<MeterCase>
{
};

TEST_P(MeterLitTest, LightsSegmentsBelowTheLevel)
{
    // The cases below amount to the level times 12, rounded up and capped at 12: 0.1 gives 1.2 and
    // lights 2, 0.7 gives 8.4 and lights 9, and 1.5 stays at 12. Even 0.001 lights one segment,
    // while 0 lights none.
    EXPECT_EQ(SegmentedLevelMeter::litCount(12, GetParam().level), GetParam().lit);
}

// Test names in a suite must be unique, so the level is scaled by 1000: 0 and 0.001 become
// "level0" and "level1". Scaled to whole percents, both would be "level0".
INSTANTIATE_TEST_SUITE_P(Levels, MeterLitTest,
                         ::testing::Values(MeterCase{0, 0}, MeterCase{0.001f, 1}, MeterCase{0.1f, 2},
                                           MeterCase{0.5f, 6}, MeterCase{0.7f, 9}, MeterCase{1.0f, 12},
                                           MeterCase{1.5f, 12}),
                         [](const auto &info) { return "level" + std::to_string(int(info.param.level * 1000)); });

TEST(MeterColourTest, GreenYellowRedWhileActiveDimOtherwise)
{
    for (int i = 0; i < 12; ++i) {
        const QColor lit = SegmentedLevelMeter::segmentColor(i, 12, true, true);
        // Of the twelve segments, 0 to 7 are green, 8 to 10 yellow and the last one, 11, red.
        const QColor expected = i <= 7 ? style::systemGreen() : i <= 10 ? style::systemYellow() : style::systemRed();
        // rgb() leaves the opacity out, so colour and alpha are checked apart.
        EXPECT_EQ(lit.rgb(), expected.rgb()) << "segment " << i;
        EXPECT_FLOAT_EQ(lit.alphaF(), 1.0f);
        // The tolerance is a little wider than one step of an 8-bit alpha, 1/255 or about 0.004.
        EXPECT_NEAR(SegmentedLevelMeter::segmentColor(i, 12, true, false).alphaF(), 0.15, 0.005);
        // An inactive meter ignores the lit flag: passed as true here, it still gives the faint
        // label colour.
        const QColor inactive = SegmentedLevelMeter::segmentColor(i, 12, false, true);
        EXPECT_EQ(inactive.rgb(), style::secondaryLabel().rgb());
        EXPECT_NEAR(inactive.alphaF(), 0.14, 0.005);
    }
    // With no device name the brackets are left out altogether.
    EXPECT_EQ(AudioSettingsView::systemDefaultLabel(QString()), QStringLiteral("Same as System"));
    EXPECT_EQ(AudioSettingsView::systemDefaultLabel(QStringLiteral("Desk")), QStringLiteral("Same as System (Desk)"));
}

// The page gets a raw pointer to the preferences and writes to them as it goes away, so the page
// must go first. TearDown() sees to that, and so does the order of the members.
class AudioSettingsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VESK_REQUIRE_SERVICE(audio_test::soundServerAvailable(), "the private sound server");
        prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/prefs.conf"));
    }
    void TearDown() override
    {
        page.reset();
        // Volumes live in the sound server and outlast the test, so both speakers are put back to
        // 100% for the next one. This comes after the page is gone, when it can no longer react to
        // the change.
        audio_test::pactl({QStringLiteral("set-sink-volume"), QStringLiteral("vesk_speaker"), QStringLiteral("100%")});
        audio_test::pactl({QStringLiteral("set-sink-volume"), QStringLiteral("vesk_speaker_b"), QStringLiteral("100%")});
    }
    // The new page is built before the assignment destroys an earlier one, whose end would then
    // write its choices after the new page had read them. A test that opens the page twice
    // therefore resets it in between.
    AudioSettingsView &open(bool fast = true)
    {
        // An empty Sleep leaves the page on its own real-time pauses.
        page = std::make_unique<AudioSettingsView>(prefs.get(), fast ? AudioSettingsView::Sleep(&fastSleep)
                                                                     : AudioSettingsView::Sleep());
        page->resize(600, 420);
        page->show();
        return *page;
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<AudioSettingsView> page;
};

TEST_F(AudioSettingsViewTest, PickersAndSavingOnLeave)
{
    AudioSettingsView &view = open();
    QComboBox *output = view.outputPicker();
    // At least three entries: the system default and the two test speakers. Other devices on the
    // server may add more.
    ASSERT_GE(output->count(), 3);
    EXPECT_EQ(output->itemText(0), QStringLiteral("Same as System (Test Speaker)"));
    EXPECT_EQ(output->itemData(0).toString(), QString());
    EXPECT_NE(output->findText(QStringLiteral("Test Speaker B")), -1);
    EXPECT_EQ(output->currentIndex(), 0);
    EXPECT_EQ(view.inputPicker()->itemText(0), QStringLiteral("Same as System (Test Microphone)"));
    EXPECT_NE(view.inputPicker()->findData(QStringLiteral("vesk_mic_b")), -1);
    // The server also lists a monitor source for each speaker; the input picker must not offer
    // them as microphones.
    EXPECT_EQ(view.inputPicker()->findText(QStringLiteral("Monitor of Test Speaker")), -1);
    EXPECT_EQ(view.speakerTestButton()->text(), QStringLiteral("Test Speaker"));
    EXPECT_EQ(view.micTestButton()->text(), QStringLiteral("Test Microphone"));

    view.hide();
    EXPECT_EQ(prefs->value(QStringLiteral("voiceInputDeviceUID")).toString(), QString());
    // Leaving stores the choice even when it is the default. A plain read could not tell a stored
    // empty value from one that was never written.
    EXPECT_TRUE(prefs->hasStoredValue(QStringLiteral("voiceOutputDeviceUID")));

    view.show();
    view.setInputDeviceUID(QStringLiteral("vesk_mic_b"));
    view.setOutputDeviceUID(QStringLiteral("vesk_speaker_b"));
    page.reset(); // destroyed while shown, as on quit
    EXPECT_EQ(prefs->value(QStringLiteral("voiceInputDeviceUID")).toString(), QStringLiteral("vesk_mic_b"));
    EXPECT_EQ(prefs->value(QStringLiteral("voiceOutputDeviceUID")).toString(), QStringLiteral("vesk_speaker_b"));
}

// Leaving the page while the settings file's writer is held: the page
// goes away at once, and the choice is in the file once the writer runs.
TEST_F(AudioSettingsViewTest, LeavingThePageDoesNotWaitForTheSettingsFileAndTheChoiceSurvivesARestart)
{
    // Copied now, because the preferences object is destroyed further down while its path is still
    // needed.
    const QString file = prefs->filePath();
    AudioSettingsView &view = open();
    view.setInputDeviceUID(QStringLiteral("vesk_mic_b"));
    view.setOutputDeviceUID(QStringLiteral("vesk_speaker_b"));
    // Runs before the hook is set, so the writes counted below come from leaving the page and not
    // from opening it.
    prefs->sync(); // nothing of the page's own start left queued

    // Starts with no permits, which holds the writer in the hook until the test releases some.
    QSemaphore gate;
    // Atomic, like the flag below, because the hook sets them on the writer's thread while the
    // test reads them here.
    std::atomic<int> writesDone{0};
    std::atomic<bool> wroteOnMainThread{false};
    QThread *const mainThread = QThread::currentThread();
    prefs->setBeforeWrite([&] {
        if (QThread::currentThread() == mainThread)
            wroteOnMainThread = true;
        // Bounded, so the old waiting page fails instead of hanging.
        (void)gate.tryAcquire(1, 3000);
        // Counted after the gate, so 0 means that no write has got past it yet.
        ++writesDone;
    });
    view.hide();
    EXPECT_EQ(writesDone.load(), 0) << "the page waited for the settings file";
    EXPECT_FALSE(wroteOnMainThread.load());
    // The new choice is read from the store at once, before the file has it.
    EXPECT_EQ(prefs->stringValue(QStringLiteral("voiceOutputDeviceUID")), QStringLiteral("vesk_speaker_b"));
    // Each write takes one permit; a hundred let this write and the later ones through without
    // stopping.
    gate.release(100);
    QTRY_VERIFY_WITH_TIMEOUT(QSettings(file, QSettings::IniFormat).value(QStringLiteral("voiceOutputDeviceUID"))
                                     .toString() == QStringLiteral("vesk_speaker_b"),
                             5000);
    // The hook refers to locals of this test, so it is removed before they go and before the page
    // and the preferences write again.
    prefs->setBeforeWrite({});

    // A new start over the same file.
    page.reset();
    // Goes after the page, which still uses it while being destroyed. The file is then read
    // directly, which shows the input choice was written and not merely held in memory.
    prefs.reset();
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value(QStringLiteral("voiceInputDeviceUID")).toString(),
              QStringLiteral("vesk_mic_b"));
    prefs = std::make_unique<Preferences>(file);
    AudioSettingsView &again = open();
    EXPECT_EQ(again.inputPicker()->currentData().toString(), QStringLiteral("vesk_mic_b"));
    EXPECT_EQ(again.outputPicker()->currentData().toString(), QStringLiteral("vesk_speaker_b"));
}

TEST_F(AudioSettingsViewTest, LoadingReadsVolumesWithoutWritingThem)
{
    // Two percentages set the two channels apart, giving an uneven balance that a careless write
    // would level out.
    ASSERT_TRUE(audio_test::pactl({QStringLiteral("set-sink-volume"), QStringLiteral("vesk_speaker_b"),
                                   QStringLiteral("100%"), QStringLiteral("50%")}));
    prefs->setValue(QStringLiteral("voiceOutputDeviceUID"), QStringLiteral("vesk_speaker_b"));
    AudioSettingsView &view = open();
    // The page reports the louder channel, 100%, and not the average of 75%.
    EXPECT_DOUBLE_EQ(view.outputVolume(), 1.0);
    EXPECT_EQ(view.outputSlider()->value(), view.outputSlider()->maximum());
    EXPECT_TRUE(volumeReads(QStringLiteral("vesk_speaker_b"), {QStringLiteral("100%"), QStringLiteral("50%")}))
        << "the balance is kept";

    // Setting the value in code sends the same valueChanged signal as dragging. Both channels are
    // scaled by one half, 100% to 50% and 50% to 25%, so their ratio stays.
    view.outputSlider()->setValue(view.outputSlider()->maximum() / 2); // the user's move
    EXPECT_TRUE(volumeReads(QStringLiteral("vesk_speaker_b"), {QStringLiteral("50%"), QStringLiteral("25%")}));
}

TEST_F(AudioSettingsViewTest, UnpluggedDeviceFallsBackAndReloads)
{
    // pactl prints the index of the loaded module; it is kept because unloading needs it, trimmed
    // of its line end.
    const std::optional<QString> module = audio_test::pactl(
        {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=vesk_unplug"),
         QStringLiteral("sink_properties=device.description=Unplug")});
    ASSERT_TRUE(module);
    audio_test::pactl({QStringLiteral("set-sink-volume"), QStringLiteral("vesk_unplug"), QStringLiteral("40%")});
    // The default speaker gets 90% against the other's 40%, so the volume shown later tells which
    // device it was read from.
    audio_test::pactl({QStringLiteral("set-sink-volume"), QStringLiteral("vesk_speaker"), QStringLiteral("90%")});
    AudioSettingsView &view = open();
    QTRY_VERIFY_WITH_TIMEOUT(view.outputPicker()->findData(QStringLiteral("vesk_unplug")) != -1, 5000);
    view.setOutputDeviceUID(QStringLiteral("vesk_unplug"));
    // The server keeps volumes in whole steps, 65536 to the full volume: 40% would be 26214.4
    // steps, so the reading is close to 0.4 but not exact.
    EXPECT_NEAR(view.outputVolume(), 0.4, 0.001);
    EXPECT_EQ(view.outputPicker()->currentText(), QStringLiteral("Unplug"));

    ASSERT_TRUE(audio_test::pactl({QStringLiteral("unload-module"), module->trimmed()}));
    // The removal reaches the page as an event from the server, so the fallback is polled for and
    // not expected at once.
    QTRY_COMPARE_WITH_TIMEOUT(view.outputDeviceUID(), QString(), 5000);
    EXPECT_NEAR(view.outputVolume(), 0.9, 0.001) << "the default device's volume, reloaded";
    EXPECT_EQ(view.outputPicker()->currentIndex(), 0);
    EXPECT_EQ(view.outputPicker()->findData(QStringLiteral("vesk_unplug")), -1);
}

TEST_F(AudioSettingsViewTest, SpeakerTestMeterSwingsThenRests)
{
    prefs->setValue(QStringLiteral("voiceOutputDeviceUID"), QStringLiteral("vesk_speaker_b"));
    AudioSettingsView &view = open();
    QTest::mouseClick(view.speakerTestButton(), Qt::LeftButton);
    EXPECT_TRUE(view.isSpeakerTesting());
    EXPECT_EQ(view.speakerTestButton()->text(), QStringLiteral("Stop"));
    // The starting values lie beyond the expected range on the wrong sides, so the first sample
    // replaces both.
    float lowest = 1;
    float highest = 0;
    int samples = 0;
    QDeadlineTimer deadline(10000);
    while (view.isSpeakerTesting() && !deadline.hasExpired()) {
        QTest::qWait(5);
        // A level of 0 is the meter at rest, not part of the swing, and would spoil the lowest
        // value. The test may also have ended during the wait above.
        if (!view.isSpeakerTesting() || view.speakerTestLevel() == 0)
            continue;
        lowest = std::min(lowest, view.speakerTestLevel());
        highest = std::max(highest, view.speakerTestLevel());
        const int lit = SegmentedLevelMeter::litCount(12, view.speakerTestLevel());
        // The bounds follow from the swing between 0.1 and 0.7 over 12 segments: 1.2 rounds up to
        // 2 and 8.4 to 9.
        EXPECT_GE(lit, 2);
        EXPECT_LE(lit, 9);
        ++samples;
    }
    // Tells a melody that ended by itself from a loop that ran into the deadline; nothing here
    // presses "Stop".
    ASSERT_FALSE(view.isSpeakerTesting()) << "the melody ends the test";
    EXPECT_GT(samples, 10);
    EXPECT_GE(lowest, 0.1f - 1e-6f);
    EXPECT_LE(highest, 0.7f + 1e-6f);
    EXPECT_LT(lowest, 0.2f) << "the meter swings";
    EXPECT_EQ(view.speakerTestLevel(), 0.0f);
    EXPECT_FALSE(view.speakerMeter()->isActive());
    EXPECT_EQ(view.speakerTestButton()->text(), QStringLiteral("Test Speaker"));
}

TEST_F(AudioSettingsViewTest, MicrophoneTestRecordsAToneAndPlaysItBack)
{
    // Recorded from Test Microphone (what Test Speaker plays), played back on
    // Test Speaker B, which Test Microphone B hears.
    prefs->setValue(QStringLiteral("voiceInputDeviceUID"), QStringLiteral("vesk_mic"));
    prefs->setValue(QStringLiteral("voiceOutputDeviceUID"), QStringLiteral("vesk_speaker_b"));
    // Started before the page opens and waited for, so that the playback at the end cannot begin
    // before anyone listens.
    audio_test::Recorder heard(QStringLiteral("vesk_mic_b"), 44100);
    ASSERT_TRUE(heard.waitStarted());
    AudioSettingsView &view = open();
    QList<int> countdown;
    // Connected before the click so that the first value, 5, is caught. The signal also comes for
    // other changes, such as the level, so a number is added only when it differs from the last.
    QObject::connect(&view, &AudioSettingsView::stateChanged, &view, [&] {
        if (view.micTestPhase() == Phase::recording
            && (countdown.isEmpty() || countdown.last() != view.micRecordingCountdown()))
            countdown.append(view.micRecordingCountdown());
    });
    QTest::mouseClick(view.micTestButton(), Qt::LeftButton);
    EXPECT_EQ(view.micTestPhase(), Phase::recording);
    EXPECT_EQ(view.micTestButton()->text(), QStringLiteral("Recording..."));
    EXPECT_EQ(view.micStatusLabel()->text(), QStringLiteral("Recording stops in 5s"));

    // Played once the capture delivers (the server's first stream is slow).
    QTRY_VERIFY_WITH_TIMEOUT(view.micTestLevel() > 0 || view.micRecordingCountdown() < 5, 5000);
    // Plays on the speaker that the chosen microphone hears; the page itself plays back on the
    // other one, so the two sounds do not mix.
    SpeakerOutput tone(QStringLiteral("vesk_speaker"));
    auto played = tone.play(audio_test::streamOf({audio_test::toneBuffer(48000, 0.8, 440, 0.5f)}));
    // Five of the page's seconds last about 2.5 real ones here, which leaves room for the 0.8
    // second tone and a wide margin before the timeout.
    QTRY_COMPARE_WITH_TIMEOUT(view.micTestPhase(), Phase::playingBack, 10000);
    EXPECT_EQ(view.micStatusLabel()->text(), QStringLiteral("Playing back your recording"));
    EXPECT_EQ(view.micTestButton()->text(), QStringLiteral("Stop"));
    // No 0 at the end: by then the phase has moved on from recording, and the handler above no
    // longer adds.
    EXPECT_EQ(countdown, (QList<int>{5, 4, 3, 2, 1}));
    ASSERT_TRUE(view.lastRecording());
    // Asks for 13230 loud samples, the worth of 0.3 seconds out of a 0.8 second tone. The slack
    // allows for a late start and for the samples near each zero crossing.
    EXPECT_GE(audio_test::countAbove(view.lastRecording()->floatSamples(), 0.05f), qsizetype(0.3 * 44100))
        << "the tone was recorded";
    QTRY_COMPARE_WITH_TIMEOUT(view.micTestPhase(), Phase::idle, 10000);
    EXPECT_EQ(view.micTestButton()->text(), QStringLiteral("Test Microphone"));
    EXPECT_FALSE(view.micStatusLabel()->isVisible());
    heard.stopAfter(200);
    EXPECT_GE(audio_test::countAbove(heard.samples(), 0.05f), qsizetype(0.3 * 44100))
        << "the recording played back on Test Speaker B";
    (void)QCoro::waitFor(std::move(played));
}

TEST_F(AudioSettingsViewTest, EarlyStopsAndStaleEndings)
{
    prefs->setValue(QStringLiteral("voiceInputDeviceUID"), QStringLiteral("vesk_mic_b"));
    prefs->setValue(QStringLiteral("voiceOutputDeviceUID"), QStringLiteral("vesk_speaker_b"));
    AudioSettingsView &view = open(false); // real seconds: only the buttons end the recording

    // Pressing "Recording..." ends the recording and plays back what came,
    // once the capture has delivered (the server's first stream is slow).
    view.handleMicTestButton();
    // Speaker B is played because the chosen microphone, vesk_mic_b, hears that one.
    SpeakerOutput tone(QStringLiteral("vesk_speaker_b"));
    auto played = tone.play(audio_test::streamOf({audio_test::toneBuffer(44100, 0.8, 440, 0.5f)}));
    QTRY_VERIFY_WITH_TIMEOUT(view.micTestLevel() > 0, 5000);
    view.handleMicTestButton();
    QTRY_COMPARE_WITH_TIMEOUT(view.micTestPhase(), Phase::playingBack, 5000);
    ASSERT_TRUE(view.lastRecording());
    // A recording left to run its 5 seconds would have about 220500 frames; fewer than 132300
    // shows that the button cut it short.
    EXPECT_LT(view.lastRecording()->frameLength(), 3u * 44100) << "only what was recorded so far";
    // "Stop" during playback ends it at once.
    view.handleMicTestButton();
    // Checked straight after the press, with no wait: the stop takes effect within the call.
    EXPECT_EQ(view.micTestPhase(), Phase::idle);
    EXPECT_EQ(view.micTestLevel(), 0.0f);

    // A cancelled test's late ending leaves the next test alone.
    view.startMicTest();
    QTest::qWait(300);
    view.stopMicTest();
    view.startMicTest();
    // By now the cancelled test, started 1100 ms ago, would have passed its first second, while
    // the new one is only 800 ms old. A countdown of 4 would mean the old test had ticked the new
    // one.
    QTest::qWait(800);
    EXPECT_EQ(view.micTestPhase(), Phase::recording);
    EXPECT_EQ(view.micRecordingCountdown(), 5);

    // Leaving the page stops both tests.
    view.startSpeakerTest();
    view.hide();
    EXPECT_EQ(view.micTestPhase(), Phase::idle);
    EXPECT_FALSE(view.isSpeakerTesting());
    (void)QCoro::waitFor(std::move(played));
}

} // namespace vesk::audio_page_test

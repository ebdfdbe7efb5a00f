// Devices, defaults, volumes and device events on the private sound
// server; the test tones and the level as pure functions.
#include "AudioTestSupport.h"

#include "VeskVoice/AudioDeviceManager.h"

#include "support/TestServices.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include "support/QtWaits.h"

namespace vesk::audio_devices_test {

using namespace vesk::voice;
using namespace vesk::audio_test;

// The result points into the list passed in, so it is good only while that list lives and stays
// unchanged. Callers here either keep the list in a variable or just compare the result with null.
const AudioDevice *findByUID(const QList<AudioDevice> &devices, const QString &uid)
{
    for (const AudioDevice &device : devices)
        if (device.uniqueID == uid)
            return &device;
    return nullptr;
}

// These tests share one running sound server, so a test that changes a default or a volume has to
// put it back for the next. The tone and level tests stay outside this fixture and can run without
// a server.
class AudioDevicesTest : public ::testing::Test
{
protected:
    void SetUp() override { VESK_REQUIRE_SERVICE(soundServerAvailable(), "the private sound server"); }
};

TEST_F(AudioDevicesTest, ListsTheTestDevicesAndDefaults)
{
    AudioDeviceManager &manager = AudioDeviceManager::shared();
    const QList<AudioDevice> &outputs = manager.outputDevices();
    const QList<AudioDevice> &inputs = manager.inputDevices();
    const AudioDevice *speaker = findByUID(outputs, QStringLiteral("vesk_speaker"));
    const AudioDevice *speakerB = findByUID(outputs, QStringLiteral("vesk_speaker_b"));
    const AudioDevice *mic = findByUID(inputs, QStringLiteral("vesk_mic"));
    const AudioDevice *micB = findByUID(inputs, QStringLiteral("vesk_mic_b"));
    // Stops the test before the pointers are followed, since a missing device comes back as null.
    ASSERT_TRUE(speaker && speakerB && mic && micB);
    EXPECT_EQ(speaker->name, QStringLiteral("Test Speaker"));
    EXPECT_EQ(speakerB->name, QStringLiteral("Test Speaker B"));
    EXPECT_EQ(mic->name, QStringLiteral("Test Microphone"));
    EXPECT_EQ(micB->name, QStringLiteral("Test Microphone B"));
    EXPECT_TRUE(speaker->hasOutput && !speaker->hasInput);
    EXPECT_TRUE(mic->hasInput && !mic->hasOutput);
    for (const AudioDevice &device : inputs)
        EXPECT_FALSE(device.uniqueID.endsWith(QStringLiteral(".monitor"))) << "monitors are not inputs";
    EXPECT_EQ(manager.defaultOutputDeviceName(), QStringLiteral("Test Speaker"));
    EXPECT_EQ(manager.defaultInputDeviceName(), QStringLiteral("Test Microphone"));
    EXPECT_EQ(AudioDeviceManager::deviceID(QStringLiteral("vesk_mic_b")), micB->id);
    // With no UID given, resolving falls to the default device of the scope, here the speaker.
    // This relies on the default sink not having been left changed by another test.
    EXPECT_EQ(AudioDeviceManager::resolveDeviceID(std::nullopt, AudioScope::output), speaker->id);
    EXPECT_TRUE(hasAudioInputDevice());
}

// The changes are made by a separate process, and the manager is never asked to refresh. The
// waiting macros keep the event loop running, which gives it the chance to hear of them; a plain
// check right after the command could come too early.
TEST_F(AudioDevicesTest, FollowsTheServerUnprompted)
{
    AudioDeviceManager &manager = AudioDeviceManager::shared();
    // The spy has to exist before the module is loaded, or a signal sent early would be missed.
    QSignalSpy outputsChanged(&manager, &AudioDeviceManager::outputDevicesChanged);
    // On success pactl prints the index of the new module. It is kept because unloading needs it,
    // trimmed of its line end.
    const std::optional<QString> module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                                 QStringLiteral("sink_name=vesk_plugged"),
                                                 QStringLiteral("sink_properties=device.description=Plugged")});
    ASSERT_TRUE(module);
    QTRY_VERIFY_WITH_TIMEOUT(findByUID(manager.outputDevices(), QStringLiteral("vesk_plugged")), 5000);
    EXPECT_GE(outputsChanged.size(), 1);

    ASSERT_TRUE(pactl({QStringLiteral("unload-module"), module->trimmed()}));
    QTRY_VERIFY_WITH_TIMEOUT(!findByUID(manager.outputDevices(), QStringLiteral("vesk_plugged")), 5000);

    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("vesk_speaker_b")}));
    QTRY_COMPARE_WITH_TIMEOUT(manager.defaultOutputDeviceName(), QStringLiteral("Test Speaker B"), 5000);
    // Puts the first speaker back as default, which the listing test expects, and checks the
    // change in the other direction as well.
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("vesk_speaker")}));
    QTRY_COMPARE_WITH_TIMEOUT(manager.defaultOutputDeviceName(), QStringLiteral("Test Speaker"), 5000);
}

// The volume of a device is that of its loudest channel, and setting it scales the channels
// together. From 100% and 50% the volume reads 1.0; setting 0.5 halves both, giving 50% and 25%,
// not 50% on both.
TEST_F(AudioDevicesTest, VolumeRoundTripKeepsBalance)
{
    const QString uid = QStringLiteral("vesk_speaker_b");
    ASSERT_TRUE(pactl({QStringLiteral("set-sink-volume"), uid, QStringLiteral("100%"), QStringLiteral("50%")}));
    EXPECT_FLOAT_EQ(AudioDeviceManager::getVolume(uid, AudioScope::output), 1.0f);

    AudioDeviceManager::setVolume(uid, AudioScope::output, 0.5f);
    const std::optional<QString> volume = pactl({QStringLiteral("get-sink-volume"), uid});
    ASSERT_TRUE(volume);
    // The two spaces matter: pactl pads percentages to three places, so 50% follows the slash with
    // an extra blank.
    EXPECT_TRUE(volume->contains(QStringLiteral("/  50%")) && volume->contains(QStringLiteral("/  25%")))
        << volume->toStdString();
    // A small tolerance is needed because the server stores volumes as whole steps, which need not
    // hit the requested fraction exactly.
    EXPECT_NEAR(AudioDeviceManager::getVolume(uid, AudioScope::output), 0.5f, 0.001f);

    // Inputs too; the default device when no UID is given.
    AudioDeviceManager::setVolume(std::nullopt, AudioScope::input, 0.3f);
    // Reads the microphone by its UID although the volume was set without one, which proves that
    // the default input was the device changed.
    EXPECT_NEAR(AudioDeviceManager::getVolume(QStringLiteral("vesk_mic"), AudioScope::input), 0.3f, 0.001f);

    // A single percentage applies to all channels, so this also removes the uneven balance set at
    // the start.
    ASSERT_TRUE(pactl({QStringLiteral("set-sink-volume"), uid, QStringLiteral("100%")}));
    ASSERT_TRUE(pactl({QStringLiteral("set-source-volume"), QStringLiteral("vesk_mic"), QStringLiteral("100%")}));
}

// A UID that is given but not found, or found in the other direction, never turns into the default
// device. Only a missing UID does that, and only in resolveDeviceID; deviceID returns nothing for
// it.
TEST_F(AudioDevicesTest, UnknownDevicesGiveNothing)
{
    const QString unknown = QStringLiteral("no_such_device");
    EXPECT_FALSE(AudioDeviceManager::deviceID(unknown));
    EXPECT_FALSE(AudioDeviceManager::deviceID(QString()));
    EXPECT_FALSE(AudioDeviceManager::deviceID(std::nullopt));
    EXPECT_FALSE(AudioDeviceManager::resolveDeviceID(unknown, AudioScope::output)) << "no fall-back to the default";
    EXPECT_FALSE(AudioDeviceManager::resolveDeviceID(QStringLiteral("vesk_mic"), AudioScope::output))
        << "a source is not an output";
    // An unknown device reads as 0.75 rather than as an error, so a caller cannot tell from the
    // number alone that the device is missing.
    EXPECT_FLOAT_EQ(AudioDeviceManager::getVolume(unknown, AudioScope::output), 0.75f);
    AudioDeviceManager::setVolume(unknown, AudioScope::output, 0.2f); // does nothing, raises nothing
}

// The tones and the level need no server.
TEST(AudioToneTest, TestMelodyLayout)
{
    const std::optional<PCMBuffer> tone = AudioDeviceManager::makeTestToneBuffer(44100);
    ASSERT_TRUE(tone);
    // At 44100 frames a second, 2.55 seconds would be 112455 frames, and the buffer has one fewer.
    // The same holds at 48000 below, with 122399 against 122400, so a change in how the length is
    // rounded will show here.
    EXPECT_EQ(tone->frameLength(), 112454u);
    EXPECT_EQ(tone->channelCount(), 1);
    const QList<float> samples = tone->floatSamples();
    EXPECT_EQ(samples[0], 0.0f);
    float loudest = 0;
    // The notes end at frame 110250, which is 2.5 seconds. The first note lasts 11025 frames, or
    // 0.25 seconds, and the pause after it 2205 frames, or 0.05 seconds.
    for (qsizetype i = 0; i < 110250; ++i)
        loudest = std::max(loudest, std::abs(samples[i]));
    EXPECT_GT(loudest, 0.2f);
    EXPECT_LE(loudest, 0.22f * 1.4f);
    for (qsizetype i = 110250; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], 0.0f) << "silent after the seventh note, frame " << i;
    // The gap after the first note (11025 frames) is silent.
    for (qsizetype i = 11025; i < 11025 + 2205; ++i)
        ASSERT_EQ(samples[i], 0.0f) << i;
    EXPECT_EQ(AudioDeviceManager::makeTestToneBuffer(48000)->frameLength(), 122399u);
    // A rate of zero gives an empty optional, not a buffer without frames.
    EXPECT_FALSE(AudioDeviceManager::makeTestToneBuffer(0));
}

// At 1000 frames a second a 250 Hz wave repeats after four frames, so frames 1 and 101 both fall
// on a positive peak and show the fade's gain directly. Frame 1 has 1/50 of the amplitude 0.3,
// which is 0.006; frame 101 has all of it.
TEST(AudioToneTest, SineFadesInAndOut)
{
    const std::optional<PCMBuffer> sine = AudioDeviceManager::makeSineToneBuffer(1000, 1, 250);
    ASSERT_TRUE(sine);
    ASSERT_EQ(sine->frameLength(), 1000u);
    const QList<float> s = sine->floatSamples();
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_NEAR(s[1], 0.3f * (1.0f / 50.0f), 1e-6f) << "first of the 50 fade-in frames, at the peak";
    EXPECT_NEAR(s[101], 0.3f, 1e-5f) << "full amplitude between the fades";
    // Frame 999 falls on the wave's negative peak, so it can be zero only because the fade-out has
    // reached zero there.
    EXPECT_EQ(s[999], 0.0f);
    EXPECT_FALSE(AudioDeviceManager::makeSineToneBuffer(-1, 1, 440));
}

TEST(AudioToneTest, RmsLevel)
{
    EXPECT_FLOAT_EQ(AudioDeviceManager::rmsLevel(*PCMBuffer::mono(QList<float>(64, 0.5f), 16000)), 0.5f);
    // The samples are squared before averaging, so the opposite signs do not cancel: 0.36 and 0.64
    // average to 0.5, whose root is about 0.707.
    EXPECT_FLOAT_EQ(AudioDeviceManager::rmsLevel(*PCMBuffer::mono({0.6f, -0.8f}, 16000)),
                    std::sqrt((0.36f + 0.64f) / 2));
    std::optional<PCMBuffer> empty = PCMBuffer::make(PCMFormat::float32, 16000, 1, 8);
    // Room for eight frames but a length of zero: the level must come out as 0, not as the result
    // of dividing by no samples.
    empty->setFrameLength(0);
    EXPECT_EQ(AudioDeviceManager::rmsLevel(*empty), 0.0f);
    EXPECT_EQ(AudioDeviceManager::rmsLevel(*PCMBuffer::make(PCMFormat::int16, 16000, 1, 8)), 0.0f);
}

} // namespace vesk::audio_devices_test

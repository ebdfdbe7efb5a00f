// With no sound server at all (PULSE_SERVER names a socket that does not
// exist): empty lists, soft lookups, and clear errors from the streams.
#include "AudioTestSupport.h"

#include "VeskVoice/AudioDeviceManager.h"
#include "VeskVoice/MicrophoneCapture.h"
#include "VeskVoice/SpeakerOutput.h"
#include "VeskVoice/VoiceAgentError.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace vesk::no_sound_server_test {

using namespace vesk::voice;

// Checks what the audio classes do when no sound server can be reached: device lists are empty, a
// volume read gives a fixed default, and playback or capture ends in a typed error with a text for
// the user. The coroutine turns the error thrown while playing into its message, so the test can
// compare plain strings, and gives an empty string when playback ends without one. The test drives
// it with QCoro::waitFor, in a process whose environment must already name the missing server.
QCoro::Task<QString> playError(SpeakerOutput &output, PCMStream stream)
{
    try {
        auto play = output.play(std::move(stream));
        co_await play;
    } catch (const VeskError &error) {
        co_return error.userMessage();
    }
    co_return QString();
}

TEST(NoSoundServerTest, EverythingFailsSoftOrClearly)
{
    if (!qgetenv("PULSE_SERVER").contains("vesk-no-server"))
        GTEST_SKIP() << "runs with PULSE_SERVER pointing nowhere (its ctest group sets it)";
    EXPECT_TRUE(AudioDeviceManager::enumerateDevices().isEmpty());
    AudioDeviceManager &manager = AudioDeviceManager::shared();
    EXPECT_TRUE(manager.outputDevices().isEmpty());
    EXPECT_TRUE(manager.inputDevices().isEmpty());
    EXPECT_EQ(manager.defaultOutputDeviceName(), QString());
    EXPECT_FALSE(AudioDeviceManager::resolveDeviceID(std::nullopt, AudioScope::output));
    EXPECT_FLOAT_EQ(AudioDeviceManager::getVolume(std::nullopt, AudioScope::input), 0.75f);
    // No expectation follows, because the call only has to return without throwing or crashing.
    AudioDeviceManager::setVolume(std::nullopt, AudioScope::output, 0.5f);
    EXPECT_FALSE(hasAudioInputDevice());

    SpeakerOutput output;
    EXPECT_EQ(QCoro::waitFor(playError(output, audio_test::streamOf({audio_test::toneBuffer(24000, 0.1, 440, 0.1f)}))),
              AudioOutputError::text(AudioOutputError::Kind::noOutputDevice));
    // A failed play must not leave the output marked as playing.
    EXPECT_FALSE(output.isPlaying());

    MicrophoneCapture capture;
    try {
        (void)capture.start(16000);
        FAIL() << "no input to record";
    } catch (const VoiceAgentError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("Audio capture error: No audio input device is available"));
    }
    EXPECT_FALSE(capture.isCapturing());
}

} // namespace vesk::no_sound_server_test

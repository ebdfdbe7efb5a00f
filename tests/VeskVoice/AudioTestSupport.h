#pragma once

// The private sound server of scripts/test-env and its four devices:
// "vesk_speaker" (Test Speaker, 48 kHz) and "vesk_speaker_b" (Test Speaker
// B, 44.1 kHz), whose monitors are the sources "vesk_mic" and "vesk_mic_b"
// (Test Microphone, Test Microphone B). Tests that use it call
// VESK_REQUIRE_SERVICE(soundServerAvailable(), "the private sound server")
// and take the "vesk_sound_server" resource lock, since some of them
// change devices, defaults and volumes.

#include "VeskVoice/MicrophoneCapture.h"
#include "VeskVoice/PCMBuffer.h"
#include "VeskVoice/PCMStream.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vesk::audio_test {

// Under test-env, with PULSE_SERVER set and the test devices listed; never
// the developer's own server.
[[nodiscard]] bool soundServerAvailable();

// pactl's standard output, or nothing when it failed.
std::optional<QString> pactl(const QStringList &arguments);

// A constant-amplitude sine (no fades), one float channel.
[[nodiscard]] voice::PCMBuffer toneBuffer(double rate, double seconds, double frequency, float amplitude);

// A stream of the buffers, then its end.
[[nodiscard]] voice::PCMStream streamOf(const QList<voice::PCMBuffer> &buffers);

// Records a source in the background while the test goes on; samples()
// gathers what arrived. started() waits until the first buffer came (the
// server's first stream takes a while).
class Recorder final
{
public:
    Recorder(const QString &source, double rate);
    ~Recorder();
    [[nodiscard]] bool waitStarted(int timeoutMs = 8000);
    // Stops after the event loop ran for settleMs more.
    void stopAfter(int settleMs);
    [[nodiscard]] QList<float> samples() const;
    [[nodiscard]] QList<voice::PCMBuffer> buffers() const;
    [[nodiscard]] bool ended() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// How many samples have a magnitude above threshold.
[[nodiscard]] qsizetype countAbove(const QList<float> &samples, float threshold);

// Runs the event loop for ms.
void spin(int ms);

} // namespace vesk::audio_test

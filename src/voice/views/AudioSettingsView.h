#pragma once

// The "Audio" settings page: the speaker and microphone the voice features
// use, their system volumes, and a test of each. A standalone widget; the
// settings window hosts it as its Audio tab.
//
// State (main thread): the chosen input and output UIDs (the stored
// "voiceInputDeviceUID" / "voiceOutputDeviceUID", "" = the system default),
// the microphone test's phase (idle -> recording -> playingBack -> idle),
// level and countdown, the speaker test's flag and level, and the two
// volume sliders.
// - Showing the page, or choosing another device, reads the devices'
//   volumes into the sliders without writing them back; only the user's
//   move of a slider writes a volume.
// - A device list change that drops the chosen device falls back to the
//   system default and reloads the sliders.
// - Each test run has a generation: a stopped or replaced run's late end
//   never changes the page.
// - The choice is written when the page disappears, when it is destroyed
//   and when the application quits.
// Sleeps (the countdown's seconds, the meter's 0.05 s steps) go through an
// injectable function, so tests run them faster.

#include "VeskVoice/PCMBuffer.h"
#include "VeskVoice/TaskCancellation.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace vesk {

class Preferences;
class SegmentedLevelMeter;

namespace voice {
class MicrophoneCapture;
}

class AudioSettingsView final : public QWidget
{
    Q_OBJECT

public:
    enum class MicTestPhase { idle, recording, playingBack };
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    static constexpr int micRecordDuration = 5;

    // Over Preferences::shared() and real time.
    explicit AudioSettingsView(QWidget *parent = nullptr);
    // Tests: another settings store (null: the shared one) and sleep.
    AudioSettingsView(Preferences *preferences, Sleep sleep, QWidget *parent = nullptr);
    ~AudioSettingsView() override;

    [[nodiscard]] const QString &inputDeviceUID() const { return m_inputDeviceUID; }
    [[nodiscard]] const QString &outputDeviceUID() const { return m_outputDeviceUID; }
    void setInputDeviceUID(const QString &uid);
    void setOutputDeviceUID(const QString &uid);
    [[nodiscard]] MicTestPhase micTestPhase() const { return m_micTestPhase; }
    [[nodiscard]] float micTestLevel() const { return m_micTestLevel; }
    [[nodiscard]] int micRecordingCountdown() const { return m_micRecordingCountdown; }
    [[nodiscard]] bool isSpeakerTesting() const { return m_isSpeakerTesting; }
    [[nodiscard]] float speakerTestLevel() const { return m_speakerTestLevel; }
    [[nodiscard]] double outputVolume() const { return m_outputVolume; }
    [[nodiscard]] double inputVolume() const { return m_inputVolume; }
    // What the last microphone test recorded (joined), for tests.
    [[nodiscard]] const std::optional<voice::PCMBuffer> &lastRecording() const { return m_lastRecording; }

    // The slider's move by the user: writes the device's volume.
    void setOutputVolume(double volume);
    void setInputVolume(double volume);

    void loadVolumes();
    void saveDeviceSelection();
    void toggleSpeakerTest();
    void startSpeakerTest();
    void stopSpeakerTest();
    void handleMicTestButton();
    void startMicTest();
    void stopMicTest();

    [[nodiscard]] static QString systemDefaultLabel(const QString &deviceName);
    [[nodiscard]] static std::optional<voice::PCMBuffer> copyBuffer(const voice::PCMBuffer &buffer);

    // The widgets, for tests.
    [[nodiscard]] QComboBox *outputPicker() const { return m_outputPicker; }
    [[nodiscard]] QComboBox *inputPicker() const { return m_inputPicker; }
    [[nodiscard]] QSlider *outputSlider() const { return m_outputSlider; }
    [[nodiscard]] QSlider *inputSlider() const { return m_inputSlider; }
    [[nodiscard]] QPushButton *speakerTestButton() const { return m_speakerButton; }
    [[nodiscard]] QPushButton *micTestButton() const { return m_micButton; }
    [[nodiscard]] QLabel *micStatusLabel() const { return m_micStatus; }
    [[nodiscard]] SegmentedLevelMeter *speakerMeter() const { return m_speakerMeter; }
    [[nodiscard]] SegmentedLevelMeter *micMeter() const { return m_micMeter; }

signals:
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    void rebuildPickers();
    void followDeviceLists();
    void refresh();
    void pageWentAway();
    void setMicPhase(MicTestPhase phase);
    void setMicLevel(float level);
    void setSpeakerLevel(float level);
    [[nodiscard]] Preferences &preferences() const;
    [[nodiscard]] std::optional<QString> chosen(const QString &uid) const;

    static QCoro::Task<> runSpeakerTest(QPointer<AudioSettingsView> self, quint64 generation,
                                        voice::CancellationToken cancel, std::optional<QString> outputUID);
    static QCoro::Task<> runMeterAnimation(QPointer<AudioSettingsView> self, quint64 generation,
                                           voice::CancellationToken cancel);
    static QCoro::Task<> runMicTest(QPointer<AudioSettingsView> self, quint64 generation,
                                    voice::CancellationToken cancel, std::shared_ptr<voice::MicrophoneCapture> capture);
    static QCoro::Task<> runCountdown(QPointer<AudioSettingsView> self, quint64 generation,
                                      voice::CancellationToken cancel, std::shared_ptr<voice::MicrophoneCapture> capture);

    Preferences *m_preferences = nullptr;
    Sleep m_sleep;

    QString m_inputDeviceUID;
    QString m_outputDeviceUID;
    MicTestPhase m_micTestPhase = MicTestPhase::idle;
    float m_micTestLevel = 0;
    int m_micRecordingCountdown = 0;
    std::optional<voice::CancellationSource> m_micTestTask;
    std::shared_ptr<voice::MicrophoneCapture> m_micTestCapture;
    quint64 m_micGeneration = 0;
    bool m_isSpeakerTesting = false;
    float m_speakerTestLevel = 0;
    std::optional<voice::CancellationSource> m_speakerTestTask;
    quint64 m_speakerGeneration = 0;
    double m_outputVolume = 0.75;
    double m_inputVolume = 0.75;
    std::optional<voice::PCMBuffer> m_lastRecording;
    bool m_shown = false;
    bool m_saved = false;

    QComboBox *m_outputPicker = nullptr;
    QComboBox *m_inputPicker = nullptr;
    QSlider *m_outputSlider = nullptr;
    QSlider *m_inputSlider = nullptr;
    QPushButton *m_speakerButton = nullptr;
    QPushButton *m_micButton = nullptr;
    QLabel *m_micStatus = nullptr;
    SegmentedLevelMeter *m_speakerMeter = nullptr;
    SegmentedLevelMeter *m_micMeter = nullptr;
    QList<QLabel *> m_symbolLabels;
};

} // namespace vesk

/*
 * Builds the audio page and runs its two device tests. Widget changes go through setters that keep
 * the chosen UIDs and volumes in members; a volume goes to the device at once, a device choice
 * goes to the preferences when the page goes away or the application quits. Each test is a
 * detached coroutine with a QPointer, a cancellation token and a generation number: the token ends
 * its audio, the number keeps an outdated run from altering a newer one's state. refresh() draws
 * from the members, so a state change sets the member first and calls it afterwards.
 */
#include "voice/views/AudioSettingsView.h"

#include "VeskVoice/AudioDeviceManager.h"
#include "VeskVoice/MicrophoneCapture.h"
#include "VeskVoice/SpeakerOutput.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "library/support/Preferences.h"
#include "voice/views/SegmentedLevelMeter.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QCoro/QCoroTimer>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace vesk {

using voice::AudioDeviceManager;
using voice::AudioScope;

namespace {

const QString inputKey = QStringLiteral("voiceInputDeviceUID");
// VoiceViewModel::speak() reads this key too, so both places must spell it alike.
const QString outputKey = QStringLiteral("voiceOutputDeviceUID");
// Sliders hold integers, so a volume from 0.0 to 1.0 is shown as 0 to 1000: 0.375 is step 375.
constexpr int sliderSteps = 1000;
constexpr int captionSymbolSize = 12;
// The symbol's name is kept on the widget itself, so refresh() can draw it again in the current
// palette colour.
const char *const symbolProperty = "veskSymbol";

voice::PCMStream oneBufferStream(const voice::PCMBuffer &buffer)
{
    // The buffer is written and the stream finished before anyone reads, so a player gets this one
    // buffer and then the end.
    voice::StreamPair<voice::PCMBuffer> pair = voice::makeStream<voice::PCMBuffer>();
    pair.writer.write(buffer);
    pair.writer.finish();
    return std::move(pair.stream);
}

// The default for m_sleep. The countdown and the meter animation both wait through that member, so
// a Sleep given to the constructor controls the timing of both.
QCoro::Task<> audioPageSleep(std::chrono::milliseconds duration)
{
    auto sleep = QCoro::sleepFor(duration);
    co_await sleep;
}

QLabel *symbolLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setProperty(symbolProperty, name);
    label->setObjectName(QStringLiteral("symbol.") + name);
    return label;
}

QSlider *volumeSlider(QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, sliderSteps);
    slider->setMinimumWidth(160);
    return slider;
}

QWidget *volumeRow(QLabel *low, QSlider *slider, QLabel *high, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(low);
    layout->addWidget(slider, 1);
    layout->addWidget(high);
    return row;
}

QPushButton *testButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    // The label's frame is 128 points, leading-aligned.
    button->setMinimumWidth(128 + 16);
    // The 8 pixels on either side are the 16 added to the minimum width above, which leaves 128
    // for icon and text.
    button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 8px; padding-right: 8px;"));
    return button;
}

} // namespace

AudioSettingsView::AudioSettingsView(QWidget *parent) : AudioSettingsView(nullptr, {}, parent) {}

AudioSettingsView::AudioSettingsView(Preferences *preferences, Sleep sleep, QWidget *parent)
    : QWidget(parent), m_preferences(preferences), m_sleep(sleep ? std::move(sleep) : Sleep(&audioPageSleep))
{
    // this-> is needed because the parameter hides the method of the same name. Both UIDs must be
    // loaded before build(), whose rebuildPickers() selects entries by them.
    m_inputDeviceUID = this->preferences().stringValue(inputKey);
    m_outputDeviceUID = this->preferences().stringValue(outputKey);
    build();
    AudioDeviceManager &manager = AudioDeviceManager::shared();
    // Connected after build(), because followDeviceLists() writes to the pickers and sliders made
    // there. Naming this as the context ends the connection together with the page.
    connect(&manager, &AudioDeviceManager::changed, this, [this] { followDeviceLists(); });
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // Quitting need not hide the page first, so an open page saves here. One that is not
            // shown saved when it went away, or was never opened.
            if (m_shown)
                saveDeviceSelection();
        });
}

AudioSettingsView::~AudioSettingsView()
{
    // Torn down while shown (the window deleted, or the application quitting).
    if (m_shown)
        pageWentAway();
}

Preferences &AudioSettingsView::preferences() const
{
    return m_preferences ? *m_preferences : Preferences::shared();
}

std::optional<QString> AudioSettingsView::chosen(const QString &uid) const
{
    // An empty UID means the system default in the members, the pickers and the preferences; the
    // audio classes are given nullopt for it.
    if (uid.isEmpty())
        return std::nullopt;
    return uid;
}

QString AudioSettingsView::systemDefaultLabel(const QString &deviceName)
{
    // Without a known device name the brackets are left out; with the name Headphones the text is
    // "Same as System (Headphones)".
    if (deviceName.isEmpty())
        return QStringLiteral("Same as System");
    return QStringLiteral("Same as System (") + deviceName + u')';
}

std::optional<voice::PCMBuffer> AudioSettingsView::copyBuffer(const voice::PCMBuffer &buffer)
{
    // The copy gets the source's format, rate, channel count and size, then its samples channel by
    // channel. When make() gives nothing, so does this method, and the caller has to test for it.
    std::optional<voice::PCMBuffer> copy
        = voice::PCMBuffer::make(buffer.format(), buffer.sampleRate(), buffer.channelCount(), buffer.frameLength());
    if (!copy)
        return std::nullopt;
    copy->setFrameLength(buffer.frameLength());
    for (int c = 0; c < buffer.channelCount(); ++c) {
        const float *from = buffer.floatChannelData(c);
        float *to = copy->mutableFloatChannelData(c);
        // A channel without float data on either side is passed over, as memcpy must not get a
        // null pointer. The size is in bytes: 512 frames of 4-byte floats are 2048.
        if (from && to)
            std::memcpy(to, from, size_t(buffer.frameLength()) * sizeof(float));
    }
    return copy;
}

// Called once, from the constructor. The widgets belong to their Qt parents, so the member
// pointers only borrow them.
void AudioSettingsView::build()
{
    setObjectName(QStringLiteral("audioSettings"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *form = new QWidget(scroll);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    // Output.
    auto *output = new QGroupBox(tr("Output"), form);
    auto *outputForm = new QFormLayout(output);
    m_outputPicker = new QComboBox(output);
    m_outputPicker->setObjectName(QStringLiteral("outputPicker"));
    outputForm->addRow(tr("Device"), m_outputPicker);
    m_outputSlider = volumeSlider(output);
    m_outputSlider->setObjectName(QStringLiteral("outputVolume"));
    QLabel *speakerLow = symbolLabel(QStringLiteral("speaker.fill"), output);
    QLabel *speakerHigh = symbolLabel(QStringLiteral("speaker.wave.3.fill"), output);
    outputForm->addRow(tr("Volume"), volumeRow(speakerLow, m_outputSlider, speakerHigh, output));
    auto *speakerRow = new QWidget(output);
    auto *speakerLayout = new QHBoxLayout(speakerRow);
    speakerLayout->setContentsMargins(0, 0, 0, 0);
    speakerLayout->setSpacing(12);
    m_speakerMeter = new SegmentedLevelMeter(speakerRow);
    m_speakerMeter->setObjectName(QStringLiteral("speakerMeter"));
    m_speakerButton = testButton(speakerRow);
    m_speakerButton->setObjectName(QStringLiteral("speakerTestButton"));
    speakerLayout->addWidget(m_speakerMeter, 1, Qt::AlignVCenter);
    speakerLayout->addWidget(m_speakerButton);
    outputForm->addRow(tr("Test"), speakerRow);
    column->addWidget(output);

    // Input.
    auto *input = new QGroupBox(tr("Input"), form);
    auto *inputForm = new QFormLayout(input);
    m_inputPicker = new QComboBox(input);
    m_inputPicker->setObjectName(QStringLiteral("inputPicker"));
    inputForm->addRow(tr("Device"), m_inputPicker);
    m_inputSlider = volumeSlider(input);
    m_inputSlider->setObjectName(QStringLiteral("inputVolume"));
    QLabel *micLow = symbolLabel(QStringLiteral("mic.fill"), input);
    QLabel *micHigh = symbolLabel(QStringLiteral("mic.fill.badge.plus"), input);
    inputForm->addRow(tr("Input Volume"), volumeRow(micLow, m_inputSlider, micHigh, input));
    auto *micColumn = new QWidget(input);
    auto *micColumnLayout = new QVBoxLayout(micColumn);
    micColumnLayout->setContentsMargins(0, 0, 0, 0);
    micColumnLayout->setSpacing(8);
    auto *micRow = new QWidget(micColumn);
    auto *micRowLayout = new QHBoxLayout(micRow);
    micRowLayout->setContentsMargins(0, 0, 0, 0);
    micRowLayout->setSpacing(12);
    m_micMeter = new SegmentedLevelMeter(micRow);
    m_micMeter->setObjectName(QStringLiteral("micMeter"));
    m_micButton = testButton(micRow);
    m_micButton->setObjectName(QStringLiteral("micTestButton"));
    micRowLayout->addWidget(m_micMeter, 1, Qt::AlignVCenter);
    micRowLayout->addWidget(m_micButton);
    micColumnLayout->addWidget(micRow);
    m_micStatus = new QLabel(micColumn);
    m_micStatus->setObjectName(QStringLiteral("micStatus"));
    micColumnLayout->addWidget(m_micStatus, 0, Qt::AlignLeft);
    inputForm->addRow(tr("Test"), micColumn);
    column->addWidget(input);
    column->addStretch(1);
    // One label column for both sections, so their controls line up.
    int labelWidth = 0;
    QList<QWidget *> labels;
    // The widest label is known only after all have been measured, hence the second loop. Hints of
    // 48 and 92 pixels give every label a minimum of 92.
    for (QFormLayout *layout : {outputForm, inputForm})
        for (int row = 0; row < layout->rowCount(); ++row)
            if (QLayoutItem *item = layout->itemAt(row, QFormLayout::LabelRole); item && item->widget()) {
                labels.append(item->widget());
                labelWidth = std::max(labelWidth, item->widget()->sizeHint().width());
            }
    for (QWidget *label : std::as_const(labels))
        label->setMinimumWidth(labelWidth);
    scroll->setWidget(form);
    // Must be set before refresh() runs at the end of this method, because the labels get their
    // pictures from this list there.
    m_symbolLabels = {speakerLow, speakerHigh, micLow, micHigh};

    // activated reports the user's choices only, so setCurrentIndex() in the setters and in
    // rebuildPickers() does not lead back here.
    connect(m_outputPicker, &QComboBox::activated, this, [this](int index) {
        setOutputDeviceUID(m_outputPicker->itemData(index).toString());
    });
    connect(m_inputPicker, &QComboBox::activated, this, [this](int index) {
        setInputDeviceUID(m_inputPicker->itemData(index).toString());
    });
    // valueChanged also fires when code calls setValue(), which is why the methods that move a
    // slider block its signals first.
    connect(m_outputSlider, &QSlider::valueChanged, this,
            [this](int value) { setOutputVolume(double(value) / sliderSteps); });
    connect(m_inputSlider, &QSlider::valueChanged, this,
            [this](int value) { setInputVolume(double(value) / sliderSteps); });
    connect(m_speakerButton, &QPushButton::clicked, this, &AudioSettingsView::toggleSpeakerTest);
    connect(m_micButton, &QPushButton::clicked, this, &AudioSettingsView::handleMicTestButton);

    // Fills the pickers and texts only. The volumes are read when showEvent() first opens the
    // page.
    rebuildPickers();
    refresh();
}

void AudioSettingsView::rebuildPickers()
{
    const AudioDeviceManager &manager = AudioDeviceManager::shared();
    const auto fill = [](QComboBox *picker, const QString &defaultName, const QList<voice::AudioDevice> &devices,
                         const QString &chosenUID) {
        const QSignalBlocker blocker(picker);
        picker->clear();
        // This entry carries an empty string as its data, so findData() with an empty UID lands on
        // index 0.
        picker->addItem(systemDefaultLabel(defaultName), QString());
        for (const voice::AudioDevice &device : devices)
            picker->addItem(device.name, device.uniqueID);
        // A stored device that is missing matches no option.
        picker->setCurrentIndex(picker->findData(chosenUID));
    };
    fill(m_outputPicker, manager.defaultOutputDeviceName(), manager.outputDevices(), m_outputDeviceUID);
    fill(m_inputPicker, manager.defaultInputDeviceName(), manager.inputDevices(), m_inputDeviceUID);
}

// Runs when the device manager reports a change. A chosen device that is no longer listed gives
// way to the system default in memory; the preferences learn of it at the next
// saveDeviceSelection().
void AudioSettingsView::followDeviceLists()
{
    const AudioDeviceManager &manager = AudioDeviceManager::shared();
    const auto listed = [](const QList<voice::AudioDevice> &devices, const QString &uid) {
        for (const voice::AudioDevice &device : devices)
            if (device.uniqueID == uid)
                return true;
        return false;
    };
    bool fellBack = false;
    // An empty UID names no device and would count as missing at each change, so it is left out of
    // the test.
    if (!m_outputDeviceUID.isEmpty() && !listed(manager.outputDevices(), m_outputDeviceUID)) {
        m_outputDeviceUID.clear();
        fellBack = true;
    }
    if (!m_inputDeviceUID.isEmpty() && !listed(manager.inputDevices(), m_inputDeviceUID)) {
        m_inputDeviceUID.clear();
        fellBack = true;
    }
    // Comes after the fallback, so a picker whose device was lost selects the default entry
    // instead of showing no selection.
    rebuildPickers();
    // When both choices survive, the refilled pickers are enough: no volume is read and no signal
    // sent.
    if (fellBack) {
        loadVolumes();
        emit stateChanged();
    }
}

void AudioSettingsView::setOutputDeviceUID(const QString &uid)
{
    // Picking the current device again ends here, without a volume read or a signal.
    if (uid == m_outputDeviceUID)
        return;
    m_outputDeviceUID = uid;
    m_outputPicker->setCurrentIndex(m_outputPicker->findData(uid));
    // The volume belongs to the device, so the sliders must follow the new choice; otherwise they
    // would go on showing the old device's level.
    loadVolumes();
    emit stateChanged();
}

void AudioSettingsView::setInputDeviceUID(const QString &uid)
{
    if (uid == m_inputDeviceUID)
        return;
    m_inputDeviceUID = uid;
    m_inputPicker->setCurrentIndex(m_inputPicker->findData(uid));
    loadVolumes();
    emit stateChanged();
}

void AudioSettingsView::setOutputVolume(double volume)
{
    // Input outside the range is pulled to the nearer end: 1.2 becomes 1.0 and the slider goes to
    // step 1000.
    m_outputVolume = std::clamp(volume, 0.0, 1.0);
    {
        // Unblocked, setValue() would emit valueChanged and call this method again from within
        // itself.
        const QSignalBlocker blocker(m_outputSlider);
        // Rounded because the product may land just below a whole step: 436.9999 gives 437, where
        // plain conversion to int would give 436.
        m_outputSlider->setValue(int(std::lround(m_outputVolume * sliderSteps)));
    }
    AudioDeviceManager::setVolume(chosen(m_outputDeviceUID), AudioScope::output, float(m_outputVolume));
}

void AudioSettingsView::setInputVolume(double volume)
{
    m_inputVolume = std::clamp(volume, 0.0, 1.0);
    {
        const QSignalBlocker blocker(m_inputSlider);
        m_inputSlider->setValue(int(std::lround(m_inputVolume * sliderSteps)));
    }
    AudioDeviceManager::setVolume(chosen(m_inputDeviceUID), AudioScope::input, float(m_inputVolume));
}

void AudioSettingsView::loadVolumes()
{
    // Read only: writing the values back would flatten a device's balance,
    // and a failed read would set it to 75%.
    m_outputVolume = AudioDeviceManager::getVolume(chosen(m_outputDeviceUID), AudioScope::output);
    m_inputVolume = AudioDeviceManager::getVolume(chosen(m_inputDeviceUID), AudioScope::input);
    // Both blockers last to the end of the method, so moving the sliders to the values just read
    // does not send them back to the devices through the volume setters.
    const QSignalBlocker outputBlocker(m_outputSlider);
    const QSignalBlocker inputBlocker(m_inputSlider);
    m_outputSlider->setValue(int(std::lround(m_outputVolume * sliderSteps)));
    m_inputSlider->setValue(int(std::lround(m_inputVolume * sliderSteps)));
}

void AudioSettingsView::saveDeviceSelection()
{
    // The store writes its file on a worker; the voice features read the
    // store, not the file, and the worker is waited for when the process ends.
    preferences().setValue(inputKey, m_inputDeviceUID);
    preferences().setValue(outputKey, m_outputDeviceUID);
}

// Brings the widgets in line with the members and emits no stateChanged; callers that changed
// something signal it themselves. It needs the widgets from build().
void AudioSettingsView::refresh()
{
    const QColor secondary = style::secondaryLabel();
    for (QLabel *label : std::as_const(m_symbolLabels))
        label->setPixmap(symbols::pixmap(label->property(symbolProperty).toString(), secondary, captionSymbolSize,
                                         devicePixelRatioF()));
    const QColor text = palette().color(QPalette::ButtonText);
    m_speakerButton->setText(m_isSpeakerTesting ? tr("Stop") : tr("Test Speaker"));
    m_speakerButton->setIcon(symbols::icon(m_isSpeakerTesting ? QStringLiteral("stop.fill")
                                                              : QStringLiteral("play.fill"), text, 14));
    m_speakerButton->setProperty(symbolProperty, m_isSpeakerTesting ? QStringLiteral("stop.fill")
                                                                    : QStringLiteral("play.fill"));
    m_speakerMeter->setActive(m_isSpeakerTesting);
    m_speakerMeter->setLevel(m_speakerTestLevel);

    QString micText;
    QString micSymbol;
    QString status;
    // Idle leaves status empty, which hides the label further down. There is no default case, so a
    // phase added without its own case would show a button with no text.
    switch (m_micTestPhase) {
    case MicTestPhase::idle:
        micText = tr("Test Microphone");
        micSymbol = QStringLiteral("mic.fill");
        break;
    case MicTestPhase::recording:
        micText = tr("Recording...");
        micSymbol = QStringLiteral("stop.fill");
        status = tr("Recording stops in ") + QString::number(m_micRecordingCountdown) + u's';
        break;
    case MicTestPhase::playingBack:
        micText = tr("Stop");
        micSymbol = QStringLiteral("stop.fill");
        status = tr("Playing back your recording");
        break;
    }
    m_micButton->setText(micText);
    m_micButton->setIcon(symbols::icon(micSymbol, text, 14));
    m_micButton->setProperty(symbolProperty, micSymbol);
    QFont caption = font();
    // Two points below the page's font, but at least 8: 13 gives 11 and 9 gives 8. A font sized in
    // pixels reports -1 and also ends at 8.
    caption.setPointSizeF(std::max<qreal>(caption.pointSizeF() - 2, 8));
    m_micStatus->setFont(caption);
    QPalette statusPalette = m_micStatus->palette();
    statusPalette.setColor(QPalette::WindowText, secondary);
    m_micStatus->setPalette(statusPalette);
    m_micStatus->setText(status);
    m_micStatus->setVisible(!status.isEmpty());
    m_micMeter->setActive(m_micTestPhase != MicTestPhase::idle);
    m_micMeter->setLevel(m_micTestLevel);
}

void AudioSettingsView::setMicPhase(MicTestPhase phase)
{
    // Stored before the redraw and the signal, so both the widgets and the listeners see the new
    // phase.
    m_micTestPhase = phase;
    refresh();
    emit stateChanged();
}

// Touches the meter alone. It is called while buffers arrive, and a full refresh() would draw the
// icons and texts again each time.
void AudioSettingsView::setMicLevel(float level)
{
    m_micTestLevel = level;
    m_micMeter->setLevel(level);
}

void AudioSettingsView::setSpeakerLevel(float level)
{
    m_speakerTestLevel = level;
    m_speakerMeter->setLevel(level);
}

// --- Speaker test -------------------------------------------------------------

void AudioSettingsView::toggleSpeakerTest()
{
    if (m_isSpeakerTesting)
        stopSpeakerTest();
    else
        startSpeakerTest();
}

void AudioSettingsView::startSpeakerTest()
{
    // Ends an earlier run and clears its token source. The generation rises twice this way: from
    // 4, the stop makes it 5 and the start 6, and the new run carries 6.
    stopSpeakerTest();
    m_isSpeakerTesting = true;
    m_speakerTestLevel = 0;
    m_speakerTestTask.emplace();
    const quint64 generation = ++m_speakerGeneration;
    refresh();
    emit stateChanged();
    (void)runSpeakerTest(QPointer<AudioSettingsView>(this), generation, m_speakerTestTask->token(),
                         chosen(m_outputDeviceUID));
}

void AudioSettingsView::stopSpeakerTest()
{
    if (m_speakerTestTask) {
        m_speakerTestTask->cancel();
        m_speakerTestTask.reset();
    }
    // The cancelled coroutine wakes later, finds another number here and leaves the page alone.
    ++m_speakerGeneration;
    // Remembered before the reset, because startSpeakerTest() also calls this while idle, and then
    // there is no change to signal.
    const bool was = m_isSpeakerTesting;
    m_isSpeakerTesting = false;
    setSpeakerLevel(0);
    refresh();
    if (was)
        emit stateChanged();
}

QCoro::Task<> AudioSettingsView::runMeterAnimation(QPointer<AudioSettingsView> self, quint64 generation,
                                                   voice::CancellationToken cancel)
{
    double phase = 0;
    // The page may disappear during the sleep, so self is tested before its generation is read.
    while (!cancel.isCancelled() && self && self->m_speakerGeneration == generation) {
        phase += 0.15;
        self->setSpeakerLevel(float(0.4 + 0.3 * std::sin(phase)));
        auto sleep = self->m_sleep(std::chrono::milliseconds(50));
        co_await sleep;
    }
}

QCoro::Task<> AudioSettingsView::runSpeakerTest(QPointer<AudioSettingsView> self, quint64 generation,
                                                voice::CancellationToken cancel, std::optional<QString> outputUID)
{
    voice::CancellationSource animation;
    (void)runMeterAnimation(self, generation, animation.token());
    // Held by this coroutine and not by the page, so stopSpeakerTest() can end the sound only
    // through the token.
    const auto output = std::make_shared<voice::SpeakerOutput>(outputUID);
    const std::optional<voice::PCMBuffer> melody = AudioDeviceManager::makeTestToneBuffer(44100);
    // Without a tone there is nothing to play, and the run goes straight to the end step below.
    if (melody) {
        try {
            auto play = output->play(oneBufferStream(*melody), cancel);
            co_await play;
        } catch (...) {
            // The page shows no error: the test just ends.
        }
    }
    // A melody that plays to its end leaves the generation unchanged, so this cancel is what ends
    // the animation loop. Without it the meter would start moving again after being set to 0.
    animation.cancel();
    if (self && self->m_speakerGeneration == generation) {
        self->m_isSpeakerTesting = false;
        self->setSpeakerLevel(0);
        self->refresh();
        emit self->stateChanged();
    }
}

// --- Microphone test ----------------------------------------------------------

void AudioSettingsView::handleMicTestButton()
{
    switch (m_micTestPhase) {
    case MicTestPhase::idle: startMicTest(); break;
    case MicTestPhase::recording:
        // Ends the recording early; the test goes on to play it back.
        if (m_micTestCapture)
            m_micTestCapture->stop();
        break;
    case MicTestPhase::playingBack: stopMicTest(); break;
    }
}

void AudioSettingsView::startMicTest()
{
    stopMicTest();
    m_micTestLevel = 0;
    // Set before the recording phase is shown: refresh() prints this number, while runCountdown()
    // begins only once the capture has started.
    m_micRecordingCountdown = micRecordDuration;
    // Each test gets a new capture. The coroutine shares it, so it stays alive there after
    // stopMicTest() has let go of it.
    m_micTestCapture = std::make_shared<voice::MicrophoneCapture>(chosen(m_inputDeviceUID));
    m_micTestTask.emplace();
    const quint64 generation = ++m_micGeneration;
    setMicPhase(MicTestPhase::recording);
    (void)runMicTest(QPointer<AudioSettingsView>(this), generation, m_micTestTask->token(), m_micTestCapture);
}

void AudioSettingsView::stopMicTest()
{
    // The token is cancelled before the capture is stopped. When the end of the stream then wakes
    // runMicTest(), it sees a cancelled test and does not go on to play the recording.
    if (m_micTestTask) {
        m_micTestTask->cancel();
        m_micTestTask.reset();
    }
    ++m_micGeneration;
    if (m_micTestCapture) {
        m_micTestCapture->stop();
        m_micTestCapture.reset();
    }
    const bool was = m_micTestPhase != MicTestPhase::idle;
    m_micTestPhase = MicTestPhase::idle;
    setMicLevel(0);
    refresh();
    if (was)
        emit stateChanged();
}

QCoro::Task<> AudioSettingsView::runCountdown(QPointer<AudioSettingsView> self, quint64 generation,
                                              voice::CancellationToken cancel,
                                              std::shared_ptr<voice::MicrophoneCapture> capture)
{
    // A duration of 3 would show 3, 2 and 1 for a second each and then stop the capture, which
    // ends the stream that runMicTest() is reading.
    for (int second = micRecordDuration; second >= 1; --second) {
        if (cancel.isCancelled() || !self || self->m_micGeneration != generation)
            co_return;
        self->m_micRecordingCountdown = second;
        self->refresh();
        emit self->stateChanged();
        auto sleep = self->m_sleep(std::chrono::seconds(1));
        co_await sleep;
    }
    // The recording may have ended during the last second. runMicTest() has cancelled this token
    // then, and the capture needs no further stop from here.
    if (!cancel.isCancelled())
        capture->stop();
}

// Works in three steps: read the capture until it ends, join the pieces into one buffer, hand that
// to the speaker. Stopping the capture, by button or countdown, ends only the first step;
// cancelling the token ends the whole test.
QCoro::Task<> AudioSettingsView::runMicTest(QPointer<AudioSettingsView> self, quint64 generation,
                                            voice::CancellationToken cancel,
                                            std::shared_ptr<voice::MicrophoneCapture> capture)
{
    // True while the page exists and this run is its latest. Either can change during a wait, so
    // it is asked again instead of being remembered.
    const auto current = [&] { return self && self->m_micGeneration == generation; };
    // Returns the page to idle, unless stopMicTest() has already done so and raised the
    // generation.
    const auto rest = [&] {
        if (current()) {
            self->setMicLevel(0);
            self->setMicPhase(MicTestPhase::idle);
        }
    };
    voice::PCMStream stream;
    try {
        stream = capture->start(44100);
    } catch (...) {
        // The capture did not start, so no countdown is running yet and only the page has to be
        // reset.
        capture->stop();
        rest();
        co_return;
    }
    voice::CancellationSource countdown;
    (void)runCountdown(self, generation, countdown.token(), capture);

    QList<voice::PCMBuffer> recorded;
    std::optional<voice::PCMBuffer> format;
    for (;;) {
        if (cancel.isCancelled())
            break;
        auto next = stream.next();
        std::optional<voice::PCMBuffer> buffer = co_await next;
        // No buffer is the normal end of a recording. Cancellation is tested again because it may
        // have come during the wait; a buffer that arrived with it is dropped.
        if (!buffer || cancel.isCancelled())
            break;
        if (std::optional<voice::PCMBuffer> copy = copyBuffer(*buffer))
            recorded.append(std::move(*copy));
        // The first buffer speaks for the whole recording, and only its sample rate is used below.
        if (!format)
            format = *buffer;
        const float level = AudioDeviceManager::rmsLevel(*buffer);
        // The meter goes 30% of the way to each new level, which softens jumps: starting at 0, a
        // steady 0.5 shows as 0.15 and then 0.255.
        if (current())
            self->setMicLevel(self->m_micTestLevel + (level - self->m_micTestLevel) * 0.3f);
    }
    // After an early stop the countdown would otherwise go on changing its number and signalling
    // during playback.
    countdown.cancel();
    if (cancel.isCancelled() || recorded.isEmpty() || !format) {
        rest();
        co_return;
    }
    // Frames are counted first so that one buffer can be made for all pieces. Three pieces of 1024
    // frames give 3072, and the copies below start at 0, 1024 and 2048.
    std::uint64_t total = 0;
    for (const voice::PCMBuffer &buffer : recorded)
        total += buffer.frameLength();
    std::optional<voice::PCMBuffer> joined
        = voice::PCMBuffer::make(voice::PCMFormat::float32, format->sampleRate(), 1, total);
    if (!joined) {
        rest();
        co_return;
    }
    float *to = joined->mutableFloatChannelData(0);
    std::uint64_t offset = 0;
    for (const voice::PCMBuffer &buffer : recorded) {
        // Only channel 0 is taken, as joined has a single channel. offset grows just by what was
        // copied, so it cannot pass total.
        if (const float *from = buffer.floatChannelData(0)) {
            std::memcpy(to + offset, from, size_t(buffer.frameLength()) * sizeof(float));
            offset += buffer.frameLength();
        }
    }
    // self is used from here on, so a run whose page is gone or has moved on must leave first.
    if (!current())
        co_return;
    self->m_lastRecording = joined;
    self->setMicLevel(0);
    self->setMicPhase(MicTestPhase::playingBack);
    // The speaker chosen now, when playback begins.
    const auto output = std::make_shared<voice::SpeakerOutput>(self->chosen(self->m_outputDeviceUID));
    try {
        auto play = output->play(oneBufferStream(*joined), cancel);
        co_await play;
    } catch (...) {
        // The page shows no error: the test just ends.
    }
    rest();
}

// --- Page events --------------------------------------------------------------

void AudioSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored, and are not a new visit. m_shown catches a second show with no hide in between.
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    // The manager's lists follow the server already; a fresh read off the
    // main thread lands through changed() should anything have been missed.
    AudioDeviceManager::shared().requestRefresh();
    rebuildPickers();
    // Volumes may have been changed elsewhere since the last visit, so the sliders are set anew
    // each time the page opens.
    loadVolumes();
}

void AudioSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Minimising the window arrives as a spontaneous hide, so a running test goes on and nothing
    // is saved yet.
    if (event->spontaneous() || !m_shown)
        return;
    pageWentAway();
}

void AudioSettingsView::pageWentAway()
{
    // Cleared first, so the destructor and the quit handler do not repeat this for a page that was
    // already left.
    m_shown = false;
    stopMicTest();
    stopSpeakerTest();
    saveDeviceSelection();
}

void AudioSettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Pixmaps and icons are drawn in palette colours and do not change by themselves. The button
    // is tested because refresh() needs the widgets that build() makes.
    if (event->type() == QEvent::PaletteChange && m_micButton)
        refresh();
}

} // namespace vesk

// Screenshot scenes of the Audio settings page, over the devices of the
// sound server the script starts (the test speakers and microphones).
#include "../ScreenshotScenes.h"

#include "app/views/AppDelegate.h"
#include "voice/views/AudioSettingsView.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace vesk {
namespace audio_scenes {

QPointer<QWidget> pageWindow;

AudioSettingsView *showAudioPage()
{
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Audio"));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new AudioSettingsView(window);
    layout->addWidget(page);
    window->resize(640, 460);
    window->show();
    pageWindow = window;
    return page;
}

// Both tests running: the speaker meter swings, the microphone records.
void showAudioPageTesting()
{
    AudioSettingsView *page = showAudioPage();
    page->startSpeakerTest();
    page->startMicTest();
}

QWidget *audioPageWindow(AppDelegate &)
{
    return pageWindow.data();
}

const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("settings-audio"),
     .withDocuments = false,
     .apply = [](AppDelegate &) { showAudioPage(); },
     .window = audioPageWindow},
    {.name = QStringLiteral("settings-audio-testing"),
     .withDocuments = false,
     .apply = [](AppDelegate &) { showAudioPageTesting(); },
     .window = audioPageWindow,
     .grabDelayMs = 2200},
}};

} // namespace audio_scenes
} // namespace vesk

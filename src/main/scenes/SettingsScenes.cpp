// Screenshot scenes of the settings window, one per pane of its own and the
// Audio tab.
#include "../ScreenshotScenes.h"

#include "app/views/AppDelegate.h"
#include "settings/views/SettingsWindow.h"

namespace vesk {
namespace settings_scenes {

void showTab(AppDelegate &delegate, const QString &tab)
{
    delegate.showSettingsWindow();
    if (SettingsWindow *window = delegate.settingsWindow())
        window->selectTab(tab);
}

QWidget *settingsWindow(AppDelegate &delegate) { return delegate.settingsWindow(); }

ScreenshotScene scene(const QString &name, const QString &tab)
{
    return {.name = name,
            .withDocuments = false,
            .apply = [tab](AppDelegate &d) { showTab(d, tab); },
            .window = settingsWindow};
}

const ScreenshotSceneRegistration registration{{
    scene(QStringLiteral("settings-general"), QStringLiteral("general")),
    scene(QStringLiteral("settings-library"), QStringLiteral("library")),
    scene(QStringLiteral("settings-agent"), QStringLiteral("agent")),
    scene(QStringLiteral("settings-extensions"), QStringLiteral("extensions")),
    scene(QStringLiteral("settings-audio"), QStringLiteral("audio")),
}};

} // namespace settings_scenes
} // namespace vesk

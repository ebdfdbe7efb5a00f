#pragma once

// Named scenes for scripts/screenshot: each puts the freshly opened main
// window into one state worth looking at before it is grabbed. The scene
// is named by VESK_SCREENSHOT_SCENE beside VESK_SCREENSHOT; views add
// their scenes to the table in ScreenshotScenes.cpp.

#include <QString>

class QWidget;

namespace vesk {

class AppDelegate;

// Applies the scene; false for a name the table does not know.
bool applyScreenshotScene(AppDelegate &delegate, const QString &name);

// The window the scene is grabbed from: the settings window for the
// settings scenes, else the main window.
[[nodiscard]] QWidget *screenshotWindow(AppDelegate &delegate, const QString &name);

} // namespace vesk

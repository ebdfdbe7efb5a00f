#pragma once

// Named scenes for scripts/screenshot: each puts the freshly opened main
// window into one state worth looking at before it is grabbed. The scene
// is named by VESK_SCREENSHOT_SCENE beside VESK_SCREENSHOT. Each area
// keeps its scenes in a file of its own in src/main/scenes/ and registers
// them with one static ScreenshotSceneRegistration; scripts/screenshot
// lists them (VESK_SCREENSHOT_LIST) and shoots each light and dark.

#include <QString>

#include <functional>
#include <vector>

class QMenu;
class QPoint;
class QWidget;

namespace vesk {

class AppDelegate;
class DocumentTab;
enum class ContentType;

struct ScreenshotScene {
    QString name;
    // Opened over the fixture documents (a PDF, a web page, a note as
    // tabs), else over the library window alone.
    bool withDocuments = true;
    std::function<void(AppDelegate &)> apply;
    // The window grabbed; the main window when empty.
    std::function<QWidget *(AppDelegate &)> window = {};
    // Time from the scene's start to the grab, for views that load pages.
    int grabDelayMs = 1400;
};

// One per scene file, at namespace scope: adds the file's scenes to the
// table before main runs.
struct ScreenshotSceneRegistration {
    explicit ScreenshotSceneRegistration(std::vector<ScreenshotScene> scenes);
};

// Draws `menu` inside `window` at `at` with its submenu titled `submenu`
// open beside it: a popup is a window of its own, which a grab of the main
// window would not show.
void embedScreenshotMenu(QWidget *window, QMenu *menu, QPoint at, const QString &submenu);

// Brings the first open tab of that content type to the front; none when
// there is none.
DocumentTab *showFirstTab(AppDelegate &delegate, ContentType type);

// Writes "name<TAB>documents|library" per registered scene to stdout.
void printScreenshotSceneList();

// Milliseconds between a scene's start and its grab.
[[nodiscard]] int screenshotGrabDelay(const QString &name);

// Applies the scene; false for a name the table does not know.
bool applyScreenshotScene(AppDelegate &delegate, const QString &name);

// The window the scene is grabbed from: the settings window for the
// settings scenes, else the main window.
[[nodiscard]] QWidget *screenshotWindow(AppDelegate &delegate, const QString &name);

} // namespace vesk

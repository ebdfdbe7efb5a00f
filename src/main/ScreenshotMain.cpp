// Entry point of the screenshot program that scripts/screenshot runs: the
// application as it starts, with the named scenes of ScreenshotScenes.h.
//   VESK_SCREENSHOT_LIST=1          lists the scenes and exits;
//   VESK_SCREENSHOT=<png>           writes the window to the PNG once it
//                                   has settled, then quits;
//   VESK_SCREENSHOT_SCENE=<name>    sets the window up as the scene first.
// It runs beside a running instance, never handing its files over.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "Launch.h"
#include "ScreenshotScenes.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"

int main(int argc, char **argv)
{
    vesk::protectProcess();

    if (qEnvironmentVariableIsSet("VESK_SCREENSHOT_LIST")) {
        vesk::printScreenshotSceneList();
        return 0;
    }

    vesk::LaunchOptions options;
    options.standalone = true;
    const QString output = qEnvironmentVariable("VESK_SCREENSHOT");
    if (!output.isEmpty()) {
        options.launched = [output](vesk::AppDelegate &delegate) {
            const QString scene = qEnvironmentVariable("VESK_SCREENSHOT_SCENE");
            if (!scene.isEmpty()) {
                QTimer::singleShot(200, delegate.mainWindow(), [&delegate, scene] {
                    if (!vesk::applyScreenshotScene(delegate, scene))
                        qWarning("screenshot: no scene named %s", qPrintable(scene));
                });
            }
            const int grabAt = scene.isEmpty() ? 800 : 200 + vesk::screenshotGrabDelay(scene);
            QTimer::singleShot(grabAt, delegate.mainWindow(), [&delegate, scene, output] {
                vesk::screenshotWindow(delegate, scene)->grab().save(output, "PNG");
                QApplication::quit();
            });
        };
    }
    return vesk::runApplication(argc, argv, options);
}

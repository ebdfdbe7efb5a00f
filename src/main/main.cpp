// Entry point. A launch first offers its links and files to a running
// instance over D-Bus and exits when one takes them; otherwise it becomes
// the running instance: the delegate builds the application state, runs
// the two launch phases and the event loop, and the last window closing
// ends the process.
#include <QApplication>
#include <QTimer>

#include <exception>

#include "VeskAgent/LocalOperations.h"
#include "app/SingleInstance.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "app/views/ShellDialogs.h"
#include "citations/engine/views/CiteprocProcessor.h"
#include "platform/core/SecretEnvironment.h"
#include "platform/web/views/WebApplication.h"
#include "ScreenshotScenes.h"

int main(int argc, char **argv)
{
    // First of all, while no thread or child exists: keys, tokens,
    // passwords and credential URLs leave the environment every child (the
    // web engine's helpers, tool commands, converters) would inherit. The
    // application reads them from its private table.
    (void)vesk::withdrawSecretsFromEnvironment();

    // Before anything reads a key: the agent's shell commands run as our
    // children under the same user, and could otherwise read our
    // environment (API keys, tokens) from /proc/<our pid>/environ, or our
    // memory. Their own environment is cleaned; ours is protected here.
    if (!vesk::agent::makeProcessNonDumpable())
        std::fprintf(stderr, "Could not protect the process from its child commands\n");

    // scripts/screenshot asks for the scenes the views registered.
    if (qEnvironmentVariableIsSet("VESK_SCREENSHOT_LIST")) {
        vesk::printScreenshotSceneList();
        return 0;
    }

    // The web views' needs that must precede the application object.
    vesk::web::prepareApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vesklore"));
    QApplication::setApplicationVersion(QStringLiteral(VESKLORE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.vesklore.Vesklore"));
    // Formatted references; its page starts on the first one.
    vesk::installCiteprocProcessor();

    const QStringList arguments = QApplication::arguments().mid(1);
    const bool screenshot = !qEnvironmentVariable("VESK_SCREENSHOT").isEmpty();

    // One instance per user. A lost race for the name (two first launches
    // at once) falls back to handing off to the winner.
    vesk::SingleInstance instance;
    if (!screenshot) {
        if (vesk::SingleInstance::handOff(arguments))
            return 0;
        if (!instance.claim() && vesk::SingleInstance::handOff(arguments))
            return 0;
    }

    std::unique_ptr<vesk::AppDelegate> delegate;
    try {
        delegate = std::make_unique<vesk::AppDelegate>();
    } catch (const std::exception &error) {
        // Logged as before, and shown: started from the desktop, the user
        // would otherwise see nothing at all.
        return vesk::reportStartFailure(error);
    }
    QObject::connect(&instance, &vesk::SingleInstance::openRequested, delegate.get(),
                     [&delegate](const QStringList &handed) {
                         delegate->openArguments(handed);
                         delegate->reopenMainWindow();
                     });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, delegate.get(),
                     [&delegate] { delegate->applicationWillTerminate(); });

    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    delegate->openArguments(arguments);

    // scripts/screenshot: write the window to a PNG once it has settled.
    if (screenshot) {
        // A named scene (VESK_SCREENSHOT_SCENE) sets the window up first.
        const QString scene = qEnvironmentVariable("VESK_SCREENSHOT_SCENE");
        if (!scene.isEmpty()) {
            QTimer::singleShot(200, delegate->mainWindow(), [&delegate, scene] {
                if (!vesk::applyScreenshotScene(*delegate, scene))
                    qWarning("screenshot: no scene named %s", qPrintable(scene));
            });
        }
        const int grabAt = scene.isEmpty() ? 800 : 200 + vesk::screenshotGrabDelay(scene);
        QTimer::singleShot(grabAt, delegate->mainWindow(), [&delegate, scene] {
            vesk::screenshotWindow(*delegate, scene)->grab().save(qEnvironmentVariable("VESK_SCREENSHOT"), "PNG");
            QApplication::quit();
        });
    }
    const int status = app.exec();
    delegate.reset();
    return status == 0 ? 0 : status;
}

// A launch first offers its links and files to a running instance over
// D-Bus and exits when one takes them; otherwise it becomes the running
// instance: the delegate builds the application state, runs the two launch
// phases and the event loop, and the last window closing ends the process.
#include "Launch.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>

#include <cstdio>
#include <exception>
#include <memory>

#include "VeskAgent/LocalOperations.h"
#include "app/SingleInstance.h"
#include "app/views/AppDelegate.h"
#include "app/views/ShellDialogs.h"
#include "citations/engine/views/CiteprocProcessor.h"
#include "library/support/SecretRedactor.h"
#include "platform/core/SecretEnvironment.h"
#include "platform/core/WorkerPool.h"
#include "ui/controls/AppStyle.h"
#include "web/views/WebApplication.h"

namespace vesk {

void protectProcess()
{
    // Keys, tokens, passwords and credential URLs leave the environment
    // every child (the web engine's helpers, tool commands, converters)
    // would inherit. The application reads them from its private table.
    (void)withdrawSecretsFromEnvironment();

    // Before anything reads a key: the agent's shell commands run as our
    // children under the same user, and could otherwise read our
    // environment (API keys, tokens) from /proc/<our pid>/environ, or our
    // memory. Their own environment is cleaned; ours is protected here.
    if (!agent::makeProcessNonDumpable())
        std::fprintf(stderr, "Could not protect the process from its child commands\n");
}

int runApplication(int argc, char **argv, const LaunchOptions &options)
{
    // The web views' needs that must precede the application object.
    web::prepareApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vesklore"));
    QApplication::setApplicationVersion(QStringLiteral(VESKLORE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.vesklore.Vesklore"));
    // The style before any widget is made: the menu bar and the window are
    // built in it, not repolished into it when they are shown.
    applyAppStyle(false);
    // Formatted references; its page starts on the first one.
    installCiteprocProcessor();
    // Every log line is redacted; the first one would compile the patterns
    // on the thread that logs it, the main thread before the first frame.
    // A line with a telling word, so the patterns run (plain lines skip them).
    workerPool()->start([] { (void)redactSecrets(QStringLiteral("token")); });
    // The font database (fontconfig's configuration and the list of fonts)
    // is read on a worker meanwhile: the window's first measured text would
    // read it on the main thread.
    workerPool()->start([] {
        QFont font = QGuiApplication::font();
        font.setPixelSize(13);
        (void)QFontMetricsF(font).horizontalAdvance(QStringLiteral("Library"));
    });

    const QStringList arguments = QApplication::arguments().mid(1);

    // One instance per user.
    SingleInstance instance;
    if (!options.standalone) {
        // Claimed first: a first launch asks the bus once; a later one
        // fails to claim and hands off to the running instance.
        if (!instance.claim() && SingleInstance::handOff(arguments))
            return 0;
    }

    std::unique_ptr<AppDelegate> delegate;
    try {
        delegate = std::make_unique<AppDelegate>();
    } catch (const std::exception &error) {
        // Logged as before, and shown: started from the desktop, the user
        // would otherwise see nothing at all.
        return reportStartFailure(error);
    }
    QObject::connect(&instance, &SingleInstance::openRequested, delegate.get(),
                     [&delegate](const QStringList &handed) {
                         delegate->openArguments(handed);
                         delegate->reopenMainWindow();
                     });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, delegate.get(),
                     [&delegate] { delegate->applicationWillTerminate(); });

    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    delegate->openArguments(arguments);
    if (options.launched)
        options.launched(*delegate);

    const int status = app.exec();
    delegate.reset();
    return status == 0 ? 0 : status;
}

} // namespace vesk

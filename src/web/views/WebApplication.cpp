#include "web/views/WebApplication.h"

#include "web/views/FolderScheme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>
#include <QWebEngineProfile>
#include <QtGlobal>

#include <cstdio>
#include <unistd.h>

// Exported by Qt Gui without a public header; the web engine declares them
// the same way.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace vesk::web {

namespace {

// The context prepareApplication() set, until it is made.
QOpenGLContext *g_deferred = nullptr;

void deleteSharedContext()
{
    if (qt_gl_global_share_context() == g_deferred)
        qt_gl_set_global_share_context(nullptr);
    delete g_deferred;
    g_deferred = nullptr;
}

// Chromium's sandbox needs an unprivileged user: started as root with it
// on, the engine aborts the whole process on its first page. As root the
// choice is an engine without it or none at all, and none would take the
// notes, chat, references and web pages with it: the engine runs without
// it, as Qt's sandboxing documentation says for this case, and says so.
void allowEngineAsRoot()
{
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")))
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fprintf(stderr, "Vesklore runs as root: its web views run without the web engine's sandbox. "
                         "Run it as a normal user to have the sandbox.\n");
}

} // namespace

void prepareApplication()
{
    allowEngineAsRoot();
    // With a global share context already set, neither the application
    // object (for Qt::AA_ShareOpenGLContexts) nor the web engine makes one.
    if (!QCoreApplication::instance() && !qt_gl_global_share_context()) {
        g_deferred = new QOpenGLContext;
        qt_gl_set_global_share_context(g_deferred);
        // Before the platform goes, as the engine's own context does.
        qAddPostRoutine(deleteSharedContext);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    registerFolderScheme();
}

void ensureWebEngine()
{
    static bool made = false;
    if (made || !g_deferred || qt_gl_global_share_context() != g_deferred)
        return;
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    made = true;
    // Made before the application had a screen; made as Qt makes its own.
    g_deferred->setScreen(QGuiApplication::primaryScreen());
    g_deferred->setFormat(QSurfaceFormat::defaultFormat());
    // On failure the engine warns and draws in software, as it would with
    // a context that failed at start.
    (void)g_deferred->create();
}

QWidget *webViewParent(QWidget *parent)
{
    ensureWebEngine();
    return parent;
}

QWebEngineProfile *newProfile(QObject *parent)
{
    ensureWebEngine();
    return new QWebEngineProfile(parent);
}

} // namespace vesk::web

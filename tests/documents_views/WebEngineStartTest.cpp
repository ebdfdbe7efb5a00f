// The program as a user starts it, on test-env's X display with an empty
// library: its window shows without a GL driver loaded (the web engine's
// shared OpenGL context waits for the first web page), and the first web
// page made afterwards still draws.

#include "web/views/WebApplication.h"
#include "web/views/WebViews.h"

#include <QFile>
#include <QImage>
#include <QOpenGLContext>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vesk {
namespace {

bool hasDisplay() { return qEnvironmentVariableIsSet("DISPLAY"); }

// Whether process `pid` has a viewable top-level window on the display.
bool hasMappedWindow(qint64 pid)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char name[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr);
    const xcb_atom_t pidAtom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    bool found = false;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    for (int i = 0; tree && !found && i < xcb_query_tree_children_length(tree); ++i) {
        const xcb_window_t w = xcb_query_tree_children(tree)[i];
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable)
            continue;
        xcb_get_property_reply_t *property =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        found = property && xcb_get_property_value_length(property) == 4
                && *static_cast<const quint32 *>(xcb_get_property_value(property)) == quint32(pid);
        std::free(property);
    }
    std::free(tree);
    xcb_disconnect(c);
    return found;
}

// The GL driver files among the process's mappings (Mesa's loader, its
// drivers and the compiler they bring).
QStringList glDriverMappings(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList found;
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        if (line.contains('/')
            && (path.contains(QLatin1String("_dri.so")) || path.contains(QLatin1String("libGLX_mesa"))
                || path.contains(QLatin1String("libEGL_mesa")) || path.contains(QLatin1String("libgallium"))
                || path.contains(QLatin1String("libLLVM")))
            && !found.contains(path))
            found << path;
    }
    return found;
}

TEST(WebEngineStartTest, TheProgramShowsItsWindowWithoutLoadingAGLDriver)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs test-env's X display";
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No session bus: the launch cannot hand itself to another instance
    // (a benchmark's, or the user's own outside test-env) and exit.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vesk-test-bus"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(QStringLiteral(VESK_APP));
    ASSERT_TRUE(program.waitForStarted(10000));
    const qint64 pid = program.processId();
    const bool shown = QTest::qWaitFor(
        [&] { return program.state() != QProcess::Running || hasMappedWindow(pid); }, 60000);
    const QStringList drivers = program.state() == QProcess::Running ? glDriverMappings(pid) : QStringList();
    const bool running = program.state() == QProcess::Running;
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(10000);
    }
    ASSERT_TRUE(shown && running) << "the window never showed";
    EXPECT_TRUE(drivers.isEmpty()) << qPrintable(drivers.join(QLatin1Char('\n')));
}

TEST(WebEngineStartTest, AWebPageMadeAfterTheStartDraws)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs test-env's X display";
    auto view = std::make_unique<QWebEngineView>(web::webViewParent(nullptr));
    auto *page = new QWebEnginePage(web::webDocumentProfile(), view.get());
    view->setPage(page);
    // Whatever ran before in this process, the context exists now.
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->isValid());
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));

    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    view->resize(320, 240);
    view->show();
    page->setHtml(QStringLiteral("<!doctype html><body style=\"margin:0;background:#219e4a\"></body>"),
                  QUrl(QStringLiteral("about:blank")));
    ASSERT_TRUE(loaded.wait(30000));
    // Drawn pixels, not a blank or a fallback: the page's own colour.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage probe = web::grabViewRect(view.get(), QRect(150, 110, 20, 20));
            return !probe.isNull() && probe.pixelColor(probe.width() / 2, probe.height() / 2) == QColor(0x21, 0x9e, 0x4a);
        },
        15000));
}

} // namespace
} // namespace vesk

// The real program, started as a user starts it (build/bin/vesklore) on an X
// display of this test's own, under a home of its own: how it ends on a
// real SIGTERM with an edit made by a real key press, and that it starts
// its web views when run as root. What is shown is read from the X server
// (the windows the program maps, their pixels), input goes in through XTest.

#include "platform/pdf/TestPDFBuilder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <optional>
#include <unistd.h>

namespace vesk {
namespace program_end_test {

// An Xvfb of the test's own: no other test's window takes the focus.
class OwnDisplay
{
public:
    OwnDisplay()
    {
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10000))
            return;
        QByteArray number;
        (void)QTest::qWaitFor([&] {
            number += m_server.readAllStandardOutput();
            return number.contains('\n') || m_server.state() != QProcess::Running;
        }, 10000);
        if (!number.contains('\n'))
            return;
        m_name = u':' + QString::fromLatin1(number.trimmed());
        m_display = XOpenDisplay(m_name.toLatin1().constData());
    }
    ~OwnDisplay()
    {
        if (m_display)
            XCloseDisplay(m_display);
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    [[nodiscard]] Display *x() const { return m_display; }
    [[nodiscard]] const QString &name() const { return m_name; }

    // The viewable top-level windows of process `pid`.
    [[nodiscard]] std::vector<Window> windowsOf(qint64 pid) const
    {
        std::vector<Window> found;
        const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, root, &root, &parent, &children, &count))
            return found;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char *value = nullptr;
            if (XGetWindowProperty(m_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &value) == Success && value && items == 1
                && *reinterpret_cast<unsigned long *>(value) == static_cast<unsigned long>(pid))
                found.push_back(children[i]);
            if (value)
                XFree(value);
        }
        if (children)
            XFree(children);
        return found;
    }

    // Whether a pixel of `rgb` is shown anywhere on the screen now.
    [[nodiscard]] bool showsColour(unsigned long rgb) const
    {
        const Window root = DefaultRootWindow(m_display);
        XWindowAttributes attributes;
        XGetWindowAttributes(m_display, root, &attributes);
        XImage *image = XGetImage(m_display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!image)
            return false;
        bool found = false;
        for (int y = 0; y < image->height && !found; ++y)
            for (int x = 0; x < image->width && !found; ++x)
                found = (XGetPixel(image, x, y) & 0xffffff) == rgb;
        XDestroyImage(image);
        return found;
    }

    // A click of the left button at the middle of `window`, as a person
    // gives a window and the widget there the focus.
    void clickMiddle(Window window) const
    {
        XWindowAttributes attributes;
        XGetWindowAttributes(m_display, window, &attributes);
        XTestFakeMotionEvent(m_display, -1, attributes.x + attributes.width / 2, attributes.y + attributes.height / 2,
                             CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XFlush(m_display);
    }
    // A key press and release (Control held when asked) to the window that
    // has the focus.
    void key(KeySym key, bool control = false) const
    {
        const KeyCode controlCode = XKeysymToKeycode(m_display, XK_Control_L);
        const KeyCode code = XKeysymToKeycode(m_display, key);
        if (control)
            XTestFakeKeyEvent(m_display, controlCode, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (control)
            XTestFakeKeyEvent(m_display, controlCode, False, CurrentTime);
        XFlush(m_display);
    }

private:
    QProcess m_server;
    QString m_name;
    Display *m_display = nullptr;
};

// The program under a home of its own, on `display`.
class Program
{
public:
    Program(const OwnDisplay &display, const QString &home, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // No session bus: the launch cannot hand itself to another
        // instance and exit.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vesk-test-bus"));
        // As a user starts it: the tests' own switches of the web engine's
        // sandbox are not the program's.
        env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(VESK_APP), arguments);
        (void)m_process.waitForStarted(10000);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    [[nodiscard]] QProcess &process() { return m_process; }
    [[nodiscard]] bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

QByteArray digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The first file named `name` under `folder`.
std::optional<QString> findFile(const QString &folder, const QString &name)
{
    QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    if (it.hasNext())
        return it.next();
    return std::nullopt;
}

struct MuPDFReading
{
    bool readable = false;
    QString pages; // what `mutool pages` says of it
};

MuPDFReading readWithMutool(const QString &path)
{
    QProcess tool;
    tool.start(QStringLiteral("mutool"), {QStringLiteral("pages"), path});
    if (!tool.waitForFinished(30000))
        return {};
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    return {tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0 && !err.contains(QLatin1String("error")),
            out};
}

// The unsaved-changes dot of a tab (#FF8C19).
constexpr unsigned long kEditedDot = 0xFF8C19;

struct EndCase
{
    const char *name;
    bool autosave;
    bool promptUp; // the save prompt of Close Tab is up when the signal comes
};

class ProgramEnd : public testing::TestWithParam<EndCase>
{
};

TEST_P(ProgramEnd, SigtermEndsTheProgramPromptlyAndLosesNothing)
{
    const EndCase &c = GetParam();
    OwnDisplay display;
    if (!display.x())
        GTEST_SKIP() << "needs Xvfb";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    {
        QSettings prefs(home.filePath(QStringLiteral(".config/Vesklore/Vesklore.conf")), QSettings::IniFormat);
        prefs.setValue(QStringLiteral("autoSave"), c.autosave);
    }
    pdf::test::TestPDF spec;
    spec.pages.push_back(pdf::test::textPage({QStringLiteral("A page to turn")}));
    const QString chosen = home.filePath(QStringLiteral("paper.pdf"));
    pdf::test::writePDF(chosen, spec);
    const QByteArray before = digestOf(chosen);

    Program program(display, home.path(), {chosen});
    ASSERT_TRUE(program.running());
    const qint64 pid = program.process().processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.running() || !display.windowsOf(pid).empty(); }, 60000))
        << "the window never showed";
    ASSERT_TRUE(program.running());
    // The library's copy of the chosen file is the document the tab shows.
    std::optional<QString> stored;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (stored = findFile(home.filePath(QStringLiteral("Vesklore/storage")),
                                                                QStringLiteral("paper.pdf"))).has_value(); },
                                30000));
    const Window window = display.windowsOf(pid).front();

    // A click on the page, then Rotate Clockwise (its key "]") until the
    // tab shows its unsaved-changes dot: the key may come before the tab
    // is in front.
    bool edited = false;
    for (int tries = 0; tries < 3 && !edited; ++tries) {
        display.clickMiddle(window);
        display.key(XK_bracketright);
        edited = QTest::qWaitFor([&] { return display.showsColour(kEditedDot); }, 5000);
    }
    ASSERT_TRUE(edited) << "the key press made no edit";
    if (c.promptUp) {
        const size_t shown = display.windowsOf(pid).size();
        display.key(XK_w, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return display.windowsOf(pid).size() > shown; }, 15000))
            << "Close Tab showed no save prompt";
    }

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    const bool ended = program.process().waitForFinished(15000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    ASSERT_TRUE(ended) << "still running 15 s after SIGTERM";
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit) << "it died of the signal, not by ending";
    EXPECT_LT(took.count(), 10000);

    // One turn: a key that came before the tab was in front turned nothing.
    const QString rotated = QStringLiteral("Rotate v=\"90\"");
    const MuPDFReading file = readWithMutool(*stored);
    EXPECT_TRUE(file.readable) << "the document's file is not a whole PDF";
    const QStringList kept = QDir(home.filePath(QStringLiteral("Vesklore/Unsaved Changes")))
                                 .entryList({QStringLiteral("*.pdf")}, QDir::Files);
    if (c.autosave) {
        // Saved in place, whole.
        EXPECT_TRUE(file.pages.contains(rotated)) << qPrintable(file.pages);
        EXPECT_TRUE(kept.isEmpty());
    } else {
        // The file as it was, the edit kept beside it.
        EXPECT_EQ(digestOf(*stored), before) << "the file was written unasked";
        ASSERT_EQ(kept.size(), 1);
        const MuPDFReading copy = readWithMutool(home.filePath(QStringLiteral("Vesklore/Unsaved Changes/")) + kept.front());
        EXPECT_TRUE(copy.readable);
        EXPECT_TRUE(copy.pages.contains(rotated)) << qPrintable(copy.pages);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ProgramEnd,
                         testing::Values(EndCase{"AutoSaveOff", false, false},
                                         EndCase{"AutoSaveOffWithThePromptUp", false, true},
                                         EndCase{"AutoSaveOn", true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Run as root with no sandbox switch of its own, a web page opened from
// the command line shows and the program keeps running.
TEST(ProgramAsRoot, OpensAWebPageAndKeepsRunning)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root only (CI does)";
    OwnDisplay display;
    if (!display.x())
        GTEST_SKIP() << "needs Xvfb";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString page = home.filePath(QStringLiteral("page.html"));
    {
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<!doctype html><title>Green</title><body style=\"margin:0;background:#219e4a\">"
                   "<div style=\"height:2000px\"></div></body>");
    }
    Program program(display, home.path(), {page});
    ASSERT_TRUE(program.running());
    // The page's own colour on the screen: the web engine started and drew.
    const bool drawn = QTest::qWaitFor([&] { return !program.running() || display.showsColour(0x219e4a); }, 90000);
    EXPECT_TRUE(program.running()) << "the program ended opening a web page as root";
    EXPECT_TRUE(drawn) << "the web page never showed";
}

} // namespace program_end_test
} // namespace vesk

// Test entry: a Qt application object for the whole run, and HOME pointed at
// a temporary folder so no test can touch the real user's data or settings.
// Each test gets a fresh home of its own, also when the whole program runs
// in one process, so no test sees what an earlier one left there.
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

#include <unistd.h>

#ifdef VESK_TEST_WEB
#include "web/views/WebApplication.h"
#endif
#ifdef VESK_TEST_HANDS
#include "support/PrivateDisplay.h"

#include <cstdio>
#endif

#ifdef VESK_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

class HomePerTest final : public ::testing::EmptyTestEventListener
{
    // Before the fixture is made, after it is gone.
    void OnTestStart(const ::testing::TestInfo &) override { m_home = std::make_unique<vesk::test::TempHome>(); }
    void OnTestEnd(const ::testing::TestInfo &) override { m_home.reset(); }

    std::unique_ptr<vesk::test::TempHome> m_home;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/.cache")));
    // Test programs run side by side on one keyring: each keeps to its own
    // items (programs it starts inherit the scope).
    if (!qEnvironmentVariableIsSet("VESK_KEYRING_SCOPE"))
        qputenv("VESK_KEYRING_SCOPE", "vesk-test-" + QByteArray::number(qint64(::getpid())) + '/');
#ifdef VESK_TEST_HANDS
    // Real input needs a display no other test program's windows share.
    if (const QString failed = vesk::test::startPrivateDisplay(); !failed.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failed));
        return 1;
    }
#endif
#ifdef VESK_TEST_WEB
    // Web pages draw on a real X server (test-env's Xvfb): the web engine
    // does not render under the offscreen platform.
    if (qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    else if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    vesk::web::prepareApplication();
#else
    // Widgets (and programs the tests start) draw offscreen unless a test
    // group asks for a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // The web engine refuses to start as root with its sandbox (CI runs
    // the tests as root); the sandbox stays on for everyone else.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // CTest runs a suite a process; this code tells it that every test the
    // process ran skipped. Not passed on to programs the tests start.
    const int allSkippedExit = qEnvironmentVariableIntValue("VESK_ALL_SKIPPED_EXIT");
    qunsetenv("VESK_ALL_SKIPPED_EXIT");
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest *unit = ::testing::UnitTest::GetInstance();
    unit->listeners().Append(new HomePerTest);
    const int result = RUN_ALL_TESTS();
    if (allSkippedExit > 0 && result == 0 && unit->test_to_run_count() > 0
        && unit->skipped_test_count() == unit->test_to_run_count())
        return allSkippedExit;
    return result;
}

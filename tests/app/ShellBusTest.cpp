// The shell's D-Bus hand-offs on the real session bus of scripts/test-env:
// a second process handing its arguments to the running instance, the
// library-change notice sent by another process, and the desktop colour
// scheme read from a settings portal and followed through its changes.
#include "app/DesktopColorScheme.h"
#include "app/LibraryChangeNotice.h"
#include "app/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include "support/TestServices.h"

namespace vesk {
namespace {

QString uniqueName(const char *stem)
{
    return QStringLiteral("org.vesklore.Test.%1.p%2").arg(QLatin1String(stem)).arg(QCoreApplication::applicationPid());
}

int runHelper(const QStringList &arguments, const QString &workingDirectory = QDir::tempPath())
{
    QProcess helper;
    helper.setWorkingDirectory(workingDirectory);
    helper.start(QStringLiteral(VESK_BUS_HELPER), arguments);
    if (!helper.waitForStarted(10000))
        return -1;
    // Keep our own bus traffic flowing while the helper talks to us.
    QSignalSpy finished(&helper, &QProcess::finished);
    if (!finished.wait(20000))
        return -2;
    return helper.exitCode();
}

class BusTest : public testing::Test
{
protected:
    void SetUp() override
    {
        VESK_REQUIRE_SERVICE(vesk::test::sessionBusAvailable(), "a D-Bus session bus");
    }
};

TEST_F(BusTest, ASecondLaunchHandsItsArgumentsToTheRunningInstance)
{
    const QString name = uniqueName("instance");
    SingleInstance primary(name);
    ASSERT_TRUE(primary.claim());
    EXPECT_EQ(runHelper({"claim", name}), 4) << "a second process cannot take the name";

    QTemporaryDir cwd;
    QSignalSpy opened(&primary, &SingleInstance::openRequested);
    QProcess helper;
    // The helper may end while the loop waits for its arguments: the spy
    // sees that, where waitForFinished would answer false for a process
    // already gone.
    QSignalSpy finished(&helper, &QProcess::finished);
    helper.setWorkingDirectory(cwd.path());
    helper.start(QStringLiteral(VESK_BUS_HELPER),
                 {"handoff", name, "paper.pdf", "vesklore://library?collection=x", "/abs/notes.md"});
    ASSERT_TRUE(opened.wait(20000));
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(20000));
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_EQ(opened.first().first().toStringList(),
              (QStringList{QDir(cwd.path()).filePath("paper.pdf"), "vesklore://library?collection=x", "/abs/notes.md"}))
        << "relative paths arrive absolute; links unchanged";
}

TEST_F(BusTest, TheLaunchGetsItsAnswerBeforeTheInstanceHandlesTheArguments)
{
    // The running instance may ask the user about a link (a modal dialog)
    // for longer than the caller waits; the caller must not time out.
    const QString name = uniqueName("slowhandler");
    SingleInstance primary(name);
    ASSERT_TRUE(primary.claim());
    QProcess helper;
    int exitCodeSeenByHandler = -1;
    QObject::connect(&primary, &SingleInstance::openRequested, &primary, [&] {
        // Stands in for a dialog: keeps handling events until the caller
        // has finished.
        if (helper.state() != QProcess::NotRunning) {
            QSignalSpy finished(&helper, &QProcess::finished);
            (void)finished.wait(20000);
        }
        exitCodeSeenByHandler = helper.exitCode();
    });
    helper.start(QStringLiteral(VESK_BUS_HELPER), {"handoff", name, "vesklore://add?url=file:///tmp/x/"});
    ASSERT_TRUE(helper.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return exitCodeSeenByHandler != -1; }, 30000));
    EXPECT_EQ(helper.exitCode(), 0) << "the hand-off was answered, not timed out";
    EXPECT_EQ(exitCodeSeenByHandler, 0);
}

TEST_F(BusTest, TheApplicationsSecondLaunchExitsAfterHandingOff)
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (bus->isServiceRegistered(SingleInstance::defaultServiceName()))
        GTEST_SKIP() << "another instance owns the name on this bus";
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(VESK_APP));
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus->isServiceRegistered(SingleInstance::defaultServiceName()).value(); },
                                30000))
        << "the first launch claims the name";

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(VESK_APP), {"vesklore://library"});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first instance keeps running";

    first.terminate();
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished(10000);
    }
}

TEST_F(BusTest, WithNoInstanceTheLaunchStartsNormally)
{
    EXPECT_EQ(runHelper({"handoff", uniqueName("nobody"), "paper.pdf"}), 3);
    SingleInstance first(uniqueName("fresh"));
    EXPECT_TRUE(first.claim());
}

TEST_F(BusTest, TheLibraryChangeNoticeArrivesFromAnotherProcess)
{
    LibraryChangeObserver observer;
    ASSERT_TRUE(observer.start());
    QSignalSpy notices(&observer, &LibraryChangeObserver::noticeReceived);
    ASSERT_EQ(runHelper({"notify", "source=vesk-cli", "message=Added 2 items", "operation=import"}), 0);
    ASSERT_TRUE(notices.count() > 0 || notices.wait(10000));
    const QVariantMap info = notices.first().first().toMap();
    EXPECT_EQ(interpretLibraryChange(info), (LibraryChange{"Added 2 items", "import"}));

    observer.stop();
    notices.clear();
    ASSERT_EQ(runHelper({"notify", "source=vesk-cli"}), 0);
    EXPECT_FALSE(notices.wait(300)) << "no notice after stop";
}

// A settings portal on a connection of its own, so our reader talks to it
// over the bus like to the desktop's.
class FakePortal final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 1;

public slots:
    Q_SCRIPTABLE QDBusVariant Read(const QString &group, const QString &key)
    {
        // Read() answers with the value wrapped twice, as the portal does.
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
        return QDBusVariant(QVariant::fromValue(0u));
    }
};

void emitSettingChanged(QDBusConnection &bus, const QString &group, const QString &key, uint value)
{
    QDBusMessage signal = QDBusMessage::createSignal(DesktopColorScheme::portalPath, DesktopColorScheme::settingsInterface,
                                                     QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
    bus.send(signal);
}

TEST_F(BusTest, TheDesktopColourSchemeIsReadAndFollowed)
{
    const QString name = uniqueName("portal");
    QDBusConnection portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    ASSERT_TRUE(portalBus.isConnected());
    FakePortal portal;
    ASSERT_TRUE(portalBus.registerObject(DesktopColorScheme::portalPath, &portal, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(portalBus.registerService(name));

    DesktopColorScheme scheme(name);
    QSignalSpy changes(&scheme, &DesktopColorScheme::preferenceChanged);
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_EQ(scheme.preference(), ColorSchemePreference::preferDark);

    emitSettingChanged(portalBus, "org.freedesktop.appearance", "color-scheme", 2);
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_EQ(scheme.preference(), ColorSchemePreference::preferLight);

    emitSettingChanged(portalBus, "org.gnome.desktop.interface", "color-scheme", 1);
    emitSettingChanged(portalBus, "org.freedesktop.appearance", "color-scheme", 0);
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_EQ(scheme.preference(), ColorSchemePreference::noPreference) << "the other group's change was ignored";
    EXPECT_EQ(changes.count(), 3);

    portalBus.unregisterService(name);
    QDBusConnection::disconnectFromBus(name);
}

TEST_F(BusTest, WithoutAPortalTheSchemeHasNoPreference)
{
    DesktopColorScheme scheme(uniqueName("noportal"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.hasRead(); }, 10000));
    EXPECT_EQ(scheme.preference(), ColorSchemePreference::noPreference);

    // What the desktop said last time holds only until the bus says no one answers.
    DesktopColorScheme remembered(uniqueName("noportal"), ColorSchemePreference::preferDark);
    QSignalSpy changes(&remembered, &DesktopColorScheme::preferenceChanged);
    EXPECT_EQ(remembered.preference(), ColorSchemePreference::preferDark);
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_TRUE(remembered.hasRead());
    EXPECT_EQ(remembered.preference(), ColorSchemePreference::noPreference);
}

} // namespace
} // namespace vesk

#include "ShellBusTest.moc"

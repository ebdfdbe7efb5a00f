// "Show in File Manager": the desktop's file manager over the session bus,
// else the folder is opened; a missing folder shows nothing.
#include "support/TestServices.h"

#include "settings/views/GeneralSettingsView.h"
#include "voice/SystemPermissionStatus.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
// After <QTest>: waits that time out fail the test.
#include "support/QtWaits.h"
#include <QUrl>

namespace vesk::data_folder_reveal_test {

using namespace std::chrono_literals;

// A file manager on the test's session bus that records the folders it
// was asked to show.
class FakeFolderManager final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Each ShowFolders call adds one entry holding its whole URI list, so size() counts calls and
    // not folders.
    QList<QStringList> shown;
public slots:
    // The object is registered with ExportScriptableSlots, so without Q_SCRIPTABLE this slot would
    // not be reachable over the bus.
    Q_SCRIPTABLE void ShowFolders(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown << uris;
    }
};

// Takes the URLs QDesktopServices would open.
class OpenedUrls final : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class DataFolderRevealTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // File URLs now go to the fixture's recorder instead of a desktop program. The handler is
        // process-wide while the recorder dies with the fixture, so TearDown has to take it out
        // again.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        QDir().mkpath(QDir::homePath() + QStringLiteral("/Vesklore"));
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    SystemPermissionStatus status{[] { return false; }, 1h};
    OpenedUrls opened;
};

TEST_F(DataFolderRevealTest, TheFileManagerShowsTheFolderAndAMissingOneNothing)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    VESK_REQUIRE_SERVICE(bus.isConnected(), "a D-Bus session bus");
    FakeFolderManager manager;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportScriptableSlots));
    // The name is claimed after the object is in place, so a caller that sees the name also finds
    // the object behind it.
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    QTemporaryDir chosen;
    const QString missing = chosen.path() + QStringLiteral("/gone");
    // The chooser is static and the lambda refers to a local of this test, hence the reset below
    // before the test ends. The path lies in a new temporary folder and is never created.
    GeneralSettingsView::setFolderChooser([&](QWidget *) { return std::optional<QString>(missing); });
    GeneralSettingsView pane(status);
    pane.appear();
    pane.useCustomLocation();
    pane.showDataFolder(); // missing: nothing goes out
    GeneralSettingsView::setFolderChooser({});
    pane.disappear();

    GeneralSettingsView shown(status);
    shown.appear();
    shown.showDataFolder();
    // The wait runs the event loop, which delivers the bus call to this same thread. One call in
    // total, naming the home folder, also shows that the pane with the missing folder sent none.
    QTRY_COMPARE_WITH_TIMEOUT(manager.shown.size(), 1, 5000);
    EXPECT_EQ(manager.shown.constFirst(),
              QStringList{QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Vesklore")).toString()});
    EXPECT_TRUE(opened.urls.isEmpty());

    // The next test requires that nobody owns this name, so it is given back here.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

TEST_F(DataFolderRevealTest, WithoutAFileManagerTheFolderIsOpened)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    VESK_REQUIRE_SERVICE(bus.isConnected(), "a D-Bus session bus");
    ASSERT_FALSE(bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")).value());
    GeneralSettingsView pane(status);
    pane.appear();
    pane.showDataFolder();
    // With the name unowned, the same request has to end in the URL handler, as a QUrl and not as
    // the string sent over the bus.
    QTRY_COMPARE_WITH_TIMEOUT(opened.urls.size(), 1, 10000);
    EXPECT_EQ(opened.urls.constFirst(), QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Vesklore")));
}

} // namespace vesk::data_folder_reveal_test

#include "DataFolderRevealTest.moc"

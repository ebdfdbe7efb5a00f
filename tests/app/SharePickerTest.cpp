/*
 * Checks which share services are offered for a list of URLs and what each one hands to the
 * desktop. The fixture swaps the process starter for a recorder, so no mail program or file opener
 * is launched. The file manager tests use the session bus, one with a fake service and one with
 * none, so the first must give the name back before the second runs. The picker test then checks
 * the menu built from the same services.
 */
#include <gtest/gtest.h>

#include "support/TestServices.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "ui/controls/SharePicker.h"

namespace vesk {
namespace {

// A file manager on the test's session bus that records what it was asked to show.
class FakeFileManager final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    // Only slots marked scriptable are exported with ExportScriptableSlots, and the class info
    // above gives the interface name that callers address.
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown = uris;
    }
};

class Share : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list of programs grows with each start, but the arguments are those of the latest
        // one. Returning true reports the launch as successful.
        share::setProcessStarter([this](const QString &program, const QStringList &args) {
            started.append(program);
            arguments = args;
            return true;
        });
    }
    // The starter captures the fixture, so it has to be dropped before the fixture is destroyed.
    void TearDown() override { share::setProcessStarter({}); }

    QStringList started;
    QStringList arguments;
    // The leading dash and the space would show a bare file name read as an option or a path split
    // in two.
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/papers/-odd name.pdf"));
    const QUrl web = QUrl(QStringLiteral("https://example.org/paper?id=1"));
};

TEST_F(Share, FileManagerOnlyOffersLocalFiles)
{
    using S = share::Service;
    EXPECT_EQ(share::servicesFor({file}), (QList<S>{S::copy, S::email, S::showInFileManager, S::openWithDefaultApp}));
    // A single web link removes the file manager from the offer, while the other services stay in
    // the same order.
    EXPECT_EQ(share::servicesFor({file, web}), (QList<S>{S::copy, S::email, S::openWithDefaultApp}));
    EXPECT_TRUE(share::servicesFor({}).isEmpty());
}

TEST_F(Share, EmailAttachesFilesByAbsolutePathAndPutsLinksInTheBody)
{
    ASSERT_TRUE(share::perform(share::Service::email, {file, web}));
    EXPECT_EQ(started, QStringList{"xdg-email"});
    // Each argument is a separate list entry, so the space in the path needs no quoting.
    EXPECT_EQ(arguments, (QStringList{"--utf8", "--attach", "/tmp/papers/-odd name.pdf", "--body",
                                      "https://example.org/paper?id=1"}));
}

TEST_F(Share, CopyPutsUrlsAndTextOnTheClipboard)
{
    ASSERT_TRUE(share::perform(share::Service::copy, {file, web}));
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->urls(), (QList<QUrl>{file, web}));
    // In the text form a file is a plain local path and a link stays a URL, one per line.
    EXPECT_EQ(mime->text(), "/tmp/papers/-odd name.pdf\nhttps://example.org/paper?id=1");
}

TEST_F(Share, ShowInFileManagerCallsTheDesktopService)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    VESK_REQUIRE_SERVICE(bus.isConnected(), "a D-Bus session bus");
    FakeFileManager manager;
    // The object is registered before the name, so whoever finds the name also finds the object.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(share::perform(share::Service::showInFileManager, {file}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 5000));
    // The service receives encoded URIs: the space in the name arrives as %20.
    EXPECT_EQ(manager.shown, QStringList{file.toString(QUrl::FullyEncoded)});
    // The name would otherwise stay on this connection, and the next test requires it to be free.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

TEST_F(Share, ShowInFileManagerOpensTheFolderWhenNoServiceAnswers)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    VESK_REQUIRE_SERVICE(bus.isConnected(), "a D-Bus session bus");
    ASSERT_FALSE(bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")).value());
    // A second file in the same folder, to show that the folder is opened once and not once per
    // file.
    const QUrl second = QUrl::fromLocalFile(QStringLiteral("/tmp/papers/other.pdf"));
    ASSERT_TRUE(share::perform(share::Service::showInFileManager, {file, second}));
    // The fallback starts only after the bus call has failed, so the launch is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 5000));
    EXPECT_EQ(started, QStringList{"xdg-open"}) << "one folder, opened once";
    EXPECT_EQ(arguments, QStringList{"/tmp/papers"});
}

TEST_F(Share, PickerNeedsItemsAndAWindow)
{
    EXPECT_EQ(showSharingServicePicker({}), nullptr);
    EXPECT_EQ(showSharingServicePicker({web}), nullptr) << "no window at all";
    // Created only now, because the check above needs the application to have no window.
    QWidget main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QMenu *menu = showSharingServicePicker({web}, &main);
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction *a : menu->actions())
        titles << a->text();
    // The menu follows the offer for a lone link, so it has no file manager entry.
    EXPECT_EQ(titles, (QStringList{"Copy", "Email", "Open with Default Application"}));
    menu->close();
}

} // namespace
} // namespace vesk

#include "SharePickerTest.moc"

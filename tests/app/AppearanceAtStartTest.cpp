// The main window's first painted frame in the desktop's appearance: a
// settings portal on the test's session bus that holds its answer until the
// frame is on the display, then answers, and the pixels the display shows.
#include "ShellTestSupport.h"
#include "support/TempHome.h"
#include "support/TestServices.h"
#include "app/DesktopColorScheme.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "library/support/Preferences.h"
#include "ui/controls/AppStyle.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <optional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "support/QtWaits.h"

namespace vesk {
namespace {

// Answers Read only when told to, as a portal still starting would.
class HeldPortal final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Keeps its own QDBusConnection handle, which refers to the same connection that startPortal()
    // exports the object on, so replies leave from the connection the calls came in on.
    explicit HeldPortal(const QDBusConnection &bus) : m_bus(bus) {}

    // True from the first queued Read until answer() empties the list. A test waits for this
    // before answer(), which with nothing held would send no reply.
    [[nodiscard]] bool asked() const { return !m_held.isEmpty(); }
    void answer(uint scheme)
    {
        // Read() answers with the value wrapped twice, as the portal does.
        const QVariant value = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)))));
        // Replies to each held call, so a client that asked twice before the answer gets the same
        // value both times.
        for (const QDBusMessage &call : std::as_const(m_held))
            m_bus.send(call.createReply(value));
        // A D-Bus call takes one reply, so the answered calls are dropped and a second answer()
        // reaches just the calls queued since.
        m_held.clear();
    }

public slots:
    Q_SCRIPTABLE QDBusVariant Read(const QString &, const QString &, const QDBusMessage &message)
    {
        // Tells QtDBus that the reply comes later, so the empty value returned below is not sent
        // to the caller.
        message.setDelayedReply(true);
        // The message is kept because createReply() needs it to address the reply to its caller
        // and match it to that call.
        m_held.append(message);
        return {};
    }

private:
    QDBusConnection m_bus;
    QList<QDBusMessage> m_held;
};

// The median lightness of what the display shows of the window.
int shownLightness(MainWindow *window)
{
    const QImage image = window->screen()->grabWindow(window->winId()).toImage();
    std::vector<int> values;
    // Taking every seventh pixel in both directions reads about one in 49, which is plenty for a
    // median.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            values.push_back(image.pixelColor(x, y).lightness());
    // An empty grab gives -1, outside the 0 to 255 of a lightness, so the wait in
    // firstFrameLightness() does not take it for a reading.
    if (values.empty())
        return -1;
    // Partial sorting is enough to put the median in the middle. A median ignores a minority of
    // text and icon pixels: 250, 30, 250, 245 gives 250, where a mean would give about 194.
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

enum class Shown { light, dark };

std::ostream &operator<<(std::ostream &os, Shown shown) { return os << (shown == Shown::dark ? "dark" : "light"); }

struct StartCase
{
    const char *name;
    QString appearanceMode;
    // No value leaves the preference unwritten, as on a first start.
    std::optional<int> remembered; // what the desktop reported last run
    uint desktopNow;               // what the portal answers this run
    Shown firstFrame;
    Shown afterAnswer;
};

void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }

class AppearanceStart : public testing::Test
{
protected:
    void SetUp() override
    {
        VESK_REQUIRE_SERVICE(test::sessionBusAvailable(), "a D-Bus session bus");
        // A palette left dark by an earlier test in this program.
        applyAppStyle(false);
    }
    void TearDown() override
    {
        // No delegate exists when SetUp() skipped or the test stopped before launch(). Otherwise
        // it is told of the end and destroyed before the style is reset and the portal's name is
        // given up.
        if (m_delegate)
            m_delegate->applicationWillTerminate();
        m_delegate.reset();
        applyAppStyle(false);
        if (m_portalBus) {
            m_portalBus->unregisterService(m_portalName);
            QDBusConnection::disconnectFromBus(m_portalName);
        }
    }
    // A portal of our own under a name of its own; with `registered` false
    // nothing answers under that name.
    HeldPortal *startPortal(bool registered = true)
    {
        // The process id keeps test programs running at once on one bus apart. The "p" is needed
        // because a part of a D-Bus service name may not begin with a digit: process 4321 gets
        // "...HeldPortal.p4321".
        m_portalName = QStringLiteral("org.vesklore.Test.HeldPortal.p%1").arg(QCoreApplication::applicationPid());
        if (!registered)
            return nullptr;
        // A named connection separate from sessionBus(), so TearDown() can drop it without
        // touching the one shared by the process.
        m_portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_portalName);
        EXPECT_TRUE(m_portalBus->isConnected());
        m_portal = std::make_unique<HeldPortal>(*m_portalBus);
        // The object is exported before the name is claimed, so whoever finds the name also finds
        // the object behind it.
        EXPECT_TRUE(m_portalBus->registerObject(DesktopColorScheme::portalPath, m_portal.get(),
                                                QDBusConnection::ExportScriptableSlots));
        EXPECT_TRUE(m_portalBus->registerService(m_portalName));
        return m_portal.get();
    }
    // Call startPortal() first, even with `false`: it sets the service name passed in the options
    // here. Preferences that the start should see must be written before this too.
    AppDelegate &launch()
    {
        AppDelegate::Options options;
        options.services = {std::make_unique<test::RecordingStore>(), std::make_unique<test::RecordingImporter>()};
        options.colorSchemeService = m_portalName;
        options.clipperPort = 0;
        m_delegate = std::make_unique<AppDelegate>(std::move(options));
        m_delegate->applicationWillFinishLaunching();
        m_delegate->applicationDidFinishLaunching();
        return *m_delegate;
    }
    // The lightness of the window's first frame, read when it is announced.
    int firstFrameLightness(AppDelegate &delegate)
    {
        MainWindow *window = delegate.mainWindow();
        // Were the frame already shown, the connection below would come too late for the signal
        // and the wait would run out.
        EXPECT_FALSE(window->hasShownFirstFrame());
        int lightness = -1;
        // Reading inside the handler takes the pixels at the announcement, before the event loop
        // can bring in a later repaint.
        QObject::connect(window, &MainWindow::firstFrameShown, window,
                         [&lightness, window] { lightness = shownLightness(window); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return lightness >= 0; }, 10000));
        return lightness;
    }
    // Splits the range in the middle: 127 counts as dark, 128 as light.
    static Shown asShown(int lightness) { return lightness < 128 ? Shown::dark : Shown::light; }

    test::TempHome m_home;
    QString m_portalName;
    // Optional because QDBusConnection has no default constructor; it stays empty when no portal
    // is started.
    std::optional<QDBusConnection> m_portalBus;
    std::unique_ptr<HeldPortal> m_portal;
    std::unique_ptr<AppDelegate> m_delegate;
};

// The parameter is added here rather than in AppearanceStart, so that plain TEST_F cases can share
// that fixture.
class AppearanceAtStartTest : public AppearanceStart, public testing::WithParamInterface<StartCase>
{
};

TEST_P(AppearanceAtStartTest, TheFirstFrameIsInTheRememberedSchemeAndThenFollowsTheDesktop)
{
    const StartCase &c = GetParam();
    if (!c.appearanceMode.isEmpty())
        Preferences::shared().setValue(prefkeys::appearanceMode, c.appearanceMode);
    if (c.remembered)
        Preferences::shared().setValue(DesktopColorScheme::rememberedSettingKey, *c.remembered);
    HeldPortal *portal = startPortal();

    AppDelegate &delegate = launch();
    const int first = firstFrameLightness(delegate);
    EXPECT_EQ(asShown(first), c.firstFrame) << "first frame's lightness " << first;
    // Shows that the first frame was drawn without the desktop's answer, from the preferences
    // alone.
    ASSERT_FALSE(delegate.desktopColorScheme()->hasRead()) << "the portal had not answered yet";

    ASSERT_TRUE(QTest::qWaitFor([&] { return portal->asked(); }, 10000));
    portal->answer(c.desktopNow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.desktopColorScheme()->hasRead(); }, 10000));
    EXPECT_EQ(delegate.isDarkAppearance(), c.afterAnswer == Shown::dark);
    // Polls the display, since the new colours reach the screen some time after the appearance has
    // changed.
    QTRY_COMPARE_WITH_TIMEOUT(asShown(shownLightness(delegate.mainWindow())), c.afterAnswer, 5000);
    // Holds for the fixed settings as well: with "light" chosen on a dark desktop the window stays
    // light, yet 1 is still stored.
    EXPECT_EQ(Preferences::shared().intValue(DesktopColorScheme::rememberedSettingKey), int(c.desktopNow))
        << "the answer is kept for the next start";
}

// In these rows 1 goes with dark and 2 with light. For turnedLightWhileClosed the stored 1 makes
// the first frame dark, then the portal's 2 turns the window light and replaces the 1.
INSTANTIATE_TEST_SUITE_P(
    Starts, AppearanceAtStartTest,
    testing::Values(
        // The first start on a dark desktop has nothing to go on.
        StartCase{"firstStartOnADarkDesktop", {}, std::nullopt, 1, Shown::light, Shown::dark},
        StartCase{"rememberedDark", {}, 1, 1, Shown::dark, Shown::dark},
        StartCase{"turnedLightWhileClosed", {}, 1, 2, Shown::dark, Shown::light},
        StartCase{"turnedDarkWhileClosed", QStringLiteral("system"), 2, 1, Shown::light, Shown::dark},
        // The user's own choice holds whatever the desktop says.
        StartCase{"lightSettingOnADarkDesktop", QStringLiteral("light"), 1, 1, Shown::light, Shown::light},
        StartCase{"darkSettingOnALightDesktop", QStringLiteral("dark"), 2, 2, Shown::dark, Shown::dark}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppearanceStart, WithoutAPortalTheWindowIsLightWhateverWasRemembered)
{
    // A remembered dark value, so that ending up light must come from the failed read and not from
    // a missing preference.
    Preferences::shared().setValue(DesktopColorScheme::rememberedSettingKey, 1);
    startPortal(false);
    AppDelegate &delegate = launch();
    // The read has to count as done even though no service owns the name; otherwise this wait
    // would run out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.desktopColorScheme()->hasRead(); }, 10000));
    EXPECT_FALSE(delegate.isDarkAppearance());
    QTRY_COMPARE_WITH_TIMEOUT(asShown(shownLightness(delegate.mainWindow())), Shown::light, 5000);
    EXPECT_EQ(Preferences::shared().intValue(DesktopColorScheme::rememberedSettingKey), 0)
        << "the next start does not flash dark either";
}

} // namespace
} // namespace vesk

#include "AppearanceAtStartTest.moc"

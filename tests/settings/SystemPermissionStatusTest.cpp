// The microphone status with an injected input probe, a short poll
// interval, and fake sound-settings programs on PATH.
#include "voice/SystemPermissionStatus.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include "support/QtWaits.h"

namespace vesk::permission_status_test {

using namespace std::chrono_literals;

// A probe the test flips, counting its reads.
struct Probe
{
    // Shared ownership lets a probe still running on a worker outlive this object, and atomics let
    // the test flip the flag while that worker reads it.
    std::shared_ptr<std::atomic<bool>> present = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    SystemPermissionStatus::InputProbe function() const
    {
        return [present = present, reads = reads] {
            ++*reads;
            return present->load();
        };
    }
};

// The probe runs on a worker: its answer arrives on a later turn.
bool settled(const SystemPermissionStatus &status)
{
    // Waiting runs the event loop, which the worker's answer needs in order to be delivered. With
    // no probe in flight this returns true at once.
    return QTest::qWaitFor([&] { return !status.isProbing(); }, 5000);
}

TEST(SystemPermissionStatusTest, RefreshNotifiesOnlyWhenTheFlagMoves)
{
    // Nothing starts a poll here, so the only reads come from construction and the refresh calls.
    Probe probe;
    SystemPermissionStatus status(probe.function(), 1h);
    ASSERT_TRUE(settled(status));
    EXPECT_FALSE(status.micAuthorized());
    EXPECT_FALSE(status.micNotDetermined());
    // The spy is attached after the first answer has settled, so it counts only what the later
    // refreshes cause.
    QSignalSpy changes(&status, &SystemPermissionStatus::changed);
    status.refresh();
    ASSERT_TRUE(settled(status));
    EXPECT_EQ(changes.size(), 0);
    *probe.present = true;
    // Two asks in a row must still give one notification, because the flag moves only once, from
    // false to true.
    status.refresh();
    status.refresh();
    ASSERT_TRUE(settled(status));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_TRUE(status.micAuthorized());
    EXPECT_FALSE(status.micNotDetermined()) << "never true together";
}

TEST(SystemPermissionStatusTest, ThePollEndsOnceTheMicrophoneShowsUp)
{
    Probe probe;
    SystemPermissionStatus status(probe.function(), 5ms);
    status.startPolling();
    EXPECT_TRUE(status.isPolling());
    // Two finished passes with no microphone show that the poll repeats before the flag is
    // flipped.
    QTRY_VERIFY_WITH_TIMEOUT(status.pollPassesDone() >= 2, 5000);
    *probe.present = true;
    QTRY_VERIFY_WITH_TIMEOUT(!status.isPolling(), 5000);
    EXPECT_TRUE(status.micAuthorized());
    // Stopping short of the pass limit tells a poll ended by the microphone from one that merely
    // ran out.
    EXPECT_LT(status.pollPassesDone(), SystemPermissionStatus::kPollPasses);
}

TEST(SystemPermissionStatusTest, ANeverGrantedPollMakesFifteenPassesAndEnds)
{
    Probe probe;
    // One millisecond between passes lets the whole series run to its limit well inside the
    // five-second wait.
    SystemPermissionStatus status(probe.function(), 1ms);
    QSignalSpy polling(&status, &SystemPermissionStatus::pollingChanged);
    status.startPolling();
    QTRY_VERIFY_WITH_TIMEOUT(!status.isPolling(), 5000);
    EXPECT_EQ(status.pollPassesDone(), SystemPermissionStatus::kPollPasses);
    EXPECT_EQ(polling.size(), 2) << "started, then finished";
}

TEST(SystemPermissionStatusTest, StartingTwiceKeepsOnePollAndStopEndsIt)
{
    Probe probe;
    SystemPermissionStatus status(probe.function(), 5ms);
    status.startPolling();
    QTRY_VERIFY_WITH_TIMEOUT(status.pollPassesDone() >= 3, 5000);
    // At least three passes are done by now, so a count of 0 can only come from a restart. No
    // event loop runs between this call and the check, which keeps a new pass from slipping in.
    status.startPolling();
    EXPECT_EQ(status.pollPassesDone(), 0) << "the new poll starts its count afresh";
    status.stopPolling();
    EXPECT_FALSE(status.isPolling());
}

TEST(SystemPermissionStatusTest, AMicrophoneFoundOutsideThePollEndsItAtOnce)
{
    Probe probe;
    // With an hour between passes the poll cannot find the microphone itself within the test, so
    // the activation signal has to be what does.
    SystemPermissionStatus status(probe.function(), 1h);
    QSignalSpy polling(&status, &SystemPermissionStatus::pollingChanged);
    // Starts as true so that the later check also fails if the change is never signalled.
    bool pollingWhenChanged = true;
    QObject::connect(&status, &SystemPermissionStatus::changed, [&] { pollingWhenChanged = status.isPolling(); });
    ASSERT_TRUE(settled(status));
    status.startPolling();
    *probe.present = true;
    // Emitting the application's signal by hand stands for the user coming back to the window,
    // without needing a real focus change.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(settled(status));
    EXPECT_TRUE(status.micAuthorized());
    EXPECT_FALSE(status.isPolling());
    EXPECT_FALSE(pollingWhenChanged) << "ended before the change is told";
    EXPECT_EQ(polling.size(), 2) << "started, then finished";
}

TEST(SystemPermissionStatusTest, BecomingActiveRefreshes)
{
    Probe probe;
    SystemPermissionStatus status(probe.function(), 1h);
    ASSERT_TRUE(settled(status));
    *probe.present = true;
    // The microphone is already present, so a flag that stays false shows that going inactive
    // asked for nothing.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(settled(status));
    EXPECT_FALSE(status.micAuthorized());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(settled(status));
    EXPECT_TRUE(status.micAuthorized());
}

// A sound server that does not answer never holds the window: refresh
// returns while the probe still waits, the probe is given up at its limit
// with the flag kept, and the next refresh asks anew.
TEST(SystemPermissionStatusTest, AHungProbeHoldsNothingAndIsGivenUp)
{
    // The lambda holds these by shared pointer because its first call is still blocked on a worker
    // while the test moves on.
    auto release = std::make_shared<QSemaphore>(0);
    auto hung = std::make_shared<std::atomic<bool>>(true);
    auto returned = std::make_shared<std::atomic<int>>(0);
    SystemPermissionStatus::InputProbe probe = [release, hung, returned] {
        // The 20-second cap frees the worker even if the test fails before releasing it. It is far
        // longer than the 5 seconds settled() waits, so settling cannot be the probe returning by
        // itself.
        if (*hung)
            (void)release->tryAcquire(1, 20000);
        // Counts probes that have finished, not ones that have begun, so 0 means the first is
        // still blocked.
        ++*returned;
        return !*hung;
    };
    SystemPermissionStatus status(probe, 1h, nullptr, 200ms);
    EXPECT_TRUE(status.isProbing()) << "asked on a worker, not in the constructor";
    EXPECT_EQ(returned->load(), 0);
    ASSERT_TRUE(settled(status)) << "given up at the limit";
    EXPECT_EQ(returned->load(), 0) << "the probe is still waiting";
    EXPECT_FALSE(status.micAuthorized());

    *hung = false;
    QSignalSpy changes(&status, &SystemPermissionStatus::changed);
    status.refresh();
    ASSERT_TRUE(settled(status));
    EXPECT_TRUE(status.micAuthorized()) << "a new ask after the one given up";
    EXPECT_EQ(changes.size(), 1);
    // The first probe's late answer changes nothing.
    release->release();
    // The second probe and the released first one make two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned->load() == 2; }, 5000));
    // The count rises inside the worker, before its answer can reach this thread, so the event
    // loop gets a little longer to deliver it.
    QTest::qWait(50);
    EXPECT_TRUE(status.micAuthorized());
    EXPECT_EQ(changes.size(), 1);
}

// Which sound settings program starts: the first of the three on PATH,
// with its fixed arguments.
struct OpenerCase
{
    const char *name;
    QStringList installed;
    QString started; // "" when none may start
};

class SoundSettingsOpenerTest : public ::testing::TestWithParam<OpenerCase>
{
protected:
    // PATH is replaced rather than extended, so programs installed on the host can neither be
    // picked nor opened by the test.
    void SetUp() override
    {
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin.path()));
    }
    void TearDown() override { qputenv("PATH", m_path); }

    // A program that writes its name and arguments to a file beside it.
    void install(const QString &name)
    {
        // The script splits its own path: run as /tmp/x/systemsettings with kcm_pulseaudio, it
        // writes "systemsettings kcm_pulseaudio" to /tmp/x/started.txt.
        QFile script(m_bin.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Shell built-ins only: PATH holds nothing but the fakes.
        script.write("#!/bin/sh\necho \"${0##*/} $*\" > \"${0%/*}/started.txt\"\n");
        // Closing writes out the buffered text, and Linux refuses to execute a file that is still
        // open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Gives an empty string until the script has written its file, so it can be called repeatedly
    // while waiting. Trimming removes the newline that echo adds.
    QString started() const
    {
        QFile file(m_bin.filePath(QStringLiteral("started.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    QTemporaryDir m_bin;
    QByteArray m_path;
};

TEST_P(SoundSettingsOpenerTest, StartsTheFirstOnPath)
{
    for (const QString &name : GetParam().installed)
        install(name);
    // The result only says that a program was launched. The script writes its line from another
    // process, hence the wait below.
    const bool opened = SystemPermissionStatus::openMicrophoneSettings();
    EXPECT_EQ(opened, !GetParam().started.isEmpty());
    if (opened)
        QTRY_COMPARE_WITH_TIMEOUT(started(), GetParam().started, 5000);
}

// The lists name the less preferred programs first, so a pass shows that the order of choice does
// not come from the order of installing. The last argument turns the case name into the test's
// suffix, as in Programs/SoundSettingsOpenerTest.StartsTheFirstOnPath/kde, so names must be unique
// and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Programs, SoundSettingsOpenerTest,
    ::testing::Values(OpenerCase{"none", {}, QString()},
                      OpenerCase{"pavucontrolOnly", {QStringLiteral("pavucontrol")}, QStringLiteral("pavucontrol")},
                      OpenerCase{"kde", {QStringLiteral("pavucontrol"), QStringLiteral("systemsettings")},
                                 QStringLiteral("systemsettings kcm_pulseaudio")},
                      OpenerCase{"gnomeFirst",
                                 {QStringLiteral("pavucontrol"), QStringLiteral("systemsettings"),
                                  QStringLiteral("gnome-control-center")},
                                 QStringLiteral("gnome-control-center sound")}),
    [](const ::testing::TestParamInfo<OpenerCase> &info) { return std::string(info.param.name); });

} // namespace vesk::permission_status_test

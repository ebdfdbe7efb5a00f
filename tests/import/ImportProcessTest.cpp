/*
 * Small shell scripts are run as outside programs, and the tests check what comes back: the exit
 * status, both output streams, the environment, and how the limits on time and stream size are
 * applied. The fixture writes a script into a temporary home, makes it executable and blocks until
 * the coroutine has finished, so a test reads like a plain call. Launch failure is tested without
 * the fixture's run(), on the blocking and the awaited form directly.
 */
#include "import/ImportProcess.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace import_process_test_suite {

using namespace vesk;
using namespace std::chrono_literals;

class ImportProcessTest : public ::testing::Test
{
protected:
    // A shell script the test writes: the stand-in for an outside program.
    QString program(const QString &name, const QByteArray &body)
    {
        const QString path = home.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        // Closed before it is run: this flushes the buffered script, and Linux refuses to execute
        // a file that is still open for writing.
        file.close();
        EXPECT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        return path;
    }
    ProcessResult run(const QString &path, const QStringList &arguments = {}, ProcessLimits limits = {})
    {
        return QCoro::waitFor(runProcess(path, arguments, limits));
    }
    test::TempHome home;
};

TEST_F(ImportProcessTest, TheProgramSeesOnlyPathAndHome)
{
    // Set in the test's own process, so a child that inherited the environment would print it as
    // an extra line.
    qputenv("VESK_SECRET_FOR_TEST", "must not pass");
    const ProcessResult result = run("/usr/bin/env");
    qunsetenv("VESK_SECRET_FOR_TEST");
    const QString home = QDir::homePath();
    EXPECT_EQ(result.exitCode, 0);
    QStringList lines = result.standardOutput.split('\n', Qt::SkipEmptyParts);
    // env promises no order, so the lines are sorted; HOME then comes before PATH.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"HOME=" + home, "PATH=" + importProcessSearchPath(home)}));
}

TEST_F(ImportProcessTest, AnExitStatusIsANormalResultAndArgumentsStayWhole)
{
    const ProcessResult three = run(program("three", "exit 3\n"));
    EXPECT_EQ(three.exitCode, 3);
    EXPECT_TRUE(three.standardOutput.isEmpty());
    EXPECT_TRUE(three.standardError.isEmpty());

    // The space, the semicolon and $HOME would be split or expanded if the arguments passed
    // through a shell. The count of 2 and the unchanged text show that they did not.
    const ProcessResult counted = run(program("count", "echo $#; echo \"$1\"\n"), {"one argument; $HOME", "two"});
    EXPECT_EQ(counted.standardOutput, "2\none argument; $HOME\n");
}

TEST_F(ImportProcessTest, TheProgramLeadsItsOwnProcessGroup)
{
    // Field 5 of /proc/<pid>/stat is the process group.
    const ProcessResult result = run(program("group", "echo $$ $(cut -d' ' -f5 /proc/$$/stat)\n"));
    const QStringList ids = result.standardOutput.trimmed().split(' ');
    ASSERT_EQ(ids.size(), 2) << result.standardOutput.toStdString();
    // The script prints its own pid, then its group id; the two are equal only for a group's
    // leader.
    EXPECT_EQ(ids[0], ids[1]);
}

TEST_F(ImportProcessTest, ASleeperIsStoppedAtTheLimitWithWhatItWrote)
{
    ProcessLimits limits;
    limits.timeLimit = 200ms;
    // exec turns the shell itself into the sleep, so no second process is left to outlive it or
    // hold the pipes open.
    const ProcessResult result = run(program("sleeper", "echo before\nexec sleep 60\n"), {}, limits);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "before\n");
}

TEST_F(ImportProcessTest, OneThatIgnoresTermIsKilledAfterTheGrace)
{
    ProcessLimits limits;
    limits.timeLimit = 200ms;
    limits.killGrace = 200ms;
    const ProcessResult result =
        run(program("stubborn", "trap '' TERM\necho started\nwhile true; do sleep 1; done\n"), {}, limits);
    // TERM at 200 ms is ignored, so KILL follows after another 200 ms. The exit code is then the
    // signal's number, 9.
    EXPECT_EQ(result.exitCode, 9);
    EXPECT_EQ(result.standardOutput, "started\n");
}

TEST_F(ImportProcessTest, MegabytesOfStderrBeforeStdoutComeBackWhole)
{
    // A pipe holds far less than 5,000,000 bytes. A reader that waited for the end of stdout first
    // would hang, because the script would be stuck writing stderr.
    const ProcessResult result =
        run(program("chatty", "head -c 5000000 /dev/zero | tr '\\000' e >&2\necho out\n"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError.size(), 5000000);
    EXPECT_EQ(result.standardOutput, "out\n");
}

TEST_F(ImportProcessTest, StreamsAreCappedAndInvalidUtf8IsEmpty)
{
    ProcessLimits limits;
    limits.streamCap = 1000;
    // The script writes 3,000,000 bytes against a cap of 1000 and must still reach its end, so
    // going over the cap may neither block nor kill it.
    const ProcessResult result =
        run(program("flood", "head -c 3000000 /dev/zero | tr '\\000' a\nprintf '\\377\\376' >&2\n"), {}, limits);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, QString(1000, 'a'));
    // The bytes 0xFF 0xFE can't occur in UTF-8; the whole stream reads as empty, not as
    // replacement characters.
    EXPECT_TRUE(result.standardError.isEmpty());
}

TEST_F(ImportProcessTest, AMissingExecutableThrowsTheLaunchError)
{
    const QString missing = home.path() + "/not-there";
    EXPECT_THROW((void)runProcessBlocking(missing, {}), ProcessLaunchError);
    // The awaited form throws it to its awaiter.
    bool threw = false;
    // The lambda is a temporary, so the coroutine takes parameters instead of captures: path is
    // copied into its frame, and caught refers to a local that outlives the wait.
    QCoro::waitFor([](QString path, bool &caught) -> QCoro::Task<void> {
        try {
            auto task = runProcess(path, {});
            (void)co_await task;
        } catch (const ProcessLaunchError &) {
            caught = true;
        }
    }(missing, threw));
    EXPECT_TRUE(threw);
}

} // namespace import_process_test_suite

// The local shell, file and listing operations, and the path sandbox, on
// real processes and real folders.
#include "QtPrinters.h"
#include "VeskAgent/LocalOperations.h"
#include "VeskAgent/PathSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <csignal>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk::agent;

namespace {

BashResult run(const QString &command, double timeout = 20.0, LocalBashOperations ops = LocalBashOperations())
{
    return QCoro::waitFor(ops.runCommand(command, QDir::tempPath(), timeout));
}

bool processGone(qint64 pid)
{
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return true;
    // A zombie waiting for its new parent counts as ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

TEST(LocalBashTest, ReturnsStreamsAndExitCode)
{
    const BashResult result = run(QStringLiteral("echo out; echo err >&2; exit 4"));
    EXPECT_EQ(result.stdoutText, QStringLiteral("out\n"));
    EXPECT_EQ(result.stderrText, QStringLiteral("err\n"));
    EXPECT_EQ(result.exitCode, 4);
}

// Operations whose time-out starts counting only once the script has
// created `readyFile`, so a slow shell start-up never races a short
// time-out.
LocalBashOperations startingWhenReady(const QString &readyFile)
{
    return LocalBashOperations({}, [readyFile](QTimer &timeout, std::chrono::milliseconds after) {
        auto *poll = new QTimer(&timeout);
        QObject::connect(poll, &QTimer::timeout, &timeout, [poll, &timeout, after, readyFile] {
            if (!QFileInfo::exists(readyFile))
                return;
            poll->stop();
            timeout.start(after);
        });
        poll->start(5);
    });
}

qint64 readPid(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

TEST(LocalBashTest, TimeoutEndsTheWholeProcessGroup)
{
    QTemporaryDir dir;
    const QString pidFile = dir.path() + QStringLiteral("/pid");
    const QString ready = dir.path() + QStringLiteral("/ready");
    const BashResult result =
        run(QStringLiteral("sleep 60 & echo $! > '%1'; : > '%2'; wait").arg(pidFile, ready), 0.3,
            startingWhenReady(ready));
    EXPECT_EQ(result.exitCode, 15);
    const qint64 child = readPid(pidFile);
    ASSERT_GT(child, 0);
    // The call returns only once the group is empty.
    EXPECT_TRUE(processGone(child)) << "background child survived";
    if (!processGone(child))
        ::kill(static_cast<pid_t>(child), SIGKILL);
}

TEST(LocalBashTest, TermIgnoringCommandIsKilledAfterTheGrace)
{
    QTemporaryDir dir;
    const QString ready = dir.path() + QStringLiteral("/ready");
    const BashResult result = run(QStringLiteral("trap '' TERM; : > '%1'; while :; do :; done").arg(ready), 0.2,
                                  startingWhenReady(ready));
    EXPECT_EQ(result.exitCode, SIGKILL);
}

TEST(LocalBashTest, TermIgnoringGrandchildIsKilledAfterTheShellDies)
{
    // The shell dies of the SIGTERM; the subshell ignores it and must still
    // get the SIGKILL after the grace period.
    QTemporaryDir dir;
    const QString pidFile = dir.path() + QStringLiteral("/pid");
    const QString ready = dir.path() + QStringLiteral("/ready");
    const BashResult result = run(QStringLiteral("(trap '' TERM; : > '%2'; while :; do :; done) & echo $! > '%1'; wait")
                                      .arg(pidFile, ready),
                                  0.2, startingWhenReady(ready));
    EXPECT_EQ(result.exitCode, 15);
    const qint64 grandchild = readPid(pidFile);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(processGone(grandchild)) << "the grandchild ignoring SIGTERM survived";
    if (!processGone(grandchild))
        ::kill(static_cast<pid_t>(grandchild), SIGKILL);
}

// A shell that exits at once, leaving a job in the background: the job
// ends with the call. `%1` is where the job's pid goes, `%2` a file a job
// may create once it is set up (the shell waits for it, where used).
struct BackgroundJobCase
{
    const char *name;
    const char *script;
};

class LocalBashBackgroundJobTest : public ::testing::TestWithParam<BackgroundJobCase>
{
};

TEST_P(LocalBashBackgroundJobTest, EndsWithTheCall)
{
    QTemporaryDir dir;
    const QString pidFile = dir.path() + QStringLiteral("/pid");
    const QString ready = dir.path() + QStringLiteral("/ready");
    const BashResult result =
        run(QString::fromLatin1(GetParam().script).replace(QStringLiteral("%1"), pidFile).replace(QStringLiteral("%2"), ready)
                + QStringLiteral("; echo left"),
            60.0);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutText, QStringLiteral("left\n"));
    const qint64 job = readPid(pidFile);
    ASSERT_GT(job, 0);
    EXPECT_TRUE(processGone(job)) << "the background job outlived the call";
    if (!processGone(job))
        ::kill(static_cast<pid_t>(job), SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, LocalBashBackgroundJobTest,
    ::testing::Values(
        BackgroundJobCase{"Busy", "yes > /dev/null & echo $! > '%1'"},
        BackgroundJobCase{"InASubshell", "(sleep 60 & echo $! > '%1'; wait) & while [ ! -s '%1' ]; do :; done"},
        BackgroundJobCase{"Nohup", "nohup sleep 60 > /dev/null 2>&1 & echo $! > '%1'"},
        BackgroundJobCase{"Disowned", "sleep 60 & echo $! > '%1'; disown"},
        BackgroundJobCase{"IgnoringTerm",
                          "(trap '' TERM; : > '%2'; while :; do :; done) & echo $! > '%1'; "
                          "while [ ! -e '%2' ]; do :; done"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LocalBashTest, BackgroundChildHoldingThePipeDoesNotHangTheCall)
{
    QTemporaryDir dir;
    const QString pidFile = dir.path() + QStringLiteral("/pid");
    // If the call waited for the pipe to close it would run into the
    // time-out and report 15.
    const BashResult result = run(QStringLiteral("sleep 60 & echo $! > '%1'; echo done").arg(pidFile), 20.0);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutText, QStringLiteral("done\n"));
    const qint64 child = readPid(pidFile);
    ASSERT_GT(child, 0);
    // It ends with the call now; a pid that is gone may belong to another
    // process soon, so only a survivor is killed.
    if (!processGone(child))
        ::kill(static_cast<pid_t>(child), SIGKILL);
}

TEST(LocalBashTest, LargeOutputArrivesWhole)
{
    const BashResult result = run(QStringLiteral("head -c 700000 /dev/zero | tr '\\0' a; exit 2"));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.stdoutText.size(), 700000);
}

TEST(LocalBashTest, OutputIsCappedInBytesWithoutBreakingUtf8)
{
    // "a" then two-byte characters: the cap falls inside one of them.
    const BashResult result =
        run(QStringLiteral("printf a; yes é | tr -d '\\n' | head -c 6000000; echo; echo tail >&2"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.stdoutText.isEmpty());
    EXPECT_LE(result.stdoutText.toUtf8().size(), LocalBashOperations::MaxStreamBytes);
    EXPECT_GE(result.stdoutText.toUtf8().size(), LocalBashOperations::MaxStreamBytes - 3);
    EXPECT_EQ(result.stderrText, QStringLiteral("tail\n"));
}

TEST(LocalBashTest, InvalidUtf8StreamBecomesEmpty)
{
    const BashResult result = run(QStringLiteral("printf ok; printf '\\377\\376' >&2"));
    EXPECT_EQ(result.stdoutText, QStringLiteral("ok"));
    EXPECT_EQ(result.stderrText, QString());
}

TEST(LocalBashTest, EnvironmentHoldsNoKeysOrTokens)
{
    const char *secrets[] = {"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "GEMINI_API_KEY", "BRAVE_API_KEY",
                             "TAVILY_API_KEY",    "GITHUB_TOKEN",   "HF_TOKEN",       "SERVICE_SECRET",
                             "CUSTOM_CREDENTIAL", "SECRET_KEY",     "GH_PAT",         "OPENAI_KEY"};
    for (const char *name : secrets)
        qputenv(name, "sekrit-value");
    qputenv("DATABASE_URL", "postgres://app:sekrit-value@127.0.0.1/app");
    qputenv("VESK_HARMLESS", "visible");
    const BashResult result = run(QStringLiteral("env"), 20.0, LocalBashOperations({QStringLiteral("CUSTOM_CREDENTIAL")}));
    for (const char *name : secrets)
        qunsetenv(name);
    qunsetenv("DATABASE_URL");
    qunsetenv("VESK_HARMLESS");

    EXPECT_FALSE(result.stdoutText.contains(QStringLiteral("sekrit-value"))) << result.stdoutText.toStdString();
    EXPECT_TRUE(result.stdoutText.contains(QStringLiteral("VESK_HARMLESS=visible")));
    EXPECT_TRUE(result.stdoutText.contains(QStringLiteral("PATH=")));
}

TEST(LocalBashTest, CommandRunsInItsOwnProcessGroup)
{
    const BashResult result = run(QStringLiteral("ps -o pgid= -p $$; echo $$"));
    const QStringList lines = result.stdoutText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].trimmed(), lines[1].trimmed());
}

TEST(LocalBashTest, OddTimeoutsDoNotEndTheProgram)
{
    EXPECT_EQ(run(QStringLiteral("echo x"), std::numeric_limits<double>::infinity()).exitCode, 0);
    EXPECT_EQ(run(QStringLiteral("echo x"), std::numeric_limits<double>::quiet_NaN()).exitCode, 0);
    EXPECT_EQ(run(QStringLiteral("sleep 30"), -5.0).exitCode, 15);
}

// A tool command runs as the application's own user, so only the
// application's being non-dumpable keeps the command from reading the
// application's environment, keys included, in /proc. Root reads it
// anyway, so under root the probe standing in for the application runs as
// "nobody". The unprotected row shows the probe can see the leak at all.
struct ProtectionCase
{
    const char *name;
    bool protect;
    bool readable;
};

class ProcessProtectionTest : public ::testing::TestWithParam<ProtectionCase>
{
};

TEST_P(ProcessProtectionTest, DecidesWhetherAToolCommandReadsTheApplicationsEnvironment)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sekrit-probe-key"));
    probe.setProcessEnvironment(environment);
    probe.setWorkingDirectory(QStringLiteral("/"));
    if (::geteuid() == 0) {
        probe.setChildProcessModifier([] {
            constexpr uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(124);
        });
    }
    QStringList arguments;
    if (!GetParam().protect)
        arguments << QStringLiteral("--dumpable");
    probe.start(QStringLiteral(VESK_NON_DUMPABLE_PROBE), arguments);
    ASSERT_TRUE(probe.waitForFinished(60000)) << probe.errorString().toStdString();
    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    ASSERT_NE(probe.exitCode(), 124) << "could not change to an unprivileged user";
    ASSERT_NE(probe.exitCode(), 125) << "could not make the probe non-dumpable";
    EXPECT_EQ(output.contains(QStringLiteral("sekrit-probe-key")), GetParam().readable) << output.toStdString();
    EXPECT_EQ(probe.exitCode() == 0, GetParam().readable) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Probes, ProcessProtectionTest,
                         ::testing::Values(ProtectionCase{"Unprotected", false, true},
                                           ProtectionCase{"NonDumpable", true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LocalFileOperationsTest, WriteCreatesFoldersAndReadChecksUtf8)
{
    QTemporaryDir dir;
    LocalFileOperations files;
    const QString path = dir.path() + QStringLiteral("/a/b/c.txt");
    files.writeFile(QStringLiteral("héllo"), path);
    EXPECT_EQ(files.readFile(path), QStringLiteral("héllo"));
    EXPECT_TRUE(files.fileExists(path));
    EXPECT_TRUE(files.fileExists(dir.path() + QStringLiteral("/a")));
    EXPECT_FALSE(files.fileExists(dir.path() + QStringLiteral("/nope")));

    QFile latin(dir.path() + QStringLiteral("/latin.txt"));
    ASSERT_TRUE(latin.open(QIODevice::WriteOnly));
    latin.write("caf\xe9");
    latin.close();
    EXPECT_THROW((void)files.readFile(latin.fileName()), OperationError);
    EXPECT_THROW((void)files.readFile(dir.path() + QStringLiteral("/missing")), OperationError);

    // Devices and pipes would never end; they are refused, not read.
    EXPECT_THROW((void)files.readFile(QStringLiteral("/dev/zero")), OperationError);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path() + QStringLiteral("/fifo")).constData(), 0600), 0);
    EXPECT_THROW((void)files.readFile(dir.path() + QStringLiteral("/fifo")), OperationError);

    files.createDirectory(dir.path() + QStringLiteral("/x/y"));
    files.createDirectory(dir.path() + QStringLiteral("/x/y"));
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/x/y")).isDir());
}

TEST(LocalLsOperationsTest, SortsLikeAFileBrowser)
{
    QTemporaryDir dir;
    for (const char *name : {"file10", "file9", "File1", ".hidden"}) {
        QFile file(dir.path() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("abc");
    }
    QDir().mkpath(dir.path() + QStringLiteral("/sub"));
    const auto entries = LocalLsOperations().listDirectory(dir.path());
    QStringList names;
    for (const auto &entry : entries)
        names << entry.name;
    EXPECT_EQ(names, QStringList({".hidden", "File1", "file9", "file10", "sub"}));
    EXPECT_EQ(entries[1].size, 3u);
    EXPECT_TRUE(entries[4].isDirectory);
    EXPECT_FALSE(entries[4].size);
    EXPECT_THROW((void)LocalLsOperations().listDirectory(dir.path() + QStringLiteral("/file9")), OperationError);
    EXPECT_THROW((void)LocalLsOperations().listDirectory(dir.path() + QStringLiteral("/none")), OperationError);
}

// ---- sandbox --------------------------------------------------------------

struct LexicalCase
{
    const char *name;
    QString path;
    QStringList allowed;
    std::optional<QString> expected;
};

class SandboxLexicalTest : public ::testing::TestWithParam<LexicalCase>
{
};

TEST_P(SandboxLexicalTest, Validates)
{
    EXPECT_EQ(PathSandbox::validate(GetParam().path, GetParam().allowed), GetParam().expected);
}

const QStringList Project{QStringLiteral("/a/project")};

INSTANTIATE_TEST_SUITE_P(
    Paths, SandboxLexicalTest,
    ::testing::Values(
        LexicalCase{"TheFolderItself", "/a/project", Project, QStringLiteral("/a/project")},
        LexicalCase{"Inside", "/a/project/x/y.txt", Project, QStringLiteral("/a/project/x/y.txt")},
        LexicalCase{"SiblingWithTheSamePrefix", "/a/project2/x", Project, std::nullopt},
        LexicalCase{"ClimbsOut", "/a/project/../secret.txt", Project, std::nullopt},
        LexicalCase{"ClimbsOutAndBack", "/a/project/../project/./x", Project, QStringLiteral("/a/project/x")},
        LexicalCase{"ClimbsAboveTheRoot", "/../../a/project/x", Project, QStringLiteral("/a/project/x")},
        LexicalCase{"TrailingSlash", "/a/project/x/", {QStringLiteral("/a/project/")}, QStringLiteral("/a/project/x")},
        LexicalCase{"EmptyListAllowsAll", "/etc/../etc/passwd", {}, QStringLiteral("/etc/passwd")},
        LexicalCase{"RootAllowsAll", "/anything/here", {QStringLiteral("/")}, QStringLiteral("/anything/here")},
        LexicalCase{"SecondFolder", "/b/x", {QStringLiteral("/a"), QStringLiteral("/b")}, QStringLiteral("/b/x")},
        LexicalCase{"NulIsRefused", QStringLiteral("/a/project/x") + QChar(u'\0') + QStringLiteral("/../../etc"), Project, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

class SandboxLinkTest : public ::testing::Test
{
protected:
    SandboxLinkTest()
    {
        allowed = dir.path() + QStringLiteral("/allowed");
        outside = dir.path() + QStringLiteral("/outside");
        QDir().mkpath(allowed + QStringLiteral("/inner"));
        QDir().mkpath(outside);
        QFile::link(outside, allowed + QStringLiteral("/escape"));
        QFile::link(allowed + QStringLiteral("/inner"), allowed + QStringLiteral("/shortcut"));
        QFile::link(outside + QStringLiteral("/not-yet.txt"), allowed + QStringLiteral("/dangling"));
        QFile::link(allowed + QStringLiteral("/loop-b"), allowed + QStringLiteral("/loop-a"));
        QFile::link(allowed + QStringLiteral("/loop-a"), allowed + QStringLiteral("/loop-b"));
        QFile::link(allowed, dir.path() + QStringLiteral("/alias"));
    }

    std::optional<QString> check(const QString &path) { return PathSandbox::validate(path, {allowed}); }

    QTemporaryDir dir;
    QString allowed;
    QString outside;
};

TEST_F(SandboxLinkTest, LinkLeadingOutsideIsRefused)
{
    EXPECT_FALSE(check(allowed + QStringLiteral("/escape/file.txt")));
    EXPECT_FALSE(check(allowed + QStringLiteral("/escape")));
}

TEST_F(SandboxLinkTest, DanglingLinkIsJudgedByItsTarget)
{
    EXPECT_FALSE(check(allowed + QStringLiteral("/dangling")));
}

TEST_F(SandboxLinkTest, LinkLoopIsRefused)
{
    EXPECT_FALSE(check(allowed + QStringLiteral("/loop-a/x")));
}

TEST_F(SandboxLinkTest, LinksThatStayInsideAreFine)
{
    const QString canonical = QFileInfo(allowed).canonicalFilePath();
    EXPECT_EQ(check(allowed + QStringLiteral("/shortcut/new.txt")), canonical + QStringLiteral("/inner/new.txt"));
    EXPECT_EQ(check(dir.path() + QStringLiteral("/alias/inner")), canonical + QStringLiteral("/inner"));
    // The allowed folder may itself be given through a link.
    EXPECT_TRUE(PathSandbox::validate(allowed + QStringLiteral("/inner"), {dir.path() + QStringLiteral("/alias")}));
}

TEST_F(SandboxLinkTest, VeryLongPathDoesNotCrash)
{
    const QString longPath = allowed + QLatin1Char('/') + QString(100000, QLatin1Char('a'));
    EXPECT_TRUE(check(longPath));
    const QString deep = allowed + QString(5000, QLatin1Char('/')) + QStringLiteral("x/..");
    EXPECT_TRUE(check(deep));
}

TEST(PathSandboxResolveTest, RelativePathsJoinTheWorkingFolder)
{
    EXPECT_EQ(PathSandbox::resolve(QStringLiteral("/abs/./x"), QStringLiteral("/w")), QStringLiteral("/abs/./x"));
    EXPECT_EQ(PathSandbox::resolve(QStringLiteral("a/../b"), QStringLiteral("/w/d")), QStringLiteral("/w/d/b"));
    EXPECT_EQ(PathSandbox::resolve(QStringLiteral("../../../x"), QStringLiteral("/w/d")), QStringLiteral("/x"));
}

} // namespace

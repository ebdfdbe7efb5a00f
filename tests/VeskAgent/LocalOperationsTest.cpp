// The local shell, file and listing operations, and the path sandbox, on
// real processes and real folders.
#include "QtPrinters.h"
#include "VeskAgent/LocalOperations.h"
#include "VeskAgent/PathSandbox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>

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

TEST(LocalBashTest, TimeoutEndsTheWholeProcessGroup)
{
    QTemporaryDir dir;
    const QString pidFile = dir.path() + QStringLiteral("/pid");
    const BashResult result =
        run(QStringLiteral("sleep 60 & echo $! > '%1'; wait").arg(pidFile), 0.3);
    EXPECT_EQ(result.exitCode, 15);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 child = file.readAll().trimmed().toLongLong();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(QTest::qWaitFor([child] { return processGone(child); }, 10000)) << "background child survived";
}

TEST(LocalBashTest, TermIgnoringCommandIsKilledAfterTheGrace)
{
    const BashResult result = run(QStringLiteral("trap '' TERM; while :; do :; done"), 0.2);
    EXPECT_EQ(result.exitCode, SIGKILL);
}

TEST(LocalBashTest, BackgroundChildHoldingThePipeDoesNotHangTheCall)
{
    QTemporaryDir dir;
    const QString pidFile = dir.path() + QStringLiteral("/pid");
    // If the call waited for the pipe to close it would run into the
    // time-out and report 15.
    const BashResult result = run(QStringLiteral("sleep 60 & echo $! > '%1'; echo done").arg(pidFile), 20.0);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutText, QStringLiteral("done\n"));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ::kill(static_cast<pid_t>(file.readAll().trimmed().toLongLong()), SIGKILL);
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
                             "CUSTOM_CREDENTIAL"};
    for (const char *name : secrets)
        qputenv(name, "sekrit-value");
    qputenv("VESK_HARMLESS", "visible");
    const BashResult result = run(QStringLiteral("env"), 20.0, LocalBashOperations({QStringLiteral("CUSTOM_CREDENTIAL")}));
    for (const char *name : secrets)
        qunsetenv(name);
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

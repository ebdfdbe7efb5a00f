// Installing vesk: every alert with a fake runner, the pkexec command with
// paths that a shell would misread, the link made for this user over real
// files, and the privileged script run by a real shell.
#include "app/CommandLineToolInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vesk {
namespace tool_installer_test {

class FakeRunner final : public CommandRunner
{
public:
    void run(const QString &program, const QStringList &arguments, QObject *context,
             std::function<void(const CommandRunResult &)> done) override
    {
        programs << program;
        argumentLists << arguments;
        QMetaObject::invokeMethod(context, [done, result = this->result] { done(result); }, Qt::QueuedConnection);
    }
    QStringList programs;
    QList<QStringList> argumentLists;
    CommandRunResult result{true, 0, {}};
};

class ToolInstallerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        locations.programPath = writeProgram(QStringLiteral("app/vesk"));
        locations.systemFolder = dir.filePath(QStringLiteral("usr-local-bin"));
        locations.userFolder = dir.filePath(QStringLiteral("home/.local/bin"));
        locations.pathVariable = QStringLiteral("/usr/bin:") + locations.userFolder;
    }
    QString writeProgram(const QString &relative)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        return path;
    }
    // Runs the flow, answering the confirmation with `choice`; the alerts
    // shown, the confirmation included.
    QList<ShellAlert> install(int choice)
    {
        QList<ShellAlert> shown;
        CommandLineToolInstaller installer(locations, runner, [&shown, choice](const ShellAlert &alert) {
            shown << alert;
            return alert.buttons.size() > 1 ? choice : 0;
        });
        QSignalSpy finished(&installer, &CommandLineToolInstaller::finished);
        installer.run();
        EXPECT_TRUE(finished.count() > 0 || finished.wait(5000));
        return shown;
    }

    QTemporaryDir dir;
    ToolInstallLocations locations;
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
};

TEST_F(ToolInstallerTest, AMissingProgramIsNamedByItsFullPath)
{
    locations.programPath = dir.filePath(QStringLiteral("nowhere/vesk"));
    const QList<ShellAlert> shown = install(0);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QStringLiteral("CLI Binary Not Found"));
    EXPECT_EQ(shown[0].informativeText,
              QStringLiteral("The vesk command-line tool was not found at:\n") + locations.programPath);
    EXPECT_EQ(shown[0].style, AlertStyle::critical);
    EXPECT_TRUE(runner->programs.isEmpty());
}

TEST_F(ToolInstallerTest, EitherLinkAlreadyNamingTheProgramIsAlreadyInstalled)
{
    for (const QString &folder : {locations.systemFolder, locations.userFolder}) {
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::link(locations.programPath, folder + QStringLiteral("/vesk")));
        const QList<ShellAlert> shown = install(0);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].title, QStringLiteral("Already Installed"));
        EXPECT_EQ(shown[0].informativeText,
                  QStringLiteral("The vesk command-line tool is already installed at ") + folder +
                      QStringLiteral("/vesk."));
        QFile::remove(folder + QStringLiteral("/vesk"));
    }
    EXPECT_TRUE(runner->programs.isEmpty()) << "no password is asked";
}

TEST_F(ToolInstallerTest, ALinkToAnotherCopyAsksAgain)
{
    QDir().mkpath(locations.systemFolder);
    ASSERT_TRUE(QFile::link(writeProgram(QStringLiteral("old/vesk")), locations.systemLink()));
    const QList<ShellAlert> shown = install(2);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QStringLiteral("Install Command Line Tools"));
    EXPECT_EQ(shown[0].buttons,
              (QStringList{"Install", "Install for This User", "Cancel"}));
    EXPECT_TRUE(runner->programs.isEmpty()) << "Cancel ends it silently";
}

TEST_F(ToolInstallerTest, TheConfirmationNamesTheProgramAndSaysWhenTheUserFolderIsNotOnPath)
{
    CommandLineToolInstaller onPath(locations, runner, {});
    const QString text = onPath.confirmationAlert().informativeText;
    EXPECT_TRUE(text.startsWith(QStringLiteral("This will create a symlink at ") + locations.systemLink() +
                                QStringLiteral(" pointing to the vesk program installed with Vesklore.\n\n"
                                               "Administrator privileges are required.")));
    EXPECT_TRUE(text.contains(locations.userLink()));
    EXPECT_FALSE(text.contains(QStringLiteral("is not on your PATH")));
    locations.pathVariable = QStringLiteral("/usr/bin:/bin");
    CommandLineToolInstaller offPath(locations, runner, {});
    EXPECT_TRUE(offPath.confirmationAlert().informativeText.endsWith(locations.userFolder +
                                                                     QStringLiteral(" is not on your PATH.")));
}

TEST(ToolInstallerCommand, TheSystemScriptIsFixedTextAndThePathItsArgument)
{
    const QStringList nasty{
        QStringLiteral("/opt/Vesk'lore/vesk"),
        QStringLiteral("/opt/\"quoted\"/vesk"),
        QStringLiteral("/opt/back\\slash/vesk"),
        QStringLiteral("/opt/new\nline/vesk"),
        QStringLiteral("/opt/$(touch /tmp/pwned)/vesk"),
    };
    for (const QString &program : nasty) {
        const QStringList args =
            CommandLineToolInstaller::privilegedArguments(program, QStringLiteral("/usr/local/bin"));
        EXPECT_EQ(args, (QStringList{"/bin/sh", "-c",
                                     "mkdir -p /usr/local/bin && ln -sfT \"$1\" /usr/local/bin/vesk", "sh", program}));
    }
}

struct RunCase
{
    const char *name;
    CommandRunResult result;
    const char *title;
    const char *text; // empty: not checked
};

class ToolInstallerRun : public ToolInstallerTest, public testing::WithParamInterface<RunCase>
{
};

TEST_P(ToolInstallerRun, EachEndOfThePrivilegedStepHasItsAlert)
{
    runner->result = GetParam().result;
    const QList<ShellAlert> shown = install(0);
    ASSERT_EQ(runner->programs, QStringList{"pkexec"});
    EXPECT_EQ(runner->argumentLists.at(0).last(), locations.programPath);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].title, QString::fromUtf8(GetParam().title));
    if (*GetParam().text)
        EXPECT_EQ(shown[1].informativeText, QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Results, ToolInstallerRun,
    testing::Values(RunCase{"pkexecMissing", {false, -1, "execvp: No such file or directory"}, "Installation Failed",
                            "execvp: No such file or directory"},
                    RunCase{"cancelled", {true, 126, "Error executing command as another user: Request dismissed\n"},
                            "Installation Failed", "Error executing command as another user: Request dismissed"},
                    RunCase{"failedSilently", {true, 1, ""}, "Installation Failed", "Unknown error"},
                    RunCase{"startedNothing", {false, -1, ""}, "Installation Failed", "Unknown error"},
                    RunCase{"done", {true, 0, ""}, "Installation Successful", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ToolInstallerTest, TheSuccessAlertNamesTheSystemLink)
{
    const QList<ShellAlert> shown = install(0);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].informativeText, QStringLiteral("The vesk command-line tool has been installed at ") +
                                            locations.systemLink() +
                                            QStringLiteral(".\n\nYou can now use 'vesk' from your terminal."));
}

TEST_F(ToolInstallerTest, ForThisUserTheLinkIsMadeAndAPlainFileThereReplaced)
{
    QDir().mkpath(locations.userFolder);
    QFile plain(locations.userLink());
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("old");
    plain.close();
    const QList<ShellAlert> shown = install(1);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].title, QStringLiteral("Installation Successful"));
    EXPECT_EQ(CommandLineToolInstaller::readLink(locations.userLink()), locations.programPath);
    EXPECT_TRUE(runner->programs.isEmpty()) << "no password for this user's folder";
    EXPECT_EQ(QDir(locations.userFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"vesk"})
        << "no staging link is left behind";
    // Installing again finds it.
    const QList<ShellAlert> again = install(1);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].title, QStringLiteral("Already Installed"));
}

TEST_F(ToolInstallerTest, ForThisUserOffPathTheSuccessSaysToAddTheFolder)
{
    locations.pathVariable = QStringLiteral("/usr/bin");
    const QList<ShellAlert> shown = install(1);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].informativeText.endsWith(locations.userFolder +
                                                  QStringLiteral(" is not on your PATH: add it to use 'vesk' from "
                                                                 "your terminal.")));
}

TEST_F(ToolInstallerTest, ForThisUserAFolderAtTheLinkOrAFileForTheFolderFails)
{
    QDir().mkpath(locations.userLink() + QStringLiteral("/inside"));
    QList<ShellAlert> shown = install(1);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].title, QStringLiteral("Installation Failed"));
    EXPECT_EQ(shown[1].informativeText, QStringLiteral("There is a folder at ") + locations.userLink() + u'.');
    EXPECT_TRUE(QFileInfo(locations.userLink() + QStringLiteral("/inside")).isDir()) << "the folder is kept";

    locations.userFolder = dir.filePath(QStringLiteral("plain-file-bin"));
    QFile file(locations.userFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    shown = install(1);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].title, QStringLiteral("Installation Failed"));
    EXPECT_EQ(shown[1].informativeText, locations.userFolder + QStringLiteral(" is not a folder."));
    EXPECT_TRUE(QFileInfo(locations.userFolder).isFile());
}

TEST(ToolInstallerCommand, AShellRunningTheScriptLinksTheExactPathAndRunsNothingInIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("pwned"));
    const QString program = dir.filePath(QStringLiteral("a'b\"c\\d\ne $(touch ") + marker + QStringLiteral(") `touch ") +
                                         marker + QStringLiteral("`/vesk"));
    const QString folder = dir.filePath(QStringLiteral("bin with space"));
    // A plain file where the link goes is replaced by the link.
    QDir().mkpath(folder);
    QFile plain(folder + QStringLiteral("/vesk"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("old program");
    plain.close();
    const QStringList args = CommandLineToolInstaller::privilegedArguments(program, folder);
    // What pkexec would run, run here without it.
    QProcess shell;
    shell.start(args.first(), args.mid(1));
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().constData();
    EXPECT_EQ(CommandLineToolInstaller::readLink(folder + QStringLiteral("/vesk")), program);
    EXPECT_FALSE(QFileInfo::exists(marker));

    // A folder the script was not given is made with its parents.
    const QString fresh = dir.filePath(QStringLiteral("new/usr/local/bin"));
    const QStringList again = CommandLineToolInstaller::privilegedArguments(program, fresh);
    shell.start(again.first(), again.mid(1));
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(CommandLineToolInstaller::readLink(fresh + QStringLiteral("/vesk")), program);
}

TEST(ToolInstallerCommand, ReadLinkGivesTheLinksOwnTextOrNone)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("l"));
    ASSERT_TRUE(QFile::link(QStringLiteral("relative/target"), link));
    EXPECT_EQ(CommandLineToolInstaller::readLink(link), QStringLiteral("relative/target"));
    EXPECT_FALSE(CommandLineToolInstaller::readLink(dir.filePath(QStringLiteral("missing"))));
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(CommandLineToolInstaller::readLink(plain.fileName()));
}

} // namespace tool_installer_test
} // namespace vesk

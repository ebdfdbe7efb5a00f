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

#include <functional>
#include <memory>
#include <tuple>

namespace vesk {
namespace tool_installer_test {

// Records each command and reports `result` without starting a process, so the tests can play
// through the password step and read afterwards what would have been run.
class FakeRunner final : public CommandRunner
{
public:
    void run(const QString &program, const QStringList &arguments, QObject *context,
             std::function<void(const CommandRunResult &)> done) override
    {
        programs << program;
        argumentLists << arguments;
        // Queued, so `done` runs from the event loop after run() has returned, and is dropped if
        // `context` is destroyed first. The result is copied at the time of the call, so a test
        // must set it before installing.
        QMetaObject::invokeMethod(context, [done, result = this->result] { done(result); }, Qt::QueuedConnection);
    }
    // The two lists grow together: the same index in both belongs to the same call.
    QStringList programs;
    QList<QStringList> argumentLists;
    // By default the command started and ended with code 0, which leads to the success alert.
    CommandRunResult result{true, 0, {}};
};

// Places the program and both target folders under a temporary directory, so real links and files
// can be made without touching the system's. Tests change `locations` before calling install(),
// which builds a new installer each time.
class ToolInstallerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        locations.programPath = writeProgram(QStringLiteral("app/vesk"));
        locations.systemFolder = dir.filePath(QStringLiteral("usr-local-bin"));
        locations.userFolder = dir.filePath(QStringLiteral("home/.local/bin"));
        // The user folder is on the path by default; tests of the PATH advice replace this value.
        locations.pathVariable = QStringLiteral("/usr/bin:") + locations.userFolder;
    }
    QString writeProgram(const QString &relative)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Known content, so that a test can read the file back and see that it was not replaced.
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
            // An alert with several buttons is taken to be the confirmation and gets `choice`: 0
            // installs system-wide, 1 for this user, 2 cancels. Alerts with a single button are
            // answered with 0.
            return alert.buttons.size() > 1 ? choice : 0;
        });
        // The spy must exist before run(), because some ends may be signalled before run()
        // returns. The count is checked first for that reason: wait() looks only for a further
        // signal and would time out.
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
    // The one alert expected below means that the flow ended before the confirmation, so the
    // choice passed here is not used.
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
        // Removes the link, not the program it points to. The second pass then has the user link
        // alone to find.
        QFile::remove(folder + QStringLiteral("/vesk"));
    }
    EXPECT_TRUE(runner->programs.isEmpty()) << "no password is asked";
}

TEST_F(ToolInstallerTest, ALinkToAnotherCopyAsksAgain)
{
    QDir().mkpath(locations.systemFolder);
    // The other copy's file is also called vesk. Unlike the link to /bin/true in kInPlaceRows,
    // this one leads to the normal question instead of a refusal.
    ASSERT_TRUE(QFile::link(writeProgram(QStringLiteral("old/vesk")), locations.systemLink()));
    const QList<ShellAlert> shown = install(2);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QStringLiteral("Install Command Line Tools"));
    // The order matters as much as the wording, since the answers passed to install() are
    // positions in this list.
    EXPECT_EQ(shown[0].buttons,
              (QStringList{"Install", "Install for This User", "Cancel"}));
    EXPECT_TRUE(runner->programs.isEmpty()) << "Cancel ends it silently";
}

TEST_F(ToolInstallerTest, TheConfirmationNamesTheProgramAndSaysWhenTheUserFolderIsNotOnPath)
{
    // The alert callback can be left empty because just confirmationAlert() is called and run() is
    // not.
    CommandLineToolInstaller onPath(locations, runner, {});
    const QString text = onPath.confirmationAlert().informativeText;
    EXPECT_TRUE(text.startsWith(QStringLiteral("This will create a symlink at ") + locations.systemLink() +
                                QStringLiteral(" pointing to the vesk program installed with Vesklore.\n\n"
                                               "Administrator privileges are required.")));
    EXPECT_TRUE(text.contains(locations.userLink()));
    EXPECT_FALSE(text.contains(QStringLiteral("is not on your PATH")));
    // The path is changed before a second installer is built, so the new value is the one it is
    // given.
    locations.pathVariable = QStringLiteral("/usr/bin:/bin");
    CommandLineToolInstaller offPath(locations, runner, {});
    EXPECT_TRUE(offPath.confirmationAlert().informativeText.endsWith(locations.userFolder +
                                                                     QStringLiteral(" is not on your PATH.")));
}

TEST(ToolInstallerCommand, TheSystemScriptIsFixedTextAndThePathItsArgument)
{
    // Each path holds something that would end a quotation, start an escape or run a command if it
    // were pasted into the script's text.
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
        // After -c, "sh" becomes $0 and the program becomes $1, which the shell expands inside
        // quotes without parsing it again. A missing or dangling link passes the -e test, a link
        // to an existing file passes -L, and a plain file fails both and ends with 3. The T in
        // -sfT keeps ln from making the link inside a folder that an old link points to.
        EXPECT_EQ(args, (QStringList{"/bin/sh", "-c",
                                     "mkdir -p /usr/local/bin && { [ ! -e /usr/local/bin/vesk ] || [ -L /usr/local/bin/vesk ] "
                                     "|| { echo 'A file that is not a link is in the way; it was left as it is.' >&2; "
                                     "exit 3; }; } && ln -sfT \"$1\" /usr/local/bin/vesk",
                                     "sh", program}));
    }
}

struct RunCase
{
    const char *name;
    CommandRunResult result;
    const char *title;
    const char *text; // empty: not checked
};

// Combines the temporary folders of ToolInstallerTest with a result for the runner, so each row
// goes through the whole flow.
class ToolInstallerRun : public ToolInstallerTest, public testing::WithParamInterface<RunCase>
{
};

TEST_P(ToolInstallerRun, EachEndOfThePrivilegedStepHasItsAlert)
{
    runner->result = GetParam().result;
    const QList<ShellAlert> shown = install(0);
    ASSERT_EQ(runner->programs, QStringList{"pkexec"});
    // The path goes last, where the script reads it as $1.
    EXPECT_EQ(runner->argumentLists.at(0).last(), locations.programPath);
    // The confirmation comes first and the result of the command second.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].title, QString::fromUtf8(GetParam().title));
    // Tests the first character, so a row with an empty text skips the comparison.
    if (*GetParam().text)
        EXPECT_EQ(shown[1].informativeText, QString::fromUtf8(GetParam().text));
}

// The "cancelled" row shows that the error's trailing newline is trimmed before display, and the
// two rows with an empty error that "Unknown error" takes its place.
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

// Checks the full success text, which depends on the temporary folder and so cannot stand in the
// table above, where the "done" row leaves it unchecked.
TEST_F(ToolInstallerTest, TheSuccessAlertNamesTheSystemLink)
{
    const QList<ShellAlert> shown = install(0);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].informativeText, QStringLiteral("The vesk command-line tool has been installed at ") +
                                            locations.systemLink() +
                                            QStringLiteral(".\n\nYou can now use 'vesk' from your terminal."));
}

TEST_F(ToolInstallerTest, ForThisUserTheLinkIsMadeAndAnOldLinkOfOursReplaced)
{
    QDir().mkpath(locations.userFolder);
    // The target does not exist, so the link dangles. QFileInfo::exists() follows links and would
    // report nothing here, yet the link still has to be found and replaced.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("moved-away/vesk")), locations.userLink()));
    const QList<ShellAlert> shown = install(1);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].title, QStringLiteral("Installation Successful"));
    EXPECT_EQ(CommandLineToolInstaller::readLink(locations.userLink()), locations.programPath);
    EXPECT_TRUE(runner->programs.isEmpty()) << "no password for this user's folder";
    // Hidden entries are included so that a leftover with a leading dot would be seen as well.
    EXPECT_EQ(QDir(locations.userFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"vesk"})
        << "no staging link is left behind";
    // Installing again finds it.
    const QList<ShellAlert> again = install(1);
    // A single alert now, because the link made above is recognised before any question is asked.
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].title, QStringLiteral("Already Installed"));
}

// What is already at the link's place, for either choice: only nothing or
// a link of ours gives way.
struct InPlaceRow
{
    const char *name;
    // Puts something at `link`; the program's path is given.
    std::function<void(const QString &link, const QString &program, QTemporaryDir &dir)> arrange;
    const char *title;
    const char *textEnd; // how the last alert's text ends
    bool keptAsItWas;    // the thing there is unchanged afterwards
};

void PrintTo(const InPlaceRow &row, std::ostream *os) { *os << row.name; }

// Pairs each thing in the way with each kind of install, so both routes are held to the same rule.
class ToolInstallerInPlace : public ToolInstallerTest, public testing::WithParamInterface<std::tuple<InPlaceRow, int>>
{
};

TEST_P(ToolInstallerInPlace, NothingButALinkOfOursIsReplaced)
{
    const auto &[row, choice] = GetParam();
    // Picks the folder that the choice would write to, so the obstacle lies where this install
    // puts its link.
    const QString folder = choice == 1 ? locations.userFolder : locations.systemFolder;
    const QString link = folder + QStringLiteral("/vesk");
    QDir().mkpath(folder);
    if (row.arrange)
        row.arrange(link, locations.programPath, dir);
    const QFileInfo before(link);
    const QByteArray contentBefore = [&] {
        QFile f(link);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // For a plain file this is empty, and the comparison after the install then requires that the
    // file has not become a link.
    const std::optional<QString> targetBefore = CommandLineToolInstaller::readLink(link);
    const QList<ShellAlert> shown = install(choice);
    ASSERT_FALSE(shown.isEmpty());
    // Looks at the last alert and leaves their number open, so a refusal may come before or after
    // the confirmation.
    EXPECT_EQ(shown.last().title, QString::fromUtf8(row.title));
    EXPECT_TRUE(shown.last().informativeText.endsWith(QString::fromUtf8(row.textEnd)))
        << shown.last().informativeText.toStdString();
    if (row.keptAsItWas) {
        EXPECT_EQ(QFileInfo(link).isSymLink(), before.isSymLink());
        EXPECT_EQ(CommandLineToolInstaller::readLink(link), targetBefore);
        QFile f(link);
        // Content is compared for plain files only; opening a link would read the file it points
        // to, while the link itself is covered by its target above.
        if (!before.isSymLink() && f.open(QIODevice::ReadOnly))
            EXPECT_EQ(f.readAll(), contentBefore);
        EXPECT_TRUE(runner->programs.isEmpty()) << "no password is asked for an install that cannot be done";
    }
}

const InPlaceRow kInPlaceRows[] = {
    {"AForeignFile",
     [](const QString &link, const QString &, QTemporaryDir &) {
         QFile f(link);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("someone else's program");
     },
     "Installation Failed", " is a file that is not a link to Vesklore's vesk; it was left as it is.", true},
    {"AForeignLink",
     [](const QString &link, const QString &, QTemporaryDir &) { ASSERT_TRUE(QFile::link("/bin/true", link)); },
     "Installation Failed", " is a link to /bin/true, not to Vesklore's vesk; it was left as it is.", true},
};

// Two rows with the choices 0 and 1 make four tests.
INSTANTIATE_TEST_SUITE_P(Rows, ToolInstallerInPlace,
                         testing::Combine(testing::ValuesIn(kInPlaceRows), testing::Values(0, 1)),
                         [](const auto &info) {
                             // The suffix keeps the names distinct, as googletest requires:
                             // AForeignFileSystemWide and AForeignFileForThisUser come from the
                             // same row.
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) == 1 ? "ForThisUser" : "SystemWide");
                         });

// The program run from ~/.local/bin: installing for this user must not
// turn it into a link to itself.
TEST_F(ToolInstallerTest, TheProgramRunningFromTheUserFolderIsAlreadyInstalled)
{
    // The program's path and the user link are now the same path, so replacing what is there would
    // destroy the program and leave a link that points to itself.
    locations.programPath = writeProgram(QStringLiteral("home/.local/bin/vesk"));
    const QList<ShellAlert> shown = install(1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QStringLiteral("Already Installed"));
    const QFileInfo info(locations.userLink());
    EXPECT_FALSE(info.isSymLink());
    EXPECT_TRUE(info.isFile());
    QFile f(locations.userLink());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("#!/bin/sh\n"));
}

TEST_F(ToolInstallerTest, ForThisUserOffPathTheSuccessSaysToAddTheFolder)
{
    // Leaves the user folder out of the path, so the install succeeds but typing vesk in a
    // terminal would not find it.
    locations.pathVariable = QStringLiteral("/usr/bin");
    const QList<ShellAlert> shown = install(1);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].informativeText.endsWith(locations.userFolder +
                                                  QStringLiteral(" is not on your PATH: add it to use 'vesk' from "
                                                                 "your terminal.")));
}

TEST_F(ToolInstallerTest, ForThisUserAFolderAtTheLinkOrAFileForTheFolderFails)
{
    // Creating a folder inside makes the link's own path a folder that is not empty, which a
    // rename or a remove cannot simply replace.
    QDir().mkpath(locations.userLink() + QStringLiteral("/inside"));
    QList<ShellAlert> shown = install(1);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].title, QStringLiteral("Installation Failed"));
    EXPECT_EQ(shown[1].informativeText, QStringLiteral("There is a folder at ") + locations.userLink() + u'.');
    EXPECT_TRUE(QFileInfo(locations.userLink() + QStringLiteral("/inside")).isDir()) << "the folder is kept";

    // The second half puts the obstacle one level higher: the folder meant to hold the link is
    // itself a plain file, so nothing can be created below it.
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

// Runs the real script three times: against a plain file, against an old link and into a folder
// that does not exist yet.
TEST(ToolInstallerCommand, AShellRunningTheScriptLinksTheExactPathAndRunsNothingInIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("pwned"));
    // The path mixes quotes, a backslash, a newline and spaces with two forms of command
    // substitution. If a shell evaluated either one, touch would create `marker`. The program
    // itself need not exist, as ln -s accepts any target text.
    const QString program = dir.filePath(QStringLiteral("a'b\"c\\d\ne $(touch ") + marker + QStringLiteral(") `touch ") +
                                         marker + QStringLiteral("`/vesk"));
    // The space checks that the folder is quoted in the script's text; /usr/local/bin in the test
    // above needs no quotes.
    const QString folder = dir.filePath(QStringLiteral("bin with space"));
    // A plain file where the link goes is left alone, even as root.
    QDir().mkpath(folder);
    QFile plain(folder + QStringLiteral("/vesk"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("old program");
    plain.close();
    const QStringList args = CommandLineToolInstaller::privilegedArguments(program, folder);
    // What pkexec would run, run here without it.
    QProcess shell;
    // The list starts with the shell's own path, so its first entry is the program to start and
    // the rest are its arguments.
    shell.start(args.first(), args.mid(1));
    ASSERT_TRUE(shell.waitForFinished(10000));
    // 3 is the script's own code for a file in the way, which tells this refusal from a failure of
    // mkdir or ln.
    EXPECT_EQ(shell.exitCode(), 3);
    EXPECT_EQ(shell.readAllStandardError(), "A file that is not a link is in the way; it was left as it is.\n");
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_EQ(plain.readAll(), "old program");
    plain.close();
    // A link of ours there is replaced.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/vesk")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("old/vesk")), folder + QStringLiteral("/vesk")));
    // The same arguments run again, so the different outcome comes from what lies at the link's
    // place. The process object can be reused because the earlier run has finished.
    shell.start(args.first(), args.mid(1));
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().constData();
    // The link's text must equal the path to the last character, the newline included.
    EXPECT_EQ(CommandLineToolInstaller::readLink(folder + QStringLiteral("/vesk")), program);
    // Checked after both runs, so it covers the refusal as well as the install.
    EXPECT_FALSE(QFileInfo::exists(marker));

    // A folder the script was not given is made with its parents.
    const QString fresh = dir.filePath(QStringLiteral("new/usr/local/bin"));
    // The folder is part of the script's text, so a different folder needs a newly built command.
    const QStringList again = CommandLineToolInstaller::privilegedArguments(program, fresh);
    shell.start(again.first(), again.mid(1));
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(CommandLineToolInstaller::readLink(fresh + QStringLiteral("/vesk")), program);
}

TEST(ToolInstallerCommand, ReadLinkGivesTheLinksOwnTextOrNone)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("l"));
    // The target is relative and does not exist, so the expected text can come only from the link
    // itself and not from resolving it to a file.
    ASSERT_TRUE(QFile::link(QStringLiteral("relative/target"), link));
    EXPECT_EQ(CommandLineToolInstaller::readLink(link), QStringLiteral("relative/target"));
    EXPECT_FALSE(CommandLineToolInstaller::readLink(dir.filePath(QStringLiteral("missing"))));
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // An existing file that is not a link gives no value, just as a missing path does, so callers
    // cannot tell the two apart by this result.
    EXPECT_FALSE(CommandLineToolInstaller::readLink(plain.fileName()));
}

} // namespace tool_installer_test
} // namespace vesk

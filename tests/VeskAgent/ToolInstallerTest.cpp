// The program installer against a replay server and fake "brew" programs:
// what lands in the program folder, with which mode, and which error text
// comes back for each way an install can go wrong. Every case also checks
// that the temporary folder is left as it was.
#include "VeskAgent/skills/SkillPaths.h"
#include "VeskAgent/skills/ToolResolver.h"

#include "support/ReplayServer.h"
#include "support/TempHome.h"
#include "platform/core/WorkerPool.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <zip.h>

#include <sys/stat.h>

namespace tool_installer_test_suite {

using namespace vesk;
using namespace vesk::test;
using agent::BinRequirement;
using agent::InstallMethod;

// Read, write and execute for the owner, used for the fake "brew" script. Without the execute bit
// the script could not be started, and the cases that read its log would see no run.
constexpr auto kRunnable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// The body served as the download and the bytes expected in the program folder afterwards, so the
// cases can compare the installed file byte for byte and derive its checksum with sha256Hex.
const QByteArray kProgram = "#!/bin/sh\necho installed\n";

// One entry for makeZip, whose mode selects folder, link or plain file. A short row such as {"a",
// "1"} leaves the mode out and becomes a regular file with 0644; the data of a folder entry is
// ignored.
struct ZipEntry
{
    QString name;
    QByteArray data;
    mode_t mode = S_IFREG | 0644; // S_IFDIR for a folder, S_IFLNK for a link (data: its target)
};

// A zip archive made with libzip, as its bytes.
QByteArray makeZip(const QString &folder, const std::vector<ZipEntry> &entries)
{
    const QString path = folder + "/made.zip";
    int error = 0;
    // ZIP_TRUNCATE drops whatever an archive of the same name held, so the result contains just
    // the entries passed in.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_TRUE(archive);
    if (!archive)
        return {};
    for (const ZipEntry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index = -1;
        if (S_ISDIR(entry.mode)) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The last argument 0 leaves the buffer owned by the caller. libzip reads it as late
            // as zip_close, so the bytes must stay alive until then; they do, because they belong
            // to the caller's vector and not to a local of this loop.
            zip_source_t *source = zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
            // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry instead of failing.
            // The name is not checked against leading slashes or "..", which lets the refusal rows
            // build entries such as "../evil".
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        EXPECT_GE(index, 0) << zip_strerror(archive);
        // For Unix archives the mode sits in the upper 16 bits of the external attributes. S_IFREG
        // | 0644 is 0x81A4 and is stored as 0x81A40000; S_IFLNK | 0777 is 0xA1FF and becomes
        // 0xA1FF0000. This type field is what turns an entry into a link, since its data is merely
        // the target's text.
        EXPECT_EQ(zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                   zip_uint32_t(entry.mode) << 16),
                  0);
    }
    // The archive is written out here, not while entries are added, so reading the file back has
    // to come after this call.
    EXPECT_EQ(zip_close(archive), 0);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    QFile::remove(path);
    return bytes;
}

// A .tar.gz of the files (path relative to the archive's top -> bytes),
// each stored with mode 0644, made with tar.
QByteArray makeTarGz(const QString &folder, const std::vector<std::pair<QString, QByteArray>> &files)
{
    // The files are first laid out in a scratch folder that removes itself when the function
    // returns. It is made below the given folder, not in TMPDIR, which TearDown expects to find
    // empty.
    QTemporaryDir top(folder + "/tar-XXXXXX");
    for (const auto &[name, data] : files) {
        const QString path = top.filePath(name);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        // Set explicitly so that the umask has no say. No file in the archive is executable, so
        // the 0755 that expectInstalled asks for has to come from the installer.
        EXPECT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                        | QFileDevice::ReadOther));
    }
    // The archive lies beside the scratch folder, not in it, or tar would meet its own output
    // while packing ".".
    const QString archive = folder + "/made.tar.gz";
    // Packing "." stores names with a leading "./", such as "./release/bin/tool", and adds the
    // folders as entries of their own. An archive therefore holds more entries than the files
    // passed in.
    EXPECT_EQ(QProcess::execute("/usr/bin/tar", {"-czf", archive, "-C", top.path(), "."}), 0);
    QFile file(archive);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    QFile::remove(archive);
    return bytes;
}

// Gives 64 lower-case hex digits. The checksum case turns them into capitals to show that the
// comparison ignores case.
QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Wraps one install method in a requirement for a program name. The name decides which file is
// looked for in an archive and what the installed file is called, whatever the address ends in.
BinRequirement requirement(const QString &name, InstallMethod method)
{
    BinRequirement r;
    r.name = name;
    r.install = std::move(method);
    return r;
}

// Sets the address and, if given, the checksum, but neither "arch" nor a formula. The processor
// can then be told from the file name alone, and there is no Homebrew to fall back on.
InstallMethod byURL(const QString &url, std::optional<QString> sha256 = std::nullopt)
{
    InstallMethod m;
    m.url = url;
    m.sha256 = std::move(sha256);
    return m;
}

// Fixture that points process-wide state (TMPDIR, PATH and the program folder) at temporary places
// for one case and puts the environment back afterwards. Because that state is shared by the whole
// process, two cases must not run at once in it. A case scripts the server and adjusts the options
// first, then calls install(), which blocks until the outcome is known, and then looks at the
// program folder, brew's log and the request count.
class ToolInstallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temporary.isValid());
        // Both variables are saved before anything changes them; fakeBrew and noBrew later replace
        // PATH as a whole.
        m_savedTmp = qgetenv("TMPDIR");
        m_savedPath = qgetenv("PATH");
        // The installer's temporary files and folders land here, so the
        // test can see that none is left.
        qputenv("TMPDIR", QFile::encodeName(m_temporary.path()));
        // The folder is named here but not created. Cases can therefore tell a refusal that came
        // before any folder was made, and a case that needs an old program in place creates the
        // folder itself.
        agent::SkillPaths::setBinDirectory(binFolder());
        // The replay server is reached over plain HTTP, which the installer refuses while this
        // switch is off.
        options.allowLoopbackHttp = true;
        // Most rows pin no checksum; the refusal of that has rows of its own.
        options.allowUncheckedDownload = true;
        // A fixed value keeps the results independent of the machine that runs the tests. An
        // address whose file name says x86_64 is accepted unless the case sets another processor.
        options.processor = QStringLiteral("x86_64");
    }
    void TearDown() override
    {
        // Hidden and System widen the listing to dot files, broken links and FIFOs, so leftovers
        // of those kinds are seen too. EXPECT instead of ASSERT lets the lines below restore the
        // environment even when something was left behind.
        EXPECT_EQ(QDir(m_temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList())
            << "left in the temporary folder";
        qputenv("TMPDIR", m_savedTmp);
        qputenv("PATH", m_savedPath);
        agent::SkillPaths::setBinDirectory(QString());
    }

    [[nodiscard]] QString binFolder() const { return home.path() + "/programs/bin"; }
    [[nodiscard]] QString installed(const QString &name) const { return binFolder() + "/" + name; }
    // Where archives are made: outside the watched temporary folder.
    [[nodiscard]] QString workFolder() const { return home.path(); }

    // Installs on a worker thread, as the settings page does; the error's
    // text, or none.
    std::optional<QString> install(const BinRequirement &r)
    {
        // The requirement and the options are copied into the task, so the worker shares no
        // fixture field with the test thread. Changes to the options count only if made before
        // this call. Just VeskError becomes a text; another exception type would come out of the
        // future on the calling thread.
        auto future = QtConcurrent::run(vesk::workerPool(), [r, o = options]() -> std::optional<QString> {
            try {
                ToolResolver::install(r, o);
                return std::nullopt;
            } catch (const VeskError &e) {
                return e.userMessage();
            }
        });
        // Once this returns the install is over, so callers can read files, the log and the
        // request count without further waiting.
        future.waitForFinished();
        return future.result();
    }

    // A fake "brew" first on PATH that logs its arguments and exits with
    // `status`.
    void fakeBrew(int status)
    {
        const QString folder = home.path() + "/fakebin";
        QDir().mkpath(folder);
        QFile file(folder + "/brew");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each run appends one line with its arguments, so the log gives the number of runs as
        // well as their order. fakeBrew(3) writes a script ending in "exit 3". The log is found
        // through the script's HOME, which has to be the folder brewRuns reads from.
        file.write("#!/bin/sh\necho \"$@\" >> \"$HOME/brew.log\"\nexit " + QByteArray::number(status) + "\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(kRunnable));
        // PATH is replaced, not extended: a Homebrew installed elsewhere on the machine stays out
        // of reach, while the system tools are still found.
        qputenv("PATH", QFile::encodeName(folder) + ":/usr/bin:/bin");
    }
    // Leaves just the system folders on PATH. Cases using it depend on there being no "brew" in
    // those two.
    void noBrew() { qputenv("PATH", "/usr/bin:/bin"); }
    [[nodiscard]] QStringList brewRuns() const
    {
        QFile log(home.path() + "/brew.log");
        // No log file means that brew was not started, which gives an empty list and not a
        // failure.
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Checks the bytes and the mode together. It stops at a file that cannot be opened, since the
    // later checks would say nothing more.
    void expectInstalled(const QString &name, const QByteArray &content)
    {
        QFile file(installed(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(file.readAll(), content);
        struct stat info{};
        ASSERT_EQ(::stat(QFile::encodeName(installed(name)).constData(), &info), 0);
        // The mask keeps the setuid, setgid and sticky bits, so a file that carried one of them
        // would fail as well as one with other permissions.
        EXPECT_EQ(info.st_mode & 07777, 0755u);
        EXPECT_TRUE(S_ISREG(info.st_mode));
    }
    // Nothing but (optionally) the listed programs in the program folder.
    void expectPrograms(const QStringList &names)
    {
        // A missing folder lists as empty, so expectPrograms({}) holds whether the folder was
        // never made or was left without programs. The listing is sorted, so the expected names
        // must be given in sorted order. Hidden files count, which would show a half-written dot
        // file.
        QStringList listed = QDir(binFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        listed.sort();
        EXPECT_EQ(listed, names);
    }

    TempHome home;
    ReplayServer server;
    // Copied into each install() call; a case changes it beforehand to switch a limit or
    // permission.
    ToolResolver::InstallOptions options;

private:
    // The watched folder. It is constructed before SetUp redirects TMPDIR, so it lies in the
    // regular temporary place.
    QTemporaryDir m_temporary;
    QByteArray m_savedTmp;
    QByteArray m_savedPath;
};

// --- Methods and Homebrew -----------------------------------------------------

// What a download says of its processor: its "arch" key, else its file name.
TEST(ToolInstallerProcessor, IsReadFromTheArchKeyOrTheFileName)
{
    // Builds a method with nothing but an address and an optional "arch" key, so each result below
    // rests on those two.
    const auto of = [](std::optional<QString> url, std::optional<QString> arch = std::nullopt) {
        agent::InstallMethod method;
        method.url = std::move(url);
        method.arch = std::move(arch);
        return ToolResolver::downloadProcessor(method);
    };
    EXPECT_EQ(of("https://e.org/v1/monolith-gnu-linux-x86_64"), "x86_64");
    // Other spellings are brought to one name: "amd64" counts as x86_64, and "arm64" further down
    // as aarch64.
    EXPECT_EQ(of("https://e.org/tool_linux_amd64.tar.gz"), "x86_64");
    EXPECT_EQ(of("https://e.org/tool-aarch64-unknown-linux.zip"), "aarch64");
    EXPECT_EQ(of("https://e.org/tool_linux_arm64"), "aarch64");
    EXPECT_EQ(of("https://e.org/yt-dlp_linux", "x86_64"), "x86_64");
    // No value means unknown, which is not a mismatch: the download cases use names such as
    // "/tool" and still install.
    EXPECT_EQ(of("https://e.org/yt-dlp_linux"), std::nullopt);
    EXPECT_EQ(of("https://e.org/x86_64/tool"), std::nullopt) << "only the file name says";
}

TEST(ToolInstallerFormula, NamesAreCheckedLikeProgramNames)
{
    // Up to three parts divided by slashes are accepted, as in "user/tap/tool", along with "@",
    // "+" and "_".
    for (const char *good : {"pandoc", "python@3.12", "user/tap/tool", "gtk+3", "node_16"})
        EXPECT_TRUE(ToolResolver::isPlainFormulaName(good)) << good;
    // A leading dash would reach brew as an option and not as a formula. "a/../b" has the
    // permitted three parts but fails because of "..", while "a/b/c/d" fails for having four.
    for (const char *bad : {"", "-v", "--force", "a b", "../x", "a/../b", "a/b/c/d", "x;rm", "/abs", "t\nx"})
        EXPECT_FALSE(ToolResolver::isPlainFormulaName(bad)) << bad;
}

TEST_F(ToolInstallerTest, AFormulaThatIsNotAPlainNameIsRefusedBeforeBrewRuns)
{
    // This brew would succeed, so a formula that slipped through would show twice: as an install
    // without error and as a line in the log.
    fakeBrew(0);
    InstallMethod method;
    method.brew = QStringLiteral("--cask evil");
    EXPECT_EQ(install(requirement("tool", method)), QString("Invalid Homebrew formula '--cask evil'."));
    EXPECT_TRUE(brewRuns().isEmpty());
}

TEST_F(ToolInstallerTest, AnotherProcessorsBuildFallsBackToHomebrewWhenTheSkillNamesAFormula)
{
    fakeBrew(0);
    // The build is for x86_64 and the computer now counts as aarch64. A checksum is pinned, so its
    // absence cannot be the reason the download is passed over. Without a formula the same
    // mismatch is an error, as the AnotherProcessorsBuild row shows.
    options.processor = QStringLiteral("aarch64");
    InstallMethod method = byURL(server.url("/tool-linux-x86_64").toString(), sha256Hex(kProgram));
    method.brew = QStringLiteral("tool");
    EXPECT_EQ(install(requirement("tool", method)), std::nullopt);
    EXPECT_EQ(brewRuns(), QStringList{"install tool"});
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ToolInstallerTest, NpmOrPipAloneIsNoInstallMethod)
{
    // The npm and pip fields can be filled in, yet they give the same error as a requirement with
    // no method at all.
    InstallMethod npm;
    npm.npm = "some-package";
    InstallMethod pip;
    pip.pip = "some-package";
    EXPECT_EQ(install(requirement("tool", npm)), "No install method defined for 'tool'.");
    EXPECT_EQ(install(requirement("tool", pip)), "No install method defined for 'tool'.");
    BinRequirement none;
    none.name = "tool";
    EXPECT_EQ(install(none), "No install method defined for 'tool'.");
}

TEST_F(ToolInstallerTest, ANameThatIsNotOnePathComponentIsRefusedFirst)
{
    // A good response is waiting, so a name that passed the check would lead to a real install and
    // not to a network error. From "programs/bin" the name "../../.bashrc" climbs two folders and
    // would land on ".bashrc" in HOME, which is why that file is looked for below.
    server.enqueue(ReplayServer::Response::body(200, kProgram, "application/octet-stream"));
    for (const QString &name : QStringList{"../../.bashrc", "sub/tool", "..", "."}) {
        EXPECT_EQ(install(requirement(name, byURL(server.url("/tool").toString()))),
                  "Invalid program name '" + name + "'.");
    }
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/.bashrc"));
    EXPECT_FALSE(QFileInfo::exists(binFolder()));
}

TEST_F(ToolInstallerTest, AFailingBrewWithoutDownloadRunsTwiceAndReportsItsStatus)
{
    fakeBrew(3);
    InstallMethod method;
    method.brew = "fmt";
    EXPECT_EQ(install(requirement("tool", method)), "brew install fmt failed with exit code 3.");
    // With no address to turn to, the same command appears twice in the log. When a download is
    // available, one failed run is enough.
    EXPECT_EQ(brewRuns(), (QStringList{"install fmt", "install fmt"}));
}

TEST_F(ToolInstallerTest, ASucceedingBrewEndsTheInstall)
{
    fakeBrew(0);
    InstallMethod method;
    method.brew = "fmt";
    // An address is given as well, so the request count of 0 shows that a successful brew run
    // leaves the download untouched.
    method.url = server.url("/tool").toString();
    EXPECT_EQ(install(requirement("tool", method)), std::nullopt);
    EXPECT_EQ(brewRuns(), QStringList{"install fmt"});
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ToolInstallerTest, AFailingBrewFallsBackToTheDownload)
{
    fakeBrew(3);
    server.enqueue(ReplayServer::Response::body(200, kProgram, "application/octet-stream"));
    InstallMethod method;
    method.brew = "fmt";
    method.url = server.url("/tool").toString();
    EXPECT_EQ(install(requirement("tool", method)), std::nullopt);
    // One line in the log: after the failure the download is taken and brew is not tried again.
    EXPECT_EQ(brewRuns(), QStringList{"install fmt"});
    expectInstalled("tool", kProgram);
}

TEST_F(ToolInstallerTest, WithoutBrewOnPathTheDownloadIsTakenAndNoBrewRuns)
{
    noBrew();
    server.enqueue(ReplayServer::Response::body(200, kProgram, "application/octet-stream"));
    InstallMethod method;
    method.brew = "fmt";
    method.url = server.url("/tool").toString();
    EXPECT_EQ(install(requirement("tool", method)), std::nullopt);
    EXPECT_EQ(server.requestCount(), 1);
    expectInstalled("tool", kProgram);
}

TEST_F(ToolInstallerTest, WithoutBrewAndWithoutDownloadTheMissingBrewIsReported)
{
    noBrew();
    InstallMethod method;
    method.brew = "fmt";
    // "/usr/bin/env" exits 127 for a program it cannot find.
    EXPECT_EQ(install(requirement("tool", method)), "brew install fmt failed with exit code 127.");
}

// --- Downloads ------------------------------------------------------------------

struct DownloadRow
{
    const char *label;
    const char *path;   // on the replay server
    const char *layout; // "plain", "tar", "zip"
};

// Joins the fixture with a table row, so each row gets its own HOME, server and temporary folder,
// and its own check for leftovers.
class DownloadRows : public ToolInstallerTest, public ::testing::WithParamInterface<DownloadRow>
{
};

// The row's layout chooses the body that is served, while the installer has just the address to go
// by. The two must agree in each row, or the body would be unpacked as the wrong format.
TEST_P(DownloadRows, InstallTheProgramWithMode755)
{
    const DownloadRow &row = GetParam();
    const QString layout = row.layout;
    QByteArray body = kProgram;
    if (layout == "tar")
        body = makeTarGz(workFolder(), {{"README", "read me"}, {"release/bin/tool", kProgram}});
    else if (layout == "zip")
        body = makeZip(workFolder(), {{"release/", {}, S_IFDIR | 0755},
                                      {"release/README", "read me"},
                                      // Stored without execute permission.
                                      {"release/bin/tool", kProgram, S_IFREG | 0644}});
    server.enqueue(ReplayServer::Response::body(200, body, "application/octet-stream"));
    EXPECT_EQ(install(requirement("tool", byURL(server.url(row.path).toString()))), std::nullopt);
    if (layout == "plain")
        expectInstalled("tool", body);
    else
        expectInstalled("tool", kProgram);
    // The README packed beside the program must not have been copied along.
    expectPrograms({"tool"});
}

// Suffixes are matched without regard to case, and "TOOL-1.0.ZIP" still installs as "tool" because
// the name comes from the requirement. The labels become part of the test names, so they may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ToolInstaller, DownloadRows,
    ::testing::Values(DownloadRow{"PlainFile", "/downloads/tool", "plain"},
                      DownloadRow{"TarGz", "/downloads/tool-1.0.tar.gz", "tar"},
                      DownloadRow{"Tgz", "/downloads/tool-1.0.tgz", "tar"},
                      DownloadRow{"Zip", "/downloads/tool-1.0.zip", "zip"},
                      DownloadRow{"ZipSuffixInCapitals", "/downloads/TOOL-1.0.ZIP", "zip"},
                      // A query after the suffix: the body is the program.
                      DownloadRow{"QueryAfterTheSuffix", "/downloads/tool.zip?version=1", "plain"}),
    [](const ::testing::TestParamInfo<DownloadRow> &info) { return std::string(info.param.label); });

TEST_F(ToolInstallerTest, AnExistingProgramIsReplaced)
{
    // The fixture does not create the program folder, so the old program needs it made first. That
    // program is written without execute permission, so the check for 0755 also covers the mode
    // after a replacement.
    QDir().mkpath(binFolder());
    QFile old(installed("tool"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("#!/bin/sh\necho old\n");
    old.close();
    server.enqueue(ReplayServer::Response::body(200, kProgram, "application/octet-stream"));
    EXPECT_EQ(install(requirement("tool", byURL(server.url("/tool").toString()))), std::nullopt);
    expectInstalled("tool", kProgram);
    expectPrograms({"tool"});
}

TEST_F(ToolInstallerTest, TheChecksumMustMatchTheDownload)
{
    server.enqueue(ReplayServer::Response::body(200, kProgram, "application/octet-stream"));
    EXPECT_EQ(install(requirement("tool", byURL(server.url("/tool").toString(), sha256Hex(kProgram).toUpper()))),
              std::nullopt);
    expectInstalled("tool", kProgram);

    // The second download differs from the pinned checksum. The file from the first install must
    // still have its bytes, which requires the comparison to come before the old program is
    // touched.
    server.enqueue(ReplayServer::Response::body(200, "#!/bin/sh\necho tampered\n", "application/octet-stream"));
    EXPECT_EQ(install(requirement("tool", byURL(server.url("/tool").toString(), sha256Hex(kProgram)))),
              "Download failed: Checksum mismatch.");
    // The good program stays.
    expectInstalled("tool", kProgram);
}

// One way for a download to be refused. arrange runs before the install and may alter the server
// and the options; expected runs after it, so it can build a text from the server's address and
// also check how many requests arrived.
struct RefusedRow
{
    const char *label;
    // Scripts the server (and may change the options); gives the address.
    std::function<QString(ReplayServer &, const QString &work, ToolResolver::InstallOptions &)> arrange;
    const char *name;
    // The whole error text, or its start when it ends in "*".
    std::function<QString(const ReplayServer &)> expected;
};

class RefusedDownloads : public ToolInstallerTest, public ::testing::WithParamInterface<RefusedRow>
{
};

TEST_P(RefusedDownloads, FailWithTheirTextAndInstallNothing)
{
    const RefusedRow &row = GetParam();
    // This must come before install(), which copies the options that the row may change here.
    const QString address = row.arrange(server, workFolder(), options);
    const std::optional<QString> error = install(requirement(row.name, byURL(address)));
    const QString expected = row.expected(server);
    ASSERT_TRUE(error);
    // A trailing "*" marks a text whose end is not fixed. "Download failed: *" is cut to "Download
    // failed: " and compared with the start of the error.
    if (expected.endsWith('*'))
        EXPECT_TRUE(error->startsWith(expected.chopped(1))) << error->toStdString();
    else
        EXPECT_EQ(*error, expected);
    expectPrograms({});
    // Nothing was written beside the extraction folder (the temporary
    // folder is checked to be empty afterwards) or in HOME.
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/evil"));
}

ReplayServer::Response octets(QByteArray body)
{
    return ReplayServer::Response::body(200, std::move(body), "application/octet-stream");
}

INSTANTIATE_TEST_SUITE_P(
    ToolInstaller, RefusedDownloads,
    ::testing::Values(
        RefusedRow{"NotFound",
                   [](ReplayServer &s, const QString &, auto &) {
                       s.enqueue(ReplayServer::Response::body(404, "<html>Not Found</html>", "text/html"));
                       return s.url("/tool").toString();
                   },
                   "tool", [](const ReplayServer &) { return QString("Download failed: HTTP 404"); }},
        RefusedRow{"BodyCutAfterTheStatus",
                   [](ReplayServer &s, const QString &, auto &) {
                       // The status 200 has already been sent when the connection breaks, so the
                       // failure has to be noticed from the body and not from the status.
                       auto r = ReplayServer::Response::brokenAfter(200, kProgram, ReplayServer::Response::Ending::CutMidBody,
                                                                    "application/octet-stream");
                       s.enqueue(r);
                       return s.url("/tool").toString();
                   },
                   "tool", [](const ReplayServer &) { return QString("Download failed: *"); }},
        RefusedRow{"PlainHttpOutsideTests",
                   [](ReplayServer &s, const QString &, ToolResolver::InstallOptions &o) {
                       o.allowLoopbackHttp = false;
                       s.enqueue(octets(kProgram));
                       return s.url("/tool").toString();
                   },
                   "tool",
                   [](const ReplayServer &s) { return "Download failed: Insecure URL: " + s.url("/tool").toString(); }},
        RefusedRow{"FileAddress", [](ReplayServer &, const QString &, auto &) { return QString("file:///bin/sh"); }, "tool",
                   [](const ReplayServer &) { return QString("Download failed: Insecure URL: file:///bin/sh"); }},
        RefusedRow{"Unparsable", [](ReplayServer &, const QString &, auto &) { return QString("http://[::1"); }, "tool",
                   [](const ReplayServer &) { return QString("Download failed: Invalid URL: http://[::1"); }},
        RefusedRow{"TooLarge",
                   [](ReplayServer &s, const QString &, ToolResolver::InstallOptions &o) {
                       // The body of 4000 bytes is four times the limit of 1000.
                       o.maxDownloadBytes = 1000;
                       s.enqueue(octets(QByteArray(4000, 'x')));
                       return s.url("/tool").toString();
                   },
                   "tool", [](const ReplayServer &) { return QString("Download failed: Download too large."); }},
        RefusedRow{"EmptyBody",
                   [](ReplayServer &s, const QString &, auto &) {
                       s.enqueue(octets({}));
                       return s.url("/tool").toString();
                   },
                   "tool", [](const ReplayServer &) { return QString("Download failed: No data received."); }},
        RefusedRow{"ZipSlip",
                   [](ReplayServer &s, const QString &work, auto &) {
                       // The wanted program is present and comes first, yet one entry that leads
                       // out of the folder is enough to refuse the whole archive.
                       s.enqueue(octets(makeZip(work, {{"tool", kProgram}, {"../evil", "x"}})));
                       return s.url("/tool.zip").toString();
                   },
                   "tool",
                   [](const ReplayServer &) {
                       return QString("Download failed: Archive entry outside the extraction folder.");
                   }},
        RefusedRow{"ZipAbsoluteEntry",
                   [](ReplayServer &s, const QString &work, auto &) {
                       s.enqueue(octets(makeZip(work, {{"/tmp/evil", "x"}, {"tool", kProgram}})));
                       return s.url("/tool.zip").toString();
                   },
                   "tool",
                   [](const ReplayServer &) {
                       return QString("Download failed: Archive entry outside the extraction folder.");
                   }},
        RefusedRow{"ZipLink",
                   [](ReplayServer &s, const QString &work, auto &) {
                       // The name stays inside the folder; it is the link type in the mode that
                       // gets this entry refused, with the same text as a bad path.
                       s.enqueue(octets(makeZip(work, {{"tool", "/bin/sh", S_IFLNK | 0777}})));
                       return s.url("/tool.zip").toString();
                   },
                   "tool",
                   [](const ReplayServer &) {
                       return QString("Download failed: Archive entry outside the extraction folder.");
                   }},
        RefusedRow{"CorruptZip",
                   [](ReplayServer &s, const QString &, auto &) {
                       // The body starts with the signature of a zip entry but has no archive
                       // directory behind it, so opening it fails. The rest of the error text is
                       // left open by the "*".
                       s.enqueue(octets("PK\x03\x04 this is not really a zip archive"));
                       return s.url("/tool.zip").toString();
                   },
                   "tool", [](const ReplayServer &) { return QString("Download failed: Archive extraction failed: *"); }},
        RefusedRow{"CorruptTar",
                   [](ReplayServer &s, const QString &, auto &) {
                       s.enqueue(octets("not gzip at all"));
                       return s.url("/tool.tar.gz").toString();
                   },
                   "tool",
                   [](const ReplayServer &) { return QString("Download failed: Archive extraction failed with exit code 2."); }},
        RefusedRow{"NoChecksumPinned",
                   [](ReplayServer &s, const QString &, auto &o) {
                       // Turns off what the fixture allows; the requirement carries no checksum,
                       // so the install ends before any request.
                       o.allowUncheckedDownload = false;
                       s.enqueue(octets(kProgram));
                       return s.url("/tool").toString();
                   },
                   "tool",
                   [](const ReplayServer &s) {
                       EXPECT_EQ(s.requestCount(), 0) << "nothing is fetched";
                       return "'tool' from " + s.url("/tool").toString()
                              + " has no pinned checksum, so it was not installed.";
                   }},
        RefusedRow{"AnotherProcessorsBuild",
                   [](ReplayServer &s, const QString &, auto &o) {
                       o.processor = QStringLiteral("aarch64");
                       s.enqueue(octets(kProgram));
                       return s.url("/tool-gnu-linux-x86_64").toString();
                   },
                   "tool",
                   [](const ReplayServer &s) {
                       EXPECT_EQ(s.requestCount(), 0) << "nothing is fetched";
                       return QString("'tool' is built for x86_64 processors; this computer has aarch64.");
                   }},
        RefusedRow{"ZipOfTooManyEntries",
                   [](ReplayServer &s, const QString &work, auto &o) {
                       // Four entries against a limit of three. The program is the last one, so
                       // stopping quietly at the limit would give a different error.
                       o.maxArchiveEntries = 3;
                       s.enqueue(octets(makeZip(work, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"tool", kProgram}})));
                       return s.url("/tool.zip").toString();
                   },
                   "tool",
                   [](const ReplayServer &) { return QString("Download failed: ") + ToolResolver::kTooManyEntriesMessage; }},
        RefusedRow{"ZipThatUnpacksTooLarge",
                   [](ReplayServer &s, const QString &work, auto &o) {
                       // The limit is 65536 bytes and the filler unpacks to 1048576, sixteen times
                       // as much, although the download itself is small. The size that counts is
                       // the unpacked one.
                       o.maxUnpackedBytes = 64 * 1024;
                       // Zeros deflate to almost nothing.
                       s.enqueue(octets(makeZip(work, {{"tool", kProgram}, {"filler", QByteArray(1 << 20, '\0')}})));
                       return s.url("/tool.zip").toString();
                   },
                   "tool",
                   [](const ReplayServer &) { return QString("Download failed: ") + ToolResolver::kUnpacksTooLargeMessage; }},
        RefusedRow{"TarThatUnpacksTooLarge",
                   [](ReplayServer &s, const QString &work, auto &o) {
                       o.maxUnpackedBytes = 64 * 1024;
                       s.enqueue(octets(makeTarGz(work, {{"tool", kProgram}, {"filler", QByteArray(1 << 20, '\0')}})));
                       return s.url("/tool.tar.gz").toString();
                   },
                   "tool",
                   [](const ReplayServer &) { return QString("Download failed: ") + ToolResolver::kUnpacksTooLargeMessage; }},
        RefusedRow{"TarOfTooManyEntries",
                   [](ReplayServer &s, const QString &work, auto &o) {
                       // The four files alone exceed the limit of three, before the folder entries
                       // that tar adds are counted.
                       o.maxArchiveEntries = 3;
                       s.enqueue(octets(makeTarGz(work, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"tool", kProgram}})));
                       return s.url("/tool.tgz").toString();
                   },
                   "tool",
                   [](const ReplayServer &) { return QString("Download failed: ") + ToolResolver::kTooManyEntriesMessage; }},
        RefusedRow{"ProgramOnlyInAHiddenFolder",
                   [](ReplayServer &s, const QString &work, auto &) {
                       // The file has the right name, but the search passes over hidden folders,
                       // so it counts as not found.
                       s.enqueue(octets(makeZip(work, {{".hidden/tool", kProgram}, {"other", "x"}})));
                       return s.url("/tool.zip").toString();
                   },
                   "tool",
                   [](const ReplayServer &) {
                       return QString("Download failed: Could not find executable 'tool' in downloaded archive.");
                   }},
        RefusedRow{"ProgramOnlyAsAFolderInTar",
                   [](ReplayServer &s, const QString &work, auto &) {
                       // Here "tool" exists in the archive as a folder. A matching name is not
                       // enough; it has to be a file.
                       s.enqueue(octets(makeTarGz(work, {{"tool/README", "a folder, not the program"}})));
                       return s.url("/tool.tgz").toString();
                   },
                   "tool",
                   [](const ReplayServer &) {
                       return QString("Download failed: Could not find executable 'tool' in downloaded archive.");
                   }}),
    [](const ::testing::TestParamInfo<RefusedRow> &info) { return std::string(info.param.label); });

TEST_F(ToolInstallerTest, InsecureAddressesAreNotFetched)
{
    options.allowLoopbackHttp = false;
    server.enqueue(octets(kProgram));
    // A missing checksum is allowed by the fixture, so the refusal comes from the plain HTTP
    // address. The request count then shows that the address was turned down before the server was
    // contacted.
    EXPECT_TRUE(install(requirement("tool", byURL(server.url("/tool").toString()))));
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace tool_installer_test_suite

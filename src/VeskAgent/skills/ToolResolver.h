#pragma once

// Finds the command-line programs that skills declare and that other parts
// run as child processes ("pdf-oxide", "monolith", "pandoc"):
// the user's skills' search paths first, then the system's command search.
// Installs them on request (Homebrew, or a download placed in the program
// folder of SkillPaths).
//
// No state. Every call blocks until its child process (if any) has exited;
// lookups run on any thread, never log and never throw (every failure is
// none). install() throws InstallError (or VeskError for a file the system
// would not write) and must not run on the main thread: it waits for its
// download with an event loop of the calling thread.

#include "VeskAgent/skills/SkillManifest.h"
#include "platform/core/Error.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace vesk::ToolResolver {

// One plain path component: not empty, not "." or "..", no "/" and no NUL.
// Every other name is refused before it is joined to a folder.
[[nodiscard]] bool isPlainProgramName(const QString &name);
// A regular file (after links) that this user may run.
[[nodiscard]] bool isExecutableFile(const QString &path);

// The path of a program by name: the first user skill (in the loader's
// order) declaring a bin of exactly that name whose search paths hold it,
// else the program folder that installs write to (binDirectory()), else
// which(name). None for a name that is not plain. Reads the skills afresh
// at every call. This is the one answer to "which program runs": the
// Skills page's "found" (findBinary) looks in the same places.
[[nodiscard]] std::optional<QString> resolve(const QString &name);
// The program in binDirectory(), else the first of `searchPaths` that is
// an executable file ("~" and "~/..." stand for the home folder;
// "~user/..." is taken literally), else which(name). None for a name that
// is not plain.
[[nodiscard]] std::optional<QString> findBinary(const QString &name, const QStringList &searchPaths = {});
[[nodiscard]] std::optional<QString> findBinary(const agent::BinRequirement &requirement);
// What "/usr/bin/env which <name>" prints, trimmed; none for a failed start,
// a non-zero exit, output that is not UTF-8 or empty output.
[[nodiscard]] std::optional<QString> which(const QString &name);
inline constexpr std::chrono::milliseconds kVersionTimeLimit{5000};
// The first line of what the program prints for `arguments` on either
// stream, trimmed; none for no arguments, a failed start, a non-zero exit,
// output that is not UTF-8, or a program still running after the time limit
// (it is killed). At most the first 64 KiB of output are read.
[[nodiscard]] std::optional<QString> versionOutput(const QString &program, const QStringList &arguments,
                                                   std::chrono::milliseconds timeLimit = kVersionTimeLimit);

inline constexpr qint64 kVersionOutputCap = 64 * 1024;
inline constexpr qint64 kMaxDownloadBytes = qint64(512) << 20;

class InstallError final : public VeskError
{
public:
    enum class Kind {
        noInstallMethod, // "No install method defined for '<name>'."
        brewFailed,      // "brew install <formula> failed with exit code <n>."
        downloadFailed,  // "Download failed: <message>"
        invalidName,     // "Invalid program name '<name>'."
        invalidFormula,  // "Invalid Homebrew formula '<formula>'."
        uncheckedDownload, // "'<name>' from <address> has no pinned checksum, so it was not installed."
        wrongProcessor,  // "'<name>' is built for <arch> processors; this computer has <arch>."
    };

    [[nodiscard]] static InstallError noInstallMethod(const QString &name);
    [[nodiscard]] static InstallError brewFailed(const QString &formula, int status);
    [[nodiscard]] static InstallError downloadFailed(const QString &message);
    [[nodiscard]] static InstallError invalidName(const QString &name);
    [[nodiscard]] static InstallError invalidFormula(const QString &formula);
    [[nodiscard]] static InstallError uncheckedDownload(const QString &name, const QString &address);
    [[nodiscard]] static InstallError wrongProcessor(const QString &name, const QString &built, const QString &here);

    [[nodiscard]] Kind kind() const { return m_kind; }

private:
    InstallError(Kind kind, QString text) : VeskError(std::move(text)), m_kind(kind) {}
    Kind m_kind;
};

// Messages of downloadFailed.
inline constexpr const char *kNoDataMessage = "No data received.";
inline constexpr const char *kTooLargeMessage = "Download too large.";
inline constexpr const char *kChecksumMessage = "Checksum mismatch.";
inline constexpr const char *kOutsideEntryMessage = "Archive entry outside the extraction folder.";
inline constexpr const char *kTooManyEntriesMessage = "The archive has more entries than a program needs.";
inline constexpr const char *kUnpacksTooLargeMessage = "The archive unpacks to more than the size limit.";

struct InstallOptions
{
    // Lets plain http through to this computer (tests' replay servers);
    // everything else must be https.
    bool allowLoopbackHttp = false;
    qint64 maxDownloadBytes = kMaxDownloadBytes;
    // The longest wait for the next bytes of the download.
    std::chrono::milliseconds idleTimeout{60000};
    int maxRedirects = 10;
    // A download without a pinned SHA-256 is refused unless the user has
    // confirmed its address.
    bool allowUncheckedDownload = false;
    // What an archive may unpack to: entries, and bytes in all.
    int maxArchiveEntries = 10000;
    qint64 maxUnpackedBytes = qint64(2) << 30;
    // The processor this computer has, as the downloads name it; empty for
    // QSysInfo's.
    QString processor;
};

// The processor a download is built for: its "arch", else the first
// processor its file name names ("x86_64", "amd64", "aarch64", "arm64"…),
// as "x86_64" or "aarch64"; none when neither says.
[[nodiscard]] std::optional<QString> downloadProcessor(const agent::InstallMethod &method);
// This computer's processor in the same words.
[[nodiscard]] QString hostProcessor();
// A Homebrew formula as "brew install" takes it: a name, or "user/tap/name",
// of letters, digits and "@+._-", not starting with "-".
[[nodiscard]] bool isPlainFormulaName(const QString &formula);

// SkillPaths::binDirectory().
[[nodiscard]] QString binDirectory();

// Installs the requirement's program: Homebrew when a formula is given and
// "brew" is on PATH, else the download; a formula without a download runs
// Homebrew (once more). Throws InstallError, or VeskError for a folder or
// file the system refused. Blocks; never on the main thread.
void install(const agent::BinRequirement &requirement, const InstallOptions &options = {});
// "/usr/bin/env brew install <formula>"; brewFailed on a non-zero exit.
void brewInstall(const QString &formula);
// Downloads `address` (https only, status 200, at most the cap, matching
// `sha256` when given), unpacks a ".tar.gz", ".tgz" or ".zip" and places
// the program `name` in binDirectory() with mode 0755, replacing any
// program there. No temporary file or folder is left behind.
void downloadAndInstall(const QString &address, const QString &name, const std::optional<QString> &sha256 = {},
                        const InstallOptions &options = {});
// Lists a .tar.gz with tar and refuses it (downloadFailed) when it holds
// more entries or bytes than the options allow. Blocks.
void checkTarListing(const QString &archivePath, const InstallOptions &options);
// Runs the program with both outputs discarded; downloadFailed with
// "Archive extraction failed with exit code <n>." on a non-zero exit, or
// VeskError when it cannot start.
void runProcess(const QString &program, const QStringList &arguments);
// The first regular file (not a link) named `name` at any depth below
// `folder`, hidden files and folders skipped, lying inside `folder` once
// every link is resolved; none otherwise.
[[nodiscard]] std::optional<QString> findExecutable(const QString &name, const QString &folder);
// Unpacks a zip archive into `folder` with libzip. Entries that are
// absolute, have a ".." component or are links are refused
// (downloadFailed, kOutsideEntryMessage) before anything is written, and so
// is an archive of more entries or bytes than the options allow.
void extractZip(const QString &archivePath, const QString &folder, const InstallOptions &options = {});

} // namespace vesk::ToolResolver

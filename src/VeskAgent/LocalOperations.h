#pragma once

#include "VeskAgent/ToolOperations.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <functional>

class QTimer;

namespace vesk::agent {

// File access on the local machine. Writes are atomic (temporary file, then
// renamed into place).
class LocalFileOperations final : public FileOperations
{
public:
    [[nodiscard]] QString readFile(const QString &path) const override;
    void writeFile(const QString &text, const QString &path) const override;
    [[nodiscard]] bool fileExists(const QString &path) const override;
    void createDirectory(const QString &path) const override;
};

// Shell commands on the local machine.
//
// Each command runs as "/bin/bash -c" in a process group of its own, with
// the application's environment minus the variables that hold API keys,
// tokens and secrets (a command the model wrote must not be able to read
// the user's provider or search keys): names ending in "_API_KEY",
// "_TOKEN", "_SECRET", "_PASSWORD" and the like, every key variable of the
// provider catalogue, and the names the owner adds. The application's own
// environment is kept from the command by makeProcessNonDumpable().
//
// The group ends with the call, whatever ends it. At the time-out the whole
// group gets SIGTERM, then SIGKILL after a short grace period. When the
// shell exits first, what it left in its group (`cmd &`, `nohup cmd &`,
// `cmd & disown`) gets the same: SIGTERM at once, SIGKILL after the grace.
// The call returns once no process of the group is left (zombies waiting
// for their new parent do not count); the SIGKILL timer runs until then. A
// cancelled call (its coroutine destroyed) kills the group at once. A
// process that leaves the group on purpose (setsid) is not followed.
// Each stream keeps at most MaxStreamBytes; the rest is read and dropped so
// the command never stalls on a full pipe.
class LocalBashOperations final : public BashOperations
{
public:
    static constexpr qsizetype MaxStreamBytes = 4 * 1024 * 1024;
    static constexpr int KillGraceMilliseconds = 2000;

    // Starts the time-out's single-shot timer, once the shell runs. By
    // default at once; a test may start it only when its script says it is
    // ready, so a slow shell start-up never races a short time-out. The
    // function must start `timer` at some point (or the command runs
    // without a time-out); `timer` lives until the call ends, so it can
    // serve as the context of anything the function sets up.
    using TimeoutStart = std::function<void(QTimer &timer, std::chrono::milliseconds timeout)>;

    // extraSecretNames: further variable names to remove (the provider
    // catalogue's key variables, for instance).
    explicit LocalBashOperations(QStringList extraSecretNames = {}, TimeoutStart timeoutStart = {});

    [[nodiscard]] QCoro::Task<BashResult> runCommand(QString command, QString workingDirectory, double timeoutSeconds,
                                                     QPointer<net::CancellationToken> stop = {}) const override;

    // The environment a command gets.
    [[nodiscard]] QProcessEnvironment commandEnvironment() const;
    // True for a variable name that carries a credential.
    [[nodiscard]] static bool isSecretVariable(const QString &name);

private:
    QStringList m_extraSecretNames;
    TimeoutStart m_timeoutStart;
};

// Makes the calling process non-dumpable (prctl PR_SET_DUMPABLE 0): other
// processes of the same user, the shell tool's commands among them, can
// then neither read its /proc/<pid>/environ, memory or descriptors nor
// attach to it, and it leaves no core dump. The application's environment
// may hold API keys and tokens that the commands' own environment is
// cleaned of. Call once at start, before any secret is read. Returns false
// when the system refuses. Commands started afterwards are dumpable again
// (exec resets it) but hold only their cleaned environment.
bool makeProcessNonDumpable();

// Folder listings on the local machine.
class LocalLsOperations final : public LsOperations
{
public:
    [[nodiscard]] std::vector<LsEntry> listDirectory(const QString &path) const override;
};

} // namespace vesk::agent

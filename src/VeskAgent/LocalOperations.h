#pragma once

#include "VeskAgent/ToolOperations.h"

#include <QProcessEnvironment>
#include <QStringList>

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
// provider catalogue, and the names the owner adds. At the time-out the whole group gets
// SIGTERM, then SIGKILL after a short grace period, so background children
// die with the shell. Each stream keeps at most MaxStreamBytes; the rest is
// read and dropped so the command never stalls on a full pipe.
class LocalBashOperations final : public BashOperations
{
public:
    static constexpr qsizetype MaxStreamBytes = 4 * 1024 * 1024;
    static constexpr int KillGraceMilliseconds = 2000;

    // extraSecretNames: further variable names to remove (the provider
    // catalogue's key variables, for instance).
    explicit LocalBashOperations(QStringList extraSecretNames = {});

    [[nodiscard]] QCoro::Task<BashResult> runCommand(QString command, QString workingDirectory,
                                                     double timeoutSeconds) const override;

    // The environment a command gets.
    [[nodiscard]] QProcessEnvironment commandEnvironment() const;
    // True for a variable name that carries a credential.
    [[nodiscard]] static bool isSecretVariable(const QString &name);

private:
    QStringList m_extraSecretNames;
};

// Folder listings on the local machine.
class LocalLsOperations final : public LsOperations
{
public:
    [[nodiscard]] std::vector<LsEntry> listDirectory(const QString &path) const override;
};

} // namespace vesk::agent

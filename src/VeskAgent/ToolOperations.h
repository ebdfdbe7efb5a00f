#pragma once

#include "platform/net/CancellationToken.h"

#include <QPointer>

#include "platform/core/Error.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk::agent {

// A failing file, listing or process operation. userMessage() is the
// platform's description ("No such file or directory"); the tools put it
// after their fixed prefix.
class OperationError final : public VeskError
{
public:
    explicit OperationError(QString description) : VeskError(std::move(description)) {}
};

// What a finished shell command left behind.
struct BashResult
{
    QString stdoutText;
    QString stderrText;
    std::int32_t exitCode = 0;

    // Standard output and standard error, each only when not empty, joined
    // by one line feed.
    [[nodiscard]] QString output() const;

    bool operator==(const BashResult &) const = default;
};

// One entry of a folder listing.
struct LsEntry
{
    QString name; // last path component
    bool isDirectory = false;
    std::optional<std::uint64_t> size; // absent when unknown

    bool operator==(const LsEntry &) const = default;
};

// The interfaces through which tools touch files, run commands and list
// folders, so tests and other hosts can supply their own. Paths are
// absolute local paths. Implementations are stateless and may be shared.

class FileOperations
{
public:
    virtual ~FileOperations() = default;
    // The file's text (UTF-8). Blocks; throws OperationError.
    [[nodiscard]] virtual QString readFile(const QString &path) const = 0;
    // Replaces the file with exactly text, creating missing parent folders.
    // Blocks; throws OperationError.
    virtual void writeFile(const QString &text, const QString &path) const = 0;
    // True when a file or folder exists at path (links followed).
    [[nodiscard]] virtual bool fileExists(const QString &path) const = 0;
    // Creates the folder and its missing parents; an existing folder is no
    // failure. Throws OperationError.
    virtual void createDirectory(const QString &path) const = 0;
};

class BashOperations
{
public:
    virtual ~BashOperations() = default;
    // Runs command with /bin/bash -c in workingDirectory. Suspends until the
    // command has ended or was ended at the timeout (seconds) or by the
    // stop token (then its whole process group ends at once). Throws
    // OperationError only when the shell cannot be started; a failing,
    // timed-out or stopped command is a result with its exit code.
    [[nodiscard]] virtual QCoro::Task<BashResult> runCommand(QString command, QString workingDirectory,
                                                             double timeoutSeconds,
                                                             QPointer<net::CancellationToken> stop = {}) const = 0;
};

class LsOperations
{
public:
    virtual ~LsOperations() = default;
    // The folder's direct entries, hidden ones included, sorted by name the
    // way a file browser sorts. Blocks; throws OperationError.
    [[nodiscard]] virtual std::vector<LsEntry> listDirectory(const QString &path) const = 0;
};

} // namespace vesk::agent

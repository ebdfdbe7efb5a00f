#pragma once

#include "VeskAgent/ToolOperations.h"
#include "platform/net/CancellationToken.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace vesk::agent {

// The environment one tool call runs in. Copies share the operation
// objects, which hold no state.
struct ToolExecutionContext
{
    // Folder against which relative paths resolve and commands run.
    QString workingDirectory;
    // Folders the sandboxed file tools may touch; empty allows every path.
    QStringList allowedPaths;
    std::shared_ptr<const FileOperations> fileOperations;
    std::shared_ptr<const BashOperations> bashOperations;
    std::shared_ptr<const LsOperations> lsOperations;
    // Cancelled when the run that called the tool is stopped: a tool that
    // can end early (a shell command, a sub-agent) ends then. Set by the
    // agent session for each run; null: nothing stops the tool.
    QPointer<net::CancellationToken> cancellation;

    // A context over the local machine's file system and shell.
    [[nodiscard]] static ToolExecutionContext local(QString workingDirectory, QStringList allowedPaths = {});
};

} // namespace vesk::agent

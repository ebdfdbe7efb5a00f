#pragma once

// Running an outside program for the import pipeline ("pdf-oxide",
// "monolith", "pandoc"): exactly PATH and HOME in its
// environment, its own process group, both streams drained at once and
// each capped, and a time limit after which the group gets SIGTERM and,
// a grace period later, SIGKILL. No shell: arguments reach the program
// as given.

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include "platform/core/Error.h"

#include <chrono>

namespace vesk {

struct ProcessResult
{
    // The exit status; for a program ended by a signal, the signal's number.
    int exitCode = 0;
    // Decoded as UTF-8; empty text when a stream is not valid UTF-8.
    QString standardOutput;
    QString standardError;
};

struct ProcessLimits
{
    std::chrono::milliseconds timeLimit{30000};
    std::chrono::milliseconds killGrace{5000};
    qint64 streamCap = qint64(64) << 20; // bytes kept of each stream
};

// The program could not be started (missing, not executable).
class ProcessLaunchError final : public VeskError
{
public:
    explicit ProcessLaunchError(QString description) : VeskError(std::move(description)) {}
};

// "$HOME/.local/bin:$HOME/.cargo/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"
[[nodiscard]] QString importProcessSearchPath(const QString &home);

// HTML to Markdown for reading and search: pandoc, reading only the page
// file it is given (--sandbox: no other file, no network), the page's div
// wrappers dropped so that GitHub Markdown keeps no raw tags for them, and
// no line wrapping. The page file is the first argument.
inline const QString kHTMLToMarkdownProgram = QStringLiteral("pandoc");
[[nodiscard]] QStringList htmlToMarkdownArguments(const QString &htmlPath);

// Blocks the calling thread until the program and its group are done;
// throws ProcessLaunchError. Any thread.
[[nodiscard]] ProcessResult runProcessBlocking(const QString &executable, const QStringList &arguments,
                                               const ProcessLimits &limits = {});
// The same on a worker thread, awaited.
[[nodiscard]] QCoro::Task<ProcessResult> runProcess(QString executable, QStringList arguments,
                                                    ProcessLimits limits = {});

} // namespace vesk

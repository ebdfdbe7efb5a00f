/*
 * Runs an external program with a small environment, a time limit and a cap on the output kept,
 * and returns its exit code and decoded output. The blocking function does the work, using a local
 * event loop to serve the pipes and timers until the program ends. The coroutine runs it on the
 * worker pool and carries the result, or the failure to start, back to the awaiting code.
 */
#include "import/ImportProcess.h"

#include "platform/core/Files.h"
#include "platform/core/WorkerPool.h"

#include <QCoro/QCoroFuture>

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <csignal>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace vesk {

namespace {

// The stream cap may fall inside a multi-byte character, hence the tolerance for a cut end. Bytes
// that still do not decode give an empty text.
QString decodeProcessStream(const QByteArray &bytes)
{
    return files::decodeUtf8(bytes, {.endMayBeCut = true}).value_or(QString());
}

} // namespace

// Named (not file-local) because a coroutine frame holds it.
struct ImportProcessOutcome
{
    std::optional<ProcessResult> result;
    QString launchError;
};

QStringList htmlToMarkdownArguments(const QString &htmlPath)
{
    return {htmlPath,
            QStringLiteral("--from=html-native_divs"),
            QStringLiteral("--to=gfm"),
            QStringLiteral("--wrap=none"),
            QStringLiteral("--sandbox")};
}

// Directories under the home come first, so a program installed there is found before a system one
// of the same name.
QString importProcessSearchPath(const QString &home)
{
    return home + QStringLiteral("/.local/bin:") + home
           + QStringLiteral("/.cargo/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
}

ProcessResult runProcessBlocking(const QString &executable, const QStringList &arguments, const ProcessLimits &limits)
{
    // Declared before the process so that they outlive its last signal.
    QByteArray out;
    QByteArray err;
    QEventLoop loop;
    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    QProcessEnvironment environment;
    const QString home = QDir::homePath();
    // These two variables replace the inherited environment; nothing else set for the application
    // reaches the program.
    environment.insert(QStringLiteral("PATH"), importProcessSearchPath(home));
    environment.insert(QStringLiteral("HOME"), home);
    process.setProcessEnvironment(environment);
    // A program that reads its input meets the end at once instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    // Runs in the child before the program starts. With a group of its own, the signals sent below
    // reach its children too, but not this application.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    // Both streams are read as they come, so a program filling one pipe is
    // never blocked; what passes the cap is read and dropped.
    auto drain = [&process, &limits](QProcess::ProcessChannel channel, QByteArray &into) {
        process.setReadChannel(channel);
        const QByteArray chunk = process.readAll();
        // With a cap of 100 bytes and 90 already kept, a chunk of 30 adds 10 and loses 20.
        const qint64 room = limits.streamCap - into.size();
        if (room > 0)
            into.append(chunk.left(room));
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop,
                     [&] { drain(QProcess::StandardOutput, out); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop,
                     [&] { drain(QProcess::StandardError, err); });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);

    process.start();
    if (!process.waitForStarted(-1))
        throw ProcessLaunchError(process.errorString());
    // The program leads its own group, whose id is its pid.
    const auto group = static_cast<pid_t>(process.processId());

    int signalSent = 0;
    QTimer killTimer;
    killTimer.setSingleShot(true);
    QObject::connect(&killTimer, &QTimer::timeout, &loop, [&] {
        signalSent = SIGKILL;
        ::kill(-group, SIGKILL);
    });
    // At the time limit the group is asked to end; if the program is still running after the grace
    // period, the other timer kills it. Both timers fire from the loop run below.
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, &loop, [&] {
        signalSent = SIGTERM;
        ::kill(-group, SIGTERM);
        killTimer.start(limits.killGrace);
    });
    limitTimer.start(limits.timeLimit);
    // A program may finish before the loop starts. Its quit would then have no effect, and
    // entering the loop would wait for a signal already gone.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    limitTimer.stop();
    killTimer.stop();
    // What the program left running in its group goes with it.
    ::kill(-group, SIGKILL);
    // Picks up output still buffered when the loop ended; the cap applies here too.
    drain(QProcess::StandardOutput, out);
    drain(QProcess::StandardError, err);

    ProcessResult result;
    // A program that handles the termination signal and exits by itself keeps its own code. One
    // ended by a signal gets the number last sent here, or that of SIGKILL if none was sent.
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    else
        result.exitCode = signalSent != 0 ? signalSent : SIGKILL;
    result.standardOutput = decodeProcessStream(out);
    result.standardError = decodeProcessStream(err);
    return result;
}

// Takes its arguments by value, because the coroutine may outlive the caller's own objects.
QCoro::Task<ProcessResult> runProcess(QString executable, QStringList arguments, ProcessLimits limits)
{
    auto future = QtConcurrent::run(workerPool(), [executable, arguments, limits] {
        ImportProcessOutcome outcome;
        try {
            outcome.result = runProcessBlocking(executable, arguments, limits);
        } catch (const ProcessLaunchError &e) {
            // The failure crosses the thread boundary as text and is thrown again after the await,
            // so the awaiting code sees the same exception type as a blocking caller.
            outcome.launchError = e.userMessage();
        }
        return outcome;
    });
    const ImportProcessOutcome outcome = co_await future;
    if (!outcome.result)
        throw ProcessLaunchError(outcome.launchError);
    co_return *outcome.result;
}

} // namespace vesk

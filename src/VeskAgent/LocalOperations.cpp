#include "VeskAgent/LocalOperations.h"

#include "platform/core/SecretEnvironment.h"

#include "VeskAgent/ToolExecutionContext.h"
#include "VeskAI/ProviderRegistry.h"
#include "platform/core/Files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace vesk::agent {
namespace {

// Bytes as UTF-8 text, or none when they are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    // The round trip refuses what the reading keeps from the bytes without
    // holding it (a sequence cut off at the end, a byte order mark).
    std::optional<QString> text = files::decodeUtf8(bytes, {.endMayBeCut = true});
    if (!text || text->toUtf8() != bytes)
        return std::nullopt;
    return text;
}

// Drops a partial UTF-8 sequence at the end of a capped stream, so that the
// cut does not turn the whole stream into invalid text.
void trimPartialUtf8Tail(QByteArray &bytes)
{
    qsizetype i = bytes.size();
    int continuation = 0;
    while (i > 0 && continuation < 4 && (static_cast<unsigned char>(bytes.at(i - 1)) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    if (i == 0)
        return;
    const auto lead = static_cast<unsigned char>(bytes.at(i - 1));
    int needed = 0;
    if ((lead & 0xE0) == 0xC0)
        needed = 1;
    else if ((lead & 0xF0) == 0xE0)
        needed = 2;
    else if ((lead & 0xF8) == 0xF0)
        needed = 3;
    else
        return; // ASCII lead: the tail is whole (or already invalid)
    if (continuation < needed)
        bytes.truncate(i - 1);
}

QString fileErrorText(const QFileDevice &file) { return file.errorString(); }

// The order of a file browser: letter case does not matter and runs of
// digits compare by value ("file9" before "file10"). Our own, because the
// collator's numeric mode is not available in every locale setup.
int naturalCompare(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype endA = i;
            while (endA < a.size() && a.at(endA).isDigit())
                ++endA;
            qsizetype endB = j;
            while (endB < b.size() && b.at(endB).isDigit())
                ++endB;
            qsizetype startA = i;
            while (startA + 1 < endA && a.at(startA) == QLatin1Char('0'))
                ++startA;
            qsizetype startB = j;
            while (startB + 1 < endB && b.at(startB) == QLatin1Char('0'))
                ++startB;
            const qsizetype lengthA = endA - startA;
            const qsizetype lengthB = endB - startB;
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            const int digits = QStringView(a).mid(startA, lengthA).compare(QStringView(b).mid(startB, lengthB));
            if (digits != 0)
                return digits;
            i = endA;
            j = endB;
            continue;
        }
        const char32_t ca = QChar::toCaseFolded(a.at(i).unicode());
        const char32_t cb = QChar::toCaseFolded(b.at(j).unicode());
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// The state letter and process group of /proc/<pid>/stat, read without
// allocating; false when the process is gone or the line is odd.
bool readProcessState(const char *pid, char &state, long &group)
{
    char path[64];
    if (std::snprintf(path, sizeof path, "/proc/%s/stat", pid) >= int(sizeof path))
        return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char line[512];
    const ssize_t n = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    line[n] = '\0';
    // "pid (name) S ppid pgrp …": the name may hold spaces and parentheses.
    const char *close = std::strrchr(line, ')');
    if (!close || close[1] != ' ' || close[2] == '\0')
        return false;
    state = close[2];
    char *end = nullptr;
    (void)std::strtol(close + 3, &end, 10); // the parent
    group = std::strtol(end, &end, 10);
    return true;
}

// Whether a process of the group may still run. Zombies do not count: a
// background job orphaned by the shell becomes a zombie of whoever adopts
// it, which in some containers never reaps, and a zombie does nothing more.
bool groupHasLiveMembers(pid_t group)
{
    const bool anyMember = ::kill(-group, 0) == 0 || errno != ESRCH;
    if (!anyMember)
        return false;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return true; // cannot tell; the caller's bound ends the wait
    bool alive = false;
    while (const dirent *entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        char state = 0;
        long memberGroup = 0;
        if (readProcessState(entry->d_name, state, memberGroup) && memberGroup == group && state != 'Z'
            && state != 'X') {
            alive = true;
            break;
        }
    }
    ::closedir(proc);
    return alive;
}

} // namespace

bool makeProcessNonDumpable()
{
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

// ---- files ----------------------------------------------------------------

QString LocalFileOperations::readFile(const QString &path) const
{
    const QFileInfo info(path);
    if (info.isDir())
        throw OperationError(QStringLiteral("Is a directory"));
    // A device or a pipe (/dev/zero, a FIFO) would never end or never
    // answer; only regular files are read.
    if (info.exists() && !info.isFile())
        throw OperationError(QStringLiteral("Not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OperationError(fileErrorText(file));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw OperationError(fileErrorText(file));
    auto text = decodeUtf8(bytes);
    if (!text)
        throw OperationError(QStringLiteral("The file is not valid UTF-8 text"));
    return *text;
}

void LocalFileOperations::writeFile(const QString &text, const QString &path) const
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw OperationError(QStringLiteral("Could not create the folder ") + parent);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw OperationError(fileErrorText(file));
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        const QString error = fileErrorText(file);
        file.cancelWriting();
        throw OperationError(error);
    }
    if (!file.commit())
        throw OperationError(fileErrorText(file));
}

bool LocalFileOperations::fileExists(const QString &path) const
{
    return QFileInfo::exists(path);
}

void LocalFileOperations::createDirectory(const QString &path) const
{
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path))
        throw OperationError(QStringLiteral("Could not create the folder ") + path);
}

// ---- shell ----------------------------------------------------------------

LocalBashOperations::LocalBashOperations(QStringList extraSecretNames, TimeoutStart timeoutStart)
    : m_extraSecretNames(std::move(extraSecretNames)), m_timeoutStart(std::move(timeoutStart))
{
}

bool LocalBashOperations::isSecretVariable(const QString &name)
{
    return isSecretEnvironmentVariable(name, QString());
}

QProcessEnvironment LocalBashOperations::commandEnvironment() const
{
    // The application withdrew its credentials from its environment at
    // start; this also covers a caller that did not (tests, the CLI), by
    // name and by value, and every key variable the provider catalogue
    // names, whatever its spelling.
    QStringList named = m_extraSecretNames;
    for (const ai::ProviderInfo &provider : ai::ProviderRegistry::shared().allProviders()) {
        if (provider.authStrategy.envVar)
            named.append(*provider.authStrategy.envVar);
    }
    return withoutSecrets(QProcessEnvironment::systemEnvironment(), named);
}

QCoro::Task<BashResult> LocalBashOperations::runCommand(QString command, QString workingDirectory,
                                                        double timeoutSeconds, QPointer<net::CancellationToken> stop) const
{
    // Declared before the process so that they outlive its last signal.
    QByteArray out;
    QByteArray err;
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral("/bin/bash"));
    process->setArguments({QStringLiteral("-c"), command});
    process->setWorkingDirectory(workingDirectory);
    process->setProcessEnvironment(commandEnvironment());
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->setChildProcessModifier([] { ::setpgid(0, 0); });

    auto drain = [](QProcess *p, QProcess::ProcessChannel channel, QByteArray &into) {
        p->setReadChannel(channel);
        const QByteArray chunk = p->readAll();
        const qsizetype room = MaxStreamBytes - into.size();
        if (room > 0)
            into.append(chunk.left(room));
    };
    QProcess *raw = process.get();
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw,
                     [raw, &out, drain] { drain(raw, QProcess::StandardOutput, out); });
    QObject::connect(raw, &QProcess::readyReadStandardError, raw,
                     [raw, &err, drain] { drain(raw, QProcess::StandardError, err); });

    process->start();
    if (!process->waitForStarted(-1)) {
        const QString reason = process->errorString();
        throw OperationError(reason);
    }
    // The shell leads a group of its own (setpgid in the child), so the
    // group's id is its pid. The id stays taken while any member lives, so
    // signals to it reach no stranger until the group is empty.
    const auto group = static_cast<pid_t>(process->processId());

    // When this frame goes away early (the run was cancelled), the whole
    // group goes with it, not just the shell.
    struct GroupGuard
    {
        pid_t group;
        bool empty = false;
        ~GroupGuard()
        {
            if (!empty)
                ::kill(-group, SIGKILL);
        }
    } guard{group};

    // SIGTERM to the group once, then SIGKILL after the grace period to
    // whatever is left of it.
    bool terminated = false;
    bool killed = false;
    QTimer killTimer;
    killTimer.setSingleShot(true);
    QObject::connect(&killTimer, &QTimer::timeout, raw, [group, &killed] {
        killed = true;
        ::kill(-group, SIGKILL);
    });
    auto endGroup = [group, &terminated, &killTimer] {
        if (terminated)
            return;
        terminated = true;
        ::kill(-group, SIGTERM);
        killTimer.start(KillGraceMilliseconds);
    };

    if (std::isnan(timeoutSeconds))
        timeoutSeconds = 120.0;
    timeoutSeconds = std::clamp(timeoutSeconds, 0.0, 7.0 * 24 * 3600);
    QTimer terminateTimer;
    terminateTimer.setSingleShot(true);
    QObject::connect(&terminateTimer, &QTimer::timeout, raw, [raw, &endGroup] {
        if (raw->state() != QProcess::NotRunning)
            endGroup();
    });
    const std::chrono::milliseconds timeout(
        static_cast<qint64>(std::min(timeoutSeconds * 1000.0, 2147483647.0)));
    if (m_timeoutStart)
        m_timeoutStart(terminateTimer, timeout);
    else
        terminateTimer.start(timeout);

    // A stop ends the group as the time-out does, at once.
    if (stop) {
        QObject::connect(stop, &net::CancellationToken::cancelled, raw, [raw, &endGroup] {
            if (raw->state() != QProcess::NotRunning)
                endGroup();
        });
        if (stop->isCancelled())
            endGroup();
    }

    if (process->state() != QProcess::NotRunning)
        co_await qCoro(raw, &QProcess::finished);
    terminateTimer.stop();

    // The shell has gone; so does what it left behind. Polled, as nothing
    // signals the end of a group; a member stuck in the kernel after the
    // SIGKILL (a dead network mount) is given one more grace period.
    if (groupHasLiveMembers(group)) {
        endGroup();
        QElapsedTimer sinceKill;
        while (groupHasLiveMembers(group)) {
            if (killed && !sinceKill.isValid())
                sinceKill.start();
            if (sinceKill.isValid() && sinceKill.elapsed() > KillGraceMilliseconds)
                break;
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(10));
            co_await pause;
        }
    }
    killTimer.stop();
    guard.empty = !groupHasLiveMembers(group);

    drain(raw, QProcess::StandardOutput, out);
    drain(raw, QProcess::StandardError, err);
    if (out.size() >= MaxStreamBytes)
        trimPartialUtf8Tail(out);
    if (err.size() >= MaxStreamBytes)
        trimPartialUtf8Tail(err);

    BashResult result;
    result.stdoutText = decodeUtf8(out).value_or(QString());
    result.stderrText = decodeUtf8(err).value_or(QString());
    result.exitCode = process->exitCode();
    co_return result;
}

// ---- listings -------------------------------------------------------------

std::vector<LsEntry> LocalLsOperations::listDirectory(const QString &path) const
{
    const QFileInfo info(path);
    if (!info.exists())
        throw OperationError(QStringLiteral("No such file or directory"));
    if (!info.isDir())
        throw OperationError(QStringLiteral("Not a directory"));
    if (!info.isReadable() || !info.isExecutable())
        throw OperationError(QStringLiteral("Permission denied"));

    const QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    std::vector<LsEntry> result;
    result.reserve(entries.size());
    for (const QFileInfo &entry : entries) {
        LsEntry item;
        item.name = entry.fileName();
        item.isDirectory = entry.isDir();
        if (!item.isDirectory && entry.exists())
            item.size = static_cast<std::uint64_t>(entry.size());
        result.push_back(std::move(item));
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const LsEntry &a, const LsEntry &b) { return naturalCompare(a.name, b.name) < 0; });
    return result;
}

// ---- context --------------------------------------------------------------

ToolExecutionContext ToolExecutionContext::local(QString workingDirectory, QStringList allowedPaths)
{
    return ToolExecutionContext{std::move(workingDirectory), std::move(allowedPaths),
                                std::make_shared<LocalFileOperations>(), std::make_shared<LocalBashOperations>(),
                                std::make_shared<LocalLsOperations>()};
}

} // namespace vesk::agent

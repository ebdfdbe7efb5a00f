#include "VeskAgent/LocalOperations.h"

#include "VeskAgent/ToolExecutionContext.h"
#include "VeskAI/ProviderRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <memory>

#include <sys/types.h>
#include <unistd.h>

namespace vesk::agent {
namespace {

// Bytes as UTF-8 text, or none when they are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    // A sequence cut off at the very end is no decoder error; the round trip
    // catches it.
    if (decoder.hasError() || text.toUtf8() != bytes)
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

} // namespace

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

LocalBashOperations::LocalBashOperations(QStringList extraSecretNames)
    : m_extraSecretNames(std::move(extraSecretNames))
{
}

bool LocalBashOperations::isSecretVariable(const QString &name)
{
    const QString upper = name.toUpper();
    static const QStringList suffixes = {
        QStringLiteral("_API_KEY"), QStringLiteral("_APIKEY"),    QStringLiteral("_TOKEN"),
        QStringLiteral("_SECRET"),  QStringLiteral("_SECRET_KEY"), QStringLiteral("_ACCESS_KEY"),
        QStringLiteral("_PASSWORD"),
    };
    for (const QString &suffix : suffixes) {
        if (upper.endsWith(suffix))
            return true;
    }
    return upper == QLatin1String("API_KEY") || upper == QLatin1String("TOKEN")
        || upper.contains(QLatin1String("_TOKEN_")) || upper.contains(QLatin1String("_API_KEY_"));
}

QProcessEnvironment LocalBashOperations::commandEnvironment() const
{
    // Every key variable the provider catalogue names goes too, whatever
    // its spelling.
    QStringList named = m_extraSecretNames;
    for (const ai::ProviderInfo &provider : ai::ProviderRegistry::shared().allProviders()) {
        if (provider.authStrategy.envVar)
            named.append(*provider.authStrategy.envVar);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys()) {
        if (isSecretVariable(name) || named.contains(name))
            environment.remove(name);
    }
    return environment;
}

QCoro::Task<BashResult> LocalBashOperations::runCommand(QString command, QString workingDirectory,
                                                        double timeoutSeconds) const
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
    const qint64 pid = process->processId();

    // When this frame goes away early (the run was cancelled), the whole
    // group goes with it, not just the shell.
    struct GroupGuard
    {
        QProcess *process;
        qint64 pid;
        ~GroupGuard()
        {
            if (process->state() != QProcess::NotRunning)
                ::kill(-static_cast<pid_t>(pid), SIGKILL);
        }
    } guard{raw, pid};

    // Time-out: SIGTERM to the group, SIGKILL after a grace period to
    // whatever is left of it.
    if (std::isnan(timeoutSeconds))
        timeoutSeconds = 120.0;
    timeoutSeconds = std::clamp(timeoutSeconds, 0.0, 7.0 * 24 * 3600);
    QTimer terminateTimer;
    terminateTimer.setSingleShot(true);
    QTimer killTimer;
    killTimer.setSingleShot(true);
    QObject::connect(&terminateTimer, &QTimer::timeout, raw, [raw, pid, &killTimer] {
        if (raw->state() == QProcess::NotRunning)
            return;
        ::kill(-static_cast<pid_t>(pid), SIGTERM);
        killTimer.start(KillGraceMilliseconds);
    });
    QObject::connect(&killTimer, &QTimer::timeout, raw, [pid] { ::kill(-static_cast<pid_t>(pid), SIGKILL); });
    terminateTimer.start(static_cast<int>(std::min(timeoutSeconds * 1000.0, 2147483647.0)));

    if (process->state() != QProcess::NotRunning)
        co_await qCoro(raw, &QProcess::finished);
    terminateTimer.stop();
    killTimer.stop();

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

/*
 * Builds the paths of the agent files below one data folder and does the blocking reads and writes
 * on them. The path methods only put strings together and create nothing, so a caller runs
 * createFolder() before the first write. The write helpers take no lock themselves: a caller holds
 * lockFor() of the path across its whole read, change and write. Failures come back as an empty
 * optional from the plain readers and as AgentFileError from the helpers that guard existing
 * content.
 */
#include "chat/tools/ToolFiles.h"

#include "library/catalog/CatalogDatabase.h"
#include "platform/core/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <memory>

namespace vesk::chat {

// Returns a function, not a moment: each call of it reads the clock anew, so a long-lived tool
// notices when the date changes.
ToolClock systemToolClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

AgentFiles AgentFiles::standard()
{
    return AgentFiles{CatalogDatabase::dataDirectory()};
}

QString AgentFiles::agentFolder() const
{
    return dataFolder + QStringLiteral("/agent");
}

QString AgentFiles::memoryFile() const
{
    return agentFolder() + QStringLiteral("/MEMORY.md");
}

QString AgentFiles::userProfile() const
{
    return agentFolder() + QStringLiteral("/USER.md");
}

QString AgentFiles::memoryLogDirectory() const
{
    return agentFolder() + QStringLiteral("/memory");
}

namespace {

QString datedName(const QDateTime &date, const QString &pattern)
{
    // The C locale: Gregorian calendar and ASCII digits, so a user with
    // another calendar or numbering system still gets the same file names
    // the catalogue uses.
    return QLocale::c().toString(date.toLocalTime(), pattern);
}

} // namespace

// The day is that of the local zone. A moment of 23:30 UTC on 31 March, on a machine two hours
// ahead, goes to the file of 1 April, and monthlySummary() likewise gives April for it.
QString AgentFiles::dailyLog(const QDateTime &date) const
{
    return memoryLogDirectory() + QLatin1Char('/') + datedName(date, QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".jsonl");
}

QString AgentFiles::monthlySummary(const QDateTime &date) const
{
    return memoryLogDirectory() + QLatin1Char('/') + datedName(date, QStringLiteral("yyyy-MM")) + QStringLiteral(".md");
}

QString AgentFiles::yearlySummary(const QDateTime &date) const
{
    return memoryLogDirectory() + QLatin1Char('/') + datedName(date, QStringLiteral("yyyy")) + QStringLiteral(".md");
}

namespace toolfiles {

std::optional<QByteArray> readFileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading breaks off, so only the error state tells a
    // short read from a complete one.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    return files::decodeUtf8(bytes);
}

std::optional<QString> readUtf8File(const QString &path)
{
    const std::optional<QByteArray> bytes = readFileBytes(path);
    if (!bytes)
        return std::nullopt;
    return decodeUtf8(*bytes);
}

// The key is the absolute path, so a relative and an absolute spelling of one file share a lock,
// and the file need not exist yet. The registry's own mutex is held only for the lookup, not while
// the caller uses the returned lock.
std::mutex &lockFor(const QString &path)
{
    static std::mutex registryLock;
    static QHash<QString, std::shared_ptr<std::mutex>> locks;
    const QString key = QFileInfo(path).absoluteFilePath();
    const std::lock_guard guard(registryLock);
    // The hash may move its entries as it grows; the mutex sits behind a pointer because its
    // address must not change.
    std::shared_ptr<std::mutex> &slot = locks[key];
    if (!slot)
        slot = std::make_shared<std::mutex>();
    return *slot; // never removed, so the reference stays valid
}

void createFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return;
    // Asks again after mkpath(), so a normal return means a folder really is there. A plain file
    // at that path ends in the exception.
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        throw AgentFileError(QStringLiteral("Could not create the folder ") + path);
}

// Keeps "no file yet" apart from "a file we cannot use". A caller may start from empty text on
// none, but doing so for an unreadable file would overwrite its content.
std::optional<QString> readExistingUtf8(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const std::optional<QByteArray> bytes = readFileBytes(path);
    if (!bytes)
        throw AgentFileError(QStringLiteral("Could not read ") + path);
    std::optional<QString> text = decodeUtf8(*bytes);
    if (!text)
        throw AgentFileError(QStringLiteral("The file ") + path + QStringLiteral(" is not valid UTF-8; it was left unchanged."));
    return text;
}

void writeAtomically(const QString &path, const QString &text)
{
    if (const std::optional<QString> failure = files::writeFileAtomically(path, text.toUtf8()))
        throw AgentFileError(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + *failure);
}

void appendLine(const QString &path, const QByteArray &line)
{
    if (!QFileInfo::exists(path)) {
        if (const std::optional<QString> failure = files::writeFileAtomically(path, line))
            throw AgentFileError(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + *failure);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw AgentFileError(QStringLiteral("Could not open ") + path + QStringLiteral(" for appending: ") + file.errorString());
    // The old size is both the place to write and the point to cut back to, so the file must not
    // change in between; the caller's lock sees to that. With "a" in the file and "b\n" to append,
    // size is 1, the bytes written are "\nb\n" and the file becomes "a\nb\n".
    const qint64 size = file.size();
    QByteArray bytes;
    if (size > 0) {
        // A line someone else left unfinished must not swallow ours.
        if (!file.seek(size - 1))
            throw AgentFileError(QStringLiteral("Could not append to ") + path);
        char last = 0;
        if (file.read(&last, 1) == 1 && last != '\n')
            bytes.append('\n');
    }
    bytes.append(line);
    // The flush belongs to the check: QFile buffers, and a full disk might otherwise show only
    // when the file closes. The error text is taken before resize(), which could replace it.
    if (!file.seek(size) || file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.resize(size);
        throw AgentFileError(QStringLiteral("Could not append to ") + path + QStringLiteral(": ") + reason);
    }
}

} // namespace toolfiles

} // namespace vesk::chat

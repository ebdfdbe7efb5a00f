/*
 * Hands log lines from any calling thread to one worker thread through a mutex-guarded queue, and
 * the worker appends them to a size-limited file. write() fixes the target paths and queues the
 * entry; run() takes entries out in order and passes them to writeLine(), which formats, masks,
 * rotates and writes. Two counters, lines queued and lines finished, let flush() wait for a given
 * point in the queue. The open file and its paths belong to the worker once start() has launched
 * it, so they need no lock.
 */
#include "library/support/LogFileWriter.h"

#include "library/support/DataFolder.h"
#include "library/support/SecretRedactor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringEncoder>

namespace vesk {

LogFileWriter &LogFileWriter::shared()
{
    // Never destroyed: log calls may still arrive while statics are torn down.
    static LogFileWriter *const writer = new LogFileWriter(FollowDataFolder{});
    return *writer;
}

LogFileWriter::LogFileWriter(QString logFilePath, QString rotatedFilePath, std::uint64_t maxFileSize)
    : m_logFilePath(std::move(logFilePath))
    , m_rotatedFilePath(std::move(rotatedFilePath))
    , m_maxFileSize(maxFileSize)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    start();
}

// Leaves both path members empty, so logFilePath() and rotatedFilePath() look up the data folder
// again on each call.
LogFileWriter::LogFileWriter(FollowDataFolder)
    : m_maxFileSize(DefaultMaxFileSize)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    start();
}

void LogFileWriter::start()
{
    // Set before the thread exists, because afterwards only the worker may touch these two paths.
    m_openLogFilePath = logFilePath();
    m_openRotatedFilePath = rotatedFilePath();
    m_thread = std::thread([this] {
        openLogFile();
        run();
    });
}

QString LogFileWriter::logFilePath() const
{
    return m_logFilePath.isEmpty() ? dataFolderPath() + QStringLiteral("/logs/vesklore.log") : m_logFilePath;
}

QString LogFileWriter::rotatedFilePath() const
{
    return m_rotatedFilePath.isEmpty() ? dataFolderPath() + QStringLiteral("/logs/vesklore.1.log") : m_rotatedFilePath;
}

LogFileWriter::~LogFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void LogFileWriter::write(const QString &level, const QString &category, const QString &message)
{
    // The paths are resolved on the calling thread, so a line queued before the data folder
    // changes still goes to the old folder's log.
    Entry entry{level, category, message, logFilePath(), rotatedFilePath()};
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(entry));
        ++m_queued;
    }
    m_wake.notify_one();
}

void LogFileWriter::flush()
{
    std::unique_lock lock(m_mutex);
    // With 7 lines queued and 5 finished, this waits for 7; lines queued later do not prolong the
    // wait.
    const std::uint64_t target = m_queued;
    m_idle.wait(lock, [&] { return m_written >= target; });
}

void LogFileWriter::setClock(std::function<QDateTime()> clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

void LogFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_pending.empty(); });
        while (!m_pending.empty()) {
            Entry entry = std::move(m_pending.front());
            m_pending.pop_front();
            // writeLine() locks m_mutex itself to copy the clock, so holding it here would
            // deadlock, and write() would have to wait for the disk.
            lock.unlock();
            writeLine(entry);
            lock.lock();
            // Counts dropped lines too; otherwise flush() would wait forever after a failed write.
            ++m_written;
            m_idle.notify_all();
        }
        // Checked only once the queue is empty, so the destructor's join waits for the remaining
        // lines.
        if (m_stopping)
            return;
    }
}

void LogFileWriter::openLogFile()
{
    QDir().mkpath(QFileInfo(m_openLogFilePath).absolutePath()); // failure: the open below fails too
    auto file = std::make_unique<QFile>(m_openLogFilePath);
    // Unbuffered: each line goes straight to the file, nothing to flush at exit.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        m_file.reset();
        return;
    }
    m_file = std::move(file);
}

void LogFileWriter::rotateIfNeeded()
{
    if (!m_file)
        return;
    const qint64 size = m_file->size();
    // The size is tested before the new line is added: with a limit of 100, a 99-byte file still
    // takes a 30-byte line and is rotated at the next write.
    if (size < 0 || std::uint64_t(size) < m_maxFileSize)
        return;
    m_file->close();
    m_file.reset();
    // QFile::rename() does not overwrite an existing file, so the old backup has to go first.
    QFile::remove(m_openRotatedFilePath);                   // a missing backup is fine
    QFile::rename(m_openLogFilePath, m_openRotatedFilePath); // failure: keep writing to the old file
    openLogFile();
}

void LogFileWriter::writeLine(const Entry &entry)
{
    std::function<QDateTime()> clock;
    {
        std::lock_guard lock(m_mutex);
        clock = m_clock;
    }
    const QString time = QLocale::c().toString(clock().toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString line = QLatin1Char('[') + time + QStringLiteral("] [") + entry.level + QStringLiteral("] [")
                         + entry.category + QStringLiteral("] ") + redactSecrets(entry.message) + QLatin1Char('\n');
    // Text with unpaired surrogates cannot be UTF-8 without loss: drop it.
    QStringEncoder encoder(QStringEncoder::Utf8);
    const QByteArray bytes = encoder.encode(line);
    if (encoder.hasError())
        return;
    if (entry.logFilePath != m_openLogFilePath) {
        m_file.reset();
        m_openLogFilePath = entry.logFilePath;
        m_openRotatedFilePath = entry.rotatedFilePath;
    }
    rotateIfNeeded();
    if (!m_file)
        openLogFile();
    if (!m_file)
        return;
    m_file->write(bytes);
}

} // namespace vesk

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
    static LogFileWriter *const writer = [] {
        const QString logs = dataFolderPath() + QStringLiteral("/logs/");
        return new LogFileWriter(logs + QStringLiteral("vesklore.log"), logs + QStringLiteral("vesklore.1.log"));
    }();
    return *writer;
}

LogFileWriter::LogFileWriter(QString logFilePath, QString rotatedFilePath, std::uint64_t maxFileSize)
    : m_logFilePath(std::move(logFilePath))
    , m_rotatedFilePath(std::move(rotatedFilePath))
    , m_maxFileSize(maxFileSize)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    m_thread = std::thread([this] {
        openLogFile();
        run();
    });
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
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back({level, category, message});
        ++m_queued;
    }
    m_wake.notify_one();
}

void LogFileWriter::flush()
{
    std::unique_lock lock(m_mutex);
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
            lock.unlock();
            writeLine(entry);
            lock.lock();
            ++m_written;
            m_idle.notify_all();
        }
        if (m_stopping)
            return;
    }
}

void LogFileWriter::openLogFile()
{
    QDir().mkpath(QFileInfo(m_logFilePath).absolutePath()); // failure: the open below fails too
    auto file = std::make_unique<QFile>(m_logFilePath);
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
    if (size < 0 || std::uint64_t(size) < m_maxFileSize)
        return;
    m_file->close();
    m_file.reset();
    QFile::remove(m_rotatedFilePath);               // a missing backup is fine
    QFile::rename(m_logFilePath, m_rotatedFilePath); // failure: keep writing to the old file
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
    rotateIfNeeded();
    if (!m_file)
        openLogFile();
    if (!m_file)
        return;
    m_file->write(bytes);
}

} // namespace vesk

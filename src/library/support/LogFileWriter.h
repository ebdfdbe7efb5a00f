#pragma once

// The file log: "logs/vesklore.log" in the data folder, one line per entry,
//   "[" time "] [" level "] [" category "] " message "\n"
// with the local time as "yyyy-MM-dd HH:mm:ss" (POSIX locale), taken when
// the line is written. Before each write the file is rotated when it
// already holds maxFileSize (5 MiB) or more: the old backup is deleted, the
// log becomes "vesklore.1.log" and a new empty log is started.
//
// Threading: write() only queues the line and returns; one worker thread
// owned by the writer formats and writes the lines in the order write() was
// called, each whole. The file handle and the clock are touched only on
// that thread. Secrets in a message are masked there (redactSecrets), also
// for lines handed in directly rather than through the log calls. Failures
// (no folder, no file, a failed rename) lose the line silently; a later
// write tries to open the file again. Nothing here throws.

#include <QDateTime>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QFile;

namespace vesk {

class LogFileWriter final
{
public:
    static constexpr std::uint64_t DefaultMaxFileSize = 5 * 1024 * 1024;

    // The process's writer over the data folder's log, created on first use
    // (thread-safe) and kept until the process ends. It follows the data
    // folder: each line goes to the log of the folder at the time of its
    // write() (tests give every test a home of its own).
    static LogFileWriter &shared();

    // A writer over the given files (tests; shared() uses the data folder).
    LogFileWriter(QString logFilePath, QString rotatedFilePath, std::uint64_t maxFileSize = DefaultMaxFileSize);
    // Writes what is queued, then stops the worker.
    ~LogFileWriter();
    LogFileWriter(const LogFileWriter &) = delete;
    LogFileWriter &operator=(const LogFileWriter &) = delete;

    // Queues one line; never blocks on the disk.
    void write(const QString &level, const QString &category, const QString &message);
    // Blocks until every line queued before the call is written.
    void flush();

    // Test hook: the clock the worker reads for each line's time.
    void setClock(std::function<QDateTime()> clock);

    [[nodiscard]] QString logFilePath() const;
    [[nodiscard]] QString rotatedFilePath() const;
    [[nodiscard]] std::uint64_t maxFileSize() const { return m_maxFileSize; }

private:
    struct Entry
    {
        QString level, category, message;
        QString logFilePath, rotatedFilePath;
    };
    struct FollowDataFolder
    {
    };

    explicit LogFileWriter(FollowDataFolder);
    void start();
    void run();
    void writeLine(const Entry &entry);
    void openLogFile();
    void rotateIfNeeded();

    const QString m_logFilePath;     // empty: the data folder's
    const QString m_rotatedFilePath; // empty: the data folder's
    const std::uint64_t m_maxFileSize;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Entry> m_pending;
    std::uint64_t m_queued = 0;  // lines handed to write()
    std::uint64_t m_written = 0; // lines the worker has finished with
    bool m_stopping = false;
    std::function<QDateTime()> m_clock;

    // Worker-thread state: the file open and the paths it was opened for.
    std::unique_ptr<QFile> m_file;
    QString m_openLogFilePath;
    QString m_openRotatedFilePath;

    std::thread m_thread;
};

} // namespace vesk

#pragma once

// The speech audio of recent read-alouds on disk for an hour, so the same
// text in the same voice plays again without a request.
//
// Entries: the file "<sha256 of ttsKey + "|" + text, lower-case hex>.wav" in
// the folder "tts" of the user's cache folder, one utterance as a float
// WAVE file of our own writing. An entry is fresh while now minus its
// modification time is below 3600 s (a time in the future is fresh).
//
// Every file operation runs on the cache's one worker thread, one at a
// time, in call order; the calls return at once and are awaited on the
// caller's thread. Nothing reaches the caller as an error: a stale or
// unreadable entry is deleted and is a miss, a failed store is logged
// ("voice" category) and leaves no file, a failed listing purges nothing.

#include "VeskVoice/PCMBuffer.h"
#include "VeskVoice/PCMStream.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThreadPool;

namespace vesk::voice {

class TTSCacheError final
{
public:
    enum class Kind { bufferAllocationFailed };
    [[nodiscard]] static QString description(Kind kind); // "Failed to allocate audio buffer for cached TTS file"
};

class TTSAudioCache final
{
public:
    using Clock = std::function<QDateTime()>;
    // Called before each write of a store (0: the header, i + 1: buffer i);
    // false fails the store there. Tests inject faults with it.
    using WriteCheck = std::function<bool(int step)>;

    static constexpr double ttlSeconds = 3600;

    // The process's cache over QStandardPaths' cache folder + "/tts".
    static TTSAudioCache &shared();
    // A cache over folder (created now; a failure is silent and later
    // stores fail and are logged).
    explicit TTSAudioCache(QString folder, Clock clock = {});
    ~TTSAudioCache();
    TTSAudioCache(const TTSAudioCache &) = delete;
    TTSAudioCache &operator=(const TTSAudioCache &) = delete;

    [[nodiscard]] QString folder() const { return m_folder; }
    void setWriteCheck(WriteCheck check);

    // The entry's file path (pure; any thread).
    [[nodiscard]] QString filePath(const QString &text, const QString &ttsKey) const;
    [[nodiscard]] static QString fileName(const QString &text, const QString &ttsKey);

    // A stream of the whole utterance as one buffer when a fresh entry
    // reads; nothing otherwise (a stale or unreadable file is deleted).
    [[nodiscard]] QCoro::Task<std::optional<PCMStream>> load(QString text, QString ttsKey);
    // Writes the buffers as the entry (replacing an older one); nothing for
    // an empty list.
    [[nodiscard]] QCoro::Task<> store(QList<PCMBuffer> buffers, QString text, QString ttsKey);
    // Deletes the ".wav" files whose age is 3600 s or more.
    [[nodiscard]] QCoro::Task<> purge();

    // Our float WAVE bytes of the buffers (same format as the first), and
    // back. Nothing for bytes that are not a whole such file.
    [[nodiscard]] static QByteArray wavHeader(const PCMBuffer &format, std::uint64_t frames);
    [[nodiscard]] static QByteArray wavFrames(const PCMBuffer &buffer, int channels);
    [[nodiscard]] static std::optional<PCMBuffer> readWAV(const QByteArray &bytes);

private:
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] std::optional<PCMBuffer> loadOnWorker(const QString &path) const;
    void storeOnWorker(const QList<PCMBuffer> &buffers, const QString &path, const QString &text) const;
    void purgeOnWorker() const;

    QString m_folder;
    Clock m_clock;
    mutable std::mutex m_checkMutex;
    WriteCheck m_writeCheck;
    std::unique_ptr<QThreadPool> m_worker;
};

// The buffers of one read-aloud, gathered while it plays. Any thread.
class TTSBufferCollector final
{
public:
    void append(PCMBuffer buffer)
    {
        const std::lock_guard lock(m_mutex);
        m_buffers.append(std::move(buffer));
    }
    [[nodiscard]] QList<PCMBuffer> buffers() const
    {
        const std::lock_guard lock(m_mutex);
        return m_buffers;
    }

private:
    mutable std::mutex m_mutex;
    QList<PCMBuffer> m_buffers;
};

} // namespace vesk::voice

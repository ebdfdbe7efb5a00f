/*
 * Keeps synthesised speech on disk as float WAVE files and hands it back as a one-buffer stream
 * while the file is fresh. load(), store() and purge() queue a job on the one-thread pool and
 * co_await it; the matching OnWorker method does the file work there. Both load() and store()
 * derive the path from fileName(), so they agree on an entry without an index. wavHeader() and
 * wavFrames() write the layout that readWAVFrom() parses, so a change of format has to touch both
 * sides. The write check can be replaced while a job runs, which is why it has a mutex.
 */
#include "voice/TTSAudioCache.h"

#include "library/support/LogCategory.h"

#include <QCoro/QCoroFuture>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QLoggingCategory>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace vesk::voice {

namespace {

constexpr quint16 cacheFormatIEEEFloat = 3;

// Appends v low byte first, as RIFF requires, whatever the byte order of the machine: 16 becomes
// 10 00 00 00 in hex.
void cachePut32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void cachePut16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

// The caller must have made sure that four bytes exist at this offset; nothing is checked here.
// The offset need not be aligned.
quint32 cacheU32At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 cacheU16At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

} // namespace

// The enum has a single kind, so the argument is not looked at. A second kind would need a branch
// here.
QString TTSCacheError::description(Kind)
{
    return QStringLiteral("Failed to allocate audio buffer for cached TTS file");
}

TTSAudioCache &TTSAudioCache::shared()
{
    static TTSAudioCache cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tts"));
    return cache;
}

TTSAudioCache::TTSAudioCache(QString folder, Clock clock)
    : m_folder(std::move(folder))
    , m_clock(std::move(clock))
    , m_worker(std::make_unique<QThreadPool>())
{
    m_worker->setMaxThreadCount(1); // one file operation at a time, in call order
    QDir().mkpath(m_folder);
}

TTSAudioCache::~TTSAudioCache()
{
    // Queued jobs hold a bare `this`, so they have to finish while the members still exist.
    m_worker->waitForDone();
}

// Applies to stores whose job starts later; one already running keeps the copy it took.
void TTSAudioCache::setWriteCheck(WriteCheck check)
{
    const std::lock_guard lock(m_checkMutex);
    m_writeCheck = std::move(check);
}

QDateTime TTSAudioCache::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

// Hashing gives a fixed-length name (64 hex digits plus ".wav") however long the text is, and
// keeps slashes and other awkward characters out of the path. For ttsKey "openai:alloy" and text
// "Hello" the hashed bytes are "openai:alloy|Hello". Changing this recipe turns existing entries
// into misses, which stay on disk until purge() finds them old enough.
QString TTSAudioCache::fileName(const QString &text, const QString &ttsKey)
{
    const QByteArray key = (ttsKey + QLatin1Char('|') + text).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".wav");
}

QString TTSAudioCache::filePath(const QString &text, const QString &ttsKey) const
{
    return m_folder + QLatin1Char('/') + fileName(text, ttsKey);
}

// Builds the 44 bytes before the samples. The size in the RIFF field leaves out its own first 8
// bytes, hence 36 plus the data. One second of mono at 24000 Hz has 24000 * 1 * 4 = 96000 data
// bytes, so the RIFF size is 96036 and the byte rate 96000. The data size is cut to 32 bits here;
// storeOnWorker() refuses longer audio beforehand.
QByteArray TTSAudioCache::wavHeader(const PCMBuffer &format, std::uint64_t frames)
{
    const auto channels = quint16(format.channelCount());
    const quint32 dataBytes = quint32(frames * channels * 4);
    QByteArray out;
    out.append("RIFF");
    cachePut32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    cachePut32(out, 16);
    cachePut16(out, cacheFormatIEEEFloat);
    cachePut16(out, channels);
    cachePut32(out, quint32(format.sampleRate()));
    cachePut32(out, quint32(format.sampleRate()) * channels * 4);
    cachePut16(out, quint16(channels * 4));
    cachePut16(out, 32);
    out.append("data");
    cachePut32(out, dataBytes);
    return out;
}

// Interleaves the channels frame by frame, as WAVE wants them. `channels` is the file's count,
// taken from the first buffer of the store, and may differ from this buffer's own.
QByteArray TTSAudioCache::wavFrames(const PCMBuffer &buffer, int channels)
{
    const std::uint32_t frames = buffer.frameLength();
    QByteArray out(qsizetype(frames) * channels * 4, Qt::Uninitialized);
    char *at = out.data();
    for (std::uint32_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // A buffer with fewer channels than the file repeats its last one, so mono in a stereo
            // file sounds on both sides. Without this clamp the frame size would not match the
            // header.
            const float *data = buffer.floatChannelData(std::min(c, buffer.channelCount() - 1));
            const float sample = data ? data[f] : 0.0f;
            quint32 bits;
            std::memcpy(&bits, &sample, 4);
            qToLittleEndian(bits, at);
            at += 4;
        }
    }
    return out;
}

namespace {

// Reads our float WAVE file from the device's current position straight into
// one buffer: a 60 s utterance is several megabytes, and the read-aloud
// waits for it. Nothing for anything but a whole such file.
std::optional<PCMBuffer> readWAVFrom(QIODevice &device)
{
    const qint64 size = device.size();
    QByteArray head = device.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<quint16> channels;
    double rate = 0;
    // Walks the chunks until the data chunk, which ends the search either way. Unknown chunks are
    // skipped, and running out of chunks first is a failure.
    for (;;) {
        const QByteArray chunk = device.read(8);
        if (chunk.size() < 8)
            return std::nullopt;
        const QByteArray id = chunk.left(4);
        const quint32 chunkSize = cacheU32At(chunk, 4);
        const qint64 body = device.pos();
        // Adding in 64 bits keeps a huge chunk size from wrapping round and passing the test. It
        // also bounds the allocation below by the real size of the file.
        if (quint64(body) + chunkSize > quint64(size))
            return std::nullopt; // truncated
        if (id == "fmt ") {
            // The fields read below lie within the first 16 bytes: format tag at 0, channels at 2,
            // rate at 4, bits per sample at 14. The upper limit stops a damaged size from causing
            // a large read.
            if (chunkSize < 16 || chunkSize > 4096)
                return std::nullopt;
            const QByteArray fmt = device.read(chunkSize);
            if (fmt.size() != qsizetype(chunkSize) || cacheU16At(fmt, 0) != cacheFormatIEEEFloat
                || cacheU16At(fmt, 14) != 32)
                return std::nullopt;
            channels = cacheU16At(fmt, 2);
            rate = cacheU32At(fmt, 4);
        } else if (id == "data") {
            // The format must come before the data, and the data must hold whole frames. In stereo
            // a frame is 8 bytes, so 24 bytes are 3 frames and 20 bytes are rejected.
            if (!channels || *channels == 0 || chunkSize % (4u * *channels) != 0)
                return std::nullopt;
            const int count = *channels;
            const std::uint64_t frames = chunkSize / (4u * count);
            std::optional<PCMBuffer> buffer = PCMBuffer::make(PCMFormat::float32, rate, count, frames);
            if (!buffer) {
                logError(LogCategory::voice, TTSCacheError::description(TTSCacheError::Kind::bufferAllocationFailed));
                return std::nullopt;
            }
            if (frames == 0)
                return buffer;
            if (count == 1 && QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
                // The file's samples are the buffer's bytes.
                auto *out = reinterpret_cast<char *>(buffer->mutableFloatChannelData(0));
                if (device.read(out, chunkSize) != qint64(chunkSize))
                    return std::nullopt;
                return buffer;
            }
            std::vector<float *> out(static_cast<size_t>(count));
            for (int c = 0; c < count; ++c)
                out[size_t(c)] = buffer->mutableFloatChannelData(c);
            // Reads in pieces, so the interleaved copy stays small beside the final buffer: in
            // stereo a full piece is 16384 * 2 * 4 = 131072 bytes.
            constexpr std::uint64_t kFramesPerRead = 16384;
            QByteArray piece;
            for (std::uint64_t done = 0; done < frames;) {
                const std::uint64_t n = std::min(kFramesPerRead, frames - done);
                piece = device.read(qint64(n) * 4 * count);
                if (piece.size() != qsizetype(n) * 4 * count)
                    return std::nullopt;
                const char *in = piece.constData();
                for (std::uint64_t f = done; f < done + n; ++f)
                    for (int c = 0; c < count; ++c, in += 4) {
                        const quint32 bits = qFromLittleEndian<quint32>(in);
                        std::memcpy(out[size_t(c)] + f, &bits, 4);
                    }
                done += n;
            }
            // RIFF pads a chunk of odd length with one byte that its size does not count, so a
            // 5-byte chunk is followed by the next header 6 bytes after its body starts.
            return buffer;
        } else if (!device.seek(body + chunkSize + (chunkSize & 1))) {
            return std::nullopt;
        }
    }
}

} // namespace

std::optional<PCMBuffer> TTSAudioCache::readWAV(const QByteArray &bytes)
{
    QBuffer device;
    device.setData(bytes);
    if (!device.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readWAVFrom(device);
}

// Runs on the worker. A missing file has an invalid time and takes the stale path, where the
// remove has nothing to do. An age of exactly 3600.0 s is already stale; a modification time in
// the future gives a negative age and passes.
std::optional<PCMBuffer> TTSAudioCache::loadOnWorker(const QString &path) const
{
    const QFileInfo info(path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    if (!modified.isValid() || double(modified.msecsTo(now())) / 1000.0 >= ttlSeconds) {
        QFile::remove(path);
        return std::nullopt;
    }
    QFile file(path);
    std::optional<PCMBuffer> buffer;
    if (file.open(QIODevice::ReadOnly))
        buffer = readWAVFrom(file);
    if (!buffer) {
        // A fresh file we cannot read would fail every read-aloud of its
        // text for an hour: it goes, and the text is synthesised again.
        file.close();
        QFile::remove(path);
    }
    return buffer;
}

// The strings are taken by value because the coroutine outlives the call expression. After the
// co_await only locals are used, not the cache itself.
QCoro::Task<std::optional<PCMStream>> TTSAudioCache::load(QString text, QString ttsKey)
{
    const QString path = filePath(text, ttsKey);
    auto future = QtConcurrent::run(m_worker.get(), [this, path] { return loadOnWorker(path); });
    std::optional<PCMBuffer> buffer = co_await future;
    if (!buffer)
        co_return std::nullopt;
    StreamPair<PCMBuffer> pair = makeStream<PCMBuffer>();
    pair.writer.write(std::move(*buffer));
    pair.writer.finish();
    co_return std::move(pair.stream);
}

// Runs on the worker and needs a non-empty list, which store() ensures. The first buffer sets rate
// and channel count for the whole file, while the frame count is the sum over the list. An empty
// `failure` at the end means success.
void TTSAudioCache::storeOnWorker(const QList<PCMBuffer> &buffers, const QString &path, const QString &text) const
{
    WriteCheck check;
    {
        // Copied under the lock and called outside it, so a check may take its time or call
        // setWriteCheck() without a deadlock.
        const std::lock_guard lock(m_checkMutex);
        check = m_writeCheck;
    }
    const PCMBuffer &first = buffers.front();
    const int channels = first.channelCount();
    std::uint64_t frames = 0;
    for (const PCMBuffer &b : buffers)
        frames += b.frameLength();

    QString failure;
    QSaveFile file(path);
    // The RIFF size field is 32 bits wide and holds the data plus 36, so at most 4294967295 - 36 =
    // 4294967259 data bytes fit.
    if (!first.hasFloatData() || frames * std::uint64_t(channels) * 4 > 0xFFFFFFFFull - 36) {
        failure = QStringLiteral("The audio cannot be stored as one WAVE file");
    } else if (!file.open(QIODevice::WriteOnly)) {
        failure = file.errorString();
    } else {
        const auto write = [&](int step, const QByteArray &bytes) {
            if (check && !check(step)) {
                failure = QStringLiteral("The write was refused");
                return false;
            }
            if (file.write(bytes) != bytes.size()) {
                failure = file.errorString();
                return false;
            }
            return true;
        };
        bool ok = write(0, wavHeader(first, frames));
        for (qsizetype i = 0; ok && i < buffers.size(); ++i)
            ok = write(int(i) + 1, wavFrames(buffers[i], channels));
        // QSaveFile writes to a temporary file and puts it in place only on commit, so an older
        // entry stays whole until the new one is complete.
        if (ok && !file.commit())
            failure = file.errorString().isEmpty() ? QStringLiteral("The file could not be saved") : file.errorString();
        if (!ok)
            file.cancelWriting();
    }
    if (failure.isEmpty()) {
        qCDebug(loggingCategory(LogCategory::voice)).noquote() << QStringLiteral("Cached TTS audio for: ") + text.left(50);
        return;
    }
    logError(LogCategory::voice, QStringLiteral("Failed to cache TTS audio: ") + failure);
    // A failed store also takes away an older entry at this path, so the next load of the text is
    // a miss.
    QFile::remove(path);
}

QCoro::Task<> TTSAudioCache::store(QList<PCMBuffer> buffers, QString text, QString ttsKey)
{
    if (buffers.isEmpty())
        co_return;
    const QString path = filePath(text, ttsKey);
    auto future = QtConcurrent::run(m_worker.get(), [this, buffers = std::move(buffers), path, text] {
        storeOnWorker(buffers, path, text);
    });
    co_await future;
}

void TTSAudioCache::purgeOnWorker() const
{
    const QDir dir(m_folder);
    if (!dir.exists())
        return;
    const QDateTime current = now();
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    // The suffix test is case-sensitive and subfolders are not entered. Unlike loadOnWorker(), a
    // file whose time cannot be read is left alone. The clock is read once, so the whole pass
    // judges by the same moment.
    for (const QFileInfo &entry : entries) {
        if (entry.suffix() != QLatin1String("wav"))
            continue;
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid())
            continue;
        if (double(modified.msecsTo(current)) / 1000.0 >= ttlSeconds)
            QFile::remove(entry.filePath());
    }
}

QCoro::Task<> TTSAudioCache::purge()
{
    auto future = QtConcurrent::run(m_worker.get(), [this] { purgeOnWorker(); });
    co_await future;
}

} // namespace vesk::voice

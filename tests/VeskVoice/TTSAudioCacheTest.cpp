// The speech audio cache on real files in a temporary folder, with an
// injected clock: names, the hour's boundary, the purge, unreadable files
// and failed stores.
#include "VoiceTestSupport.h"

#include "voice/TTSAudioCache.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QSet>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tts_audio_cache_test {

using vesk::voice::PCMBuffer;
using vesk::voice::TTSAudioCache;
using namespace vesk::voice_test;

// Error lines of the "voice" category that reach Qt's log.
struct VoiceLog
{
    // Qt takes a plain function pointer as its handler, so the lambda cannot capture this and
    // finds the object through active. That allows one VoiceLog at a time. The pointer is set
    // before the handler is installed, so the first message already finds it.
    VoiceLog()
    {
        active = this;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            // The category may be null, so it is tested before use. Messages that do not match are
            // dropped, not passed on to the previous handler, for as long as this object lives.
            if (type == QtCriticalMsg && context.category && QByteArray(context.category).endsWith(".voice")) {
                const QMutexLocker lock(&active->mutex);
                active->errors.append(message);
            }
        });
    }
    ~VoiceLog()
    {
        // The reverse of the constructor's order: the old handler is back before active becomes
        // null, so a later message does not go through a null pointer.
        qInstallMessageHandler(previous);
        active = nullptr;
    }
    QStringList errorLines()
    {
        // Qt calls the handler on whichever thread logs, so the list is copied under the same lock
        // that guards appending.
        const QMutexLocker lock(&mutex);
        return errors;
    }
    static inline VoiceLog *active = nullptr;
    QtMessageHandler previous = nullptr;
    QMutex mutex;
    QStringList errors;
};

class TTSCache : public ::testing::Test
{
protected:
    // Relies on the declaration order dir, clock, cache: the path is read from dir here, and the
    // lambda reads clock through this at each call, so a changed clock would be seen at once.
    // Neither caches nor tts exists beforehand.
    TTSCache() : cache(dir.path() + QStringLiteral("/caches/tts"), [this] { return clock; }) {}

    // Sets the modification time relative to the injected clock; a negative age puts it in the
    // future. QFile can set the time only on an open file. A failed ASSERT here leaves only this
    // helper, and the test carries on.
    void age(const QString &path, qint64 seconds)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(clock.addSecs(-seconds), QFileDevice::FileModificationTime));
    }
    // Gives three kinds of answer: nullopt for a miss, the samples for a stream of exactly one
    // buffer, and the single value -99 for a stream that fails or holds another number of buffers.
    // The -99 matches no expected samples, so a broken hit is not mistaken for a miss.
    std::optional<QList<float>> loaded(const QString &text, const QString &key)
    {
        auto task = cache.load(text, key);
        std::optional<vesk::voice::PCMStream> stream = QCoro::waitFor(task);
        if (!stream)
            return std::nullopt;
        auto drained = drainPCM(std::move(*stream));
        if (drained.failure || drained.items.size() != 1)
            return QList<float>{-99};
        return drained.items[0].floatSamples();
    }
    // Waits for the task, so the file work is over when a test looks at the folder.
    void store(QList<PCMBuffer> buffers, const QString &text, const QString &key)
    {
        auto task = cache.store(std::move(buffers), text, key);
        QCoro::waitFor(task);
    }

    QTemporaryDir dir;
    // Stands still during a test. Being ten seconds ahead of real time, it makes a file written
    // now look about ten seconds old, not newer than the clock.
    QDateTime clock = QDateTime::currentDateTimeUtc().addSecs(10);
    TTSAudioCache cache;
};

TEST_F(TTSCache, NamesAreTheDigestOfKeyAndText)
{
    // The key comes first, then a bar, then the text. SHA-256 in hex has 64 digits, so a name is
    // 68 characters with its suffix.
    EXPECT_EQ(TTSAudioCache::fileName(QStringLiteral("hi"), QStringLiteral("openai:alloy")),
              QString::fromLatin1(QCryptographicHash::hash("openai:alloy|hi", QCryptographicHash::Sha256).toHex()) +
                  QStringLiteral(".wav"));
    // Each name differs from the first in one respect: the voice, the provider and model, or a
    // trailing space in the text. The two elevenlabs keys differ only in the model.
    const QStringList names{
        TTSAudioCache::fileName(QStringLiteral("hi"), QStringLiteral("openai:alloy")),
        TTSAudioCache::fileName(QStringLiteral("hi"), QStringLiteral("openai:nova")),
        TTSAudioCache::fileName(QStringLiteral("hi"), QStringLiteral("elevenlabs:v:m1")),
        TTSAudioCache::fileName(QStringLiteral("hi"), QStringLiteral("elevenlabs:v:m2")),
        TTSAudioCache::fileName(QStringLiteral("hi "), QStringLiteral("openai:alloy")),
    };
    // A set drops duplicates, so equal sizes mean that no two names collide.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    EXPECT_TRUE(QFileInfo(cache.folder()).isDir()) << "made with its parents";
}

TEST_F(TTSCache, StoresAndLoadsOneBufferOfTheWholeUtterance)
{
    // Buffers of two samples and one sample must come back joined as one buffer of three.
    store({floatBuffer({0.25f, -0.5f}, 24000), floatBuffer({1.0f}, 24000)}, QStringLiteral("Hello"),
          QStringLiteral("openai:alloy"));
    EXPECT_EQ(loaded(QStringLiteral("Hello"), QStringLiteral("openai:alloy")), (QList<float>{0.25f, -0.5f, 1.0f}));
    EXPECT_FALSE(loaded(QStringLiteral("Hello "), QStringLiteral("openai:alloy")));
    EXPECT_FALSE(loaded(QStringLiteral("Hello"), QStringLiteral("openai:nova")));
    EXPECT_EQ(QDir(cache.folder()).entryList(QDir::Files).size(), 1) << "no temporary file left";
}

TEST_F(TTSCache, AStereoEntryComesBackWithEachChannelInPlace)
{
    // Two channels of three frames. A WAV file interleaves them as 0.1, -0.1, 0.2, -0.2 and so on,
    // while the buffer is filled one channel at a time. If the load skipped the separation,
    // channel 0 would begin 0.1, -0.1. The opposite signs make any mix-up visible.
    std::optional<PCMBuffer> stereo = PCMBuffer::make(vesk::voice::PCMFormat::float32, 24000, 2, 3);
    ASSERT_TRUE(stereo);
    const float left[] = {0.1f, 0.2f, 0.3f};
    const float right[] = {-0.1f, -0.2f, -0.3f};
    std::copy(std::begin(left), std::end(left), stereo->mutableFloatChannelData(0));
    std::copy(std::begin(right), std::end(right), stereo->mutableFloatChannelData(1));
    store({*stereo}, QStringLiteral("both"), QStringLiteral("k"));
    auto task = cache.load(QStringLiteral("both"), QStringLiteral("k"));
    std::optional<vesk::voice::PCMStream> stream = QCoro::waitFor(task);
    ASSERT_TRUE(stream);
    auto drained = drainPCM(std::move(*stream));
    ASSERT_EQ(drained.items.size(), 1u);
    EXPECT_EQ(drained.items[0].channelCount(), 2);
    EXPECT_EQ(drained.items[0].floatSamples(0), (QList<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(drained.items[0].floatSamples(1), (QList<float>{-0.1f, -0.2f, -0.3f}));
}

// Having nothing to store is not a failure, so there must be neither a file nor an error line.
TEST_F(TTSCache, AnEmptyStoreWritesNothing)
{
    VoiceLog log;
    store({}, QStringLiteral("x"), QStringLiteral("k"));
    EXPECT_TRUE(QDir(cache.folder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(log.errorLines().isEmpty());
}

TEST_F(TTSCache, TheHourIsTheBoundary)
{
    struct Row
    {
        qint64 ageSeconds;
        bool served;
    };
    // An entry expires at exactly 3600 seconds, so 3599 is the last whole second served. A time
    // stamp a day in the future counts as fresh.
    const Row rows[] = {{0, true}, {3599, true}, {3600, false}, {7200, false}, {-86400, true}};
    for (const Row &row : rows) {
        const QString text = QStringLiteral("age %1").arg(row.ageSeconds);
        store({floatBuffer({0.5f}, 24000)}, text, QStringLiteral("k"));
        // Must follow the store, which leaves the file with the real time as its modification
        // time.
        age(cache.filePath(text, QStringLiteral("k")), row.ageSeconds);
        EXPECT_EQ(loaded(text, QStringLiteral("k")).has_value(), row.served) << row.ageSeconds;
        EXPECT_EQ(QFile::exists(cache.filePath(text, QStringLiteral("k"))), row.served)
            << row.ageSeconds << ": an expired entry is deleted by the load";
    }
}

TEST_F(TTSCache, PurgeDeletesOnlyExpiredWaveFiles)
{
    struct Row
    {
        const char *name;
        qint64 ageSeconds;
        bool kept;
    };
    // Only names ending in lower-case .wav are candidates, so old.WAV and old.wav.part stay
    // despite being 25 hours old. The boundary is the same as for load: 3599 stays, 3600 goes.
    const Row rows[] = {
        {"fresh.wav", 3599, true},   {"boundary.wav", 3600, false}, {"old.wav", 90000, false},
        {"future.wav", -5000, true}, {"old.txt", 90000, true},      {"old.WAV", 90000, true},
        {"old.wav.part", 90000, true},
    };
    for (const Row &row : rows) {
        QFile file(cache.folder() + QLatin1Char('/') + QString::fromUtf8(row.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Not valid audio, and fresh.wav must still survive: the purge goes by name and age, not
        // by content.
        file.write("x");
        file.close();
        // Done after the close, since writing would set the modification time again.
        age(file.fileName(), row.ageSeconds);
    }
    auto task = cache.purge();
    QCoro::waitFor(task);
    for (const Row &row : rows)
        EXPECT_EQ(QFile::exists(cache.folder() + QLatin1Char('/') + QString::fromUtf8(row.name)), row.kept) << row.name;
}

TEST_F(TTSCache, AnUnreadableFreshFileIsDeletedAndIsAMiss)
{
    // Four float samples make 16 bytes of audio data, so cutting three bytes off the end below
    // breaks the last sample.
    store({floatBuffer({0.1f, 0.2f, 0.3f, 0.4f}, 24000)}, QStringLiteral("good"), QStringLiteral("k"));
    QFile good(cache.filePath(QStringLiteral("good"), QStringLiteral("k")));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray whole = good.readAll();
    good.close();

    struct Row
    {
        const char *label;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"empty", QByteArray()},
        {"truncated data", whole.left(whole.size() - 3)},
        {"truncated header", whole.left(20)},
        {"not a wave file", QByteArray("hello, I am text")},
        {"16-bit PCM", [&] {
             // In the usual WAV header, byte 20 begins the format tag and byte 34 the bits per
             // sample, both little-endian. Tag 1 with 16 bits declares integer PCM, so the file is
             // well-formed in these fields but not the float data the cache stores.
             QByteArray b = whole;
             b[20] = 1;
             b[34] = 16;
             return b;
         }()},
    };
    for (const Row &row : rows) {
        const QString text = QString::fromUtf8(row.label);
        const QString path = cache.filePath(text, QStringLiteral("k"));
        QFile file(path);
        // Written directly to the path load will look up, with the current time. The entry is
        // therefore fresh by the clock, and its deletion can only come from its content.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.bytes);
        file.close();
        // Expects a true miss. A stream that opened and then failed would give the -99 list and
        // fail here.
        EXPECT_FALSE(loaded(text, QStringLiteral("k"))) << row.label;
        EXPECT_FALSE(QFile::exists(path)) << row.label;
    }
}

TEST_F(TTSCache, AFailedWriteLeavesNoFileAndOneLogLine)
{
    VoiceLog log;
    const QString path = cache.filePath(QStringLiteral("t"), QStringLiteral("k"));
    for (int failAt : {0, 2}) {
        // Returning false makes that step of the write fail. With 0 the very first step fails;
        // with 2, steps 0 and 1 pass first, so the clean-up has to deal with a write already
        // begun.
        cache.setWriteCheck([failAt](int step) { return step != failAt; });
        store({floatBuffer({0.1f}, 24000), floatBuffer({0.2f}, 24000), floatBuffer({0.3f}, 24000)}, QStringLiteral("t"),
              QStringLiteral("k"));
        EXPECT_FALSE(QFile::exists(path)) << failAt;
        // Hidden files are listed too, so a leftover temporary file with a leading dot would also
        // be found.
        EXPECT_TRUE(QDir(cache.folder()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << failAt;
    }
    const QStringList lines = log.errorLines();
    // One line for each of the two failed stores. An ASSERT, because the next line reads the first
    // element.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Failed to cache TTS audio: "))) << lines[0].toStdString();
}

TEST_F(TTSCache, AnUnwritableFolderIsALoggedFailure)
{
    VoiceLog log;
    QFile blocker(dir.path() + QStringLiteral("/file-in-the-way"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    // The parent of this folder is a plain file, so the folder cannot be made. Construction must
    // still succeed, and the log is already listening, so construction and store together may add
    // just one line.
    TTSAudioCache blocked(dir.path() + QStringLiteral("/file-in-the-way/tts"), [this] { return clock; });
    auto task = blocked.store({floatBuffer({0.1f}, 24000)}, QStringLiteral("t"), QStringLiteral("k"));
    QCoro::waitFor(task);
    EXPECT_EQ(log.errorLines().size(), 1);
    auto purge = blocked.purge();
    QCoro::waitFor(purge); // nothing to list: nothing happens
}

TEST(TTSBufferCollector, KeepsBuffersInOrder)
{
    vesk::voice::TTSBufferCollector collector;
    collector.append(floatBuffer({1}, 24000));
    collector.append(floatBuffer({2}, 24000));
    ASSERT_EQ(collector.buffers().size(), 2);
    // Checking the second buffer's sample proves the order, which the count alone would not.
    EXPECT_EQ(collector.buffers()[1].floatSamples(), QList<float>{2});
}

} // namespace tts_audio_cache_test

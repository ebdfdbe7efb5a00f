/*
 * Imports small recordings, built in memory and written to an inbox folder, through the service's
 * importLocalFile, then compares the returned item with the catalogue row and the stored copy. The
 * fixture runs the coroutine to its end on the main thread and checks after each test that no
 * temporary copy remains. Beyond the plain import, the tests cover duplicates, refused kinds of
 * file, overlong and missing names, a database that refuses a statement, and a catalogue held by
 * another commit.
 */
#include "PipelineTestSupport.h"

#include "../library/store/CatalogueHold.h"

#include "library/catalog/CatalogDatabase.h"
#include "platform/db/FaultInjector.h"

#include <QCoro/QCoroTask>

#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <QTest>
#include <gtest/gtest.h>

namespace audio_import_test {

using namespace vesk;
using namespace vesk::test;
using namespace pipeline_test_support;

// A silent 8 kHz, 8-bit mono WAV of the given length.
QByteArray silentWAV(double seconds)
{
    constexpr quint32 rate = 8000;
    const quint32 samples = quint32(seconds * rate);
    // A 44-byte header, then one byte per sample: 2.5 seconds make 20000 samples and 20044 bytes.
    // Samples of 8 bits are unsigned in WAV, so silence is the middle value 128, not 0.
    QByteArray wav(44 + int(samples), char(128));
    auto put32 = [&wav](int at, quint32 value) { qToLittleEndian(value, wav.data() + at); };
    auto put16 = [&wav](int at, quint16 value) { qToLittleEndian(value, wav.data() + at); };
    memcpy(wav.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 plus the samples.
    put32(4, 36 + samples);
    memcpy(wav.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, 1); // mono
    put32(24, rate);
    // Bytes per second equal the sample rate only because a frame is one channel of one byte.
    // Other channels or sample sizes would change this field and the block size at 32 too.
    put32(28, rate);
    put16(32, 1);
    put16(34, 8);
    memcpy(wav.data() + 36, "data", 4);
    put32(40, samples);
    return wav;
}

class AudioImportTest : public PipelineFixture
{
protected:
    // Runs for the parametrised tests as well, so refused and failed imports are checked for
    // leftovers without a line of their own.
    void TearDown() override
    {
        EXPECT_EQ(temporaryEntries(), QStringList()) << "no temporary copy is left anywhere";
        PipelineFixture::TearDown();
    }
    std::optional<LibraryItem> importLocal(const QString &path)
    {
        // waitFor runs an event loop until the task ends, so timers and queued calls on the main
        // thread are still served during the import.
        return QCoro::waitFor(service->importLocalFile(path));
    }
};

// One row of the length table. The name becomes part of the test's name, so it must be unique and
// made of letters and digits; bytes is called afresh at each use and must give the same contents
// every time.
struct LengthCase
{
    const char *name;
    QString fileName;
    std::function<QByteArray()> bytes;
    qint64 seconds;
};

class AudioLengthTest : public AudioImportTest, public ::testing::WithParamInterface<LengthCase>
{
};

TEST_P(AudioLengthTest, EveryRecordingBecomesAnItemWithItsWholeSeconds)
{
    const LengthCase &c = GetParam();
    const std::optional<LibraryItem> item = importLocal(put(c.fileName, c.bytes()));
    ASSERT_TRUE(item);
    // For audio, page_count holds the length in whole seconds, rounded down: 90.9 gives 90 and 2.5
    // gives 2. A file whose length can't be read still becomes an item, with 0.
    EXPECT_EQ(attachmentColumn(*item, "page_count").toLongLong(), c.seconds);
    EXPECT_EQ(attachmentColumn(*item, "content_type").toString(), "audio");
    EXPECT_EQ(attachmentColumn(*item, "link_mode").toString(), "importedFile");
    EXPECT_EQ(item->title, QFileInfo(c.fileName).completeBaseName());
    const QString stored = attachmentColumn(*item, "file_name").toString();
    // The stored name is an upper-case UUID, an underscore and the file's own name, whose capitals
    // are kept, as Memo.WAV shows.
    static const QRegularExpression prefix(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}_"));
    EXPECT_TRUE(prefix.match(stored).hasMatch()) << stored.toStdString();
    EXPECT_TRUE(stored.endsWith("_" + c.fileName));
    EXPECT_EQ(readFile(storedPath(*item)), c.bytes());
    EXPECT_EQ(attachmentColumn(*item, "file_size").toLongLong(), c.bytes().size());
}

// The damaged file stops at byte 30, inside the format block and before the data block at 36, so
// no length can be worked out from it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioLengthTest,
    ::testing::Values(LengthCase{"Wav", "lecture.wav", [] { return silentWAV(90.9); }, 90},
                      LengthCase{"CapitalExtension", "Memo.WAV", [] { return silentWAV(2.5); }, 2},
                      LengthCase{"DamagedHeader", "damaged.wav", [] { return silentWAV(5).left(30); }, 0},
                      LengthCase{"TextNamedMP3", "notes.mp3", [] { return QByteArray("not audio at all\n"); }, 0},
                      LengthCase{"Empty", "empty.ogg", [] { return QByteArray(); }, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The two files differ in name but not in bytes, so the match is made on contents. The unchanged
// folder list shows that no second copy was stored.
TEST_F(AudioImportTest, TheSameRecordingTwiceGivesTheFirstItem)
{
    const QByteArray wav = silentWAV(12);
    const std::optional<LibraryItem> first = importLocal(put("a.wav", wav));
    ASSERT_TRUE(first);
    const QStringList folders = storageEntries();
    const std::optional<LibraryItem> second = importLocal(put("copy.wav", wav));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(storageEntries(), folders);
    EXPECT_EQ(itemCount(), 1);

    // Same first 64 KiB, different after: another recording.
    QByteArray longer = silentWAV(20);
    // 20 seconds make 160044 bytes, well past 64 KiB. Only the last byte differs and the sizes are
    // equal, so comparing the beginning and the size would wrongly join the two.
    QByteArray changed = longer;
    changed[changed.size() - 1] = 'x';
    const std::optional<LibraryItem> a = importLocal(put("long-a.wav", longer));
    const std::optional<LibraryItem> b = importLocal(put("long-b.wav", changed));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id, b->id);
}

// The odd contents are not what refuses the first two: plain text named .mp3 is accepted in the
// length cases. The refusals leave neither row nor folder, and a Markdown file goes through the
// same call.
TEST_F(AudioImportTest, FilesByKind)
{
    EXPECT_FALSE(importLocal(put("voice.opus", "opus")));
    EXPECT_FALSE(importLocal(put("clip.mp4", "mp4")));
    EXPECT_FALSE(importLocal(inbox() + "/missing.wav"));
    EXPECT_EQ(itemCount(), 0);
    EXPECT_EQ(storageEntries(), QStringList());
    const std::optional<LibraryItem> note = importLocal(put("note.md", "# A note\n"));
    ASSERT_TRUE(note);
    EXPECT_EQ(attachmentColumn(*note, "content_type").toString(), "markdown");
}

TEST_F(AudioImportTest, ALongNonLatinNameStillFitsWithItsPrefix)
{
    QString name;
    for (int i = 0; i < 80; ++i)
        name += QChar(0x97F3); // 240 bytes; with "<UUID>_" more than a name holds
    const std::optional<LibraryItem> item = importLocal(put(name + ".wav", silentWAV(1)));
    ASSERT_TRUE(item);
    const QString stored = attachmentColumn(*item, "file_name").toString();
    // Uncut, the name would take 37 bytes of prefix, 240 of name and 4 of extension, 281 against a
    // limit of 255. The cut must spare the extension, and the title keeps the full name.
    EXPECT_LE(stored.toUtf8().size(), 255);
    EXPECT_TRUE(stored.endsWith(".wav"));
    EXPECT_EQ(item->title, name);
}

TEST_F(AudioImportTest, ARefusedInsertLeavesNoFolderAndNoCopy)
{
    // The catalogue refuses one statement after another: a refused read of
    // the duplicate check only skips the check, a refused insert leaves no
    // row and no folder behind.
    bool refused = false;
    for (int n = 1; n <= 12 && !refused; ++n) {
        const qint64 itemsBefore = itemCount();
        const QStringList entriesBefore = storageEntries();
        db::FaultInjector::failNthStatement(n, "library.sqlite");
        const std::optional<LibraryItem> item =
            importLocal(put(QStringLiteral("refused%1.wav").arg(n), silentWAV(3 + n)));
        // Cleared before the checks, which query the same catalogue and could otherwise meet the
        // fault themselves.
        db::FaultInjector::clear();
        if (item)
            continue;
        refused = true;
        EXPECT_EQ(itemCount(), itemsBefore) << n;
        // Gone by the time the result is delivered.
        EXPECT_EQ(storageEntries(), entriesBefore) << n;
    }
    EXPECT_TRUE(refused);
}

TEST_F(AudioImportTest, TheMainThreadAnswersWhileAnotherCommitHoldsTheCatalogue)
{
    // Held from the moment the copy is staged; no wait for the length, so
    // the rows are written while the writer is held: a main thread waiting
    // in that commit serves no tick.
    URLImportSettings settings = service->urlImportSettings();
    settings.audioDurationTimeout = std::chrono::milliseconds(0);
    service->setURLImportSettings(settings);
    test::CatalogueHold hold(catalog->dbQueue());
    service->onStep = [&](ImportService::Step step, const QString &) {
        if (step == ImportService::Step::staged)
            hold.hold();
    };
    const QByteArray wav = silentWAV(2);
    const std::optional<LibraryItem> item = importLocal(put("held.wav", wav));
    hold.letGo();
    EXPECT_GE(hold.answersWhileHeld(), 20);
    ASSERT_TRUE(item);
    EXPECT_EQ(itemCount(), 1);
    EXPECT_EQ(readFile(storedPath(*item)), wav);
    EXPECT_EQ(store().item(item->id)->title, "held");
}

TEST_F(AudioImportTest, WithoutATitleTheRecordingIsNamedByItsTime)
{
    // The name is nothing but an extension, so its base name is empty and there is no title to
    // take. The pattern checks the form alone, since the time depends on when the test runs.
    const std::optional<LibraryItem> item = importLocal(put(".m4a", silentWAV(1)));
    ASSERT_TRUE(item);
    static const QRegularExpression recording(QStringLiteral("^Recording \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"));
    EXPECT_TRUE(recording.match(item->title).hasMatch()) << item->title.toStdString();
}

} // namespace audio_import_test

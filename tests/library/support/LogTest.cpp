// The file log: line format, rotation at 5 MiB, ordering across threads,
// the 17 categories, the message handler, and masking of secrets.

#include "library/support/LogCategory.h"
#include "library/support/LogFileWriter.h"
#include "library/support/SecretRedactor.h"
#include "platform/core/AppIdentifier.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <thread>

using namespace vesk;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class LogFileWriterTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString log() const { return dir.path() + "/logs/vesklore.log"; }
    QString backup() const { return dir.path() + "/logs/vesklore.1.log"; }
};

TEST_F(LogFileWriterTest, LineHasTimeLevelCategoryAndMessage)
{
    LogFileWriter writer(log(), backup());
    writer.setClock([] { return QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3, 870), Qt::LocalTime); });
    writer.write("error", "store", "markOpened failed: x");
    writer.write("info", "fts", "two\nlines");
    writer.flush();
    EXPECT_EQ(readAll(log()), "[2025-03-07 09:05:03] [error] [store] markOpened failed: x\n"
                              "[2025-03-07 09:05:03] [info] [fts] two\nlines\n");
}

TEST_F(LogFileWriterTest, LinesHandedInDirectlyAreMaskedToo)
{
    LogFileWriter writer(log(), backup());
    writer.write("info", "voice", "connecting with xi-api-key: 0123456789abcdef0123");
    writer.flush();
    const QByteArray text = readAll(log());
    EXPECT_FALSE(text.contains("0123456789abcdef0123")) << text.constData();
    EXPECT_TRUE(text.endsWith("] [info] [voice] connecting with xi-api-key: <redacted>\n")) << text.constData();
}

TEST_F(LogFileWriterTest, CreatesTheFolderAndAppendsToAnExistingLog)
{
    {
        LogFileWriter writer(log(), backup());
        writer.write("info", "ui", "first");
    }
    LogFileWriter again(log(), backup());
    again.write("info", "ui", "second");
    again.flush();
    const QList<QByteArray> lines = readAll(log()).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("first"));
    EXPECT_TRUE(lines[1].endsWith("second"));
}

struct RotationCase
{
    const char *name;
    qint64 existingSize;
    bool rotates;
};

class LogRotation : public LogFileWriterTest, public ::testing::WithParamInterface<RotationCase>
{};

TEST_P(LogRotation, RotatesOnceTheLogHoldsFiveMebibytes)
{
    QDir().mkpath(dir.path() + "/logs");
    const QByteArray old(GetParam().existingSize, 'o');
    {
        QFile f(log());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
        QFile b(backup());
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write("previous backup\n");
    }
    LogFileWriter writer(log(), backup());
    writer.write("warning", "import", "new line");
    writer.flush();
    const QByteArray now = readAll(log());
    if (GetParam().rotates) {
        EXPECT_EQ(readAll(backup()), old);
        EXPECT_TRUE(now.endsWith("] [warning] [import] new line\n"));
        EXPECT_EQ(now.count('\n'), 1);
    } else {
        EXPECT_EQ(readAll(backup()), "previous backup\n");
        EXPECT_TRUE(now.startsWith(old));
        EXPECT_TRUE(now.endsWith("new line\n"));
        EXPECT_GT(now.size(), qint64(LogFileWriter::DefaultMaxFileSize));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LogRotation,
                         ::testing::Values(RotationCase{"OneByteShort", 5242879, false},
                                           RotationCase{"Exactly", 5242880, true},
                                           RotationCase{"Over", 5242881, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LogFileWriterTest, LinesFromManyThreadsArriveWholeAndInEachThreadsOrder)
{
    LogFileWriter writer(log(), backup());
    constexpr int kThreads = 4, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                writer.write("info", "search", QStringLiteral("t%1 n%2 ").arg(t).arg(i) + QString(40, QChar('x')));
        });
    }
    for (auto &th : threads)
        th.join();
    writer.flush();
    std::vector<int> next(kThreads, 0);
    int count = 0;
    for (const QByteArray &line : readAll(log()).split('\n')) {
        if (line.isEmpty())
            continue;
        ++count;
        const QList<QByteArray> parts = line.split(' ');
        ASSERT_EQ(parts.size(), 7) << line.constData();
        ASSERT_EQ(parts[6], QByteArray(40, 'x'));
        const int t = parts[4].mid(1).toInt();
        EXPECT_EQ(parts[5].mid(1).toInt(), next[t]++);
    }
    EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(LogFileWriterTest, UnwritableLogLosesLinesSilentlyAndRecovers)
{
    // The log's folder is taken by a file: nothing can be written...
    QFile blocker(dir.path() + "/logs");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogFileWriter writer(log(), backup());
    writer.write("error", "store", "lost");
    writer.flush();
    EXPECT_FALSE(QFile::exists(log()));
    // ...until the way is clear again; the next line reopens the file.
    QFile::remove(dir.path() + "/logs");
    writer.write("error", "store", "kept");
    writer.flush();
    EXPECT_TRUE(readAll(log()).endsWith("] [error] [store] kept\n"));
}

// --- Categories and the shared log

TEST(LogCategories, SeventeenCategoriesUnderTheBundleIdentifier)
{
    const QStringList words = {"store", "import", "open", "server", "migration", "cover", "ui", "chapters", "zotero",
                               "voice", "characters", "stt", "tts", "fts", "audio", "search", "meeting"};
    ASSERT_EQ(words.size(), LogCategoryCount);
    for (int i = 0; i < LogCategoryCount; ++i) {
        const auto category = LogCategory(i);
        EXPECT_EQ(categoryWord(category), words[i]);
        EXPECT_EQ(QString::fromUtf8(loggingCategory(category).categoryName()), BundleIdentifier + "." + words[i]);
        EXPECT_EQ(categoryName(loggingCategory(category)), words[i]);
    }
    EXPECT_EQ(logSubsystem(), "org.vesklore.Vesklore");
}

QByteArray sharedLogAfterFlush()
{
    LogFileWriter::shared().flush();
    return readAll(LogFileWriter::shared().logFilePath());
}

TEST(SharedLog, LogCallsReachTheFileOnceWithTheirLevelWord)
{
    test::TempHome home;
    installLogMessageHandler();
    const QByteArray before = sharedLogAfterFlush();
    logError(LogCategory::store, "insertItem failed: disk I/O error");
    logWarning(LogCategory::import, "skipped a file");
    logInfo(LogCategory::fts, "Full-text index service initialized");
    QLoggingCategory foreign("org.example.other");
    logInfo(foreign, "from elsewhere");
    qCWarning(loggingCategory(LogCategory::cover)) << "written with the Qt macro";
    const QByteArray added = sharedLogAfterFlush().mid(before.size());
    const QList<QByteArray> lines = added.split('\n');
    ASSERT_EQ(lines.size(), 6) << added.constData();
    EXPECT_TRUE(lines[0].endsWith("] [error] [store] insertItem failed: disk I/O error"));
    EXPECT_TRUE(lines[1].endsWith("] [warning] [import] skipped a file"));
    EXPECT_TRUE(lines[2].endsWith("] [info] [fts] Full-text index service initialized"));
    EXPECT_TRUE(lines[3].endsWith("] [info] [unknown] from elsewhere"));
    EXPECT_TRUE(lines[4].endsWith("] [warning] [cover] written with the Qt macro")) << lines[4].constData();
    EXPECT_TRUE(QFile::exists(LogFileWriter::shared().logFilePath()));
    EXPECT_TRUE(LogFileWriter::shared().logFilePath().endsWith("/Vesklore/logs/vesklore.log"));
}

TEST(SharedLog, SecretsNeverReachTheFile)
{
    test::TempHome home;
    installLogMessageHandler();
    const QByteArray before = sharedLogAfterFlush();
    logError(LogCategory::server, "request failed: Authorization: Bearer sk-ant-api03-AbCdEfGhIjKlMnOpQrStUv");
    qCWarning(loggingCategory(LogCategory::tts)) << "POST https://api.example.com/v1?key=AIzaSyA1234567890abcdefghijklmnopqrstu";
    const QByteArray added = sharedLogAfterFlush().mid(before.size());
    EXPECT_FALSE(added.contains("sk-ant")) << added.constData();
    EXPECT_FALSE(added.contains("AIza")) << added.constData();
    EXPECT_EQ(added.count("<redacted>"), 2) << added.constData();
}

// A home that came and went (an earlier test's) does not keep the log.
TEST(SharedLog, EachLineGoesToTheLogOfTheDataFolderOfItsTime)
{
    installLogMessageHandler();
    QString firstLog;
    {
        test::TempHome first;
        logWarning(LogCategory::store, "in the first home");
        firstLog = LogFileWriter::shared().logFilePath();
        EXPECT_EQ(firstLog, first.dataFolder() + "/logs/vesklore.log");
        EXPECT_TRUE(sharedLogAfterFlush().endsWith("] [warning] [store] in the first home\n"));
    }
    test::TempHome second;
    logWarning(LogCategory::store, "in the second home");
    EXPECT_EQ(LogFileWriter::shared().logFilePath(), second.dataFolder() + "/logs/vesklore.log");
    const QByteArray log = sharedLogAfterFlush();
    EXPECT_TRUE(log.endsWith("] [warning] [store] in the second home\n")) << log.constData();
    EXPECT_FALSE(log.contains("first home"));
    EXPECT_FALSE(QFile::exists(firstLog)) << "the first home's folder is gone with it";
}

// --- Masking

struct SecretCase
{
    const char *name;
    const char *input;
    const char *secret; // must not survive
    const char *kept;   // must survive
};

class SecretRedaction : public ::testing::TestWithParam<SecretCase>
{};

TEST_P(SecretRedaction, SecretGoesRestStays)
{
    const QString out = redactSecrets(QString::fromUtf8(GetParam().input));
    EXPECT_FALSE(out.contains(QString::fromUtf8(GetParam().secret))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QString::fromUtf8(GetParam().kept))) << qPrintable(out);
    EXPECT_EQ(redactSecrets(out), out); // idempotent
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SecretRedaction,
    ::testing::Values(
        SecretCase{"BearerHeader", "Authorization: Bearer abc.def-123", "abc.def-123", "Authorization: Bearer"},
        SecretCase{"ApiKeyHeader", "x-api-key: s3cr3tValue99 sent", "s3cr3tValue99", "sent"},
        SecretCase{"JsonField", R"({"api_key": "hunter2hunter2", "model": "m1"})", "hunter2hunter2", R"("model": "m1")"},
        SecretCase{"QueryKey", "GET /v1beta/models?key=XYZ123abc&alt=sse", "XYZ123abc", "alt=sse"},
        SecretCase{"AccessToken", "refresh ok access_token=eyJhbGciOiJIUzI1NiJ9x", "eyJhbGciOiJIUzI1NiJ9x", "refresh ok"},
        SecretCase{"Password", "login password: p@ssw0rd! done", "p@ssw0rd!", "done"},
        SecretCase{"UrlCredentials", "proxy https://bob:tops3cret@proxy.local:8080/", "tops3cret", "bob:"},
        SecretCase{"OpenAIKeyShape", "using key sk-proj-0123456789abcdefABCDEF for chat", "sk-proj-0123456789abcdefABCDEF",
                   "for chat"},
        SecretCase{"GoogleKeyShape", "AIzaSyD-abcdefghijklmnopqrstuvwxyz01234 rejected", "AIzaSyD-abcdefghijklmnopqrstuvwxyz01234",
                   "rejected"},
        SecretCase{"Jwt", "id eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.SflKxwRJSMeKKF2QT4fwpM end",
                   "SflKxwRJSMeKKF2QT4fwpM", " end"},
        // Lines that are let through unless they hold a telling word: the
        // words are found in any case and in the key shapes alone.
        SecretCase{"UpperCaseHeader", "PROXY-AUTHORIZATION: BASIC dXNlcjpwdw== refused", "dXNlcjpwdw==", "refused"},
        SecretCase{"GitHubTokenShape", "push with ghp_abcdefghijklmnopqrstuvwxyz0123 failed",
                   "ghp_abcdefghijklmnopqrstuvwxyz0123", "failed"},
        SecretCase{"SlackTokenShape", "hook xoxb-1234567890-abcdef posted", "xoxb-1234567890-abcdef", "posted"},
        SecretCase{"NonAsciiLine", "Schlüssel geändert: passwd=geheim123 ok", "geheim123", "Schlüssel"},
        // U+212A KELVIN SIGN folds to k: "Key" is a caseless "key".
        SecretCase{"KelvinSignKey", "GET /v1?\xe2\x84\xaa" "ey=XYZ123abc&alt=sse", "XYZ123abc", "alt=sse"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SecretRedactionPlain, OrdinaryTextIsUnchanged)
{
    for (const char *text : {"markOpened failed: x", "cite key smith2020 already used", "storage_key ABCD1234 exists",
                             "tokens: 1200 prompt, 300 completion", "renameCollection failed: UNIQUE constraint failed"})
        EXPECT_EQ(redactSecrets(QString::fromUtf8(text)), QString::fromUtf8(text));
}

} // namespace

// Opening the catalogue: the data folder, the opening sequence and its
// failures, stored dates, storage keys and the data folder's paths.

#include "CatalogTestSupport.h"
#include "library/catalog/CatalogDatabase.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FaultInjector.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSet>
#include <QTimeZone>

#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <ctime>

using namespace vesk;
using vesk::test::fileBytes;
using vesk::test::rowsAsText;
using vesk::test::writeFile;

namespace {

// Runs the catalogue's opening sequence against a temporary home and checks both what it leaves on
// disk and what it says when it refuses. The catalogue tests construct CatalogDatabase, then look
// at the result through dbQueue() or as raw file bytes; the refusal tests compare the bytes from
// before and after. Cases about missing write access open the catalogue in a helper process and
// judge its exit code and output. Dates, storage keys, paths and id texts are checked on static
// functions without opening a catalogue, partly from tables of parameters.
class CatalogOpenTest : public ::testing::Test
{
protected:
    test::TempHome home;
    QString data() const { return home.dataFolder(); }
};

// Suffixes to the data folder's path; the empty one stands for the data folder itself.
const QStringList kFolders = {
    "", "/storage", "/logs", "/notes", "/notes/attachments", "/deck", "/deck/attachments",
    "/chats", "/chats/attachments", "/agent", "/agent/memory",
};

TEST_F(CatalogOpenTest, FirstStartCreatesFoldersCatalogueAndProfiles)
{
    CatalogDatabase catalog;

    for (const QString &folder : kFolders)
        EXPECT_TRUE(QFileInfo(data() + folder).isDir()) << qPrintable(folder);
    QDir root(data());
    // The loop above proves that the folders exist, this that no others stand at the top level.
    // entryList() sorts by name, hence the alphabetical order.
    EXPECT_EQ(root.entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"agent", "chats", "deck", "logs", "notes", "storage"}));
    EXPECT_TRUE(QFileInfo(data() + "/library.sqlite").isFile());

    for (const char *name : {"USER.md", "MEMORY.md", "VOICE.md"}) {
        const QByteArray installed = fileBytes(data() + "/agent/" + name);
        // Checked apart from the comparison below, because two empty byte arrays would also be
        // equal.
        EXPECT_FALSE(installed.isEmpty()) << name;
        EXPECT_EQ(installed, fileBytes(QStringLiteral(":/AgentTemplates/") + name)) << name;
    }

    // rowid order is the order in which the rows were inserted, so this checks the sequence of the
    // migrations as well as their names.
    const auto applied = catalog.dbQueue().read(
        [](db::Database &db) { return rowsAsText(db, "SELECT identifier FROM vesk_migrations ORDER BY rowid"); });
    EXPECT_EQ(applied, CatalogDatabase::migrationIdentifiers());
}

TEST_F(CatalogOpenTest, SecondStartChangesNothing)
{
    // Takes the schema and the full rows of four tables as text, in rowid order, so an added,
    // changed or rewritten row makes the two lists differ.
    const auto snapshot = [](CatalogDatabase &catalog) {
        return catalog.dbQueue().read([](db::Database &db) {
            QStringList all{db.schemaSignature()};
            for (const char *table : {"collections", "properties", "property_options", "vesk_migrations"})
                all += rowsAsText(db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
            return all;
        });
    };
    // Declared outside the block so that it outlives the first catalogue, which is closed before
    // the second start.
    QStringList first;
    {
        CatalogDatabase catalog;
        first = snapshot(catalog);
    }
    const QByteArray userProfile = fileBytes(CatalogDatabase::userProfilePath());
    CatalogDatabase again;
    EXPECT_EQ(snapshot(again), first);
    EXPECT_EQ(fileBytes(CatalogDatabase::userProfilePath()), userProfile);
}

TEST_F(CatalogOpenTest, ConnectionEnforcesForeignKeysAndWaitsOnLocks)
{
    CatalogDatabase catalog;
    catalog.dbQueue().inDatabase([](db::Database &db) {
        // SQLite keeps this setting per connection and not in the file, so it has to be asked of
        // the catalogue's own connection. The same goes for the timeout below, which is in
        // milliseconds.
        EXPECT_EQ(db.fetchScalar("PRAGMA foreign_keys")->toLongLong(), 1);
        // The command-line tool shares the file: a lock it holds is waited on.
        EXPECT_EQ(db.fetchScalar("PRAGMA busy_timeout")->toLongLong(), 5000);
    });
}

TEST_F(CatalogOpenTest, ExistingProfileIsKeptByteForByte)
{
    QDir().mkpath(data() + "/agent");
    // The bytes beyond ASCII and the final newline would show a profile that had been decoded and
    // written again.
    const QByteArray mine = "# Me\n\nmy own notes \xE2\x9C\x93\n";
    writeFile(data() + "/agent/USER.md", mine);

    CatalogDatabase catalog;
    EXPECT_EQ(fileBytes(data() + "/agent/USER.md"), mine);
    // Installation is decided file by file: one profile that is already there does not keep the
    // others from being installed.
    EXPECT_EQ(fileBytes(data() + "/agent/MEMORY.md"), fileBytes(":/AgentTemplates/MEMORY.md"));
}

TEST_F(CatalogOpenTest, MissingTemplatesInstallNothingAndDoNotFail)
{
    // The folders are made first and the installer is called directly, so the empty listing comes
    // from the missing source and not from a missing agent folder.
    CatalogDatabase::createDataFolders();
    CatalogDatabase::installAgentTemplates(home.path() + "/no-such-resources");
    EXPECT_TRUE(QDir(data() + "/agent").entryList(QDir::Files).isEmpty());
}

TEST_F(CatalogOpenTest, DataFolderTakenByPlainFileFailsNamingThePath)
{
    // The plain file takes the very path at which the data folder would be created.
    writeFile(data(), "not a folder");
    try {
        CatalogDatabase catalog;
        FAIL() << "opened over a plain file";
    } catch (const DataFolderError &e) {
        EXPECT_EQ(e.path(), data());
        const QString message = CatalogDatabase::openFailureMessage(e);
        EXPECT_TRUE(message.startsWith("[AppState] Failed to initialize database: ")) << qPrintable(message);
        EXPECT_TRUE(message.contains(data())) << qPrintable(message);
    }
    // The refused start must not have removed or replaced the file in its way.
    EXPECT_EQ(fileBytes(data()), QByteArray("not a folder"));
}

TEST_F(CatalogOpenTest, UnwritableFolderFailsWithClearError)
{
    // As root permissions are not enforced; a system folder stands in.
    const bool root = ::geteuid() == 0;
    // /sys refuses new folders even to root, while a folder with its write bit removed stops an
    // ordinary user.
    const QString parent = root ? QStringLiteral("/sys") : home.path() + "/locked";
    if (!root) {
        QDir().mkpath(parent);
        QFile::setPermissions(parent, QFile::ReadOwner | QFile::ExeOwner);
    }
    const QByteArray savedHome = qgetenv("HOME");
    // The data folder is derived from HOME, so the catalogue is now looked for in Vesklore below
    // the unwritable parent.
    qputenv("HOME", QFile::encodeName(parent));
    try {
        CatalogDatabase catalog;
        // ADD_FAILURE() lets the test run on, where FAIL() would return at once and skip putting
        // back HOME and the permissions.
        ADD_FAILURE() << "opened in an unwritable folder";
    } catch (const DataFolderError &e) {
        EXPECT_EQ(e.path(), parent + "/Vesklore");
        EXPECT_FALSE(e.reason().isEmpty());
    }
    qputenv("HOME", savedHome);
    if (!root)
        QFile::setPermissions(parent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A data folder or catalogue the user cannot write. Root writes anywhere,
// so as root the catalogue is opened by a helper process running as an
// unprivileged user; otherwise the helper runs as this user with the
// write bits taken away.
struct ReadOnlyCase
{
    const char *name;
    // When false, the test makes the folders but no catalogue, so the helper performs a first
    // start.
    bool catalogueExists;
    bool folderWritable;
    // Has no effect without a catalogue, as setModes() then returns before it reaches the file.
    bool fileWritable;
    int exitCode;        // of the helper: 0 opened, 2 not writable
    const char *reason;  // "%1" is the data folder
};

class CatalogReadOnlyTest : public ::testing::TestWithParam<ReadOnlyCase>
{
protected:
    static constexpr int kNobody = 65534;
    static bool asRoot() { return ::geteuid() == 0; }

    // Runs the helper (as nobody when root); its exit code and stdout.
    std::pair<int, QString> openInHelper(const QStringList &before = {})
    {
        QProcess helper;
        QStringList arguments = before;
        QString program = QStringLiteral(VESK_CATALOG_OPEN_HELPER);
        if (asRoot()) {
            // setpriv changes user and group, drops the supplementary groups, which could still
            // grant access, and then runs the helper that follows its options.
            arguments = QStringList{QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                                    QStringLiteral("--clear-groups"), program} + before;
            program = QStringLiteral("setpriv");
        }
        helper.start(program, arguments);
        // Gives up after a minute. The -1 here, and the one for a crash below, matches no expected
        // exit code, so both fail the test with the output shown.
        if (!helper.waitForFinished(60000))
            return {-1, QStringLiteral("helper did not finish")};
        return {helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1,
                QString::fromLocal8Bit(helper.readAllStandardOutput()).trimmed()};
    }

    void setModes(bool folderWritable, bool fileWritable)
    {
        using P = QFileDevice;
        // Run as an ordinary user, the owner bits decide; run as root, the helper is another user
        // and the bits for others decide. A read-only folder with a writable file is thus 0555 and
        // 0644 for a user, but 0755 and 0666 for root.
        const P::Permissions owner = P::ReadOwner | P::ExeOwner | (folderWritable || asRoot() ? P::WriteOwner : P::Permissions());
        P::Permissions folder = owner | P::ReadGroup | P::ExeGroup | P::ReadOther | P::ExeOther;
        if (asRoot() && folderWritable)
            folder |= P::WriteGroup | P::WriteOther;
        ASSERT_TRUE(QFile::setPermissions(home.dataFolder(), folder));
        // On a first start there is no file to change, and setPermissions() on it would fail the
        // assertion.
        if (!QFileInfo::exists(CatalogDatabase::databasePath()))
            return;
        P::Permissions file = P::ReadOwner | P::ReadGroup | P::ReadOther;
        if (fileWritable || asRoot())
            file |= P::WriteOwner;
        if (asRoot() && fileWritable)
            file |= P::WriteGroup | P::WriteOther;
        ASSERT_TRUE(QFile::setPermissions(CatalogDatabase::databasePath(), file));
    }

    // Also runs after a skipped or failed test, which may have ended before the data folder was
    // made, hence the isDir() check.
    void TearDown() override
    {
        // Writable again, so the temporary home can be removed.
        if (QFileInfo(home.dataFolder()).isDir())
            setModes(true, true);
    }

    test::TempHome home;
};

TEST_P(CatalogReadOnlyTest, OpensOnlyWhenItCanWriteAndSaysWhyNot)
{
    const ReadOnlyCase &c = GetParam();
    if (asRoot()) {
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            GTEST_SKIP() << "setpriv is needed to open the catalogue as another user";
        // Asks as the unprivileged user whether the helper can be executed at all. A build folder
        // closed to that user says nothing about the catalogue, so the case is skipped and not
        // failed.
        QProcess probe;
        probe.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(kNobody),
                                                QStringLiteral("--regid=%1").arg(kNobody), QStringLiteral("--clear-groups"),
                                                QStringLiteral("test"), QStringLiteral("-x"),
                                                QStringLiteral(VESK_CATALOG_OPEN_HELPER)});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
            GTEST_SKIP() << "an unprivileged user cannot reach the helper in this build folder";
        // The helper's user must reach the data folder.
        ASSERT_TRUE(QFile::setPermissions(home.path(), QFile::permissions(home.path()) | QFileDevice::ReadOther |
                                                           QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                           QFileDevice::ExeGroup));
    }
    if (c.catalogueExists) {
        // Created and closed again at once, so that no connection of this process is open when the
        // modes change and the bytes are read.
        CatalogDatabase catalog;
    } else {
        CatalogDatabase::createDataFolders();
    }
    // Has to follow the creation above, which needs a writable folder itself.
    setModes(c.folderWritable, c.fileWritable);
    const QByteArray before = fileBytes(CatalogDatabase::databasePath());

    const auto [exitCode, output] = openInHelper();
    EXPECT_EQ(exitCode, c.exitCode) << qPrintable(output);
    if (c.exitCode == 0) {
        EXPECT_EQ(output, QStringLiteral("opened"));
    } else {
        // The "%1" inside the reason is filled in first. For a read-only folder the line ends in
        // "the folder <data folder> is read-only", after the path of the catalogue file.
        EXPECT_EQ(output, QStringLiteral("[AppState] Failed to initialize database: Cannot write to the library %1: %2")
                              .arg(CatalogDatabase::databasePath(), QString::fromUtf8(c.reason).replace(QStringLiteral("%1"), home.dataFolder())));
        // Refused without a trace: the catalogue as it was, no journal.
        EXPECT_EQ(fileBytes(CatalogDatabase::databasePath()), before);
    }
    // Holds after a successful open too: no rollback journal stays beside the catalogue.
    EXPECT_FALSE(QFileInfo::exists(CatalogDatabase::databasePath() + "-journal"));
}

// The second case refuses a file that is itself writable, because SQLite creates its rollback
// journal in the same folder. The case names become part of the test names, so they may hold
// letters and digits but no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Modes, CatalogReadOnlyTest,
    ::testing::Values(ReadOnlyCase{"WritableFolderAndFile", true, true, true, 0, ""},
                      ReadOnlyCase{"ExistingCatalogueInAReadOnlyFolder", true, false, true, 2, "the folder %1 is read-only"},
                      ReadOnlyCase{"ReadOnlyCatalogueFile", true, true, false, 2, "the file is read-only"},
                      ReadOnlyCase{"FirstStartInAReadOnlyFolder", false, false, true, 2, "the folder %1 is read-only"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CatalogOpenTest, NotADatabaseIsRefusedAndLeftAlone)
{
    CatalogDatabase::createDataFolders();
    // 38 bytes repeated 200 times make 7600, far more than SQLite's 100-byte header, so the file
    // is refused for its content and not for being too short.
    const QByteArray junk = QByteArray("This is a text file, not a catalogue.\n").repeated(200);
    writeFile(CatalogDatabase::databasePath(), junk);
    try {
        CatalogDatabase catalog;
        FAIL() << "opened a file that is not a database";
    } catch (const db::DatabaseError &e) {
        EXPECT_TRUE(e.userMessage().contains(CatalogDatabase::databasePath())) << qPrintable(e.userMessage());
        EXPECT_TRUE(CatalogDatabase::openFailureMessage(e).startsWith("[AppState] Failed to initialize database: "));
    }
    EXPECT_EQ(fileBytes(CatalogDatabase::databasePath()), junk);
}

TEST_F(CatalogOpenTest, CatalogueOfNewerVersionIsRefusedUntouched)
{
    {
        CatalogDatabase catalog;
        catalog.dbQueue().write([](db::Database &db) {
            // An identifier that this program's own list of migrations does not contain marks the
            // file as written by a newer one.
            db.execute("INSERT INTO vesk_migrations (identifier) VALUES ('v12-from-the-future')");
            db.execute("UPDATE collections SET name = 'Mine' WHERE id = '00000000-0000-0000-0000-00000000000E'");
        });
    }
    // Read after the block has closed the catalogue, so the bytes are those of a file at rest. A
    // migration or seed run before the refusal would change them.
    const QByteArray before = fileBytes(CatalogDatabase::databasePath());
    EXPECT_THROW(CatalogDatabase(), db::DatabaseError);
    EXPECT_EQ(fileBytes(CatalogDatabase::databasePath()), before);
}

TEST_F(CatalogOpenTest, FailingSeedRollsBackAndNextStartSucceeds)
{
    {
        // Migrate fully, then fail the seed's third statement.
        CatalogDatabase::createDataFolders();
        db::DatabaseQueue queue(CatalogDatabase::databasePath(), CatalogDatabase::databaseConfiguration());
        CatalogDatabase::makeMigrator().migrate(queue);
        // Armed after migrate(), so the migration's statements do not use up the count.
        db::FaultInjector::failNthStatement(3, "library.sqlite");
        EXPECT_THROW(queue.write([](db::Database &db) { CatalogDatabase::seedSystemRows(db); }), db::DatabaseError);
        // Must come before the reads and the second start, which are meant to run without an
        // injected fault.
        db::FaultInjector::clear();
        // Zero rows shows that the failed write left no part of the seed behind.
        EXPECT_EQ(queue.read([](db::Database &db) { return db.fetchScalar("SELECT count(*) FROM collections")->toLongLong(); }),
                  0);
    }
    // This start finds all migrations applied but no system rows, so it has to notice the missing
    // seed by itself and add the eight collections.
    CatalogDatabase catalog;
    EXPECT_EQ(catalog.dbQueue().read(
                  [](db::Database &db) { return db.fetchScalar("SELECT count(*) FROM collections")->toLongLong(); }),
              8);
}

// --- Stored dates

TEST(CatalogDates, RoundTripKeepsTheInstantToTheMillisecond)
{
    // The offset is 19800 seconds, or +05:30, so 23:59:58 becomes 18:29:58 in UTC on the same leap
    // day. The 7 milliseconds have to be padded to ".007".
    const QDateTime instant(QDate(2024, 2, 29), QTime(23, 59, 58, 7), QTimeZone(3600 * 5 + 1800));
    const QString text = CatalogDatabase::formatDate(instant);
    EXPECT_EQ(text, "2024-02-29T18:29:58.007Z");
    const auto parsed = CatalogDatabase::parseDate(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->toMSecsSinceEpoch(), instant.toMSecsSinceEpoch());
    EXPECT_EQ(parsed->timeSpec(), Qt::UTC);
}

TEST(CatalogDates, TextSortsLikeTheInstant)
{
    const QDateTime a(QDate(2025, 1, 9), QTime(9, 0, 0, 999), Qt::UTC);
    // One millisecond after .999 carries into the seconds: "09:00:00.999" becomes "09:00:01.000".
    // The fixed width with leading zeros is what lets plain text comparison follow time.
    const QDateTime b = a.addMSecs(1);
    const QDateTime c(QDate(2025, 10, 1), QTime(0, 0), Qt::UTC);
    EXPECT_LT(CatalogDatabase::formatDate(a), CatalogDatabase::formatDate(b));
    EXPECT_LT(CatalogDatabase::formatDate(b), CatalogDatabase::formatDate(c));
}

struct BadDate
{
    const char *name;
    const char *text;
};

class CatalogDateRejects : public ::testing::TestWithParam<BadDate>
{};

TEST_P(CatalogDateRejects, OnlyTheExactShapeParses)
{
    // Decoded as UTF-8 so that the non-ASCII digit arrives as one character; in Latin-1 its two
    // bytes would become two, and the text would be refused for its length alone.
    EXPECT_FALSE(CatalogDatabase::parseDate(QString::fromUtf8(GetParam().text)).has_value()) << GetParam().text;
}

// The cases fall into two kinds: a wrong shape, such as two fraction digits or a trailing space,
// and a right shape with an impossible value, such as 30 February. Hour 24 is refused although
// some ISO 8601 notations use it for midnight.
INSTANTIATE_TEST_SUITE_P(
    Shapes, CatalogDateRejects,
    ::testing::Values(BadDate{"NoFraction", "2025-03-07T09:05:03Z"}, BadDate{"TwoFractionDigits", "2025-03-07T09:05:03.12Z"},
                      BadDate{"SixFractionDigits", "2025-03-07T09:05:03.123456Z"},
                      BadDate{"Offset", "2025-03-07T09:05:03.123+00:00"}, BadDate{"NoDesignator", "2025-03-07T09:05:03.123"},
                      BadDate{"LowercaseZ", "2025-03-07T09:05:03.123z"}, BadDate{"SpaceSeparator", "2025-03-07 09:05:03.123Z"},
                      BadDate{"CommaFraction", "2025-03-07T09:05:03,123Z"}, BadDate{"MonthThirteen", "2025-13-07T09:05:03.123Z"},
                      BadDate{"February30", "2025-02-30T09:05:03.123Z"}, BadDate{"Hour24", "2025-03-07T24:00:00.000Z"},
                      BadDate{"Second60", "2025-03-07T09:05:60.000Z"}, BadDate{"TrailingSpace", "2025-03-07T09:05:03.123Z "},
                      BadDate{"NonAsciiDigit", "2025-03-07T09:05:03.12\xD9\xA3Z"}, BadDate{"DateOnly", "2025-03-07"},
                      BadDate{"Empty", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Storage keys

TEST(CatalogStorageKeys, KeysAreUniformOverTheAlphabet)
{
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // One set per position, so a character missing from a single place in the key is noticed.
    std::vector<QSet<QChar>> seen(8);
    // With 10000 keys the chance that an even generator misses a given character at a given
    // position is (35/36)^10000, about 1 in 10^122, so this random test does not fail by bad luck.
    for (int i = 0; i < 10000; ++i) {
        const QString key = CatalogDatabase::generateStorageKey();
        ASSERT_EQ(key.size(), 8);
        ASSERT_TRUE(CatalogDatabase::isValidStorageKey(key)) << qPrintable(key);
        for (int p = 0; p < 8; ++p)
            seen[p].insert(key.at(p));
    }
    // 26 letters and 10 digits make 36. Each must have turned up at least once in this position;
    // how often is not measured.
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(seen[p].size(), 36) << "position " << p;
}

TEST(CatalogStorageKeys, ValidatorRefusesPathLikeText)
{
    // Keys become folder names below storage/, so separators and dots must not pass. "ABCD/EFG",
    // "ABC.EFGH" and "abcdefgh" have the right length of eight and test the characters; "ABCDEFG"
    // and "ABCDEFGHI" miss the length by one either way.
    for (const char *bad : {"", "..", "ABCD/EFG", "abcdefgh", "ABCDEFG", "ABCDEFGHI", "ABC.EFGH"})
        EXPECT_FALSE(CatalogDatabase::isValidStorageKey(QString::fromLatin1(bad))) << bad;
}

// --- Paths

TEST(CatalogPaths, PathsFollowHomeAndUseCapitalIds)
{
    test::TempHome home;
    // Given in lower case, so the capitals in the file names below must come from the path
    // functions.
    const QUuid id = QUuid::fromString(QStringLiteral("{3f2a9c1e-0b7d-4e5f-9a8b-1c2d3e4f5a6b}"));
    const QString root = home.dataFolder();
    EXPECT_EQ(CatalogDatabase::dataDirectory(), root);
    EXPECT_EQ(CatalogDatabase::noteFilePath(id), root + "/notes/3F2A9C1E-0B7D-4E5F-9A8B-1C2D3E4F5A6B.md");
    EXPECT_EQ(CatalogDatabase::chatSessionPath(id), root + "/chats/3F2A9C1E-0B7D-4E5F-9A8B-1C2D3E4F5A6B.jsonl");
    EXPECT_EQ(CatalogDatabase::storageDirectory("AB12CD34"), root + "/storage/AB12CD34");
    EXPECT_EQ(CatalogDatabase::attachmentDirectory("AB12CD34", "ZZ99YY88"),
              root + "/storage/AB12CD34/attachments/ZZ99YY88");
    EXPECT_EQ(CatalogDatabase::voiceProfilePath(), root + "/agent/VOICE.md");
    // A second home is set up while the first still exists. The path must follow it, which a data
    // folder remembered from the first call would not do.
    test::TempHome other;
    EXPECT_EQ(CatalogDatabase::userProfilePath(), other.dataFolder() + "/agent/USER.md");
}

// Sets TZ for one test and puts it back.
class ScopedTimeZone
{
public:
    // Whether TZ was set is kept apart from its value, because qgetenv() returns an empty array
    // for an unset variable as well as for an empty one. Both are read before the new value goes
    // in, and tzset() makes the C library take it up.
    explicit ScopedTimeZone(const char *tz) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        // An unset variable is removed again and not set to an empty text, which the C library
        // treats differently from no TZ at all.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

TEST(CatalogPaths, DatedMemoryFilesNameTheLocalDay)
{
    test::TempHome home;
    // Must come before the first local time below, which is converted by the zone in force.
    ScopedTimeZone tz("America/New_York");
    // 23:30 on 31 January in New York is already 1 February in UTC.
    const QDateTime lateEvening(QDate(2025, 1, 31), QTime(23, 30), Qt::LocalTime);
    // Proves that the zone took effect. If it had fallen back to UTC, both dates would be 31
    // January and the checks below would show nothing.
    ASSERT_EQ(lateEvening.toUTC().date(), QDate(2025, 2, 1));
    const QString memory = home.dataFolder() + "/agent/memory/";
    EXPECT_EQ(CatalogDatabase::dailyLogPath(lateEvening), memory + "2025-01-31.jsonl");
    // The same instant given in UTC carries the date 1 February, yet the file is named after 31
    // January: the function converts to local time before it takes the day.
    EXPECT_EQ(CatalogDatabase::dailyLogPath(lateEvening.toUTC()), memory + "2025-01-31.jsonl");
    EXPECT_EQ(CatalogDatabase::monthlySummaryPath(lateEvening), memory + "2025-01.md");
    // Day, month and year files differ in how much of the date the name keeps and in their ending:
    // .jsonl for the daily log, .md for the summaries.
    EXPECT_EQ(CatalogDatabase::yearlySummaryPath(lateEvening), memory + "2025.md");
}

} // namespace

// Ids are stored in upper case without braces; the text is written digit by
// digit, so compare it with Qt's own form on ids whose every nibble differs.
class CatalogIdText : public ::testing::TestWithParam<std::pair<const char *, QUuid>>
{
};

TEST_P(CatalogIdText, MatchesTheUpperCaseFormWithoutBraces)
{
    const QUuid id = GetParam().second;
    EXPECT_EQ(CatalogDatabase::uuidText(id), id.toString(QUuid::WithoutBraces).toUpper());
    // The stored text must lead back to the same id, although it has capitals and no braces.
    EXPECT_EQ(QUuid::fromString(CatalogDatabase::uuidText(id)), id);
}

// "null" checks that leading zeros are kept, and "everyDigit" has each hex digit once as the upper
// and once as the lower half of a byte. "highBytes" begins with bytes of 0x80 and above, which
// would go wrong if treated as signed. "random" differs from run to run.
INSTANTIATE_TEST_SUITE_P(
    Ids, CatalogIdText,
    ::testing::Values(std::pair{"null", QUuid()},
                      std::pair{"allOnes", QUuid(QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff"))},
                      std::pair{"everyDigit", QUuid(QStringLiteral("01234567-89ab-cdef-fedc-ba9876543210"))},
                      std::pair{"highBytes", QUuid(QStringLiteral("80a0c0e0-f0f8-fcfe-7f3f-1f0f07030100"))},
                      std::pair{"random", QUuid::createUuid()}),
    [](const auto &info) { return std::string(info.param.first); });

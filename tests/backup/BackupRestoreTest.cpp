/*
 * Runs a restore of a backup archive over a library's data folder and checks the disk afterwards,
 * then checks the shell command that restarts the program. The fixture tests start from a library
 * built in a temporary home and get their archive by a real export, by zipping a prepared folder
 * or by writing zip entries one by one. They share one set of service options, which a test may
 * change before it calls run(), since the service is built anew from them at that moment. Refusals
 * are proved by comparing a text picture of the data folder taken before and after.
 */
#include "BackupTestSupport.h"

#include "backup/BackupService.h"
#include "backup/ZipArchive.h"
#include "library/catalog/CatalogDatabase.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QProcess>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

namespace backup_restore_test {

using namespace vesk;
using namespace backup_test_support;

// The service's clock returns this moment, and the name of the set-aside folder is expected to
// carry it: 09:05:07 UTC appears as T09-05-07Z in SetUp. Change both together.
const QDateTime kRestoreTime(QDate(2026, 3, 1), QTime(9, 5, 7), Qt::UTC);

// GoogleTest builds a new object for each test, so each one has its own home, library, options and
// list of reports. Tests adjust the options and then call run().
class BackupRestore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data = home.dataFolder();
        temp = home.path() + QStringLiteral("/tmp");
        // The temporary folder lies inside the test's home, so leftovers() can list it and find
        // whatever a restore failed to clear away.
        QDir().mkpath(temp);
        archive = home.path() + QStringLiteral("/backup.vesklore");
        previous = home.path() + QStringLiteral("/Vesklore-pre-restore-2026-03-01T09-05-07Z");
        options.temporaryFolder = temp;
        // Waits that the service asks for through this hook return at once, so the tests don't
        // sleep.
        options.checkpointWait = [](std::chrono::milliseconds) {};
        options.clock = [] { return kRestoreTime; };
        // The fixture opens the catalogue without naming a path and then writes to the data folder
        // given here, so it depends on the temporary home being in force already.
        makeFixtureLibrary(data);
    }
    // A real backup of the fixture, then the library changes.
    void exportFixture()
    {
        // The later note is written only after the archive is complete, so its absence after a
        // restore shows that the content came from the archive. A failed ASSERT leaves just this
        // helper; the calling test goes on.
        const BackupResult made = BackupService(options).exportBackupNow(QUrl::fromLocalFile(archive), {});
        ASSERT_TRUE(made.outputURL) << made.errors.join('\n').toStdString();
        writeFile(data + QStringLiteral("/notes/after the backup.md"), "newer");
    }
    // A backup made from a folder of the test's own.
    void zipFolder(const QString &folder)
    {
        // An archive from an earlier step is removed first, so the zip holds the folder's content
        // and nothing older. An empty optional from compressDirectory means success; otherwise it
        // holds the error.
        QFile::remove(archive);
        ASSERT_EQ(backup::compressDirectory(folder, archive), std::nullopt);
    }
    // Keeps each progress report before handing it on, so a test can look at the whole sequence
    // afterwards. Reports of several runs in one test add up, as nothing clears the list.
    RestoreResult run(const BackupService::RestoreProgressHandler &progress = {})
    {
        return BackupService(options).restoreBackupNow(QUrl::fromLocalFile(archive), [&](const RestoreProgress &p) {
            reports.append(p);
            if (progress)
                progress(p);
        });
    }
    // The restore's staging and marker beside the data folder, and the
    // temporary folder.
    [[nodiscard]] QStringList leftovers() const
    {
        // Hidden entries must be listed, because the names searched for in the home begin with a
        // dot. An empty result means that both places were cleaned up, and a failing test can
        // print the names that stayed.
        QStringList out = QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString &name : QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (name.startsWith(QStringLiteral(".Vesklore-restore")))
                out << name;
        return out;
    }

    vesk::test::TempHome home;
    QString data, temp, archive, previous;
    BackupService::Options options;
    QList<RestoreProgress> reports;
};

// The full successful path: content from the archive takes the data folder's place, the old folder
// survives under its dated name, and skills come from the old library since the archive has none.
TEST_F(BackupRestore, ReplacesTheDataFolderKeepsThePreviousOneAndCarriesSkillsOver)
{
    exportFixture();
    // Added after the export, so it exists only in the current library. The visible my-skill must
    // be carried over, while this one must stay behind in the previous folder.
    writeFile(data + QStringLiteral("/skills/.hidden-skill/SKILL.md"), "hidden");
    // The file log stays open across the move, so its lines follow the
    // previous folder.
    const QString before = treeState(data, false);
    const RestoreResult result = run();
    ASSERT_TRUE(result.success) << result.errors.join('\n').toStdString();
    EXPECT_TRUE(result.errors.isEmpty());

    // The paths in a tree state are relative to the folder asked about, so the state of the data
    // folder can be compared with that of the same tree under its new name.
    EXPECT_EQ(treeState(previous, false), before) << "the previous library is kept whole";
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/manifest.json")).isFile());
    // scalar() gives -1 when the file can't be opened or queried, so a count of 3 also proves that
    // the restored catalogue is readable.
    EXPECT_EQ(scalar(data + QStringLiteral("/library.sqlite"), QStringLiteral("SELECT COUNT(*) FROM items")), 3);
    EXPECT_EQ(readFile(data + QStringLiteral("/notes/note one.md")), "# A note\n");
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/notes/after the backup.md")));
    // The search index and the logs were in the old library but are not part of a backup, so the
    // restored folder starts without them.
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/search.sqlite")));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/logs")));
    EXPECT_EQ(readFile(data + QStringLiteral("/skills/my-skill/SKILL.md")), "---\nname: my-skill\n---\n");
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/skills/.hidden-skill")));
    EXPECT_TRUE(leftovers().isEmpty());

    // The seven top-level entries of the fixture's backup, in the order in which progress must
    // name them. Skills, logs and the search index are missing because they are not in the
    // archive.
    const QStringList top{QStringLiteral("agent"),         QStringLiteral("chats"), QStringLiteral("deck"),
                          QStringLiteral("library.sqlite"), QStringLiteral("manifest.json"), QStringLiteral("notes"),
                          QStringLiteral("storage")};
    // first() and last() must not be called on an empty list, so the test stops here if no reports
    // came.
    ASSERT_GE(reports.size(), 2);
    EXPECT_EQ(reports.last(), (RestoreProgress{RestorePhase::done, 7, 7, QStringLiteral("storage")}));
    QStringList copied;
    // Only reports of the replacing phase with a total of 7 count as copied entries. Comparing the
    // whole list then demands each name exactly once and in order, so a repeated report would fail
    // as well.
    for (const RestoreProgress &p : reports)
        if (p.phase == RestorePhase::replacing && p.total == 7)
            copied << p.currentFileName;
    EXPECT_EQ(copied, top);
    EXPECT_EQ(reports.first().phase, RestorePhase::preparing);
}

TEST_F(BackupRestore, ACatalogueWithCommitsStillInItsLogComesBackWhole)
{
    // The application's own connection: the write-ahead log, and commits
    // that stay in the log while it is open.
    auto catalog = std::make_unique<CatalogDatabase>();
    // Each round is a write of its own, so the log receives twenty separate commits. The shared
    // name prefix lets the counts below pick out these rows from the seeded collections.
    for (int i = 0; i < 20; ++i)
        catalog->dbQueue().write([&](db::Database &db) {
            db.execute(QStringLiteral("INSERT INTO collections (id, user_id, name, icon, sort_order, is_smart, is_system, "
                                      "created_at, updated_at) VALUES (?, 'local', ?, 'folder', 90, 0, 0, 'x', 'x')"),
                       {CatalogDatabase::newIdText(), QStringLiteral("In the log %1").arg(i)});
        });
    const QString catalogPath = data + QStringLiteral("/library.sqlite");
    // Without this check the test could pass for the wrong reason: if the commits had already
    // moved into the main file, even a plain copy of it would hold them.
    ASSERT_GT(QFileInfo(catalogPath + QStringLiteral("-wal")).size(), 0) << "the commits sit in the log";
    const BackupResult made = BackupService(options).exportBackupNow(QUrl::fromLocalFile(archive), {});
    ASSERT_TRUE(made.outputURL) << made.errors.join('\n').toStdString();
    // The connection is closed after the export and before the restore, because the restore moves
    // the folder that holds the open database.
    catalog.reset();

    const RestoreResult result = run();
    ASSERT_TRUE(result.success) << result.errors.join('\n').toStdString();
    EXPECT_EQ(scalar(catalogPath, QStringLiteral("SELECT count(*) FROM collections WHERE name LIKE 'In the log %'")), 20);
    // The restored catalogue opens as the application opens it.
    CatalogDatabase reopened;
    // Reads through the application's own connection, which shows more than the plain count above:
    // the file passes SQLite's integrity check and still holds all 20 rows after the normal
    // opening sequence.
    reopened.dbQueue().read([](db::Database &db) {
        EXPECT_EQ(db.fetchScalar(QStringLiteral("PRAGMA integrity_check"))->toString(), QStringLiteral("ok"));
        EXPECT_EQ(db.fetchScalar(QStringLiteral("SELECT count(*) FROM collections WHERE name LIKE 'In the log %'"))
                      ->toLongLong(),
                  20);
    });
}

// No library: no folder at all, or only the log folder the file log makes
// for a line logged since (the application logs as it starts).
class RestoreWithoutLibrary : public BackupRestore, public ::testing::WithParamInterface<bool>
{};

// With nothing worth keeping, no dated folder may appear, yet a log written since must survive
// with its content unchanged in the restored folder.
TEST_P(RestoreWithoutLibrary, SetsNothingAsideAndKeepsTheLog)
{
    const bool logged = GetParam();
    exportFixture();
    // The archive lies beside the data folder and not in it, so it survives this removal.
    QDir(data).removeRecursively();
    const QString log = data + QStringLiteral("/logs/vesklore.log");
    if (logged)
        writeFile(log, "[2026-03-01 09:05:06] [info] [store] started\n");
    const RestoreResult result = run();
    ASSERT_TRUE(result.success) << result.errors.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(previous)) << "nothing is previous data";
    EXPECT_EQ(scalar(data + QStringLiteral("/library.sqlite"), QStringLiteral("SELECT COUNT(*) FROM items")), 3);
    EXPECT_TRUE(leftovers().isEmpty());
    if (logged)
        EXPECT_EQ(readFile(log), "[2026-03-01 09:05:06] [info] [store] started\n");
}

// Bool() yields false and then true, which run as NoFolder and OnlyAFreshLog.
INSTANTIATE_TEST_SUITE_P(Cases, RestoreWithoutLibrary, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "OnlyAFreshLog" : "NoFolder"; });

// People often zip the folder rather than its content. The archive then has one top-level folder,
// and the restore must step into it when the manifest is there.
TEST_F(BackupRestore, ASingleEnclosingFolderWithTheManifestIsTheRoot)
{
    const QString source = home.path() + QStringLiteral("/made");
    // The catalogue is copied from the fixture library while no connection to it is open. The note
    // that this helper adds is not in the fixture, so finding it later proves that the restore
    // took the inner folder.
    makeBackupFolder(source + QStringLiteral("/Vesklore Backup"), data + QStringLiteral("/library.sqlite"));
    zipFolder(source);
    const RestoreResult result = run();
    ASSERT_TRUE(result.success) << result.errors.join('\n').toStdString();
    EXPECT_EQ(readFile(data + QStringLiteral("/notes/restored.md")), "restored note\n");
}

// One way to spoil a well-formed backup folder, with the error that must follow. The name becomes
// part of the test's name, so it must be unique and made of letters, digits or underscores.
struct RefusalCase
{
    const char *name;
    // Prepares the backup folder (the made layout is already in it).
    std::function<void(const QString &folder, const QString &catalog)> change;
    QString message; // exact, or a prefix ending in "…"
};

class RestoreRefusals : public BackupRestore, public ::testing::WithParamInterface<RefusalCase>
{
};

// Builds a good backup folder, lets the case spoil it, zips it and expects exactly one error. The
// state is taken after zipping, so any difference found later comes from the restore.
TEST_P(RestoreRefusals, LeaveTheDataFolderUntouched)
{
    const QString source = home.path() + QStringLiteral("/made");
    makeBackupFolder(source, data + QStringLiteral("/library.sqlite"));
    // The second argument is the path of the live catalogue, for a case that has to build its
    // folder again.
    GetParam().change(source, data + QStringLiteral("/library.sqlite"));
    zipFolder(source);
    const QString before = treeState(data);
    const RestoreResult result = run();
    EXPECT_FALSE(result.success);
    ASSERT_EQ(result.errors.size(), 1);
    const QString &message = GetParam().message;
    // 0x2026 is the ellipsis character. A message such as "Failed to read…" would be compared as
    // the prefix "Failed to read", which suits errors whose tail comes from elsewhere.
    if (message.endsWith(QChar(0x2026)))
        EXPECT_TRUE(result.errors.first().startsWith(message.chopped(1))) << result.errors.first().toStdString();
    else
        EXPECT_EQ(result.errors.first(), message);
    EXPECT_EQ(treeState(data), before);
    EXPECT_FALSE(QFileInfo::exists(previous));
    EXPECT_TRUE(leftovers().isEmpty());
}

// Replaces the manifest as a whole, so the text given must hold all members that the case wants to
// be valid.
void setManifest(const QString &folder, const QByteArray &json)
{
    writeFile(folder + QStringLiteral("/manifest.json"), json);
}

// Apart from its one change each folder stays a good backup, so the message can be tied to that
// change. The exact texts also show which check answers: an odd top-level entry is named, while a
// missing manifest or catalogue has its own wording.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreRefusals,
    ::testing::Values(
        RefusalCase{"newerSchema",
                    [](const QString &f, const QString &c) {
                        // The folder has to go first, because makeBackupFolder copies the
                        // catalogue with QFile::copy, which refuses to overwrite an existing file.
                        QDir(f).removeRecursively();
                        makeBackupFolder(f, c, QStringLiteral("v10"));
                    },
                    QStringLiteral("This backup was created with a newer version of Vesklore (schema v10). Please "
                                   "update Vesklore before restoring.")},
        RefusalCase{"noCatalogue", [](const QString &f, const QString &) { QFile::remove(f + "/library.sqlite"); },
                    QStringLiteral("Invalid backup: library.sqlite not found.")},
        RefusalCase{"noManifest", [](const QString &f, const QString &) { QFile::remove(f + "/manifest.json"); },
                    QStringLiteral("Invalid backup: manifest.json not found. This may not be a valid Vesklore backup.")},
        RefusalCase{"mistypedManifest",
                    [](const QString &f, const QString &) {
                        // All members are present and only itemCount has the wrong type, a string
                        // in place of a number, so the error must name that member.
                        setManifest(f, R"({"format":"vesklore-backup-v1","appVersion":"1","exportDate":"d","schemaVersion":"v9","itemCount":"3"})");
                    },
                    QStringLiteral("Failed to read manifest: The member \"itemCount\" is not an integer.")},
        RefusalCase{"otherFormat",
                    [](const QString &f, const QString &) {
                        // Differs from the name in the manifest above only by its capital V, so
                        // the format must be compared with regard to case.
                        setManifest(f, R"({"format":"Vesklore-backup-v1","appVersion":"1","exportDate":"d","schemaVersion":"v9","itemCount":3})");
                    },
                    QStringLiteral("Unknown backup format: Vesklore-backup-v1")},
        RefusalCase{"enclosingFolderWithoutManifest",
                    [](const QString &f, const QString &) {
                        // A folder can't be moved into itself, so it steps aside to "-x", an empty
                        // folder takes its name, and the old one moves in as "inner".
                        QDir().rename(f, f + "-x");
                        QDir().mkpath(f);
                        QDir().rename(f + "-x", f + "/inner");
                        // A single enclosing folder is accepted as the root only if it holds the
                        // manifest; without it the search goes no deeper.
                        QFile::remove(f + "/inner/manifest.json");
                    },
                    QStringLiteral("Invalid backup: manifest.json not found. This may not be a valid Vesklore backup.")},
        RefusalCase{"enclosingFolderBesideAHiddenEntry",
                    [](const QString &f, const QString &) {
                        QDir().rename(f, f + "-x");
                        QDir().mkpath(f);
                        QDir().rename(f + "-x", f + "/inner");
                        // The manifest is still in "inner" here. The hidden file means that
                        // "inner" is no longer the only entry, and that is enough to stop it from
                        // being taken as the root.
                        writeFile(f + "/.DS_Store", "x");
                    },
                    QStringLiteral("Invalid backup: manifest.json not found. This may not be a valid Vesklore backup.")},
        RefusalCase{"skillsWithPrograms",
                    [](const QString &f, const QString &) { writeFile(f + "/skills/evil/run.sh", "#!/bin/sh\n"); },
                    QStringLiteral("Invalid backup: unexpected entry skills")},
        RefusalCase{"searchIndex", [](const QString &f, const QString &) { writeFile(f + "/search.sqlite", "x"); },
                    QStringLiteral("Invalid backup: unexpected entry search.sqlite")},
        RefusalCase{"logs", [](const QString &f, const QString &) { writeFile(f + "/logs/vesklore.log", "x"); },
                    QStringLiteral("Invalid backup: unexpected entry logs")},
        RefusalCase{"hiddenTopLevel", [](const QString &f, const QString &) { writeFile(f + "/.profile", "x"); },
                    QStringLiteral("Invalid backup: unexpected entry .profile")},
        RefusalCase{"folderNamedLikeTheCatalogue",
                    [](const QString &f, const QString &) {
                        QFile::remove(f + "/library.sqlite");
                        // writeFile creates missing parent folders, so library.sqlite becomes a
                        // folder. The name exists, but not as a file, and must count as not found.
                        writeFile(f + "/library.sqlite/x", "x");
                    },
                    QStringLiteral("Invalid backup: library.sqlite not found.")},
        RefusalCase{"newerCatalogue",
                    [](const QString &f, const QString &) {
                        // The manifest still states a schema that is accepted. The unknown
                        // migration is only in the catalogue, so the restore must read the
                        // database itself and not rely on the manifest.
                        exec(f + "/library.sqlite", "INSERT INTO vesk_migrations (identifier) VALUES ('v12-from-the-future')");
                    },
                    QStringLiteral("This backup was created with a newer version of Vesklore (schema "
                                   "v12-from-the-future). Please update Vesklore before restoring.")},
        RefusalCase{"catalogueNotADatabase",
                    [](const QString &f, const QString &) { writeFile(f + "/library.sqlite", QByteArray(8192, 'z')); },
                    QStringLiteral("Invalid backup: library.sqlite is not a readable Vesklore catalogue.")},
        RefusalCase{"catalogueOfAnotherProgram",
                    [](const QString &f, const QString &) {
                        QFile::remove(f + "/library.sqlite");
                        // Opening a missing file creates it, so this makes a valid SQLite database
                        // that has none of the application's tables.
                        exec(f + "/library.sqlite", "CREATE TABLE t (x)");
                    },
                    QStringLiteral("Invalid backup: library.sqlite is not a readable Vesklore catalogue.")}),
    [](const auto &info) { return std::string(info.param.name); });

// An archive described entry by entry, for shapes that zipping a real folder can't produce. The
// defaults leave the limits out of play, so a case sets only what it is about.
struct HostileCase
{
    const char *name;
    QList<ZipEntry> entries;
    // Applied to the written archive's bytes.
    std::function<void(const QString &archive)> patch = {};
    qint64 maxEntries = 1'000'000;
    // Empty leaves the service's own way of measuring free space in place; a number replaces it.
    std::optional<qint64> freeSpace = std::nullopt;
    // A text the refusal must hold (the entry it names).
    const char *names = "";
};

class HostileArchives : public BackupRestore, public ::testing::WithParamInterface<HostileCase>
{
};

// Expects one extraction error, an unchanged data folder and no file outside it. The manifest in
// these archives is well formed, so the refusal must come from the other entries or from the
// limits.
TEST_P(HostileArchives, AreRefusedBeforeAnythingIsWritten)
{
    const HostileCase &c = GetParam();
    writeZip(archive, c.entries);
    // Patching after writing gives what libzip won't write itself, such as a NUL inside a name, a
    // name used twice, or a declared size of 1000 for an entry that unpacks to 100000 bytes.
    if (c.patch)
        c.patch(archive);
    // The manifest counts as an entry too: in tooManyEntries it makes three with the two notes,
    // one above the limit of 2.
    options.maxArchiveEntries = c.maxEntries;
    // The number is copied into the function, which then holds no reference to the case. In
    // tooLargeForTheDisk 7000 bytes are free for a 4000-byte entry and a short manifest, so the
    // refusal requires the restore to ask for more room than the entries' own size.
    if (c.freeSpace)
        options.freeSpace = [space = *c.freeSpace](const QString &) { return std::optional<qint64>(space); };
    const QString before = treeState(data);
    // From a staging folder directly in the home, "notes/../../escaped" would land here. From one
    // inside the temporary folder it would land in that folder, where leftovers() sees it.
    const QString outside = home.path() + QStringLiteral("/escaped");
    const RestoreResult result = run();
    EXPECT_FALSE(result.success);
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_TRUE(result.errors.first().startsWith(QStringLiteral("Extraction failed: "))) << result.errors.first().toStdString();
    // Each text contains the empty string, so this check has an effect only for cases that give a
    // name to look for.
    EXPECT_TRUE(result.errors.first().contains(QString::fromUtf8(c.names))) << result.errors.first().toStdString();
    EXPECT_EQ(treeState(data), before);
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(previous));
    EXPECT_TRUE(leftovers().isEmpty());
}

const QByteArray kManifest = R"({"format":"vesklore-backup-v1","appVersion":"1","exportDate":"d","schemaVersion":"v9","itemCount":0})";

// Takes the list by value and puts the manifest in front, so the entries of a case keep their own
// order behind it.
QList<ZipEntry> withManifest(QList<ZipEntry> entries)
{
    entries.prepend(ZipEntry{"manifest.json", kManifest});
    return entries;
}

// The cases cover names that leave the folder or can't be decoded, names that clash with each
// other, entries that are neither file nor folder, encryption, and limits on number and size. For
// the NUL case the length 12 is given explicitly, because a QByteArray made from the bare literal
// would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileArchives,
    ::testing::Values(
        HostileCase{"absoluteName", withManifest({{"/tmp/escaped", "x"}})},
        HostileCase{"parentPart", withManifest({{"notes/../../escaped", "x"}})},
        HostileCase{"backslash", withManifest({{"notes\\..\\..\\escaped", "x"}})},
        HostileCase{"invalidUtf8", withManifest({{"notes/\xff\xfe.md", "x"}})},
        HostileCase{"nulInName", withManifest({{"notes/aXb.md", "x"}}),
                    [](const QString &a) { patchBytes(a, "notes/aXb.md", QByteArray("notes/a\0b.md", 12)); }},
        HostileCase{"repeatedName", withManifest({{"notes/a.md", "one"}, {"notes/b.md", "two"}}),
                    [](const QString &a) { patchBytes(a, "notes/b.md", "notes/a.md"); }, 1'000'000, std::nullopt,
                    "\"notes/a.md\" is used by more than one entry"},
        HostileCase{"fileAndFolder", withManifest({{"notes", "a file"}, {"notes/a.md", "x"}})},
        HostileCase{"folderAndFile", withManifest({{"notes/a.md/", ""}, {"notes/a.md", "x"}})},
        HostileCase{"symbolicLink", withManifest({{"notes/link", "../../escaped", S_IFLNK | 0777}})},
        HostileCase{"device", withManifest({{"notes/dev", "", S_IFCHR | 0600}})},
        HostileCase{"fifo", withManifest({{"notes/fifo", "", S_IFIFO | 0600}})},
        HostileCase{"encrypted", withManifest({{"notes/secret.md", "hidden", std::nullopt, true}})},
        HostileCase{"tooManyEntries", withManifest({{"notes/a.md", "1"}, {"notes/b.md", "2"}}), {}, 2},
        HostileCase{"tooLargeForTheDisk", withManifest({{"storage/big.bin", QByteArray(4000, 'b')}}), {}, 1'000'000,
                    qint64(7000)},
        HostileCase{"yieldsMoreThanDeclared", withManifest({{"storage/bomb.bin", QByteArray(100000, 'A')}}),
                    [](const QString &a) {
                        // 100000 (0x0186A0) declared as 1000 (0x03E8) in both headers.
                        patchBytes(a, QByteArray("\xA0\x86\x01\x00", 4), QByteArray("\xE8\x03\x00\x00", 4));
                    }}),
    [](const auto &info) { return std::string(info.param.name); });

// Each round overwrites the archive with other bytes, so the whole one is read into memory first.
// The traced size tells which round failed.
TEST_F(BackupRestore, ANonZipTruncatedOrEmptyArchiveIsRefused)
{
    exportFixture();
    const QByteArray whole = readFile(archive);
    const QString before = treeState(data);
    for (const QByteArray &bytes : {QByteArray("%PDF-1.4 not a zip"), whole.left(whole.size() / 2), QByteArray()}) {
        SCOPED_TRACE(bytes.size());
        writeFile(archive, bytes);
        const RestoreResult result = run();
        EXPECT_FALSE(result.success);
        ASSERT_EQ(result.errors.size(), 1);
        const QString &message = result.errors.first();
        // Both answers are accepted: the archive can't be read at all, or it opens but yields no
        // manifest.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Extraction failed: "))
                    || message == QStringLiteral("Invalid backup: manifest.json not found. This may not be a valid "
                                                 "Vesklore backup."))
            << message.toStdString();
        EXPECT_EQ(treeState(data), before);
    }
    writeFile(archive, "not a zip at all");
    // value(0) gives an empty string when there are no errors, so an unexpected success fails the
    // check and doesn't stop the program.
    EXPECT_TRUE(run().errors.value(0).startsWith(QStringLiteral("Extraction failed: ")));
}

// The dated name is already taken before the restore begins. The restore must give up without
// merging into that folder or replacing it.
TEST_F(BackupRestore, ASetAsideFolderAlreadyThereStopsBeforeAnythingMoves)
{
    exportFixture();
    QDir().mkpath(previous);
    writeFile(previous + QStringLiteral("/earlier.txt"), "an earlier restore");
    const QString before = treeState(data);
    const RestoreResult result = run();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("Failed to move current data directory: File exists")});
    EXPECT_EQ(treeState(data), before);
    EXPECT_EQ(readFile(previous + QStringLiteral("/earlier.txt")), "an earlier restore");
}

// Lets the restore get as far as its last step and makes that step fail, once with a library and
// once without. One archive serves both rounds, and each round removes what it put in the way.
TEST_F(BackupRestore, AFailureAtTheSwapLeavesTheDataFolderExactlyAsBefore)
{
    exportFixture();
    for (const bool hadData : {true, false}) {
        SCOPED_TRACE(hadData);
        if (!hadData)
            QDir(data).removeRecursively();
        const QString before = treeState(data);
        // Just before the one rename: with a library, its set-aside name is
        // taken (so the exchange is undone); without one, something takes
        // the data folder's place.
        options.onStep = [&](const QString &step) {
            if (step != QStringLiteral("marked"))
                return;
            if (hadData)
                writeFile(previous + QStringLiteral("/earlier.txt"), "taken meanwhile");
            else
                writeFile(data, "in the way");
        };
        const RestoreResult result = run();
        options.onStep = {};
        EXPECT_FALSE(result.success);
        ASSERT_EQ(result.errors.size(), 1);
        EXPECT_TRUE(result.errors.first().startsWith(QStringLiteral("Restore failed, original data preserved: ")))
            << result.errors.first().toStdString();
        if (hadData) {
            EXPECT_EQ(treeState(data), before);
            // treeState writes a file as its name, a space and the SHA-1 of its content. Comparing
            // the full text shows that the blocking file is intact and that nothing of the library
            // was left beside it.
            EXPECT_EQ(treeState(previous), QStringLiteral("earlier.txt ") + QString::fromLatin1(QCryptographicHash::hash("taken meanwhile", QCryptographicHash::Sha1).toHex()));
            QDir(previous).removeRecursively();
        } else {
            EXPECT_EQ(readFile(data), "in the way");
            QFile::remove(data);
        }
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    }
}

// Starts the second restore from inside the first one's step handler, so the overlap is certain
// and needs no threads or timing.
TEST_F(BackupRestore, ASecondRestoreWhileOneIsUnderWayIsRefused)
{
    exportFixture();
    const QString before = treeState(data);
    std::optional<RestoreResult> second;
    options.onStep = [&](const QString &step) {
        if (step == QStringLiteral("validated")) {
            BackupService::Options plain = options;
            // The copied options would bring this handler along, so it is removed from the copy;
            // otherwise a nested run that got this far would call it again.
            plain.onStep = {};
            second = BackupService(plain).restoreBackupNow(QUrl::fromLocalFile(archive), {});
            EXPECT_EQ(treeState(data), before);
        }
    };
    const RestoreResult first = run();
    EXPECT_TRUE(first.success) << first.errors.join(u'\n').toStdString();
    // Stays empty if the first restore never reported the "validated" step, so this also proves
    // that the overlap took place.
    ASSERT_TRUE(second);
    EXPECT_EQ(second->errors, QStringList{QStringLiteral("Another restore is under way.")});
    // The refused restore must neither leave files of its own nor disturb the first one, which has
    // finished successfully by now.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST_F(BackupRestore, RunsOnAWorker)
{
    exportFixture();
    // The service is a temporary that is gone at the end of this statement, before the task is
    // waited for, so the task must not depend on it staying alive.
    QCoro::Task<RestoreResult> task = BackupService(options).restoreBackup(QUrl::fromLocalFile(archive), {});
    EXPECT_TRUE(QCoro::waitFor(task).success);
}

// Runs the real shell with the real arguments. The program's path holds quotes, a space and two
// command substitutions, which would create files if the shell ever read the path as code.
TEST(BackupRelaunch, WaitsForTheProcessThenStartsTheProgramWhateverItsPathHolds)
{
    vesk::test::TempHome home;
    const QString folder = home.path() + QStringLiteral("/it's \"odd\" $(touch PWNED) `touch PWNED2`");
    const QString marker = home.path() + QStringLiteral("/ran");
    const QString program = folder + QStringLiteral("/vesklore");
    // The marker's path stands in single quotes inside this small script, so the temporary home's
    // path must not contain a single quote.
    writeFile(program, QStringLiteral("#!/bin/sh\necho ran > '%1'\n").arg(marker).toUtf8());
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A process that has already ended: the loop ends at once.
    QProcess ended;
    // The shell prints its own process number. Once it has finished, that number belongs to a
    // process that is no longer running.
    ended.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    ASSERT_TRUE(ended.waitForFinished());
    const qint64 pid = ended.readAllStandardOutput().trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    const QStringList arguments = BackupService::relaunchArguments(pid, program);
    // The second argument is the script, and the shell passes the words after it as $0, $1 and $2:
    // "sh", the process number and the path. The path thus travels as data.
    EXPECT_EQ(arguments.mid(2), (QStringList{QStringLiteral("sh"), QString::number(pid), program}));
    EXPECT_FALSE(arguments.at(1).contains(program)) << "the path never enters the script";

    QProcess shell;
    // The touch commands in the path use relative names, so their files would appear in this
    // folder, where the checks below look.
    shell.setWorkingDirectory(home.path());
    shell.start(QStringLiteral("/bin/sh"), arguments);
    ASSERT_TRUE(shell.waitForFinished(10000));
    // Read as soon as the shell has ended, so the program must have done its work by then. A
    // missing marker reads as empty and fails here.
    EXPECT_EQ(readFile(marker), "ran\n");
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/PWNED")));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/PWNED2")));
}

TEST(BackupRelaunch, StartsTheShellForThisProcessAndExitsEvenWhenItCannotStart)
{
    for (const bool starts : {true, false}) {
        QString program;
        QStringList arguments;
        QList<int> exits;
        BackupService::relaunch({[&](const QString &p, const QStringList &a) {
                                     program = p;
                                     arguments = a;
                                     return starts;
                                 },
                                 [&](int status) { exits.append(status); }});
        EXPECT_EQ(program, QStringLiteral("/bin/sh"));
        EXPECT_EQ(arguments, BackupService::relaunchArguments(QCoreApplication::applicationPid(),
                                                              QCoreApplication::applicationFilePath()));
        EXPECT_EQ(exits, QList<int>{0});
    }
}

} // namespace backup_restore_test

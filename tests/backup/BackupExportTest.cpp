/*
 * Exports a small fixture library to an archive inside a temporary home and checks the result
 * against what was put in. All but the worker test go through the fixture's run, which builds a
 * service from options the test may have changed, records the progress reports and returns the
 * errors, sizes and destination. Some tests step into a running export through the progress
 * handler, to delete a file or look at the staging folder. Others set up trouble beforehand: a
 * locked database, a second writing process, too little space or a destination that cannot be
 * written.
 */
#include "BackupTestSupport.h"

#include "backup/BackupManifest.h"
#include "backup/BackupService.h"
#include "support/TempHome.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <QCoro/QCoroTask>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace backup_export_test {

using namespace vesk;
using namespace backup_test_support;

// Each test starts with an empty temporary folder and a destination folder that exists. The
// library is not made here, because one test wants the data folder empty or missing.
class BackupExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data = home.dataFolder();
        temp = home.path() + QStringLiteral("/tmp");
        QDir().mkpath(temp);
        archive = home.path() + QStringLiteral("/out/Vesklore-Backup.vesklore");
        QDir().mkpath(QFileInfo(archive).path());
        options.temporaryFolder = temp;
        // Records the wait instead of sleeping, so a test can count the retries without the delay.
        // The handler refers to the fixture, which outlives the services built from options.
        options.checkpointWait = [this](std::chrono::milliseconds wait) { waits.append(int(wait.count())); };
    }
    // Builds the service anew on each call, so changes a test makes to options or archive between
    // two runs take effect. A report is stored before it goes to the test's own handler.
    BackupResult run(const BackupService::BackupProgressHandler &progress = {})
    {
        BackupService service(options);
        return service.exportBackupNow(QUrl::fromLocalFile(archive), [&](const BackupProgress &p) {
            reports.append(p);
            if (progress)
                progress(p);
        });
    }
    // What an export may leave: its staging (under the data folder, or the
    // temporary folder without one) and anything beside the destination.
    [[nodiscard]] QStringList leftovers() const
    {
        QStringList out = QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (QFileInfo::exists(BackupService(options).backupStagingRoot()))
            out << QStringLiteral(".backup-staging");
        for (const QString &name : QDir(QFileInfo(archive).path()).entryList(QDir::Files | QDir::Hidden))
            if (name != QFileInfo(archive).fileName())
                out << name;
        return out;
    }

    vesk::test::TempHome home;
    QString data, temp, archive;
    BackupService::Options options;
    QList<int> waits;
    QList<BackupProgress> reports;
};

TEST_F(BackupExport, ArchivesTheCatalogueAndVisibleFilesOfTheFourFolders)
{
    makeFixtureLibrary(data);
    const QString catalog = data + QStringLiteral("/library.sqlite");
    const qint64 catalogSize = QFileInfo(catalog).size();
    QCoreApplication::setApplicationVersion(QStringLiteral("2.3.1"));
    std::optional<int> tempMode;
    const BackupResult result = run([&](const BackupProgress &p) {
        // The staging folder exists only while the export runs, so its mode has to be read from
        // inside the handler, at the first file copied. If there is not exactly one folder, or
        // stat fails, tempMode stays unset and the comparison with 0700 below fails.
        if (p.phase == BackupPhase::copying && p.current == 1) {
            const QString staging = BackupService(options).backupStagingRoot();
            const QStringList made = QDir(staging).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            struct stat status;
            if (made.size() == 1 && ::stat(QFile::encodeName(staging + '/' + made.first()).constData(), &status) == 0)
                tempMode = int(status.st_mode & 0777);
        }
    });
    QCoreApplication::setApplicationVersion(QString());

    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join('\n').toStdString();
    ASSERT_EQ(result.outputURL, QUrl::fromLocalFile(archive));
    EXPECT_EQ(archiveEntries(archive), fixtureArchiveNames());
    EXPECT_EQ(result.fileCount, fixtureArchiveNames().size());
    EXPECT_EQ(result.archiveSize, QFileInfo(archive).size());
    // The total counts the catalogue and the library files at their size before compression. The
    // manifest is left out here although it is one of the files counted by fileCount.
    qint64 expectedSize = catalogSize;
    for (const QString &name : fixtureArchiveNames())
        if (name != QStringLiteral("library.sqlite") && name != QStringLiteral("manifest.json"))
            expectedSize += QFileInfo(data + '/' + name).size();
    EXPECT_EQ(result.totalSize, expectedSize);
    EXPECT_EQ(tempMode, 0700) << "the temporary copy is private";
    EXPECT_TRUE(leftovers().isEmpty());

    EXPECT_EQ(archiveEntry(archive, QStringLiteral("notes/note one.md")), "# A note\n");
    // Images and PDFs are compressed already and go in stored; the database gains from deflating.
    EXPECT_EQ(archiveEntryMethod(archive, QStringLiteral("storage/AB12CD34/cover.png")), ZIP_CM_STORE);
    EXPECT_EQ(archiveEntryMethod(archive, QStringLiteral("storage/AB12CD34/paper.pdf")), ZIP_CM_STORE);
    EXPECT_EQ(archiveEntryMethod(archive, QStringLiteral("library.sqlite")), ZIP_CM_DEFLATE);
    struct stat archiveStatus;
    ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &archiveStatus), 0);
    EXPECT_EQ(archiveStatus.st_mode & 0777, 0600u) << "notes, chats and memory are private";

    const auto manifest = BackupManifest::decode(archiveEntry(archive, QStringLiteral("manifest.json")));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest.value().format, "vesklore-backup-v1");
    EXPECT_EQ(manifest.value().appVersion, "2.3.1");
    EXPECT_EQ(manifest.value().schemaVersion, "v9");
    EXPECT_EQ(manifest.value().itemCount, 3);
    EXPECT_TRUE(QDateTime::fromString(manifest.value().exportDate, Qt::ISODate).isValid());
    EXPECT_TRUE(manifest.value().exportDate.endsWith('Z'));

    // The archived catalogue is a whole database.
    const QString unpacked = home.path() + QStringLiteral("/unpacked.sqlite");
    writeFile(unpacked, archiveEntry(archive, QStringLiteral("library.sqlite")));
    EXPECT_EQ(scalar(unpacked, QStringLiteral("SELECT COUNT(*) FROM items")), 3);

    // Runs of reports with the same phase are folded into one, so three files copied give copying
    // once. A phase that came back after another would appear twice and fail the comparison.
    QList<BackupPhase> phases;
    for (const BackupProgress &p : reports)
        if (phases.isEmpty() || phases.last() != p.phase)
            phases << p.phase;
    EXPECT_EQ(phases, (QList<BackupPhase>{BackupPhase::preparing, BackupPhase::checkpointing, BackupPhase::copying,
                                          BackupPhase::compressing, BackupPhase::done}));
    EXPECT_EQ(reports.last(), (BackupProgress{BackupPhase::done, 0, 0, {}}));
    EXPECT_TRUE(waits.isEmpty());

    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    VESK_REQUIRE_SERVICE(!unzip.isEmpty(), "unzip");
    QProcess test;
    test.start(unzip, {QStringLiteral("-t"), archive});
    ASSERT_TRUE(test.waitForFinished(30000));
    EXPECT_EQ(test.exitCode(), 0) << test.readAllStandardOutput().toStdString();
}

TEST_F(BackupExport, AnEmptyOrMissingDataFolderGivesAManifestOnlyArchive)
{
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "empty" : "missing");
        // The data folder is removed in both rounds and made again just for the first. Deleting
        // the archive as well keeps the first round's result from passing for the second's.
        QDir(data).removeRecursively();
        if (exists)
            QDir().mkpath(data);
        QFile::remove(archive);
        const BackupResult result = run();
        EXPECT_TRUE(result.errors.isEmpty());
        EXPECT_EQ(result.fileCount, 1);
        EXPECT_EQ(result.totalSize, 0);
        EXPECT_EQ(archiveEntries(archive), QStringList{QStringLiteral("manifest.json")});
        EXPECT_EQ(BackupManifest::decode(archiveEntry(archive, QStringLiteral("manifest.json"))).value().itemCount, 0);
        // Only the file log may write there (its completion line).
        QStringList left = QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        left.removeAll(QStringLiteral("logs"));
        EXPECT_EQ(left, QStringList()) << "the export makes nothing in the data folder";
    }
}

TEST_F(BackupExport, AFileVanishingMidCopyIsOneErrorAndTheRestIsArchived)
{
    makeFixtureLibrary(data);
    const QString doomed = data + QStringLiteral("/storage/AB12CD34/paper.pdf");
    // A file is reported before it is copied, so deleting it on its own report makes exactly that
    // copy fail.
    const BackupResult result = run([&](const BackupProgress &p) {
        if (p.phase == BackupPhase::copying && p.currentFileName == QStringLiteral("paper.pdf"))
            QFile::remove(doomed);
    });
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_TRUE(result.errors.first().startsWith(QStringLiteral("Failed to copy storage/AB12CD34/paper.pdf: ")))
        << result.errors.first().toStdString();
    ASSERT_TRUE(result.outputURL);
    QStringList expected = fixtureArchiveNames();
    expected.removeOne(QStringLiteral("storage/AB12CD34/paper.pdf"));
    EXPECT_EQ(archiveEntries(archive), expected);
    EXPECT_EQ(result.fileCount, expected.size());
}

TEST_F(BackupExport, ABusyCatalogueFailsTheCheckpointAfterTwoWaitsAndStillArchives)
{
    makeFixtureLibrary(data);
    const QString catalog = data + QStringLiteral("/library.sqlite");
    // A writer keeps frames in the log and a reader holds a snapshot over
    // them for the whole export: a TRUNCATE checkpoint cannot finish.
    sqlite3 *writer = nullptr;
    sqlite3 *reader = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(catalog).constData(), &writer), SQLITE_OK);
    // Turning automatic checkpoints off keeps the new row in the write-ahead log instead of the
    // database file.
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; INSERT INTO items (id, "
                                   "user_id, storage_key, title, created_at, updated_at) VALUES ('W', 'local', "
                                   "'KEYW', 'In the log', 'x', 'x')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_open(QFile::encodeName(catalog).constData(), &reader), SQLITE_OK);
    // BEGIN alone takes no snapshot in SQLite; the SELECT does, so it has to run before the export
    // starts.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM items;", nullptr, nullptr, nullptr), SQLITE_OK);
    const BackupResult result = run();
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    sqlite3_close(writer);

    // After two waits of 500 ms the checkpoint is given up, and that does not stop the export: an
    // error is listed, yet the archive is made.
    EXPECT_EQ(waits, (QList<int>{500, 500}));
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("WAL checkpoint failed (non-fatal, backup may include stale data)")});
    ASSERT_TRUE(result.outputURL);
    const QString unpacked = home.path() + QStringLiteral("/unpacked.sqlite");
    writeFile(unpacked, archiveEntry(archive, QStringLiteral("library.sqlite")));
    // The fixture's 3 items and the row W make 4. A plain copy of the database file alone would
    // give 3, since W is still in the log.
    EXPECT_EQ(scalar(unpacked, QStringLiteral("SELECT COUNT(*) FROM items")), 4) << "the snapshot holds the log's rows";
}

TEST_F(BackupExport, ASecondProcessWritingThroughoutLeavesACommittedSnapshot)
{
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    VESK_REQUIRE_SERVICE(!sqlite.isEmpty(), "sqlite3");
    makeFixtureLibrary(data);
    const QString catalog = data + QStringLiteral("/library.sqlite");
    exec(catalog, QStringLiteral("CREATE TABLE pairs (n INTEGER)"));
    // Each transaction adds two rows: a torn copy would show an odd count
    // or fail its integrity check.
    QByteArray script = ".timeout 10000\n";
    // 20,000 transactions make 40,000 rows, meant to keep the writer busy for the length of the
    // export.
    for (int i = 0; i < 20000; ++i)
        script += "BEGIN IMMEDIATE; INSERT INTO pairs VALUES (1); INSERT INTO pairs VALUES (2); COMMIT;\n";
    QProcess writer;
    writer.start(sqlite, {catalog});
    ASSERT_TRUE(writer.waitForStarted());
    writer.write(script);
    writer.closeWriteChannel();
    // Waiting here runs the event loop, through which QProcess hands the script to the writer.
    // More than 20 rows show that it is committing before the export begins.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scalar(catalog, QStringLiteral("SELECT COUNT(*) FROM pairs")) > 20; }, 60000))
        << "a busy disk syncs each of the writer's commits slowly";

    const BackupResult result = run();
    const bool stillWriting = writer.state() == QProcess::Running;
    writer.kill();
    writer.waitForFinished();
    ASSERT_TRUE(result.outputURL) << result.errors.join('\n').toStdString();
    EXPECT_TRUE(stillWriting) << "the writer must run throughout for the test to mean anything";

    const QString unpacked = home.path() + QStringLiteral("/unpacked.sqlite");
    writeFile(unpacked, archiveEntry(archive, QStringLiteral("library.sqlite")));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(unpacked).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
    const qint64 pairs = scalar(unpacked, QStringLiteral("SELECT COUNT(*) FROM pairs"));
    // Zero is even too, so the parity check below would mean nothing without rows.
    EXPECT_GT(pairs, 0);
    EXPECT_EQ(pairs % 2, 0);
    EXPECT_EQ(scalar(unpacked, QStringLiteral("SELECT COUNT(*) FROM items")), 3);
}

TEST_F(BackupExport, SpaceForExactlyTwiceTheEstimateIsEnoughAndOneByteLessIsNot)
{
    makeFixtureLibrary(data);
    const qint64 estimate = BackupService(options).estimateBackupSize(data);
    ASSERT_GT(estimate, 0);
    // The limit is inclusive: with an estimate of 1,000 bytes, 2,000 free bytes are enough and
    // 1,999 are refused with no archive made.
    for (const qint64 available : {2 * estimate, 2 * estimate - 1}) {
        SCOPED_TRACE(available);
        QFile::remove(archive);
        // Stands in for asking the file system, so the limit can be hit to the byte whatever the
        // disk has free. The value is captured by copy.
        options.freeSpace = [available](const QString &) { return std::optional<qint64>(available); };
        const BackupResult result = run();
        if (available == 2 * estimate) {
            EXPECT_TRUE(result.outputURL);
            EXPECT_TRUE(result.errors.isEmpty());
        } else {
            EXPECT_EQ(result.errors, QStringList{QStringLiteral("Insufficient disk space. Need approximately ")
                                                 + formatBackupSize(2 * estimate) + QStringLiteral(" but only ")
                                                 + formatBackupSize(available) + QStringLiteral(" available.")});
            EXPECT_FALSE(result.outputURL);
            EXPECT_FALSE(QFileInfo::exists(archive));
            EXPECT_EQ(result.fileCount, 0);
        }
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

TEST_F(BackupExport, AMissingDestinationFolderLeavesNoPartialArchive)
{
    makeFixtureLibrary(data);
    // Neither folder on this path exists, so the export gets as far as writing the archive and
    // fails there; it must not make the folders itself.
    archive = home.path() + QStringLiteral("/missing/folder/backup.vesklore");
    const BackupResult result = run();
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_TRUE(result.errors.first().startsWith(QStringLiteral("Compression failed: "))) << result.errors.first().toStdString();
    EXPECT_FALSE(result.outputURL);
    EXPECT_EQ(result.archiveSize, 0);
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/missing")));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(BackupExport, AReadOnlyDestinationFolderKeepsTheOlderBackup)
{
    // Root may write into a folder whatever its mode, so the export would succeed and the test
    // would say nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    makeFixtureLibrary(data);
    const QString folder = home.path() + QStringLiteral("/readonly");
    archive = folder + QStringLiteral("/backup.vesklore");
    writeFile(archive, "older backup");
    // Without write permission on the folder no file can be made in it or moved over the older
    // backup.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const BackupResult result = run();
    // Write permission comes back before the checks, so that the temporary home can be removed
    // even if one of them fails.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // value(0) gives an empty string when there is no error at all, so the check fails instead of
    // reading past the list.
    EXPECT_TRUE(result.errors.value(0).startsWith(QStringLiteral("Compression failed: ")));
    EXPECT_EQ(readFile(archive), "older backup");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(BackupExport, RunsOnAWorkerAndReportsFromThere)
{
    makeFixtureLibrary(data);
    BackupService service(options);
    QList<bool> onMain;
    // The handler appends from the worker thread without a lock. That holds because the main
    // thread reads the list only after waitFor has returned.
    QCoro::Task<BackupResult> task = service.exportBackup(QUrl::fromLocalFile(archive), [&](const BackupProgress &) {
        onMain.append(QThread::currentThread() == qApp->thread());
    });
    const BackupResult result = QCoro::waitFor(task);
    EXPECT_TRUE(result.outputURL);
    // An empty list would also contain no true, so at least one report is required first.
    ASSERT_FALSE(onMain.isEmpty());
    EXPECT_FALSE(onMain.contains(true));
}

} // namespace backup_export_test

// Exports and restores killed with SIGKILL at each durable step in a child
// process, then the next start's recovery: the library is whole (the old
// one or the backup's), the user is told which, and nothing is left in the
// home folder, the data folder, the temporary folder or beside the archive.
#include "BackupTestSupport.h"

#include "backup/BackupService.h"
#include "support/TempHome.h"
#include "support/TestServices.h"
#include "library/support/LogFileWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUuid>

#include <sys/stat.h>
#include <sys/time.h>

namespace backup_crash_test {

using namespace vesk;
using namespace backup_test_support;

// The files a backup carries below a folder: regular, not hidden, not below
// a hidden folder, with their content hashes.
QString visibleFiles(const QString &folder)
{
    // treeState gives one line per entry with the path first. The text before the first space is
    // tested for a dot at the start or a "/." further in; links, shown with an arrow, and folders,
    // shown with a trailing slash, are dropped. The whole line is kept, so two listings are equal
    // only when the rest of each line agrees as well.
    QStringList lines;
    const QString state = treeState(folder);
    for (const QString &line : state.split(QLatin1Char('\n'))) {
        const QString path = line.section(QLatin1Char(' '), 0, 0);
        const bool hidden = path.startsWith(QLatin1Char('.')) || path.contains(QStringLiteral("/."));
        if (!hidden && !line.contains(QStringLiteral(" -> ")) && !path.endsWith(QLatin1Char('/')))
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// Keeps the library, the temporary folder and the archive under one temporary home, so the
// fixture, the helper process and the recovery meet the same files. The archive has a folder to
// itself, so whatever shows up beside it is a leftover.
class BackupCrash : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data = home.dataFolder();
        temp = home.path() + QStringLiteral("/tmp");
        QDir().mkpath(temp);
        archive = home.path() + QStringLiteral("/out/Backup.zip");
        QDir().mkpath(QFileInfo(archive).path());
        options.temporaryFolder = temp;
        options.checkpointWait = [](std::chrono::milliseconds) {};
        makeFixtureLibrary(data);
    }
    // The helper, killed at `step`; false when it ran through instead.
    [[nodiscard]] bool runKilled(const char *operation, const QString &step)
    {
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Must name the same folder as options.temporaryFolder: the killed helper works there, and
        // the recovery run in this process looks there. The library itself is found through HOME,
        // which the helper inherits from this process.
        environment.insert(QStringLiteral("TMPDIR"), temp);
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(VESK_BACKUP_CRASH_HELPER), {QString::fromLatin1(operation), archive, step});
        EXPECT_TRUE(helper.waitForFinished(120000));
        // Death by a signal is reported as CrashExit. A helper that ran through, or turned down
        // its arguments with 64, exits normally and so counts as not killed.
        const bool killed = helper.exitStatus() == QProcess::CrashExit;
        EXPECT_TRUE(killed) << "not killed at " << step.toStdString() << ": "
                            << helper.readAllStandardOutput().constData() << helper.readAllStandardError().constData();
        return killed;
    }
    // Everything a backup or restore of ours may leave behind.
    [[nodiscard]] QStringList leftovers() const
    {
        // The temporary folder must be quite empty, and beside the archive nothing else may stand.
        // In the home folder just names beginning with .Vesklore-restore count, because a
        // Vesklore-pre-restore folder with the old library is meant to stay.
        QStringList out = QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString &name : QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (name.startsWith(QStringLiteral(".Vesklore-restore")))
                out << name;
        if (QFileInfo::exists(data + QStringLiteral("/.backup-staging")))
            out << QStringLiteral("Vesklore/.backup-staging");
        for (const QString &name : QDir(QFileInfo(archive).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (name != QFileInfo(archive).fileName())
                out << QStringLiteral("out/") + name;
        return out;
    }

    vesk::test::TempHome home;
    QString data, temp, archive;
    BackupService::Options options;
};

// One kill point of a restore. The turning point is the swap: killed before it, the next start
// must keep the old library; killed at or after it, the backup's. hadLibrary covers a home without
// a data folder, where there is nothing to set aside.
struct RestoreKill
{
    const char *name;
    const char *step;
    bool finished; // the backup is the library after the next start
    bool hadLibrary = true;
};

class RestoreKilled : public BackupCrash, public ::testing::WithParamInterface<RestoreKill>
{
};

TEST_P(RestoreKilled, LeavesTheOldOrTheNewLibraryWholeAndSaysWhich)
{
    const RestoreKill &c = GetParam();
    ASSERT_TRUE(BackupService(options).exportBackupNow(QUrl::fromLocalFile(archive), {}).outputURL);
    // This file is in the old library and not in the backup, so its presence afterwards tells the
    // two apart.
    writeFile(data + QStringLiteral("/notes/after the backup.md"), "newer");
    if (!c.hadLibrary) {
        // The export's log line is written on the log's own thread: once it
        // is out, nothing writes into the data folder before the restore.
        LogFileWriter::shared().flush();
        QDir(data).removeRecursively();
    }
    // Taken after the extra file and the possible removal, so it is the state the killed restore
    // met and the one that must still be there if the restore is not finished.
    const QString before = treeState(data, false);

    ASSERT_TRUE(runKilled("restore", QString::fromLatin1(c.step)));
    const std::optional<BackupService::RecoveryNotice> notice = BackupService(options).recoverInterruptedWork();

    ASSERT_TRUE(notice) << "the user is told";
    EXPECT_EQ(notice->finished, c.finished);
    const QStringList setAside = QDir(home.path()).entryList({QStringLiteral("Vesklore-pre-restore-*")}, QDir::Dirs);
    if (c.finished) {
        EXPECT_EQ(notice->title, QStringLiteral("Restore Finished"));
        if (c.hadLibrary) {
            // An ASSERT, because first() below needs an entry. The notice must name this folder,
            // or the user would not know where the old library went.
            ASSERT_EQ(setAside.size(), 1);
            EXPECT_TRUE(notice->text.contains(home.path() + QLatin1Char('/') + setAside.first())) << notice->text.toStdString();
            EXPECT_EQ(treeState(home.path() + QLatin1Char('/') + setAside.first(), false), before);
        } else {
            EXPECT_TRUE(setAside.isEmpty());
            EXPECT_FALSE(notice->text.contains(QStringLiteral("preserved"))) << notice->text.toStdString();
        }
        EXPECT_EQ(scalar(data + QStringLiteral("/library.sqlite"), QStringLiteral("SELECT COUNT(*) FROM items")), 3);
        EXPECT_EQ(readFile(data + QStringLiteral("/deck/attachments/CARD0001/occlusion.png")).size(), 2006);
        EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/notes/after the backup.md")));
        // The backup leaves the skills folder out, so after a finished restore its content can
        // only have come from the old library. Without one there is nothing to bring over.
        if (c.hadLibrary)
            EXPECT_EQ(readFile(data + QStringLiteral("/skills/my-skill/SKILL.md")), "---\nname: my-skill\n---\n");
    } else {
        EXPECT_EQ(notice->title, QStringLiteral("Restore Not Completed"));
        EXPECT_EQ(treeState(data, false), before);
        EXPECT_TRUE(setAside.isEmpty());
    }
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    // A second start has nothing more to say, and a restore works again.
    EXPECT_FALSE(BackupService(options).recoverInterruptedWork());
    // The clock is set far from that of the first restore, so the two do not share a time. Using
    // the archive once more also shows that neither the kill nor the recovery harmed it.
    BackupService::Options later = options;
    later.clock = [] { return QDateTime(QDate(2031, 1, 2), QTime(3, 4, 5), Qt::UTC); };
    const RestoreResult again = BackupService(later).restoreBackupNow(QUrl::fromLocalFile(archive), {});
    EXPECT_TRUE(again.success) << again.errors.join(u'\n').toStdString();
}

// The cases without a library repeat the steps marked and swapped, so each case carries a name of
// its own instead of using the step, as two tests may not have the same name.
INSTANTIATE_TEST_SUITE_P(Steps, RestoreKilled,
                         ::testing::Values(RestoreKill{"extracting", "extracting", false},
                                           RestoreKill{"validated", "validated", false},
                                           RestoreKill{"marked", "marked", false},
                                           RestoreKill{"swapped", "swapped", true},
                                           RestoreKill{"setAside", "setAside", true},
                                           RestoreKill{"markedWithoutALibrary", "marked", false, false},
                                           RestoreKill{"swappedWithoutALibrary", "swapped", true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// One kill point of an export. No step occurs twice, so the step also serves as the test's name.
struct ExportKill
{
    const char *step;
    bool replaced; // the destination holds the new archive
};

class ExportKilled : public BackupCrash, public ::testing::WithParamInterface<ExportKill>
{
};

TEST_P(ExportKilled, LeavesNoStagingNoTemporaryArchiveAndTheOlderBackupOrTheNewOne)
{
    const ExportKill &c = GetParam();
    // The destination starts with something to lose: an export killed before the step moved must
    // leave these bytes as they are. The 40 files added below come to 8 MB, and as PDFs they are
    // stored without compression, so their repeated bytes do not shrink to nothing.
    writeFile(archive, "an older backup");
    // Big enough that libzip is still writing when it is halfway.
    for (int i = 0; i < 40; ++i)
        writeFile(data + QStringLiteral("/storage/BULK%1/paper.pdf").arg(i), QByteArray(200'000, char('a' + i % 26)));
    const QString before = treeState(data, false);

    ASSERT_TRUE(runKilled("export", QString::fromLatin1(c.step)));
    // A killed export changes nothing in the library, so the recovery clears up in silence; a
    // notice is for restores.
    EXPECT_FALSE(BackupService(options).recoverInterruptedWork()) << "nothing to tell about an export";

    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    EXPECT_EQ(treeState(data, false), before) << "the library is untouched";
    if (!c.replaced) {
        EXPECT_EQ(readFile(archive), "an older backup");
        return;
    }
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    VESK_REQUIRE_SERVICE(!unzip.isEmpty(), "unzip");
    QProcess test;
    test.start(unzip, {QStringLiteral("-t"), archive});
    ASSERT_TRUE(test.waitForFinished(30000));
    EXPECT_EQ(test.exitCode(), 0) << test.readAllStandardOutput().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Steps, ExportKilled,
                         ::testing::Values(ExportKill{"staged", false}, ExportKill{"zipping", false},
                                           ExportKill{"archived", false}, ExportKill{"moved", true}),
                         [](const auto &info) { return std::string(info.param.step); });

TEST_F(BackupCrash, TheNextStartRemovesWhatEarlierKillsLeftAndNothingElse)
{
    // The leftovers carry a UUID in this form after their prefix. That is what sets them apart
    // from vesklore-backup-notes, which shares the prefix and stays.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // An export killed while libzip wrote beside the destination (as
    // earlier builds did) and one staged in the temporary folder.
    const QString staging = data + QStringLiteral("/.backup-staging/") + uuid;
    writeFile(staging + QStringLiteral("/files/notes/note one.md"), "# A note\n");
    // Staging records where its export was headed. By that the recovery can tell
    // Backup.zip.a1B2c3, which goes, from Other.zip.a1B2c3 in the same folder, which has the same
    // suffix and stays.
    writeFile(staging + QStringLiteral("/destination"), QFile::encodeName(archive) + '\n');
    writeFile(archive + QStringLiteral(".a1B2c3"), "PK half an archive");
    writeFile(temp + QStringLiteral("/vesklore-backup-") + uuid + QStringLiteral("/library.sqlite"), "copy");
    writeFile(temp + QStringLiteral("/vesklore-restore-") + uuid + QStringLiteral("/manifest.json"), "{}");
    // Names that only look alike stay.
    writeFile(archive + QStringLiteral(".old"), "the user's");
    writeFile(QFileInfo(archive).path() + QStringLiteral("/Other.zip.a1B2c3"), "another archive's");
    writeFile(temp + QStringLiteral("/vesklore-backup-notes/x"), "someone's");
    // This one is not among the lookalikes: an extraction with no swap begun is a restore's own
    // leftover and must go, without a notice.
    writeFile(home.path() + QStringLiteral("/.Vesklore-restore-staging/notes/a.md"), "an extraction");

    EXPECT_FALSE(BackupService(options).recoverInterruptedWork());

    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/.backup-staging")));
    EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral(".a1B2c3")));
    EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("vesklore-backup-notes")});
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/.Vesklore-restore-staging")));
    EXPECT_EQ(readFile(archive + QStringLiteral(".old")), "the user's");
    EXPECT_EQ(readFile(QFileInfo(archive).path() + QStringLiteral("/Other.zip.a1B2c3")), "another archive's");
}

TEST_F(BackupCrash, TheTemporaryFolderLeftForLaterIsSweptUpToTheStartOnly)
{
    const auto uuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    const QString old = temp + QStringLiteral("/vesklore-backup-") + uuid();
    const QString oldRestore = temp + QStringLiteral("/vesklore-restore-") + uuid();
    const QString fresh = temp + QStringLiteral("/vesklore-backup-") + uuid();
    writeFile(old + QStringLiteral("/library.sqlite"), "copy");
    writeFile(oldRestore + QStringLiteral("/manifest.json"), "{}");
    writeFile(fresh + QStringLiteral("/library.sqlite"), "this run's");
    const QDateTime start = QDateTime::currentDateTimeUtc();
    // The two leftovers last changed an hour before the start, the third after it.
    const auto stamp = [](const QString &folder, const QDateTime &when) {
        // Sets access and modification time alike, to the full second. utimes returns 0 on
        // success; a failing ASSERT leaves the lambda, which returns nothing, and not the test.
        const timeval times[2] = {{time_t(when.toSecsSinceEpoch()), 0}, {time_t(when.toSecsSinceEpoch()), 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(folder).constData(), times), 0);
    };
    // Stamping comes after the files are written, since making a file in a folder renews the
    // folder's modification time.
    stamp(old, start.addSecs(-3600));
    stamp(oldRestore, start.addSecs(-3600));
    stamp(fresh, start.addSecs(60));

    EXPECT_FALSE(BackupService(options).recoverInterruptedWork(BackupService::TemporarySweep::later));
    EXPECT_TRUE(QFileInfo::exists(old)) << "left for the sweep off the main thread";

    // The start time is the limit: a folder changed later than it may belong to work begun since,
    // so the one stamped 60 seconds after stays.
    BackupService(options).sweepTemporaryLeftovers(start);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_FALSE(QFileInfo::exists(oldRestore));
    EXPECT_EQ(readFile(fresh + QStringLiteral("/library.sqlite")), "this run's");
}

TEST_F(BackupCrash, AnExportUnderWayKeepsItsStaging)
{
    // The lock of a running export is what the start looks at.
    std::optional<QString> seen;
    BackupService::Options running = options;
    // The hook runs in the middle of the export, once its staging is filled, and plays another
    // start of the application. The inner service takes the plain options, which have no hook, so
    // the hook cannot set itself off again.
    running.onStep = [&](const QString &step) {
        if (step == QStringLiteral("staged")) {
            (void)BackupService(options).recoverInterruptedWork();
            // Looked at right after the recovery; once the export ends the staging is gone and
            // could tell nothing. If the step is never reached, seen stays unset and the ASSERT
            // below fails.
            seen = treeState(data + QStringLiteral("/.backup-staging"));
        }
    };
    const BackupResult result = BackupService(running).exportBackupNow(QUrl::fromLocalFile(archive), {});
    EXPECT_TRUE(result.outputURL) << result.errors.join(u'\n').toStdString();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->contains(QStringLiteral("/files/library.sqlite"))) << seen->toStdString();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

// A backup holds every folder the application keeps (occlusion images
// included) and restores byte for byte into a home that never had a
// library; `unzip` reads the same files back.
TEST_F(BackupCrash, ABackupRestoresByteForByteIntoAFreshHome)
{
    writeFile(data + QStringLiteral("/deck/attachments/CARD0002/mask.webp"), QByteArray(5000, 'w'));
    // unzip writes a line feed in a name as "^J"; the libzip tests keep it.
    QFile::remove(data + QStringLiteral("/notes/two\nlines.md"));
    ASSERT_TRUE(BackupService(options).exportBackupNow(QUrl::fromLocalFile(archive), {}).outputURL);
    QStringList folders = backup::includedDirectories();
    QHash<QString, QString> expected;
    for (const QString &folder : folders)
        expected.insert(folder, visibleFiles(data + QLatin1Char('/') + folder));
    // Without this check two empty listings would compare equal further down and the test would
    // pass on nothing.
    EXPECT_TRUE(expected.value(QStringLiteral("deck")).contains(QStringLiteral("attachments/CARD0002/mask.webp")));
    // Every folder the application makes in a data folder is carried, or
    // left out on purpose (logs, skills).
    for (const QString &made : QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_TRUE(folders.contains(made) || made == QStringLiteral("logs") || made == QStringLiteral("skills"))
            << made.toStdString();

    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    VESK_REQUIRE_SERVICE(!unzip.isEmpty(), "unzip");
    const QString unpacked = home.path() + QStringLiteral("/unpacked");
    QProcess extract;
    extract.start(unzip, {QStringLiteral("-q"), archive, QStringLiteral("-d"), unpacked});
    ASSERT_TRUE(extract.waitForFinished(30000));
    ASSERT_EQ(extract.exitCode(), 0) << extract.readAllStandardError().toStdString();
    for (const QString &folder : folders)
        EXPECT_EQ(visibleFiles(unpacked + QLatin1Char('/') + folder), expected.value(folder)) << folder.toStdString();

    // The archive lies under the first home, which therefore has to live on beside this one.
    vesk::test::TempHome fresh;
    BackupService::Options restoring;
    restoring.temporaryFolder = fresh.path() + QStringLiteral("/tmp");
    const RestoreResult result = BackupService(restoring).restoreBackupNow(QUrl::fromLocalFile(archive), {});
    ASSERT_TRUE(result.success) << result.errors.join(u'\n').toStdString();
    for (const QString &folder : folders)
        EXPECT_EQ(visibleFiles(fresh.dataFolder() + QLatin1Char('/') + folder), expected.value(folder)) << folder.toStdString();
    // Compared byte for byte with the copy unzip made, so the restore may not alter the catalogue
    // on its way in.
    EXPECT_EQ(readFile(fresh.dataFolder() + QStringLiteral("/library.sqlite")),
              readFile(unpacked + QStringLiteral("/library.sqlite")));
    EXPECT_EQ(scalar(fresh.dataFolder() + QStringLiteral("/library.sqlite"), QStringLiteral("SELECT COUNT(*) FROM items")), 3);
    EXPECT_EQ(QDir(fresh.path()).entryList({QStringLiteral(".Vesklore-restore*")}, QDir::AllEntries | QDir::Hidden),
              QStringList());
}

} // namespace backup_crash_test

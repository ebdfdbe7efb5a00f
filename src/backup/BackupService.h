#pragma once

// Backup export and restore of the whole data folder ("Vesklore" in the
// home folder), one new service per operation.
//
// Export: a private staging folder of ours under the data folder
// (".backup-staging/<UUID>", 0700, locked while in use) receives a
// consistent snapshot of the catalogue (SQLite's backup API on a
// connection of our own, so neither a writer elsewhere nor a write-ahead
// log is missed), hard links to the regular non-hidden files of the
// included folders (copies where a link cannot be made) and the manifest.
// libzip writes the archive inside the staging folder; it is synced and
// renamed over the destination (copied beside it first when it is on
// another volume), mode 0600. The staging folder is removed whatever
// happened; one a killed export left is removed at the next start, with
// the temporary copy it may have left beside the destination.
//
// Restore: all or nothing. A marker file beside the data folder
// (".Vesklore-restore") records the restore before anything is written.
// The archive is checked entry by entry and extracted once into a staging
// folder beside the data folder (".Vesklore-restore-staging"); the backup
// root R (the staging folder, or its only entry when that is a folder
// holding the manifest) is validated: manifest, format, schema, the
// catalogue present, nothing but the known top-level entries, and the
// catalogue readable with only migrations this build knows. The previous
// skills are copied into R, the marker records R's identity, and one
// rename exchanges R with the data folder; the previous library then moves
// to P ("Vesklore-pre-restore-<time>" in the home folder, never replaced)
// and the marker goes. At the next start recoverInterruptedWork() finishes
// a restore whose exchange happened and rolls back one whose exchange did
// not, and says which.
//
// Both operations never throw: every problem is a text in the result. The
// tasks return at once to the caller and do the work on the global thread
// pool; the progress callback is called from that worker, one synchronous
// call per report, in order. The *Now variants do the same work on the
// calling thread (blocking).

#include "backup/BackupTypes.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace vesk {

class BackupService final
{
public:
    using BackupProgressHandler = std::function<void(const BackupProgress &)>;
    using RestoreProgressHandler = std::function<void(const RestoreProgress &)>;

    // Where the service works and what it asks of the system; the defaults
    // are the application's (tests change them).
    struct Options
    {
        QString dataFolder;      // default: dataFolderPath()
        QString homePath;        // default: QDir::homePath()
        QString temporaryFolder; // default: QDir::tempPath()
        // Free bytes of a volume by a path on it.
        std::function<std::optional<qint64>(const QString &path)> freeSpace;
        // The wait between checkpoint attempts (blocks the worker).
        std::function<void(std::chrono::milliseconds)> checkpointWait;
        std::function<QDateTime()> clock;
        qint64 maxArchiveEntries = 1'000'000;
        // Test hook: called at each durable step by its name ("staged",
        // "zipping", "archived", "moved"; "extracting", "validated",
        // "marked", "swapped", "setAside"), on the working thread.
        std::function<void(const QString &step)> onStep;
    };

    // What the next start tells the user about an interrupted restore.
    struct RecoveryNotice
    {
        QString title;
        QString text;
        bool finished = false; // the restored library is in place
        bool operator==(const RecoveryNotice &) const = default;
    };

    BackupService();
    explicit BackupService(Options options);

    [[nodiscard]] const Options &options() const { return m_options; }

    [[nodiscard]] QCoro::Task<BackupResult> exportBackup(QUrl destination, BackupProgressHandler progress) const;
    [[nodiscard]] QCoro::Task<RestoreResult> restoreBackup(QUrl archive, RestoreProgressHandler progress) const;
    [[nodiscard]] BackupResult exportBackupNow(const QUrl &destination, const BackupProgressHandler &progress) const;
    [[nodiscard]] RestoreResult restoreBackupNow(const QUrl &archive, const RestoreProgressHandler &progress) const;

    // At start, before anything opens the data folder: finishes or rolls
    // back a restore that was interrupted, and removes what a killed
    // export or restore left (staging folders, libzip's temporary files).
    // A notice when a restore was interrupted. Blocks; any thread.
    // `temporaryFolder` later leaves the sweep of the temporary folder
    // (where earlier builds staged) to sweepTemporaryLeftovers, which the
    // application runs off the main thread: that folder can hold many
    // thousands of entries, each looked at.
    enum class TemporarySweep { here, later };
    [[nodiscard]] std::optional<RecoveryNotice>
    recoverInterruptedWork(TemporarySweep temporaryFolder = TemporarySweep::here) const;
    // Removes the staging folders earlier builds left in the temporary
    // folder, of those last changed before `before` (so never one a backup
    // of this run has just made). Blocks; any thread.
    void sweepTemporaryLeftovers(const QDateTime &before) const;

    // Where the staging and the marker live, for this service's data folder.
    [[nodiscard]] QString restoreMarkerPath() const;
    [[nodiscard]] QString restoreStagingPath() const;
    [[nodiscard]] QString backupStagingRoot() const;

    // --- Steps, public for tests (all block)
    // The catalogue's size plus the sizes of the files collectFiles keeps.
    [[nodiscard]] qint64 estimateBackupSize(const QString &dataFolder) const;
    // Free bytes of the home folder's volume; none when unreadable.
    [[nodiscard]] std::optional<qint64> availableDiskSpace() const;
    // Three attempts at a TRUNCATE checkpoint on a connection of its own,
    // waiting between them; true when one succeeded or there is no file.
    [[nodiscard]] bool checkpointDatabase(const QString &dataFolder) const;
    [[nodiscard]] static std::optional<qint64> fileSize(const QString &path);

    struct CollectedFile
    {
        QString relativePath; // "storage/AB12CD34/paper.pdf"
        QString path;
        bool operator==(const CollectedFile &) const = default;
    };
    // Regular files (no links) below the included folders, skipping every
    // name that starts with "." and everything below such a folder.
    [[nodiscard]] QList<CollectedFile> collectFiles(const QString &dataFolder) const;
    static void removeTemporaryDirectory(const QString &folder);
    // QCoreApplication::applicationVersion(), "unknown" when empty.
    [[nodiscard]] static QString currentAppVersion();
    // Rows of the catalogue's items table on a read-only connection; 0 on
    // any failure.
    [[nodiscard]] static qint64 countItems(const QString &dataFolder);
    [[nodiscard]] static QString resolveBackupRoot(const QString &extractedFolder);

    // --- Relaunch
    struct Relauncher
    {
        // Starts a program detached; false when it could not be started.
        std::function<bool(const QString &program, const QStringList &arguments)> start;
        // Ends the process; the default flushes the file log and the
        // settings, then _exit(status).
        std::function<void(int status)> exit;
    };
    [[nodiscard]] static Relauncher defaultRelauncher();
    // The shell waits for `pid` to end, then runs the program. Both travel
    // as arguments, never inside the script text.
    [[nodiscard]] static QStringList relaunchArguments(qint64 pid, const QString &applicationPath);
    // Starts the waiting shell for this process and program, then exits
    // with status 0 whether or not the shell started. Returns only when the
    // injected exit does.
    static void relaunch(const Relauncher &relauncher = defaultRelauncher());

private:
    [[nodiscard]] QString makePrivateFolder(const QString &parent, const QString &prefix, QString *error) const;
    void step(const char *name) const;
    void removeBackupLeftovers() const;

    Options m_options;
};

} // namespace vesk

/*
 * Exports the data folder to a zip archive, replaces the data folder with the contents of such an
 * archive, and at start clears up after either job was cut short. Both jobs run on a worker
 * thread, build their result in a staging folder and change the final path by a rename or an
 * exchange. A restore keeps a marker file beside the data folder from its first step until the
 * previous library is set aside. Recovery reads that marker and compares folder identities to
 * learn which side of the exchange was reached.
 */
#include "backup/BackupService.h"

#include "backup/BackupManifest.h"
#include "backup/ZipArchive.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/support/DataFolder.h"
#include "library/support/LogCategory.h"
#include "library/support/LogFileWriter.h"
#include "library/support/Preferences.h"
#include "platform/core/Files.h"
#include "platform/core/WorkerPool.h"
#include "platform/db/DatabaseMigrator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vesk {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Converts to UTC first, so the "Z" is true: 14:05:09 two hours east of UTC ends in T12:05:09Z.
// Fractions of a second are dropped.
QString isoSeconds(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// One SQLite connection, closed with its owner.
struct Connection
{
    // Null until open() runs. SQLite usually hands out a handle even when opening fails, so the
    // message can still be read from it and it still has to be closed; closing null does nothing.
    sqlite3 *db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
    [[nodiscard]] QString error() const
    {
        return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    }
    bool open(const QString &path, int flags)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
        if (rc == SQLITE_OK)
            sqlite3_extended_result_codes(db, 1);
        return rc == SQLITE_OK;
    }
    // Lines of the first column of a query; false on any failure.
    bool texts(const char *sql, QStringList &out) const
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            return false;
        // Holds the last step's result after the loop, which tells the end of the rows from a
        // failure. Rows read before a failure stay in `out`, so the caller has to look at the
        // return value first.
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            out.append(text ? QString::fromUtf8(text) : QString());
        }
        sqlite3_finalize(statement);
        return rc == SQLITE_DONE;
    }
};

// A consistent copy of the catalogue, whatever another connection or
// process writes meanwhile: one read transaction holds the source still
// while the backup API copies every page. The copy keeps no journal mode
// of the source's that needs side files.
std::optional<QString> snapshotCatalog(const QString &source, const QString &target)
{
    Connection from;
    if (!from.open(source, SQLITE_OPEN_READONLY))
        return from.error();
    // A busy writer leaves only short gaps between its transactions: poll
    // often (SQLite's own timeout sleeps ever longer) for up to 10 s.
    sqlite3_busy_handler(
        from.db, [](void *, int attempt) -> int {
            // Attempts count from 0, and 10,000 sleeps of 1 ms make about 10 s. Returning 0 gives
            // up and the waiting statement fails as busy; returning 1 makes SQLite try again.
            if (attempt >= 10'000)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        },
        nullptr);
    // BEGIN alone takes no lock in SQLite. The SELECT is the first read, and it is what starts the
    // read transaction and fixes the state that gets copied.
    if (sqlite3_exec(from.db, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return from.error();
    Connection to;
    if (!to.open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
        return to.error();
    sqlite3_backup *backup = sqlite3_backup_init(to.db, "main", from.db, "main");
    if (!backup)
        return to.error();
    int rc;
    do {
        // -1 asks for all remaining pages in one call, so a normal run ends with SQLITE_DONE on
        // the first pass. Any result other than SQLITE_OK leaves the loop, and anything but DONE
        // is then reported as the failure.
        rc = sqlite3_backup_step(backup, -1);
    } while (rc == SQLITE_OK);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_exec(from.db, "COMMIT", nullptr, nullptr, nullptr);
    // The pages were copied with the database header, and with it the source's WAL mark. The mode
    // can be changed only once the backup is finished and `to` is free for other statements.
    if (sqlite3_exec(to.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return to.error();
    return std::nullopt;
}

// Walks `folder` in name order: regular files only, no links, nothing
// whose name starts with ".", nothing below such a folder.
void walkVisibleFiles(const QString &folder, const QString &relative, const std::function<void(const QFileInfo &, const QString &)> &visit)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        // The link test has to come before isDir() and isFile(), which follow links. Skipping
        // links also keeps the walk from running in circles or leaving the folder.
        if (entry.fileName().startsWith(QLatin1Char('.')) || entry.isSymLink())
            continue;
        // Builds the path the file will have in the archive: with `relative` "a" and an entry "b",
        // the visitor or the next level gets "a/b".
        const QString path = relative + QLatin1Char('/') + entry.fileName();
        if (entry.isDir())
            walkVisibleFiles(entry.filePath(), path, visit);
        else if (entry.isFile())
            visit(entry, path);
    }
}

// Looks at the entry itself and does not follow a link, so a link whose target is gone still
// counts as existing. Code that is about to put something at a path needs this answer, not the one
// about the target.
bool lexists(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Copies a file or a whole folder (links as links); the description of
// the first failure, or none.
std::optional<QString> copyItem(const QString &source, const QString &target)
{
    const QFileInfo info(source);
    // Has to come first: for a link to a folder isDir() is true as well, and the folder's contents
    // would be copied instead of the link.
    if (info.isSymLink()) {
        if (!QFile::link(info.symLinkTarget(), target))
            return QStringLiteral("The link “%1” could not be copied.").arg(info.fileName());
        return std::nullopt;
    }
    if (info.isDir()) {
        // mkdir() fails when the target exists, so a folder is not merged into another one. The
        // listing below takes hidden entries too, unlike the walk for an export. The first failure
        // ends the copy and leaves what was copied so far.
        if (::mkdir(QFile::encodeName(target).constData(), 0700) != 0)
            return QStringLiteral("The folder “%1” could not be created: %2").arg(info.fileName(), systemError(errno));
        const QFileInfoList entries =
            QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo &entry : entries)
            if (std::optional<QString> problem = copyItem(entry.filePath(), target + QLatin1Char('/') + entry.fileName()))
                return problem;
        return std::nullopt;
    }
    QFile file(source);
    if (!file.copy(target))
        return QStringLiteral("The file “%1” could not be copied: %2").arg(info.fileName(), file.errorString());
    return std::nullopt;
}

// Moves without ever replacing what is at `to`.
std::optional<QString> moveNoReplace(const QString &from, const QString &to)
{
    // The kernel checks and moves in one step, so an entry that appears at `to` at the last moment
    // is not overwritten; the call fails with EEXIST. The return value is the problem, so a true
    // test of it means failure.
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                    RENAME_NOREPLACE)
        != 0)
        return systemError(errno);
    return std::nullopt;
}

// Swaps two paths in one step: each is the other's entry afterwards.
std::optional<QString> exchange(const QString &a, const QString &b)
{
    // Both paths must exist and lie on the same file system. There is no moment at which either
    // name is absent. As with the move, a returned value means failure, and calling it again with
    // the same paths undoes it.
    if (::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                    RENAME_EXCHANGE)
        != 0)
        return systemError(errno);
    return std::nullopt;
}

// The data folder holds nothing but the file log's folder: the log writer
// makes it for any line logged while there is no library (the restore's own
// lines among them), so it is no library to set aside.
bool holdsOnlyTheLog(const QString &data)
{
    // An empty folder has no entries and gives false, so the restore treats it as a library to set
    // aside. Hidden entries are listed too: one file beside the log's folder is enough to make the
    // answer false.
    const QFileInfoList entries =
        QDir(data).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return entries.size() == 1 && entries.first().fileName() == QLatin1String("logs") && entries.first().isDir()
           && !entries.first().isSymLink();
}

// A rename is durable once the folder holding it is synced.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

// A descriptor opened for reading is enough for fsync() on Linux, and it flushes what other
// descriptors wrote to the file. That lets this sync files written earlier by QFile or libzip.
bool syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Everything written to the volume of `path` reaches the disk, in one call.
void syncVolume(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::syncfs(fd);
    ::close(fd);
}

// Names a folder by device and inode. A rename or an exchange on one volume changes the path but
// not these numbers, so recovery can tell whether the folder now at the data path is the one that
// was staged.
struct Identity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const Identity &) const = default;
};

std::optional<Identity> identityOf(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return Identity{quint64(status.st_dev), quint64(status.st_ino)};
}

// Written whole and synced, then renamed into place and the folder synced.
bool writeDurably(const QString &path, const QByteArray &bytes)
{
    // The steps depend on their order: flush() hands Qt's buffer to the system, fsync() puts it on
    // disk, and only then does the rename publish it. Renaming earlier could leave an empty or
    // partial file under the final name after a power cut. Until the rename the old content stays
    // in place.
    const QString temporary = path + QStringLiteral(".new");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()
        || ::fsync(file.handle()) != 0) {
        file.close();
        QFile::remove(temporary);
        return false;
    }
    file.close();
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

// The folder is synced so that a deleted marker does not come back after a power cut and start a
// recovery that is no longer due. A file that is already gone is no problem.
void removeDurably(const QString &path)
{
    QFile::remove(path);
    syncFolder(QFileInfo(path).absolutePath());
}

// A staged file: a hard link where the volume allows one (no bytes move,
// and a file replaced or deleted meanwhile keeps the content it had), a
// copy otherwise.
bool stageFile(const QString &source, const QString &target, QString *error)
{
    // A link shares the source's inode, so a staged file must not be written to: that would change
    // the library's own file. When the link fails for any reason the copy is tried, and only its
    // error is reported.
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    QFile file(source);
    if (file.copy(target))
        return true;
    *error = file.errorString();
    return false;
}

bool isUuidName(const QString &name, const QString &prefix)
{
    if (!name.startsWith(prefix))
        return false;
    const QString rest = name.mid(prefix.size());
    // 36 characters are 32 hex digits and four hyphens. The length test is needed because
    // fromString() also accepts the form in braces, which has 38. A null result covers text that
    // does not parse, and the all-zero UUID with it.
    return rest.size() == 36 && !QUuid::fromString(rest).isNull();
}

// A file libzip names "<archive>.XXXXXX" while it writes.
bool isLibzipTemporaryOf(const QString &name, const QString &archiveName)
{
    // The 7 is the dot and six characters: for "b.zip" the name must be 12 long, as "b.zip.a1B2c3"
    // is. "b.zip.old" is too short and is refused. The ASCII test is there because
    // isLetterOrNumber() also accepts letters of other scripts.
    if (!name.startsWith(archiveName + QLatin1Char('.')) || name.size() != archiveName.size() + 7)
        return false;
    for (const QChar c : name.right(6))
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return false;
    return true;
}

// The restore's record beside the data folder.
struct RestoreMarker
{
    QString state; // "staging", then "swapping"
    QString staging;
    // The folder to be exchanged with the data folder: the staging folder or a single folder in
    // it. After the exchange this path leads to the previous contents.
    QString root;
    // Where the previous library is to be set aside, chosen before the exchange.
    QString previous;
    // The identity of the backup's folder, taken before the exchange.
    Identity root_identity;
    // True only if there was a library to set aside; a data folder with nothing but the log counts
    // as none.
    bool dataExisted = false;

    [[nodiscard]] QByteArray encode() const
    {
        // Device and inode are written as text because they use all 64 bits, while a JSON number
        // is exact only up to 2^53 for readers that use doubles.
        QJsonObject o{{QStringLiteral("state"), state},
                      {QStringLiteral("staging"), staging},
                      {QStringLiteral("root"), root},
                      {QStringLiteral("previous"), previous},
                      {QStringLiteral("device"), QString::number(root_identity.device)},
                      {QStringLiteral("inode"), QString::number(root_identity.inode)},
                      {QStringLiteral("dataExisted"), dataExisted}};
        return QJsonDocument(o).toJson();
    }
    static std::optional<RestoreMarker> read(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Bytes that are not JSON give an empty object and so a record with empty fields. Its
        // state is then not "swapping", and recovery takes the exchange as not done. None is
        // returned only when the file cannot be opened.
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        RestoreMarker m;
        m.state = o.value(QStringLiteral("state")).toString();
        m.staging = o.value(QStringLiteral("staging")).toString();
        m.root = o.value(QStringLiteral("root")).toString();
        m.previous = o.value(QStringLiteral("previous")).toString();
        m.root_identity = {o.value(QStringLiteral("device")).toString().toULongLong(),
                           o.value(QStringLiteral("inode")).toString().toULongLong()};
        m.dataExisted = o.value(QStringLiteral("dataExisted")).toBool();
        return m;
    }
};

// Whether the backup's catalogue can be opened by this build: readable,
// intact, and recording only migrations this build knows. The message
// that refuses it, or none.
std::optional<QString> checkCatalog(const QString &path)
{
    const QString unreadable =
        QStringLiteral("Invalid backup: library.sqlite is not a readable Vesklore catalogue.");
    Connection db;
    if (!db.open(path, SQLITE_OPEN_READONLY))
        return unreadable;
    // The file comes from outside: no code from its schema runs.
    sqlite3_db_config(db.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Both switches are set before the first query, since running a query is what loads the
    // schema.
    sqlite3_db_config(db.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    QStringList check;
    // A sound database answers with the single row "ok"; a damaged one gives a row for each
    // problem. Comparing the whole list refuses these and an empty answer alike.
    if (!db.texts("PRAGMA quick_check", check) || check != QStringList{QStringLiteral("ok")})
        return unreadable;
    QStringList recorded;
    const QByteArray sql = "SELECT identifier FROM " + db::DatabaseMigrator::kTableName.toUtf8();
    if (!db.texts(sql.constData(), recorded))
        return unreadable;
    // Only unknown identifiers refuse a backup; missing ones do not, so an older backup passes.
    // With a, b and c known, a catalogue that records a and b is accepted, and one that records a
    // and d is refused with d in the message.
    const QStringList &known = CatalogDatabase::migrationIdentifiers();
    for (const QString &identifier : recorded)
        if (!known.contains(identifier))
            return QStringLiteral("This backup was created with a newer version of Vesklore (schema ") + identifier
                   + QStringLiteral("). Please update Vesklore before restoring.");
    return std::nullopt;
}

} // namespace

BackupService::BackupService() : BackupService(Options{}) {}

// Fills in what the caller left empty. After this the free space, wait and clock functions are
// set, so the other methods call them without a test. The step hook stays optional and is tested
// where it is used.
BackupService::BackupService(Options options) : m_options(std::move(options))
{
    if (m_options.dataFolder.isEmpty())
        m_options.dataFolder = dataFolderPath();
    if (m_options.homePath.isEmpty())
        m_options.homePath = QDir::homePath();
    if (m_options.temporaryFolder.isEmpty())
        m_options.temporaryFolder = QDir::tempPath();
    if (!m_options.freeSpace)
        m_options.freeSpace = backup::volumeFreeSpace;
    if (!m_options.checkpointWait)
        m_options.checkpointWait = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentDateTimeUtc(); };
}

QCoro::Task<BackupResult> BackupService::exportBackup(QUrl destination, BackupProgressHandler progress) const
{
    // The worker gets its own copy of the service, the address and the handler, so the job does
    // not depend on this object while the coroutine is suspended. The progress handler is called
    // on the worker thread.
    const BackupService service = *this;
    QFuture<BackupResult> running = QtConcurrent::run(workerPool(), 
        [service, destination, progress] { return service.exportBackupNow(destination, progress); });
    BackupResult result = co_await running;
    co_return result;
}

QCoro::Task<RestoreResult> BackupService::restoreBackup(QUrl archive, RestoreProgressHandler progress) const
{
    // Copied as for the export: the worker may still run when this object is gone.
    const BackupService service = *this;
    QFuture<RestoreResult> running =
        QtConcurrent::run(workerPool(), [service, archive, progress] {
            return service.restoreBackupNow(archive, progress);
        });
    RestoreResult result = co_await running;
    co_return result;
}

QString BackupService::makePrivateFolder(const QString &parent, const QString &prefix, QString *error) const
{
    // The UUID gives 36 characters without braces, the form the sweep of old folders looks for.
    // The parent is made with mkpath(), but the folder itself with mkdir(): that sets the mode
    // from the start and fails if the name exists. An empty result means failure, with the reason
    // in `error`.
    const QString folder = parent + QLatin1Char('/') + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkpath(parent)) {
        *error = QStringLiteral("The folder “%1” could not be created.").arg(parent);
        return {};
    }
    // Private: it holds notes, chats and memory.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        *error = systemError(errno);
        return {};
    }
    return folder;
}

// Tells the hook that a named point was reached. The hook runs on the calling thread, so the job
// stands still at that point until it returns.
void BackupService::step(const char *name) const
{
    if (m_options.onStep)
        m_options.onStep(QString::fromLatin1(name));
}

QString BackupService::restoreMarkerPath() const
{
    // Beside the data folder, not in it, because the data folder itself is exchanged and would
    // take the marker along. The fixed name lets the next start find it with no other record.
    return QFileInfo(m_options.dataFolder).absolutePath() + QStringLiteral("/.Vesklore-restore");
}

QString BackupService::restoreStagingPath() const
{
    // A sibling of the data folder, as the exchange works only within one file system. The name is
    // fixed, so the marker is what keeps two restores from using the folder together.
    return QFileInfo(m_options.dataFolder).absolutePath() + QStringLiteral("/.Vesklore-restore-staging");
}

QString BackupService::backupStagingRoot() const
{
    return m_options.dataFolder + QStringLiteral("/.backup-staging");
}

namespace {

// What a staging folder of an export records, so the next start can clean
// up after a kill: the destination (libzip's temporary file lies beside
// it) and the copy made beside it when it is on another volume.
constexpr auto kDestinationRecord = "destination";
constexpr auto kLockFile = "lock";
// The tree that is zipped has a folder of its own, so the lock, the destination record and the
// archive itself stay out of the archive.
constexpr auto kStagedTree = "files";
constexpr auto kStagedArchive = "archive.zip";

// Takes the first eight characters of the staging folder's name: for a folder "1A2B3C4D-..." and a
// destination "b.zip" this gives "b.zip.partial-1A2B3C4D".
QString partialCopyOf(const QString &destination, const QString &staging)
{
    return destination + QStringLiteral(".partial-") + QFileInfo(staging).fileName().left(8);
}

// Moves the finished archive over the destination: a rename on the same
// volume, else a copy beside it, synced, then a rename.
std::optional<QString> placeArchive(const QString &archive, const QString &destination, const QString &partial)
{
    const QByteArray from = QFile::encodeName(archive);
    const QByteArray to = QFile::encodeName(destination);
    if (::rename(from.constData(), to.constData()) == 0) {
        syncFolder(QFileInfo(destination).absolutePath());
        return std::nullopt;
    }
    // Reads the errno of the rename above, so no other call may come between them. Only a
    // destination on another volume is worth a copy; other errors end here.
    if (errno != EXDEV)
        return QStringLiteral("the archive cannot be placed at %1: %2").arg(destination, systemError(errno));
    // QFile::copy() refuses to overwrite, so a file with this name has to go first.
    QFile::remove(partial);
    QFile source(archive);
    if (!source.copy(partial)) {
        QFile::remove(partial);
        return QStringLiteral("the archive cannot be written at %1: %2").arg(destination, source.errorString());
    }
    ::chmod(QFile::encodeName(partial).constData(), 0600);
    // Synced before the rename, so the destination's name does not lead to content that is not yet
    // on disk. Until then an older archive at the destination is untouched.
    if (!syncFile(partial) || ::rename(QFile::encodeName(partial).constData(), to.constData()) != 0) {
        // Kept before the removal below, which may set errno itself.
        const QString problem = systemError(errno);
        QFile::remove(partial);
        return QStringLiteral("the archive cannot be placed at %1: %2").arg(destination, problem);
    }
    syncFolder(QFileInfo(destination).absolutePath());
    return std::nullopt;
}

} // namespace

// --- Export

BackupResult BackupService::exportBackupNow(const QUrl &destination, const BackupProgressHandler &progress) const
{
    const auto report = [&](BackupPhase phase, qint64 current, qint64 total, const QString &name) {
        if (progress)
            progress(BackupProgress{phase, current, total, name});
    };
    // Errors collect here and do not end the run by themselves: a file that cannot be staged is
    // noted and passed over. The output URL is set only once the archive is in place, so that
    // field, not an empty error list, tells that an archive was made.
    BackupResult result;
    const QString data = m_options.dataFolder;
    const QString destinationPath = destination.toLocalFile();
    report(BackupPhase::preparing, 0, 0, {});

    // Under the data folder: the links need its volume, and the next start
    // finds what a kill left. Without a data folder there is nothing to
    // link and nothing to change there.
    const bool underData = QFileInfo(data).isDir();
    // mkpath() uses the default mode and leaves an existing folder as it is, so the mode is set
    // afterwards in either case.
    if (underData && QDir().mkpath(backupStagingRoot()))
        ::chmod(QFile::encodeName(backupStagingRoot()).constData(), 0700);
    QString failure;
    const QString staging = underData ? makePrivateFolder(backupStagingRoot(), QString(), &failure)
                                      : makePrivateFolder(m_options.temporaryFolder, QStringLiteral("vesklore-backup-"), &failure);
    if (staging.isEmpty()) {
        result.errors << QStringLiteral("Failed to create temp directory: ") + failure;
        return result;
    }
    // Held until the staging folder is gone; a start that finds it held
    // leaves the folder to its owner.
    const int lock = ::open(QFile::encodeName(staging + QLatin1Char('/') + QLatin1String(kLockFile)).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The system drops the lock when the process ends, however it ends. After a kill the folder is
    // therefore found unlocked and can be cleared away.
    if (lock >= 0)
        (void)::flock(lock, LOCK_EX);
    const QString partial = partialCopyOf(destinationPath, staging);
    {
        // Two lines of file name bytes, the destination and then the partial copy, read back in
        // that order by the clean-up. The record is written before either place can hold a
        // temporary file. The inner block closes the file.
        QFile record(staging + QLatin1Char('/') + QLatin1String(kDestinationRecord));
        if (record.open(QIODevice::WriteOnly))
            record.write(QFile::encodeName(destinationPath) + '\n' + QFile::encodeName(partial) + '\n');
    }
    const QString temp = staging + QLatin1Char('/') + QLatin1String(kStagedTree);
    ::mkdir(QFile::encodeName(temp).constData(), 0700);
    // Each return from here on goes through this. The lock is closed last, so another start does
    // not take the folder while it is being deleted. rmdir() removes only an empty folder, so the
    // root stays while another export has its folder there.
    const auto finish = [&] {
        removeTemporaryDirectory(staging);
        if (underData)
            ::rmdir(QFile::encodeName(backupStagingRoot()).constData());
        if (lock >= 0)
            ::close(lock);
        return result;
    };

    const qint64 estimate = estimateBackupSize(data);
    // Asks for twice the estimate: 300 MB of data needs 600 MB free. If the free space cannot be
    // determined there is no value, and the export goes on.
    if (const std::optional<qint64> available = availableDiskSpace(); available && *available < 2 * estimate) {
        result.errors << QStringLiteral("Insufficient disk space. Need approximately ") + formatBackupSize(2 * estimate)
                             + QStringLiteral(" but only ") + formatBackupSize(*available) + QStringLiteral(" available.");
        return finish();
    }

    report(BackupPhase::checkpointing, 0, 0, {});
    if (!checkpointDatabase(data))
        result.errors << QStringLiteral("WAL checkpoint failed (non-fatal, backup may include stale data)");

    report(BackupPhase::copying, 0, 0, {});
    const QString catalog = data + QLatin1Char('/') + backup::kCatalogFileName;
    if (QFileInfo(catalog).isFile()) {
        // The catalogue is copied through SQLite and not linked like the other files, because it
        // may be written to while the export runs. A failure here ends the export, unlike a
        // failure with a single file.
        if (std::optional<QString> problem = snapshotCatalog(catalog, temp + QLatin1Char('/') + backup::kCatalogFileName)) {
            result.errors << QStringLiteral("Failed to copy library.sqlite: ") + *problem;
            return finish();
        }
        result.fileCount = 1;
        result.totalSize += fileSize(catalog).value_or(0);
    }

    const QList<CollectedFile> files = collectFiles(data);
    const qint64 total = files.size();
    // The list was made before the loop, so the total stays fixed. A file deleted since then fails
    // to stage, is noted and skipped. Progress counts from 1 to the total, failed files included.
    for (qint64 i = 0; i < total; ++i) {
        const CollectedFile &file = files.at(i);
        report(BackupPhase::copying, i + 1, total, QFileInfo(file.relativePath).fileName());
        const QString target = temp + QLatin1Char('/') + file.relativePath;
        const QString parent = QFileInfo(target).path();
        if (!QFileInfo::exists(parent) && !QDir().mkpath(parent)) {
            result.errors << QStringLiteral("Failed to copy ") + file.relativePath
                                 + QStringLiteral(": the folder could not be created");
            continue;
        }
        const std::optional<qint64> size = fileSize(file.path);
        QString problem;
        if (!stageFile(file.path, target, &problem)) {
            result.errors << QStringLiteral("Failed to copy ") + file.relativePath + QStringLiteral(": ") + problem;
            continue;
        }
        ++result.fileCount;
        result.totalSize += size.value_or(0);
    }

    // The values follow the order of the fields in the struct. Four of them are strings, so two
    // exchanged by mistake would still compile.
    BackupManifest manifest{backup::kFormatIdentifier, currentAppVersion(), isoSeconds(m_options.clock()),
                            backup::kWrittenSchema, countItems(data)};
    QFile manifestFile(temp + QLatin1Char('/') + backup::kManifestFileName);
    const QByteArray bytes = manifest.encode();
    if (manifestFile.open(QIODevice::WriteOnly) && manifestFile.write(bytes) == bytes.size() && manifestFile.flush()) {
        manifestFile.close();
        ++result.fileCount;
    } else {
        result.errors << QStringLiteral("Failed to write manifest: ") + manifestFile.errorString();
        manifestFile.close();
        // A manifest cut short is taken out of the tree so that it is not zipped.
        manifestFile.remove();
    }
    step("staged");

    report(BackupPhase::compressing, 0, 0, {});
    const QString staged = staging + QLatin1Char('/') + QLatin1String(kStagedArchive);
    // The share is reported again and again, so this flag makes the "zipping" step fire once, at
    // the first share of 0.5 or more.
    bool halfway = false;
    // The archive is synced before it replaces the destination; starting
    // the write-back while libzip writes leaves that sync only the tail.
    int writing = -1;
    const std::function<void(double)> zipping = [&](double share) {
        if (writing < 0) {
            // libzip writes to a file whose ending is not known beforehand and which exists only
            // once writing has begun. So the folder is searched on each call until the file is
            // found, and its descriptor is then kept.
            const QStringList temporary = QDir(staging).entryList({QLatin1String(kStagedArchive) + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
            if (!temporary.isEmpty())
                writing = ::open(QFile::encodeName(staging + QLatin1Char('/') + temporary.first()).constData(), O_RDONLY | O_CLOEXEC);
        }
        // A length of 0 means up to the end of the file. The flag starts writing dirty pages
        // without waiting for them, so it does not replace the fsync() that follows later.
        if (writing >= 0)
            (void)::sync_file_range(writing, 0, 0, SYNC_FILE_RANGE_WRITE);
        if (!halfway && share >= 0.5) {
            halfway = true;
            step("zipping");
        }
    };
    const std::optional<QString> compressed = backup::compressDirectory(temp, staged, zipping);
    if (writing >= 0)
        ::close(writing);
    if (const std::optional<QString> &problem = compressed) {
        result.errors << QStringLiteral("Compression failed: ") + *problem;
        return finish();
    }
    // Has to succeed before the archive is moved, or the new name could replace an older archive
    // with content that a power cut would lose.
    if (!syncFile(staged)) {
        result.errors << QStringLiteral("Compression failed: the archive could not be written to disk: ") + systemError(errno);
        return finish();
    }
    step("archived");
    if (std::optional<QString> problem = placeArchive(staged, destinationPath, partial)) {
        result.errors << QStringLiteral("Compression failed: ") + *problem;
        return finish();
    }
    step("moved");
    // Read at the destination, since after a rename the staged path no longer exists.
    result.archiveSize = fileSize(destinationPath).value_or(0);
    result.outputURL = destination;
    report(BackupPhase::done, 0, 0, {});
    logInfo(LogCategory::store, QStringLiteral("Backup export complete: %1 files, %2 total, %3 archive, %4 errors")
                                    .arg(result.fileCount)
                                    .arg(formatBackupSize(result.totalSize), formatBackupSize(result.archiveSize))
                                    .arg(result.errors.size()));
    return finish();
}

qint64 BackupService::estimateBackupSize(const QString &dataFolder) const
{
    // Adds up the sizes before compression, with 0 for a missing catalogue. The folders are walked
    // as in collectFiles(), so hidden files and links are left out of both.
    qint64 total = fileSize(dataFolder + QLatin1Char('/') + backup::kCatalogFileName).value_or(0);
    for (const QString &name : backup::includedDirectories())
        walkVisibleFiles(dataFolder + QLatin1Char('/') + name, name,
                         [&](const QFileInfo &info, const QString &) { total += info.size(); });
    return total;
}

std::optional<qint64> BackupService::availableDiskSpace() const
{
    return m_options.freeSpace(m_options.homePath);
}

bool BackupService::checkpointDatabase(const QString &dataFolder) const
{
    const QString path = dataFolder + QLatin1Char('/') + backup::kCatalogFileName;
    // Without a catalogue there is nothing to checkpoint, which counts as success.
    if (!QFileInfo::exists(path))
        return true;
    constexpr int kAttempts = 3;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        {
            // Lives for one attempt only, so the connection is closed before the wait and holds
            // nothing open meanwhile.
            Connection db;
            // A fresh connection learns the file is in WAL mode only once it
            // has read it; until then a checkpoint does nothing and succeeds.
            if (db.open(path, SQLITE_OPEN_READWRITE)
                && sqlite3_exec(db.db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK
                && sqlite3_wal_checkpoint_v2(db.db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK)
                return true;
        }
        // No wait after the last attempt: three attempts have two waits of 500 ms between them, so
        // a final failure comes after about one second of waiting.
        if (attempt < kAttempts)
            m_options.checkpointWait(std::chrono::milliseconds(500));
    }
    return false;
}

// None for a missing path and for a folder, so callers can tell these from an empty file, whose
// size is 0.
std::optional<qint64> BackupService::fileSize(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return info.size();
}

QList<BackupService::CollectedFile> BackupService::collectFiles(const QString &dataFolder) const
{
    QList<CollectedFile> out;
    for (const QString &name : backup::includedDirectories())
        walkVisibleFiles(dataFolder + QLatin1Char('/') + name, name, [&](const QFileInfo &info, const QString &relative) {
            // Keeps both paths: the relative one becomes the place in the staged tree and so in
            // the archive, the other is where the file is read.
            out.append({relative, info.filePath()});
        });
    return out;
}

void BackupService::removeTemporaryDirectory(const QString &folder)
{
    files::removeItemIgnoringErrors(folder);
}

QString BackupService::currentAppVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("unknown") : version;
}

qint64 BackupService::countItems(const QString &dataFolder)
{
    // Gives 0 for a missing catalogue and for a failed query as well as for an empty table. The
    // restore requires the number to be present in the manifest but does not compare it with the
    // catalogue.
    const QString path = dataFolder + QLatin1Char('/') + backup::kCatalogFileName;
    if (!QFileInfo(path).isFile())
        return 0;
    Connection db;
    if (!db.open(path, SQLITE_OPEN_READONLY))
        return 0;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db.db, "SELECT COUNT(*) FROM items", -1, &statement, nullptr) != SQLITE_OK)
        return 0;
    qint64 count = 0;
    if (sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return count;
}

// --- Restore

QString BackupService::resolveBackupRoot(const QString &extractedFolder)
{
    // Accepts an archive whose contents were wrapped in one folder. If "x" is the only entry and
    // holds a manifest, "x" is the root. Hidden entries count, so with a second entry of any kind
    // the extracted folder itself is returned, and the manifest is looked for there.
    const QFileInfoList entries =
        QDir(extractedFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (entries.size() == 1 && entries.first().isDir() && !entries.first().isSymLink()
        && QFileInfo(entries.first().filePath() + QLatin1Char('/') + backup::kManifestFileName).isFile())
        return entries.first().filePath();
    return extractedFolder;
}

RestoreResult BackupService::restoreBackupNow(const QUrl &archive, const RestoreProgressHandler &progress) const
{
    const auto report = [&](RestorePhase phase, qint64 current, qint64 total, const QString &name) {
        if (progress)
            progress(RestoreProgress{phase, current, total, name});
    };
    const QString data = m_options.dataFolder;
    const QString markerPath = restoreMarkerPath();
    const QString staging = restoreStagingPath();
    report(RestorePhase::preparing, 0, 0, {});

    // The record comes first, so a kill from here on is found at the next
    // start; placed without replacing, so two restores never share it.
    RestoreMarker marker;
    marker.state = QStringLiteral("staging");
    marker.staging = staging;
    {
        // Written and synced under another name, then moved into place, so the marker path does
        // not show a half-written record.
        const QString draft = markerPath + QStringLiteral(".draft");
        QFile file(draft);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(marker.encode()) < 0 || !file.flush()
            || ::fsync(file.handle()) != 0) {
            const QString problem = file.errorString();
            file.close();
            QFile::remove(draft);
            return {false, {QStringLiteral("Failed to create temp directory: ") + problem}};
        }
        file.close();
        // The move fails if a marker exists. Only the draft is removed then: the marker and the
        // staging folder belong to the other restore, so the clean-up in `fail` must not run.
        if (moveNoReplace(draft, markerPath)) {
            QFile::remove(draft);
            return {false, {QStringLiteral("Another restore is under way.")}};
        }
        syncFolder(QFileInfo(markerPath).absolutePath());
    }
    // Done only after the marker is in place. Before that, a folder found here might belong to a
    // restore that is still running.
    files::removeItemIgnoringErrors(staging);
    // For use only while the data folder holds the previous contents. Between the exchange and the
    // set-aside, the staging path holds the previous library, and this would delete it. The marker
    // goes last, so a kill in between leaves the record that makes the next start finish the
    // clean-up.
    const auto fail = [&](const QString &message) {
        removeTemporaryDirectory(staging);
        removeDurably(markerPath);
        return RestoreResult{false, {message}};
    };
    if (::mkdir(QFile::encodeName(staging).constData(), 0700) != 0)
        return fail(QStringLiteral("Failed to create temp directory: ") + systemError(errno));

    report(RestorePhase::extracting, 0, 0, {});
    backup::ExtractionLimits limits;
    limits.maxEntries = m_options.maxArchiveEntries;
    limits.freeSpace = m_options.freeSpace;
    limits.homePath = m_options.homePath;
    if (m_options.onStep)
        limits.onFileWritten = [this, half = false](qint64 written, qint64 total) mutable {
            // Marks the half without division: for a total of 7 it fires at 4, since 2 * 3 is
            // still below 7. The flag lives in the lambda, hence `mutable`, and makes it fire
            // once.
            if (!half && 2 * written >= total) {
                half = true;
                step("extracting");
            }
        };
    if (std::optional<QString> problem = backup::extractArchive(archive.toLocalFile(), staging, limits))
        return fail(QStringLiteral("Extraction failed: ") + *problem);
    // May be the staging folder itself. The exchange then puts the previous library at the staging
    // path, which is why it must be moved away before the staging is removed.
    const QString root = resolveBackupRoot(staging);

    report(RestorePhase::validating, 0, 0, {});
    const QString manifestPath = root + QLatin1Char('/') + backup::kManifestFileName;
    if (!QFileInfo(manifestPath).isFile())
        return fail(QStringLiteral("Invalid backup: manifest.json not found. This may not be a valid Vesklore backup."));
    QFile manifestFile(manifestPath);
    if (!manifestFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Failed to read manifest: ") + manifestFile.errorString());
    const Result<BackupManifest, QString> decoded = BackupManifest::decode(manifestFile.readAll());
    manifestFile.close();
    if (!decoded)
        return fail(QStringLiteral("Failed to read manifest: ") + decoded.error());
    const BackupManifest &manifest = decoded.value();
    if (manifest.format != backup::kFormatIdentifier)
        return fail(QStringLiteral("Unknown backup format: ") + manifest.format);
    // A schema text without a usable number is not refused here. The migrations recorded in the
    // catalogue are checked further down and decide in that case.
    if (const std::optional<qint64> schema = BackupManifest::schemaNumber(manifest.schemaVersion);
        schema && *schema > backup::kHighestRestorableSchema)
        return fail(QStringLiteral("This backup was created with a newer version of Vesklore (schema ")
                    + manifest.schemaVersion + QStringLiteral("). Please update Vesklore before restoring."));
    const QString catalog = root + QLatin1Char('/') + backup::kCatalogFileName;
    if (!QFileInfo(catalog).isFile())
        return fail(QStringLiteral("Invalid backup: library.sqlite not found."));

    // Only what a backup carries: nothing the restored application would
    // run or trust ("skills", a full-text index, logs) comes from outside.
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        const bool file = name == backup::kManifestFileName || name == backup::kCatalogFileName;
        const bool folder = backup::includedDirectories().contains(name);
        // Name and kind must both fit: a folder named like the manifest is refused, and so is a
        // link under any name. One unexpected entry refuses the whole backup while the library is
        // still untouched.
        if (entry.isSymLink() || !((file && entry.isFile()) || (folder && entry.isDir())))
            return fail(QStringLiteral("Invalid backup: unexpected entry ") + name);
    }
    if (std::optional<QString> refused = checkCatalog(catalog))
        return fail(*refused);
    step("validated");

    report(RestorePhase::replacing, 0, 0, {});
    // The time is written with hyphens, so 12:05:09 becomes T12-05-09Z. Two restores within the
    // same second would get the same name, which the test below catches.
    const QString previous = m_options.homePath + QStringLiteral("/Vesklore-pre-restore-")
                             + m_options.clock().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss'Z'"));
    // There are three cases: no data folder (both false), only the log (onlyLog), or a library
    // (hadData). The exchange and the steps after it depend on which one it is.
    const bool onlyLog = lexists(data) && holdsOnlyTheLog(data);
    const bool hadData = lexists(data) && !onlyLog;
    // The later move would refuse an existing target too, but by then the exchange is done and
    // would have to be undone. Testing here stops while nothing has changed.
    if (hadData && lexists(previous))
        return fail(QStringLiteral("Failed to move current data directory: ") + systemError(EEXIST));

    // The previous skills stay unless the backup brought one of that name.
    const QString oldSkills = data + QStringLiteral("/skills");
    if (hadData && QFileInfo(oldSkills).isDir() && !QFileInfo(oldSkills).isSymLink()) {
        // The skills are copied into the backup's folder before the exchange, so they become
        // visible together with the rest of the library.
        const QString newSkills = root + QStringLiteral("/skills");
        QDir().mkpath(newSkills);
        const QFileInfoList skills =
            QDir(oldSkills).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        for (const QFileInfo &skill : skills) {
            const QString target = newSkills + QLatin1Char('/') + skill.fileName();
            // A failed copy does not stop the restore; the original remains in the library that is
            // set aside.
            if (!lexists(target))
                (void)copyItem(skill.filePath(), target);
        }
    }

    // What the exchange publishes must be on disk before it.
    syncVolume(staging);
    // Taken before the exchange and stored in the marker, because afterwards the path leads to
    // another folder.
    const std::optional<Identity> staged = identityOf(root);
    if (!staged)
        return fail(QStringLiteral("Restore failed, original data preserved: the backup folder could not be read."));
    marker.state = QStringLiteral("swapping");
    marker.root = root;
    marker.previous = previous;
    marker.root_identity = *staged;
    marker.dataExisted = hadData;
    // This record must be on disk before the exchange. With the older "staging" record a kill
    // after the exchange would look like one before it, and recovery would remove the staging
    // folder with the previous library in it.
    if (!writeDurably(markerPath, marker.encode()))
        return fail(QStringLiteral("Restore failed, original data preserved: the restore could not be recorded."));
    step("marked");

    // The one step that changes the library: afterwards the data folder is
    // the backup's, before it the previous one, whatever stops us.
    if (hadData) {
        // From here on `root` names the previous library and `data` the backup. A failed exchange
        // changes nothing, so `fail` may still clear the staging.
        if (std::optional<QString> problem = exchange(root, data))
            return fail(QStringLiteral("Failed to move current data directory: ") + *problem);
    } else if (onlyLog) {
        // Swapped, not moved over: the writer may add to the log meanwhile.
        if (std::optional<QString> problem = exchange(root, data))
            return fail(QStringLiteral("Restore failed, original data preserved: ") + *problem);
    } else {
        QDir().mkpath(QFileInfo(data).absolutePath());
        // There is no folder to exchange with, so a plain move does it. It still refuses to
        // replace a data folder that has appeared since the test above.
        if (std::optional<QString> problem = moveNoReplace(root, data))
            return fail(QStringLiteral("Restore failed, original data preserved: ") + *problem);
    }
    syncFolder(QFileInfo(data).absolutePath());
    step("swapped");

    if (hadData) {
        // The home folder may be on another volume, where a rename fails. The exchange is then
        // done a second time. If that fails too, the method returns without `fail`, so the staging
        // folder with the previous library and the marker both stay.
        if (std::optional<QString> problem = moveNoReplace(root, previous)) {
            // Put the previous library back rather than lose track of it.
            if (exchange(root, data))
                return {false,
                        {QStringLiteral("Restore failed. Your previous library is in ") + root + QStringLiteral(": ") + *problem}};
            // The second exchange worked: `root` is the backup again and the data folder the
            // previous library, so `fail` may delete the staging.
            syncFolder(QFileInfo(data).absolutePath());
            return fail(QStringLiteral("Restore failed, original data preserved: ") + *problem);
        }
        syncFolder(QFileInfo(previous).absolutePath());
    } else if (onlyLog) {
        // The log goes on in the restored library (its open file follows
        // the folder); what is left in the staging goes with it.
        const QString logs = data + QStringLiteral("/logs");
        // Moved only if the restored library has no entry of that name. moveNoReplace() returns a
        // problem or none, so the negation means that the move worked.
        if (!lexists(logs) && !moveNoReplace(root + QStringLiteral("/logs"), logs))
            syncFolder(data);
    }
    step("setAside");
    // The reverse of the order in `fail`: the previous library has left the staging, so the record
    // is no longer needed. A kill between the two lines leaves a staging folder without a marker,
    // which the next start simply removes.
    removeDurably(markerPath);
    removeTemporaryDirectory(staging);

    // The backup's entries are in place: the sheet's bar counts them.
    const QFileInfoList &top = entries;
    const qint64 count = top.size();
    for (qint64 i = 0; i < count; ++i)
        report(RestorePhase::replacing, i + 1, count, top.at(i).fileName());
    report(RestorePhase::done, count, count, count > 0 ? top.last().fileName() : QString());
    logInfo(LogCategory::store, QStringLiteral("Backup restore complete. Previous data saved at: ") + previous);
    return {true, {}};
}

// --- Start-up recovery

std::optional<BackupService::RecoveryNotice> BackupService::recoverInterruptedWork(TemporarySweep temporaryFolder) const
{
    removeBackupLeftovers();
    if (temporaryFolder == TemporarySweep::here)
        sweepTemporaryLeftovers({});
    const QString markerPath = restoreMarkerPath();
    const QString staging = restoreStagingPath();
    // These are drafts of markers that were not moved into place. They are not read, as the marker
    // itself is the only valid record.
    QFile::remove(markerPath + QStringLiteral(".draft"));
    QFile::remove(markerPath + QStringLiteral(".new"));
    const std::optional<RestoreMarker> marker = RestoreMarker::read(markerPath);
    if (!marker) {
        if (lexists(markerPath))
            removeDurably(markerPath);
        // Without a marker the exchange had not begun or the set-aside was already complete, so
        // the staging holds only remains of the backup.
        removeTemporaryDirectory(staging);
        return std::nullopt;
    }
    const QString data = m_options.dataFolder;
    const std::optional<Identity> current = identityOf(data);
    // The state alone does not settle it, since "swapping" is recorded just before the exchange.
    // If the marker holds inode 42 and the data folder has 42, the backup is in place; if the data
    // folder has 17, the exchange did not happen.
    const bool exchanged = marker->state == QLatin1String("swapping") && current
                           && *current == marker->root_identity;
    RecoveryNotice notice;
    if (exchanged) {
        // The backup is the library: the previous one still waits where
        // the backup was staged.
        QString setAside = marker->previous;
        // If the folder is no longer at `root`, it was set aside before the stop, and the path
        // from the marker is the one to report.
        if (marker->dataExisted && lexists(marker->root)) {
            // Finds a free name: when the recorded path is taken it tries the same name with "-2",
            // then "-3" and so on.
            for (int n = 2; lexists(setAside); ++n)
                setAside = marker->previous + QLatin1Char('-') + QString::number(n);
            if (moveNoReplace(marker->root, setAside))
                setAside = marker->root;
            syncFolder(QFileInfo(setAside).absolutePath());
        }
        notice.finished = true;
        notice.title = QStringLiteral("Restore Finished");
        notice.text = QStringLiteral("Vesklore was stopped while it restored your library from a backup. The restore "
                                     "has been finished: the library now holds the backup's contents.");
        if (marker->dataExisted)
            notice.text += QStringLiteral(" Your previous data has been preserved in ") + setAside + QLatin1Char('.');
        logInfo(LogCategory::store, QStringLiteral("Interrupted restore finished. Previous data saved at: ") + setAside);
    } else {
        notice.title = QStringLiteral("Restore Not Completed");
        notice.text = QStringLiteral("Vesklore was stopped while it restored your library from a backup, before the "
                                     "library was replaced. Your library is as it was before the restore.");
        logInfo(LogCategory::store, QStringLiteral("Interrupted restore rolled back; the library is unchanged"));
    }
    removeTemporaryDirectory(staging);
    // Removed last, so a start that is itself stopped before this point leaves the marker and the
    // next one runs the recovery again.
    removeDurably(markerPath);
    return notice;
}

namespace {

// A backup staging folder a killed export left: libzip's temporary files
// beside its destination, the partial archive, then the folder. One whose
// lock is held belongs to a running export and stays.
void removeBackupStaging(const QString &folder)
{
        // A staging folder whose lock is held belongs to a running export.
        const int lock = ::open(QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kLockFile)).constData(),
                                O_RDWR | O_CLOEXEC);
        // LOCK_NB makes the call return at once instead of waiting for a running export to end.
        // The lock taken here is held until the folder is gone.
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock);
            return;
        }
        QFile record(folder + QLatin1Char('/') + QLatin1String(kDestinationRecord));
        if (record.open(QIODevice::ReadOnly)) {
            // value() returns an empty array for a line that is not there, so a record cut short
            // gives empty paths, and the tests below skip them.
            const QList<QByteArray> lines = record.readAll().split('\n');
            const QString destination = QFile::decodeName(lines.value(0));
            const QString partial = QFile::decodeName(lines.value(1));
            if (!destination.isEmpty()) {
                const QFileInfo info(destination);
                // The destination lies in a folder of the user's choice, among other files. So
                // only files go that have the exact form of a libzip temporary name for this
                // archive, belong to this user and are no links: "b.zip.Ab12Cd" goes, "b.zip.old"
                // stays.
                const QFileInfoList beside = QDir(info.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
                for (const QFileInfo &file : beside)
                    if (!file.isSymLink() && isLibzipTemporaryOf(file.fileName(), info.fileName()) && file.ownerId() == ::getuid())
                        QFile::remove(file.filePath());
            }
            if (!partial.isEmpty() && QFileInfo(partial).isFile() && !QFileInfo(partial).isSymLink())
                QFile::remove(partial);
        }
        files::removeItemIgnoringErrors(folder);
        if (lock >= 0)
            ::close(lock);
}

} // namespace

void BackupService::removeBackupLeftovers() const
{
    const auto &removeStaging = removeBackupStaging;
    const QString root = backupStagingRoot();
    // A link in place of the staging root is left alone, because following it would delete entries
    // somewhere else.
    if (QFileInfo(root).isDir() && !QFileInfo(root).isSymLink()) {
        // Folders go through the lock test, and anything else is deleted directly. The rmdir() at
        // the end works only on an empty folder, so the root stays while a running export has its
        // folder in it.
        for (const QFileInfo &entry : QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            if (entry.isDir() && !entry.isSymLink())
                removeStaging(entry.filePath());
            else
                QFile::remove(entry.filePath());
        ::rmdir(QFile::encodeName(root).constData());
    }
}

void BackupService::sweepTemporaryLeftovers(const QDateTime &before) const
{
    // Earlier builds staged in the temporary folder (as an export without a
    // data folder still does: its lock keeps it).
    // By name first: only the matching entries are looked at.
    const QDir folder(m_options.temporaryFolder, QStringLiteral("vesklore-*"), QDir::NoSort,
                      QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : folder.entryInfoList()) {
        // The temporary folder may be shared, so links and entries of other users are passed over.
        if (entry.isSymLink() || entry.ownerId() != ::getuid())
            continue;
        // An invalid time means no age limit, which is how the recovery calls this. With a valid
        // one, an entry changed at that moment or later is kept.
        if (before.isValid() && entry.lastModified() >= before)
            continue;
        // The pattern above only narrows the list; the full name with its UUID decides. Backup
        // folders may still be in use and go through the lock test, while restore folders are
        // removed directly.
        if (isUuidName(entry.fileName(), QStringLiteral("vesklore-backup-")))
            removeBackupStaging(entry.filePath());
        else if (isUuidName(entry.fileName(), QStringLiteral("vesklore-restore-")))
            files::removeItemIgnoringErrors(entry.filePath());
    }
}

// --- Relaunch

BackupService::Relauncher BackupService::defaultRelauncher()
{
    return {
        [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        },
        [](int status) {
            // No orderly termination runs on this path: keep what it would.
            LogFileWriter::shared().flush();
            Preferences::shared().sync();
            // Writes out all open C streams. _exit() ends the process without exit handlers,
            // static destructors or flushing, so whatever must survive has to be saved before it.
            std::fflush(nullptr);
            ::_exit(status);
        },
    };
}

QStringList BackupService::relaunchArguments(qint64 pid, const QString &applicationPath)
{
    // The shell takes "sh" as $0, the process number as $1 and the program as $2. Passed this way
    // the path is not parsed as script, so spaces and quotes in it do no harm. `kill -0` sends no
    // signal and only tests whether the process exists; once it is gone, exec turns the shell into
    // the application.
    return {QStringLiteral("-c"),
            QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done; exec \"$2\""),
            QStringLiteral("sh"), QString::number(pid), applicationPath};
}

void BackupService::relaunch(const Relauncher &relauncher)
{
    const QStringList arguments =
        relaunchArguments(QCoreApplication::applicationPid(), QCoreApplication::applicationFilePath());
    // A missing start function counts as a failed start. The failure is only logged, and the exit
    // below takes place all the same.
    if (!relauncher.start || !relauncher.start(QStringLiteral("/bin/sh"), arguments))
        logError(LogCategory::store, QStringLiteral("Relaunch failed: /bin/sh could not be started"));
    // The new instance starts only after this process has ended, so the exit has to follow the
    // start.
    if (relauncher.exit)
        relauncher.exit(0);
}

} // namespace vesk

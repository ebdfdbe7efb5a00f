#include "backup/BackupService.h"

#include "backup/BackupManifest.h"
#include "backup/ZipArchive.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/support/DataFolder.h"
#include "library/support/LogCategory.h"
#include "library/support/LogFileWriter.h"
#include "library/support/Preferences.h"
#include "platform/core/Files.h"
#include "platform/db/DatabaseMigrator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vesk {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString isoSeconds(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// One SQLite connection, closed with its owner.
struct Connection
{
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
            if (attempt >= 10'000)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        },
        nullptr);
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
        rc = sqlite3_backup_step(backup, -1);
    } while (rc == SQLITE_OK);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_exec(from.db, "COMMIT", nullptr, nullptr, nullptr);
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
        if (entry.fileName().startsWith(QLatin1Char('.')) || entry.isSymLink())
            continue;
        const QString path = relative + QLatin1Char('/') + entry.fileName();
        if (entry.isDir())
            walkVisibleFiles(entry.filePath(), path, visit);
        else if (entry.isFile())
            visit(entry, path);
    }
}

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
    if (info.isSymLink()) {
        if (!QFile::link(info.symLinkTarget(), target))
            return QStringLiteral("The link “%1” could not be copied.").arg(info.fileName());
        return std::nullopt;
    }
    if (info.isDir()) {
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
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                    RENAME_NOREPLACE)
        != 0)
        return systemError(errno);
    return std::nullopt;
}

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
    sqlite3_db_config(db.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    QStringList check;
    if (!db.texts("PRAGMA quick_check", check) || check != QStringList{QStringLiteral("ok")})
        return unreadable;
    QStringList recorded;
    const QByteArray sql = "SELECT identifier FROM " + db::DatabaseMigrator::kTableName.toUtf8();
    if (!db.texts(sql.constData(), recorded))
        return unreadable;
    const QStringList &known = CatalogDatabase::migrationIdentifiers();
    for (const QString &identifier : recorded)
        if (!known.contains(identifier))
            return QStringLiteral("This backup was created with a newer version of Vesklore (schema ") + identifier
                   + QStringLiteral("). Please update Vesklore before restoring.");
    return std::nullopt;
}

} // namespace

BackupService::BackupService() : BackupService(Options{}) {}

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
    const BackupService service = *this;
    QFuture<BackupResult> running = QtConcurrent::run(
        [service, destination, progress] { return service.exportBackupNow(destination, progress); });
    BackupResult result = co_await running;
    co_return result;
}

QCoro::Task<RestoreResult> BackupService::restoreBackup(QUrl archive, RestoreProgressHandler progress) const
{
    const BackupService service = *this;
    QFuture<RestoreResult> running =
        QtConcurrent::run([service, archive, progress] { return service.restoreBackupNow(archive, progress); });
    RestoreResult result = co_await running;
    co_return result;
}

QString BackupService::makePrivateFolder(const QString &prefix, QString *error) const
{
    const QString folder = m_options.temporaryFolder + QLatin1Char('/') + prefix
                           + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkpath(m_options.temporaryFolder)) {
        *error = QStringLiteral("The folder “%1” could not be created.").arg(m_options.temporaryFolder);
        return {};
    }
    // Private: it holds notes, chats and memory in a shared folder.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        *error = systemError(errno);
        return {};
    }
    return folder;
}

// --- Export

BackupResult BackupService::exportBackupNow(const QUrl &destination, const BackupProgressHandler &progress) const
{
    const auto report = [&](BackupPhase phase, qint64 current, qint64 total, const QString &name) {
        if (progress)
            progress(BackupProgress{phase, current, total, name});
    };
    BackupResult result;
    const QString data = m_options.dataFolder;
    report(BackupPhase::preparing, 0, 0, {});

    QString failure;
    const QString temp = makePrivateFolder(QStringLiteral("vesklore-backup-"), &failure);
    if (temp.isEmpty()) {
        result.errors << QStringLiteral("Failed to create temp directory: ") + failure;
        return result;
    }
    const auto finish = [&] {
        removeTemporaryDirectory(temp);
        return result;
    };

    const qint64 estimate = estimateBackupSize(data);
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
        if (std::optional<QString> problem = snapshotCatalog(catalog, temp + QLatin1Char('/') + backup::kCatalogFileName)) {
            result.errors << QStringLiteral("Failed to copy library.sqlite: ") + *problem;
            return finish();
        }
        result.fileCount = 1;
        result.totalSize += fileSize(catalog).value_or(0);
    }

    const QList<CollectedFile> files = collectFiles(data);
    const qint64 total = files.size();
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
        QFile source(file.path);
        if (!source.copy(target)) {
            result.errors << QStringLiteral("Failed to copy ") + file.relativePath + QStringLiteral(": ")
                                 + source.errorString();
            continue;
        }
        ++result.fileCount;
        result.totalSize += size.value_or(0);
    }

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
        manifestFile.remove();
    }

    report(BackupPhase::compressing, 0, 0, {});
    const QString destinationPath = destination.toLocalFile();
    if (std::optional<QString> problem = backup::compressDirectory(temp, destinationPath)) {
        result.errors << QStringLiteral("Compression failed: ") + *problem;
        return finish();
    }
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
    if (!QFileInfo::exists(path))
        return true;
    constexpr int kAttempts = 3;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        {
            Connection db;
            // A fresh connection learns the file is in WAL mode only once it
            // has read it; until then a checkpoint does nothing and succeeds.
            if (db.open(path, SQLITE_OPEN_READWRITE)
                && sqlite3_exec(db.db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK
                && sqlite3_wal_checkpoint_v2(db.db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK)
                return true;
        }
        if (attempt < kAttempts)
            m_options.checkpointWait(std::chrono::milliseconds(500));
    }
    return false;
}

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
    report(RestorePhase::preparing, 0, 0, {});
    QString failure;
    const QString temp = makePrivateFolder(QStringLiteral("vesklore-restore-"), &failure);
    if (temp.isEmpty())
        return {false, {QStringLiteral("Failed to create temp directory: ") + failure}};
    const auto fail = [&](const QString &message) {
        removeTemporaryDirectory(temp);
        return RestoreResult{false, {message}};
    };

    report(RestorePhase::extracting, 0, 0, {});
    backup::ExtractionLimits limits;
    limits.maxEntries = m_options.maxArchiveEntries;
    limits.freeSpace = m_options.freeSpace;
    limits.homePath = m_options.homePath;
    if (std::optional<QString> problem = backup::extractArchive(archive.toLocalFile(), temp, limits))
        return fail(QStringLiteral("Extraction failed: ") + *problem);
    const QString root = resolveBackupRoot(temp);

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
        if (entry.isSymLink() || !((file && entry.isFile()) || (folder && entry.isDir())))
            return fail(QStringLiteral("Invalid backup: unexpected entry ") + name);
    }
    if (std::optional<QString> refused = checkCatalog(catalog))
        return fail(*refused);

    report(RestorePhase::replacing, 0, 0, {});
    const QString previous = m_options.homePath + QStringLiteral("/Vesklore-pre-restore-")
                             + m_options.clock().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss'Z'"));
    const bool moved = lexists(data);
    if (moved) {
        if (std::optional<QString> problem = moveNoReplace(data, previous))
            return fail(QStringLiteral("Failed to move current data directory: ") + *problem);
    }
    const auto rollBack = [&](const QString &description) {
        files::removeItemIgnoringErrors(data);
        if (moved) {
            if (moveNoReplace(previous, data))
                return fail(QStringLiteral("Restore failed. Your previous library is in ") + previous
                            + QStringLiteral(": ") + description);
        }
        return fail(QStringLiteral("Restore failed, original data preserved: ") + description);
    };

    if (!QDir().mkpath(data))
        return rollBack(QStringLiteral("The folder “%1” could not be created.").arg(data));
    QDir rootDir(root);
    if (!rootDir.exists())
        return rollBack(QStringLiteral("The backup folder could not be listed."));
    const QFileInfoList top =
        rootDir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    const qint64 count = top.size();
    for (qint64 i = 0; i < count; ++i) {
        const QFileInfo &entry = top.at(i);
        report(RestorePhase::replacing, i + 1, count, entry.fileName());
        if (std::optional<QString> problem = copyItem(entry.filePath(), data + QLatin1Char('/') + entry.fileName()))
            return rollBack(*problem);
    }

    // The previous skills stay unless the backup brought one of that name.
    const QString oldSkills = previous + QStringLiteral("/skills");
    if (moved && QFileInfo(oldSkills).isDir()) {
        const QString newSkills = data + QStringLiteral("/skills");
        QDir().mkpath(newSkills);
        const QFileInfoList skills =
            QDir(oldSkills).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        for (const QFileInfo &skill : skills) {
            const QString target = newSkills + QLatin1Char('/') + skill.fileName();
            if (!lexists(target))
                (void)copyItem(skill.filePath(), target);
        }
    }

    report(RestorePhase::done, count, count, count > 0 ? top.last().fileName() : QString());
    logInfo(LogCategory::store, QStringLiteral("Backup restore complete. Previous data saved at: ") + previous);
    removeTemporaryDirectory(temp);
    return {true, {}};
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
            std::fflush(nullptr);
            ::_exit(status);
        },
    };
}

QStringList BackupService::relaunchArguments(qint64 pid, const QString &applicationPath)
{
    return {QStringLiteral("-c"),
            QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done; exec \"$2\""),
            QStringLiteral("sh"), QString::number(pid), applicationPath};
}

void BackupService::relaunch(const Relauncher &relauncher)
{
    const QStringList arguments =
        relaunchArguments(QCoreApplication::applicationPid(), QCoreApplication::applicationFilePath());
    if (!relauncher.start || !relauncher.start(QStringLiteral("/bin/sh"), arguments))
        logError(LogCategory::store, QStringLiteral("Relaunch failed: /bin/sh could not be started"));
    if (relauncher.exit)
        relauncher.exit(0);
}

} // namespace vesk

/*
 * Keeps a new item's files under a name derived from its storage key until its rows are committed.
 * create() takes the key's lock first and makes the folder second; the object then owns both. Its
 * destructor deletes a folder that was neither placed nor kept, and gives up the lock last.
 * recoverAbandoned() takes the same locks, so it passes over folders in use elsewhere, and lets
 * the catalogue decide between removing, keeping and moving the rest.
 */
#include "library/catalog/StagedItemFolder.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/support/LogCategory.h"
#include "platform/db/DatabaseQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

const QString kStagingPrefix = QStringLiteral(".staging-");
const QString kStagingLockSuffix = QStringLiteral(".lock");

QString stagingStorageRoot()
{
    return CatalogDatabase::dataDirectory() + QStringLiteral("/storage");
}

} // namespace

// An exclusive flock(2) on a lock file. Unlocking removes the file while
// still holding it; one who opened the file before that finds, once it has
// the lock, that the name no longer leads to what it locked, and fails.
class StagingLock final
{
public:
    static std::unique_ptr<StagingLock> tryLock(const QString &path)
    {
        const QByteArray native = QFile::encodeName(path);
        // O_NOFOLLOW makes the open fail on a symbolic link. O_CLOEXEC keeps a started program
        // from inheriting the descriptor, which would hold the lock on after this process closed
        // its own.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return nullptr;
        struct stat held {};
        struct stat named {};
        // Say A holds the lock, B has opened the same file, and A unlocks: B then locks a file
        // without a name, while C can create and lock a new one. Comparing inode and device turns
        // B away, so B and C do not both hold the key.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || ::stat(native.constData(), &named) != 0
            || held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
            ::close(fd);
            return nullptr;
        }
        return std::unique_ptr<StagingLock>(new StagingLock(native, fd));
    }
    ~StagingLock() { unlock(); }
    StagingLock(const StagingLock &) = delete;
    StagingLock &operator=(const StagingLock &) = delete;

    void unlock()
    {
        // A second call does nothing: callers unlock early, and the destructor runs this again.
        if (m_fd < 0)
            return;
        ::unlink(m_path.constData());
        ::close(m_fd);
        m_fd = -1;
    }

private:
    StagingLock(QByteArray path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    QByteArray m_path;
    int m_fd = -1;
};

namespace {

std::unique_ptr<StagingLock> tryStagingLock(const QString &key)
{
    return StagingLock::tryLock(StagedItemFolder::lockPath(key));
}

// rename(2) that never replaces: a plain rename would replace an empty
// folder of the same name.
bool renameWithoutReplacing(const QString &from, const QString &to, QString *reason)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to see that
    // the name is taken.
    if (errno == EINVAL && !QFileInfo::exists(to) && !QFileInfo(to).isSymLink()) {
        // A file system without RENAME_NOREPLACE; the target was checked.
        if (std::rename(source.constData(), target.constData()) == 0)
            return true;
    }
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool keyHasItemRows(db::DatabaseQueue &catalogue, const QString &key)
{
    return catalogue.read([&key](db::Database &db) {
        return db.fetchScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM items WHERE storage_key = ?)"), {key})
                   .value_or(0)
                   .toLongLong()
               != 0;
    });
}

} // namespace

StagedItemFolder::StagedItemFolder(QString key, std::unique_ptr<StagingLock> lock)
    : m_key(std::move(key)), m_lock(std::move(lock))
{
}

std::unique_ptr<StagedItemFolder> StagedItemFolder::create(const QString &itemStorageKey)
{
    if (!CatalogDatabase::isValidStorageKey(itemStorageKey))
        return nullptr;
    // Locked before the folder is looked for or made: otherwise recoverAbandoned() in another
    // process could find it without rows and without a holder, and delete it. The lock file lies
    // in the storage root, which must exist by now, since open() makes no directories.
    std::unique_ptr<StagingLock> lock = tryStagingLock(itemStorageKey);
    if (!lock)
        return nullptr;
    const QString staging = stagingPath(itemStorageKey);
    const QString final = CatalogDatabase::storageDirectory(itemStorageKey);
    for (const QString &taken : {staging, final}) {
        if (QFileInfo::exists(taken) || QFileInfo(taken).isSymLink())
            return nullptr; // another item's (or a crash's) folder: never reused
    }
    // On failure the local lock's destructor removes the lock file again.
    if (!QDir().mkpath(staging))
        return nullptr;
    return std::unique_ptr<StagedItemFolder>(new StagedItemFolder(itemStorageKey, std::move(lock)));
}

StagedItemFolder::~StagedItemFolder()
{
    // The files go while the lock is still held, so no other import can claim the key halfway
    // through the removal.
    if (!m_placed && !m_kept)
        QDir(path()).removeRecursively();
    m_lock->unlock();
}

QString StagedItemFolder::attachmentDirectory(const QString &attachmentStorageKey) const
{
    // Only builds the path, without creating the directory, and still points into the staging
    // folder after moveIntoPlace().
    return path() + QStringLiteral("/attachments/") + attachmentStorageKey;
}

bool StagedItemFolder::moveIntoPlace()
{
    if (m_placed)
        return true;
    QString reason;
    if (!renameWithoutReplacing(path(), CatalogDatabase::storageDirectory(m_key), &reason)) {
        // m_placed stays false here, so the destructor will delete the files unless
        // keepForNextStart() is called first; with rows already committed, that call is what saves
        // them.
        logError(LogCategory::store, QStringLiteral("Moving the staged folder of %1 into place failed: %2").arg(m_key, reason));
        return false;
    }
    m_placed = true;
    return true;
}

QString StagedItemFolder::stagingPath(const QString &itemStorageKey)
{
    return stagingStorageRoot() + QLatin1Char('/') + kStagingPrefix + itemStorageKey;
}

QString StagedItemFolder::lockPath(const QString &itemStorageKey)
{
    return stagingPath(itemStorageKey) + kStagingLockSuffix;
}

void StagedItemFolder::recoverAbandoned(db::DatabaseQueue &catalogue)
{
    const QDir storage(stagingStorageRoot());
    QSet<QString> keys;
    const QStringList names = storage.entryList({kStagingPrefix + QLatin1Char('*')},
                                                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (QString name : names) {
        name.remove(0, kStagingPrefix.size());
        // .staging-K and .staging-K.lock both come down to K, which the set holds once. A lock
        // file whose folder is gone thus still gets its turn below, where unlock() deletes it.
        if (name.endsWith(kStagingLockSuffix))
            name.chop(kStagingLockSuffix.size());
        if (CatalogDatabase::isValidStorageKey(name))
            keys.insert(name);
    }
    for (const QString &key : keys) {
        const std::unique_ptr<StagingLock> lock = tryStagingLock(key);
        if (!lock)
            continue; // a live import is filling it
        const QString staging = stagingPath(key);
        const QFileInfo info(staging);
        if (info.isSymLink() || (info.exists() && !info.isDir())) {
            lock->unlock();
            continue; // not a folder we staged
        }
        if (info.isDir()) {
            // Caught inside the loop, so one failed read does not stop the remaining keys.
            try {
                const QString final = CatalogDatabase::storageDirectory(key);
                QString reason;
                // Asked only with the lock held, so no import that takes the lock can commit rows
                // for the key between the answer and the removal.
                if (!keyHasItemRows(catalogue, key)) {
                    if (QDir(staging).removeRecursively())
                        logInfo(LogCategory::store, QStringLiteral("Removed an interrupted import's files: ") + staging);
                    else
                        logWarning(LogCategory::store, QStringLiteral("Could not remove an interrupted import's files: ") + staging);
                } else if (QFileInfo::exists(final) || QFileInfo(final).isSymLink()) {
                    logWarning(LogCategory::store,
                               QStringLiteral("Kept an interrupted import's files: %1 (%2 exists)").arg(staging, final));
                } else if (renameWithoutReplacing(staging, final, &reason)) {
                    logInfo(LogCategory::store, QStringLiteral("Finished an interrupted import: ") + final);
                } else {
                    logWarning(LogCategory::store, QStringLiteral("Could not finish an interrupted import %1: %2")
                                                       .arg(staging, reason));
                }
            } catch (const std::exception &error) {
                // Unreadable catalogue: keep the files for the next start.
                logWarning(LogCategory::store, QStringLiteral("Could not check an interrupted import %1: %2")
                                                   .arg(staging, QString::fromUtf8(error.what())));
            }
        }
        lock->unlock();
    }
}

} // namespace vesk

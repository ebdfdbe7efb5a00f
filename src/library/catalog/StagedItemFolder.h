#pragma once

// A new item's storage folder while its catalogue rows are not committed.
//
// An import fills storage/.staging-<key>/ (laid out like the item's folder:
// attachments/<attachment key>/...), commits the item's rows, then moves the
// folder to storage/<key>/ in one rename. So a process killed at any point
// leaves either nothing, a staging folder without rows (killed before the
// commit) or a staging folder whose rows exist (killed between commit and
// move). The opening sequence's recoverAbandoned() removes the first kind
// and moves the second into place: no file is stranded without its rows,
// and no committed row loses its files. A staging folder whose key has rows
// is never removed.
//
// While an import uses a staging folder it holds storage/.staging-<key>.lock
// (an flock(2) lock on that file, released by the system with the process
// that holds it), so the start of another process sharing the library (the
// command-line tool) never takes a folder an import is still filling. The
// lock file is not synced to disk: after a crash no lock stands anyway.
//
// One object per staging folder, used by one thread at a time; every call
// blocks on the disk.

#include <QString>

#include <memory>

namespace vesk {

class StagingLock;

namespace db {
class DatabaseQueue;
}

class StagedItemFolder final
{
public:
    // Locks and creates the staging folder of a new item's storage key.
    // None when the key is not a storage key, its lock is held, a folder of
    // that key exists already, or the folder cannot be made.
    [[nodiscard]] static std::unique_ptr<StagedItemFolder> create(const QString &itemStorageKey);
    // Removes the staging folder unless it was moved into place or kept,
    // then releases the lock.
    ~StagedItemFolder();
    StagedItemFolder(const StagedItemFolder &) = delete;
    StagedItemFolder &operator=(const StagedItemFolder &) = delete;

    [[nodiscard]] const QString &itemStorageKey() const { return m_key; }
    // Where the files go now: storage/.staging-<key>.
    [[nodiscard]] QString path() const { return stagingPath(m_key); }
    [[nodiscard]] QString attachmentDirectory(const QString &attachmentStorageKey) const;
    // Once the rows are committed: renames the folder to storage/<key>,
    // never over an existing one. False (the folder stays staged) when the
    // rename fails.
    [[nodiscard]] bool moveIntoPlace();
    [[nodiscard]] bool isPlaced() const { return m_placed; }
    // Leaves the folder for the next start's recoverAbandoned(): for when
    // the rows were committed but the move failed, and whether they still
    // exist is not known here.
    void keepForNextStart() { m_kept = true; }

    [[nodiscard]] static QString stagingPath(const QString &itemStorageKey);
    [[nodiscard]] static QString lockPath(const QString &itemStorageKey);

    // Step of the opening sequence: every staging folder whose lock is free
    // (no live process uses it) is moved into place when an item row has
    // its key and no folder of that key exists, left alone (with a warning)
    // when both exist, and removed when no row has its key. Lock files left
    // without a folder are removed. Symbolic links and names that do not
    // end in a storage key are not touched. Logs what it did ("store");
    // never throws.
    static void recoverAbandoned(db::DatabaseQueue &catalogue);

private:
    StagedItemFolder(QString key, std::unique_ptr<StagingLock> lock);

    QString m_key;
    std::unique_ptr<StagingLock> m_lock;
    bool m_placed = false;
    bool m_kept = false;
};

} // namespace vesk

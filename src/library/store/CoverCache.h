#pragma once

// Cover bytes by file path, for the views that show a cover (the
// inspector): the items themselves hold none, so a library of 100k items
// with covers costs no more memory than one without. The most recently
// used covers are kept up to a byte budget and re-read only when the file
// changed: an entry is reused while the file's size, modification and
// change times and inode are the same, so a cover replaced atomically (a
// new inode) or rewritten in place is read again. Only a stat per lookup
// touches the disk when nothing changed.
//
// Thread-safe (one mutex); reads run on worker threads.

#include <QByteArray>
#include <QCache>
#include <QString>

#include <mutex>
#include <optional>

namespace vesk {

class CoverCache final
{
public:
    // 8 MiB: some hundreds of covers at the size the cover service makes.
    static constexpr qsizetype kDefaultBudget = 8 * 1024 * 1024;
    explicit CoverCache(qsizetype budgetBytes = kDefaultBudget);

    // The file's bytes (an empty file gives empty bytes); nothing when it is
    // missing, not a regular file or unreadable. Blocks on the file.
    [[nodiscard]] std::optional<QByteArray> read(const QString &path);
    void forget(const QString &path);
    // Drops every entry inside a folder (a removed item's storage folder).
    void forgetUnder(const QString &folder);
    void clear();
    [[nodiscard]] qint64 fileReads() const;
    // Bytes held now; never above the budget.
    [[nodiscard]] qsizetype heldBytes() const;

private:
    struct Entry
    {
        qint64 size = 0;
        qint64 mtimeNs = 0;
        qint64 ctimeNs = 0;
        quint64 inode = 0;
        QByteArray bytes;
    };
    mutable std::mutex m_mutex;
    QCache<QString, Entry> m_entries; // cost: the entry's bytes, at least one
    qint64 m_fileReads = 0;
};

} // namespace vesk

/*
 * Each lookup stats the file first and compares the result with the stored entry under the mutex.
 * On a mismatch the file is read with the mutex released, then stored under it again. Any failure
 * drops the path's entry. The mutex is not recursive, so read() calls forget() only while not
 * holding it.
 */
#include "library/store/CoverCache.h"

#include <QFile>

#include <algorithm>

#include <sys/stat.h>

namespace vesk {

CoverCache::CoverCache(qsizetype budgetBytes) : m_entries(budgetBytes) {}

std::optional<QByteArray> CoverCache::read(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        forget(path);
        return std::nullopt;
    }
    // Seconds and nanoseconds become one number: 5 s and 20 ns give 5000000020.
    const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const qint64 ctime = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    {
        // The entry pointer is good only under this lock, as another thread may evict it; the
        // bytes are copied out before the lock is released.
        std::lock_guard lock(m_mutex);
        const Entry *entry = m_entries.object(path); // marks it the most recent
        if (entry && entry->size == qint64(st.st_size) && entry->mtimeNs == mtime && entry->ctimeNs == ctime
            && entry->inode == quint64(st.st_ino)) {
            return entry->bytes;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        forget(path);
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll() can return partial or empty data on an error, so only this check tells a failed
    // read from an empty file.
    if (file.error() != QFile::NoError) {
        forget(path);
        return std::nullopt;
    }
    // The entry gets the stamps taken before the read, so a file changed in between fails the next
    // comparison and is read again. Two threads missing on one path both read it, and the later
    // insert replaces the earlier.
    std::lock_guard lock(m_mutex);
    ++m_fileReads;
    // A cover larger than the whole budget is not kept (QCache drops it).
    m_entries.insert(path, new Entry{qint64(st.st_size), mtime, ctime, quint64(st.st_ino), bytes},
                     std::max<qsizetype>(1, bytes.size()));
    return bytes;
}

void CoverCache::forget(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_entries.remove(path);
}

void CoverCache::forgetUnder(const QString &folder)
{
    // The closing slash keeps siblings apart: "/a/b" drops "/a/b/x" but not "/a/bc/x".
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    std::lock_guard lock(m_mutex);
    for (const QString &key : m_entries.keys()) {
        if (key.startsWith(prefix))
            m_entries.remove(key);
    }
}

void CoverCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

qint64 CoverCache::fileReads() const
{
    std::lock_guard lock(m_mutex);
    return m_fileReads;
}

qsizetype CoverCache::heldBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.totalCost();
}

} // namespace vesk

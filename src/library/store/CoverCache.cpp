#include "library/store/CoverCache.h"

#include <QFile>

#include <sys/stat.h>

namespace vesk {

std::optional<QByteArray> CoverCache::read(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        forget(path);
        return std::nullopt;
    }
    const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const qint64 ctime = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.constFind(path);
        if (it != m_entries.constEnd() && it->size == qint64(st.st_size) && it->mtimeNs == mtime
            && it->ctimeNs == ctime && it->inode == quint64(st.st_ino)) {
            return it->bytes;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        forget(path);
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError) {
        forget(path);
        return std::nullopt;
    }
    std::lock_guard lock(m_mutex);
    ++m_fileReads;
    m_entries.insert(path, Entry{qint64(st.st_size), mtime, ctime, quint64(st.st_ino), bytes});
    return bytes;
}

void CoverCache::forget(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_entries.remove(path);
}

void CoverCache::forgetUnder(const QString &folder)
{
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    std::lock_guard lock(m_mutex);
    m_entries.removeIf([&prefix](const auto &entry) { return entry.key().startsWith(prefix); });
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

} // namespace vesk

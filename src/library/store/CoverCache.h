#pragma once

// Cover bytes by file path, re-read only when the file changed. Every item
// read asks for the cover of each item; a library of 100k items would read
// 100k files per write otherwise. An entry is reused while the file's size,
// modification and change times and inode are the same, so a cover replaced
// atomically (a new inode) or rewritten in place is read again. Only a stat
// per lookup touches the disk when nothing changed.
//
// Thread-safe (one mutex); item reads may run on any thread.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace vesk {

class CoverCache final
{
public:
    // The file's bytes (an empty file gives empty bytes); nothing when it is
    // missing, not a regular file or unreadable.
    [[nodiscard]] std::optional<QByteArray> read(const QString &path);
    void forget(const QString &path);
    // Drops every entry inside a folder (a removed item's storage folder).
    void forgetUnder(const QString &folder);
    void clear();
    [[nodiscard]] qint64 fileReads() const;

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
    QHash<QString, Entry> m_entries;
    qint64 m_fileReads = 0;
};

} // namespace vesk

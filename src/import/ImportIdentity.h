#pragma once

// Whether a stored primary file holds an incoming file, without reading
// every stored file on every import.
//
// A stored file "holds" an incoming one when it begins with every byte of
// it (equal, or with sections appended, as annotation saves append). Each
// file's heads are hashed once: SHA-256 of its first 256, 4,096 and 65,536
// bytes (as far as the file reaches). A stored file that holds an incoming
// file of size s also shares the incoming file's longest head not longer
// than s, so comparing that one hash (and the sizes) rules out every other
// file; only a match is confirmed by reading both files on.
//
// Heads are kept while the file's size, modification time and inode stay
// the same, so a file changed in place is hashed again.
//
// The candidates (every item's primary file, in the store's list order)
// are read from the catalogue once and then kept: the import service adds
// the items it inserts and marks the list stale when anyone else changes
// the store, so an import neither reads the whole item list nor waits for
// the catalogue behind background writes. The kept files are indexed by
// their heads, so a check stats only the files whose heads match (a stat
// of a file deep in the library costs microseconds, which a thousand
// items would add to every import). The stamps of all files are checked
// when the list is read again, and a few more on every check in turn, so
// a file rewritten in place outside the store is seen within a while.
//
// Thread-safe (one mutex); blocking file reads; never throws.

#include <QHash>
#include <QString>
#include <QUuid>

#include <array>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk {

namespace db {
class Database;
class DatabaseQueue;
}

// What identifies the start of one file.
struct FileHeads
{
    static constexpr std::array<qint64, 3> kLengths{256, 4096, 65536};

    qint64 size = -1;
    qint64 modified = 0; // nanoseconds since the epoch
    quint64 inode = 0;
    // Hex SHA-256 of the first kLengths[i] bytes, or of the whole file
    // when it is shorter; empty for a head past the end of the file.
    std::array<QString, 3> heads;

    // Reads up to 64 KiB; none for a file that is missing, not a regular
    // file or unreadable.
    [[nodiscard]] static std::optional<FileHeads> read(const QString &path);
    // Whether a stored file with these heads may begin with `incoming`:
    // it is at least as long and shares the longest head that fits in it.
    [[nodiscard]] bool mayHold(const FileHeads &incoming) const;
};

class ImportIdentityCache final
{
public:
    // A stored primary file with the item that holds it.
    struct Candidate
    {
        QUuid itemId;
        QString path;
    };

    // The first of `candidates` (in order) whose file holds `incoming`; the
    // heads read stay cached by path for the next call.
    // `byteEqual`: the stored file must also be just as long (kinds that
    // never grow by appended sections).
    [[nodiscard]] std::optional<QUuid> findHolder(const std::vector<Candidate> &candidates, const QString &incoming,
                                                  bool byteEqual);

    // The primary file of every item not in the Bin, in the store's list
    // order, read from the catalogue without the rest of each item.
    [[nodiscard]] static std::vector<Candidate> primaryFiles(db::Database &db);

    // The first kept candidate whose file holds `incoming`; the kept list
    // is read again through `catalog` first when stale. Throws the
    // catalogue's DatabaseError (the list stays stale).
    [[nodiscard]] std::optional<QUuid> findKeptHolder(db::DatabaseQueue &catalog, const QString &incoming,
                                                      bool byteEqual);
    // The next check reads the catalogue again.
    void markStale();
    // Appends an item just inserted; nothing when the list is stale (the
    // next read finds it). Its file is read at the next check.
    void add(Candidate candidate);

    // Whether `stored` begins with every byte of `incoming`.
    [[nodiscard]] static bool beginsWithFile(const QString &stored, const QString &incoming);

private:
    // A kept candidate: its file's name for the system calls and the heads
    // last read from it (indexed under each of them).
    struct Kept
    {
        Candidate candidate;
        QByteArray nativePath;
        std::optional<FileHeads> heads;
    };
    // How many kept files each check stats in turn besides its matches.
    static constexpr std::size_t kSweep = 16;

    void replaceKept(std::vector<Candidate> read);
    // Stats kept file `index` and reads its heads again when the stamp moved.
    void refresh(std::size_t index);
    void indexHeads(std::size_t index);
    void unindexHeads(std::size_t index);
    [[nodiscard]] std::optional<QUuid> keptHolder(const FileHeads &wanted, const QString &incoming, bool byteEqual);

    std::mutex m_mutex;
    QHash<QString, FileHeads> m_heads; // for findHolder()

    std::mutex m_keptMutex;
    std::vector<Kept> m_kept;
    // Kept files by each of their heads, in list order.
    std::array<QHash<QString, std::vector<std::size_t>>, FileHeads::kLengths.size()> m_byHead;
    std::vector<std::size_t> m_toRefresh; // read at the next check
    std::size_t m_sweep = 0;
    // Stale while the two differ: a mark that arrives during a read is kept.
    quint64 m_staleGeneration = 1;
    quint64 m_readGeneration = 0;
};

} // namespace vesk

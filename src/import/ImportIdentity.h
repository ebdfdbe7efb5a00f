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
// The cache is keyed by path and kept while size, modification time and
// inode stay the same, so a file changed in place is hashed again. Each
// check stats the candidates but reads none that cannot match.
//
// The candidates (every item's primary file, in the store's list order)
// are read from the catalogue once and then kept: the import service adds
// the items it inserts and marks the list stale when anyone else changes
// the store, so an import neither reads the whole item list nor waits for
// the catalogue behind background writes.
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

    // The heads of a stored file, from the cache while its size, time and
    // inode are unchanged.
    [[nodiscard]] std::optional<FileHeads> heads(const QString &path);

    // The first of `candidates` (in order) whose file holds `incoming`.
    // `byteEqual`: the stored file must also be just as long (kinds that
    // never grow by appended sections).
    [[nodiscard]] std::optional<QUuid> findHolder(const std::vector<Candidate> &candidates, const QString &incoming,
                                                  bool byteEqual);

    // The primary file of every item not in the Bin, in the store's list
    // order, read from the catalogue without the rest of each item.
    [[nodiscard]] static std::vector<Candidate> primaryFiles(db::Database &db);

    // The kept candidates, read again through `catalog` first when stale.
    // Throws the catalogue's DatabaseError (the list stays stale).
    [[nodiscard]] std::vector<Candidate> candidates(db::DatabaseQueue &catalog);
    // The next candidates() reads the catalogue again.
    void markStale();
    // Appends an item just inserted; nothing when the list is stale (the
    // next read finds it).
    void add(Candidate candidate);

    // Whether `stored` begins with every byte of `incoming`.
    [[nodiscard]] static bool beginsWithFile(const QString &stored, const QString &incoming);

private:
    std::mutex m_mutex;
    QHash<QString, FileHeads> m_heads;
    std::mutex m_candidatesMutex;
    std::vector<Candidate> m_candidates;
    // Stale while the two differ: a mark that arrives during a read is kept.
    quint64 m_staleGeneration = 1;
    quint64 m_readGeneration = 0;
};

} // namespace vesk

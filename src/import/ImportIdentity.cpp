/*
 * Finds the stored file that begins with every byte of an incoming file, by narrowing the choice
 * with sizes and hashes of file starts before comparing contents. Two lookups share the same
 * helpers: one walks a candidate list the caller passes in and caches heads by path, the other
 * keeps its own list from the catalogue, indexed by head hash. Each has its own mutex and its own
 * state. In both, a file's stamp is checked before its cached heads are used, and a match counts
 * once the bytes themselves have been compared. The kept list is refilled when its two generation
 * counters differ, and positions in it serve as keys throughout, so list and index must change
 * together.
 */
#include "import/ImportIdentity.h"

#include "library/catalog/CatalogRecords.h"
#include "library/model/Attachment.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace vesk {

namespace {

// Block size of the full comparison, 1 MiB, which bounds the memory used however large the files
// are.
constexpr qint64 kIdentityBlock = 1 << 20;

// What a stat call tells about a file without opening it. The inode is included so that a file
// replaced by another of equal size and time still counts as changed.
struct FileStamp
{
    qint64 size = -1;
    qint64 modified = 0;
    quint64 inode = 0;
};

// Follows symbolic links, so a link to a regular file gets its target's stamp. Directories,
// devices and failed calls give none.
std::optional<FileStamp> stampOf(const QByteArray &nativePath)
{
    struct stat status {};
    if (::stat(nativePath.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Seconds and nanoseconds are folded into one number, so 5 s and 20 ns become 5000000020, and
    // two writes within one second can still differ.
    return FileStamp{qint64(status.st_size), qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
                     quint64(status.st_ino)};
}

bool sameStamp(const FileHeads &heads, const FileStamp &stamp)
{
    return heads.size == stamp.size && heads.modified == stamp.modified && heads.inode == stamp.inode;
}

// Whether a stored file with heads `stored` at `path` holds `incoming`.
bool holds(const FileHeads &stored, const QString &path, const FileHeads &wanted, const QString &incoming,
           bool byteEqual)
{
    // The tests that need no reading come first. With `byteEqual`, equal sizes plus the prefix
    // match below amount to identical contents.
    if (!stored.mayHold(wanted) || (byteEqual && stored.size != wanted.size))
        return false;
    return ImportIdentityCache::beginsWithFile(path, incoming);
}

// Reads `heads` of the file again when its stamp no longer matches (none
// for a file that is gone or unreadable); whether they changed.
bool readHeadsIfMoved(std::optional<FileHeads> &heads, const QByteArray &nativePath, const QString &path)
{
    // A file that cannot be stat'ed always ends with no heads and a result of true, even if it had
    // none before, so callers must accept a repeated removal.
    const std::optional<FileStamp> stamp = stampOf(nativePath);
    if (stamp && heads && sameStamp(*heads, *stamp))
        return false;
    heads = stamp ? FileHeads::read(path) : std::nullopt;
    return true;
}

// The longest head the incoming file covers; none for a file shorter than
// the first, which every longer stored file may hold.
std::optional<std::size_t> coveredHead(const FileHeads &incoming)
{
    // Walks from the longest head down. An incoming file of 5,000 bytes gives index 1 (4,096), one
    // of exactly 256 gives index 0, and one of 100 gives none.
    for (std::size_t i = FileHeads::kLengths.size(); i-- > 0;)
        if (incoming.size >= FileHeads::kLengths[i])
            return i;
    return std::nullopt;
}

} // namespace

std::optional<FileHeads> FileHeads::read(const QString &path)
{
    // The stamp is taken before the contents. If the file is written to in between, the heads
    // carry the older stamp and the next check reads them again.
    const std::optional<FileStamp> stamp = stampOf(QFile::encodeName(path));
    if (!stamp)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(kLengths.back());
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    FileHeads heads;
    heads.size = stamp->size;
    heads.modified = stamp->modified;
    heads.inode = stamp->inode;
    // A file of 300 bytes gets head 0 from its first 256 bytes and head 1 from all 300, then
    // stops, because 300 does not pass 4,096. The last entry stays empty.
    for (std::size_t i = 0; i < kLengths.size(); ++i) {
        // A head past the end of a shorter file is never compared: no
        // incoming file it could hold reaches that length.
        if (i > 0 && head.size() <= kLengths[i - 1])
            break;
        heads.heads[i] = QString::fromLatin1(
            QCryptographicHash::hash(head.left(kLengths[i]), QCryptographicHash::Sha256).toHex());
    }
    return heads;
}

bool FileHeads::mayHold(const FileHeads &incoming) const
{
    if (size < incoming.size)
        return false;
    // A file shorter than the first head is compared by reading.
    const std::optional<std::size_t> head = coveredHead(incoming);
    // Both files reach the compared length here: the incoming one by the choice of head, the
    // stored one because it is at least as long. The two hashes therefore cover the same number of
    // bytes.
    return !head || heads[*head] == incoming.heads[*head];
}

std::optional<QUuid> ImportIdentityCache::findHolder(const std::vector<Candidate> &candidates, const QString &incoming,
                                                     bool byteEqual)
{
    // The incoming file is read afresh: it is not ours and may change.
    const std::optional<FileHeads> wanted = FileHeads::read(incoming);
    if (!wanted || wanted->size <= 0)
        return std::nullopt; // an empty file holds nothing to recognise
    // Held through the file reads below, so concurrent calls take turns and a candidate's heads
    // are not read twice at once.
    std::lock_guard lock(m_mutex);
    for (const Candidate &candidate : candidates) {
        // Works on a copy of the cached heads, and writes back to the table when they were read
        // again.
        const auto cached = m_heads.constFind(candidate.path);
        std::optional<FileHeads> heads = cached != m_heads.constEnd() ? std::optional(*cached) : std::nullopt;
        if (readHeadsIfMoved(heads, QFile::encodeName(candidate.path), candidate.path)) {
            // A file that vanished loses its entry, so old heads cannot match if another file
            // later appears at that path.
            if (heads)
                m_heads.insert(candidate.path, *heads);
            else
                m_heads.remove(candidate.path);
        }
        if (heads && holds(*heads, candidate.path, *wanted, incoming, byteEqual))
            return candidate.itemId;
    }
    return std::nullopt;
}

std::vector<ImportIdentityCache::Candidate> ImportIdentityCache::primaryFiles(db::Database &db)
{
    // The same order as the store's item list; the attachment rows alone,
    // not the whole items.
    std::vector<std::pair<QString, QString>> items; // id, storage key
    db.forEachRow(QStringLiteral("SELECT id, storage_key FROM items WHERE deleted_at IS NULL"), {},
                  [&](const db::RowReader &row) { items.emplace_back(row.text(0), row.text(1)); });
    // Maps an item id to its chosen attachment. Rows of items in the Bin land here too but are
    // never looked up, since the loop below goes by the item list.
    QHash<QString, AttachmentRecord> primaryByItem;
    primaryByItem.reserve(qsizetype(items.size()));
    for (AttachmentRecord &row : db.fetchAll<AttachmentRecord>(QStringLiteral("SELECT * FROM attachments"))) {
        const auto found = primaryByItem.find(row.itemId);
        if (found == primaryByItem.end())
            primaryByItem.insert(row.itemId, std::move(row)); // the first stands in when none is primary
        else if (row.isPrimary && !found->isPrimary)
            *found = std::move(row);
    }
    std::vector<Candidate> candidates;
    candidates.reserve(items.size());
    for (const auto &[id, storageKey] : items) {
        const auto found = primaryByItem.constFind(id);
        if (found == primaryByItem.constEnd())
            continue;
        // Items without an attachment row or without a file path are left out, so the result may
        // be shorter than the item list.
        if (const std::optional<QString> path = Attachment::fromRecord(*found, storageKey).filePath())
            candidates.push_back(Candidate{QUuid::fromString(id), *path});
    }
    return candidates;
}

std::optional<QUuid> ImportIdentityCache::findKeptHolder(db::DatabaseQueue &catalog, const QString &incoming,
                                                         bool byteEqual)
{
    // Read before either lock is taken, so a slow incoming file does not hold up other imports.
    const std::optional<FileHeads> wanted = FileHeads::read(incoming);
    if (!wanted || wanted->size <= 0)
        return std::nullopt;
    // Zero stands for "no read needed"; the stale counter starts at 1, so it is free for that.
    quint64 generation = 0;
    {
        std::lock_guard lock(m_keptMutex);
        if (m_readGeneration != m_staleGeneration)
            generation = m_staleGeneration;
    }
    if (generation != 0) {
        // A snapshot: the whole list is read without holding the catalogue
        // (and its writers, and the main thread) up.
        std::vector<Candidate> read = catalog.snapshotRead([](db::Database &db) { return primaryFiles(db); });
        std::lock_guard lock(m_keptMutex);
        replaceKept(std::move(read));
        // Records the generation seen before the read, not the current one. If generation 1 was
        // being read and a mark raised the counter to 2, this stores 1, the two still differ, and
        // the next check reads again. When the read throws, this is not reached.
        m_readGeneration = generation;
    }
    std::lock_guard lock(m_keptMutex);
    return keptHolder(*wanted, incoming, byteEqual);
}

// Needs `m_keptMutex` held. List, head index, pending refreshes and sweep position all refer to
// positions in `m_kept`, so they are reset together.
void ImportIdentityCache::replaceKept(std::vector<Candidate> read)
{
    // Heads already read stay with their files; every stamp is checked at
    // the next check.
    QHash<QString, FileHeads> known;
    for (Kept &entry : m_kept)
        if (entry.heads)
            known.insert(entry.candidate.path, std::move(*entry.heads));
    m_kept.clear();
    m_kept.reserve(read.size());
    for (auto &index : m_byHead)
        index.clear();
    m_toRefresh.clear();
    for (Candidate &candidate : read) {
        // Encoded before the candidate is moved into the list, which empties its path.
        QByteArray native = QFile::encodeName(candidate.path);
        const auto found = known.constFind(candidate.path);
        m_kept.push_back(Kept{std::move(candidate), std::move(native),
                              found != known.constEnd() ? std::optional<FileHeads>(*found) : std::nullopt});
        indexHeads(m_kept.size() - 1);
        m_toRefresh.push_back(m_kept.size() - 1);
    }
    m_sweep = 0;
}

// Changes an entry in place and never resizes `m_kept`, so positions held by callers stay valid.
void ImportIdentityCache::refresh(std::size_t index)
{
    Kept &entry = m_kept[index];
    std::optional<FileHeads> heads = entry.heads;
    if (!readHeadsIfMoved(heads, entry.nativePath, entry.candidate.path))
        return;
    // Must come before the new heads are stored, because the old hashes are what locate the entry
    // in the index.
    unindexHeads(index);
    entry.heads = std::move(heads);
    indexHeads(index);
}

void ImportIdentityCache::indexHeads(std::size_t index)
{
    const std::optional<FileHeads> &heads = m_kept[index].heads;
    if (!heads)
        return;
    for (std::size_t level = 0; level < heads->heads.size(); ++level) {
        if (heads->heads[level].isEmpty())
            continue;
        std::vector<std::size_t> &holders = m_byHead[level][heads->heads[level]];
        // Keeps positions ascending, so the first match found is also the first in list order:
        // adding 5 to {2, 7} gives {2, 5, 7}.
        holders.insert(std::lower_bound(holders.begin(), holders.end(), index), index);
    }
}

void ImportIdentityCache::unindexHeads(std::size_t index)
{
    const std::optional<FileHeads> &heads = m_kept[index].heads;
    if (!heads)
        return;
    for (std::size_t level = 0; level < heads->heads.size(); ++level) {
        const auto found = m_byHead[level].find(heads->heads[level]);
        if (found == m_byHead[level].end())
            continue;
        std::vector<std::size_t> &holders = *found;
        const auto at = std::lower_bound(holders.begin(), holders.end(), index);
        if (at != holders.end() && *at == index)
            holders.erase(at);
        // Drops emptied lists, so hashes of files that changed or vanished do not pile up.
        if (holders.empty())
            m_byHead[level].erase(found);
    }
}

std::optional<QUuid> ImportIdentityCache::keptHolder(const FileHeads &wanted, const QString &incoming, bool byteEqual)
{
    // Pending files go first: a newly added one has no heads yet and would be missing from the
    // index. The exchange leaves the pending list empty for later additions.
    for (const std::size_t index : std::exchange(m_toRefresh, {}))
        refresh(index);
    // With 40 files, successive checks cover positions 0 to 15, 16 to 31, then 32 to 39 and 0 to
    // 7. An empty list skips the loop, so the remainder is never taken by zero.
    for (std::size_t turn = 0; turn < std::min(kSweep, m_kept.size()); ++turn)
        refresh(m_sweep++ % m_kept.size());

    // Refreshes the entry just before using it, so the answer rests on the file's current stamp.
    // Heads that changed are tested afresh by `holds`.
    auto holderAt = [&](std::size_t index) -> bool {
        refresh(index);
        const Kept &entry = m_kept[index];
        return entry.heads && holds(*entry.heads, entry.candidate.path, wanted, incoming, byteEqual);
    };
    const std::optional<std::size_t> level = coveredHead(wanted);
    if (!level) {
        // Shorter than any head: every file at least this long may hold it.
        for (std::size_t index = 0; index < m_kept.size(); ++index)
            if (holderAt(index))
                return m_kept[index].candidate.itemId;
        return std::nullopt;
    }
    // A copy: a refresh may move an entry out of the list being walked.
    const std::vector<std::size_t> matching = m_byHead[*level].value(wanted.heads[*level]);
    for (const std::size_t index : matching)
        if (holderAt(index))
            return m_kept[index].candidate.itemId;
    return std::nullopt;
}

void ImportIdentityCache::markStale()
{
    std::lock_guard lock(m_keptMutex);
    // A counter rather than a flag, so that a mark made during a catalogue read is not wiped out
    // when that read finishes.
    ++m_staleGeneration;
}

void ImportIdentityCache::add(Candidate candidate)
{
    std::lock_guard lock(m_keptMutex);
    if (m_readGeneration != m_staleGeneration)
        return;
    QByteArray native = QFile::encodeName(candidate.path);
    // Stored without heads, so adding an item does no file reading under the lock; the pending
    // entry below gets them read and indexed.
    m_kept.push_back(Kept{std::move(candidate), std::move(native), std::nullopt});
    m_toRefresh.push_back(m_kept.size() - 1);
}

// Reads both files in step and stops at the first difference. An empty incoming file would count
// as held, which is why both lookups turn it away beforehand.
bool ImportIdentityCache::beginsWithFile(const QString &stored, const QString &incoming)
{
    QFile storedFile(stored);
    QFile incomingFile(incoming);
    if (!storedFile.open(QIODevice::ReadOnly) || !incomingFile.open(QIODevice::ReadOnly))
        return false;
    if (storedFile.size() < incomingFile.size())
        return false;
    while (true) {
        const QByteArray wanted = incomingFile.read(kIdentityBlock);
        // An empty block means the end of the file or a failed read, and the error state tells
        // them apart, so a failure midway is not taken for a match.
        if (wanted.isEmpty())
            return incomingFile.error() == QFileDevice::NoError;
        if (storedFile.read(wanted.size()) != wanted)
            return false;
    }
}

} // namespace vesk

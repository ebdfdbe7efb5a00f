#include "import/ImportIdentity.h"

#include "library/catalog/CatalogRecords.h"
#include "library/model/Attachment.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>

namespace vesk {

namespace {

constexpr qint64 kIdentityBlock = 1 << 20;

struct FileStamp
{
    qint64 size = -1;
    qint64 modified = 0;
    quint64 inode = 0;
};

std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat status {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileStamp{qint64(status.st_size), qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
                     quint64(status.st_ino)};
}

} // namespace

std::optional<FileHeads> FileHeads::read(const QString &path)
{
    const std::optional<FileStamp> stamp = stampOf(path);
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
    // The longest head the incoming file covers completely; a file shorter
    // than the first head is compared by reading.
    for (std::size_t i = kLengths.size(); i-- > 0;) {
        if (incoming.size >= kLengths[i])
            return heads[i] == incoming.heads[i];
    }
    return true;
}

std::optional<FileHeads> ImportIdentityCache::heads(const QString &path)
{
    const std::optional<FileStamp> stamp = stampOf(path);
    if (!stamp)
        return std::nullopt;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_heads.constFind(path);
        if (found != m_heads.constEnd() && found->size == stamp->size && found->modified == stamp->modified
            && found->inode == stamp->inode)
            return *found;
    }
    std::optional<FileHeads> read = FileHeads::read(path);
    std::lock_guard lock(m_mutex);
    if (read)
        m_heads.insert(path, *read);
    else
        m_heads.remove(path);
    return read;
}

std::optional<QUuid> ImportIdentityCache::findHolder(const std::vector<Candidate> &candidates, const QString &incoming,
                                                     bool byteEqual)
{
    // The incoming file is read afresh: it is not ours and may change.
    const std::optional<FileHeads> wanted = FileHeads::read(incoming);
    if (!wanted || wanted->size <= 0)
        return std::nullopt; // an empty file holds nothing to recognise
    for (const Candidate &candidate : candidates) {
        const std::optional<FileHeads> stored = heads(candidate.path);
        if (!stored || !stored->mayHold(*wanted))
            continue;
        if (byteEqual && stored->size != wanted->size)
            continue;
        if (beginsWithFile(candidate.path, incoming))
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
        if (const std::optional<QString> path = Attachment::fromRecord(*found, storageKey).filePath())
            candidates.push_back(Candidate{QUuid::fromString(id), *path});
    }
    return candidates;
}

std::vector<ImportIdentityCache::Candidate> ImportIdentityCache::candidates(db::DatabaseQueue &catalog)
{
    quint64 generation = 0;
    {
        std::lock_guard lock(m_candidatesMutex);
        if (m_readGeneration == m_staleGeneration)
            return m_candidates;
        generation = m_staleGeneration;
    }
    std::vector<Candidate> read = catalog.read([](db::Database &db) { return primaryFiles(db); });
    std::lock_guard lock(m_candidatesMutex);
    m_candidates = read;
    m_readGeneration = generation;
    return read;
}

void ImportIdentityCache::markStale()
{
    std::lock_guard lock(m_candidatesMutex);
    ++m_staleGeneration;
}

void ImportIdentityCache::add(Candidate candidate)
{
    std::lock_guard lock(m_candidatesMutex);
    if (m_readGeneration == m_staleGeneration)
        m_candidates.push_back(std::move(candidate));
}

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
        if (wanted.isEmpty())
            return incomingFile.error() == QFileDevice::NoError;
        if (storedFile.read(wanted.size()) != wanted)
            return false;
    }
}

} // namespace vesk

#pragma once

// Reads a Zotero data folder's "zotero.sqlite" without changing it: nine
// fixed queries into plain records, the indexes and orderings the import
// works from, and where a stored attachment path points.
//
// The file is opened read-only through the SQLite C API (never through our
// own database layer, which would migrate and write). Opening also reads
// the schema, waiting up to the busy timeout on a lock, so a running Zotero
// (which holds its database locked) or a file that is no database fails
// there, with SQLite's message, instead of every query quietly giving
// nothing. Nothing is created beside the file.
//
// One reader per import run, used by one thread at a time (the run's
// worker); it takes no locks of its own. Every call blocks on the disk.

#include "library/model/CSLItem.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct sqlite3;

namespace vesk::zotero {

struct ZoteroItem
{
    qint64 itemID = 0;
    QString key;
    QString typeName;
    bool operator==(const ZoteroItem &) const = default;
};

struct ZoteroField
{
    qint64 itemID = 0;
    QString fieldName;
    QString value;
    bool operator==(const ZoteroField &) const = default;
};

struct ZoteroCreator
{
    qint64 itemID = 0;
    QString creatorType;
    QString firstName;
    QString lastName;
    qint64 orderIndex = 0;
    bool operator==(const ZoteroCreator &) const = default;
};

struct ZoteroCollection
{
    qint64 collectionID = 0;
    QString key;
    QString name;
    std::optional<qint64> parentCollectionID;
    bool operator==(const ZoteroCollection &) const = default;
};

struct ZoteroCollectionItem
{
    qint64 collectionID = 0;
    qint64 itemID = 0;
    bool operator==(const ZoteroCollectionItem &) const = default;
};

struct ZoteroTag
{
    qint64 tagID = 0;
    QString name;
    bool operator==(const ZoteroTag &) const = default;
};

struct ZoteroItemTag
{
    qint64 itemID = 0;
    qint64 tagID = 0;
    bool operator==(const ZoteroItemTag &) const = default;
};

struct ZoteroAttachment
{
    qint64 itemID = 0;
    std::optional<qint64> parentItemID;
    QString key;
    std::optional<QString> path;
    std::optional<QString> contentType;
    bool operator==(const ZoteroAttachment &) const = default;
};

struct ZoteroNote
{
    qint64 itemID = 0;
    qint64 parentItemID = 0;
    QString note; // HTML
    QString key;
    bool operator==(const ZoteroNote &) const = default;
};

// Everything one run reads, in the order of the nine queries.
struct ZoteroLibrary
{
    QList<ZoteroItem> items;
    QList<ZoteroField> fields;
    QList<ZoteroCreator> creators;
    QList<ZoteroCollection> collections;
    QList<ZoteroCollectionItem> collectionItems;
    QList<ZoteroTag> tags;
    QList<ZoteroItemTag> itemTags;
    QList<ZoteroAttachment> attachments;
    QList<ZoteroNote> notes;
    // "Failed to read Zotero database: <message>" for each query that
    // stopped on an error after it had started (a lock taken meanwhile, a
    // damaged page); a statement that cannot be prepared is only logged.
    QStringList readErrors;
};

class ZoteroSQLiteReader final
{
public:
    // The texts of the nine statements, in the order the import runs them.
    static const QString kReadItems;
    static const QString kReadFields;
    static const QString kReadCreators;
    static const QString kReadCollections;
    static const QString kReadCollectionItems;
    static const QString kReadTags;
    static const QString kReadItemTags;
    static const QString kReadAttachments;
    static const QString kReadNotes;

    static constexpr int kDefaultBusyTimeoutMs = 5000;

    enum class OpenFailure {
        cannotOpen, // sqlite3_open_v2 refused (a missing file is never created)
        cannotRead, // opened, but the schema could not be read: locked past
                    // the busy timeout, not a database, damaged
    };
    // Opens `path` read-only and reads its schema. None, with the kind of
    // failure and SQLite's message, when either fails. Blocks.
    [[nodiscard]] static std::unique_ptr<ZoteroSQLiteReader> open(const QString &path, OpenFailure *failure = nullptr,
                                                                  QString *error = nullptr,
                                                                  int busyTimeoutMs = kDefaultBusyTimeoutMs);
    ~ZoteroSQLiteReader();
    ZoteroSQLiteReader(const ZoteroSQLiteReader &) = delete;
    ZoteroSQLiteReader &operator=(const ZoteroSQLiteReader &) = delete;

    // Each prepares its statement once and returns the rows read; a
    // statement that cannot be prepared logs "SQL prepare failed: " (category
    // "zotero") and gives an empty list. A step that fails ends the list
    // there and records the failure (lastReadError()).
    [[nodiscard]] QList<ZoteroItem> readItems();
    [[nodiscard]] QList<ZoteroField> readFields();
    [[nodiscard]] QList<ZoteroCreator> readCreators();
    [[nodiscard]] QList<ZoteroCollection> readCollections();
    [[nodiscard]] QList<ZoteroCollectionItem> readCollectionItems();
    [[nodiscard]] QList<ZoteroTag> readTags();
    [[nodiscard]] QList<ZoteroItemTag> readItemTags();
    [[nodiscard]] QList<ZoteroAttachment> readAttachments();
    [[nodiscard]] QList<ZoteroNote> readNotes();
    // The nine reads in order.
    [[nodiscard]] ZoteroLibrary readAll();

    // SQLite's message for the last step that failed; empty when none did.
    [[nodiscard]] const QString &lastReadError() const { return m_lastReadError; }
    // Closes the connection; later reads give empty lists. Called again,
    // does nothing.
    void close();

private:
    explicit ZoteroSQLiteReader(sqlite3 *db) : m_db(db) {}
    template <class Record, class Fill>
    QList<Record> read(const QString &sql, Fill fill);

    sqlite3 *m_db = nullptr;
    QString m_lastReadError;
};

// --- Where an attachment's file is -----------------------------------------
// "storage:<name>" names a file inside storage/<key>/ (links resolved, it
// must stay inside that folder), "/..." an absolute path as it stands, any
// other text a path inside the data folder (it must stay inside). None for
// no path, a key that is not one folder name, or a path leading out.
[[nodiscard]] std::optional<QString> attachmentFileURL(const ZoteroAttachment &attachment, const QString &dataDirectory);

// A CSL date as "YYYY-MM-DDT00:00:00Z" (missing month and day are 1), else
// its raw text; none without a date.
[[nodiscard]] std::optional<QString> isoDateString(const std::optional<CSLDate> &date);

// --- Indexes (each keeps the list's order within a group) -----------------
[[nodiscard]] QHash<qint64, QList<ZoteroField>> fieldsByItem(const QList<ZoteroField> &fields);
[[nodiscard]] QHash<qint64, QList<ZoteroCreator>> creatorsByItem(const QList<ZoteroCreator> &creators);
[[nodiscard]] QHash<qint64, QList<ZoteroAttachment>> attachmentsByParent(const QList<ZoteroAttachment> &attachments);
[[nodiscard]] QHash<qint64, QList<ZoteroNote>> notesByParent(const QList<ZoteroNote> &notes);
[[nodiscard]] QHash<qint64, QList<ZoteroItemTag>> tagsByItem(const QList<ZoteroItemTag> &itemTags);
[[nodiscard]] QHash<qint64, QList<ZoteroCollectionItem>> itemsByCollection(const QList<ZoteroCollectionItem> &links);
// One name per tag id: the first one read.
[[nodiscard]] QHash<qint64, QString> tagNamesByID(const QList<ZoteroTag> &tags);

// --- Orderings ----------------------------------------------------------
// Parents before children, level by level in reading order; collections
// whose parent is not in the list or that lie on a cycle come last.
[[nodiscard]] QList<ZoteroCollection> orderCollectionsParentsFirst(const QList<ZoteroCollection> &collections);
// "application/pdf" first, each group in its order.
[[nodiscard]] QList<ZoteroAttachment> orderAttachmentsPDFFirst(const QList<ZoteroAttachment> &attachments);

} // namespace vesk::zotero

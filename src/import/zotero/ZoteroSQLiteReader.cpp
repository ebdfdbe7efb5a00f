/*
 * Opens a Zotero database read-only, copies its tables into plain record lists and offers free
 * functions that index, order and resolve those records. A caller gets a reader from open(), which
 * hands one out after a trial query has succeeded, then calls readAll() for the whole library.
 * Every list goes through the read() template, which turns rows into records and leaves a stepping
 * error in m_lastReadError; readAll() collects that field after each list, so a failed table costs
 * its own rows and not the rest. The functions after the reader work on the finished lists and
 * need no open database, though the path functions do consult the file system.
 */
#include "import/zotero/ZoteroSQLiteReader.h"

#include "library/support/LogCategory.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

namespace vesk::zotero {

// Multi-line statements keep Zotero-independent spacing of their own: four
// spaces before each line, six before "AND", lines joined by a line feed.
const QString ZoteroSQLiteReader::kReadItems = QStringLiteral(
    "    SELECT i.itemID, i.key, it.typeName\n"
    "    FROM items i\n"
    "    JOIN itemTypes it ON i.itemTypeID = it.itemTypeID\n"
    "    WHERE it.typeName NOT IN ('attachment', 'note', 'annotation')\n"
    "      AND i.itemID NOT IN (SELECT itemID FROM deletedItems)");
// Has no filter on deletedItems, so values of trashed items come back too; they stay unused as
// long as lookups start from the ids that kReadItems returned.
const QString ZoteroSQLiteReader::kReadFields = QStringLiteral(
    "    SELECT id.itemID, f.fieldName, idv.value\n"
    "    FROM itemData id\n"
    "    JOIN fields f ON id.fieldID = f.fieldID\n"
    "    JOIN itemDataValues idv ON id.valueID = idv.valueID");
// The ORDER BY carries the author order: creatorsByItem() appends in row order, so each item's
// list keeps its orderIndex sequence without another sort.
const QString ZoteroSQLiteReader::kReadCreators = QStringLiteral(
    "    SELECT ic.itemID, ct.creatorType, c.firstName, c.lastName, ic.orderIndex\n"
    "    FROM itemCreators ic\n"
    "    JOIN creators c ON ic.creatorID = c.creatorID\n"
    "    JOIN creatorTypes ct ON ic.creatorTypeID = ct.creatorTypeID\n"
    "    ORDER BY ic.itemID, ic.orderIndex");
// A live subcollection of a trashed collection is still returned, with a parent id that no row
// here has. orderCollectionsParentsFirst() copes with such ids.
const QString ZoteroSQLiteReader::kReadCollections = QStringLiteral(
    "    SELECT c.collectionID, c.key, c.collectionName, c.parentCollectionID\n"
    "    FROM collections c\n"
    "    WHERE c.collectionID NOT IN (SELECT collectionID FROM deletedCollections)");
// Links are read unfiltered and may name collections or items that the other statements left out,
// so both ids have to be looked up before use.
const QString ZoteroSQLiteReader::kReadCollectionItems = QStringLiteral("SELECT collectionID, itemID FROM collectionItems");
const QString ZoteroSQLiteReader::kReadTags = QStringLiteral("SELECT tagID, name FROM tags");
const QString ZoteroSQLiteReader::kReadItemTags = QStringLiteral("SELECT itemID, tagID FROM itemTags");
// A NULL contentType fails the IN test, so such rows are left out, as are attachments that have no
// parent item.
const QString ZoteroSQLiteReader::kReadAttachments = QStringLiteral(
    "    SELECT ia.itemID, ia.parentItemID, i.key, ia.path, ia.contentType\n"
    "    FROM itemAttachments ia\n"
    "    JOIN items i ON ia.itemID = i.itemID\n"
    "    WHERE ia.contentType IN ('application/pdf', 'text/html', 'application/xhtml+xml')\n"
    "      AND ia.parentItemID IS NOT NULL\n"
    "      AND i.itemID NOT IN (SELECT itemID FROM deletedItems)");
// The test for a parent is what lets readNotes() read parentItemID as a plain integer; without it
// a standalone note would appear to belong to item 0.
const QString ZoteroSQLiteReader::kReadNotes = QStringLiteral(
    "    SELECT in2.itemID, in2.parentItemID, in2.note, i.key\n"
    "    FROM itemNotes in2\n"
    "    JOIN items i ON in2.itemID = i.itemID\n"
    "    WHERE in2.parentItemID IS NOT NULL\n"
    "      AND i.itemID NOT IN (SELECT itemID FROM deletedItems)");

namespace {

// SQL NULL gives a null QString, which callers that don't need the difference can treat as empty.
QString columnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    if (!text)
        return QString();
    // The byte count is asked for after sqlite3_column_text, which may convert the value to UTF-8
    // first; the count then fits the converted text. Passing it also keeps text after an embedded
    // NUL.
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

// Keeps NULL apart from an empty string. The type is checked before the value is fetched, because
// SQLite leaves the reported type undefined after a conversion.
std::optional<QString> optionalText(sqlite3_stmt *statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return columnText(statement, column);
}

// Without the NULL check a missing id would read as 0 and look like a real one.
std::optional<qint64> optionalInteger(sqlite3_stmt *statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return qint64(sqlite3_column_int64(statement, column));
}

// For columns where NULL isn't expected: SQLite returns 0 for it.
qint64 integer(sqlite3_stmt *statement, int column)
{
    return qint64(sqlite3_column_int64(statement, column));
}

// Describes the latest failed call on the connection, so it must be read before another call on
// the same handle replaces the text. The result is a copy and outlives the handle.
QString message(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

} // namespace

// Returns a reader that owns the connection, or null with the two optional outputs filled in.
// cannotOpen means SQLite refused the file at once, cannotRead that the first real query failed.
std::unique_ptr<ZoteroSQLiteReader> ZoteroSQLiteReader::open(const QString &path, OpenFailure *failureKind,
                                                             QString *error, int busyTimeoutMs)
{
    sqlite3 *db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    const int opened = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (opened != SQLITE_OK) {
        if (failureKind)
            *failureKind = OpenFailure::cannotOpen;
        // SQLite leaves the handle null when it couldn't allocate one; the text then comes from
        // the result code.
        if (error)
            *error = db ? message(db) : QString::fromUtf8(sqlite3_errstr(opened));
        // A failed open usually still yields a handle that has to be released; closing null does
        // nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // Set before the probe, so that the probe already waits for a lock to clear instead of failing
    // at once.
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // SQLite opens lazily: reading the schema is what meets a lock or a file
    // that is no database.
    sqlite3_stmt *probe = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master", -1, &probe, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(probe);
    // COUNT(*) yields one row even for a database without tables, so an empty schema passes here
    // and any other code is a failure.
    const bool ok = rc == SQLITE_ROW;
    // Copied before the finalize and close below, after which the connection can no longer be
    // asked.
    const QString failure = ok ? QString() : message(db);
    sqlite3_finalize(probe);
    if (!ok) {
        if (failureKind)
            *failureKind = OpenFailure::cannotRead;
        if (error)
            *error = failure;
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<ZoteroSQLiteReader>(new ZoteroSQLiteReader(db));
}

ZoteroSQLiteReader::~ZoteroSQLiteReader()
{
    close();
}

void ZoteroSQLiteReader::close()
{
    if (m_db)
        sqlite3_close(m_db);
    // Clearing the handle makes a second close(), including the destructor's, do nothing, and
    // makes later reads return empty lists.
    m_db = nullptr;
}

// Runs one statement and lets `fill` build a record from each row. The statement pointer is valid
// only during that call, so `fill` must copy what it needs, as the column helpers do.
template <class Record, class Fill>
QList<Record> ZoteroSQLiteReader::read(const QString &sql, Fill fill)
{
    QList<Record> out;
    if (!m_db)
        return out;
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    // A statement that doesn't compile, for instance because a table is missing, gives an empty
    // list and a log line. m_lastReadError stays untouched, so readAll() adds no entry for it.
    if (sqlite3_prepare_v2(m_db, text.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        logError(LogCategory::zotero, QStringLiteral("SQL prepare failed: ") + message(m_db) + QStringLiteral(" — ")
                                          + sql.left(80));
        sqlite3_finalize(statement);
        return out;
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        out.append(fill(statement));
    // A loop that ends on anything but SQLITE_DONE was cut short. The rows read so far are still
    // returned, and the error is kept for the caller to collect.
    if (rc != SQLITE_DONE)
        m_lastReadError = message(m_db);
    sqlite3_finalize(statement);
    return out;
}

QList<ZoteroItem> ZoteroSQLiteReader::readItems()
{
    return read<ZoteroItem>(kReadItems, [](sqlite3_stmt *s) {
        // Column numbers follow the SELECT list and the braces follow the record's field order, so
        // a change to the statement or the struct must be matched here. The same holds for the
        // other read methods.
        return ZoteroItem{integer(s, 0), columnText(s, 1), columnText(s, 2)};
    });
}

QList<ZoteroField> ZoteroSQLiteReader::readFields()
{
    return read<ZoteroField>(kReadFields, [](sqlite3_stmt *s) {
        return ZoteroField{integer(s, 0), columnText(s, 1), columnText(s, 2)};
    });
}

QList<ZoteroCreator> ZoteroSQLiteReader::readCreators()
{
    return read<ZoteroCreator>(kReadCreators, [](sqlite3_stmt *s) {
        return ZoteroCreator{integer(s, 0), columnText(s, 1), columnText(s, 2), columnText(s, 3), integer(s, 4)};
    });
}

QList<ZoteroCollection> ZoteroSQLiteReader::readCollections()
{
    return read<ZoteroCollection>(kReadCollections, [](sqlite3_stmt *s) {
        // A NULL parent stays none, which marks a top-level collection.
        return ZoteroCollection{integer(s, 0), columnText(s, 1), columnText(s, 2), optionalInteger(s, 3)};
    });
}

QList<ZoteroCollectionItem> ZoteroSQLiteReader::readCollectionItems()
{
    return read<ZoteroCollectionItem>(kReadCollectionItems,
                                      [](sqlite3_stmt *s) { return ZoteroCollectionItem{integer(s, 0), integer(s, 1)}; });
}

QList<ZoteroTag> ZoteroSQLiteReader::readTags()
{
    return read<ZoteroTag>(kReadTags, [](sqlite3_stmt *s) { return ZoteroTag{integer(s, 0), columnText(s, 1)}; });
}

QList<ZoteroItemTag> ZoteroSQLiteReader::readItemTags()
{
    return read<ZoteroItemTag>(kReadItemTags, [](sqlite3_stmt *s) { return ZoteroItemTag{integer(s, 0), integer(s, 1)}; });
}

QList<ZoteroAttachment> ZoteroSQLiteReader::readAttachments()
{
    return read<ZoteroAttachment>(kReadAttachments, [](sqlite3_stmt *s) {
        // Path and content type keep NULL apart from empty text; attachmentFileURL() relies on
        // this to recognise an attachment without a path.
        return ZoteroAttachment{integer(s, 0), optionalInteger(s, 1), columnText(s, 2), optionalText(s, 3),
                                optionalText(s, 4)};
    });
}

QList<ZoteroNote> ZoteroSQLiteReader::readNotes()
{
    return read<ZoteroNote>(kReadNotes, [](sqlite3_stmt *s) {
        return ZoteroNote{integer(s, 0), integer(s, 1), columnText(s, 2), columnText(s, 3)};
    });
}

ZoteroLibrary ZoteroSQLiteReader::readAll()
{
    ZoteroLibrary library;
    // Called after each read. Clearing the field keeps one table's error from being reported again
    // for the tables that follow.
    const auto note = [&] {
        if (!m_lastReadError.isEmpty())
            library.readErrors.append(QStringLiteral("Failed to read Zotero database: ") + m_lastReadError);
        m_lastReadError.clear();
    };
    library.items = readItems();
    note();
    library.fields = readFields();
    note();
    library.creators = readCreators();
    note();
    library.collections = readCollections();
    note();
    library.collectionItems = readCollectionItems();
    note();
    library.tags = readTags();
    note();
    library.itemTags = readItemTags();
    note();
    library.attachments = readAttachments();
    note();
    library.notes = readNotes();
    note();
    return library;
}

// --- Paths --------------------------------------------------------------------

namespace {

// Whether `path` (canonical) lies inside `folder` (canonical).
bool isInside(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // The added slash makes the match end at a folder boundary: "/z/storage/AB" does not contain
    // "/z/storage/ABC/x.pdf". The folder itself doesn't count as inside.
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// The canonical form of a path that must resolve inside `root`; the
// unresolved candidate when nothing is there yet (the caller then finds
// nothing), none when it leads out.
std::optional<QString> resolvedInside(const QString &candidate, const QString &root)
{
    // canonicalFilePath() resolves links and ".." and returns an empty string when the target
    // doesn't exist.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonical = QFileInfo(candidate).canonicalFilePath();
    if (canonical.isEmpty()) {
        // Nothing there (or a dangling link): judge the cleaned text.
        const QString cleaned = QDir::cleanPath(candidate);
        const QString cleanRoot = QDir::cleanPath(root);
        // A dangling link is refused, since its target can't be checked. For other missing files,
        // cleaning has already folded "..", so "/z/a/../b" is judged as "/z/b" and falls outside
        // "/z/a".
        if (QFileInfo(cleaned).isSymLink() || !isInside(cleaned, cleanRoot))
            return std::nullopt;
        return cleaned;
    }
    // Both sides are canonical here, so a root that is itself reached through a link still
    // matches, while a link inside it that points elsewhere doesn't.
    if (canonicalRoot.isEmpty() || !isInside(canonical, canonicalRoot))
        return std::nullopt;
    return canonical;
}

// Rejects names that would add or climb path levels when joined to the storage folder.
bool isOneFolderName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'))
           && !name.contains(QChar(0));
}

} // namespace

// Handles three path forms: "storage:" names a file in the attachment's own folder, a leading
// slash an absolute path, and anything else a path relative to the data folder. A returned path
// doesn't promise that the file exists.
std::optional<QString> attachmentFileURL(const ZoteroAttachment &attachment, const QString &dataDirectory)
{
    if (!attachment.path)
        return std::nullopt;
    const QString &path = *attachment.path;
    if (path.contains(QChar(0)))
        return std::nullopt;
    const QString data = QDir::cleanPath(dataDirectory);
    if (path.startsWith(QLatin1String("storage:"))) {
        if (!isOneFolderName(attachment.key))
            return std::nullopt;
        const QString folder = data + QStringLiteral("/storage/") + attachment.key;
        // 8 is the length of "storage:". With key "ABCD" and path "storage:paper.pdf", the
        // candidate is "<data>/storage/ABCD/paper.pdf", and it must stay within "ABCD", not merely
        // within the data folder.
        const QString rest = path.mid(8);
        if (rest.isEmpty())
            return std::nullopt;
        return resolvedInside(folder + QLatin1Char('/') + rest, folder);
    }
    // Returned unchanged: an absolute path may lie outside the data folder, so the containment
    // check isn't applied to it.
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return resolvedInside(data + QLatin1Char('/') + path, data);
}

// Uses the first date only, so a range gives its start. Missing parts become 1: {2021, 5} turns
// into "2021-05-01T00:00:00Z".
std::optional<QString> isoDateString(const std::optional<CSLDate> &date)
{
    if (!date)
        return std::nullopt;
    if (date->dateParts && !date->dateParts->isEmpty() && !date->dateParts->first().isEmpty()) {
        const QList<qint64> &parts = date->dateParts->first();
        const qint64 year = parts[0];
        const qint64 month = parts.size() > 1 ? parts[1] : 1;
        const qint64 day = parts.size() > 2 ? parts[2] : 1;
        return QString::asprintf("%04lld-%02lld-%02lldT00:00:00Z", static_cast<long long>(year),
                                 static_cast<long long>(month), static_cast<long long>(day));
    }
    // Without usable parts the raw text is passed on as it is, so the result isn't necessarily in
    // ISO form.
    return date->raw;
}

// --- Indexes ------------------------------------------------------------------

namespace {

// Records under one key keep their input order, and duplicates are kept.
template <class Record, class Key>
QHash<qint64, QList<Record>> groupBy(const QList<Record> &records, Key key)
{
    QHash<qint64, QList<Record>> out;
    for (const Record &record : records)
        out[key(record)].append(record);
    return out;
}

} // namespace

QHash<qint64, QList<ZoteroField>> fieldsByItem(const QList<ZoteroField> &fields)
{
    return groupBy(fields, [](const ZoteroField &f) { return f.itemID; });
}

QHash<qint64, QList<ZoteroCreator>> creatorsByItem(const QList<ZoteroCreator> &creators)
{
    return groupBy(creators, [](const ZoteroCreator &c) { return c.itemID; });
}

// Skips records without a parent, which have no key to be filed under.
QHash<qint64, QList<ZoteroAttachment>> attachmentsByParent(const QList<ZoteroAttachment> &attachments)
{
    QHash<qint64, QList<ZoteroAttachment>> out;
    for (const ZoteroAttachment &a : attachments) {
        if (a.parentItemID)
            out[*a.parentItemID].append(a);
    }
    return out;
}

QHash<qint64, QList<ZoteroNote>> notesByParent(const QList<ZoteroNote> &notes)
{
    return groupBy(notes, [](const ZoteroNote &n) { return n.parentItemID; });
}

QHash<qint64, QList<ZoteroItemTag>> tagsByItem(const QList<ZoteroItemTag> &itemTags)
{
    return groupBy(itemTags, [](const ZoteroItemTag &t) { return t.itemID; });
}

QHash<qint64, QList<ZoteroCollectionItem>> itemsByCollection(const QList<ZoteroCollectionItem> &links)
{
    return groupBy(links, [](const ZoteroCollectionItem &l) { return l.collectionID; });
}

QHash<qint64, QString> tagNamesByID(const QList<ZoteroTag> &tags)
{
    QHash<qint64, QString> out;
    for (const ZoteroTag &tag : tags) {
        // The first name wins if an id occurs twice.
        if (!out.contains(tag.tagID))
            out.insert(tag.tagID, tag.name);
    }
    return out;
}

// --- Orderings ----------------------------------------------------------------

QList<ZoteroCollection> orderCollectionsParentsFirst(const QList<ZoteroCollection> &collections)
{
    QList<ZoteroCollection> result;
    QSet<qint64> placed;
    QList<ZoteroCollection> remaining = collections;
    // Each pass moves the collections whose parent is already placed. For 1 (parent 2), 2 (no
    // parent) and 3 (parent 9, absent), the passes place 2, then 1, and 3 is left over.
    while (!remaining.isEmpty()) {
        QList<ZoteroCollection> ready;
        for (const ZoteroCollection &c : remaining) {
            if (!c.parentCollectionID || placed.contains(*c.parentCollectionID))
                ready.append(c);
        }
        // What remains has an absent parent, forms a cycle or hangs below one of these. It is
        // appended in input order so that nothing is lost; without the break the loop would never
        // end.
        if (ready.isEmpty()) {
            result.append(remaining);
            break;
        }
        // Ids are marked after the scan, so a child always waits for a later pass than its parent,
        // and siblings keep their input order.
        for (const ZoteroCollection &c : ready) {
            result.append(c);
            placed.insert(c.collectionID);
        }
        QList<ZoteroCollection> rest;
        for (const ZoteroCollection &c : remaining) {
            if (!placed.contains(c.collectionID))
                rest.append(c);
        }
        remaining = std::move(rest);
    }
    return result;
}

// Order within each group is kept: html A, pdf B, html C, pdf D becomes B, D, A, C. A missing
// content type counts as not PDF.
QList<ZoteroAttachment> orderAttachmentsPDFFirst(const QList<ZoteroAttachment> &attachments)
{
    QList<ZoteroAttachment> pdfs;
    QList<ZoteroAttachment> others;
    for (const ZoteroAttachment &a : attachments)
        (a.contentType && *a.contentType == QLatin1String("application/pdf") ? pdfs : others).append(a);
    pdfs.append(others);
    return pdfs;
}

} // namespace vesk::zotero

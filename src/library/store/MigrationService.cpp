/*
 * Brings the documents of an older SQLite library into the current one. The first candidate path
 * that exists is opened read-only, its rows are turned into plain item values, and each item is
 * then imported on its own, so one failure does not stop the others. For each item the order
 * matters: the file is copied into a staged folder first, then the rows are inserted, and the
 * folder moves into place only after the commit. A preferences flag is checked before the work and
 * set after it. Errors end as log lines and a lower count, not as exceptions for the caller.
 */
#include "library/store/MigrationService.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/catalog/StagedItemFolder.h"
#include "library/store/LibraryStore.h"
#include "library/store/StoreSupport.h"
#include "library/support/LogCategory.h"
#include "library/support/Preferences.h"
#include "platform/core/AppIdentifier.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/core/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace vesk {

namespace {

// The order is the order of trial. The list is also the set of names allowed into the query text,
// because a table name cannot be bound as a parameter.
const QStringList kTables{QStringLiteral("ZPDFLIBRARYITEM"), QStringLiteral("PDFLibraryItem"),
                          QStringLiteral("ZPDFLIBRARY_ITEM")};

// Seconds since 1 January 2001 UTC, stored as a real number; any other
// storage class gives nothing.
std::optional<QDateTime> referenceDate(const QVariant &value)
{
    // A NULL, an integer or a text gives no date, and the caller chooses what that means. A real
    // 86400.5 becomes 86400500 ms after the epoch, which is 2 January 2001, 00:00:00.500 UTC.
    if (value.typeId() != QMetaType::Double)
        return std::nullopt;
    static const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch.addMSecs(qint64(value.toDouble() * 1000.0));
}

// NULL and a zero-length blob both become no value, so callers need to test only whether there is
// one.
std::optional<QByteArray> nonEmptyBlob(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    QByteArray bytes = value.toByteArray();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

// Tables are not combined: the first with items wins and the later ones are not read. A table that
// is missing and one that is empty look the same here, and both lead on to the next name.
QList<OldLibraryItem> OldSQLiteReader::readItems()
{
    for (const QString &table : kTables) {
        QList<OldLibraryItem> items = readTable(table);
        if (!items.isEmpty())
            return items;
    }
    return {};
}

QList<OldLibraryItem> OldSQLiteReader::readTable(const QString &table)
{
    // The name is appended to the SQL text below, so anything outside the fixed list is refused
    // before a query is built.
    if (!kTables.contains(table))
        return {};
    try {
        return m_db.read([&](db::Database &db) {
            // Taken once, so all rows without a usable date get the same dateAdded.
            const QDateTime readTime = QDateTime::currentDateTimeUtc();
            QList<OldLibraryItem> items;
            const auto rows = db.fetchAll(QStringLiteral("    SELECT Z_PK, ZFILEBOOKMARKDATA, ZFILENAME, ZFILEPATH,\n"
                                                         "           ZTITLE, ZAUTHOR, ZDATEADDED, ZDATELASTOPENED,\n"
                                                         "           ZPAGECOUNT, ZFILESIZE, ZCOVERIMAGEDATA\n"
                                                         "    FROM ")
                                          + table);
            // Values are read by position, counted from 0 in the SELECT above: 3 is ZFILEPATH and
            // 10 is ZCOVERIMAGEDATA. A column added or moved there shifts these numbers.
            for (const db::Row &row : rows) {
                OldLibraryItem item;
                // A new random id on each read, so a second import would not recognise documents
                // it had already added. Only the done flag prevents that.
                item.id = QUuid::createUuid();
                item.bookmarkData = nonEmptyBlob(row.value(1));
                if (!row.value(3).isNull())
                    item.filePath = row.value(3).toString();
                item.title = row.value(4).isNull() ? QStringLiteral("Untitled") : row.value(4).toString();
                item.author = row.value(5).isNull() ? QString() : row.value(5).toString();
                item.dateAdded = referenceDate(row.value(6)).value_or(readTime);
                item.lastOpenedAt = referenceDate(row.value(7));
                item.pageCount = qint32(row.value(8).toLongLong());
                item.fileSize = row.value(9).toLongLong();
                item.coverImageData = nonEmptyBlob(row.value(10));
                items.append(std::move(item));
            }
            return items;
        });
    } catch (const std::exception &) {
        // A table that does not exist ends here as well, which is normal while readItems tries the
        // names in turn.
        return {};
    }
}

// Holds the store by reference and the preferences by pointer, so both must outlive the service.
MigrationService::MigrationService(LibraryStore &store, Preferences *preferences)
    : m_store(store), m_preferences(preferences ? preferences : &Preferences::shared())
{
}

int MigrationService::migrateIfNeeded()
{
    if (m_preferences->boolValue(doneFlag, false))
        return 0;
    int migrated = 0;
    if (const auto path = findOldStore()) {
        logInfo(LogCategory::migration, QStringLiteral("Found old database at: ") + *path);
        migrated = migrateStore(*path);
    } else {
        logInfo(LogCategory::migration, QStringLiteral("No old Core Data database found — skipping migration"));
    }
    // Set once the attempt has ended, also when it migrated nothing. If the process stops before
    // this line, the next start tries again.
    m_preferences->setValue(doneFlag, true);
    return migrated;
}

QStringList MigrationService::candidatePaths()
{
    QStringList paths;
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With no data location the two paths would begin at the file system root, so they are left
    // out; the path under the home directory is always offered.
    if (!support.isEmpty()) {
        paths << support + QStringLiteral("/Vesklore/default.store");
        paths << support + QStringLiteral("/Vesklore/VeskloreLibrary.store");
    }
    paths << QDir::homePath() + QStringLiteral("/Library/Containers/") + BundleIdentifier
                 + QStringLiteral("/Data/Library/Application Support/Vesklore/default.store");
    return paths;
}

// Tests only that a path exists. Whether it is a readable database is found out later in
// migrateStore, which does not come back for the next candidate.
std::optional<QString> MigrationService::findOldStore()
{
    for (const QString &path : candidatePaths()) {
        if (QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

int MigrationService::migrateStore(const QString &path)
{
    // Declared outside the try block because the reader below keeps only a reference to the queue.
    std::unique_ptr<db::DatabaseQueue> store;
    QList<OldLibraryItem> items;
    try {
        db::Configuration configuration;
        configuration.readOnly = true;
        configuration.foreignKeysEnabled = false;
        store = std::make_unique<db::DatabaseQueue>(path, configuration);
        // Opening is lazy about the file's contents; a file that is not a
        // database fails here.
        (void)store->read([](db::Database &db) { return db.fetchScalar(QStringLiteral("SELECT count(*) FROM sqlite_master")); });
    } catch (const std::exception &) {
        logError(LogCategory::migration, QStringLiteral("Failed to open old database"));
        return 0;
    }
    items = OldSQLiteReader(*store).readItems();
    logInfo(LogCategory::migration, QStringLiteral("Found %1 items to migrate").arg(items.size()));
    int migrated = 0;
    // Items succeed or fail one by one. With three items and one missing file, the log says 2/3
    // and 2 is returned.
    for (const OldLibraryItem &item : items) {
        if (migrateItem(item))
            ++migrated;
    }
    logInfo(LogCategory::migration, QStringLiteral("Successfully migrated %1/%2 items").arg(migrated).arg(items.size()));
    return migrated;
}

bool MigrationService::migrateItem(const OldLibraryItem &item)
{
    // A bookmark is a platform file reference this system cannot resolve,
    // so the stored path is the only way to the file.
    std::optional<QString> source;
    // A directory or a path that leads nowhere is not accepted as a source.
    if (item.filePath && QFileInfo(*item.filePath).isFile())
        source = QFileInfo(*item.filePath).absoluteFilePath();
    if (!source) {
        logError(LogCategory::migration, QStringLiteral("Cannot resolve URL for: ") + item.title);
        return false;
    }
    if (!QFileInfo::exists(*source)) {
        logError(LogCategory::migration, QStringLiteral("File not found: ") + *source);
        return false;
    }
    const QString itemKey = CatalogDatabase::generateStorageKey();
    const QString attachmentKey = CatalogDatabase::generateStorageKey();
    // Staged until the rows are committed (see StagedItemFolder): a crash
    // mid-migration leaves no copy without its item.
    const std::unique_ptr<StagedItemFolder> staged = StagedItemFolder::create(itemKey);
    const QString attachmentFolder = staged ? staged->attachmentDirectory(attachmentKey) : QString();
    const QString fileName = QFileInfo(*source).fileName();
    const QString copy = attachmentFolder + QLatin1Char('/') + fileName;
    // The checks below build on each other: without a staged folder attachmentFolder is empty and
    // the copy path would lie at the root, so the copy is tried only after both earlier checks
    // have passed.
    QString failure;
    if (!staged)
        failure = QStringLiteral("could not create ") + StagedItemFolder::stagingPath(itemKey);
    else if (!QDir().mkpath(attachmentFolder))
        failure = QStringLiteral("could not create ") + attachmentFolder;
    else if (QFile sourceFile(*source); !sourceFile.copy(copy))
        failure = sourceFile.errorString();
    if (!failure.isEmpty()) {
        logError(LogCategory::migration, QStringLiteral("Failed to copy ") + item.title + QStringLiteral(": ") + failure);
        return false; // the staged folder goes with `staged`
    }
    // The cover is optional: if it cannot be written, the document is still migrated.
    if (item.coverImageData) {
        (void)files::writeFileAtomically(attachmentFolder + QStringLiteral("/cover.webp"), *item.coverImageData);
    }
    const QString now = CatalogDatabase::nowText();
    ItemRecord record;
    record.id = storesupport::idText(item.id);
    record.userId = QStringLiteral("local");
    record.storageKey = itemKey;
    record.title = item.title;
    record.author = item.author;
    if (item.lastOpenedAt)
        record.lastOpenedAt = CatalogDatabase::formatDate(*item.lastOpenedAt);
    record.syncStatus = QStringLiteral("local");
    // The creation time keeps the date from the old library, while updatedAt is the time of the
    // import.
    record.createdAt = CatalogDatabase::formatDate(item.dateAdded);
    record.updatedAt = now;
    record.processingStatus = QStringLiteral("none");
    AttachmentRecord attachment;
    attachment.id = CatalogDatabase::newIdText();
    attachment.itemId = record.id;
    attachment.storageKey = attachmentKey;
    attachment.fileName = fileName;
    attachment.contentType = QStringLiteral("pdf");
    attachment.linkMode = QStringLiteral("importedFile");
    // Size and page count are taken from the old row and not measured on the copied file.
    attachment.fileSize = item.fileSize;
    attachment.pageCount = item.pageCount;
    attachment.isPrimary = true;
    attachment.createdAt = now;
    attachment.updatedAt = now;
    // An insert that fails is not a migrated item; its copy goes too.
    bool committed = false;
    ItemInsertOptions options;
    // The lambda refers to `committed` and `staged` in this function. Setting the flag before the
    // move lets the code below tell a failed insert from a failure that came after the commit.
    options.afterCommit = [&] {
        committed = true;
        return staged->moveIntoPlace();
    };
    // Two kinds of failure end here. If nothing was committed, the staged copy is dropped with
    // `staged`; if the commit had happened, the folder is kept, because deleting it could leave
    // rows without their file.
    if (!m_store.insertItem(record, attachment, options)) {
        if (committed)
            staged->keepForNextStart(); // the rows may still exist
        return false;
    }
    return true;
}

} // namespace vesk

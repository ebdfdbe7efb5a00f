/*
 * Runs single reads and writes on the annotations table and turns database errors into log entries
 * and plain results. Each database operation hands one lambda to the catalogue's queue, inside a
 * try block that also covers errors thrown by the queue call itself. The SQL is kept in constants
 * with placeholders, and ids are bound as arguments. Key generation and sort indexes are forwarded
 * to the code that owns those rules.
 */
#include "viewer/annotations/AnnotationStore.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/support/LogCategory.h"
#include "viewer/annotations/AnnotationModel.h"

#include <exception>

namespace vesk {

namespace annotation_store_detail {

QString storeErrorText(const std::exception &error)
{
    // VeskError carries its own message for users. Other exceptions have just what(), whose bytes
    // are read as UTF-8.
    if (const auto *vesk = dynamic_cast<const VeskError *>(&error))
        return vesk->userMessage();
    return QString::fromUtf8(error.what());
}

void logStoreFailure(const char *prefix, const std::exception &error)
{
    logError(LogCategory::store, QLatin1String(prefix) + storeErrorText(error));
}

const QString kSelectAttachment = QStringLiteral(
    "SELECT * FROM annotations WHERE attachment_id = ? AND deleted_at IS NULL ORDER BY sort_index");
const QString kSelectAttachmentAll =
    QStringLiteral("SELECT * FROM annotations WHERE attachment_id = ? ORDER BY sort_index");
const QString kSelectId = QStringLiteral("SELECT * FROM annotations WHERE id = ?");
// The condition is the id alone, so deleting a row that is already deleted moves its deletion time
// forward.
const QString kSoftDelete = QStringLiteral("UPDATE annotations SET deleted_at = ?, updated_at = ? WHERE id = ?");

} // namespace annotation_store_detail
using namespace annotation_store_detail;

std::vector<AnnotationRecord> AnnotationStore::fetch(const QString &attachmentId, CatalogDatabase &database)
{
    try {
        // The lambda captures by reference, which works because the call blocks until the lambda
        // has run.
        return database.dbQueue().read(
            [&](db::Database &db) { return db.fetchAll<AnnotationRecord>(kSelectAttachment, {attachmentId}); });
    } catch (const std::exception &error) {
        logStoreFailure("AnnotationStore.fetch(attachmentId:) failed: ", error);
        // A failed read looks the same to the caller as an attachment without rows; the log entry
        // is what tells them apart.
        return {};
    }
}

std::vector<AnnotationRecord> AnnotationStore::fetchIncludingDeleted(const QString &attachmentId,
                                                                     CatalogDatabase &database)
{
    try {
        return database.dbQueue().read(
            [&](db::Database &db) { return db.fetchAll<AnnotationRecord>(kSelectAttachmentAll, {attachmentId}); });
    } catch (const std::exception &error) {
        logStoreFailure("AnnotationStore.fetchIncludingDeleted failed: ", error);
        return {};
    }
}

std::optional<AnnotationRecord> AnnotationStore::fetchById(const QString &id, CatalogDatabase &database)
{
    try {
        // The query does not filter on deleted_at, so a caller that wants live rows has to check
        // that column in the result.
        return database.dbQueue().read(
            [&](db::Database &db) { return db.fetchOne<AnnotationRecord>(kSelectId, {id}); });
    } catch (const std::exception &error) {
        logStoreFailure("AnnotationStore.fetch(id:) failed: ", error);
        return std::nullopt;
    }
}

bool AnnotationStore::upsert(const AnnotationRecord &record, CatalogDatabase &database)
{
    try {
        database.dbQueue().write([&](db::Database &db) { db.save(record); });
        return true;
    } catch (const std::exception &error) {
        logStoreFailure("AnnotationStore.upsert failed: ", error);
        return false;
    }
}

bool AnnotationStore::softDelete(const QString &id, CatalogDatabase &database)
{
    // Taken once, so deleted_at and updated_at hold exactly the same text.
    const QString now = CatalogDatabase::nowText();
    try {
        database.dbQueue().write([&](db::Database &db) { db.execute(kSoftDelete, {now, now, id}); });
        return true;
    } catch (const std::exception &error) {
        logStoreFailure("AnnotationStore.softDelete failed: ", error);
        return false;
    }
}

QString AnnotationStore::generateKey()
{
    return CatalogDatabase::generateStorageKey();
}

QString AnnotationStore::makeSortIndex(int pageIndex, const QRectF &bounds, double pageHeight)
{
    // Uses the shared rule, so rows built through this class sort together with those that call it
    // directly.
    return makeAnnotationSortIndex(pageIndex, bounds, pageHeight);
}

} // namespace vesk

/*
 * Stores chat conversations as rows of the conversations table and turns those rows into typed
 * values for callers. Item ids pass through one mapping before both insert and query, so the
 * library's own conversations are kept and found under NULL. Without a database, creation returns
 * none, listing returns an empty list, and updates and removals do nothing. Creation catches a
 * failed write and logs it; the other operations let exceptions reach the caller.
 */
#include "chat/ConversationService.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/support/LogCategory.h"

#include <QVariant>

namespace vesk {

namespace {

// The all-zero UUID counts as unreadable too, since QUuid::fromString returns it for malformed
// text.
std::optional<QUuid> parsedUuid(const QString &text)
{
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

QDateTime parsedDateOrNow(const QString &text)
{
    if (const std::optional<QDateTime> date = CatalogDatabase::parseDate(text))
        return *date;
    return QDateTime::currentDateTimeUtc();
}

} // namespace

// Never fails: an unreadable id is replaced by a fresh random one, an unreadable item id by none,
// and an unreadable date by the current time. Such replacements exist only in the result; the row
// keeps its text.
ConversationMeta ConversationMeta::fromRecord(const ConversationRecord &record)
{
    ConversationMeta meta;
    meta.id = parsedUuid(record.id).value_or(QUuid::createUuid());
    meta.title = record.title;
    meta.itemId = record.itemId ? parsedUuid(*record.itemId) : std::nullopt;
    meta.createdAt = parsedDateOrNow(record.createdAt);
    meta.lastMessageAt = parsedDateOrNow(record.updatedAt);
    meta.messageCount = record.messageCount;
    return meta;
}

// No item and libraryItemId both become none, so either argument to create or list means the same
// set of conversations.
std::optional<QString> ConversationService::storedItemId(const std::optional<QString> &itemId)
{
    if (!itemId || *itemId == libraryItemId)
        return std::nullopt;
    return itemId;
}

std::optional<ConversationMeta> ConversationService::create(const QUuid &sessionId, const QString &title,
                                                            const std::optional<QString> &itemId) const
{
    if (!database)
        return std::nullopt;
    // Taken once, so both dates of a new row are identical.
    const QString now = CatalogDatabase::nowText();
    ConversationRecord record;
    record.id = CatalogDatabase::uuidText(sessionId);
    record.userId = localUserId;
    record.itemId = storedItemId(itemId);
    record.title = title;
    record.messageCount = 0;
    record.createdAt = now;
    record.updatedAt = now;
    try {
        database->dbQueue().write([&](db::Database &db) { db.insert(record); });
    } catch (const std::exception &error) {
        logError(LogCategory::store, QStringLiteral("Create conversation failed: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
    return ConversationMeta::fromRecord(record);
}

std::vector<ConversationMeta> ConversationService::list(const std::optional<QString> &itemId) const
{
    if (!database)
        return {};
    const std::optional<QString> stored = storedItemId(itemId);
    // The later-inserted row first among rows of one instant.
    const std::vector<ConversationRecord> records = database->dbQueue().read([&](db::Database &db) {
        // Two statements are needed because in SQL "item_id = NULL" matches no row.
        if (stored)
            return db.fetchAll<ConversationRecord>(
                QStringLiteral("SELECT * FROM conversations WHERE item_id = ? ORDER BY updated_at DESC, rowid DESC"),
                {*stored});
        return db.fetchAll<ConversationRecord>(
            QStringLiteral("SELECT * FROM conversations WHERE item_id IS NULL ORDER BY updated_at DESC, rowid DESC"));
    });
    std::vector<ConversationMeta> metas;
    metas.reserve(records.size());
    for (const ConversationRecord &record : records)
        metas.push_back(ConversationMeta::fromRecord(record));
    return metas;
}

void ConversationService::update(const QUuid &sessionId, const QString &title, qint64 messageCount) const
{
    if (!database)
        return;
    database->dbQueue().write([&](db::Database &db) {
        // updated_at is set on each call, so even a mere title change moves the conversation to
        // the front of its list. An unknown id changes no row.
        db.execute(QStringLiteral("UPDATE conversations SET title = ?, message_count = ?, updated_at = ? WHERE id = ?"),
                   {title, messageCount, CatalogDatabase::nowText(), CatalogDatabase::uuidText(sessionId)});
    });
}

void ConversationService::remove(const QUuid &sessionId) const
{
    if (!database)
        return;
    database->dbQueue().write([&](db::Database &db) {
        // Ids are matched as text, so this must use the same uuidText form that create stored.
        db.execute(QStringLiteral("DELETE FROM conversations WHERE id = ?"), {CatalogDatabase::uuidText(sessionId)});
    });
}

} // namespace vesk

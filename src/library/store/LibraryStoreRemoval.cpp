// Renaming, trashing, restoring, removing and merging items.
//
// Files named from rows (storage keys) are only ever removed or moved
// through the catalogue's checked paths: an empty or malformed key touches
// nothing and is logged, so a crafted row can never make a recursive delete
// reach outside the storage folder.
//
// Merge: the database part is one transaction. Attachment folders move
// with their rows inside it (a name already taken under the kept item gets
// the attachment a fresh storage key), every move is recorded, and when the
// transaction fails the moves are undone in reverse order. The merged
// items' storage folders are removed only after the commit.

#include "library/store/LibraryStore.h"

#include "library/model/ModelValues.h"
#include "library/store/StoreSupport.h"
#include "library/support/LogCategory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace vesk {

using storesupport::idText;

namespace {

// Succeeds when nothing is left at the path, so a file or folder that was already gone counts as
// removed and a repeated removal reports no failure. A false result for a folder can still mean
// that part of its contents was deleted, because the recursive delete carries on past entries it
// cannot remove.
bool removePath(const QString &path, bool folder)
{
    if (folder) {
        QDir dir(path);
        return !dir.exists() || dir.removeRecursively();
    }
    return !QFileInfo::exists(path) || QFile::remove(path);
}

// Expects a query with one placeholder, for the item, and a result column called id. A value that
// does not parse as a UUID is skipped, so the file paths later built from this list come from real
// UUIDs and not from raw row text.
QList<QUuid> idsOf(db::Database &db, const QString &sql, const QString &itemId)
{
    QList<QUuid> ids;
    for (const db::Row &row : db.fetchAll(sql, {itemId})) {
        if (const auto id = model::parseUuid(row.text(QStringLiteral("id"))))
            ids.append(*id);
    }
    return ids;
}

} // namespace

// Takes only the id from the item passed in, so a stale copy of the item cannot write its other
// fields back. An id without a row updates nothing.
void LibraryStore::updateTitle(const LibraryItem &item, const QString &title)
{
    const QString now = CatalogDatabase::nowText();
    const QString id = idText(item.id);
    writeAndInvalidate(QStringLiteral("updateTitle"), [title, now, id](db::Database &db) {
        db.execute(QStringLiteral("UPDATE items SET title = ?, updated_at = ? WHERE id = ?"), {title, now, id});
    }, QStringLiteral("The new title “") + title + QStringLiteral("”"));
}

// The status is stored in its raw form. The caller's item is const and keeps its old status, so it
// has to be fetched again to show the new one.
void LibraryStore::updateProcessingStatus(const LibraryItem &item, ProcessingStatus status)
{
    const QString now = CatalogDatabase::nowText();
    const QString id = idText(item.id);
    const QString raw = toRawValue(status);
    writeAndInvalidate(QStringLiteral("updateProcessingStatus"), [raw, now, id](db::Database &db) {
        db.execute(QStringLiteral("UPDATE items SET processing_status = ?, updated_at = ? WHERE id = ?"), {raw, now, id});
    }, QStringLiteral("The processing state of “") + item.title + QStringLiteral("”"));
}

// Only sets deleted_at; rows and files stay where they are, which is what lets restoreItem undo
// this by clearing the one column. The time is taken once before the loop, so items trashed
// together carry the same deleted_at. Trashing an item again replaces its earlier time.
void LibraryStore::trashItems(const QList<LibraryItem> &items)
{
    const QString now = CatalogDatabase::nowText();
    QStringList ids;
    for (const LibraryItem &item : items)
        ids << idText(item.id);
    writeAndInvalidate(QStringLiteral("trashItems"), [ids, now](db::Database &db) {
        for (const QString &id : ids)
            db.execute(QStringLiteral("UPDATE items SET deleted_at = ?, updated_at = ? WHERE id = ?"), {now, now, id});
    }, QStringLiteral("Moving %1 item(s) to the Bin").arg(ids.size()));
}

void LibraryStore::restoreItem(const LibraryItem &item)
{
    const QString now = CatalogDatabase::nowText();
    const QString id = idText(item.id);
    writeAndInvalidate(QStringLiteral("restoreItem"), [now, id](db::Database &db) {
        db.execute(QStringLiteral("UPDATE items SET deleted_at = NULL, updated_at = ? WHERE id = ?"), {now, id});
    }, QStringLiteral("Restoring “") + item.title + QStringLiteral("”"));
}

// Does for a list what restoreItem does for one item, with one shared updated_at. Restoring an
// item that is not in the Bin leaves deleted_at NULL and changes only updated_at.
void LibraryStore::restoreItems(const QList<LibraryItem> &items)
{
    const QString now = CatalogDatabase::nowText();
    QStringList ids;
    for (const LibraryItem &item : items)
        ids << idText(item.id);
    writeAndInvalidate(QStringLiteral("restoreItems"), [ids, now](db::Database &db) {
        for (const QString &id : ids)
            db.execute(QStringLiteral("UPDATE items SET deleted_at = NULL, updated_at = ? WHERE id = ?"), {now, id});
    }, QStringLiteral("Restoring %1 item(s)").arg(ids.size()));
}

// Must be given ids that were read before the item's row was deleted, since they cannot be looked
// up afterwards. A path that cannot be removed is noted and the work goes on, so one locked file
// does not keep the rest on disk.
void LibraryStore::removeFilesOf(const QString &storageKey, const QList<QUuid> &noteIds,
                                 const QList<QUuid> &conversationIds)
{
    QStringList left;
    auto remove = [&left](const QString &path, bool folder) {
        if (!removePath(path, folder))
            left << path;
    };
    // Each note has two places on disk: its own file, and a folder named after its id that holds
    // its attachments. Conversations follow the same pattern below, and for both a missing path is
    // no error.
    for (const QUuid &id : noteIds) {
        remove(CatalogDatabase::noteFilePath(id), false);
        remove(CatalogDatabase::noteAttachmentsDirectory() + QLatin1Char('/') + idText(id), true);
    }
    for (const QUuid &id : conversationIds) {
        remove(CatalogDatabase::chatSessionPath(id), false);
        remove(CatalogDatabase::chatAttachmentsDirectory() + QLatin1Char('/') + idText(id), true);
    }
    // The key decides which folder is deleted recursively, so it is used only through the checked
    // path. The notes and conversations above do not depend on it and are removed even when the
    // key is rejected.
    if (const auto folder = CatalogDatabase::checkedStorageDirectory(storageKey)) {
        remove(*folder, true);
        // Runs whether or not the folder could be removed, so covers from a folder that is only
        // partly deleted are forgotten too.
        m_covers->forgetUnder(*folder);
    } else {
        logError(LogCategory::store, QStringLiteral("removeItem: storage key \"") + storageKey
                                         + QStringLiteral("\" is not a valid storage key; no folder removed"));
    }
    if (!left.isEmpty())
        logError(LogCategory::store, QStringLiteral("removeItem: could not remove ") + left.join(QStringLiteral(", ")));
}

// Starts the deletion and returns without waiting for it. Without a deletion callback nothing
// happens and indexEntriesDeleted is not emitted.
void LibraryStore::deleteIndexEntriesLater(const QString &itemId)
{
    if (!m_deleteIndexEntries)
        return;
    // The lambda captures nothing on purpose: its parameters are copied into the coroutine's frame
    // and live until it ends, while captures would belong to the temporary lambda object and be
    // gone after this statement. The returned task is dropped, and the coroutine runs on without
    // it.
    [](std::function<QCoro::Task<void>(QString)> remove, QPointer<LibraryStore> self, QString id) -> QCoro::Task<void> {
        QCoro::Task<void> deletion = remove(id);
        co_await std::move(deletion);
        // The store may be destroyed while the deletion is awaited. The QPointer is then null and
        // the signal is left out; the deletion itself does not need the store object here.
        if (self)
            emit self->indexEntriesDeleted(id);
    }(m_deleteIndexEntries, QPointer<LibraryStore>(this), itemId);
}

// Deletes the row first and the files second. If the database fails, the item is still whole on
// disk; in the other order a failed delete would leave a row whose files are gone.
void LibraryStore::removeItem(const LibraryItem &item)
{
    const QString id = idText(item.id);
    QList<QUuid> noteIds, conversationIds;
    // The ids have to be collected before the DELETE, and a failed read also ends the removal
    // here, since the files to delete would not be known.
    try {
        noteIds = m_database.dbQueue().read(
            [&](db::Database &db) { return idsOf(db, QStringLiteral("SELECT id FROM notes WHERE item_id = ?"), id); });
        conversationIds = m_database.dbQueue().read(
            [&](db::Database &db) { return idsOf(db, QStringLiteral("SELECT id FROM conversations WHERE item_id = ?"), id); });
        m_database.dbQueue().write(
            [&](db::Database &db) { db.execute(QStringLiteral("DELETE FROM items WHERE id = ?"), {id}); });
    } catch (const std::exception &error) {
        storesupport::logFailure(QStringLiteral("removeItem"), error);
        return;
    }
    removeFilesOf(item.storageKey, noteIds, conversationIds);
    deleteIndexEntriesLater(id);
    invalidateCaches();
}

// The list is read in full before the first removal, so deleting rows does not disturb the loop.
// removeItem handles its own database errors, so an item that fails stays in the Bin and the
// others are still removed.
void LibraryStore::emptyBin()
{
    QList<LibraryItem> trashed;
    try {
        trashed = m_database.dbQueue().read([this](db::Database &db) { return fetchTrashedItems(db); });
    } catch (const std::exception &error) {
        storesupport::logFailure(QStringLiteral("emptyBin"), error);
        return;
    }
    for (const LibraryItem &item : trashed)
        removeItem(item);
}

// Moves everything the other items own to the kept item, then deletes them. Errors are caught and
// logged here, so the caller gets no sign of a failed merge other than the unchanged library.
void LibraryStore::mergeItems(const LibraryItem &kept, const QList<LibraryItem> &items)
{
    const QString now = CatalogDatabase::nowText();
    const QString keptId = idText(kept.id);
    QList<LibraryItem> merged;
    // The kept item may be in the list, as when a whole selection is passed. It has to be left
    // out, or the loop below would end by deleting its row, and its folder would follow after the
    // commit.
    for (const LibraryItem &item : items) {
        if (item.id != kept.id)
            merged.append(item);
    }
    struct Move
    {
        QString from;
        QString to;
    };
    std::vector<Move> moves;
    // A move is recorded only once the rename has succeeded, so the undo list never names a move
    // that did not happen. Renames in this merge must go through here, or a rollback would leave
    // them in place.
    auto move = [&moves](const QString &from, const QString &to) {
        if (!QDir().rename(from, to))
            return false;
        moves.push_back({from, to});
        return true;
    };

    try {
        m_database.dbQueue().write([&](db::Database &db) {
            if (merged.isEmpty())
                return;
            // Without a valid destination no attachment can move, so this stops the whole merge.
            // An invalid key on a merged item, below, only leaves that item's files alone while
            // its rows still move.
            const auto keptFolder = CatalogDatabase::checkedStorageDirectory(kept.storageKey);
            if (!keptFolder)
                throw VeskError(QStringLiteral("The kept item's storage key is not a valid storage key."));
            const QString destination = *keptFolder + QStringLiteral("/attachments");
            for (const LibraryItem &item : merged) {
                const QString mergedId = idText(item.id);
                // 1. Attachments, each folder with its row.
                const auto source = CatalogDatabase::checkedStorageDirectory(item.storageKey);
                if (!source) {
                    logError(LogCategory::store, QStringLiteral("mergeItems: storage key \"") + item.storageKey
                                                     + QStringLiteral("\" is not a valid storage key; its files stay"));
                }
                const QString sourceAttachments = source ? *source + QStringLiteral("/attachments") : QString();
                if (source && QFileInfo(sourceAttachments).isDir()) {
                    if (!QDir().mkpath(destination))
                        throw VeskError(QStringLiteral("Could not create ") + destination);
                    // Has to run before the UPDATE that changes item_id further down; after it no
                    // attachment row would carry the merged id and no folder would be matched with
                    // its row.
                    for (const db::Row &row : db.fetchAll(
                             QStringLiteral("SELECT id, storage_key FROM attachments WHERE item_id = ?"), {mergedId})) {
                        const QString key = row.text(QStringLiteral("storage_key"));
                        // Skipping here concerns only the folder. The row is still handed to the
                        // kept item below, with its key unchanged, and the same holds when the
                        // folder does not exist.
                        if (!CatalogDatabase::isValidStorageKey(key))
                            continue;
                        const QString from = sourceAttachments + QLatin1Char('/') + key;
                        if (!QFileInfo::exists(from))
                            continue;
                        QString newKey = key;
                        // For example, if both items have an attachment folder named K, K is taken
                        // at the destination, so fresh keys are drawn until one, say M, is free.
                        // The folder moves to M and the row is updated to match. When K is free,
                        // newKey stays equal to key and no update is needed.
                        while (QFileInfo::exists(destination + QLatin1Char('/') + newKey))
                            newKey = CatalogDatabase::generateStorageKey();
                        if (!move(from, destination + QLatin1Char('/') + newKey))
                            throw VeskError(QStringLiteral("Could not move ") + from);
                        if (newKey != key)
                            db.execute(QStringLiteral("UPDATE attachments SET storage_key = ? WHERE id = ?"),
                                       {newKey, row.text(QStringLiteral("id"))});
                    }
                    // Anything else in the folder follows unless its name is taken.
                    const QStringList rest = QDir(sourceAttachments).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
                    // The listing is read after the attachment moves, so folders that already
                    // moved are not in it. Unlike those, an entry that cannot be renamed here does
                    // not stop the merge, but one that does move is recorded for undo as well.
                    for (const QString &name : rest) {
                        if (!QFileInfo::exists(destination + QLatin1Char('/') + name))
                            (void)move(sourceAttachments + QLatin1Char('/') + name, destination + QLatin1Char('/') + name);
                    }
                }
                // The primary mark is cleared so that the merged item's main attachment does not
                // become a second primary one beside the kept item's own.
                db.execute(QStringLiteral("UPDATE attachments SET item_id = ?, is_primary = 0, updated_at = ? WHERE item_id = ?"),
                           {keptId, now, mergedId});
                // 2. Memberships.
                for (const db::Row &row :
                     db.fetchAll(QStringLiteral("SELECT collection_id FROM collection_items WHERE item_id = ?"), {mergedId}))
                    db.execute(QStringLiteral("INSERT OR IGNORE INTO collection_items (item_id, collection_id, created_at) "
                                              "VALUES (?, ?, ?)"),
                               {keptId, row.value(QStringLiteral("collection_id")), now});
                // 3. Property values the kept item lacks.
                for (const db::Row &row : db.fetchAll(
                         QStringLiteral("SELECT property_id, option_id, text_value FROM item_property_values WHERE item_id = ?"),
                         {mergedId})) {
                    const QVariant propertyId = row.value(QStringLiteral("property_id"));
                    const QVariant optionId = row.value(QStringLiteral("option_id"));
                    const QVariant text = row.value(QStringLiteral("text_value"));
                    // In SQL a comparison with NULL is never true, so a row without an option has
                    // to be matched by its text instead. Say the kept item has option A of a
                    // property and the merged item has A and B: A counts 1 and is skipped, B
                    // counts 0 and is added, so the kept item ends with both.
                    const auto matching =
                        optionId.isNull()
                            ? db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM item_property_values WHERE item_id = ? "
                                                            "AND property_id = ? AND text_value = ?"),
                                             {keptId, propertyId, text})
                            : db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM item_property_values WHERE item_id = ? "
                                                            "AND property_id = ? AND option_id = ?"),
                                             {keptId, propertyId, optionId});
                    // The value is inserted as a copy with its own id, because the original row
                    // still exists under the merged item at this point. Later merged items are
                    // compared with these copies too, so a value they share is added once.
                    if (!matching || matching->toLongLong() == 0)
                        db.execute(QStringLiteral("INSERT INTO item_property_values (id, item_id, property_id, option_id, "
                                                  "text_value) VALUES (?, ?, ?, ?, ?)"),
                                   {CatalogDatabase::newIdText(), keptId, propertyId, optionId, text});
                }
                // 4. Notes, conversations, annotations and quiz cards (their
                // review history hangs off the cards and stays with them).
                for (const char *table : {"notes", "conversations", "annotations", "quiz_cards"})
                    db.execute(QStringLiteral("UPDATE %1 SET item_id = ?, updated_at = ? WHERE item_id = ?")
                                   .arg(QLatin1String(table)),
                               {keptId, now, mergedId});
                // 5. The reference record, when the kept item has none.
                const auto citations = db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM citations WHERE item_id = ?"), {keptId});
                // Counted again for each merged item. If the kept item has no record, the first
                // merged item that has one supplies it, and the later ones then find a count above
                // zero and leave theirs behind.
                if (!citations || citations->toLongLong() == 0)
                    db.execute(QStringLiteral("UPDATE citations SET item_id = ?, updated_at = ? WHERE item_id = ?"),
                               {keptId, now, mergedId});
                // 6. The merged item; what still refers to it cascades.
                db.execute(QStringLiteral("DELETE FROM items WHERE id = ?"), {mergedId});
            }
        });
    } catch (const std::exception &error) {
        // Newest first, so each rename finds the folders as its own move left them. The merged
        // items' folders still exist, as they are removed only after a commit. A move that cannot
        // be undone is logged and the rest are still tried.
        for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
            if (!QDir().rename(it->to, it->from))
                logError(LogCategory::store, QStringLiteral("mergeItems: could not move back ") + it->to);
        }
        storesupport::logFailure(QStringLiteral("mergeItems"), error);
        return;
    }
    // Reached only after the commit, when the rows no longer point into these folders. A folder
    // that cannot be removed is logged and does not undo the merge. Index entries are deleted even
    // for an item whose key is invalid, since they go by id.
    for (const LibraryItem &item : merged) {
        if (const auto folder = CatalogDatabase::checkedStorageDirectory(item.storageKey)) {
            if (!removePath(*folder, true))
                logError(LogCategory::store, QStringLiteral("mergeItems: could not remove ") + *folder);
            m_covers->forgetUnder(*folder);
        }
        deleteIndexEntriesLater(idText(item.id));
    }
    invalidateCaches();
}

} // namespace vesk

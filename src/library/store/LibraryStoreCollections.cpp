// Collection reads and operations of the library store.

#include "library/store/LibraryStore.h"

#include <QCoro/QCoroTimer>

#include "library/model/ModelValues.h"
#include "library/store/StoreSupport.h"
#include "library/support/LogCategory.h"
#include "platform/core/WorkerPool.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace vesk {

using storesupport::idText;

namespace {

QList<PDFCollection> childCollections(const QString &parentId, const QHash<QString, QList<const CollectionRecord *>> &byParent,
                                      QSet<QString> &onPath)
{
    QList<PDFCollection> children;
    const auto it = byParent.constFind(parentId);
    if (it == byParent.constEnd())
        return children;
    // A row that names one of its own ancestors as parent would make the
    // subtree endless; such a link is cut where it closes the loop.
    if (onPath.contains(parentId))
        return children;
    onPath.insert(parentId);
    for (const CollectionRecord *row : *it)
        children.append(PDFCollection::fromRecord(*row, childCollections(row->id, byParent, onPath)));
    onPath.remove(parentId);
    return children;
}

// The folder's importable files, depth first, by name within a folder,
// and every entry passed over with the reason. Links to files are followed
// (a folder of linked papers imports them); a link to a folder is not
// walked: inside the folder it would loop or repeat, outside it would leave
// the folder. Nothing when the folder itself cannot be listed.
struct FolderWalk
{
    QStringList files;
    QList<FolderImportSkip> skipped;
};

std::optional<FolderWalk> importableFiles(const QString &root)
{
    const QFileInfo rootInfo(root);
    if (!rootInfo.isDir() || !rootInfo.isReadable() || !rootInfo.isExecutable())
        return std::nullopt;
    const QString rootPath = rootInfo.canonicalFilePath();
    auto inside = [&rootPath](const QString &path) {
        return path == rootPath || path.startsWith(rootPath + QLatin1Char('/'));
    };
    FolderWalk out;
    auto skip = [&out](const QFileInfo &entry, const char *reason) {
        out.skipped.append(FolderImportSkip{entry.filePath(), QString::fromLatin1(reason)});
    };
    const std::function<void(const QString &)> walk = [&](const QString &folder) {
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (entry.fileName().startsWith(QLatin1Char('.'))) {
                skip(entry, "hidden");
                continue;
            }
            if (entry.isSymLink()) {
                const QString target = entry.canonicalFilePath();
                if (target.isEmpty() || !QFileInfo::exists(target)) {
                    skip(entry, "a link to nothing");
                    continue;
                }
                if (QFileInfo(target).isDir()) {
                    skip(entry, inside(target) ? "a link back into the folder" : "a link to a folder outside");
                    continue;
                }
            }
            if (entry.isDir()) {
                if (entry.isReadable() && entry.isExecutable())
                    walk(entry.filePath());
                else
                    skip(entry, "unreadable");
            } else if (!entry.isFile()) {
                skip(entry, "not a regular file");
            } else if (!LibraryStore::folderImportExtensions().contains(entry.suffix().toLower())) {
                skip(entry, "not a supported type");
            } else if (!entry.isReadable()) {
                skip(entry, "unreadable");
            } else {
                out.files << entry.filePath();
            }
        }
    };
    walk(rootInfo.absoluteFilePath());
    return out;
}

CollectionRecord newCollectionRecord(const QString &name, const QString &icon, qint64 sortOrder, bool smart,
                                     std::optional<QString> rules)
{
    CollectionRecord record;
    record.id = CatalogDatabase::newIdText();
    record.userId = QStringLiteral("local");
    record.name = name;
    record.icon = icon;
    record.sortOrder = sortOrder;
    record.isSmart = smart;
    record.isSystem = false;
    record.filterRules = std::move(rules);
    record.createdAt = CatalogDatabase::nowText();
    record.updatedAt = record.createdAt;
    return record;
}

std::optional<QString> rulesText(const FilterRuleSet &rules)
{
    const QByteArray json = rules.toJson();
    if (json.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(json);
}

} // namespace

const QSet<QString> &LibraryStore::folderImportExtensions()
{
    static const QSet<QString> extensions = [] {
        QSet<QString> set{QStringLiteral("pdf"), QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("md"),
                          QStringLiteral("markdown")};
        set.unite(FileImportService::audioExtensions());
        return set;
    }();
    return extensions;
}

QList<PDFCollection> LibraryStore::topLevelCollections()
{
    QList<PDFCollection> out;
    for (const PDFCollection &c : collections()) {
        if (!c.parentId && !c.isSystem)
            out.append(c);
    }
    return out;
}

QList<PDFCollection> LibraryStore::smartSystemCollections()
{
    QList<PDFCollection> out;
    for (const PDFCollection &c : collections()) {
        if (c.isSystem && c.isSmart)
            out.append(c);
    }
    return out;
}

QList<PDFCollection> LibraryStore::userCollections(Counts counts)
{
    QList<PDFCollection> out;
    for (const PDFCollection &c : collections(counts)) {
        if (!c.isSystem)
            out.append(c);
    }
    return out;
}

void LibraryStore::insertCollectionRecord(db::Database &db, const CollectionRecord &record)
{
    db.insert(record);
}

bool LibraryStore::insertNewCollection(const QString &operation, const CollectionRecord &record, bool mayKeep)
{
    // A new collection has no members, so no item in the list changes:
    // its row alone must not have the whole list read again (a folder
    // import into a large library would pay that on the main thread).
    // Runs inside the access (the watch is only touched there).
    auto body = [this, record](db::Database &db) {
        db::Database::KeyWatch *watch = m_itemWrites.get();
        const bool wholeBefore = watch && watch->wholeWritten;
        insertCollectionRecord(db, record);
        if (watch)
            watch->wholeWritten = wholeBefore;
    };
    if (mayKeep) {
        const QString what = (record.isSmart ? QStringLiteral("The smart collection “") : QStringLiteral("The collection “"))
                             + record.name + QStringLiteral("”");
        return writeAndInvalidate(operation, body, what);
    }
    // A batch's collection: its items join it from their own commits at
    // once, so it is written now (waiting for a lock like any batch write).
    try {
        m_database.dbQueue().write(body);
    } catch (const std::exception &error) {
        storesupport::logFailure(operation, error);
        return false;
    }
    invalidateCaches();
    return true;
}

void LibraryStore::addItem(const LibraryItem &item, const QUuid &collectionId)
{
    for (const PDFCollection &c : item.collections) {
        if (c.id == collectionId)
            return;
    }
    CollectionItemRecord record;
    record.itemId = idText(item.id);
    record.collectionId = idText(collectionId);
    record.createdAt = CatalogDatabase::nowText();
    writeAndInvalidate(QStringLiteral("addItem to collection"), [record](db::Database &db) { db.insert(record); },
                       QStringLiteral("Adding “") + item.title + QStringLiteral("” to a collection"));
}

QCoro::Task<int> LibraryStore::importFolder(QString folderPath, FileImportService &importer,
                                            std::function<void(int done, int total)> progress,
                                            std::function<bool()> cancelled)
{
    QCoro::Task<FolderImportSummary> importing =
        importFolderReporting(std::move(folderPath), importer, std::move(progress), std::move(cancelled));
    const FolderImportSummary summary = co_await importing;
    co_return summary.imported;
}

QCoro::Task<FolderImportSummary> LibraryStore::importFolderReporting(QString folderPath, FileImportService &importer,
                                                                     std::function<void(int done, int total)> progress,
                                                                     std::function<bool()> cancelled)
{
    FolderImportSummary summary;
    QPointer<LibraryStore> self(this);
    // The batch's writes reach the views spaced out, and all of them at its end.
    const BatchScope batch(this);
    const CollectionRecord record = newCollectionRecord(QDir(folderPath).dirName(), QStringLiteral("folder.fill"),
                                                        qint64(userCollections().size()), false, std::nullopt);
    const bool created = insertNewCollection(QStringLiteral("createCollection"), record);
    const QUuid collectionId = model::uuidOrRandom(record.id);
    // New items join with their rows, in one transaction. Without the
    // collection they are imported all the same, and the addItem below
    // reports each membership that could not be written.
    const std::optional<QUuid> joins = created ? std::optional<QUuid>(collectionId) : std::nullopt;

    // The walk reads the disk, so it runs on a worker; everything that
    // changes the store happens back here on the store's thread.
    // Named, not a temporary inside the co_await: GCC 12 mishandles
    // temporaries with destructors in a co_await expression.
    QFuture<std::optional<FolderWalk>> walk =
        QtConcurrent::run(workerPool(), [folderPath] { return importableFiles(folderPath); });
    const std::optional<FolderWalk> found = co_await walk;
    if (!self || !found)
        co_return summary;
    summary.skipped = found->skipped;
    const QStringList *files = &found->files;
    int &imported = summary.imported;
    int done = 0;
    const int total = int(files->size());
    if (progress)
        progress(0, total);
    for (const QString &file : *files) {
        // Back to the event loop before each file also for an importer
        // that works in place, so input, paints and the Cancel button are
        // served during a long batch. A file once begun is finished: each
        // import is one transaction with its files.
        QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await turn;
        if (!self)
            co_return summary;
        if (cancelled && cancelled())
            break;
        std::optional<LibraryItem> item;
        std::optional<QString> refusal;
        const bool audio = FileImportService::audioExtensions().contains(QFileInfo(file).suffix().toLower());
        if (audio) {
            QCoro::Task<std::optional<LibraryItem>> pending = importer.importAudio(file, joins);
            item = co_await std::move(pending);
        } else {
            // On the importer's worker: the main thread only hears of the
            // result, so a click or a key during the file is served at once.
            QCoro::Task<FileImportResult> pending = importer.importFileAsync(file, joins);
            FileImportResult result = co_await std::move(pending);
            item = std::move(result.item);
            refusal = std::move(result.refusal);
        }
        if (!self)
            co_return summary;
        if (progress)
            progress(++done, total);
        if (!item) {
            summary.skipped.append(FolderImportSkip{file, refusal.value_or(QStringLiteral("could not be imported"))});
            continue;
        }
        ++imported;
        self->addItem(*item, collectionId); // nothing to write when it joined with its rows
    }
    self->setSelectedCollectionId(collectionId);
    for (const FolderImportSkip &skipped : summary.skipped)
        logWarning(LogCategory::import, QStringLiteral("Skipped ") + skipped.path + QStringLiteral(": ") + skipped.reason);
    co_return summary;
}

std::optional<PDFCollection> LibraryStore::createCollection(const QString &name)
{
    return createCollection(name, QStringLiteral("folder.fill"));
}

std::optional<PDFCollection> LibraryStore::createCollection(const QString &name, const QString &icon,
                                                           const std::optional<QString> &source,
                                                           const std::optional<QString> &sourceKey)
{
    CollectionRecord record = newCollectionRecord(name, icon, qint64(userCollections().size()), false, std::nullopt);
    record.source = source;
    record.sourceKey = sourceKey;
    if (!insertNewCollection(QStringLiteral("createCollection"), record, true))
        return std::nullopt;
    return PDFCollection::fromRecord(record, {}, 0); // no members yet
}

std::optional<PDFCollection> LibraryStore::createSubcollection(const QString &name, const PDFCollection &parent)
{
    return createSubcollection(name, QStringLiteral("folder.fill"), parent, std::nullopt, std::nullopt);
}

std::optional<PDFCollection> LibraryStore::createSubcollection(const QString &name, const QString &icon,
                                                              const PDFCollection &parent,
                                                              const std::optional<QString> &source,
                                                              const std::optional<QString> &sourceKey)
{
    CollectionRecord record = newCollectionRecord(name, icon, qint64(parent.subcollections.size()), false, std::nullopt);
    record.parentId = idText(parent.id);
    record.source = source;
    record.sourceKey = sourceKey;
    if (!insertNewCollection(QStringLiteral("createSubcollection"), record, true))
        return std::nullopt;
    return PDFCollection::fromRecord(record, {}, 0);
}

PDFCollection LibraryStore::createSmartCollection(const QString &name, const QString &icon, const FilterRuleSet &rules)
{
    const CollectionRecord record =
        newCollectionRecord(name, icon, qint64(userCollections().size()), true, rulesText(rules));
    insertNewCollection(QStringLiteral("createSmartCollection"), record, true);
    return PDFCollection::fromRecord(record, {}, 0);
}

void LibraryStore::renameCollection(const PDFCollection &collection, const QString &name)
{
    const QString now = CatalogDatabase::nowText();
    const QString id = idText(collection.id);
    writeAndInvalidate(
        QStringLiteral("renameCollection"),
        [name, now, id](db::Database &db) {
            db.execute(QStringLiteral("UPDATE collections SET name = ?, updated_at = ? WHERE id = ?"), {name, now, id});
        },
        QStringLiteral("Renaming the collection “") + collection.name + QStringLiteral("”"));
}

void LibraryStore::updateSmartCollectionRules(const PDFCollection &collection, const FilterRuleSet &rules)
{
    const QString now = CatalogDatabase::nowText();
    const std::optional<QString> text = rulesText(rules);
    const QString id = idText(collection.id);
    writeAndInvalidate(
        QStringLiteral("updateSmartCollectionRules"),
        [text, now, id](db::Database &db) {
            db.execute(QStringLiteral("UPDATE collections SET filter_rules = ?, updated_at = ? WHERE id = ?"),
                       {text ? QVariant(*text) : QVariant(), now, id});
        },
        QStringLiteral("The rules of “") + collection.name + QStringLiteral("”"));
}

void LibraryStore::moveCollection(const PDFCollection &collection, const std::optional<PDFCollection> &newParent)
{
    const QString now = CatalogDatabase::nowText();
    const QString id = idText(collection.id);
    const std::optional<QString> parentId = newParent ? std::optional<QString>(idText(newParent->id)) : std::nullopt;
    writeAndInvalidate(QStringLiteral("moveCollection"), [now, id, parentId](db::Database &db) {
        if (parentId) {
            // Walk up from the new parent inside the same transaction: meeting
            // the collection itself means the move would close a loop.
            QString current = *parentId;
            QSet<QString> seen;
            while (!current.isEmpty() && !seen.contains(current)) {
                if (current == id)
                    throw VeskError(QStringLiteral("A collection cannot be moved into itself or one of its subcollections."));
                seen.insert(current);
                const auto parent = db.fetchScalar(QStringLiteral("SELECT parent_id FROM collections WHERE id = ?"), {current});
                current = parent ? parent->toString() : QString();
            }
        }
        db.execute(QStringLiteral("UPDATE collections SET parent_id = ?, updated_at = ? WHERE id = ?"),
                   {parentId ? QVariant(*parentId) : QVariant(), now, id});
    }, QStringLiteral("Moving the collection “") + collection.name + QStringLiteral("”"));
}

void LibraryStore::deleteCollection(const PDFCollection &collection)
{
    if (collection.isSystem)
        return;
    const QString id = idText(collection.id);
    const QUuid uuid = collection.id;
    writeAndInvalidate(
        QStringLiteral("deleteCollection"),
        [id](db::Database &db) { db.execute(QStringLiteral("DELETE FROM collections WHERE id = ?"), {id}); },
        QStringLiteral("Deleting the collection “") + collection.name + QStringLiteral("”"),
        [this, uuid] {
            if (m_selectedCollectionId && *m_selectedCollectionId == uuid)
                setSelectedCollectionId(PDFCollection::readingListId);
        });
}

QList<PDFCollection> LibraryStore::fetchCollections(db::Database &db)
{
    const auto rows = db.fetchAll<CollectionRecord>(QStringLiteral("SELECT * FROM collections ORDER BY sort_order ASC"));
    QHash<QString, QList<const CollectionRecord *>> byParent;
    for (const CollectionRecord &row : rows) {
        if (row.parentId)
            byParent[*row.parentId].append(&row);
    }
    QList<PDFCollection> list;
    list.reserve(qsizetype(rows.size()));
    for (const CollectionRecord &row : rows) {
        QSet<QString> onPath;
        list.append(PDFCollection::fromRecord(row, childCollections(row.id, byParent, onPath)));
    }
    return list;
}

QHash<QUuid, qint64> LibraryStore::fetchCollectionCounts(db::Database &db)
{
    QHash<QUuid, qint64> counts;
    for (const db::Row &row :
         db.fetchAll(QStringLiteral("SELECT collection_id, COUNT(*) as cnt FROM collection_items GROUP BY collection_id")))
        counts.insert(QUuid::fromString(row.text(QStringLiteral("collection_id"))), row.int64(QStringLiteral("cnt")));
    return counts;
}

} // namespace vesk

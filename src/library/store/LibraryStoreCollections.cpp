// Collection reads and operations of the library store.

#include "library/store/LibraryStore.h"

#include "library/store/StoreSupport.h"
#include "library/support/LogCategory.h"

namespace vesk {

using storesupport::idText;

namespace {

QList<PDFCollection> childCollections(const QString &parentId, const QHash<QString, QList<const CollectionRecord *>> &byParent,
                                      const QHash<QString, qint64> &counts, QSet<QString> &onPath)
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
        children.append(PDFCollection::fromRecord(*row, childCollections(row->id, byParent, counts, onPath),
                                                  counts.value(row->id, 0)));
    onPath.remove(parentId);
    return children;
}

} // namespace

QList<PDFCollection> LibraryStore::fetchCollections(db::Database &db)
{
    const auto rows = db.fetchAll<CollectionRecord>(QStringLiteral("SELECT * FROM collections ORDER BY sort_order ASC"));
    QHash<QString, qint64> counts;
    for (const db::Row &row :
         db.fetchAll(QStringLiteral("    SELECT collection_id, COUNT(*) as cnt FROM collection_items GROUP BY collection_id")))
        counts.insert(row.text(QStringLiteral("collection_id")), row.int64(QStringLiteral("cnt")));
    QHash<QString, QList<const CollectionRecord *>> byParent;
    for (const CollectionRecord &row : rows) {
        if (row.parentId)
            byParent[*row.parentId].append(&row);
    }
    QList<PDFCollection> list;
    list.reserve(qsizetype(rows.size()));
    for (const CollectionRecord &row : rows) {
        QSet<QString> onPath;
        list.append(PDFCollection::fromRecord(row, childCollections(row.id, byParent, counts, onPath), counts.value(row.id, 0)));
    }
    return list;
}

} // namespace vesk

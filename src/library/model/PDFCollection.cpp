/*
 * Builds a collection from its catalogue row and gives it equality and a hash. Ids go through the
 * model's parsers, which never fail, while the subcollections and the count are taken from the
 * caller as they are.
 */
#include "library/model/PDFCollection.h"

#include "library/catalog/CatalogRecords.h"
#include "library/model/ModelValues.h"

namespace vesk {

PDFCollection PDFCollection::fromRecord(const CollectionRecord &record, QList<PDFCollection> subcollections,
                                        std::optional<qint64> itemCount)
{
    PDFCollection collection;
    collection.id = model::uuidOrRandom(record.id);
    collection.name = record.name;
    collection.icon = record.icon;
    collection.sortOrder = record.sortOrder;
    // Not uuidOrRandom(): a random parent id would point to no collection, whereas none puts this
    // one at the top level.
    if (record.parentId)
        collection.parentId = model::parseUuid(*record.parentId);
    collection.isSmart = record.isSmart;
    collection.isSystem = record.isSystem;
    if (record.filterRules)
        collection.filterRules = FilterRuleSet::fromJson(record.filterRules->toUtf8());
    collection.source = record.source;
    collection.sourceKey = record.sourceKey;
    collection.subcollections = std::move(subcollections);
    collection.itemCount = itemCount;
    return collection;
}

bool operator==(const PDFCollection &a, const PDFCollection &b)
{
    return a.id == b.id && a.name == b.name && a.icon == b.icon && a.sortOrder == b.sortOrder
        && a.parentId == b.parentId && a.isSmart == b.isSmart && a.isSystem == b.isSystem
        && a.filterRules == b.filterRules && a.itemCount == b.itemCount;
}

// Equal collections have equal ids, so hashing the id alone agrees with ==; two states of one
// collection merely collide.
size_t qHash(const PDFCollection &collection, size_t seed) noexcept
{
    return qHash(collection.id, seed);
}

} // namespace vesk

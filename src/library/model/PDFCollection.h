#pragma once

// One collection of the library: a user folder, a smart collection chosen
// by rules, or a built-in system collection. Collections nest through
// `parentId`; `subcollections` and `itemCount` are filled by the library
// store when it builds the tree. `itemCount` is none in a list read without
// its counts (counting reads every membership, which grows with the
// library).
//
// Equality compares id, name, icon, sortOrder, parentId, isSmart, isSystem,
// filterRules and itemCount; source, sourceKey and subcollections take no
// part. The hash is that of the id alone.

#include "library/catalog/SystemIds.h"
#include "library/model/FilterRuleSet.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vesk {

struct CollectionRecord;

struct PDFCollection
{
    QUuid id;
    QString name;
    QString icon;
    qint64 sortOrder = 0;
    std::optional<QUuid> parentId;
    bool isSmart = false;
    bool isSystem = false;
    std::optional<FilterRuleSet> filterRules;
    std::optional<QString> source;
    std::optional<QString> sourceKey;
    QList<PDFCollection> subcollections;
    std::optional<qint64> itemCount;

    static inline const QUuid allItemsId = systemids::allItemsId;
    static inline const QUuid pdfsId = systemids::pdfsId;
    static inline const QUuid webId = systemids::webId;
    static inline const QUuid videosId = systemids::videosId;
    static inline const QUuid recentlyReadId = systemids::recentlyReadId;
    static inline const QUuid duplicatesId = systemids::duplicatesId;
    static inline const QUuid quizCardsId = systemids::quizCardsId;
    static inline const QUuid readingListId = systemids::readingListId;
    static inline const QUuid binId = systemids::binId;

    // Never fails: an id that does not parse becomes a fresh random UUID, a
    // parent id that does not parse makes a top-level collection, rules that
    // do not decode leave the collection without rules.
    [[nodiscard]] static PDFCollection fromRecord(const CollectionRecord &record,
                                                  QList<PDFCollection> subcollections = {},
                                                  std::optional<qint64> itemCount = std::nullopt);

    friend bool operator==(const PDFCollection &a, const PDFCollection &b);
};
[[nodiscard]] size_t qHash(const PDFCollection &collection, size_t seed = 0) noexcept;

} // namespace vesk

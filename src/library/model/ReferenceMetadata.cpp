/*
 * Wraps one CSL item: year and parsing are passed on to the CSL code, and the hash covers its type
 * and fields.
 */
#include "library/model/ReferenceMetadata.h"

#include "library/model/CSLItemJson.h"

namespace vesk {

std::optional<qint64> ReferenceMetadata::year() const
{
    return cslItem.year();
}

std::optional<ReferenceMetadata> ReferenceMetadata::fromCSLJSON(const QString &text)
{
    auto item = cslItemFromJsonText(text.toUtf8());
    if (!item)
        return std::nullopt;
    return ReferenceMetadata{std::move(*item)};
}

size_t qHash(const ReferenceMetadata &metadata, size_t seed) noexcept
{
    seed = qHash(metadata.cslItem.type, seed);
    // Each step seeds the next, so the result depends on the order of the walk.
    for (const auto &[key, value] : metadata.cslItem.fields)
        seed = qHashMulti(seed, int(key), value);
    return seed;
}

} // namespace vesk

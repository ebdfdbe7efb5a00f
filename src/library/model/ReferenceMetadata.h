#pragma once

// An item's bibliographic record: one CSL item, as stored in
// `citations.csl_json`. Equality is the CSL item's.

#include "library/model/CSLItem.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace vesk {

struct ReferenceMetadata
{
    CSLItem cslItem;

    // The first number of the issued date's first date part; nothing when
    // there is no issued date, no date parts or the first part is empty.
    [[nodiscard]] std::optional<qint64> year() const;

    // Nothing when the text is not one CSL-JSON object (the error is
    // dropped).
    [[nodiscard]] static std::optional<ReferenceMetadata> fromCSLJSON(const QString &text);

    friend bool operator==(const ReferenceMetadata &, const ReferenceMetadata &) = default;
};
// Over the type and the text variables: equal records hash alike.
[[nodiscard]] size_t qHash(const ReferenceMetadata &metadata, size_t seed = 0) noexcept;

} // namespace vesk

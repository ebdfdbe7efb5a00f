#pragma once

// The per-type layout of the reference editor: for each item type, the text
// fields with their row labels, the creator roles with their labels and the
// extra dates. Constant data; the lookup allocates nothing. The issued and
// accessed dates, the cite key and the extra text are placed by the editor
// itself and are not in these lists.

#include "library/model/CSLItemTypes.h"

#include <QLatin1String>

#include <span>

namespace vesk {

struct CSLFieldSpec
{
    QLatin1String key;   // raw value of a CSLFieldKey ("containerTitle")
    QLatin1String label; // row title
    bool isMultiline = false;
    friend bool operator==(const CSLFieldSpec &, const CSLFieldSpec &) = default;
};

struct CSLCreatorSpec
{
    QLatin1String role; // CSL name of a CSLCreatorRole ("collection-editor")
    QLatin1String label;
    friend bool operator==(const CSLCreatorSpec &, const CSLCreatorSpec &) = default;
};

struct CSLDateSpec
{
    QLatin1String key; // the CSLItem date member: "eventDate" or "submitted"
    QLatin1String label;
    friend bool operator==(const CSLDateSpec &, const CSLDateSpec &) = default;
};

struct EditorSpecs
{
    std::span<const CSLFieldSpec> fields;
    std::span<const CSLCreatorSpec> creators;
    std::span<const CSLDateSpec> dates;
};

// Never fails; the spans point into static tables.
[[nodiscard]] EditorSpecs editorSpecs(CSLItemType type);

} // namespace vesk

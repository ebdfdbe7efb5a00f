#pragma once

// The document outline as a tree of values, read once; the write side edits
// it through the document. An item without a label keeps an empty optional
// (absent), distinct from an empty label.

#include "platform/pdf/PDFTypes.h"

#include <QString>

#include <optional>
#include <vector>

namespace vesk::pdf {

struct PDFOutlineItem
{
    std::optional<QString> label;
    std::optional<PDFDestination> destination;
    std::optional<QString> url; // an outside address, when the item links out
    bool isOpen = false;
    std::vector<PDFOutlineItem> children;

    bool operator==(const PDFOutlineItem &) const = default;
};

// The outline's root: its children are the top-level items. A document
// without an outline has no root (an empty optional from the document).
struct PDFOutline
{
    std::vector<PDFOutlineItem> children;

    bool operator==(const PDFOutline &) const = default;
};

} // namespace vesk::pdf

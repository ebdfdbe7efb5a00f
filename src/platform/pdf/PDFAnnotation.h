#pragma once

// An annotation as read from a page's /Annots array: a value, not a live
// object. `objectNumber` identifies the annotation's dictionary in the file
// (0 for one stored directly in the array) so a later write can find it
// again. Geometry is in page space; quad points are absolute page-space
// points exactly as the file stores them, four per quadrilateral.

#include "platform/pdf/PDFTypes.h"

#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace vesk::pdf {

struct PDFAnnotation
{
    int pageIndex = 0;
    int indexOnPage = 0;  // position in the page's /Annots array
    int objectNumber = 0; // 0: stored directly, not as its own object

    std::optional<QString> type; // subtype name without the slash: "Highlight", "Link", "Widget"…
    QRectF bounds;
    std::optional<QColor> color; // /C, with /CA as alpha
    std::optional<QString> contents;
    std::optional<QColor> fontColor; // text annotations: the last colour set in /DA
    std::optional<QString> author;       // /T of markup annotations
    std::optional<QDateTime> modified;   // /M
    std::vector<QPointF> quadPoints;
    std::optional<QString> fieldName;       // widgets: /T, fully qualified
    std::optional<QString> alternateName;   // widgets: /TU, shown as the tooltip
    std::optional<QString> url;             // links: /A /URI
    std::optional<PDFDestination> destination; // links: /Dest or a GoTo action
    int flags = 0;                          // /F

    bool operator==(const PDFAnnotation &) const = default;
};

} // namespace vesk::pdf

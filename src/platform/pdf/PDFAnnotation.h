#pragma once

// An annotation as read from a page's /Annots array: a value, not a live
// object. The same value is what PDFPage::addAnnotation and
// updateAnnotation write: every field below is written as given, an empty
// optional removing its entry.
//
// Identity: `name` is the annotation's /NM. Annotations we write always get
// one (a new UUID), and an annotation from a file gets one the first time
// we change it, so after a save and reopen the same annotation is found by
// its name. `objectNumber` and `indexOnPage` locate an annotation without a
// name; an index goes stale once the page's annotations change.
//
// Geometry is in page space; quad points are absolute page-space points
// exactly as the file stores them, four per quadrilateral, in the order
// given (no reordering on write).

#include "platform/pdf/PDFTypes.h"

#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace vesk::pdf {

enum class PDFBorderStyle {
    solid,
    dashed,
    beveled,
    inset,
    underline,
};

struct PDFBorder
{
    double width = 1.0;
    PDFBorderStyle style = PDFBorderStyle::solid;
    std::vector<double> dashPattern; // dashed borders; empty means [3]

    bool operator==(const PDFBorder &) const = default;
};

struct PDFAnnotation
{
    int pageIndex = 0;
    int indexOnPage = 0;  // position in the page's /Annots array
    int objectNumber = 0; // 0: stored directly, not as its own object

    std::optional<QString> type; // subtype name without the slash: "Highlight", "Link", "Widget"…
    std::optional<QString> name; // /NM
    QRectF bounds;
    std::optional<QColor> color; // /C, with /CA as alpha
    std::optional<QColor> interiorColor; // /IC (fill of squares, circles, redactions)
    std::optional<QString> contents;
    std::optional<QColor> fontColor; // text annotations: the last colour set in /DA
    std::optional<QString> fontName;   // text annotations: the font resource named in /DA
    std::optional<double> fontSize;    // text annotations: the size set in /DA
    std::optional<PDFBorder> border;   // /BS (or the width of an old /Border array)
    std::optional<QString> author;       // /T of markup annotations
    std::optional<QDateTime> modified;   // /M
    std::optional<QDateTime> created;    // /CreationDate
    std::optional<QString> iconName;     // /Name of text notes ("Note", "Comment"…)
    std::optional<QString> overlayText;  // /OverlayText of redactions
    std::vector<QPointF> quadPoints;
    std::vector<std::vector<QPointF>> inkList; // /InkList strokes, page space
    // Other text entries of the dictionary, by key without the slash ("Subj",
    // "RC", or a key of our own). Written as text strings; a key is a PDF
    // name of letters, digits and ".-_" only.
    std::map<QString, QString> extraStrings;
    std::optional<QString> fieldName;       // widgets: /T, fully qualified
    std::optional<QString> alternateName;   // widgets: /TU, shown as the tooltip
    std::optional<QString> url;             // links: /A /URI
    std::optional<PDFDestination> destination; // links: /Dest or a GoTo action
    int flags = 0;                          // /F

    bool operator==(const PDFAnnotation &) const = default;
};

} // namespace vesk::pdf

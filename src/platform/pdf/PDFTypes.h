#pragma once

// Small value types shared by the pdf layer's documents and pages.
// Geometry is in page space: PDF points, origin at the bottom-left of the
// page's user space, y upwards, before the page's rotation. A QRectF's x()/y()
// are its lower-left corner there.

#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace vesk::pdf {

enum class PDFOpenMode {
    readWrite,
    readOnly, // every change, and a save over the document's own file, fails with readOnly
    // Read-only with a small store (every document has a MuPDF context,
    // caches and locks of its own); meant for a worker's private copy of a
    // file. Its pages cannot be inserted into another document.
    readOnlyPrivate,
};

enum class PDFDisplayBox {
    mediaBox,
    cropBox,
    bleedBox,
    trimBox,
    artBox,
};

// A place in the document: a page and, when the destination names one, a
// point on it in page space.
struct PDFDestination
{
    int pageIndex = 0;
    std::optional<QPointF> point;

    bool operator==(const PDFDestination &) const = default;
};

// A link on a page: an outside address, a place in the document, or neither
// (a link that leads nowhere).
struct PDFLink
{
    QRectF bounds;
    std::optional<QString> url;
    std::optional<PDFDestination> destination;

    bool operator==(const PDFLink &) const = default;
};

// The information dictionary. Absent entries are empty optionals; dates
// are in UTC.
struct PDFDocumentAttributes
{
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<QString> subject;
    std::optional<QString> keywords;
    std::optional<QString> creator;
    std::optional<QString> producer;
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> modificationDate;
    bool hasInfoDictionary = false;

    bool operator==(const PDFDocumentAttributes &) const = default;
};

struct PDFPermissions
{
    bool printing = true;
    bool copying = true;
    bool editing = true;
    bool annotating = true;

    bool operator==(const PDFPermissions &) const = default;
};

// Catalogue entries read by the accessibility check.
struct PDFCatalogInfo
{
    std::optional<QString> language; // /Lang
    bool isMarked = false;           // /MarkInfo /Marked true
    bool hasStructureTree = false;   // /StructTreeRoot present

    bool operator==(const PDFCatalogInfo &) const = default;
};

// An area of a page to redact: its text, images, pixels and vector drawings
// under `bounds` are removed and a box in `fill` (with an optional label, in
// any script) is drawn over it.
// `markName` names the annotation that marked the area (its /NM), removed
// once the area is applied; no other annotation is touched.
struct PDFRedaction
{
    int pageIndex = 0;
    QRectF bounds; // page space
    QColor fill = QColor(0, 0, 0);
    std::optional<QString> label;
    std::optional<QString> markName;

    bool operator==(const PDFRedaction &) const = default;
};

} // namespace vesk::pdf

#pragma once

// An area of a page waiting to be redacted, and its mark on the page: a
// Square annotation whose contents are "Marked for Redaction" and whose
// /NM is the region's id, carrying the fill colour and the label, so the
// regions are read back from the marks when the document opens again.

#include "platform/pdf/PDFAnnotation.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

namespace vesk {

struct RedactionRegion
{
    QUuid id = QUuid::createUuid();
    QRectF bounds; // page space, PDF points (that of the page's annotations)
    int pageIndex = 0;
    QColor overlayColor = QColor(Qt::black);
    std::optional<QString> overlayText;

    // Finite bounds of positive width and height on a page index >= 0.
    [[nodiscard]] bool isUsable() const;

    // The mark the region puts on its page.
    [[nodiscard]] pdf::PDFAnnotation markAnnotation() const;
    // Whether the annotation is a redaction mark.
    [[nodiscard]] static bool isMark(const pdf::PDFAnnotation &annotation);
    // The region a mark stands for; none for other annotations or a mark
    // whose name or bounds do not make one.
    [[nodiscard]] static std::optional<RedactionRegion> fromMark(const pdf::PDFAnnotation &annotation);

    bool operator==(const RedactionRegion &) const = default;
};

// The redaction tool's service of the batch processing; no operations.
struct RedactionService
{
};

inline constexpr auto kRedactionMarkContents = "Marked for Redaction";

} // namespace vesk

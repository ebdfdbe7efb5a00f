/*
 * Converts a redaction region to a Square annotation and back. markAnnotation writes the id,
 * bounds, fill and label; fromMark reads them again once isMark has recognised the annotation, so
 * the two must change together. The annotation's name is what ties a mark to its region.
 */
#include "pdftools/RedactionRegion.h"

#include <cmath>

namespace vesk {

namespace {
// Keys of our own on the mark: its /C is drawn as the mark's outline, so
// the box's exact fill and label travel beside it.
const QString kFillKey = QStringLiteral("VeskloreRedactionFill");
const QString kLabelKey = QStringLiteral("VeskloreRedactionLabel");
} // namespace

// The finite checks are needed beside the size checks, since an infinite width is also greater
// than 0.
bool RedactionRegion::isUsable() const
{
    return pageIndex >= 0 && std::isfinite(bounds.x()) && std::isfinite(bounds.y()) &&
           std::isfinite(bounds.width()) && std::isfinite(bounds.height()) && bounds.width() > 0 &&
           bounds.height() > 0;
}

pdf::PDFAnnotation RedactionRegion::markAnnotation() const
{
    pdf::PDFAnnotation mark;
    mark.pageIndex = pageIndex;
    mark.type = QStringLiteral("Square");
    mark.name = id.toString(QUuid::WithoutBraces);
    mark.bounds = bounds;
    mark.color = overlayColor.isValid() ? overlayColor : QColor(Qt::black);
    mark.contents = QString::fromLatin1(kRedactionMarkContents);
    // HexArgb keeps the alpha: opaque black is stored as #ff000000.
    mark.extraStrings[kFillKey] = overlayColor.name(QColor::HexArgb);
    if (overlayText)
        mark.extraStrings[kLabelKey] = *overlayText;
    return mark;
}

bool RedactionRegion::isMark(const pdf::PDFAnnotation &annotation)
{
    return annotation.type == QStringLiteral("Square") &&
           annotation.contents == QString::fromLatin1(kRedactionMarkContents);
}

std::optional<RedactionRegion> RedactionRegion::fromMark(const pdf::PDFAnnotation &annotation)
{
    if (!isMark(annotation) || !annotation.name)
        return std::nullopt;
    RedactionRegion region;
    // Text that is not a UUID parses to a null one, which is refused below.
    region.id = QUuid::fromString(*annotation.name);
    if (region.id.isNull())
        return std::nullopt;
    region.bounds = annotation.bounds;
    region.pageIndex = annotation.pageIndex;
    const auto fill = annotation.extraStrings.find(kFillKey);
    // The stored fill comes first, then the annotation's own colour, then black; a stored string
    // that names no colour also ends as black.
    region.overlayColor = fill != annotation.extraStrings.end() ? QColor(fill->second)
                                                                : annotation.color.value_or(QColor(Qt::black));
    if (!region.overlayColor.isValid())
        region.overlayColor = QColor(Qt::black);
    // A missing key means no label, while a stored empty string comes back as an empty label.
    const auto label = annotation.extraStrings.find(kLabelKey);
    if (label != annotation.extraStrings.end())
        region.overlayText = label->second;
    if (!region.isUsable())
        return std::nullopt;
    return region;
}

} // namespace vesk

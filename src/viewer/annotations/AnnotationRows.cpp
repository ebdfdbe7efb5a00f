/*
 * Builds the catalogue row of a PDF annotation and decides whether two rows say the same thing.
 * makeAnnotationRecord writes the position first, as that step can fail, then fills the columns
 * from the annotation, the context and the existing row. sameRowContent compares position and
 * style by parsed values rather than by text, so rounding in the file does not count as a change.
 * linkedRowId reads the row id an annotation carries, which can lead to the row passed in as the
 * existing one.
 */
#include "viewer/annotations/AnnotationRows.h"

#include "viewer/annotations/AnnotationStore.h"

#include <cmath>

namespace vesk {

AnnotationStyle styleForAnnotation(const pdf::PDFAnnotation &annotation)
{
    AnnotationStyle style;
    if (annotation.border)
        style.lineWidth = annotation.border->width;
    // A colour that is present but invalid is treated like a missing one and gives full opacity.
    style.opacity = annotation.color && annotation.color->isValid() ? double(annotation.color->alphaF()) : 1.0;
    if (annotation.interiorColor)
        style.interiorColorHex = annotationColorText(*annotation.interiorColor);
    return style;
}

PDFAnnotationPosition positionForAnnotation(const pdf::PDFAnnotation &annotation, int pageIndex)
{
    PDFAnnotationPosition position;
    position.pageIndex = pageIndex;
    // The bounds are copied as they are, without normalizing, so a negative width or height stays
    // negative in the stored position. The sort index normalizes them for itself.
    position.x = annotation.bounds.x();
    position.y = annotation.bounds.y();
    position.width = annotation.bounds.width();
    position.height = annotation.bounds.height();
    // An empty list is stored as absent, so the position's JSON has no "quadPoints" key for marks
    // without quads.
    if (!annotation.quadPoints.empty())
        position.quadPoints = annotation.quadPoints;
    return position;
}

std::optional<AnnotationRecord> makeAnnotationRecord(const pdf::PDFAnnotation &annotation, int pageIndex,
                                                     double pageHeight, const AnnotationRowContext &context,
                                                     const std::optional<QString> &text,
                                                     const std::optional<AnnotationRecord> &existing,
                                                     const QString &rowId, const QString &newKey, const QString &now)
{
    const std::optional<QString> positionJson = positionForAnnotation(annotation, pageIndex).toJson();
    if (!positionJson)
        return std::nullopt;
    AnnotationRecord r;
    r.id = existing ? existing->id : rowId;
    r.userId = QStringLiteral("local");
    r.itemId = context.itemId;
    r.attachmentId = context.attachmentId;
    r.key = existing ? existing->key : newKey;
    r.type = storedAnnotationType(annotation.type);
    r.authorName = std::nullopt;
    r.text = text ? text : (existing ? existing->text : std::nullopt);
    r.comment = annotation.contents ? annotation.contents : (existing ? existing->comment : std::nullopt);
    r.color = annotationColorText(annotation.color.value_or(QColor()));
    // Labels count from 1 while page indexes count from 0: index 0 gets the label "1".
    r.pageLabel = QString::number(pageIndex + 1);
    r.sortIndex = AnnotationStore::makeSortIndex(pageIndex, annotation.bounds, pageHeight);
    r.positionKind = QStringLiteral("pdf");
    r.positionJson = *positionJson;
    // A border width that is not finite leaves the row without a style. Unlike a bad position, it
    // does not stop the row from being made.
    r.styleJson = styleForAnnotation(annotation).toJson();
    r.source = existing ? existing->source : QStringLiteral("vesklore");
    r.sourceKey = existing ? existing->sourceKey : std::nullopt;
    r.isExternal = existing ? existing->isExternal : false;
    r.createdAt = existing ? existing->createdAt : now;
    r.updatedAt = now;
    // Clearing this means that a record built from a deleted existing row is live again once it is
    // saved.
    r.deletedAt = std::nullopt;
    return r;
}

namespace annotation_rows_detail {

// The tolerance is absolute, not relative: 100 and 100.0004 count as equal, 100 and 100.002 do
// not.
bool nearlyEqual(double a, double b) { return std::abs(a - b) <= 1e-3; }
bool nearlyEqual(const std::optional<double> &a, const std::optional<double> &b)
{
    // Two absent values are equal, and an absent one differs from any present one. The test of a
    // comes before the dereference, and the first half has already made sure that b matches it.
    return a.has_value() == b.has_value() && (!a || nearlyEqual(*a, *b));
}

// The file keeps numbers in fewer digits than memory: a reopened document's
// geometry differs in the last places, which is no change.
bool samePosition(const QString &a, const QString &b)
{
    // Identical texts are equal without parsing, which also covers two equal texts that would not
    // parse at all.
    if (a == b)
        return true;
    const auto pa = PDFAnnotationPosition::fromJson(a), pb = PDFAnnotationPosition::fromJson(b);
    if (!pa || !pb || pa->pageIndex != pb->pageIndex || !nearlyEqual(pa->x, pb->x) || !nearlyEqual(pa->y, pb->y)
        || !nearlyEqual(pa->width, pb->width) || !nearlyEqual(pa->height, pb->height)
        || pa->quadPoints.has_value() != pb->quadPoints.has_value())
        return false;
    if (!pa->quadPoints)
        return true;
    if (pa->quadPoints->size() != pb->quadPoints->size())
        return false;
    // Points are compared in order, so the same corners listed in another order count as a change.
    // The size check above keeps the index valid for both lists.
    for (size_t i = 0; i < pa->quadPoints->size(); ++i)
        if (!nearlyEqual((*pa->quadPoints)[i].x(), (*pb->quadPoints)[i].x())
            || !nearlyEqual((*pa->quadPoints)[i].y(), (*pb->quadPoints)[i].y()))
            return false;
    return true;
}

bool sameStyle(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    const auto sa = AnnotationStyle::fromJson(*a), sb = AnnotationStyle::fromJson(*b);
    // Numbers get the tolerance, while the font name and colour text must match exactly.
    return sa && sb && nearlyEqual(sa->lineWidth, sb->lineWidth) && nearlyEqual(sa->opacity, sb->opacity)
           && nearlyEqual(sa->fontSize, sb->fontSize) && sa->fontName == sb->fontName
           && sa->interiorColorHex == sb->interiorColorHex;
}

} // namespace annotation_rows_detail
using namespace annotation_rows_detail;

bool sameRowContent(const AnnotationRecord &a, const AnnotationRecord &b)
{
    // The copy takes three columns from b so that the plain comparison passes over them. The
    // update time is then ignored, while position and style are compared from the untouched a. A
    // column added to the record later takes part in the comparison if its == covers it.
    AnnotationRecord left = a;
    left.updatedAt = b.updatedAt;
    left.positionJson = b.positionJson;
    left.styleJson = b.styleJson;
    return left == b && samePosition(a.positionJson, b.positionJson) && sameStyle(a.styleJson, b.styleJson);
}

std::optional<QString> linkedRowId(const pdf::PDFAnnotation &annotation)
{
    const auto it = annotation.extraStrings.find(annotationRowIdKey);
    if (it == annotation.extraStrings.end() || it->second.isEmpty())
        return std::nullopt;
    return it->second;
}

} // namespace vesk

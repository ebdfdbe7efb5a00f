#pragma once

// The catalogue row of a PDF annotation: every column from the annotation,
// the row it already has (if any) and the tab's item and attachment.
//
// The link from an annotation to its row is kept in the PDF itself, in one
// private entry of the annotation's dictionary (annotationRowIdKey), written
// when the row is first written. /NM stays as it is, so other programs'
// identities are untouched. An entry counts only when it names a row of the
// same attachment: a copy of the file in another item links nothing and
// writes its own rows. Pure functions; any thread.

#include "library/catalog/CatalogRecords.h"
#include "platform/pdf/PDFAnnotation.h"
#include "viewer/annotations/AnnotationModel.h"

#include <QString>

#include <optional>

namespace vesk {

inline const QString annotationRowIdKey = QStringLiteral("VeskloreRowID");

struct AnnotationRowContext
{
    QString itemId;
    QString attachmentId;
};

// The style a PDF annotation is stored with: its opacity (the colour's alpha,
// 1 without a colour), its border width when it has a border, its interior
// colour's text when it has one; never a font.
[[nodiscard]] AnnotationStyle styleForAnnotation(const pdf::PDFAnnotation &annotation);
// Quad points as stored: none when the annotation has none.
[[nodiscard]] PDFAnnotationPosition positionForAnnotation(const pdf::PDFAnnotation &annotation, int pageIndex);

// The row for `annotation`. With `existing`, its id, key, source, source key,
// external flag and creation time are kept, and its text and comment stand in
// for a missing text and contents; without, `rowId` and `newKey` are used with
// source "vesklore". None when the position cannot be written (a bound or a
// point that is not a number): no row is better than a wrong one.
[[nodiscard]] std::optional<AnnotationRecord>
makeAnnotationRecord(const pdf::PDFAnnotation &annotation, int pageIndex, double pageHeight,
                     const AnnotationRowContext &context, const std::optional<QString> &text,
                     const std::optional<AnnotationRecord> &existing, const QString &rowId, const QString &newKey,
                     const QString &now);

// Equal in every column but updated_at.
[[nodiscard]] bool sameRowContent(const AnnotationRecord &a, const AnnotationRecord &b);

// The row id an annotation's private entry names, if any.
[[nodiscard]] std::optional<QString> linkedRowId(const pdf::PDFAnnotation &annotation);

} // namespace vesk

#pragma once

// The stored form of a PDF's annotations. The PDF file holds the marks
// themselves; the catalogue keeps one row per mark (AnnotationRecord) so the
// library knows every highlight with its text, colour and page. This file
// holds the three values that tie the two together:
//   - AnnotationModel: the summary of one PDF annotation the lists show,
//     rebuilt from the PDF whenever it is needed;
//   - PDFAnnotationPosition: where a mark sits, the row's "position_json";
//   - AnnotationStyle: how it is drawn, the row's "style_json";
// and the small rules of the row format: colour texts, stored types and
// sort indexes. Pure functions; any thread.

#include "platform/pdf/PDFAnnotation.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk::pdf {
class PDFPage;
}

namespace vesk {

struct AnnotationModel
{
    QUuid id;              // new at every build: identity inside one list only
    QString type;          // the PDF subtype ("Highlight"…), empty without one
    QRectF bounds;         // page space
    QColor color;          // alpha included; invalid when the annotation has none
    std::optional<QString> contents;
    std::optional<QString> markedUpText; // the page text under the bounds, trimmed
    std::optional<QString> fontName;
    std::optional<double> fontSize;
    double lineWidth = 1.0; // of the border; 1.0 without one
    double opacity = 1.0;   // always 1.0: the colour's alpha carries it
    int pageIndex = 0;
    std::optional<QColor> interiorColor;

    // `page` gives the marked-up text; without it there is none. Reads the
    // page's text (blocks on the document's lock).
    [[nodiscard]] static AnnotationModel fromAnnotation(const pdf::PDFAnnotation &annotation, int pageIndex,
                                                        const pdf::PDFPage *page);

    bool operator==(const AnnotationModel &) const = default;
};

struct PDFAnnotationPosition
{
    int pageIndex = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::optional<std::vector<QPointF>> quadPoints; // one [x, y] per point

    // One compact JSON object; none when a number is not finite (JSON has
    // no form for NaN or infinity, and a row with a made-up 0 would lie).
    [[nodiscard]] std::optional<QString> toJson() const;
    // None when a required key is missing or not a number, or "quadPoints"
    // is not a list of [x, y] number pairs.
    [[nodiscard]] static std::optional<PDFAnnotationPosition> fromJson(const QString &json);

    bool operator==(const PDFAnnotationPosition &) const = default;
};

struct AnnotationStyle
{
    std::optional<double> lineWidth;
    std::optional<double> opacity;
    std::optional<QString> fontName;
    std::optional<double> fontSize;
    std::optional<QString> interiorColorHex;

    // Absent fields are left out; none when a number is not finite.
    [[nodiscard]] std::optional<QString> toJson() const;
    // A missing key reads as absent; a key of the wrong type too. None only
    // for text that is not a JSON object.
    [[nodiscard]] static std::optional<AnnotationStyle> fromJson(const QString &json);

    bool operator==(const AnnotationStyle &) const = default;
};

// "#RRGGBB" of the colour in sRGB, "#000000" for an invalid one; alpha is
// never part of it (it goes to the style's opacity).
[[nodiscard]] QString annotationColorText(const QColor &color);

// The row's "type" word for a PDF subtype: the fixed table, else the subtype
// in lower case; "unknown" without a subtype.
[[nodiscard]] QString storedAnnotationType(const std::optional<QString> &subtype);

// Page, distance from the page's top edge and left edge, "%05d|%06d|%06d";
// orders a document's marks by page, then top to bottom, then left to right.
// A negative or non-finite top distance counts as 0.
[[nodiscard]] QString makeAnnotationSortIndex(int pageIndex, const QRectF &bounds, double pageHeight);

// Quad points in complete groups of four: a trailing partial group (a damaged
// file) is dropped so the annotation can be written back.
[[nodiscard]] std::vector<QPointF> completeQuadGroups(const std::vector<QPointF> &points);

// Whether two values name the same annotation of a document: the same /NM on
// the same page, else the same object, else the same place in /Annots.
[[nodiscard]] bool isSameAnnotation(const pdf::PDFAnnotation &a, const pdf::PDFAnnotation &b);

} // namespace vesk

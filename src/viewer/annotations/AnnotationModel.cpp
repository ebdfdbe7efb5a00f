/*
 * Turns PDF annotations into list summaries, turns positions and styles into JSON and back, and
 * holds the text rules for a row's type, colour and sort index. Both JSON writers give up on a
 * number that is not finite. The readers differ in strictness: a position with one bad value is
 * rejected as a whole, while a style just loses the bad field. Sort indexes pass through a guarded
 * conversion to int, and isSameAnnotation tries names first, then object numbers, then the place
 * on the page.
 */
#include "viewer/annotations/AnnotationModel.h"

#include "ui/HexColor.h"
#include "platform/pdf/PDFPage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace vesk {

AnnotationModel AnnotationModel::fromAnnotation(const pdf::PDFAnnotation &annotation, int pageIndex,
                                                const pdf::PDFPage *page)
{
    AnnotationModel m;
    m.id = QUuid::createUuid();
    m.type = annotation.type.value_or(QString());
    m.bounds = annotation.bounds;
    m.color = annotation.color.value_or(QColor());
    m.contents = annotation.contents;
    if (annotation.fontName || annotation.fontSize) {
        m.fontName = annotation.fontName;
        m.fontSize = annotation.fontSize;
    }
    m.lineWidth = annotation.border ? annotation.border->width : 1.0;
    m.opacity = 1.0;
    m.pageIndex = pageIndex;
    m.interiorColor = annotation.interiorColor;
    if (page) {
        // Normalizing turns a rectangle with a negative width or height into the same area with
        // positive sides before the page is asked for its text.
        const pdf::PDFSelection selection = page->selection(annotation.bounds.normalized());
        if (!selection.isEmpty()) {
            const QString text = selection.string();
            // A null string leaves the field absent, while a text made of spaces alone is kept as
            // a present but empty string.
            if (!text.isNull())
                m.markedUpText = text.trimmed();
        }
    }
    return m;
}

namespace annotation_model_detail {

bool isFiniteNumber(double v) { return std::isfinite(v); }

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<QJsonObject> parseObject(const QString &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    // An array is valid JSON too and parses without an error, so the object check is needed before
    // keys can be read.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace annotation_model_detail
using namespace annotation_model_detail;

std::optional<QString> PDFAnnotationPosition::toJson() const
{
    if (!isFiniteNumber(x) || !isFiniteNumber(y) || !isFiniteNumber(width) || !isFiniteNumber(height))
        return std::nullopt;
    QJsonObject o;
    o.insert(QStringLiteral("pageIndex"), pageIndex);
    o.insert(QStringLiteral("x"), x);
    o.insert(QStringLiteral("y"), y);
    o.insert(QStringLiteral("width"), width);
    o.insert(QStringLiteral("height"), height);
    // The key is written just when the list is present. A present but empty list becomes [] and
    // reads back as an empty list, so the round trip keeps "none" and "empty" apart.
    if (quadPoints) {
        QJsonArray points;
        for (const QPointF &p : *quadPoints) {
            if (!isFiniteNumber(p.x()) || !isFiniteNumber(p.y()))
                return std::nullopt;
            points.append(QJsonArray{p.x(), p.y()});
        }
        o.insert(QStringLiteral("quadPoints"), points);
    }
    return compactJson(o);
}

std::optional<PDFAnnotationPosition> PDFAnnotationPosition::fromJson(const QString &json)
{
    const auto object = parseObject(json);
    if (!object)
        return std::nullopt;
    PDFAnnotationPosition p;
    const auto number = [&](const char *key, double &out) {
        const QJsonValue v = object->value(QLatin1String(key));
        if (!v.isDouble())
            return false;
        out = v.toDouble();
        return true;
    };
    double page = 0;
    if (!number("pageIndex", page) || !number("x", p.x) || !number("y", p.y) || !number("width", p.width)
        || !number("height", p.height))
        return std::nullopt;
    // Converting a double outside int's range is undefined behaviour, so the range is checked
    // before the cast. A fraction passes and is cut off: 2.7 becomes page 2.
    if (!(page >= std::numeric_limits<int>::min() && page <= std::numeric_limits<int>::max()))
        return std::nullopt;
    p.pageIndex = int(page);
    if (object->contains(QStringLiteral("quadPoints"))) {
        const QJsonValue value = object->value(QStringLiteral("quadPoints"));
        if (!value.isArray())
            return std::nullopt;
        std::vector<QPointF> points;
        for (const QJsonValue &entry : value.toArray()) {
            const QJsonArray pair = entry.toArray();
            if (!entry.isArray() || pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble())
                return std::nullopt;
            points.emplace_back(pair[0].toDouble(), pair[1].toDouble());
        }
        p.quadPoints = std::move(points);
    }
    return p;
}

std::optional<QString> AnnotationStyle::toJson() const
{
    QJsonObject o;
    // An absent value counts as success, so the chain of calls below stops just at a number that
    // JSON cannot hold.
    const auto put = [&](const char *key, const std::optional<double> &v) {
        if (!v)
            return true;
        if (!isFiniteNumber(*v))
            return false;
        o.insert(QLatin1String(key), *v);
        return true;
    };
    if (!put("lineWidth", lineWidth) || !put("opacity", opacity) || !put("fontSize", fontSize))
        return std::nullopt;
    if (fontName)
        o.insert(QStringLiteral("fontName"), *fontName);
    if (interiorColorHex)
        o.insert(QStringLiteral("interiorColorHex"), *interiorColorHex);
    return compactJson(o);
}

std::optional<AnnotationStyle> AnnotationStyle::fromJson(const QString &json)
{
    const auto object = parseObject(json);
    if (!object)
        return std::nullopt;
    AnnotationStyle s;
    const auto number = [&](const char *key) -> std::optional<double> {
        // A missing key gives an undefined value, which is neither a number nor a string, so it
        // takes the same path as a wrong type.
        const QJsonValue v = object->value(QLatin1String(key));
        return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
    };
    const auto text = [&](const char *key) -> std::optional<QString> {
        const QJsonValue v = object->value(QLatin1String(key));
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    s.lineWidth = number("lineWidth");
    s.opacity = number("opacity");
    s.fontName = text("fontName");
    s.fontSize = number("fontSize");
    s.interiorColorHex = text("interiorColorHex");
    return s;
}

QString annotationColorText(const QColor &color)
{
    return hexString(color);
}

QString storedAnnotationType(const std::optional<QString> &subtype)
{
    if (!subtype || subtype->isEmpty())
        return QStringLiteral("unknown");
    static const std::pair<const char *, const char *> table[] = {
        {"Highlight", "highlight"}, {"Underline", "underline"}, {"StrikeOut", "strikethrough"},
        {"FreeText", "text"},       {"Text", "note"},           {"Ink", "ink"},
        {"Line", "line"},           {"Square", "square"},       {"Circle", "circle"},
        {"Stamp", "stamp"}};
    // The match is case-sensitive and must be exact: "FreeText" is stored as "text", but "Text" as
    // "note". A subtype outside the table, such as "Squiggly", falls through to "squiggly".
    for (const auto &[from, to] : table)
        if (*subtype == QLatin1String(from))
            return QString::fromLatin1(to);
    return subtype->toLower();
}

namespace annotation_model_detail {

// Truncated toward zero and kept inside int, so a huge or broken value
// still gives a text rather than undefined behaviour.
int truncatedInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double t = std::trunc(v);
    // Both limits are tested with the limit itself included, so the cast at the end sees just
    // values strictly inside int's range.
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(t);
}

} // namespace annotation_model_detail
using namespace annotation_model_detail;

QString makeAnnotationSortIndex(int pageIndex, const QRectF &bounds, double pageHeight)
{
    const QRectF b = bounds.normalized();
    // Page space has y growing upwards, so the mark's upper edge is y + height. With a page height
    // of 792, y 700, height 12 and x 72.5, top is 80 and page 0 gives "00000|000080|000072".
    double top = pageHeight - (b.y() + b.height());
    // Negated so that NaN, which fails every comparison, ends up as 0 as well.
    if (!(top > 0))
        top = 0;
    // The zero padding makes text order agree with number order, as long as the values are not
    // negative and fit their widths.
    return QString::asprintf("%05d|%06d|%06d", pageIndex, truncatedInt(top), truncatedInt(b.x()));
}

std::vector<QPointF> completeQuadGroups(const std::vector<QPointF> &points)
{
    // Integer division drops the remainder: 10 points give 10 / 4 * 4 = 8, and fewer than 4 give
    // an empty list.
    return std::vector<QPointF>(points.begin(), points.begin() + std::ptrdiff_t(points.size() / 4 * 4));
}

bool isSameAnnotation(const pdf::PDFAnnotation &a, const pdf::PDFAnnotation &b)
{
    if (a.pageIndex != b.pageIndex)
        return false;
    // When both have a name, the names settle it: different names mean different annotations even
    // if the object numbers agree.
    if (a.name && b.name)
        return *a.name == *b.name;
    // One number of 0 against another value counts as different. The place on the page is compared
    // just when both numbers are 0.
    if (a.objectNumber != 0 || b.objectNumber != 0)
        return a.objectNumber == b.objectNumber;
    return a.indexOnPage == b.indexOnPage;
}

} // namespace vesk

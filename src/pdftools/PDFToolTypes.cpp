/*
 * Maps the tool enumerations to their raw texts and reads and writes points as JSON. Each
 * enumeration has one constant table of value and name pairs, and three small templates search or
 * list it, so the public functions only pick the table. A name is thus spelled once for both
 * directions. Points take a separate path, where a bad member raises an error instead of giving no
 * value.
 */
#include "pdftools/PDFToolTypes.h"

#include "platform/core/Error.h"

#include <QJsonValue>

#include <array>
#include <utility>

namespace vesk {

namespace {

// N is written by hand and has to match the number of rows. Too many rows do not compile; with too
// few, the leftover entries become the zero enumerator with a null name, and casesOf would list
// that case twice.
template<typename E, std::size_t N> using Names = std::array<std::pair<E, const char *>, N>;

// A linear search, cheap at nine rows or fewer. A value without a row gives an empty string.
template<typename E, std::size_t N> QString nameOf(const Names<E, N> &names, E value)
{
    for (const auto &[e, name] : names)
        if (e == value)
            return QString::fromLatin1(name);
    return {};
}

// The comparison is exact: "low" gives CompressionQuality::low, while "Low" or " low" gives no
// value.
template<typename E, std::size_t N> std::optional<E> caseNamed(const Names<E, N> &names, const QString &raw)
{
    for (const auto &[e, name] : names)
        if (raw == QLatin1String(name))
            return e;
    return std::nullopt;
}

// The result follows the order of the rows, so moving a row changes what allCases returns.
template<typename E, std::size_t N> QList<E> casesOf(const Names<E, N> &names)
{
    QList<E> out;
    for (const auto &entry : names)
        out.append(entry.first);
    return out;
}

using CQ = CompressionQuality;
// A new quality needs its enumerator, a row here and a larger count; the same holds for the tables
// below.
constexpr Names<CQ, 4> kQuality{{{CQ::low, "low"}, {CQ::medium, "medium"}, {CQ::high, "high"}, {CQ::maximum, "maximum"}}};

using FFT = FormFieldType;
constexpr Names<FFT, 6> kField{{{FFT::textField, "textField"},
                                {FFT::checkbox, "checkbox"},
                                {FFT::radioButton, "radioButton"},
                                {FFT::dropdown, "dropdown"},
                                {FFT::pushButton, "pushButton"},
                                {FFT::signature, "signature"}}};

using BOT = BatchOperationType;
constexpr Names<BOT, 9> kBatch{{{BOT::compress, "compress"},
                                {BOT::watermark, "watermark"},
                                {BOT::headerFooter, "headerFooter"},
                                {BOT::convertToImages, "convertToImages"},
                                {BOT::merge, "merge"},
                                {BOT::passwordProtect, "passwordProtect"},
                                {BOT::removePassword, "removePassword"},
                                {BOT::redactPattern, "redactPattern"},
                                {BOT::flattenAnnotations, "flattenAnnotations"}}};

using WP = WatermarkConfig::WatermarkPosition;
// The names repeat the enumerators exactly, so renaming one side does not change the other: the
// text is what fromRawValue accepts.
constexpr Names<WP, 7> kPosition{{{WP::center, "center"},
                                  {WP::topLeft, "topLeft"},
                                  {WP::topCenter, "topCenter"},
                                  {WP::topRight, "topRight"},
                                  {WP::bottomLeft, "bottomLeft"},
                                  {WP::bottomCenter, "bottomCenter"},
                                  {WP::bottomRight, "bottomRight"}}};

using DT = ComparisonResult::DifferenceType;
constexpr Names<DT, 5> kDifference{{{DT::textAdded, "textAdded"},
                                    {DT::textRemoved, "textRemoved"},
                                    {DT::textChanged, "textChanged"},
                                    {DT::imageChanged, "imageChanged"},
                                    {DT::annotationChanged, "annotationChanged"}}};

// Reads one coordinate for pointFromJSON. The key is passed as a Latin-1 literal and also goes
// into the error text, so the message tells which coordinate failed.
double pointMember(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        throw VeskError(QStringLiteral("The point's \"%1\" is missing or not a number.").arg(QLatin1String(key)));
    return value.toDouble();
}

} // namespace

QString toRawValue(CompressionQuality value) { return nameOf(kQuality, value); }
QString toRawValue(FormFieldType value) { return nameOf(kField, value); }
QString toRawValue(BatchOperationType value) { return nameOf(kBatch, value); }
QString toRawValue(WatermarkConfig::WatermarkPosition value) { return nameOf(kPosition, value); }
QString toRawValue(ComparisonResult::DifferenceType value) { return nameOf(kDifference, value); }

template<> std::optional<CompressionQuality> fromRawValue<CompressionQuality>(const QString &raw)
{
    return caseNamed(kQuality, raw);
}
template<> std::optional<FormFieldType> fromRawValue<FormFieldType>(const QString &raw) { return caseNamed(kField, raw); }
template<> std::optional<BatchOperationType> fromRawValue<BatchOperationType>(const QString &raw)
{
    return caseNamed(kBatch, raw);
}
template<> std::optional<WatermarkConfig::WatermarkPosition>
fromRawValue<WatermarkConfig::WatermarkPosition>(const QString &raw)
{
    return caseNamed(kPosition, raw);
}
template<> std::optional<ComparisonResult::DifferenceType>
fromRawValue<ComparisonResult::DifferenceType>(const QString &raw)
{
    return caseNamed(kDifference, raw);
}

template<> QList<CompressionQuality> allCases<CompressionQuality>() { return casesOf(kQuality); }
template<> QList<FormFieldType> allCases<FormFieldType>() { return casesOf(kField); }
template<> QList<BatchOperationType> allCases<BatchOperationType>() { return casesOf(kBatch); }
template<> QList<WatermarkConfig::WatermarkPosition> allCases<WatermarkConfig::WatermarkPosition>()
{
    return casesOf(kPosition);
}

// Qt writes a NaN or infinite coordinate as null in JSON text, and pointFromJSON rejects null when
// that text is read back.
QJsonObject pointToJSON(QPointF point)
{
    // QJsonObject keeps its keys sorted, so "x" is written before "y".
    return QJsonObject{{QStringLiteral("x"), point.x()}, {QStringLiteral("y"), point.y()}};
}

QPointF pointFromJSON(const QJsonObject &object)
{
    // x is read first, so an object lacking both coordinates reports "x".
    const double x = pointMember(object, "x");
    const double y = pointMember(object, "y");
    return {x, y};
}

} // namespace vesk

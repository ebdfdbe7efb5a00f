/*
 * Converts a reasoning block between its JSON payload, its in-memory form and its stored form.
 * Both directions treat data as text, and loading uses object() to reject text that could not be
 * sent back.
 */
#include "VeskAI/ReasoningBlock.h"

#include <QJsonDocument>

namespace vesk::ai {

std::optional<QJsonObject> ReasoningBlock::object() const
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data.toUtf8(), &error);
    // An empty text fails to parse, and "[1]" parses but is no object, so both give nothing; "{}"
    // gives an empty object.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

ReasoningBlock ReasoningBlock::fromObject(APIFormat format, const QJsonObject &object)
{
    ReasoningBlock block;
    block.format = format;
    // QJsonObject keeps its keys sorted, so {"b":1,"a":2} is written as {"a":2,"b":1}. providerId
    // and model stay empty for the caller to set.
    block.data = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return block;
}

QJsonObject ReasoningBlock::toJson() const
{
    return QJsonObject{{QStringLiteral("format"), toRawValue(format)},
                       {QStringLiteral("data"), data},
                       {QStringLiteral("providerId"), providerId},
                       {QStringLiteral("model"), model}};
}

std::optional<ReasoningBlock> ReasoningBlock::fromJson(const QJsonObject &object)
{
    const QJsonValue format = object.value(QLatin1String("format"));
    const QJsonValue data = object.value(QLatin1String("data"));
    const QJsonValue providerId = object.value(QLatin1String("providerId"));
    const QJsonValue model = object.value(QLatin1String("model"));
    // A missing key reads as undefined and fails isString(), while an empty string passes.
    if (!format.isString() || !data.isString() || !providerId.isString() || !model.isString())
        return std::nullopt;
    const auto parsedFormat = apiFormatFromRawValue(format.toString());
    if (!parsedFormat)
        return std::nullopt;
    ReasoningBlock block{*parsedFormat, data.toString(), providerId.toString(), model.toString()};
    if (!block.object())
        return std::nullopt;
    return block;
}

} // namespace vesk::ai

/*
 * Converts tool calls and their results to JSON objects and back, with the same keys in both
 * directions. Decoding checks the kind of every field before it builds anything, so a caller gets
 * a whole value or nothing.
 */
#include "VeskAI/ToolCall.h"

namespace vesk::ai {

QJsonObject ToolCall::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("input"), input.jsonObject()}};
}

std::optional<ToolCall> ToolCall::fromJson(const QJsonObject &o)
{
    const auto id = o.value(QLatin1String("id"));
    const auto name = o.value(QLatin1String("name"));
    const auto input = o.value(QLatin1String("input"));
    // value() gives an undefined QJsonValue for an absent key, which fails these checks just as a
    // wrong kind does. Extra keys are ignored, and an empty id passes.
    if (!id.isString() || !name.isString() || !input.isObject())
        return std::nullopt;
    return ToolCall{id.toString(), name.toString(), ToolInput::fromJsonObject(input.toObject())};
}

QJsonObject ToolResult::toJson() const
{
    return QJsonObject{{QStringLiteral("toolCallId"), toolCallId},
                       {QStringLiteral("toolName"), toolName},
                       {QStringLiteral("content"), content},
                       {QStringLiteral("isError"), isError}};
}

std::optional<ToolResult> ToolResult::fromJson(const QJsonObject &o)
{
    const auto id = o.value(QLatin1String("toolCallId"));
    const auto name = o.value(QLatin1String("toolName"));
    const auto content = o.value(QLatin1String("content"));
    const auto isError = o.value(QLatin1String("isError"));
    // isError needs its own check: toBool() turns a missing or non-boolean flag into false, which
    // would make a failed call look successful.
    if (!id.isString() || !name.isString() || !content.isString() || !isError.isBool())
        return std::nullopt;
    return ToolResult{id.toString(), name.toString(), content.toString(), isError.toBool()};
}

} // namespace vesk::ai

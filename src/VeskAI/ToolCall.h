#pragma once

#include "VeskAI/ToolInput.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vesk::ai {

// One tool call made by the model. JSON form: {"id", "name", "input"}, all
// required when decoding.
struct ToolCall
{
    QString id;
    QString name;
    ToolInput input;

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static std::optional<ToolCall> fromJson(const QJsonObject &object);

    friend bool operator==(const ToolCall &, const ToolCall &) = default;
};

// The outcome of a tool call, handed back to the model. JSON keys
// "toolCallId", "toolName", "content", "isError", all required when decoding.
struct ToolResult
{
    QString toolCallId;
    QString toolName;
    QString content;
    bool isError = false;

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static std::optional<ToolResult> fromJson(const QJsonObject &object);

    friend bool operator==(const ToolResult &, const ToolResult &) = default;
};

// A tool offered to the model. inputSchema is the JSON Schema of the
// arguments (an object schema), written into each request as it is.
struct ToolDefinition
{
    QString name;
    QString description;
    QJsonObject inputSchema;
};

} // namespace vesk::ai

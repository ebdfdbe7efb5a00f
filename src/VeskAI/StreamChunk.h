#pragma once

#include "VeskAI/ReasoningBlock.h"
#include "VeskAI/ToolCall.h"

#include <QString>

#include <optional>

namespace vesk::ai {

// One streamed unit of a reply. Which fields carry meaning depends on kind:
//   Delta, Thinking, Error: text
//   ToolUse:                toolCall (complete, arguments parsed)
//   ToolInputDelta:         toolId, toolName, partialJSON (a fragment of the
//                           call's argument JSON while it still streams)
//   Reasoning:              reasoning (format and data; complete, to be sent
//                           back with the answer's tool results)
//   Finished:               stopReason (as the provider names it, if given)
struct StreamChunk
{
    enum class Kind { Delta, Thinking, ToolUse, ToolInputDelta, Finished, Error, Reasoning };
    Kind kind = Kind::Delta;
    QString text;
    ToolCall toolCall;
    QString toolId;
    QString toolName;
    QString partialJSON;
    std::optional<QString> stopReason;
    ReasoningBlock reasoning;

    [[nodiscard]] static StreamChunk delta(QString text);
    [[nodiscard]] static StreamChunk thinking(QString text);
    [[nodiscard]] static StreamChunk toolUse(ToolCall call);
    [[nodiscard]] static StreamChunk toolInputDelta(QString id, QString name, QString partialJSON);
    [[nodiscard]] static StreamChunk finished(std::optional<QString> stopReason = std::nullopt);
    [[nodiscard]] static StreamChunk error(QString text);
    [[nodiscard]] static StreamChunk reasoningBlock(ReasoningBlock block);

    friend bool operator==(const StreamChunk &, const StreamChunk &) = default;
};

// A readable one-line form, for test failure messages and debug logs.
[[nodiscard]] QString describe(const StreamChunk &chunk);

} // namespace vesk::ai

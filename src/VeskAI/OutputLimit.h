#pragma once

#include "VeskAI/LLMMessage.h"
#include "VeskAI/ToolCall.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesk::ai {

// A cautious guess of the tokens a request's prompt takes: its text, tool
// results, tool definitions and images, at three characters a token (a
// plain English token is nearer four; code and other scripts are denser).
[[nodiscard]] qint64 estimatePromptTokens(const QList<LLMMessage> &messages, const std::optional<QString> &systemPrompt,
                                          const std::optional<QList<ToolDefinition>> &tools);

// The output limit to ask for: the model's own, but never more than what
// its context window leaves beside the prompt (services refuse a request
// whose prompt and limit together overflow the window). At least 1; a
// window of 0 (unknown) limits nothing.
[[nodiscard]] int outputTokenLimit(int modelMaxTokens, int contextWindow, qint64 promptTokens);

} // namespace vesk::ai

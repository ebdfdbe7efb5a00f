#pragma once

// The two steps of a tool round in the tool loop (ToolLoop.h): running one
// call's tool and feeding the answer and its results back as the next two
// messages.

#include "VeskAgent/AgentTool.h"
#include "VeskAgent/ToolExecutionContext.h"
#include "VeskAgent/ToolOutput.h"
#include "VeskAI/LLMMessage.h"
#include "VeskAI/ReasoningBlock.h"
#include "VeskAI/ToolCall.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

namespace vesk::agent {

// Runs the call's tool: "Unknown tool: <name>" without one, "Tool error:
// <why>" when it throws. Never throws. Runs on the caller's thread.
[[nodiscard]] QCoro::Task<ToolOutput> executeToolCall(AgentToolPtr tool, ai::ToolCall call,
                                                      ToolExecutionContext context);

// Appends the answer that asked for tools (its signed reasoning first, so
// the provider can go on with it, then its text, then the calls) and the
// calls' results as the next user message.
void appendToolRound(QList<ai::LLMMessage> &messages, const QList<ai::ReasoningBlock> &reasoning, const QString &text,
                     const QList<ai::ToolCall> &calls, const QList<ai::ToolResult> &results);

} // namespace vesk::agent

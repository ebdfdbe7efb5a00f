#pragma once

#include "VeskAgent/AgentConfiguration.h"
#include "VeskAgent/AgentEvent.h"
#include "VeskAgent/AgentTool.h"
#include "VeskAgent/EventStream.h"
#include "VeskAI/LLMMessage.h"
#include "VeskAI/LLMProviderService.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace vesk::agent {

// Asked before a tool call: true runs it, false denies it. Must not throw.
using ToolConfirmation = std::function<QCoro::Task<bool>(ai::ToolCall call)>;

// The stand-alone agent for callers that keep their own message list: the
// conversation's tool loop with nothing stored, only reported.
//
// A run asks the model, reports text as `delta`, runs the calls of the
// answer one after another (`toolUsePending` when a handler is given,
// `toolUseStarted`, `toolUseCompleted`), reports `iterationCompleted`, feeds
// the results back and asks again, until an answer without tool calls or
// maxIterations. An error chunk or a failing stream ends the stream with
// that failure (no `error` event). Without a confirmation handler, tools of
// the dangerous category are refused, not run unasked. A stop (dropping or
// cancelling the stream) aborts the request, ends what the running tool
// started through the context's cancellation token (set by the run), and
// runs nothing a late approval allows.
//
// The agent is immutable after construction (later tools of an already used
// name replace earlier ones in the lookup; both definitions are sent);
// run() copies what the loop needs, so runs are independent. Same thread
// rules as AgentSession: run() and the reader on one thread.
class Agent final
{
public:
    Agent(AgentToolList tools, ToolExecutionContext context,
          AgentConfiguration config = AgentConfiguration::defaultConfiguration());

    // One definition per tool, in order.
    [[nodiscard]] QList<ai::ToolDefinition> toolDefinitions() const;
    [[nodiscard]] const AgentConfiguration &configuration() const { return m_config; }

    // Starts a run over a copy of messages; dropping or cancelling the
    // stream stops it (and aborts the provider's request).
    [[nodiscard]] EventStream<AgentEvent> run(std::shared_ptr<ai::LLMProviderService> provider,
                                              QList<ai::LLMMessage> messages, QString model,
                                              std::optional<QString> systemPrompt, int maxTokens,
                                              ToolConfirmation toolConfirmation = {}) const;

    // The text a refused dangerous call gets when no handler can ask.
    static const QString NoConfirmationText;

private:
    AgentToolList m_tools;
    std::unordered_map<QString, AgentToolPtr> m_toolsByName;
    ToolExecutionContext m_context;
    AgentConfiguration m_config;
};

} // namespace vesk::agent

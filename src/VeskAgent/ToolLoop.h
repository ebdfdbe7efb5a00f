#pragma once

// The one tool-use loop behind a conversation (AgentSession) and the
// stand-alone agent (Agent). It reads the model's stream, runs the calls of
// each answer in order and asks again; where the answers go (stored as
// turns, or only reported) is the sink's business.

#include "VeskAgent/AgentTool.h"
#include "VeskAgent/ChunkReader.h"
#include "VeskAgent/RunFailure.h"
#include "VeskAgent/ToolCategory.h"
#include "VeskAgent/ToolExecutionContext.h"
#include "VeskAgent/ToolUseRecord.h"
#include "VeskAgent/Turn.h"
#include "VeskAI/LLMMessage.h"
#include "VeskAI/LLMProviderService.h"
#include "VeskAI/ProviderConfig.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <unordered_map>

namespace vesk::agent {

// Thrown at a cancellation check; the loop's owner ends its stream normally.
struct ToolLoopCancelled
{
};

// Where one loop's progress goes. Called on the loop's thread, in order.
class ToolLoopSink
{
public:
    enum class ToolStep { pending, started, completed };

    virtual ~ToolLoopSink() = default;

    // True once the reader has stopped the run.
    [[nodiscard]] virtual bool isCancelled() const = 0;
    virtual void delta(const QString &text) = 0;
    virtual void thinkingDelta(const QString &text) = 0;
    virtual void toolInputDelta(const QString &id, const QString &name, const QString &partialJSON) = 0;
    virtual void toolStep(ToolStep step, const ToolUseRecord &record) = 0;
    // A settled answer: with its tool uses when it asked for tools
    // (last: false, the loop goes on), else the run's final answer.
    virtual void answer(const Turn &turn, bool last) = 0;
    // The answer broke off: its partial turn carries the error. errorChunk
    // tells a provider's error chunk from a failing stream. The sink ends
    // the stream with the failure; the loop then returns.
    virtual void answerFailed(const Turn &turn, const RunFailure &failure, bool errorChunk) = 0;
};

// What a stop has to cut short and keep, as the loop goes. Touched on the
// loop's thread only.
struct ToolLoopControl
{
    ChunkReader *reader = nullptr;
    // The answer of the current iteration and its settled tool calls.
    Turn *turn = nullptr;
    const QList<ToolUseRecord> *records = nullptr;
    // The call waiting for approval or running, not settled yet.
    const ToolUseRecord *current = nullptr;
};

struct ToolLoopRequest
{
    ai::LLMProviderService *client = nullptr; // kept alive by the caller
    QList<ai::LLMMessage> messages;
    QString model;
    std::optional<QString> systemPrompt;
    std::optional<QList<ai::ToolDefinition>> definitions;
    // The output limit of the next request, given the messages so far.
    std::function<int(const QList<ai::LLMMessage> &messages)> maxTokens;
    std::optional<int> thinkingBudget;
    std::optional<QString> thinkingEffort;
    // Looked up by name; a later tool of the same name has replaced an
    // earlier one.
    std::unordered_map<QString, AgentToolPtr> tools;
    std::optional<ToolExecutionContext> context; // absent: no tool runs
    int maxIterations = 0;
    // Asked before each call when given; must not throw.
    std::function<QCoro::Task<bool>(ai::ToolCall call, ToolCategory category)> confirm;
    // Without confirm: the result a dangerous call gets instead of running.
    // Absent: every call runs unasked.
    std::optional<QString> unaskedDangerousRefusal;
    // Reasoning blocks are stamped with this provider and model, so a
    // stored turn knows whose they are.
    std::optional<ai::ProviderConfig> origin;
};

// Runs the loop until an answer without tool calls (or without a context),
// maxIterations, or a failed answer (reported to the sink). Throws
// ToolLoopCancelled when stopped, and whatever the sink throws.
[[nodiscard]] QCoro::Task<> runToolLoop(ToolLoopRequest request, ToolLoopSink &sink, ToolLoopControl &control);

} // namespace vesk::agent

/*
 * Runs the tool the model asked for and folds the finished round back into the message list.
 * Failures of a tool become ToolOutput text instead of exceptions, so the model can read them;
 * appendToolRound then adds the answer and its results as a pair.
 */
#include "VeskAgent/ToolRound.h"

#include "platform/core/Error.h"

#include <exception>

namespace vesk::agent {

QCoro::Task<ToolOutput> executeToolCall(AgentToolPtr tool, ai::ToolCall call, ToolExecutionContext context)
{
    if (!tool)
        co_return ToolOutput::error(QStringLiteral("Unknown tool: ") + call.name);
    try {
        // The await has to stay inside the try: a tool that fails after suspending throws at
        // co_await, and only there can the handlers below catch it.
        QCoro::Task<ToolOutput> running = tool->execute(call.input, std::move(context));
        co_return co_await running;
    } catch (const VeskError &error) {
        co_return ToolOutput::error(QStringLiteral("Tool error: ") + error.userMessage());
    } catch (const std::exception &error) {
        co_return ToolOutput::error(QStringLiteral("Tool error: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        co_return ToolOutput::error(QStringLiteral("Tool error: unknown failure"));
    }
}

void appendToolRound(QList<ai::LLMMessage> &messages, const QList<ai::ReasoningBlock> &reasoning, const QString &text,
                     const QList<ai::ToolCall> &calls, const QList<ai::ToolResult> &results)
{
    QList<ai::LLMMessage::ContentPart> assistantParts;
    for (const ai::ReasoningBlock &block : reasoning)
        assistantParts.append(ai::LLMMessage::ContentPart::makeReasoning(block));
    // Empty text adds no part, so an answer made of calls alone carries just its reasoning and
    // calls.
    if (!text.isEmpty())
        assistantParts.append(ai::LLMMessage::ContentPart::makeText(text));
    for (const ai::ToolCall &call : calls)
        assistantParts.append(ai::LLMMessage::ContentPart::makeToolUse(call));
    QList<ai::LLMMessage::ContentPart> resultParts;
    for (const ai::ToolResult &result : results)
        resultParts.append(ai::LLMMessage::ContentPart::makeToolResult(result));
    // The assistant message goes first, since the results answer calls that must already stand in
    // the history.
    messages.append(ai::LLMMessage(ai::LLMMessage::Role::Assistant, assistantParts));
    messages.append(ai::LLMMessage(ai::LLMMessage::Role::User, resultParts));
}

} // namespace vesk::agent

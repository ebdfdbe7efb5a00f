/*
 * Turns the argument lists of the three sendMessage overloads into one ChatRequest and hands it to
 * stream, which does the actual work. None of them is a coroutine itself: the request is built
 * during the call, and the caller receives stream's own generator.
 */
#include "VeskAI/LLMProviderService.h"

namespace vesk::ai {

QCoro::AsyncGenerator<StreamChunk> LLMProviderService::sendMessage(QList<LLMMessage> messages, QString model,
                                                                   std::optional<QString> systemPrompt, int maxTokens)
{
    // The values are matched to ChatRequest's members by position, so reordering or inserting a
    // member there means changing all three overloads. Empty braces leave tools and thinking
    // settings value-initialised.
    return stream(ChatRequest{std::move(messages), std::move(model), std::move(systemPrompt), maxTokens, {}, {}, {}, {}});
}

QCoro::AsyncGenerator<StreamChunk> LLMProviderService::sendMessage(QList<LLMMessage> messages, QString model,
                                                                   std::optional<QString> systemPrompt, int maxTokens,
                                                                   std::optional<QList<ToolDefinition>> tools)
{
    return stream(ChatRequest{std::move(messages), std::move(model), std::move(systemPrompt), maxTokens,
                              std::move(tools), {}, {}, {}});
}

QCoro::AsyncGenerator<StreamChunk> LLMProviderService::sendMessage(QList<LLMMessage> messages, QString model,
                                                                   std::optional<QString> systemPrompt, int maxTokens,
                                                                   std::optional<QList<ToolDefinition>> tools,
                                                                   std::optional<int> thinkingBudget,
                                                                   std::optional<QString> thinkingEffort)
{
    // The last member stays empty even in this fullest overload.
    return stream(ChatRequest{std::move(messages), std::move(model), std::move(systemPrompt), maxTokens,
                              std::move(tools), thinkingBudget, std::move(thinkingEffort), {}});
}

} // namespace vesk::ai

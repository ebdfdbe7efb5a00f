#pragma once

#include "VeskAI/ClientOptions.h"
#include "VeskAI/LLMMessage.h"
#include "VeskAI/StreamChunk.h"

#include <QCoro/QCoroAsyncGenerator>

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

namespace vesk::ai {

// Everything one model request needs besides the client's own endpoint and
// credential.
struct ChatRequest
{
    QList<LLMMessage> messages;
    QString model;
    std::optional<QString> systemPrompt;
    int maxTokens = 4096;
    std::optional<QList<ToolDefinition>> tools; // absent: no tools
    std::optional<int> thinkingBudget;          // Anthropic only
    std::optional<QString> thinkingEffort;      // Anthropic only
    // Optional: lets the caller stop the stream from outside its loop.
    QPointer<net::CancellationToken> cancellation;
};

// A chat client for one wire format.
//
// Each sendMessage form sends the request at once and returns a stream of
// chunks. Iterate it with co_await on the thread that called sendMessage
// (the client's network objects live there). The stream ends after the last
// chunk (a Finished chunk when the provider reported the end of the reply),
// or throws an LLMProviderError out of begin()/operator++; chunks already
// yielded stay valid. Dropping the generator aborts the request at once and
// nothing further is produced. The network buffer is unbounded, so a slow
// reader never loses chunks.
class LLMProviderService
{
public:
    virtual ~LLMProviderService() = default;

    [[nodiscard]] QCoro::AsyncGenerator<StreamChunk> sendMessage(QList<LLMMessage> messages, QString model,
                                                                 std::optional<QString> systemPrompt, int maxTokens);
    [[nodiscard]] QCoro::AsyncGenerator<StreamChunk> sendMessage(QList<LLMMessage> messages, QString model,
                                                                 std::optional<QString> systemPrompt, int maxTokens,
                                                                 std::optional<QList<ToolDefinition>> tools);
    // The thinking options reach only clients that understand them
    // (Anthropic); the others drop them.
    [[nodiscard]] QCoro::AsyncGenerator<StreamChunk> sendMessage(QList<LLMMessage> messages, QString model,
                                                                 std::optional<QString> systemPrompt, int maxTokens,
                                                                 std::optional<QList<ToolDefinition>> tools,
                                                                 std::optional<int> thinkingBudget,
                                                                 std::optional<QString> thinkingEffort);
    [[nodiscard]] QCoro::AsyncGenerator<StreamChunk> sendMessage(ChatRequest request) { return stream(std::move(request)); }

protected:
    // The one operation each client implements. Clients that do not take
    // thinking options ignore those two fields.
    [[nodiscard]] virtual QCoro::AsyncGenerator<StreamChunk> stream(ChatRequest request) = 0;
};

} // namespace vesk::ai

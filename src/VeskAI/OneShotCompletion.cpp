/*
 * Runs a single prompt against a provider and collects the streamed reply into one answer. The
 * order is fixed: find the credential, ask whether the answer is still wanted, build the client,
 * then read chunk by chunk. Early endings return the text gathered so far with the stopped flag
 * set, while a missing credential and stream failures leave as exceptions.
 */
#include "VeskAI/OneShotCompletion.h"

#include "VeskAI/CredentialResolver.h"
#include "VeskAI/LLMProviderError.h"
#include "VeskAI/LLMProviderService.h"
#include "VeskAI/ProviderRegistry.h"
#include "VeskAI/ProviderRouter.h"

#include <QCoro/QCoroAsyncGenerator>

#include <memory>

namespace vesk::ai {

QString modelOrDefault(const ProviderRegistry &registry, const QString &providerId, const QString &chosen)
{
    if (!chosen.isEmpty())
        return chosen;
    if (const std::optional<ProviderInfo> info = registry.provider(providerId))
        return info->defaultModelId;
    return {};
}

QCoro::Task<OneShotAnswer> completeOnce(OneShotRequest request, OneShotServices services,
                                        std::function<ChunkAnswer(const StreamChunk &)> onChunk)
{
    OneShotAnswer answer;
    std::optional<QString> credential = std::move(services.credential);
    if (!credential)
        credential = services.resolveCredential ? services.resolveCredential(request.config.providerId)
                                                : CredentialResolver::resolve(request.config.providerId);
    // Asked after the credential lookup, which may have blocked for a while, and before the
    // missing-key check: a request nobody wants any more returns as stopped instead of throwing.
    if (request.wanted && !request.wanted()) {
        answer.stopped = true;
        co_return answer;
    }
    if (!credential)
        throw LLMProviderError::missingAPIKey();
    const ProviderRouter router(services.clientOptions, services.registry);
    std::unique_ptr<LLMProviderService> client = router.provider(request.config, *credential);
    ChatRequest chat;
    chat.messages = {LLMMessage(LLMMessage::Role::User, request.userMessage)};
    chat.model = request.config.model;
    chat.systemPrompt = request.systemPrompt;
    chat.maxTokens = request.maxTokens;
    chat.cancellation = request.cancellation;
    QCoro::AsyncGenerator<StreamChunk> stream = client->sendMessage(std::move(chat));
    auto it = co_await stream.begin();
    while (it != stream.end()) {
        // The chunk that has just arrived is dropped when the answer is no longer wanted; text
        // joined earlier stays.
        if (request.wanted && !request.wanted()) {
            answer.stopped = true;
            co_return answer;
        }
        const StreamChunk &chunk = *it;
        // An error chunk does not end the loop. The first one's text is kept and later ones are
        // ignored.
        if (chunk.kind == StreamChunk::Kind::Delta)
            answer.text += chunk.text;
        else if (chunk.kind == StreamChunk::Kind::Error && !answer.error)
            answer.error = chunk.text;
        // Runs after the join, so the chunk that triggers the stop is part of the text: with
        // deltas "Hel" and "lo" and a stop on the second, the answer holds "Hello".
        if (onChunk && onChunk(chunk) == ChunkAnswer::stop) {
            answer.stopped = true;
            co_return answer;
        }
        co_await ++it;
    }
    co_return answer;
}

} // namespace vesk::ai

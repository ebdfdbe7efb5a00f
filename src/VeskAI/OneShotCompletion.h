#pragma once

// One whole answer from a provider: a user message under an optional
// system prompt, no tools, no thinking options. The chore of the features
// that ask once and take the text (translation, recording summaries, the
// Markdown rewrite popup, the provider settings' connection test):
// credential, client by the provider's wire format, the stream read to its
// end and the deltas joined.

#include "VeskAI/ClientOptions.h"
#include "VeskAI/ProviderConfig.h"
#include "VeskAI/StreamChunk.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace vesk::net {
class CancellationToken;
}

namespace vesk::ai {

class ProviderRegistry;

struct OneShotRequest
{
    // Provider and model; the model is also the request's.
    ProviderConfig config;
    std::optional<QString> systemPrompt;
    QString userMessage;
    int maxTokens = 4096;
    // Stop: cancelling ends the stream (an LLMProviderError, Cancelled).
    QPointer<net::CancellationToken> cancellation;
    // Asked once the credential is known and before each chunk; false
    // ends the reading (the answer says stopped). None: always wanted.
    std::function<bool()> wanted;
};

struct OneShotServices
{
    ClientOptions clientOptions;
    // None: the shared registry.
    ProviderRegistry *registry = nullptr;
    // The credential to send as is; none: resolved by resolveCredential,
    // else by CredentialResolver::resolve.
    std::optional<QString> credential;
    std::function<std::optional<QString>(const QString &providerId)> resolveCredential;
};

enum class ChunkAnswer { keepReading, stop };

struct OneShotAnswer
{
    // The deltas joined, up to where the reading ended.
    QString text;
    // The text of the first error chunk the stream sent, if any.
    std::optional<QString> error;
    // Ended early: no longer wanted, or stopped by the chunk callback.
    bool stopped = false;
};

// The model a request to the provider uses: `chosen` when it is not empty,
// else the provider's default model, else the empty text. Pure.
[[nodiscard]] QString modelOrDefault(const ProviderRegistry &registry, const QString &providerId,
                                     const QString &chosen);

// Resolves the credential, builds the client and reads the stream to its
// end. `onChunk`, when given, sees every chunk (after its delta is joined)
// and may stop the reading. Throws LLMProviderError: missingAPIKey without a
// credential, unknownProvider, and what the stream throws (Cancelled after
// Stop). The credential resolver may block; the stream is read on the
// calling thread, which needs an event loop.
[[nodiscard]] QCoro::Task<OneShotAnswer> completeOnce(OneShotRequest request, OneShotServices services = {},
                                                      std::function<ChunkAnswer(const StreamChunk &)> onChunk = {});

} // namespace vesk::ai

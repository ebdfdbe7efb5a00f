#pragma once

#include "VeskAI/LLMProviderService.h"
#include "VeskAI/ProviderConfig.h"

#include <QString>

#include <memory>
#include <optional>

namespace vesk::agent {

// How an agent session gets its provider client: the credential lookup and
// the router, behind one interface so tests (and a sub-agent) can hand in
// a scripted client.
class ProviderClientFactory
{
public:
    virtual ~ProviderClientFactory() = default;

    // The credential for the provider, or none when it has no usable one
    // (the empty text is a credential: a provider that needs none). May block
    // while a sign-in token is exchanged.
    [[nodiscard]] virtual std::optional<QString> resolveCredential(const QString &providerId) = 0;
    // A client for the configuration's provider. Throws ai::LLMProviderError
    // (unknownProvider) when the provider is not registered.
    [[nodiscard]] virtual std::unique_ptr<ai::LLMProviderService> makeClient(const ai::ProviderConfig &config,
                                                                             const QString &credential) = 0;
    // The output-token limit to ask for: the catalogue's, else 4096.
    [[nodiscard]] virtual int maxTokens(const ai::ProviderConfig &config) const { return config.maxTokens(); }
    // The model's context window in tokens, or 0 when it is not known.
    [[nodiscard]] virtual int contextWindow(const ai::ProviderConfig &config) const
    {
        const auto model = config.modelInfo();
        return model ? model->contextWindow : 0;
    }
};

} // namespace vesk::agent

#pragma once

#include "VeskAgent/ProviderClientFactory.h"
#include "VeskAI/ProviderRouter.h"

namespace vesk::agent {

// The factory the application uses: the provider router for clients, a
// credential resolver for keys (the chat passes the keychain-and-environment
// resolver of the provider layer), and the registry's model list for token
// limits.
class RouterClientFactory final : public ProviderClientFactory
{
public:
    // registry: where providers and their models are looked up; null means
    // the shared registry. It must outlive the factory.
    RouterClientFactory(ai::ProviderRouter router, ai::ProviderRouter::CredentialResolver resolver,
                        ai::ProviderRegistry *registry = nullptr);

    [[nodiscard]] std::optional<QString> resolveCredential(const QString &providerId) override;
    [[nodiscard]] std::unique_ptr<ai::LLMProviderService> makeClient(const ai::ProviderConfig &config,
                                                                     const QString &credential) override;
    [[nodiscard]] int maxTokens(const ai::ProviderConfig &config) const override;
    [[nodiscard]] int contextWindow(const ai::ProviderConfig &config) const override;

private:
    ai::ProviderRouter m_router;
    ai::ProviderRouter::CredentialResolver m_resolver;
    ai::ProviderRegistry *m_registry;
};

} // namespace vesk::agent

/*
 * Passes credential lookups to the resolver and client creation to the router, and answers both
 * token limits from the registry's model list. The registry is picked anew on each limit query, so
 * a null pointer follows the shared one.
 */
#include "VeskAgent/RouterClientFactory.h"

#include "VeskAI/ProviderRegistry.h"

namespace vesk::agent {

RouterClientFactory::RouterClientFactory(ai::ProviderRouter router, ai::ProviderRouter::CredentialResolver resolver,
                                         ai::ProviderRegistry *registry)
    : m_router(std::move(router)), m_resolver(std::move(resolver)), m_registry(registry)
{
}

std::optional<QString> RouterClientFactory::resolveCredential(const QString &providerId)
{
    // Without a resolver, no provider has a credential.
    return m_resolver ? m_resolver(providerId) : std::nullopt;
}

std::unique_ptr<ai::LLMProviderService> RouterClientFactory::makeClient(const ai::ProviderConfig &config,
                                                                       const QString &credential)
{
    return m_router.provider(config, credential);
}

// Both ids must match exactly. A model listed with 8192 gives 8192; an unknown provider or model
// gives 4096.
int RouterClientFactory::maxTokens(const ai::ProviderConfig &config) const
{
    const ai::ProviderRegistry &registry = m_registry ? *m_registry : ai::ProviderRegistry::shared();
    if (const auto provider = registry.provider(config.providerId)) {
        for (const ai::ModelInfo &model : provider->models) {
            if (model.id == config.model)
                return model.maxTokens;
        }
    }
    return 4096;
}

// Same lookup as maxTokens, but a miss gives 0, which callers read as "not known", not as a size.
int RouterClientFactory::contextWindow(const ai::ProviderConfig &config) const
{
    const ai::ProviderRegistry &registry = m_registry ? *m_registry : ai::ProviderRegistry::shared();
    if (const auto provider = registry.provider(config.providerId)) {
        for (const ai::ModelInfo &model : provider->models) {
            if (model.id == config.model)
                return model.contextWindow;
        }
    }
    return 0;
}

} // namespace vesk::agent

/*
 * Turns a configuration into a client for its provider. The three overloads form a chain: the
 * shortest supplies the standard credential lookup, the next runs a lookup, and the one taking the
 * credential text finds the registry entry and picks the client class from its API format.
 */
#include "VeskAI/ProviderRouter.h"

#include "VeskAI/AnthropicProvider.h"
#include "VeskAI/BuiltInProviders.h"
#include "VeskAI/CredentialResolver.h"
#include "VeskAI/GoogleProvider.h"
#include "VeskAI/LLMProviderError.h"
#include "VeskAI/OpenAIProvider.h"
#include "VeskAI/OpenAIResponsesProvider.h"
#include "VeskAI/ProviderRegistry.h"

namespace vesk::ai {

ProviderRouter::ProviderRouter(ClientOptions options, ProviderRegistry *registry)
    : m_options(options), m_registry(registry)
{
}

std::unique_ptr<LLMProviderService> ProviderRouter::provider(const ProviderConfig &config, const QString &credential) const
{
    // The registry passed to the constructor is not owned and must outlive the router. With none,
    // the shared one is fetched on each call.
    ProviderRegistry &registry = m_registry ? *m_registry : ProviderRegistry::shared();
    const auto info = registry.provider(config.providerId);
    if (!info)
        throw LLMProviderError::unknownProvider(config.providerId);
    switch (info->apiFormat) {
    case APIFormat::AnthropicMessages:
        return std::make_unique<AnthropicProvider>(credential, info->baseURL, info->customHeaders, m_options);
    case APIFormat::OpenAICompletions:
        return std::make_unique<OpenAIProvider>(credential, info->baseURL, info->customHeaders, m_options,
                                                info->outputLimitKey);
    case APIFormat::OpenAIResponses:
        return std::make_unique<OpenAIResponsesProvider>(credential, info->baseURL, info->customHeaders, m_options,
                                                         BuiltInProviders::settings().chatGPTAuthClaim);
    case APIFormat::GoogleGenerativeAI:
        return std::make_unique<GoogleProvider>(credential, info->baseURL, info->customHeaders, m_options);
    }
    // Reached only when apiFormat holds a value that matches no case above.
    throw LLMProviderError::unknownProvider(config.providerId);
}

std::unique_ptr<LLMProviderService> ProviderRouter::provider(const ProviderConfig &config,
                                                             const CredentialSource &resolve) const
{
    // An empty std::function counts as having no credential, since calling it would throw
    // std::bad_function_call. This step precedes the registry lookup, so an unknown provider
    // without a credential reports missingAPIKey, not unknownProvider.
    const std::optional<QString> credential = resolve ? resolve(config.providerId) : std::nullopt;
    if (!credential)
        throw LLMProviderError::missingAPIKey();
    return provider(config, *credential);
}

std::unique_ptr<LLMProviderService> ProviderRouter::provider(const ProviderConfig &config) const
{
    // The full qualification is needed: inside this class the plain name CredentialResolver means
    // the std::function alias, which has no resolve().
    return provider(config, CredentialSource([](const QString &id) { return vesk::ai::CredentialResolver::resolve(id); }));
}

} // namespace vesk::ai

#pragma once

#include "VeskAI/ClientOptions.h"
#include "VeskAI/LLMProviderService.h"
#include "VeskAI/ProviderConfig.h"

#include <functional>
#include <memory>
#include <optional>

namespace vesk::ai {

class ProviderRegistry;

// Builds the client of a configuration's provider by its wire format. Holds
// no state besides the transport options; each call builds a new client.
// Any thread; the client must then be used on the thread that iterates its
// streams.
class ProviderRouter final
{
public:
    // Resolves a provider's credential: nothing when there is none, the
    // empty text for a provider that needs none. May block (the credential
    // resolver can exchange a token over the network).
    using CredentialSource = std::function<std::optional<QString>(const QString &providerId)>;
    using CredentialResolver = CredentialSource; // the earlier name, kept for callers

    explicit ProviderRouter(ClientOptions options = {}, ProviderRegistry *registry = nullptr);

    // The client for config's provider with the given credential (sent as
    // is, also when empty). Throws LLMProviderError::unknownProvider when the
    // provider is not registered.
    [[nodiscard]] std::unique_ptr<LLMProviderService> provider(const ProviderConfig &config, const QString &credential) const;

    // Resolves the credential with CredentialResolver first; throws
    // missingAPIKey when there is none (empty text counts as a credential).
    // May block while the resolver exchanges a code-assistant token.
    [[nodiscard]] std::unique_ptr<LLMProviderService> provider(const ProviderConfig &config) const;

    // The same with another resolver.
    [[nodiscard]] std::unique_ptr<LLMProviderService> provider(const ProviderConfig &config,
                                                               const CredentialSource &resolve) const;

private:
    ClientOptions m_options;
    ProviderRegistry *m_registry;
};

} // namespace vesk::ai

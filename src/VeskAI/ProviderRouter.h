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
    using CredentialResolver = std::function<std::optional<QString>(const QString &providerId)>;

    explicit ProviderRouter(ClientOptions options = {}, ProviderRegistry *registry = nullptr);

    // The client for config's provider with the given credential (sent as
    // is, also when empty). Throws LLMProviderError::unknownProvider when the
    // provider is not registered.
    [[nodiscard]] std::unique_ptr<LLMProviderService> provider(const ProviderConfig &config, const QString &credential) const;

    // Resolves the credential first; throws missingAPIKey when the resolver
    // gives nothing (empty text counts as a credential).
    [[nodiscard]] std::unique_ptr<LLMProviderService> provider(const ProviderConfig &config,
                                                               const CredentialResolver &resolve) const;

private:
    ClientOptions m_options;
    ProviderRegistry *m_registry;
};

} // namespace vesk::ai

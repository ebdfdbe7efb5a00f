/*
 * Builds the fixed table of providers and picks one from it. The order in the constructor carries
 * meaning: the automatic choice goes to the earliest keyed provider that has a key, and the front
 * entry is the last resort. A choice reads the setting first, then looks up keys one provider at a
 * time and stops at the first that can run.
 */
#include "search/WebSearchProviderRegistry.h"

#include "library/support/Preferences.h"
#include "search/BraveSearchProvider.h"
#include "search/DuckDuckGoSearchProvider.h"
#include "search/ExaSearchProvider.h"
#include "search/SerperSearchProvider.h"
#include "search/TavilySearchProvider.h"

namespace vesk {

const WebSearchProviderRegistry &WebSearchProviderRegistry::shared()
{
    static const WebSearchProviderRegistry registry;
    return registry;
}

// With keys for Tavily and Serper alone, the automatic choice is Tavily, which stands earlier. The
// front entry must be able to run without a key, because currentProvider() returns it unchecked.
WebSearchProviderRegistry::WebSearchProviderRegistry(const WebSearchSettings &settings, Preferences *preferences)
    : m_providers{std::make_shared<DuckDuckGoSearchProvider>(settings), std::make_shared<BraveSearchProvider>(settings),
                  std::make_shared<TavilySearchProvider>(settings), std::make_shared<ExaSearchProvider>(settings),
                  std::make_shared<SerperSearchProvider>(settings)},
      m_preferences(preferences)
{
}

Preferences &WebSearchProviderRegistry::preferences() const
{
    return m_preferences ? *m_preferences : Preferences::shared();
}

std::vector<WebSearchProviderPtr> WebSearchProviderRegistry::keyedProviders() const
{
    std::vector<WebSearchProviderPtr> keyed;
    for (const WebSearchProviderPtr &provider : m_providers)
        if (provider->requiresAPIKey())
            keyed.push_back(provider);
    return keyed;
}

std::optional<QString> WebSearchProviderRegistry::apiKey(const WebSearchProvider &provider)
{
    return provider.resolveAPIKey();
}

QString WebSearchProviderRegistry::storedSelection() const
{
    return preferences().stringValue(prefkeys::webSearchProvider, kAuto);
}

WebSearchProviderPtr WebSearchProviderRegistry::currentProvider() const
{
    const QString selection = storedSelection();
    if (selection != kAuto) {
        for (const WebSearchProviderPtr &provider : m_providers) {
            if (provider->id() != selection)
                continue;
            // A selected provider whose key is missing is passed over without an error: the break
            // leads to the automatic choice below.
            if (!provider->requiresAPIKey() || apiKey(*provider))
                return provider;
            break;
        }
    }
    for (const WebSearchProviderPtr &provider : m_providers)
        if (provider->requiresAPIKey() && apiKey(*provider))
            return provider;
    return m_providers.front();
}

} // namespace vesk

#pragma once

// The five web-search services in their fixed order (DuckDuckGo, Brave,
// Tavily, Exa, Serper), their key lookup, and the choice of the one to use:
// the "webSearchProvider" setting when it names a provider that can run (a
// keyless one, or one with a key), else the first keyed provider with a
// key, else DuckDuckGo. An absent setting, "auto", or an id no provider has
// all lead to the automatic choice; the comparison is exact ("Auto" is no
// id). The choice is made afresh at every call, from the setting and the
// keys as they are then; nothing is cached.
//
// The table never changes after construction, so a registry may be read
// from any thread; currentProvider() and apiKey() read the keyring and the
// settings synchronously. shared() is created once, on first use, from the
// default settings (thread-safe).

#include "search/WebSearchProvider.h"
#include "search/WebSearchSettings.h"

#include <memory>
#include <vector>

namespace vesk {

class Preferences;

using WebSearchProviderPtr = std::shared_ptr<const WebSearchProvider>;

class WebSearchProviderRegistry final
{
public:
    static inline const QString kAuto = QStringLiteral("auto");

    [[nodiscard]] static const WebSearchProviderRegistry &shared();

    // The five services at the settings' hosts; the setting is read from
    // `preferences` (Preferences::shared() when null), which must outlive
    // the registry.
    explicit WebSearchProviderRegistry(const WebSearchSettings &settings = {}, Preferences *preferences = nullptr);

    [[nodiscard]] const std::vector<WebSearchProviderPtr> &allProviders() const { return m_providers; }
    // The providers that need a key, in table order.
    [[nodiscard]] std::vector<WebSearchProviderPtr> keyedProviders() const;
    // The provider's key: its keyring item, else its environment variable;
    // empty counts as missing.
    [[nodiscard]] static std::optional<QString> apiKey(const WebSearchProvider &provider);
    // The provider to use now; never null.
    [[nodiscard]] WebSearchProviderPtr currentProvider() const;
    // The stored "webSearchProvider" text, "auto" when there is none.
    [[nodiscard]] QString storedSelection() const;

    [[nodiscard]] Preferences &preferences() const;

private:
    std::vector<WebSearchProviderPtr> m_providers;
    Preferences *m_preferences;
};

} // namespace vesk

#pragma once

#include "VeskAI/ProviderInfo.h"

#include <QList>
#include <QString>

#include <QHash>

#include <mutex>
#include <optional>

namespace vesk::ai {

// The one process-wide table of providers: the built-in catalogue, put in
// when the shared instance is first used, plus the user's local servers,
// registered later. Any thread may read it; writes come from the main
// thread. One non-recursive mutex guards the table; every operation holds
// it only while it touches the table and calls nothing that takes it again.
// Values handed out are copies. Entries are replaced; removing one is for
// a test's own providers.
class ProviderRegistry final
{
public:
    // The shared instance, created (and filled with the catalogue built from
    // BuiltInProviders::settings()) exactly once, even under concurrent
    // first use.
    [[nodiscard]] static ProviderRegistry &shared();

    // An empty registry (tests; the shared one is filled on creation).
    ProviderRegistry() = default;
    ProviderRegistry(const ProviderRegistry &) = delete;
    ProviderRegistry &operator=(const ProviderRegistry &) = delete;

    // Stores the provider under its id, replacing any entry with that id.
    void registerProvider(const ProviderInfo &provider);
    // Removes the entry with that id, if any.
    void unregisterProvider(const QString &providerId);
    [[nodiscard]] std::optional<ProviderInfo> provider(const QString &providerId) const;
    // The first model with that id in any provider (which provider wins when
    // several list it is not defined).
    [[nodiscard]] std::optional<ModelInfo> model(const QString &modelId) const;
    // Sorted by displayOrder, then displayName by UTF-16 code units (no
    // locale rules).
    [[nodiscard]] QList<ProviderInfo> allProviders() const;

private:
    mutable std::mutex m_lock;
    QHash<QString, ProviderInfo> m_providers;
};

// A compatibility view over three hosted services.
enum class AIProvider { OpenAI, Anthropic, Google };
[[nodiscard]] QString toRawValue(AIProvider provider);
[[nodiscard]] std::optional<AIProvider> aiProviderFromRawValue(const QString &raw);
[[nodiscard]] QString displayName(AIProvider provider);
[[nodiscard]] QString defaultModel(AIProvider provider);
[[nodiscard]] QList<ModelInfo> models(AIProvider provider);
[[nodiscard]] inline bool supportsVision(AIProvider) { return true; }
[[nodiscard]] inline QList<AIProvider> allAIProviders() { return {AIProvider::OpenAI, AIProvider::Anthropic, AIProvider::Google}; }

namespace ModelRegistry {
[[nodiscard]] std::optional<ModelInfo> model(const QString &modelId);
} // namespace ModelRegistry

} // namespace vesk::ai

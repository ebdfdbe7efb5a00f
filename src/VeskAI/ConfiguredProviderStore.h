#pragma once

#include "VeskAI/ProviderInfo.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace vesk::ai {

class LocalProviderStore;
class ProviderRegistry;
class SettingsStore;

// Which registered providers the user can pick, and the models offered.
// A local provider counts when the local provider store has a configuration
// for it; any other when the credential resolver gives it a credential (the
// empty text counts). The set changes only in refresh(), which the settings
// page calls after each change of keys, sign-ins, local servers or enabled
// models. Models listed in the setting "disabledModelIds" are left out of
// enabledModels() under every provider.
//
// Main thread only. refresh() calls the resolver once per non-local
// provider and may wait for the code assistant's token exchange.
class ConfiguredProviderStore final : public QObject
{
    Q_OBJECT
public:
    using Resolver = std::function<std::optional<QString>(const QString &providerId)>;

    struct EnabledModel
    {
        ProviderInfo provider;
        ModelInfo model;
    };

    static inline const QString DisabledModelsKey = QStringLiteral("disabledModelIds");

    // Refreshes at once. registry null: the shared one; resolver empty:
    // CredentialResolver::resolve.
    ConfiguredProviderStore(SettingsStore &settings, LocalProviderStore &localProviders,
                            ProviderRegistry *registry = nullptr, Resolver resolver = {}, QObject *parent = nullptr);

    [[nodiscard]] const QSet<QString> &configuredLLMProviderIds() const { return m_configured; }
    void refresh();
    [[nodiscard]] QList<ProviderInfo> configuredProviders() const;
    [[nodiscard]] QList<ProviderInfo> unconfiguredProviders() const;
    [[nodiscard]] QList<EnabledModel> enabledModels() const;

Q_SIGNALS:
    // Only when refresh() finds a different set.
    void changed();

private:
    SettingsStore &m_settings;
    LocalProviderStore &m_local;
    ProviderRegistry &m_registry;
    Resolver m_resolve;
    QSet<QString> m_configured;
};

} // namespace vesk::ai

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
// refreshInBackground() makes the same calls on a worker thread (the
// resolver must then be callable from any thread, for as long as a read
// runs) and takes the answer
// on the main thread; until a first read has landed, hasRead() is false
// and the set is empty, which callers must not show as "no provider".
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

    enum class FirstRead { now, inBackground };

    // Refreshes at once, or starts refreshInBackground(). registry null:
    // the shared one; resolver empty: CredentialResolver::resolve.
    ConfiguredProviderStore(SettingsStore &settings, LocalProviderStore &localProviders,
                            ProviderRegistry *registry = nullptr, Resolver resolver = {}, QObject *parent = nullptr,
                            FirstRead firstRead = FirstRead::now);

    [[nodiscard]] const QSet<QString> &configuredLLMProviderIds() const { return m_configured; }
    [[nodiscard]] const ProviderRegistry &registry() const { return m_registry; }
    // A read has landed (false only while the first background read runs).
    [[nodiscard]] bool hasRead() const { return m_hasRead; }
    // A background read still on its way is dropped: this one is newer.
    void refresh();
    void refreshInBackground();
    [[nodiscard]] QList<ProviderInfo> configuredProviders() const;
    [[nodiscard]] QList<ProviderInfo> unconfiguredProviders() const;
    [[nodiscard]] QList<EnabledModel> enabledModels() const;

Q_SIGNALS:
    // When a read finds a different set, and when the first read lands.
    void changed();

private:
    void apply(QSet<QString> keyed);

    SettingsStore &m_settings;
    LocalProviderStore &m_local;
    ProviderRegistry &m_registry;
    Resolver m_resolve;
    QSet<QString> m_configured;
    bool m_hasRead = false;
    quint64 m_generation = 0; // the read whose answer counts
};

} // namespace vesk::ai

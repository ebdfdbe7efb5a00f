#include "VeskAI/ConfiguredProviderStore.h"

#include "VeskAI/CredentialResolver.h"
#include "VeskAI/LocalProviderStore.h"
#include "VeskAI/ProviderRegistry.h"
#include "VeskAI/SettingsStore.h"

namespace vesk::ai {

ConfiguredProviderStore::ConfiguredProviderStore(SettingsStore &settings, LocalProviderStore &localProviders,
                                                 ProviderRegistry *registry, Resolver resolver, QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_local(localProviders),
      m_registry(registry ? *registry : ProviderRegistry::shared()),
      m_resolve(resolver ? std::move(resolver) : Resolver(&CredentialResolver::resolve))
{
    refresh();
}

void ConfiguredProviderStore::refresh()
{
    QSet<QString> found;
    for (const ProviderInfo &p : m_registry.allProviders()) {
        const bool counts = p.isLocal ? m_local.configs().contains(p.id) : m_resolve(p.id).has_value();
        if (counts)
            found.insert(p.id);
    }
    if (found == m_configured)
        return;
    m_configured = found;
    Q_EMIT changed();
}

QList<ProviderInfo> ConfiguredProviderStore::configuredProviders() const
{
    QList<ProviderInfo> out;
    for (const ProviderInfo &p : m_registry.allProviders())
        if (m_configured.contains(p.id))
            out.append(p);
    return out;
}

QList<ProviderInfo> ConfiguredProviderStore::unconfiguredProviders() const
{
    QList<ProviderInfo> out;
    for (const ProviderInfo &p : m_registry.allProviders())
        if (!m_configured.contains(p.id))
            out.append(p);
    return out;
}

QList<ConfiguredProviderStore::EnabledModel> ConfiguredProviderStore::enabledModels() const
{
    const QStringList disabledList = m_settings.value(DisabledModelsKey).toStringList();
    const QSet<QString> disabled(disabledList.cbegin(), disabledList.cend());
    QList<EnabledModel> out;
    for (const ProviderInfo &p : configuredProviders())
        for (const ModelInfo &m : p.models)
            if (!disabled.contains(m.id))
                out.append(EnabledModel{p, m});
    return out;
}

} // namespace vesk::ai

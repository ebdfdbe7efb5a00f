#include "VeskAI/ConfiguredProviderStore.h"

#include "VeskAI/CredentialResolver.h"
#include "VeskAI/LocalProviderStore.h"
#include "VeskAI/ProviderRegistry.h"
#include "VeskAI/SettingsStore.h"
#include "platform/core/FutureWatch.h"
#include "platform/core/WorkerPool.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace vesk::ai {

ConfiguredProviderStore::ConfiguredProviderStore(SettingsStore &settings, LocalProviderStore &localProviders,
                                                 ProviderRegistry *registry, Resolver resolver, QObject *parent,
                                                 FirstRead firstRead)
    : QObject(parent),
      m_settings(settings),
      m_local(localProviders),
      m_registry(registry ? *registry : ProviderRegistry::shared()),
      m_resolve(resolver ? std::move(resolver) : Resolver(&CredentialResolver::resolve))
{
    if (firstRead == FirstRead::now)
        refresh();
    else
        refreshInBackground();
}

void ConfiguredProviderStore::refresh()
{
    ++m_generation;
    QSet<QString> keyed;
    for (const ProviderInfo &p : m_registry.allProviders()) {
        if (!p.isLocal && m_resolve(p.id).has_value())
            keyed.insert(p.id);
    }
    apply(std::move(keyed));
}

void ConfiguredProviderStore::refreshInBackground()
{
    const quint64 generation = ++m_generation;
    QStringList ids;
    for (const ProviderInfo &p : m_registry.allProviders()) {
        if (!p.isLocal)
            ids.append(p.id);
    }
    // The keyring's answer can take a while (a locked collection asks the
    // user): the worker waits for it, the main thread does not.
    auto promise = std::make_shared<QPromise<QSet<QString>>>();
    QFuture<QSet<QString>> answer = promise->future();
    promise->start();
    workerPool()->start([promise, ids = std::move(ids), resolve = m_resolve] {
        QSet<QString> keyed;
        for (const QString &id : ids) {
            if (resolve(id).has_value())
                keyed.insert(id);
        }
        promise->addResult(std::move(keyed));
        promise->finish();
    });
    whenFinished(answer, this, [this, generation](const QSet<QString> &keyed) {
        if (generation == m_generation)
            apply(keyed);
    });
}

void ConfiguredProviderStore::apply(QSet<QString> keyed)
{
    // Local providers count by their configuration, read here on the main
    // thread.
    for (const ProviderInfo &p : m_registry.allProviders()) {
        if (p.isLocal && m_local.configs().contains(p.id))
            keyed.insert(p.id);
    }
    const bool first = !m_hasRead;
    m_hasRead = true;
    if (keyed == m_configured && !first)
        return;
    m_configured = std::move(keyed);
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

/*
 * Keeps a small table of user-set server addresses and model lists in step with the settings and
 * the provider registry. A change goes through setConfig or removeConfig, which alter m_configs
 * first, then announce it, save it and update the registry. Loading fills the same table from the
 * settings but registers nothing, so registerAll has to follow before stored entries reach the
 * registry. The endpoint check at the top supplies the loopback rule that setConfig applies to
 * plain http addresses.
 */
#include "VeskAI/LocalProviderStore.h"

#include "VeskAI/BuiltInProviders.h"
#include "VeskAI/ProviderRegistry.h"
#include "VeskAI/SettingsStore.h"
#include "platform/net/HttpExchange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::ai {

bool LocalEndpointCheck::isLoopbackHost(const QString &host)
{
    return net::isLoopbackHost(host);
}

LocalEndpointCheck LocalEndpointCheck::check(const QUrl &apiBase)
{
    const QString scheme = apiBase.scheme().toLower();
    if (!apiBase.isValid() || apiBase.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {Verdict::Invalid, QStringLiteral("Enter a server address starting with http:// or https://.")};
    if (scheme == QLatin1String("https") || isLoopbackHost(apiBase.host()))
        return {Verdict::Accepted, {}};
    return {Verdict::NeedsConsent,
            QStringLiteral("%1 is not on this computer and the address does not use https. Your chats, and any "
                           "documents sent with them, will travel over the network unencrypted.")
                .arg(apiBase.host())};
}

const QHash<QString, ProviderInfo> &LocalProviderStore::localProviderDefaults()
{
    // Built once on first use and never changed, so iterators and references into it stay valid
    // between calls.
    static const QHash<QString, ProviderInfo> defaults = [] {
        QHash<QString, ProviderInfo> d;
        for (const ProviderInfo &p : {BuiltInProviders::ollama(), BuiltInProviders::lmstudio()})
            d.insert(p.id, p);
        return d;
    }();
    return defaults;
}

LocalProviderStore::LocalProviderStore(SettingsStore &settings, ProviderRegistry *registry, QObject *parent)
    : QObject(parent), m_settings(settings), m_registry(registry ? *registry : ProviderRegistry::shared())
{
    // The changed() signal that load() may emit here comes before anyone can have connected to
    // this object; read configs() after construction instead.
    load();
}

LocalProviderStore::SetResult LocalProviderStore::setConfig(const QString &providerId, const QString &apiBase,
                                                            const QStringList &modelIDs, bool allowUnencrypted)
{
    if (!localProviderDefaults().contains(providerId))
        return SetResult::NotLocalProvider;
    const QUrl url(apiBase);
    if (url.isValid() && url.scheme().toLower() == QLatin1String("http") && !url.host().isEmpty()
        && !LocalEndpointCheck::isLoopbackHost(url.host()) && !allowUnencrypted)
        return SetResult::UnencryptedRefused;
    // The table must be updated before the calls below: slots of changed() may read configs(),
    // save() encodes m_configs, and registerProvider() looks the new entry up there. Setting an id
    // again replaces its old entry.
    m_configs.insert(providerId, Config{apiBase, modelIDs});
    Q_EMIT changed();
    save();
    registerProvider(providerId);
    return SetResult::Stored;
}

void LocalProviderStore::removeConfig(const QString &providerId)
{
    if (!m_configs.contains(providerId))
        return;
    m_configs.remove(providerId);
    Q_EMIT changed();
    save();
    // Registering the untouched catalogue entry under the same id takes the place of the adjusted
    // one.
    const auto it = localProviderDefaults().constFind(providerId);
    if (it != localProviderDefaults().cend())
        m_registry.registerProvider(*it);
}

QString LocalProviderStore::config(const QString &providerId) const
{
    // A stored entry with an empty address counts as having none, so the catalogue's address is
    // returned although its model list stays in use.
    const auto stored = m_configs.constFind(providerId);
    if (stored != m_configs.cend() && !stored->apiBase.isEmpty())
        return stored->apiBase;
    const auto it = localProviderDefaults().constFind(providerId);
    if (it == localProviderDefaults().cend())
        return {};
    return LocalProviderURL::apiBase(it->baseURL).toString(QUrl::FullyEncoded);
}

void LocalProviderStore::registerProvider(const QString &providerId)
{
    const auto def = localProviderDefaults().constFind(providerId);
    if (def == localProviderDefaults().cend())
        return;
    const auto stored = m_configs.constFind(providerId);
    if (stored == m_configs.cend())
        return;
    // Nothing is registered for an address that strict parsing rejects or that has no scheme.
    const QUrl url(stored->apiBase, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    // Starts from a copy of the catalogue entry, so fields not set below, such as the id, keep
    // their catalogue values.
    ProviderInfo info = *def;
    info.baseURL = LocalProviderURL::chatURL(url);
    // The first listed model becomes the default, so the order of modelIDs matters: ["b","a"]
    // makes "b" the default. An empty list leaves the provider with no models and an empty default
    // id.
    info.defaultModelId = stored->modelIDs.isEmpty() ? QString() : stored->modelIDs.first();
    info.models.clear();
    for (const QString &id : stored->modelIDs)
        info.models.append(ModelInfo{id, id, providerId, 32768, 4096, false, false});
    info.authStrategy = AuthStrategy::none();
    info.isLocal = true;
    m_registry.registerProvider(info);
}

void LocalProviderStore::registerAll()
{
    for (auto it = m_configs.cbegin(); it != m_configs.cend(); ++it)
        registerProvider(it.key());
}

QByteArray LocalProviderStore::encode(const QMap<QString, Config> &configs)
{
    QJsonObject root;
    for (auto it = configs.cbegin(); it != configs.cend(); ++it)
        root.insert(it.key(), QJsonObject{{QStringLiteral("apiBase"), it->apiBase},
                                          {QStringLiteral("modelIDs"), QJsonArray::fromStringList(it->modelIDs)}});
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// All or nothing: one entry of the wrong shape, or one model id that is not a string, rejects the
// whole table, so a caller never gets part of it. An empty object is valid and gives an empty
// table, which differs from nullopt.
std::optional<QMap<QString, LocalProviderStore::Config>> LocalProviderStore::decode(const QByteArray &data)
{
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isObject())
        return std::nullopt;
    QMap<QString, Config> out;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (!it->isObject())
            return std::nullopt;
        const QJsonObject o = it->toObject();
        const QJsonValue base = o.value(QLatin1String("apiBase"));
        const QJsonValue models = o.value(QLatin1String("modelIDs"));
        if (!base.isString() || !models.isArray())
            return std::nullopt;
        QStringList ids;
        for (const QJsonValue &m : models.toArray()) {
            if (!m.isString())
                return std::nullopt;
            ids.append(m.toString());
        }
        out.insert(it.key(), Config{base.toString(), ids});
    }
    return out;
}

void LocalProviderStore::load()
{
    // A missing or undecodable setting leaves m_configs as it was and emits nothing.
    const QVariant stored = m_settings.value(SettingsKey);
    if (!stored.isValid())
        return;
    const auto decoded = decode(stored.toByteArray());
    if (!decoded)
        return;
    // Dropping ids outside the catalogue defaults here, and refusing them in setConfig, is what
    // keeps the invariant on the keys of configs(). A dropped entry stays in the settings until
    // the next save() writes the table without it.
    QMap<QString, Config> kept;
    for (auto it = decoded->cbegin(); it != decoded->cend(); ++it)
        if (localProviderDefaults().contains(it.key()))
            kept.insert(it.key(), *it);
    // Reloading an unchanged table must not wake the listeners of changed().
    if (kept == m_configs)
        return;
    m_configs = kept;
    Q_EMIT changed();
}

void LocalProviderStore::save()
{
    // Writes the whole table each time, so removing the last entry stores an empty object and not
    // an absent setting.
    m_settings.setValue(SettingsKey, encode(m_configs));
}

} // namespace vesk::ai

/*
 * Keeps the providers in a hash keyed by id and answers lookups with copies made under one mutex,
 * so what a caller holds does not follow later registrations. ProviderConfig and the AIProvider
 * lookups of name, default model and models ask the shared registry again on each call, so they
 * see an entry replaced in the meantime. Each has its own answer for a provider that is not
 * registered.
 */
#include "VeskAI/ProviderRegistry.h"

#include "VeskAI/BuiltInProviders.h"
#include "VeskAI/ProviderConfig.h"

#include <algorithm>

namespace vesk::ai {

ProviderRegistry &ProviderRegistry::shared()
{
    // A function-local static is initialised once, thread-safely; no thread
    // can see the table before the catalogue is in.
    static ProviderRegistry *instance = [] {
        // Allocated and not deleted, so a static destructor that still looks up a provider finds a
        // live table.
        auto *registry = new ProviderRegistry;
        // Fills the table through the local pointer. A call to shared() from here, or from the
        // code that builds the catalogue, would enter this static's initialiser again, which is
        // undefined.
        for (const ProviderInfo &p : BuiltInProviders::all())
            registry->registerProvider(p);
        return registry;
    }();
    return *instance;
}

void ProviderRegistry::registerProvider(const ProviderInfo &provider)
{
    std::lock_guard guard(m_lock);
    m_providers.insert(provider.id, provider);
}

void ProviderRegistry::unregisterProvider(const QString &providerId)
{
    std::lock_guard guard(m_lock);
    m_providers.remove(providerId);
}

std::optional<ProviderInfo> ProviderRegistry::provider(const QString &providerId) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_providers.constFind(providerId);
    if (it == m_providers.cend())
        return std::nullopt;
    // The iterator points into the hash, which an insert may rearrange. The copy is made before
    // the guard is released.
    return *it;
}

std::optional<ModelInfo> ProviderRegistry::model(const QString &modelId) const
{
    std::lock_guard guard(m_lock);
    for (const ProviderInfo &p : m_providers)
        for (const ModelInfo &m : p.models)
            if (m.id == modelId)
                return m;
    return std::nullopt;
}

QList<ProviderInfo> ProviderRegistry::allProviders() const
{
    std::lock_guard guard(m_lock);
    QList<ProviderInfo> out;
    out.reserve(qsizetype(m_providers.size()));
    for (const ProviderInfo &p : m_providers)
        out.append(p);
    // The hash yields its entries in no fixed order, so the sort gives callers a steady list.
    // Order 1 "Zeta" comes before order 2 "Alpha"; with equal orders "Beta" comes before "alpha",
    // as B is 66 and a is 97. Entries equal in both keep no particular order.
    std::sort(out.begin(), out.end(), [](const ProviderInfo &a, const ProviderInfo &b) {
        if (a.displayOrder != b.displayOrder)
            return a.displayOrder < b.displayOrder;
        // QString's operator< compares UTF-16 code units, which orders
        // upper-case ASCII before lower-case, with no locale rules.
        return a.displayName < b.displayName;
    });
    return out;
}

// --- ProviderConfig lookups ---------------------------------------------

ProviderConfig ProviderConfig::make(const QString &providerId, std::optional<QString> model,
                                    std::optional<int> thinkingBudget, std::optional<QString> thinkingEffort)
{
    ProviderConfig config;
    config.providerId = providerId;
    // A model that is given is taken as it is, even when empty or not listed by the provider.
    // Without one, the provider's default is used; for an unregistered provider config.model keeps
    // its initial value.
    if (model) {
        config.model = *model;
    } else if (auto p = ProviderRegistry::shared().provider(providerId)) {
        config.model = p->defaultModelId;
    }
    config.thinkingBudget = thinkingBudget;
    config.thinkingEffort = std::move(thinkingEffort);
    return config;
}

std::optional<ModelInfo> ProviderConfig::modelInfo() const
{
    const auto p = ProviderRegistry::shared().provider(providerId);
    if (!p)
        return std::nullopt;
    // Searches this provider's own list, not the whole registry, because another provider may list
    // the same model id with other limits.
    for (const ModelInfo &m : p->models)
        if (m.id == model)
            return m;
    return std::nullopt;
}

int ProviderConfig::maxTokens() const
{
    const auto info = modelInfo();
    // The fallback covers both an unregistered provider and a model that the provider does not
    // list.
    return info ? info->maxTokens : 4096;
}

// --- compatibility views -------------------------------------------------

QString toRawValue(AIProvider provider)
{
    // The ids of the table's rows (BuiltInProviders.cpp).
    return BuiltInProviders::providerIdOf(provider);
}

std::optional<AIProvider> aiProviderFromRawValue(const QString &raw)
{
    // Finds the inverse of toRawValue() by trying each enumerator, with a case-sensitive
    // comparison. A new enumerator must be added here too, or its id yields nothing.
    for (AIProvider p : {AIProvider::OpenAI, AIProvider::Anthropic, AIProvider::Google})
        if (toRawValue(p) == raw)
            return p;
    return std::nullopt;
}

QString displayName(AIProvider provider)
{
    const auto p = ProviderRegistry::shared().provider(toRawValue(provider));
    return p ? p->displayName : toRawValue(provider);
}

QString defaultModel(AIProvider provider)
{
    const auto p = ProviderRegistry::shared().provider(toRawValue(provider));
    return p ? p->defaultModelId : QString();
}

QList<ModelInfo> models(AIProvider provider)
{
    const auto p = ProviderRegistry::shared().provider(toRawValue(provider));
    return p ? p->models : QList<ModelInfo>();
}

std::optional<ModelInfo> ModelRegistry::model(const QString &modelId)
{
    return ProviderRegistry::shared().model(modelId);
}

} // namespace vesk::ai

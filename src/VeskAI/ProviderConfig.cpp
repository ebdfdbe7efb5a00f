/*
 * Writes a provider choice to JSON and reads it back, so that a config survives the round trip as
 * an equal one.
 */
#include "VeskAI/ProviderConfig.h"

namespace vesk::ai {

QJsonObject ProviderConfig::toJson() const
{
    QJsonObject o{{QStringLiteral("providerId"), providerId}, {QStringLiteral("model"), model}};
    if (thinkingBudget)
        o.insert(QStringLiteral("thinkingBudget"), *thinkingBudget);
    if (thinkingEffort)
        o.insert(QStringLiteral("thinkingEffort"), *thinkingEffort);
    return o;
}

// Provider and model must be strings, or there is no config at all. Neither is checked against the
// known providers here.
std::optional<ProviderConfig> ProviderConfig::fromJson(const QJsonObject &o)
{
    const auto providerId = o.value(QLatin1String("providerId"));
    const auto model = o.value(QLatin1String("model"));
    if (!providerId.isString() || !model.isString())
        return std::nullopt;
    ProviderConfig config{providerId.toString(), model.toString(), {}, {}};
    const auto budget = o.value(QLatin1String("thinkingBudget"));
    // An absent or null key leaves the setting unset; a value of another type refuses the whole
    // object instead of silently losing the setting. The effort below follows the same rule.
    if (budget.isDouble())
        config.thinkingBudget = budget.toInt();
    else if (!budget.isUndefined() && !budget.isNull())
        return std::nullopt;
    const auto effort = o.value(QLatin1String("thinkingEffort"));
    if (effort.isString())
        config.thinkingEffort = effort.toString();
    else if (!effort.isUndefined() && !effort.isNull())
        return std::nullopt;
    return config;
}

} // namespace vesk::ai

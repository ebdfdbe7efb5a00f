/*
 * Resolves a provider's key and converts the recency filter to and from its text. The parser keeps
 * no table of its own: it compares the text with toRawValue() of each entry of allCases(), so a
 * new filter value has to be added to both before it can be parsed.
 */
#include "search/WebSearchProvider.h"

#include "VeskAI/KeychainService.h"
#include "platform/core/SecretEnvironment.h"

namespace vesk {

std::optional<QString> WebSearchProvider::resolveAPIKey() const
{
    // An item stored as empty text does not end the lookup; the environment variable still gets
    // its turn.
    if (std::optional<QString> stored = ai::KeychainService::apiKey(id()); stored && !stored->isEmpty())
        return stored;
    if (const std::optional<QString> variable = envVar()) {
        // Withdrawn from the environment at start, kept for us alone.
        if (std::optional<QString> value = environmentSecret(*variable); value && !value->isEmpty())
            return value;
    }
    return std::nullopt;
}

QString toRawValue(WebSearchFreshness freshness)
{
    switch (freshness) {
    case WebSearchFreshness::day: return QStringLiteral("day");
    case WebSearchFreshness::week: return QStringLiteral("week");
    case WebSearchFreshness::month: return QStringLiteral("month");
    case WebSearchFreshness::year: return QStringLiteral("year");
    }
    // With no default label above, compilers can warn about an enumerator that has no case.
    return QString();
}

template <>
QList<WebSearchFreshness> allCases<WebSearchFreshness>()
{
    return {WebSearchFreshness::day, WebSearchFreshness::week, WebSearchFreshness::month, WebSearchFreshness::year};
}

template <>
std::optional<WebSearchFreshness> fromRawValue<WebSearchFreshness>(const QString &raw)
{
    for (WebSearchFreshness freshness : allCases<WebSearchFreshness>())
        if (toRawValue(freshness) == raw)
            return freshness;
    return std::nullopt;
}

} // namespace vesk

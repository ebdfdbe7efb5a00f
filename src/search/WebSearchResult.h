#pragma once

// The records every web-search service shares: one hit, the recency filter
// and the options of one search.

#include "platform/core/RawValue.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesk {

struct WebSearchResult
{
    QString title;
    QString url;
    QString snippet; // empty when the service gave none
    QString source;  // the displayName of the provider that found it

    friend bool operator==(const WebSearchResult &, const WebSearchResult &) = default;
};

// Raw values "day", "week", "month", "year"; parsing is exact and
// case-sensitive ("Week" and "hour" give no filter).
enum class WebSearchFreshness { day, week, month, year };

[[nodiscard]] QString toRawValue(WebSearchFreshness freshness);
template <>
[[nodiscard]] std::optional<WebSearchFreshness> fromRawValue<WebSearchFreshness>(const QString &raw);
template <>
[[nodiscard]] QList<WebSearchFreshness> allCases<WebSearchFreshness>();

struct WebSearchOptions
{
    std::optional<WebSearchFreshness> freshness;
    std::optional<QString> country;  // Brave and Serper
    std::optional<QString> language; // Brave and Serper

    friend bool operator==(const WebSearchOptions &, const WebSearchOptions &) = default;
};

} // namespace vesk

/*
 * Sends one keyed web search and turns the hit list of the JSON answer into results. search()
 * looks at the query, then the key, then the address, before it starts the request. parseAnswer()
 * gives an empty list when a part it expects is missing, so an answer without web hits counts as a
 * search that found nothing.
 */
#include "search/BraveSearchProvider.h"

#include "search/ScholarlyRequest.h"
#include "search/WebSearchRequest.h"

#include <algorithm>

namespace vesk {

namespace {

QString braveFreshness(WebSearchFreshness freshness)
{
    // There is no default label, so a compiler can warn when a new enumerator has no case.
    switch (freshness) {
    case WebSearchFreshness::day: return QStringLiteral("pd");
    case WebSearchFreshness::week: return QStringLiteral("pw");
    case WebSearchFreshness::month: return QStringLiteral("pm");
    case WebSearchFreshness::year: return QStringLiteral("py");
    }
    return QString();
}

} // namespace

BraveSearchProvider::BraveSearchProvider(WebSearchSettings settings) : m_settings(std::move(settings)) {}

std::optional<QUrl> BraveSearchProvider::searchUrl(const QString &query, int count,
                                                   const WebSearchOptions &options) const
{
    // Stays unset when the caller names no freshness, which keeps that apart from an empty code.
    std::optional<QString> freshness;
    if (options.freshness)
        freshness = braveFreshness(*options.freshness);
    // The count is capped from above only: 50 asks for 20, and 5 stays 5.
    return scholarly::requestUrl(m_settings.braveOrigin, QStringLiteral("/res/v1/web/search"),
                                 {{QStringLiteral("q"), query},
                                  {QStringLiteral("count"), QString::number(std::min(count, kMaxRequested))},
                                  {QStringLiteral("country"), options.country},
                                  {QStringLiteral("search_lang"), options.language},
                                  {QStringLiteral("freshness"), freshness}});
}

QList<WebSearchResult> BraveSearchProvider::parseAnswer(const QByteArray &body, int count)
{
    const auto top = scholarly::jsonObjectBody(body);
    if (!top)
        return {};
    // A missing key gives an undefined value, which is no object either, so absent and mistyped
    // take the same way out.
    const QJsonValue web = top->value(QStringLiteral("web"));
    if (!web.isObject())
        return {};
    const auto results = scholarly::jsonObjectArray(web.toObject().value(QStringLiteral("results")));
    if (!results)
        return {};
    return websearch::hitsFromEntries(*results, count, QStringLiteral("Brave Search"), QStringLiteral("title"),
                                      QStringLiteral("url"), QStringLiteral("description"));
}

QCoro::Task<QList<WebSearchResult>> BraveSearchProvider::search(QString query, int count,
                                                                WebSearchOptions options) const
{
    // Comes before the key is looked up, so an empty query gives an empty list even where no key
    // is set.
    if (query.isEmpty())
        co_return {};
    const std::optional<QString> key = websearch::requireKey(resolveAPIKey(), true);
    const std::optional<QUrl> url = searchUrl(query, count, options);
    if (!url)
        websearch::failBadOrigin();
    // The key is dereferenced here, so requireKey() must have yielded one. Redirects are to be
    // returned, not followed, as following one could carry the key header to another host.
    auto pending = websearch::fetchAnswer(*url,
                                          {{"X-Subscription-Token", key->toUtf8()}, {"Accept", "application/json"}},
                                          std::nullopt, m_settings, websearch::Redirects::Returned);
    const QByteArray body = co_await pending;
    // Has to come before parseAnswer(), which would turn a body that is no JSON object into an
    // empty list.
    websearch::requireJsonObject(body);
    co_return parseAnswer(body, count);
}

} // namespace vesk

/*
 * Runs a web search through Tavily and converts the "results" entries of the answer into hits.
 * search resolves the key and forms the address first, then posts the object from requestBody and
 * lets parseAnswer read the reply after requireJsonObject has returned.
 */
#include "search/TavilySearchProvider.h"

#include "search/ScholarlyRequest.h"
#include "search/WebSearchRequest.h"

#include <algorithm>

namespace vesk {

TavilySearchProvider::TavilySearchProvider(WebSearchSettings settings) : m_settings(std::move(settings)) {}

// The returned object contains the key itself, so it does not belong in a log or a message.
QJsonObject TavilySearchProvider::requestBody(const QString &key, const QString &query, int count,
                                              const WebSearchOptions &options)
{
    // Only the presence of a freshness option counts: it switches the depth to "advanced", and its
    // value is not sent. Country and language are not used. A count above kMaxRequested is lowered
    // to it.
    return QJsonObject{
        {QStringLiteral("api_key"), key},
        {QStringLiteral("query"), query},
        {QStringLiteral("max_results"), std::min(count, kMaxRequested)},
        {QStringLiteral("search_depth"), options.freshness ? QStringLiteral("advanced") : QStringLiteral("basic")},
    };
}

QList<WebSearchResult> TavilySearchProvider::parseAnswer(const QByteArray &body, int count)
{
    const auto top = scholarly::jsonObjectBody(body);
    if (!top)
        return {};
    // As with Serper, a missing or malformed list gives no hits rather than an error.
    const auto results = scholarly::jsonObjectArray(top->value(QStringLiteral("results")));
    if (!results)
        return {};
    return websearch::hitsFromEntries(*results, count, QStringLiteral("Tavily"), QStringLiteral("title"),
                                      QStringLiteral("url"), QStringLiteral("content"));
}

QCoro::Task<QList<WebSearchResult>> TavilySearchProvider::search(QString query, int count,
                                                                 WebSearchOptions options) const
{
    // The key travels in the JSON body, where a line break is only an
    // escaped character.
    if (query.isEmpty())
        co_return {};
    const std::optional<QString> key = websearch::requireKey(resolveAPIKey(), false);
    const std::optional<QUrl> url = scholarly::requestUrl(m_settings.tavilyOrigin, QStringLiteral("/search"), {});
    if (!url)
        websearch::failBadOrigin();
    auto pending = websearch::fetchAnswer(*url, {{"Content-Type", "application/json"}},
                                          websearch::compactJson(requestBody(*key, query, count, options)),
                                          m_settings, websearch::Redirects::Returned);
    const QByteArray body = co_await pending;
    // This runs first because parseAnswer gives the same empty list for a body that is not an
    // object as for a search without hits.
    websearch::requireJsonObject(body);
    co_return parseAnswer(body, count);
}

} // namespace vesk

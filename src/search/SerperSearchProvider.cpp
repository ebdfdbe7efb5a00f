/*
 * Runs a web search through Serper and converts the "organic" entries of the answer into hits.
 * search checks the query, key and address before anything is sent, posts the object from
 * requestBody, and passes the reply to parseAnswer once requireJsonObject has returned.
 */
#include "search/SerperSearchProvider.h"

#include "search/ScholarlyRequest.h"
#include "search/WebSearchRequest.h"

#include <algorithm>

namespace vesk {

SerperSearchProvider::SerperSearchProvider(WebSearchSettings settings) : m_settings(std::move(settings)) {}

QJsonObject SerperSearchProvider::requestBody(const QString &query, int count, const WebSearchOptions &options)
{
    // The number asked for is capped at kMaxRequested: a count of 25 sends 10, and a count of 5
    // sends 5.
    QJsonObject body{
        {QStringLiteral("q"), query},
        {QStringLiteral("num"), std::min(count, kMaxRequested)},
    };
    if (options.country)
        body.insert(QStringLiteral("gl"), *options.country);
    if (options.language)
        body.insert(QStringLiteral("hl"), *options.language);
    return body;
}

QList<WebSearchResult> SerperSearchProvider::parseAnswer(const QByteArray &body, int count)
{
    const auto top = scholarly::jsonObjectBody(body);
    if (!top)
        return {};
    // A missing or malformed list gives no hits rather than an error, just like an empty one.
    const auto organic = scholarly::jsonObjectArray(top->value(QStringLiteral("organic")));
    if (!organic)
        return {};
    return websearch::hitsFromEntries(*organic, count, QStringLiteral("Serper"), QStringLiteral("title"),
                                      QStringLiteral("link"), QStringLiteral("snippet"));
}

QCoro::Task<QList<WebSearchResult>> SerperSearchProvider::search(QString query, int count,
                                                                 WebSearchOptions options) const
{
    // An empty query ends before the key is looked up, so it needs neither a key nor a request.
    if (query.isEmpty())
        co_return {};
    const std::optional<QString> key = websearch::requireKey(resolveAPIKey(), true);
    const std::optional<QUrl> url = scholarly::requestUrl(m_settings.serperOrigin, QStringLiteral("/search"), {});
    if (!url)
        websearch::failBadOrigin();
    // The key travels as a header here, unlike Tavily's, which goes into the body.
    auto pending = websearch::fetchAnswer(*url, {{"Content-Type", "application/json"}, {"X-API-KEY", key->toUtf8()}},
                                          websearch::compactJson(requestBody(query, count, options)), m_settings,
                                          websearch::Redirects::Returned);
    const QByteArray body = co_await pending;
    websearch::requireJsonObject(body);
    co_return parseAnswer(body, count);
}

} // namespace vesk

/*
 * Turns a query into one JSON POST to Exa and its answer into a list of hits. search builds the
 * body with requestBody, which asks startPublishedDate for a date when a freshness is set, then
 * hands the answer to parseAnswer. The helper exaSnippet picks each hit's snippet text.
 */
#include "search/ExaSearchProvider.h"

#include "platform/core/Text.h"
#include "search/ScholarlyRequest.h"
#include "search/WebSearchRequest.h"

#include <algorithm>

namespace vesk {

namespace {

// "text" when it is text, even empty; else the first of "highlights" when
// that is a list of texts with one; then cut to 300 characters.
QString exaSnippet(const QJsonObject &entry)
{
    QString chosen;
    if (const auto text = scholarly::jsonText(entry.value(QStringLiteral("text")))) {
        chosen = *text;
    } else if (const auto highlights = scholarly::jsonTextArray(entry.value(QStringLiteral("highlights")));
               highlights && !highlights->isEmpty()) {
        chosen = highlights->first();
    }
    // Cutting by graphemes keeps a character made of several code points whole at the limit.
    return text::leftGraphemes(chosen, ExaSearchProvider::kMaxSnippetCharacters);
}

} // namespace

ExaSearchProvider::ExaSearchProvider(WebSearchSettings settings) : m_settings(std::move(settings)) {}

std::optional<QString> ExaSearchProvider::startPublishedDate(WebSearchFreshness freshness, const QDateTime &now)
{
    // Steps are taken on the local calendar and only then converted to UTC. Months are clamped to
    // their length: one month before 31 March 2024 is 29 February 2024.
    const QDateTime local = now.toLocalTime();
    QDateTime start;
    switch (freshness) {
    case WebSearchFreshness::day: start = local.addDays(-1); break;
    case WebSearchFreshness::week: start = local.addDays(-7); break;
    case WebSearchFreshness::month: start = local.addMonths(-1); break;
    case WebSearchFreshness::year: start = local.addYears(-1); break;
    }
    if (!start.isValid())
        return std::nullopt;
    return start.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QJsonObject ExaSearchProvider::requestBody(const QString &query, int count, const WebSearchOptions &options) const
{
    // A count of 25 asks for 10 and a count of 3 asks for 3; there is no lower bound here.
    QJsonObject body{
        {QStringLiteral("query"), query},
        {QStringLiteral("numResults"), std::min(count, kMaxRequested)},
        {QStringLiteral("type"), QStringLiteral("auto")},
        {QStringLiteral("useAutoprompt"), true},
    };
    // Without a clock in the settings the freshness is dropped and the search runs undated.
    if (options.freshness && m_settings.now) {
        if (const auto start = startPublishedDate(*options.freshness, m_settings.now()))
            body.insert(QStringLiteral("startPublishedDate"), *start);
    }
    return body;
}

QList<WebSearchResult> ExaSearchProvider::parseAnswer(const QByteArray &body, int count)
{
    const auto top = scholarly::jsonObjectBody(body);
    if (!top)
        return {};
    const auto results = scholarly::jsonObjectArray(top->value(QStringLiteral("results")));
    if (!results)
        return {};
    return websearch::hitsFromEntries(*results, count, QStringLiteral("Exa"), QStringLiteral("title"),
                                      QStringLiteral("url"), QString(), &exaSnippet);
}

QCoro::Task<QList<WebSearchResult>> ExaSearchProvider::search(QString query, int count, WebSearchOptions options) const
{
    // Tested before the key, so an empty query gives no hits even when no key is set.
    if (query.isEmpty())
        co_return {};
    // The header below dereferences the key unchecked, so this call must not return without one.
    const std::optional<QString> key = websearch::requireKey(resolveAPIKey(), true);
    const std::optional<QUrl> url = scholarly::requestUrl(m_settings.exaOrigin, QStringLiteral("/search"), {});
    if (!url)
        websearch::failBadOrigin();
    auto pending = websearch::fetchAnswer(
        *url, {{"Content-Type", "application/json"}, {"Authorization", QByteArray("Bearer ") + key->toUtf8()}},
        websearch::compactJson(requestBody(query, count, options)), m_settings, websearch::Redirects::Returned);
    const QByteArray body = co_await pending;
    // Needed before parseAnswer, which gives an empty list for a body that is no object, just as
    // for a search without hits.
    websearch::requireJsonObject(body);
    co_return parseAnswer(body, count);
}

} // namespace vesk

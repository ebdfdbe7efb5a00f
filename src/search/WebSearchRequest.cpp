/*
 * Holds the steps the providers share around one request: checking the key, the transfer, checking
 * the body, and turning entries into hits. Problems found here leave as WebSearchFailed with a
 * reason that can be shown, and the reasons for failed transfers and unreadable bodies are worded
 * by the scholarly helpers.
 */
#include "search/WebSearchRequest.h"

#include "platform/net/HttpExchange.h"
#include "search/ScholarlyRequest.h"
#include "search/WebSearchProvider.h"

#include <QJsonDocument>

#include <algorithm>

namespace vesk::websearch {

QCoro::Task<QByteArray> fetchAnswer(QUrl url, Headers headers, std::optional<QByteArray> postBody,
                                    WebSearchSettings settings, Redirects redirects)
{
    // The presence of a body decides the method, not its length: an empty but set body is still a
    // POST.
    const bool post = postBody.has_value();
    auto pending = net::HttpExchange::send(std::move(url), std::move(headers), post, postBody.value_or(QByteArray()),
                                          settings.timeout, nullptr, {}, settings.maxAnswerBytes,
                                          redirects == Redirects::Followed ? net::HttpExchange::Redirects::Followed
                                                                           : net::HttpExchange::Redirects::Returned);
    net::HttpExchange reply = co_await pending;
    if (const std::optional<QString> failure = scholarly::exchangeFailure(int(reply.outcome), reply.status, reply.errorText))
        throw WebSearchFailed(*failure);
    co_return std::move(reply.body);
}

QString requireKey(const std::optional<QString> &key, bool inHeader)
{
    if (!key)
        throw WebSearchFailed(QStringLiteral("no API key is set for it (add one in Settings)"));
    // A key bound for a JSON body skips this test, since JSON escapes control characters.
    if (inHeader && !isHeaderSafe(*key))
        throw WebSearchFailed(QStringLiteral("its API key holds a line break or another control character, so it "
                                             "was not sent"));
    return *key;
}

void requireJsonObject(const QByteArray &body)
{
    if (!scholarly::jsonObjectBody(body))
        throw WebSearchFailed(scholarly::unreadableAnswer(body));
}

void failBadOrigin()
{
    throw WebSearchFailed(QStringLiteral("its address in the settings is not valid"));
}

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool isHeaderSafe(const QString &value)
{
    return std::none_of(value.cbegin(), value.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        // Beyond the ASCII controls, 0x85, 0x2028 and 0x2029 are Unicode's next line, line
        // separator and paragraph separator.
        return (u < 0x20 && u != u'\t') || u == 0x7f || u == 0x85 || u == 0x2028 || u == 0x2029;
    });
}

QList<WebSearchResult> hitsFromEntries(const QList<QJsonObject> &entries, int count, const QString &source,
                                       const QString &titleKey, const QString &urlKey, const QString &snippetKey,
                                       QString (*snippet)(const QJsonObject &))
{
    QList<WebSearchResult> hits;
    // A negative count becomes 0 and too large a one becomes the list's size. With count 5 and 8
    // entries, the first five are examined; if two of those lack a title, three hits come back,
    // and the sixth to eighth do not fill the gap.
    const qsizetype taken = std::clamp<qsizetype>(count, 0, entries.size());
    for (qsizetype i = 0; i < taken; ++i) {
        const QJsonObject &entry = entries[i];
        const auto title = scholarly::jsonText(entry.value(titleKey));
        const auto url = scholarly::jsonText(entry.value(urlKey));
        if (!title || !url)
            continue;
        const QString text = snippet ? snippet(entry) : scholarly::jsonText(entry.value(snippetKey)).value_or(QString());
        hits.append({*title, *url, text, source});
    }
    return hits;
}

} // namespace vesk::websearch

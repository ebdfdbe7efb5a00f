#include "search/DuckDuckGoSearchProvider.h"

#include "platform/net/HttpExchange.h"
#include "search/ScholarlyRequest.h"
#include "search/WebSearchRequest.h"
#include "platform/core/Files.h"

#include <QRegularExpression>

#include <libxml/HTMLparser.h>

namespace vesk {

namespace {

const QString kDuckDuckGoName = QStringLiteral("DuckDuckGo");

// The page as text; nothing when it is not valid UTF-8.
std::optional<QString> utf8Page(const QByteArray &body)
{
    return files::decodeUtf8(body);
}

// The page its bot check shows in place of results.
bool isBotCheck(const QByteArray &body)
{
    return body.contains("anomaly-modal") && !body.contains("class=\"result__a\"");
}

// The results page, also when it says there are none.
bool isResultsPage(const QByteArray &body)
{
    return body.contains("result__a") || body.contains("serp__results") || body.contains("no-results");
}

} // namespace

DuckDuckGoSearchProvider::DuckDuckGoSearchProvider(WebSearchSettings settings) : m_settings(std::move(settings)) {}

QString DuckDuckGoSearchProvider::cleanText(const QString &html)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression entity(QStringLiteral("&(#[xX][0-9a-fA-F]{1,6}|#[0-9]{1,7}|[A-Za-z][A-Za-z0-9]{1,31});"));
    QString text = html;
    text.remove(tags);
    // Each entity decoded once, in one pass: "&amp;lt;" is the text "&lt;".
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
        const QString name = match.captured(1);
        char32_t code = 0;
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
            code = char32_t(name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10));
            if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                code = 0xFFFD;
        } else if (const htmlEntityDesc *known = htmlEntityLookup(reinterpret_cast<const xmlChar *>(name.toLatin1().constData()))) {
            code = char32_t(known->value);
        } else {
            out += match.captured(0); // not an entity HTML knows: kept as written
            continue;
        }
        out += code == 0xA0 ? QString(QLatin1Char(' ')) : QString::fromUcs4(&code, 1);
    }
    out += QStringView(text).mid(from);
    return out.simplified();
}

QString DuckDuckGoSearchProvider::resolveResultURL(const QString &href)
{
    QString address = href;
    if (address.startsWith(QLatin1String("//")))
        address.prepend(QStringLiteral("https:"));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery())
        return address;
    // The query is read item by item, as written: "uddg=" is an empty
    // value (the link then leads nowhere), a bare "uddg" none; "+" stays
    // "+", and entities such as "&amp;" are not decoded first.
    const QStringList items = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    for (const QString &item : items) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8());
        if (name != QLatin1String("uddg"))
            continue;
        if (equals < 0)
            return address;
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return address;
}

QList<WebSearchResult> DuckDuckGoSearchProvider::parseResults(const QString &page, int count)
{
    static const QRegularExpression linkPattern(
        QStringLiteral(R"re(<a\s+[^>]*class="result__a"[^>]*href="([^"]*)"[^>]*>(.*?)</a>)re"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression snippetPattern(QStringLiteral(R"re(<a\s+[^>]*class="result__snippet"[^>]*>(.*?)</a>)re"),
                                                   QRegularExpression::DotMatchesEverythingOption);
    struct Link
    {
        qsizetype end;
        QString href, title;
    };
    QList<Link> links;
    for (auto it = linkPattern.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        links.append({match.capturedEnd(), match.captured(1), match.captured(2)});
    }
    // A snippet belongs to the result whose link it follows, before the
    // next result's link: a result without one gets none, and it takes
    // nobody else's.
    QStringList snippets(links.size());
    qsizetype link = 0;
    for (auto it = snippetPattern.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        while (link + 1 < links.size() && links[link + 1].end <= match.capturedStart())
            ++link;
        if (link < links.size() && links[link].end <= match.capturedStart() && snippets[link].isNull())
            snippets[link] = match.captured(1);
    }

    QList<WebSearchResult> hits;
    for (qsizetype index = 0; index < links.size() && hits.size() < count; ++index) {
        const QString url = resolveResultURL(links[index].href);
        if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
            continue;
        const QString title = cleanText(links[index].title);
        if (title.isEmpty())
            continue;
        hits.append({title, url, snippets[index].isNull() ? QString() : cleanText(snippets[index]), kDuckDuckGoName});
    }
    return hits;
}

QCoro::Task<QList<WebSearchResult>> DuckDuckGoSearchProvider::search(QString query, int count, WebSearchOptions) const
{
    if (query.isEmpty())
        co_return {};
    const std::optional<QUrl> url =
        scholarly::requestUrl(m_settings.duckDuckGoOrigin, QStringLiteral("/html"), {{QStringLiteral("q"), query}});
    if (!url)
        throw WebSearchFailed(QStringLiteral("its address in the settings is not valid"));
    auto pending = net::HttpExchange::send(*url, {{"User-Agent", kUserAgent}}, false, QByteArray(),
                                          m_settings.timeout, nullptr, {}, m_settings.maxAnswerBytes,
                                          net::HttpExchange::Redirects::Followed);
    const net::HttpExchange reply = co_await pending;
    if (reply.outcome == net::HttpExchange::Outcome::Response && reply.status == 429) {
        const QByteArray retryAfter = reply.header("Retry-After").trimmed();
        throw WebSearchRefused(retryAfter.isEmpty()
                                   ? QStringLiteral("the service is limiting requests (HTTP 429).")
                                   : QStringLiteral("the service is limiting requests (HTTP 429); it asks to wait %1 "
                                                    "seconds.").arg(QString::fromLatin1(retryAfter)));
    }
    // Its bot check comes as a 202, or as a page with the check instead of
    // results.
    if (reply.outcome == net::HttpExchange::Outcome::Response
        && (reply.status == 202 || (reply.status == 200 && isBotCheck(reply.body))))
        throw WebSearchRefused(QStringLiteral("the service asked to confirm that a person is searching (a bot check)."));
    if (const std::optional<QString> failure = scholarly::exchangeFailure(int(reply.outcome), reply.status, reply.errorText))
        throw WebSearchFailed(*failure);
    const std::optional<QString> page = utf8Page(reply.body);
    if (!page)
        throw WebSearchFailed(QStringLiteral("its page is not valid UTF-8"));
    // A page without its results list (nor the note that there are none)
    // is an error page, not an empty search.
    if (!isResultsPage(reply.body))
        throw WebSearchFailed(scholarly::unreadableAnswer(reply.body));
    co_return parseResults(*page, count);
}

} // namespace vesk

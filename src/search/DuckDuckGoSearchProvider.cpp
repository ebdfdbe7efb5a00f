#include "search/DuckDuckGoSearchProvider.h"

#include "search/ScholarlyRequest.h"
#include "search/WebSearchRequest.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace vesk {

namespace {

const QString kDuckDuckGoName = QStringLiteral("DuckDuckGo");

// The page as text; nothing when it is not valid UTF-8.
std::optional<QString> utf8Page(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

DuckDuckGoSearchProvider::DuckDuckGoSearchProvider(WebSearchSettings settings) : m_settings(std::move(settings)) {}

QString DuckDuckGoSearchProvider::cleanText(const QString &html)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    QString text = html;
    text.remove(tags);
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return text;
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
    QStringList snippets;
    for (auto it = snippetPattern.globalMatch(page); it.hasNext();)
        snippets << it.next().captured(1);

    QList<WebSearchResult> hits;
    qsizetype index = 0;
    for (auto it = linkPattern.globalMatch(page); it.hasNext() && hits.size() < count; ++index) {
        const QRegularExpressionMatch match = it.next();
        const QString url = resolveResultURL(match.captured(1));
        if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
            continue;
        const QString title = cleanText(match.captured(2)).trimmed();
        if (title.isEmpty())
            continue;
        const QString snippet = index < snippets.size() ? cleanText(snippets[index]).trimmed() : QString();
        hits.append({title, url, snippet, kDuckDuckGoName});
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
        co_return {};
    auto pending = websearch::fetchAnswer(*url, {{"User-Agent", kUserAgent}}, std::nullopt, m_settings,
                                          websearch::Redirects::Followed);
    const std::optional<QByteArray> body = co_await pending;
    if (!body)
        co_return {};
    const std::optional<QString> page = utf8Page(*body);
    if (!page)
        co_return {};
    co_return parseResults(*page, count);
}

} // namespace vesk

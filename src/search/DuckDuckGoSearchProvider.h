#pragma once

// The keyless web search: DuckDuckGo's HTML-only results page ("/html"),
// with the hits taken out of the page by two regular expressions. It sends
// no option and no key; redirects are followed (nothing secret travels).
// A 429, a 202 or its bot-check page throw WebSearchRefused.
// See WebSearchProvider for the contract.

#include "search/WebSearchProvider.h"
#include "search/WebSearchSettings.h"

namespace vesk {

class DuckDuckGoSearchProvider final : public WebSearchProvider
{
public:
    static inline const QString kId = QStringLiteral("web-search-duckduckgo");
    // The page answers by it, so it stays as it is.
    static inline const QByteArray kUserAgent =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/17.0 Safari/605.1.15";

    explicit DuckDuckGoSearchProvider(WebSearchSettings settings = {});

    [[nodiscard]] QString id() const override { return kId; }
    [[nodiscard]] QString displayName() const override { return QStringLiteral("DuckDuckGo"); }
    [[nodiscard]] bool requiresAPIKey() const override { return false; }
    [[nodiscard]] std::optional<QString> envVar() const override { return std::nullopt; }
    [[nodiscard]] std::optional<QUrl> signupURL() const override { return std::nullopt; }
    [[nodiscard]] QString placeholder() const override { return QString(); }

    [[nodiscard]] QCoro::Task<QList<WebSearchResult>> search(QString query, int count,
                                                             WebSearchOptions options) const override;

    // The hits of a results page, at most count, in page order. A snippet
    // pairs with the result link it follows, before the next link.
    [[nodiscard]] static QList<WebSearchResult> parseResults(const QString &page, int count);
    // The target of a result link: the first "uddg" query value of a
    // redirect link, else the href ("https:" put in front of "//").
    [[nodiscard]] static QString resolveResultURL(const QString &href);
    // Tags removed, then every entity HTML names decoded once (numeric ones
    // too), white space folded.
    [[nodiscard]] static QString cleanText(const QString &html);

private:
    WebSearchSettings m_settings;
};

} // namespace vesk

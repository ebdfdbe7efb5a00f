#pragma once

// Tavily's search API ("/search"), a JSON POST with the key in the body
// member "api_key". Understands only whether a freshness is asked for (it
// then searches in depth). See WebSearchProvider for the contract.

#include "search/WebSearchProvider.h"
#include "search/WebSearchSettings.h"

#include <QJsonObject>

namespace vesk {

class TavilySearchProvider final : public WebSearchProvider
{
public:
    static inline const QString kId = QStringLiteral("web-search-tavily");
    static constexpr int kMaxRequested = 10;

    explicit TavilySearchProvider(WebSearchSettings settings = {});

    [[nodiscard]] QString id() const override { return kId; }
    [[nodiscard]] QString displayName() const override { return QStringLiteral("Tavily"); }
    [[nodiscard]] bool requiresAPIKey() const override { return true; }
    [[nodiscard]] std::optional<QString> envVar() const override { return QStringLiteral("TAVILY_API_KEY"); }
    [[nodiscard]] std::optional<QUrl> signupURL() const override { return QUrl(QStringLiteral("https://app.tavily.com")); }
    [[nodiscard]] QString placeholder() const override { return QStringLiteral("tvly-..."); }

    [[nodiscard]] QCoro::Task<QList<WebSearchResult>> search(QString query, int count,
                                                             WebSearchOptions options) const override;

    [[nodiscard]] static QJsonObject requestBody(const QString &key, const QString &query, int count,
                                                 const WebSearchOptions &options);
    // The hits of a 200 answer: "results", the first count entries.
    [[nodiscard]] static QList<WebSearchResult> parseAnswer(const QByteArray &body, int count);

private:
    WebSearchSettings m_settings;
};

} // namespace vesk

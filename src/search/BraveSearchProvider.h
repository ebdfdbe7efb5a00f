#pragma once

// Brave Search's web-search API ("/res/v1/web/search"), a GET with the key
// in "X-Subscription-Token". The only provider that sends all three
// options. See WebSearchProvider for the contract.

#include "search/WebSearchProvider.h"
#include "search/WebSearchSettings.h"

namespace vesk {

class BraveSearchProvider final : public WebSearchProvider
{
public:
    static inline const QString kId = QStringLiteral("web-search-brave");
    static constexpr int kMaxRequested = 20;

    explicit BraveSearchProvider(WebSearchSettings settings = {});

    [[nodiscard]] QString id() const override { return kId; }
    [[nodiscard]] QString displayName() const override { return QStringLiteral("Brave Search"); }
    [[nodiscard]] bool requiresAPIKey() const override { return true; }
    [[nodiscard]] std::optional<QString> envVar() const override { return QStringLiteral("BRAVE_API_KEY"); }
    [[nodiscard]] std::optional<QUrl> signupURL() const override
    {
        return QUrl(QStringLiteral("https://brave.com/search/api/"));
    }
    [[nodiscard]] QString placeholder() const override { return QStringLiteral("BSA..."); }

    [[nodiscard]] QCoro::Task<QList<WebSearchResult>> search(QString query, int count,
                                                             WebSearchOptions options) const override;

    // The request address; nothing when none can be formed.
    [[nodiscard]] std::optional<QUrl> searchUrl(const QString &query, int count, const WebSearchOptions &options) const;
    // The hits of a 200 answer: "web"."results", the first count entries.
    [[nodiscard]] static QList<WebSearchResult> parseAnswer(const QByteArray &body, int count);

private:
    WebSearchSettings m_settings;
};

} // namespace vesk

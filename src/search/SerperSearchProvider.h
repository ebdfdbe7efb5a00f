#pragma once

// Serper's Google search API ("/search"), a JSON POST with the key in
// "X-API-KEY". Understands country ("gl") and language ("hl"). See
// WebSearchProvider for the contract.

#include "search/WebSearchProvider.h"
#include "search/WebSearchSettings.h"

#include <QJsonObject>

namespace vesk {

class SerperSearchProvider final : public WebSearchProvider
{
public:
    static inline const QString kId = QStringLiteral("web-search-serper");
    static constexpr int kMaxRequested = 10;

    explicit SerperSearchProvider(WebSearchSettings settings = {});

    [[nodiscard]] QString id() const override { return kId; }
    [[nodiscard]] QString displayName() const override { return QStringLiteral("Serper"); }
    [[nodiscard]] bool requiresAPIKey() const override { return true; }
    [[nodiscard]] std::optional<QString> envVar() const override { return QStringLiteral("SERPER_API_KEY"); }
    [[nodiscard]] std::optional<QUrl> signupURL() const override { return QUrl(QStringLiteral("https://serper.dev")); }
    [[nodiscard]] QString placeholder() const override { return QStringLiteral("Enter Serper API key"); }

    [[nodiscard]] QCoro::Task<QList<WebSearchResult>> search(QString query, int count,
                                                             WebSearchOptions options) const override;

    [[nodiscard]] static QJsonObject requestBody(const QString &query, int count, const WebSearchOptions &options);
    // The hits of a 200 answer: "organic", the first count entries.
    [[nodiscard]] static QList<WebSearchResult> parseAnswer(const QByteArray &body, int count);

private:
    WebSearchSettings m_settings;
};

} // namespace vesk

#pragma once

// Exa's search API ("/search"), a JSON POST with the key as a bearer token.
// A freshness becomes a start date one calendar unit before the local now.
// Snippets are cut to 300 characters. See WebSearchProvider for the
// contract.

#include "search/WebSearchProvider.h"
#include "search/WebSearchSettings.h"

#include <QDateTime>
#include <QJsonObject>

namespace vesk {

class ExaSearchProvider final : public WebSearchProvider
{
public:
    static inline const QString kId = QStringLiteral("web-search-exa");
    static constexpr int kMaxRequested = 10;
    static constexpr qsizetype kMaxSnippetCharacters = 300;

    explicit ExaSearchProvider(WebSearchSettings settings = {});

    [[nodiscard]] QString id() const override { return kId; }
    [[nodiscard]] QString displayName() const override { return QStringLiteral("Exa"); }
    [[nodiscard]] bool requiresAPIKey() const override { return true; }
    [[nodiscard]] std::optional<QString> envVar() const override { return QStringLiteral("EXA_API_KEY"); }
    [[nodiscard]] std::optional<QUrl> signupURL() const override { return QUrl(QStringLiteral("https://dashboard.exa.ai")); }
    [[nodiscard]] QString placeholder() const override { return QStringLiteral("exa-..."); }

    [[nodiscard]] QCoro::Task<QList<WebSearchResult>> search(QString query, int count,
                                                             WebSearchOptions options) const override;

    [[nodiscard]] QJsonObject requestBody(const QString &query, int count, const WebSearchOptions &options) const;
    // One day, seven days, one month or one year before `now` (taken in
    // local time), as UTC text "yyyy-MM-ddTHH:mm:ssZ"; nothing when that
    // date cannot be formed.
    [[nodiscard]] static std::optional<QString> startPublishedDate(WebSearchFreshness freshness, const QDateTime &now);
    // The hits of a 200 answer: "results", the first count entries.
    [[nodiscard]] static QList<WebSearchResult> parseAnswer(const QByteArray &body, int count);

private:
    WebSearchSettings m_settings;
};

} // namespace vesk

#pragma once

// Semantic Scholar's Graph API paper search ("/graph/v1/paper/search"),
// used without a key. The only provider that fills every field, arXiv id
// and citation count included. See AcademicSearchProvider for the contract.

#include "search/AcademicSearchProvider.h"
#include "search/ScholarlySearchSettings.h"

#include <QUrl>

namespace vesk {

class SemanticScholarProvider final : public AcademicSearchProvider
{
public:
    static inline const QString kFailureWarning = QStringLiteral("Semantic Scholar request failed");
    static inline const QString kFields = QStringLiteral("title,authors,year,abstract,citationCount,externalIds,url,venue");

    explicit SemanticScholarProvider(QString providerName, ScholarlySearchSettings settings = {});

    [[nodiscard]] QString providerName() const override { return m_providerName; }
    [[nodiscard]] QCoro::Task<QList<AcademicPaper>> search(QString query, int limit,
                                                           std::optional<QString> year) const override;

    // The request address; nothing when none can be formed.
    [[nodiscard]] std::optional<QUrl> searchUrl(const QString &query, int limit,
                                                const std::optional<QString> &year) const;
    // The records of a 200 answer, in order; nothing when the answer is not
    // an object whose "data" is an array of objects.
    [[nodiscard]] static std::optional<QList<AcademicPaper>> parseAnswer(const QByteArray &body,
                                                                         const QString &providerName);

private:
    QString m_providerName;
    ScholarlySearchSettings m_settings;
};

} // namespace vesk

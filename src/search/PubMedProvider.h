#pragma once

// PubMed through two NCBI E-utilities, used without a key: esearch
// ("/entrez/eutils/esearch.fcgi", JSON) finds the PMIDs, then one efetch
// ("/entrez/eutils/efetch.fcgi", PubMed XML) reads all their articles. Each
// request has the PubMed time-out; no fetch is sent when the search found
// nothing or failed. See AcademicSearchProvider for the contract.

#include "search/AcademicSearchProvider.h"
#include "search/ScholarlySearchSettings.h"

#include <QStringList>
#include <QUrl>

namespace vesk {

class PubMedProvider final : public AcademicSearchProvider
{
public:
    static inline const QString kSearchFailureWarning = QStringLiteral("PubMed esearch failed");
    static inline const QString kFetchFailureWarning = QStringLiteral("PubMed efetch failed");

    explicit PubMedProvider(QString providerName, ScholarlySearchSettings settings = {});

    [[nodiscard]] QString providerName() const override { return m_providerName; }
    [[nodiscard]] QCoro::Task<QList<AcademicPaper>> search(QString query, int limit,
                                                           std::optional<QString> year) const override;

    [[nodiscard]] std::optional<QUrl> searchUrl(const QString &query, int limit,
                                                const std::optional<QString> &year) const;
    // "id" is the PMIDs joined with "," (encoded like every value, so a PMID
    // holding "&" or "," cannot add or split query items).
    [[nodiscard]] std::optional<QUrl> fetchUrl(const QStringList &pmids) const;
    // "esearchresult"."idlist" when it is an array of texts; nothing for
    // any other shape.
    [[nodiscard]] static std::optional<QStringList> parseSearchAnswer(const QByteArray &body);
    // The PubmedArticle elements in document order; empty for a body that
    // is not XML or whose article query fails.
    [[nodiscard]] static QList<AcademicPaper> parseArticles(const QByteArray &body, const QString &providerName);

private:
    QString m_providerName;
    ScholarlySearchSettings m_settings;
};

} // namespace vesk

#pragma once

// CrossRef works search ("/works" on the CrossRef origin), used without a
// key, identified by a User-Agent carrying the contact address. Titles come
// as lists, dates as nested date parts, abstracts with markup tags. See
// AcademicSearchProvider for the contract.

#include "search/AcademicSearchProvider.h"
#include "search/ScholarlySearchSettings.h"

#include <QUrl>

namespace vesk {

class CrossRefSearchProvider final : public AcademicSearchProvider
{
public:
    static inline const QString kFailureWarning = QStringLiteral("CrossRef request failed");
    static inline const QString kSelect =
        QStringLiteral("DOI,title,author,published-print,abstract,is-referenced-by-count,container-title,URL");

    explicit CrossRefSearchProvider(QString providerName, ScholarlySearchSettings settings = {});

    [[nodiscard]] QString providerName() const override { return m_providerName; }
    [[nodiscard]] QCoro::Task<QList<AcademicPaper>> search(QString query, int limit,
                                                           std::optional<QString> year) const override;

    [[nodiscard]] std::optional<QUrl> searchUrl(const QString &query, int limit,
                                                const std::optional<QString> &year) const;
    // "Vesklore/1.0 (mailto:<contact>)".
    [[nodiscard]] QByteArray userAgent() const;
    // Nothing unless the answer is an object whose "message" is an object
    // whose "items" is an array of objects.
    [[nodiscard]] static std::optional<QList<AcademicPaper>> parseAnswer(const QByteArray &body,
                                                                         const QString &providerName);

private:
    QString m_providerName;
    ScholarlySearchSettings m_settings;
};

} // namespace vesk

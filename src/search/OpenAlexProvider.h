#pragma once

// OpenAlex works search ("/works"), used without a key; every request
// carries the contact address as "mailto". The abstract comes as an
// inverted index (word -> positions) and is rebuilt here. See
// AcademicSearchProvider for the contract.

#include "search/AcademicSearchProvider.h"
#include "search/ScholarlySearchSettings.h"

#include <QJsonObject>
#include <QUrl>

namespace vesk {

class OpenAlexProvider final : public AcademicSearchProvider
{
public:
    static inline const QString kFailureWarning = QStringLiteral("OpenAlex request failed");
    static inline const QString kSelect = QStringLiteral(
        "title,authorships,publication_year,abstract_inverted_index,doi,cited_by_count,primary_location,ids");

    explicit OpenAlexProvider(QString providerName, ScholarlySearchSettings settings = {});

    [[nodiscard]] QString providerName() const override { return m_providerName; }
    [[nodiscard]] QCoro::Task<QList<AcademicPaper>> search(QString query, int limit,
                                                           std::optional<QString> year) const override;

    [[nodiscard]] std::optional<QUrl> searchUrl(const QString &query, int limit,
                                                const std::optional<QString> &year) const;
    // Nothing when the answer is not an object whose "results" is an array
    // of objects.
    [[nodiscard]] static std::optional<QList<AcademicPaper>> parseAnswer(const QByteArray &body,
                                                                         const QString &providerName);
    // The words in position order joined with one space (a stable sort, so
    // words sharing a position keep the order they were read in); nothing
    // for an empty index, an empty result, or an index with a member that
    // is not an array of integers.
    [[nodiscard]] static std::optional<QString> reconstructAbstract(const QJsonObject &invertedIndex);

private:
    QString m_providerName;
    ScholarlySearchSettings m_settings;
};

} // namespace vesk

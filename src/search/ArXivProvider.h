#pragma once

// The arXiv query interface ("/api/query"), an Atom feed with arXiv's own
// elements. Fills arxivId from each entry's id; no citation counts, no
// venue; filters by single years only. A 200 answer that is not an Atom
// feed (an error page) is a failed search; a feed without entries found
// nothing. See AcademicSearchProvider for the contract.

#include "search/AcademicSearchProvider.h"
#include "search/ScholarlySearchSettings.h"

#include <QUrl>

namespace vesk {

class ArXivProvider final : public AcademicSearchProvider
{
public:
    static inline const QString kFailureWarning = QStringLiteral("arXiv request failed");

    explicit ArXivProvider(QString providerName, ScholarlySearchSettings settings = {});

    [[nodiscard]] QString providerName() const override { return m_providerName; }
    [[nodiscard]] QCoro::Task<QList<AcademicPaper>> search(QString query, int limit,
                                                           std::optional<QString> year) const override;

    // "all:" + query, plus " AND submittedDate:[Y0101 TO Y1231]" when year is
    // one decimal integer (an optional "+" allowed, ASCII digits only).
    [[nodiscard]] static QString searchExpression(const QString &query, const std::optional<QString> &year);
    [[nodiscard]] std::optional<QUrl> searchUrl(const QString &query, int limit,
                                                const std::optional<QString> &year) const;
    // The entries of a feed in document order; empty for a body that is not
    // XML, has no root element or whose entry query fails.
    [[nodiscard]] static QList<AcademicPaper> parseFeed(const QByteArray &body, const QString &providerName);
    // The id after its first "/abs/", a final "v" and digits cut off;
    // nothing without "/abs/".
    [[nodiscard]] static std::optional<QString> arxivIdFromEntryId(const QString &id);

private:
    QString m_providerName;
    ScholarlySearchSettings m_settings;
};

} // namespace vesk

#pragma once

// Where the five scholarly services are reached and how long each request
// may take. The hosts are settings so that tests (and mirrors) can point the
// providers elsewhere; the CrossRef origin and the one contact address (the
// OpenAlex "mailto" and the CrossRef User-Agent) are the CrossRef client's
// own settings, so the application identifies itself the same everywhere.

#include "citations/CrossRefClient.h"

#include <QString>
#include <QUrl>

#include <chrono>

namespace vesk {

struct ScholarlySearchSettings
{
    // Scheme, host and port; the providers append their fixed paths.
    QUrl semanticScholarOrigin = QUrl(QStringLiteral("https://api.semanticscholar.org"));
    QUrl openAlexOrigin = QUrl(QStringLiteral("https://api.openalex.org"));
    QUrl arXivOrigin = QUrl(QStringLiteral("https://export.arxiv.org"));
    QUrl eutilitiesOrigin = QUrl(QStringLiteral("https://eutils.ncbi.nlm.nih.gov"));
    // baseUrl: the CrossRef origin; contactEmail: the contact address.
    CrossRefSettings crossRef;

    // Per request. PubMed makes two requests and gets half each.
    std::chrono::milliseconds timeout{12000};
    std::chrono::milliseconds pubMedTimeout{6000};
    // A longer answer is a failed request, stopped where it passes the limit.
    qsizetype maxAnswerBytes = 32 * 1024 * 1024;

    friend bool operator==(const ScholarlySearchSettings &, const ScholarlySearchSettings &) = default;
};

// Fixed addresses that are not settings: the article page of a PMID is this
// followed by the PMID and "/", and OpenAlex DOIs lose these prefixes.
inline constexpr char kPubMedPageBase[] = "https://pubmed.ncbi.nlm.nih.gov/";
inline constexpr char kDOIResolverHttps[] = "https://doi.org/";
inline constexpr char kDOIResolverHttp[] = "http://doi.org/";

} // namespace vesk

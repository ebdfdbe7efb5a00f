/*
 * Finds papers in PubMed in two dependent steps: a JSON search that yields PMIDs, then an XML
 * fetch of those articles. search runs both in order, using parseSearchAnswer for the first answer
 * and isArticleSet followed by parseArticles for the second. pubMedPaper maps one article element
 * to an AcademicPaper with queries relative to that element. A failure in either step throws
 * ScholarlyFailed, so a partial result is not returned.
 */
#include "search/PubMedProvider.h"

#include "VeskAI/ToolInput.h"
#include "library/support/LogCategory.h"
#include "search/ScholarlyRequest.h"
#include "search/ScholarlyXML.h"

namespace vesk {

namespace {

// The article set efetch answers with; an error page is not one.
bool isArticleSet(const QByteArray &body)
{
    // search needs this test because parseArticles returns an empty list for XML of another kind,
    // which would pass for a search without papers. An article set with no articles in it still
    // counts as one.
    const auto doc = scholarly::XMLQueryDocument::parse(body);
    if (!doc)
        return false;
    const auto top = doc->nodes("/PubmedArticleSet", nullptr);
    return top && !top->isEmpty();
}

// "ForeName LastName", either alone, or nothing.
std::optional<QString> pubMedAuthorName(const scholarly::XMLQueryDocument &doc, xmlNode *author)
{
    // The queries below use this node as their context, so null and anything but an element are
    // turned away first.
    if (!author || author->type != XML_ELEMENT_NODE)
        return std::nullopt;
    QStringList parts;
    // The order of this list is the order in the name: ForeName "Ada" and LastName "Byron" give
    // "Ada Byron". An author with neither child gives nothing and is left out of the list.
    for (const char *child : {"ForeName", "LastName"}) {
        const QString part = doc.firstString(child, author).value_or(QString());
        if (!part.isEmpty())
            parts << part;
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char(' '));
}

std::optional<AcademicPaper> pubMedPaper(const scholarly::XMLQueryDocument &doc, xmlNode *article,
                                         const QString &providerName)
{
    if (!article || article->type != XML_ELEMENT_NODE)
        return std::nullopt;
    // An article without a title, or with one of white space only, is dropped; the other fields
    // may be missing.
    const auto title = doc.firstString(".//ArticleTitle", article);
    if (!title || title->trimmed().isEmpty())
        return std::nullopt;
    AcademicPaper paper;
    paper.title = title->trimmed(); // inner white space kept

    QStringList names;
    if (const auto authors = doc.nodes(".//Author", article))
        for (xmlNode *author : *authors)
            if (const auto name = pubMedAuthorName(doc, author))
                names << *name;
    paper.authors = names.join(QStringLiteral(", "));

    // A missing Year element, or one that does not parse as a whole number, leaves the year unset
    // and the paper is kept.
    if (const auto year = doc.firstString(".//PubDate/Year", article))
        if (const auto number = ai::parseDecimalInteger(*year))
            paper.year = *number;
    // The article's own abstract and identifiers only: OtherAbstract holds
    // translations, and the reference list carries the cited papers' DOIs.
    if (const auto sections = doc.strings("./MedlineCitation/Article/Abstract/AbstractText", article);
        sections && !sections->isEmpty())
        paper.abstract = sections->join(QLatin1Char(' '));
    paper.doi = doc.firstString("./PubmedData/ArticleIdList/ArticleId[@IdType='doi']", article);
    // Takes the first PMID in document order; 12345 gives the page base followed by "12345/".
    // Without a PMID the address stays unset.
    if (const auto pmid = doc.firstString(".//PMID", article))
        paper.url = QLatin1String(kPubMedPageBase) + *pmid + QLatin1Char('/');
    paper.venue = doc.firstString(".//Journal/Title", article);
    paper.source = providerName;
    return paper;
}

// Takes the origin as an argument instead of reading a member, so search can call it after a
// suspension, when the provider may be gone. fetchUrl is the same address for callers that hold a
// provider.
std::optional<QUrl> pubMedFetchUrl(const QUrl &origin, const QStringList &pmids)
{
    return scholarly::requestUrl(origin, QStringLiteral("/entrez/eutils/efetch.fcgi"),
                                 {{QStringLiteral("db"), QStringLiteral("pubmed")},
                                  {QStringLiteral("id"), pmids.join(QLatin1Char(','))},
                                  {QStringLiteral("retmode"), QStringLiteral("xml")}});
}

} // namespace

PubMedProvider::PubMedProvider(QString providerName, ScholarlySearchSettings settings)
    : m_providerName(std::move(providerName)), m_settings(std::move(settings))
{
}

std::optional<QUrl> PubMedProvider::searchUrl(const QString &query, int limit, const std::optional<QString> &year) const
{
    // Bounds of 2019 and 2021 become mindate 2019/01/01 and maxdate 2021/12/31, so both end years
    // count in full. The two dates and datetype are set together or not at all, as all three hang
    // on the same bounds.
    const auto bounds = scholarly::yearBounds(year);
    return scholarly::requestUrl(
        m_settings.eutilitiesOrigin, QStringLiteral("/entrez/eutils/esearch.fcgi"),
        {{QStringLiteral("db"), QStringLiteral("pubmed")},
         {QStringLiteral("term"), query},
         {QStringLiteral("retmax"), QString::number(limit)},
         {QStringLiteral("retmode"), QStringLiteral("json")},
         {QStringLiteral("sort"), QStringLiteral("relevance")},
         {QStringLiteral("mindate"), bounds ? std::optional(bounds->lower + QStringLiteral("/01/01")) : std::nullopt},
         {QStringLiteral("maxdate"), bounds ? std::optional(bounds->upper + QStringLiteral("/12/31")) : std::nullopt},
         {QStringLiteral("datetype"), bounds ? std::optional(QStringLiteral("pdat")) : std::nullopt}});
}

std::optional<QUrl> PubMedProvider::fetchUrl(const QStringList &pmids) const
{
    return pubMedFetchUrl(m_settings.eutilitiesOrigin, pmids);
}

std::optional<QStringList> PubMedProvider::parseSearchAnswer(const QByteArray &body)
{
    const auto top = scholarly::jsonObjectBody(body);
    if (!top)
        return std::nullopt;
    const QJsonValue result = top->value(QStringLiteral("esearchresult"));
    if (!result.isObject())
        return std::nullopt;
    // An empty list is a valid answer with no matches and differs from nothing, which search
    // treats as a failure.
    return scholarly::jsonTextArray(result.toObject().value(QStringLiteral("idlist")));
}

QList<AcademicPaper> PubMedProvider::parseArticles(const QByteArray &body, const QString &providerName)
{
    const auto doc = scholarly::XMLQueryDocument::parse(body);
    if (!doc)
        return {};
    // The nodes belong to the parsed document, so doc has to outlive the loop that reads them.
    const auto articles = doc->nodes("//PubmedArticle", nullptr);
    if (!articles)
        return {};
    // Untitled articles are skipped, so there can be fewer papers than PMIDs asked for.
    QList<AcademicPaper> papers;
    for (xmlNode *article : *articles)
        if (auto paper = pubMedPaper(*doc, article, providerName))
            papers << std::move(*paper);
    return papers;
}

QCoro::Task<QList<AcademicPaper>> PubMedProvider::search(QString query, int limit, std::optional<QString> year) const
{
    // Everything is taken before the first suspension: the provider may go
    // away while the requests run.
    const QString name = m_providerName;
    const QUrl origin = m_settings.eutilitiesOrigin;
    const auto timeout = m_settings.pubMedTimeout;
    const qsizetype maxBytes = m_settings.maxAnswerBytes;
    // searchUrl reads members, so it has to run before the first co_await like the copies above.
    const auto searchAddress = searchUrl(query, limit, year);
    if (!searchAddress)
        throw scholarly::ScholarlyFailed(QStringLiteral("its address in the settings is not valid"));

    auto searching = scholarly::fetchAnswer(*searchAddress, {}, timeout, maxBytes);
    const scholarly::FetchedAnswer searchAnswer = co_await searching;
    std::optional<QStringList> pmids;
    if (searchAnswer.body)
        pmids = parseSearchAnswer(*searchAnswer.body);
    // Covers both a request without a body and a body without a usable PMID list; the message
    // depends on which it was.
    if (!pmids) {
        logWarning(LogCategory::search, kSearchFailureWarning);
        throw scholarly::ScholarlyFailed(searchAnswer.body ? scholarly::unreadableAnswer(*searchAnswer.body)
                                                           : searchAnswer.failure);
    }
    // No match is a success, so it returns an empty list without a warning.
    if (pmids->isEmpty())
        co_return {};

    // Uses the copied origin; calling fetchUrl here would touch the provider after a suspension.
    const auto fetchAddress = pubMedFetchUrl(origin, *pmids);
    if (!fetchAddress)
        throw scholarly::ScholarlyFailed(QStringLiteral("its address in the settings is not valid"));
    auto fetching = scholarly::fetchAnswer(*fetchAddress, {}, timeout, maxBytes);
    const scholarly::FetchedAnswer articles = co_await fetching;
    // The test for a body comes first because isArticleSet dereferences it.
    if (!articles.body || !isArticleSet(*articles.body)) {
        logWarning(LogCategory::search, kFetchFailureWarning);
        throw scholarly::ScholarlyFailed(articles.body ? scholarly::unreadableAnswer(*articles.body) : articles.failure);
    }
    // Only local copies and the static parser are used from the first suspension on.
    co_return parseArticles(*articles.body, name);
}

} // namespace vesk

/*
 * Asks Semantic Scholar for papers and maps its JSON records to AcademicPaper. search forms the
 * address with searchUrl, awaits the shared fetchAnswer and hands the body to parseAnswer, which
 * converts the records one by one. An empty list means that the service answered without a usable
 * record; a failed request or an unreadable answer is thrown instead. Apart from the title, a
 * field that is missing or of the wrong type leaves its record in place.
 */
#include "search/SemanticScholarProvider.h"

#include "library/support/LogCategory.h"
#include "search/ScholarlyRequest.h"

#include <QJsonObject>
#include <QStringList>

namespace vesk {

namespace {

// Nothing is returned for a record without a title, and the caller then skips just that record.
std::optional<AcademicPaper> semanticScholarPaper(const QJsonObject &entry, const QString &providerName)
{
    using namespace scholarly;
    const auto title = jsonText(entry.value(QStringLiteral("title")));
    if (!title || title->isEmpty())
        return std::nullopt;
    AcademicPaper paper;
    paper.title = *title; // as delivered, not trimmed
    const QJsonValue externalIdsValue = entry.value(QStringLiteral("externalIds"));
    QStringList names;
    // An author without a text name is skipped, so "A", a nameless one and "B" give "A, B". An
    // element that is not an object makes the whole array count as absent, and the authors stay
    // empty.
    if (const auto authors = jsonObjectArray(entry.value(QStringLiteral("authors"))))
        for (const QJsonObject &author : *authors)
            if (const auto name = jsonText(author.value(QStringLiteral("name"))))
                names << *name;
    paper.authors = names.join(QStringLiteral(", "));
    // A year delivered as the text "2020" is not converted; it counts as absent.
    paper.year = jsonInteger(entry.value(QStringLiteral("year")));
    paper.abstract = jsonText(entry.value(QStringLiteral("abstract")));
    // When this is null or missing, the DOI and arXiv id stay unset.
    if (externalIdsValue.isObject()) {
        const QJsonObject externalIds = externalIdsValue.toObject();
        paper.doi = jsonText(externalIds.value(QStringLiteral("DOI")));
        paper.arxivId = jsonText(externalIds.value(QStringLiteral("ArXiv")));
    }
    paper.url = jsonText(entry.value(QStringLiteral("url")));
    paper.citationCount = jsonInteger(entry.value(QStringLiteral("citationCount")));
    paper.venue = jsonText(entry.value(QStringLiteral("venue"))); // kept when empty
    paper.source = providerName;
    return paper;
}

} // namespace

SemanticScholarProvider::SemanticScholarProvider(QString providerName, ScholarlySearchSettings settings)
    : m_providerName(std::move(providerName)), m_settings(std::move(settings))
{
}

std::optional<QUrl> SemanticScholarProvider::searchUrl(const QString &query, int limit,
                                                       const std::optional<QString> &year) const
{
    // The year text goes out as given, so "2020-2024" is sent as a range. An empty one is turned
    // into an absent one, since requestUrl would otherwise send "year=".
    return scholarly::requestUrl(m_settings.semanticScholarOrigin, QStringLiteral("/graph/v1/paper/search"),
                                 {{QStringLiteral("query"), query},
                                  {QStringLiteral("limit"), QString::number(limit)},
                                  {QStringLiteral("fields"), kFields},
                                  {QStringLiteral("year"), year && !year->isEmpty() ? year : std::nullopt}});
}

std::optional<QList<AcademicPaper>> SemanticScholarProvider::parseAnswer(const QByteArray &body,
                                                                         const QString &providerName)
{
    const auto top = scholarly::jsonObjectBody(body);
    if (!top)
        return std::nullopt;
    // An answer without a "data" array is unreadable and gives nothing, whereas an empty array
    // gives an empty list.
    const auto entries = scholarly::jsonObjectArray(top->value(QStringLiteral("data")));
    if (!entries)
        return std::nullopt;
    QList<AcademicPaper> papers;
    for (const QJsonObject &entry : *entries)
        if (auto paper = semanticScholarPaper(entry, providerName))
            papers << std::move(*paper);
    return papers;
}

QCoro::Task<QList<AcademicPaper>> SemanticScholarProvider::search(QString query, int limit,
                                                                  std::optional<QString> year) const
{
    // Everything this needs is copied before the first suspension, so the
    // provider may go away while the request runs.
    const QString name = m_providerName;
    // The address and the settings below are read before the co_await. After it only locals and
    // static members are used, so new code down there must not touch m_settings or m_providerName.
    const auto url = searchUrl(query, limit, year);
    if (!url)
        throw scholarly::ScholarlyFailed(QStringLiteral("its address in the settings is not valid"));
    auto pending = scholarly::fetchAnswer(*url, {}, m_settings.timeout, m_settings.maxAnswerBytes);
    // A ScholarlyRateLimited thrown by fetchAnswer passes through here to the caller, without the
    // warning logged below.
    const scholarly::FetchedAnswer answer = co_await pending;
    std::optional<QList<AcademicPaper>> papers;
    if (answer.body)
        papers = parseAnswer(*answer.body, name);
    // Papers are missing either because there was no body or because the body did not parse. The
    // presence of the body tells the two apart and picks the message.
    if (!papers) {
        logWarning(LogCategory::search, kFailureWarning);
        throw scholarly::ScholarlyFailed(answer.body ? scholarly::unreadableAnswer(*answer.body) : answer.failure);
    }
    co_return *papers;
}

} // namespace vesk

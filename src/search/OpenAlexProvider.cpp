/*
 * Searches OpenAlex with a single GET-style address and maps each work of the answer to an
 * AcademicPaper. search builds the address with searchUrl, awaits the answer and passes the body
 * to parseAnswer, which runs openAlexPaper on each work. Abstracts are put back together by
 * reconstructAbstract. An absent result means an unreadable answer and ends in ScholarlyFailed,
 * while an empty list is a valid outcome.
 */
#include "search/OpenAlexProvider.h"

#include "library/support/LogCategory.h"
#include "search/ScholarlyRequest.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace vesk {

namespace {

// The index as word -> positions when every member is an array of
// integers; nothing otherwise (the whole abstract is then absent).
std::optional<std::vector<std::pair<QString, std::vector<qint64>>>> openAlexIndex(const QJsonObject &index)
{
    std::vector<std::pair<QString, std::vector<qint64>>> out;
    out.reserve(std::size_t(index.size()));
    for (auto it = index.begin(); it != index.end(); ++it) {
        // One malformed member rejects the whole index, since leaving out its word would give an
        // abstract with silent gaps.
        if (!it.value().isArray())
            return std::nullopt;
        std::vector<qint64> positions;
        for (const QJsonValue &p : it.value().toArray()) {
            const auto position = scholarly::jsonInteger(p);
            if (!position)
                return std::nullopt;
            positions.push_back(*position);
        }
        out.emplace_back(it.key(), std::move(positions));
    }
    // An empty index comes back as an empty list, not as nothing, so the caller tests for both.
    return out;
}

std::optional<AcademicPaper> openAlexPaper(const QJsonObject &work, const QString &providerName)
{
    using namespace scholarly;
    const auto title = jsonText(work.value(QStringLiteral("title")));
    // A work without a title is dropped by the caller; the other fields are optional.
    if (!title || title->isEmpty())
        return std::nullopt;
    AcademicPaper paper;
    paper.title = *title;

    QStringList names;
    if (const auto authorships = jsonObjectArray(work.value(QStringLiteral("authorships")))) {
        // An entry without an author object or a textual name is skipped and the remaining authors
        // stay in order.
        for (const QJsonObject &authorship : *authorships) {
            const QJsonValue author = authorship.value(QStringLiteral("author"));
            if (!author.isObject())
                continue;
            if (const auto name = jsonText(author.toObject().value(QStringLiteral("display_name"))))
                names << *name;
        }
    }
    paper.authors = names.join(QStringLiteral(", "));

    const QJsonValue index = work.value(QStringLiteral("abstract_inverted_index"));
    if (index.isObject())
        paper.abstract = OpenAlexProvider::reconstructAbstract(index.toObject());

    // The prefix is removed because mergeDuplicatePapers compares DOIs as text: a resolver address
    // ending in 10.1000/Ab must become 10.1000/Ab to match the bare DOI of another provider. The
    // case is left alone here, as doiKey lowers it.
    if (const auto doi = jsonText(work.value(QStringLiteral("doi")))) {
        QString bare = *doi;
        bare.remove(QLatin1String(kDOIResolverHttps));
        bare.remove(QLatin1String(kDOIResolverHttp));
        paper.doi = bare; // kept when nothing is left
        paper.url = *doi; // the resolver address as delivered
    }

    // Both the location and its source are tested for being objects, so a null at either level
    // just leaves the venue unset.
    const QJsonValue location = work.value(QStringLiteral("primary_location"));
    if (location.isObject()) {
        const QJsonValue source = location.toObject().value(QStringLiteral("source"));
        if (source.isObject())
            paper.venue = jsonText(source.toObject().value(QStringLiteral("display_name")));
    }
    // Year and citation count stay unset when they are not integers, which mergePaper reads as a
    // gap that another provider may fill.
    paper.year = jsonInteger(work.value(QStringLiteral("publication_year")));
    paper.citationCount = jsonInteger(work.value(QStringLiteral("cited_by_count")));
    paper.source = providerName;
    return paper;
}

} // namespace

OpenAlexProvider::OpenAlexProvider(QString providerName, ScholarlySearchSettings settings)
    : m_providerName(std::move(providerName)), m_settings(std::move(settings))
{
}

std::optional<QString> OpenAlexProvider::reconstructAbstract(const QJsonObject &invertedIndex)
{
    const auto index = openAlexIndex(invertedIndex);
    if (!index || index->empty())
        return std::nullopt;
    // Each entry points at a word inside index, so index must stay alive and unchanged until the
    // text is built.
    std::vector<std::pair<qint64, const QString *>> words;
    for (const auto &[word, positions] : *index)
        for (const qint64 position : positions)
            words.emplace_back(position, &word);
    // An index of the:[0,2], cat:[1], sat:[3] becomes the pairs 0 the, 2 the, 1 cat, 3 sat, and
    // after sorting reads "the cat the sat". Positions only give the order: a gap between two
    // numbers still yields one space.
    std::stable_sort(words.begin(), words.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QString text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += *words[i].second;
    }
    // Reached with empty text when, for example, every word has an empty position list.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QUrl> OpenAlexProvider::searchUrl(const QString &query, int limit,
                                                const std::optional<QString> &year) const
{
    std::optional<QString> filter;
    // Bounds of 2019 and 2021 give "publication_year:2019-2021", and a year without a hyphen gives
    // the lower bound alone, as in "publication_year:2020". The year is dereferenced inside, so
    // yearBounds must yield nothing for an absent one.
    if (const auto bounds = scholarly::yearBounds(year)) {
        filter = QStringLiteral("publication_year:")
                 + (year->contains(QLatin1Char('-')) ? bounds->lower + QLatin1Char('-') + bounds->upper
                                                     : bounds->lower);
    }
    return scholarly::requestUrl(m_settings.openAlexOrigin, QStringLiteral("/works"),
                                 {{QStringLiteral("search"), query},
                                  {QStringLiteral("per_page"), QString::number(limit)},
                                  {QStringLiteral("select"), kSelect},
                                  {QStringLiteral("mailto"), m_settings.crossRef.contactEmail},
                                  {QStringLiteral("filter"), filter}});
}

std::optional<QList<AcademicPaper>> OpenAlexProvider::parseAnswer(const QByteArray &body, const QString &providerName)
{
    const auto top = scholarly::jsonObjectBody(body);
    if (!top)
        return std::nullopt;
    // An element that is not an object makes the whole answer unreadable, whereas an object
    // without a title only loses that one paper.
    const auto works = scholarly::jsonObjectArray(top->value(QStringLiteral("results")));
    if (!works)
        return std::nullopt;
    QList<AcademicPaper> papers;
    for (const QJsonObject &work : *works)
        if (auto paper = openAlexPaper(work, providerName))
            papers << std::move(*paper);
    return papers;
}

QCoro::Task<QList<AcademicPaper>> OpenAlexProvider::search(QString query, int limit,
                                                           std::optional<QString> year) const
{
    // Copied before the first suspension: the provider may go away meanwhile.
    const QString name = m_providerName;
    const auto url = searchUrl(query, limit, year);
    if (!url)
        throw scholarly::ScholarlyFailed(QStringLiteral("its address in the settings is not valid"));
    auto pending = scholarly::fetchAnswer(*url, {}, m_settings.timeout, m_settings.maxAnswerBytes);
    const scholarly::FetchedAnswer answer = co_await pending;
    std::optional<QList<AcademicPaper>> papers;
    if (answer.body)
        papers = parseAnswer(*answer.body, name);
    // A request without a body and a body that cannot be read both end here; the thrown text tells
    // them apart, using the fetch's own failure in the first case.
    if (!papers) {
        logWarning(LogCategory::search, kFailureWarning);
        throw scholarly::ScholarlyFailed(answer.body ? scholarly::unreadableAnswer(*answer.body) : answer.failure);
    }
    co_return *papers;
}

} // namespace vesk

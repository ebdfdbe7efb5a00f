/*
 * Sends one query to several scholarly services at once and turns their papers into a text answer
 * for the model. execute validates the input, starts one searchOneProvider coroutine per provider,
 * waits for them all, then merges, ranks and formats what came back. The coroutines report through
 * three shared lists: answers, rate-limited names and failures. Those lists have no lock, so the
 * searches must all resume on the thread that called execute. One failing source does not spoil
 * the others; it is named after the results.
 */
#include "search/AcademicSearchTool.h"
#include "search/ScholarlyRequest.h"

#include "VeskAI/ToolInput.h"
#include "library/support/LogCategory.h"
#include "platform/core/Text.h"
#include "search/ArXivProvider.h"
#include "search/CrossRefSearchProvider.h"
#include "search/OpenAlexProvider.h"
#include "search/PubMedProvider.h"
#include "search/ScholarlyMerge.h"
#include "search/SemanticScholarProvider.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <exception>

namespace vesk {

namespace {

using agent::ToolOutput;
using SharedPairs = std::shared_ptr<QList<ProviderPapers>>;

AcademicSearchTool::ProviderList scholarlyProviders(const ScholarlySearchSettings &settings)
{
    // This order is only the order in which searches start; answers are collected as they finish.
    return {std::make_shared<SemanticScholarProvider>(QStringLiteral("Semantic Scholar"), settings),
            std::make_shared<OpenAlexProvider>(QStringLiteral("OpenAlex"), settings),
            std::make_shared<CrossRefSearchProvider>(QStringLiteral("CrossRef"), settings),
            std::make_shared<ArXivProvider>(QStringLiteral("arXiv"), settings),
            std::make_shared<PubMedProvider>(QStringLiteral("PubMed"), settings)};
}

QString quotedQuery(const QString &query)
{
    return QLatin1Char('"') + query + QLatin1Char('"');
}

// One child search: holds its provider for as long as it runs and appends
// its pair when it finishes (the list fills in finishing order), or its
// name to `limited`, or its name and why to `failed`.
QCoro::Task<void> searchOneProvider(std::shared_ptr<const AcademicSearchProvider> provider, QString query,
                                    std::optional<QString> year, SharedPairs finished,
                                    std::shared_ptr<QStringList> limited, std::shared_ptr<QStringList> failed)
{
    // The parameters are values because the coroutine outlives the call that started it;
    // references could dangle after the first suspension.
    QList<AcademicPaper> papers;
    const QString name = provider->providerName();
    try {
        auto pending = provider->search(std::move(query), AcademicSearchTool::kPerProviderLimit, std::move(year));
        papers = co_await pending;
    } catch (const scholarly::ScholarlyRateLimited &) {
        // Handlers are tried in order, so this one stands before the broader ones to keep rate
        // limits out of the failure list.
        limited->append(name);
        co_return;
    } catch (const VeskError &error) {
        failed->append(name + QStringLiteral(" (") + error.userMessage() + QLatin1Char(')'));
        co_return;
    } catch (const std::exception &error) {
        // Caught here because an exception leaving this coroutine would be rethrown by the await
        // in execute and cost the other providers' results.
        failed->append(name + QStringLiteral(" (") + QString::fromUtf8(error.what()) + QLatin1Char(')'));
        co_return;
    }
    // An empty list is appended too: that is how execute tells a source that found nothing from
    // one that failed.
    finished->append({name, std::move(papers)});
}

} // namespace

AcademicSearchTool::AcademicSearchTool() : AcademicSearchTool(ScholarlySearchSettings{}) {}

AcademicSearchTool::AcademicSearchTool(const ScholarlySearchSettings &settings)
    : m_providers(scholarlyProviders(settings))
{
}

// An empty list is accepted; execute does not count having no providers as a failed search.
AcademicSearchTool::AcademicSearchTool(ProviderList providers) : m_providers(std::move(providers)) {}

QString AcademicSearchTool::description() const
{
    return QStringLiteral(
        "Search academic papers on the web across Semantic Scholar, OpenAlex, CrossRef, arXiv, and PubMed. "
        "Find papers by topic, author, or keywords. Returns titles, authors, years, abstracts, citation counts, "
        "DOIs, and source databases. Useful for discovering papers not yet in the library.");
}

QJsonObject AcademicSearchTool::inputSchema() const
{
    // The default and maximum are spelled out in this text, so a change to kDefaultResults or
    // kMaxResults has to be repeated here. Only the query is marked as required, matching the
    // check in execute.
    return agent::makeObjectSchema({
        {QStringLiteral("query"), QStringLiteral("Search query \u2014 topic, keywords, paper title, or author name"), true},
        {QStringLiteral("max_results"), QStringLiteral("Maximum results (default: 10, max: 20)")},
        {QStringLiteral("year"), QStringLiteral("Filter by year or range (e.g., \"2024\" or \"2020-2024\")")},
    });
}

// Turns the model's text into a result count. Absent, empty or unreadable input such as "ten"
// gives kDefaultResults; a number outside the range is pulled to its nearest end, so "-3" gives 0.
int AcademicSearchTool::resultLimit(const std::optional<QString> &maxResults)
{
    std::int64_t requested = kDefaultResults;
    if (maxResults && !maxResults->isEmpty())
        requested = ai::parseDecimalInteger(*maxResults).value_or(kDefaultResults);
    // Clamped while still 64 bits wide: "5000000000" becomes kMaxResults instead of wrapping when
    // narrowed to int.
    return int(std::clamp<std::int64_t>(requested, 0, kMaxResults));
}

// Writes a heading and one numbered block per paper, in the order given. Absent fields leave out
// their line, while a field that is present but empty still shows its label; authors are the
// exception, being skipped when empty.
QString AcademicSearchTool::formatResults(const QList<AcademicPaper> &papers, const QString &query,
                                          const QStringList &providerNames)
{
    const QString indent = QStringLiteral("\n   ");
    QString out = QStringLiteral("Found ") + QString::number(papers.size()) + QStringLiteral(" papers for ")
                  + quotedQuery(query) + QStringLiteral(" (sources: ") + providerNames.join(QStringLiteral(", "))
                  + QStringLiteral("):\n");
    int number = 0;
    for (const AcademicPaper &paper : papers) {
        out += QLatin1Char('\n') + QString::number(++number) + QStringLiteral(". ") + paper.title;
        if (!paper.authors.isEmpty())
            out += indent + QStringLiteral("Authors: ") + paper.authors;
        if (paper.year)
            out += indent + QStringLiteral("Year: ") + QString::number(*paper.year);
        // Continues the current line instead of opening one, so it normally sits beside the year:
        // "Year: 2021 | Citations: 40".
        if (paper.citationCount)
            out += QStringLiteral(" | Citations: ") + QString::number(*paper.citationCount);
        if (paper.venue)
            out += indent + QStringLiteral("Venue: ") + *paper.venue;
        if (paper.doi)
            out += indent + QStringLiteral("DOI: ") + *paper.doi;
        if (paper.arxivId)
            out += indent + QStringLiteral("arXiv: ") + *paper.arxivId;
        if (paper.url)
            out += indent + QStringLiteral("URL: ") + *paper.url;
        out += indent + QStringLiteral("Source: ") + paper.source;
        if (paper.abstract) {
            // Counts graphemes, not code units, so the cut cannot split an accented letter or an
            // emoji. The dots are added only when something was cut.
            out += indent + QStringLiteral("Abstract: ") + text::leftGraphemes(*paper.abstract, kMaxAbstractCharacters);
            if (text::graphemeCount(*paper.abstract) > kMaxAbstractCharacters)
                out += QStringLiteral("...");
        }
        out += QLatin1Char('\n');
    }
    // A second limit over the whole text, which can drop the last papers even though the heading
    // still counts them. The notes about missing sources are added by execute after this cut and
    // so are not lost to it.
    return text::leftGraphemes(out, kMaxAnswerCharacters);
}

QCoro::Task<ToolOutput> AcademicSearchTool::execute(ai::ToolInput input, agent::ToolExecutionContext) const
{
    const std::optional<QString> query = input.string(QStringLiteral("query"));
    if (!query || query->isEmpty())
        co_return ToolOutput::error(QStringLiteral("Missing required parameter: query"));
    // Applies to the final ranked list; each provider is asked for kPerProviderLimit papers
    // regardless.
    const int limit = resultLimit(input.string(QStringLiteral("max_results")));
    const std::optional<QString> year = input.string(QStringLiteral("year"));
    logInfo(LogCategory::search, QStringLiteral("Academic search: ") + quotedQuery(*query) + QStringLiteral(" (limit=")
                                     + QString::number(limit) + QStringLiteral(", year=")
                                     + year.value_or(QStringLiteral("any")) + QLatin1Char(')'));

    // The providers are held by the child searches, so the tool may go
    // away while they run.
    const ProviderList providers = m_providers;
    // Every child search holds a share of these lists, so they last until the final search has
    // finished writing.
    auto finished = std::make_shared<QList<ProviderPapers>>();
    auto limited = std::make_shared<QStringList>();
    auto failed = std::make_shared<QStringList>();
    // Tasks start at once: all searches are under way before the first await.
    std::vector<QCoro::Task<void>> searches;
    searches.reserve(providers.size());
    for (const auto &provider : providers)
        searches.push_back(searchOneProvider(provider, *query, year, finished, limited, failed));
    // The order of awaiting does not matter, as all are already running: searches of 1, 4 and 2
    // seconds take about 4 together, not 7.
    for (auto &search : searches)
        co_await search;
    // Sources that refused to answer or failed are named, with why, so the
    // model does not take their silence for "nothing there".
    QString missing;
    if (!limited->isEmpty()) {
        // Names arrive in finishing order; sorting makes the note read the same whichever source
        // gave up first.
        limited->sort();
        missing = QStringLiteral("\n\nNot searched (rate-limited, try again later): ")
                  + limited->join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    if (!failed->isEmpty()) {
        // Each entry carries its reason in brackets, hence the semicolons between them: a reason
        // may contain commas.
        failed->sort();
        missing += QStringLiteral("\n\nNot searched (the search failed): ") + failed->join(QStringLiteral("; "))
                   + QLatin1Char('.');
    }
    // No source answered at all: that is a failed search, not an empty one.
    if (finished->isEmpty() && !providers.empty())
        co_return ToolOutput::error(QStringLiteral("The academic search for ") + quotedQuery(*query)
                                    + QStringLiteral(" failed: no source could be searched.") + missing);

    // Only the sources in `answering` are credited in the heading; those that replied without
    // papers go to the log.
    QStringList answering;
    QStringList empty;
    for (const auto &[name, papers] : *finished)
        (papers.isEmpty() ? empty : answering) << name;
    if (!empty.isEmpty())
        logWarning(LogCategory::search, QStringLiteral("Providers returned no results: ") + empty.join(QStringLiteral(", ")));

    // Merging comes before ranking so that duplicates do not use up the limit: a paper recognised
    // as the same in three sources takes one place, not three.
    const QList<AcademicPaper> merged = mergeDuplicatePapers(*finished);
    // Still a success, since at least one source may have answered with nothing; `missing` tells
    // the model which ones could not be asked.
    if (merged.isEmpty())
        co_return ToolOutput::success(QStringLiteral("No academic papers found for ") + quotedQuery(*query)
                                      + QLatin1Char('.') + missing);

    const QList<AcademicPaper> ranked = rankPapers(merged, limit, QDate::currentDate().year());
    logInfo(LogCategory::search, QStringLiteral("Academic search returned ") + QString::number(ranked.size())
                                     + QStringLiteral(" papers from ") + QString::number(answering.size())
                                     + QLatin1Char('/') + QString::number(providers.size())
                                     + QStringLiteral(" providers"));
    // `missing` is joined on outside formatResults, so the answer can exceed kMaxAnswerCharacters
    // by the length of these notes.
    co_return ToolOutput::success(formatResults(ranked, *query, answering) + missing);
}

} // namespace vesk

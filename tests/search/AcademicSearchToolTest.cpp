// The "search_academic" tool against five replay servers: its parameters,
// its log lines, the five searches running at once and merged in the order
// they finish, and the exact text the model reads.
#include "SearchTestSupport.h"

#include "VeskAI/WaitUntil.h"
#include "platform/core/Text.h"
#include "search/AcademicSearchTool.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace academic_search_tool_test_suite {

using namespace vesk;
using namespace vesk::test;
using ai::JSONValue;
using ai::ToolInput;
using S = ScholarlyService;

// Wraps a real provider and notes when its search has finished.
class FinishNotingProvider final : public AcademicSearchProvider
{
public:
    FinishNotingProvider(std::shared_ptr<const AcademicSearchProvider> inner, std::shared_ptr<QStringList> finished)
        : m_inner(std::move(inner)), m_finished(std::move(finished))
    {
    }
    QString providerName() const override { return m_inner->providerName(); }
    // Not a coroutine itself: it passes everything to a static one that takes its arguments by
    // value. Those live in the coroutine frame, so a suspended search does not depend on this
    // wrapper still existing.
    QCoro::Task<QList<AcademicPaper>> search(QString query, int limit, std::optional<QString> year) const override
    {
        return noteFinish(m_inner, m_finished, std::move(query), limit, std::move(year));
    }

private:
    static QCoro::Task<QList<AcademicPaper>> noteFinish(std::shared_ptr<const AcademicSearchProvider> inner,
                                                        std::shared_ptr<QStringList> finished, QString query,
                                                        int limit, std::optional<QString> year)
    {
        // The task is kept in a local variable so that it lives across the await.
        auto pending = inner->search(std::move(query), limit, std::move(year));
        QList<AcademicPaper> papers = co_await pending;
        // Runs only once the inner search has returned, so the list ends up in finishing order. A
        // search that throws would never add its name.
        finished->append(inner->providerName());
        co_return papers;
    }

    std::shared_ptr<const AcademicSearchProvider> m_inner;
    std::shared_ptr<QStringList> m_finished;
};

AcademicPaper titled(const QString &title)
{
    // Everything but the title keeps its default, so callers add just the fields their case is
    // about.
    AcademicPaper p;
    p.title = title;
    return p;
}

QList<AcademicPaper> distinctPapers(const QString &prefix, int count = 5)
{
    QList<AcademicPaper> papers;
    // With the service name as prefix the titles run "CrossRef paper 1" to "CrossRef paper 5", so
    // no two papers in a test look alike and get merged.
    for (int i = 1; i <= count; ++i)
        papers << titled(QStringLiteral("%1 paper %2").arg(prefix).arg(i));
    return papers;
}

agent::ToolOutput runTool(const AcademicSearchTool &tool, ToolInput input)
{
    // The default context is enough here, as the searches get their server addresses from the
    // tool's settings. waitFor() then spins an event loop until the task ends, which lets the
    // network replies arrive.
    auto task = tool.execute(std::move(input), agent::ToolExecutionContext{});
    return QCoro::waitFor(task);
}

// Counts the numbered entries in an answer. A line such as "12. Title" starts with a digit and
// contains ". "; the detail lines below it are indented by three spaces and the header starts with
// a letter, so neither is counted.
int entryCount(const QString &content)
{
    int count = 0;
    for (const QString &line : content.split(QLatin1Char('\n')))
        if (!line.isEmpty() && line.at(0).isDigit() && line.contains(QStringLiteral(". ")))
            ++count;
    return count;
}

// GoogleTest builds a new fixture for each test, so queued answers, the held set and the finishing
// list start out empty every time.
class AcademicSearchToolTest : public ::testing::Test
{
protected:
    // Must stay above the tool: members are initialised in the order they are declared, and the
    // tool reads its settings from the servers.
    FiveServers servers;
    AcademicSearchTool tool{servers.settings()};

    // A tool whose providers note their finishing, over the same servers.
    AcademicSearchTool notingTool()
    {
        AcademicSearchTool::ProviderList providers;
        // Only a source of providers. They are held by shared pointers, so the wrappers keep them
        // alive after this tool is gone.
        const AcademicSearchTool plain(servers.settings());
        for (const auto &provider : plain.providers())
            providers.push_back(std::make_shared<FinishNotingProvider>(provider, finished));
        return AcademicSearchTool(std::move(providers));
    }

    // Holds every service's (first) answer until the test lets it go.
    void holdAnswers()
    {
        // Call this before queuing any answer: enqueue() reads the set at the moment a response is
        // queued, so earlier ones would go out unheld.
        for (S service : kAllScholarlyServices)
            held.insert(int(service));
    }

    void enqueue(S service, ReplayServer::Response response)
    {
        // Only the first response queued after holdAnswers() waits for releaseAll(); the service
        // then leaves the set. For PubMed that is the id search, and the fetch that follows is
        // answered without a second release.
        response.stepwise = held.contains(int(service));
        held.remove(int(service));
        serverFor(servers, service).enqueue(std::move(response));
    }

    // Answers each service with its papers, in the service's format.
    void answer(S service, const QList<AcademicPaper> &papers)
    {
        switch (service) {
        case S::semanticScholar: enqueue(service, ReplayServer::Response::body(200, semanticScholarAnswer(papers))); break;
        case S::openAlex: enqueue(service, ReplayServer::Response::body(200, openAlexAnswer(papers))); break;
        case S::crossRef: enqueue(service, ReplayServer::Response::body(200, crossRefAnswer(papers))); break;
        case S::arXiv:
            enqueue(service, ReplayServer::Response::body(200, arXivAnswer(papers), "application/atom+xml"));
            break;
        case S::pubMed: {
            QStringList pmids;
            // Made-up ids "1" to "n", one for each paper, so that the search step reports as many
            // hits as the fetch step delivers.
            for (int i = 1; i <= papers.size(); ++i)
                pmids << QString::number(i);
            enqueue(service, ReplayServer::Response::body(200, pubMedSearchAnswer(pmids)));
            // Without ids there is nothing to fetch, so no second answer is queued. It would stay
            // in the queue and be handed to the next search of a test that runs the tool twice.
            if (!papers.isEmpty())
                servers.pubMed.enqueue(ReplayServer::Response::body(200, pubMedFetchAnswer(papers), "text/xml"));
            break;
        }
        }
    }

    // Runs the tool with every answer held, and lets them go one service at
    // a time in `order`, each once the one before has finished. Every
    // request must have arrived before the first answer leaves: the five
    // searches run at once.
    agent::ToolOutput runInOrder(const AcademicSearchTool &noting, ToolInput input, const std::vector<S> &order)
    {
        // A QCoro task starts running when it is called, so the requests go out while the wait
        // below spins the event loop.
        auto task = noting.execute(std::move(input), agent::ToolExecutionContext{});
        // The servers count a request when it arrives, even though its answer is held, so all five
        // can be seen before any is released.
        EXPECT_TRUE(waitUntil([&] {
            for (S service : kAllScholarlyServices)
                if (serverFor(servers, service).requestCount() == 0)
                    return false;
            return true;
        })) << "not all five requests were sent before any answer";
        for (std::size_t i = 0; i < order.size(); ++i) {
            serverFor(servers, order[i]).releaseAll();
            // After release i exactly i + 1 names must be noted, so 1 after the first. The tool
            // has to come from notingTool(), since a plain one never adds to the list and each
            // wait would run out.
            EXPECT_TRUE(waitUntil([&] { return finished->size() == qsizetype(i) + 1; }))
                << scholarlyServiceName(order[i]).toStdString() << " did not finish";
        }
        // `order` must name all five services: an answer still held at this point would keep the
        // task from ending.
        return QCoro::waitFor(task);
    }

    // Shared with the wrappers, which append to it from inside their coroutines.
    std::shared_ptr<QStringList> finished = std::make_shared<QStringList>();
    // Services whose next queued response is to wait for releaseAll().
    QSet<int> held;
};

TEST_F(AcademicSearchToolTest, DescribesItselfToTheModel)
{
    EXPECT_EQ(tool.name(), QStringLiteral("search_academic"));
    EXPECT_EQ(tool.description(),
              QStringLiteral("Search academic papers on the web across Semantic Scholar, OpenAlex, CrossRef, arXiv, and "
                             "PubMed. Find papers by topic, author, or keywords. Returns titles, authors, years, "
                             "abstracts, citation counts, DOIs, and source databases. Useful for discovering papers "
                             "not yet in the library."));
    EXPECT_EQ(tool.category(), agent::ToolCategory::readOnly);
    const QByteArray expected =
        R"j({"properties":{"max_results":{"description":"Maximum results (default: 10, max: 20)","type":"string"},)j"
        R"j("query":{"description":"Search query \u2014 topic, keywords, paper title, or author name","type":"string"},)j"
        R"j("year":{"description":"Filter by year or range (e.g., \"2024\" or \"2020-2024\")","type":"string"}},)j"
        R"j("required":["query"],"type":"object"})j";
    EXPECT_EQ(QJsonDocument(tool.inputSchema()).toJson(QJsonDocument::Compact),
              QJsonDocument::fromJson(expected).toJson(QJsonDocument::Compact));
    // Read as a parsed value, so the dash has to be the single character U+2014 and not the six
    // characters of an escape.
    const QString queryText =
        tool.inputSchema().value("properties").toObject().value("query").toObject().value("description").toString();
    EXPECT_TRUE(queryText.contains(QChar(0x2014))) << queryText.toStdString();
    QStringList names;
    // A default-made tool has its own provider list. Only the names are read, so no request leaves
    // the test.
    const AcademicSearchTool usual;
    for (const auto &provider : usual.providers())
        names << provider->providerName();
    EXPECT_EQ(names, (QStringList{"Semantic Scholar", "OpenAlex", "CrossRef", "arXiv", "PubMed"}));
}

struct MissingQueryRow
{
    const char *name;
    ToolInput input;
};

class AcademicSearchMissingQuery : public AcademicSearchToolTest, public ::testing::WithParamInterface<MissingQueryRow>
{};

TEST_P(AcademicSearchMissingQuery, IsTheOnlyError)
{
    SearchLogTail log;
    const agent::ToolOutput out = runTool(tool, GetParam().input);
    // Absent, empty and null queries all give this same text.
    EXPECT_EQ(out, agent::ToolOutput::error(QStringLiteral("Missing required parameter: query")));
    // The query is checked before anything else happens: no log line is written, and the two
    // servers looked at below receive no request.
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(servers.semanticScholar.requestCount() + servers.arXiv.requestCount(), 0);
}

// The last argument turns each row's name into the test's name. GoogleTest accepts only letters,
// digits and underscores there and wants the names unique, hence "NotANumber" without spaces. The
// other two suites below follow the same rule.
INSTANTIATE_TEST_SUITE_P(
    Rows, AcademicSearchMissingQuery,
    ::testing::Values(MissingQueryRow{"Absent", ToolInput{{"max_results", JSONValue::string("5")}}},
                      MissingQueryRow{"Empty", ToolInput{{"query", JSONValue::string("")}}},
                      MissingQueryRow{"Null", ToolInput{{"query", JSONValue::null()}}}),
    [](const auto &info) { return std::string(info.param.name); });

struct LimitRow
{
    const char *name;
    // Empty leaves the parameter out of the call altogether, which differs from sending an empty
    // string.
    std::optional<JSONValue> maxResults;
    // The number the tool must settle on after parsing and clamping.
    int limit;
};

class AcademicSearchLimit : public AcademicSearchToolTest, public ::testing::WithParamInterface<LimitRow>
{};

// 25 different papers, five per service.
TEST_P(AcademicSearchLimit, ListsAtMostTheLimit)
{
    // 25 papers are more than the highest limit of 20, so the limit and not the supply decides how
    // many are listed.
    for (S service : kAllScholarlyServices)
        answer(service, distinctPapers(scholarlyServiceName(service)));
    ToolInput input{{"query", JSONValue::string("rivers")}};
    if (GetParam().maxResults)
        input.values.insert({QStringLiteral("max_results"), *GetParam().maxResults});
    SearchLogTail log;

    const agent::ToolOutput out = runTool(tool, input);

    EXPECT_FALSE(out.isError);
    const int n = GetParam().limit;
    // A limit of 0 still gives the "Found 0 papers" header and no error: papers were found, but
    // none may be listed.
    EXPECT_TRUE(out.content.startsWith(QStringLiteral("Found %1 papers for \"rivers\" (sources: ").arg(n)))
        << out.content.toStdString();
    EXPECT_EQ(entryCount(out.content), n);
    // The log shows the limit after clamping, so "50" is logged as limit=20.
    EXPECT_EQ(log.infos(QStringLiteral("Academic search: \"rivers\" (limit=%1, year=any)").arg(n)), 1);
    EXPECT_EQ(log.infos(QStringLiteral("Academic search returned %1 papers from 5/5 providers").arg(n)), 1);
    // Every service is asked for five, whatever the tool's limit.
    EXPECT_EQ(queryItems(servers.crossRef.requests().value(0)).value(1), (QPair<QString, QString>{"rows", "5"}));
    // Query items are looked up by position. value() returns a default-made item when the index is
    // out of range, so a request that never came fails the comparison instead of crashing.
    EXPECT_EQ(queryItems(servers.pubMed.requests().value(0)).value(2), (QPair<QString, QString>{"retmax", "5"}));
}

// Whole numbers are clamped to 0 through 20: "50" becomes 20 and "-5" becomes 0. What does not
// parse as one falls back to the default of 10, including 2.5, an empty string, the full-width
// digit U+FF15 and a number too large for 64 bits. A leading plus is accepted, and so is a JSON
// integer, although the schema asks for a string.
INSTANTIATE_TEST_SUITE_P(
    Rows, AcademicSearchLimit,
    ::testing::Values(LimitRow{"Absent", std::nullopt, 10}, LimitRow{"Fifty", JSONValue::string("50"), 20},
                      LimitRow{"NotANumber", JSONValue::string("abc"), 10}, LimitRow{"Zero", JSONValue::string("0"), 0},
                      LimitRow{"Negative", JSONValue::string("-5"), 0}, LimitRow{"Empty", JSONValue::string(""), 10},
                      LimitRow{"JSONNumber", JSONValue::integer(7), 7}, LimitRow{"Plus", JSONValue::string("+3"), 3},
                      LimitRow{"Fraction", JSONValue::number(2.5), 10},
                      LimitRow{"FullWidth", JSONValue::string("\uFF15"), 10},
                      LimitRow{"BeyondSixtyFourBits", JSONValue::string("99999999999999999999"), 10},
                      LimitRow{"Twenty", JSONValue::string("20"), 20}),
    [](const auto &info) { return std::string(info.param.name); });

// The year goes to every service as given, awkward ones included.
TEST_F(AcademicSearchToolTest, YearIsPassedToEveryServiceAndLogged)
{
    for (S service : kAllScholarlyServices)
        answer(service, {});
    SearchLogTail log;
    // The prefix is 10 characters long, so the query comes to 10000. Plus, ampersand and hash all
    // have a meaning inside a URL and must be percent-encoded to reach the services unchanged.
    const QString query = QStringLiteral("C++ & R#1 ") + QString(10000 - 10, QLatin1Char('x'));
    const agent::ToolOutput out = runTool(tool, {{"query", JSONValue::string(query)}, {"year", JSONValue::string("2024")}});

    // Finding nothing is a successful answer when the services did respond; the query is quoted
    // back in full.
    EXPECT_EQ(out, agent::ToolOutput::success("No academic papers found for \"" + query + "\"."));
    EXPECT_EQ(log.infos("Academic search: \"" + query + "\" (limit=10, year=2024)"), 1);
    EXPECT_EQ(queryItems(servers.semanticScholar.requests().value(0)).value(0).second, query);
    // One year takes a different form for each service: bare here, a single filter for OpenAlex,
    // equal from and until dates for CrossRef, the first to the last day of the year for arXiv,
    // and a start date for PubMed.
    EXPECT_EQ(queryItems(servers.semanticScholar.requests().value(0)).value(3), (QPair<QString, QString>{"year", "2024"}));
    EXPECT_EQ(queryItems(servers.openAlex.requests().value(0)).value(4),
              (QPair<QString, QString>{"filter", "publication_year:2024"}));
    EXPECT_EQ(queryItems(servers.crossRef.requests().value(0)).value(3),
              (QPair<QString, QString>{"filter", "from-pub-date:2024,until-pub-date:2024"}));
    EXPECT_EQ(queryItems(servers.arXiv.requests().value(0)).value(0).second,
              "all:" + query + " AND submittedDate:[20240101 TO 20241231]");
    EXPECT_EQ(queryItems(servers.pubMed.requests().value(0)).value(5), (QPair<QString, QString>{"mindate", "2024/01/01"}));
    // Nothing found anywhere: all five named, no count logged.
    EXPECT_EQ(log.lines().filter(QStringLiteral("Providers returned no results: ")).size(), 1);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("Academic search returned")).isEmpty());
}

// Only arXiv answers: the header names it alone, and the warning names the
// others in the order they finished.
TEST_F(AcademicSearchToolTest, OnlyArXivAnswers)
{
    // Comes before the answers are queued, because a hold only affects responses queued after it.
    holdAnswers();
    for (S service : {S::semanticScholar, S::openAlex, S::crossRef, S::pubMed})
        answer(service, {});
    answer(S::arXiv, distinctPapers(QStringLiteral("Preprint"), 2));
    SearchLogTail log;

    // Two silent services finish before arXiv and two after it, in an order unlike the one they
    // are listed in. A warning built from the provider list would name Semantic Scholar first and
    // fail below.
    const agent::ToolOutput out = runInOrder(notingTool(), {{"query", JSONValue::string("rivers")}},
                                             {S::crossRef, S::pubMed, S::arXiv, S::semanticScholar, S::openAlex});

    EXPECT_TRUE(out.content.startsWith(QStringLiteral("Found 2 papers for \"rivers\" (sources: arXiv):\n")))
        << out.content.toStdString();
    EXPECT_EQ(*finished, (QStringList{"CrossRef", "PubMed", "arXiv", "Semantic Scholar", "OpenAlex"}));
    EXPECT_EQ(log.lines(),
              (QStringList{"[info] [search] Academic search: \"rivers\" (limit=10, year=any)",
                           "[warning] [search] Providers returned no results: CrossRef, PubMed, Semantic Scholar, OpenAlex",
                           "[info] [search] Academic search returned 2 papers from 1/5 providers"}));
}

// Services that fail leave the others' papers alone; each failure is its
// own warning, and the tool names the silent ones once.
TEST_F(AcademicSearchToolTest, FailingServicesDoNotStopTheOthers)
{
    answer(S::semanticScholar, distinctPapers(QStringLiteral("Graph"), 2));
    answer(S::arXiv, distinctPapers(QStringLiteral("Preprint"), 1));
    // Three ways to fail, one per service: an error status, a success status with a web page in
    // place of JSON, and a connection that is refused.
    servers.crossRef.enqueue(ReplayServer::Response::body(500, "Internal Server Error", "text/plain"));
    servers.openAlex.enqueue(ReplayServer::Response::body(200, "<html><body>Maintenance</body></html>", "text/html"));
    ScholarlySearchSettings settings = servers.settings();
    {
        // The server exists only to obtain a port that was free. Leaving the block destroys it,
        // and the address kept in the settings then has no listener.
        const ReplayServer closed;
        settings.eutilitiesOrigin = closed.url(QString());
    } // the port is closed now
    SearchLogTail log;

    // The fixture's own tool was built from the unchanged settings, so a new one is needed to use
    // the closed port.
    const agent::ToolOutput out = runTool(AcademicSearchTool(settings), {{"query", JSONValue::string("rivers")}});

    EXPECT_FALSE(out.isError);
    EXPECT_TRUE(out.content.startsWith(QStringLiteral("Found 3 papers for \"rivers\" (sources: "))) << out.content.toStdString();
    EXPECT_EQ(entryCount(out.content), 3);
    // PubMed fails at its first step, the id search, so its fetch step is never reached.
    for (const char *warning : {"CrossRef request failed", "OpenAlex request failed", "PubMed esearch failed"})
        EXPECT_EQ(log.warnings(QString::fromLatin1(warning)), 1) << warning;
    // The failed ones are named with why, not taken for sources without papers.
    EXPECT_TRUE(log.lines().filter(QStringLiteral("Providers returned no results: ")).isEmpty());
    // The expected text ends at PubMed's opening bracket, so the wording for a refused connection
    // is left unchecked.
    EXPECT_TRUE(out.content.contains(QStringLiteral(
        "\n\nNot searched (the search failed): CrossRef (it answered HTTP 500); OpenAlex (it answered with an HTML page "
        "instead of results); PubMed (")))
        << out.content.toStdString();
    // Only the two services that delivered papers count as providers here.
    EXPECT_EQ(log.infos(QStringLiteral("Academic search returned 3 papers from 2/5 providers")), 1);
}

// A rate-limited service is named as not searched, with or without papers
// from the others.
TEST_F(AcademicSearchToolTest, RateLimitedServicesAreNamedAsNotSearched)
{
    answer(S::arXiv, distinctPapers(QStringLiteral("Preprint"), 1));
    // OpenAlex and CrossRef do answer, just without papers, so the note must not list them beside
    // the limited ones.
    answer(S::openAlex, {});
    answer(S::crossRef, {});
    for (ReplayServer *limited : {&servers.semanticScholar, &servers.pubMed})
        limited->enqueue(ReplayServer::Response::body(429, R"({"message":"Too Many Requests"})"));
    // PubMed stands before Semantic Scholar although the tool lists it last. Nothing is held in
    // this test, so the fixed text relies on an order that does not depend on which service
    // finishes first.
    const QString note = QStringLiteral("\n\nNot searched (rate-limited, try again later): PubMed, Semantic Scholar.");

    const agent::ToolOutput found = runTool(AcademicSearchTool(servers.settings()), {{"query", JSONValue::string("rivers")}});
    EXPECT_FALSE(found.isError);
    EXPECT_TRUE(found.content.startsWith(QStringLiteral("Found 1 papers"))) << found.content.toStdString();
    EXPECT_TRUE(found.content.endsWith(note)) << found.content.toStdString();

    // Each search uses up one queued response per service, so the second run needs its own
    // refusals.
    for (ReplayServer *limited : {&servers.semanticScholar, &servers.pubMed})
        limited->enqueue(ReplayServer::Response::body(429, R"({"message":"Too Many Requests"})"));
    // Now arXiv is empty as well. The opening changes to "No academic papers found" while the note
    // stays word for word the same.
    for (S service : {S::arXiv, S::openAlex, S::crossRef})
        answer(service, {});
    const agent::ToolOutput none = runTool(AcademicSearchTool(servers.settings()), {{"query", JSONValue::string("rivers")}});
    EXPECT_EQ(none.content, QStringLiteral("No academic papers found for \"rivers\".") + note);
}

// No service answered at all: a failed search, said as an error with each
// reason; not "No academic papers found".
TEST_F(AcademicSearchToolTest, EveryServiceFailingIsAnError)
{
    // One response each is enough even for PubMed, since a failed id search is not followed by a
    // fetch.
    for (S service : kAllScholarlyServices)
        serverFor(servers, service).enqueue(ReplayServer::Response::body(503, "Service Unavailable", "text/plain"));
    const agent::ToolOutput out = runTool(AcademicSearchTool(servers.settings()), {{"query", JSONValue::string("rivers")}});
    EXPECT_TRUE(out.isError);
    EXPECT_TRUE(out.content.startsWith(QStringLiteral("The academic search for \"rivers\" failed: no source could be searched.")))
        << out.content.toStdString();
    // Five matches mean that every service is listed with its own reason.
    EXPECT_EQ(out.content.count(QStringLiteral("(it answered HTTP 503)")), 5) << out.content.toStdString();
    EXPECT_FALSE(out.content.contains(QStringLiteral("No academic papers found")));
}

// The same paper from every service: the first to finish gives the record
// its base, and the sources follow the finishing order.
struct OrderRow
{
    const char *name;
    std::vector<S> order;
    QString title;
    // Expected both in the header and on the paper's own source line.
    QString sources;
};

class AcademicSearchFinishingOrder : public AcademicSearchToolTest, public ::testing::WithParamInterface<OrderRow>
{};

TEST_P(AcademicSearchFinishingOrder, DecidesTheBaseAndTheSources)
{
    holdAnswers();
    for (S service : kAllScholarlyServices) {
        // The title names the service it came from, so the title of the merged record shows whose
        // record became the base.
        AcademicPaper p = titled(QStringLiteral("Quiet Rivers (%1)").arg(scholarlyServiceName(service)));
        // The shared DOI is what joins the five records, as their titles all differ.
        p.doi = QStringLiteral("10.1234/QR");
        answer(service, {p});
    }
    const agent::ToolOutput out = runInOrder(notingTool(), {{"query", JSONValue::string("rivers")}}, GetParam().order);
    // The DOI line follows the title directly, because these papers have no authors, year,
    // citations or venue to print between them.
    EXPECT_TRUE(out.content.contains("\n1. " + GetParam().title + "\n   DOI: 10.1234/QR\n")) << out.content.toStdString();
    EXPECT_TRUE(out.content.contains("\n   Source: " + GetParam().sources + "\n")) << out.content.toStdString();
    EXPECT_TRUE(out.content.startsWith("Found 1 papers for \"rivers\" (sources: " + GetParam().sources + "):\n"));
}

// The two rows start with different services, so a base fixed to one particular service would fail
// at least one of them.
INSTANTIATE_TEST_SUITE_P(
    Rows, AcademicSearchFinishingOrder,
    ::testing::Values(OrderRow{"PubMedFirst",
                               {S::pubMed, S::arXiv, S::crossRef, S::openAlex, S::semanticScholar},
                               "Quiet Rivers (PubMed)",
                               "PubMed, arXiv, CrossRef, OpenAlex, Semantic Scholar"},
                      OrderRow{"OpenAlexFirst",
                               {S::openAlex, S::semanticScholar, S::pubMed, S::crossRef, S::arXiv},
                               "Quiet Rivers (OpenAlex)",
                               "OpenAlex, Semantic Scholar, PubMed, CrossRef, arXiv"}),
    [](const auto &info) { return std::string(info.param.name); });

// "é" as e and a combining accent: one character, two code units.
QString accented(int characters)
{
    QString text;
    for (int i = 0; i < characters; ++i)
        text += QStringLiteral("e\u0301");
    return text;
}

// The whole answer, byte for byte.
TEST_F(AcademicSearchToolTest, GoldenOutput)
{
    holdAnswers();
    AcademicPaper rivers;
    rivers.title = QStringLiteral("The Structure of Quiet Rivers");
    rivers.authors = QStringLiteral("Ann Roe, Bo Dam");
    rivers.year = 2021;
    rivers.citationCount = 57;
    rivers.venue = QStringLiteral("Journal of Hydrology");
    rivers.doi = QStringLiteral("10.1234/jh.2021.0042");
    rivers.arxivId = QStringLiteral("2103.04567");
    rivers.url = QStringLiteral("https://www.semanticscholar.org/paper/abc");
    // Exactly at the limit for an abstract: all 250 characters are printed and no dots follow.
    rivers.abstract = accented(250);
    answer(S::semanticScholar, {rivers});

    AcademicPaper sediment;
    sediment.title = QStringLiteral("Sediment and Song");
    sediment.authors = QStringLiteral("Cy Fen");
    sediment.citationCount = 4;
    // One character over the limit, so the last is dropped and "..." is added.
    sediment.abstract = accented(251);
    AcademicPaper untitledAuthors;
    untitledAuthors.title = QStringLiteral("Floodplain Memory");
    // A count of 0 is a known value and is printed, unlike a count that was never set.
    untitledAuthors.citationCount = 0;
    // Assigning an empty string still sets the venue, so its line appears; the paper above leaves
    // it unset and gets no such line.
    untitledAuthors.venue = QString();
    answer(S::crossRef, {sediment, untitledAuthors});

    // Same DOI as the first paper, so it merges into it. Semantic Scholar finishes first, which
    // keeps its spelling of the title and adds OpenAlex only as a source.
    AcademicPaper riversAgain = rivers;
    riversAgain.title = QStringLiteral("THE STRUCTURE OF QUIET RIVERS");
    riversAgain.citationCount = 12; // the larger count stays
    answer(S::openAlex, {riversAgain});
    answer(S::arXiv, {});
    answer(S::pubMed, {});

    // Four records come in and two of them merge, so three remain, which just fits max_results.
    const agent::ToolOutput out =
        runInOrder(notingTool(), {{"query", JSONValue::string("quiet rivers")}, {"max_results", JSONValue::integer(3)}},
                   {S::semanticScholar, S::crossRef, S::openAlex, S::arXiv, S::pubMed});

    // Citations have no line of their own: they follow the year, or the authors when there is no
    // year, or the title when there are neither. arXiv and PubMed found nothing and are missing
    // from the header.
    const QString expected =
        QStringLiteral("Found 3 papers for \"quiet rivers\" (sources: Semantic Scholar, CrossRef, OpenAlex):\n"
                       "\n1. The Structure of Quiet Rivers"
                       "\n   Authors: Ann Roe, Bo Dam"
                       "\n   Year: 2021 | Citations: 57"
                       "\n   Venue: Journal of Hydrology"
                       "\n   DOI: 10.1234/jh.2021.0042"
                       "\n   arXiv: 2103.04567"
                       "\n   URL: https://www.semanticscholar.org/paper/abc"
                       "\n   Source: Semantic Scholar, OpenAlex"
                       "\n   Abstract: ")
        + accented(250)
        + QStringLiteral("\n"
                         "\n2. Sediment and Song"
                         "\n   Authors: Cy Fen | Citations: 4"
                         "\n   Source: CrossRef"
                         "\n   Abstract: ")
        + accented(250)
        + QStringLiteral("...\n"
                         "\n3. Floodplain Memory | Citations: 0"
                         "\n   Venue: " // empty, still shown
                         "\n   Source: CrossRef\n");
    // Compares the error flag as well as the text.
    EXPECT_EQ(out, agent::ToolOutput::success(expected));
}

// The answer is cut at 30,000 characters as a reader counts them, never
// inside one.
TEST(AcademicSearchFormat, CutsTheWholeTextAt30000Characters)
{
    // formatResults() is static and works on a ready list of papers, so this test needs neither
    // servers nor the fixture.
    AcademicPaper longOne;
    longOne.title = accented(40000);
    longOne.source = QStringLiteral("arXiv");
    // Ends where the title begins, so any expected text is this header followed by accented
    // characters.
    const QString header = QStringLiteral("Found 1 papers for \"q\" (sources: arXiv):\n\n1. ");
    const QString out = AcademicSearchTool::formatResults({longOne}, QStringLiteral("q"), {QStringLiteral("arXiv")});
    EXPECT_EQ(text::graphemeCount(out), 30000);
    // The header is plain ASCII, so its size() of 45 is also its length in characters, leaving
    // room for 29955 accented ones. The cut falls inside the title, and the source line after it
    // is lost.
    EXPECT_EQ(out, header + accented(30000 - int(header.size())));

    AcademicPaper shortOne = longOne;
    shortOne.title = accented(10);
    const QString whole = AcademicSearchTool::formatResults({shortOne}, QStringLiteral("q"), {QStringLiteral("arXiv")});
    EXPECT_EQ(whole, header + accented(10) + QStringLiteral("\n   Source: arXiv\n")); // nothing marks a cut
}

} // namespace academic_search_tool_test_suite

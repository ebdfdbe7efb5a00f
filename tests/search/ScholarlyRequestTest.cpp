// What each scholarly provider sends: path, query items in order, the year
// rule of each service, encoding of awkward queries, the User-Agent, and no
// request at all when no address can be formed.
#include "SearchTestSupport.h"

#include "search/ArXivProvider.h"
#include "search/OpenAlexProvider.h"
#include "search/PubMedProvider.h"
#include "search/ScholarlyRequest.h"

#include <gtest/gtest.h>

namespace scholarly_request_test_suite {

using namespace vesk;
using namespace vesk::test;
using S = ScholarlyService;

// The same words are spelled out in kClause2024 and in the plain arXiv expression of yearRows, so
// a change here has to be made there too.
const QString kQuery = QStringLiteral("quiet rivers");
// Expected as OpenAlex's mailto item. The CrossRef User-Agent test spells the same address out in
// full, and both must agree with what settingsAt puts into the provider settings.
const QString kContact = QStringLiteral("tests@example.org");
const QString kSemanticFields = QStringLiteral("title,authors,year,abstract,citationCount,externalIds,url,venue");
const QString kAlexSelect = QStringLiteral(
    "title,authorships,publication_year,abstract_inverted_index,doi,cited_by_count,primary_location,ids");
const QString kCrossSelect =
    QStringLiteral("DOI,title,author,published-print,abstract,is-referenced-by-count,container-title,URL");
// The four code points are the full-width forms of the digits 2, 0, 2, 4: digits to Unicode, but
// not ASCII. The rows using it show which services pass the text on and that arXiv drops it.
const QString kFullWidth2024 = QStringLiteral("\uFF12\uFF10\uFF12\uFF14");

QString pathOf(S service)
{
    // There is no default label, so a compiler that checks enum switches can point out a service
    // added later. For PubMed this is the path of the search step only; the fetch path is checked
    // in PubMedFetchRequest.
    switch (service) {
    case S::semanticScholar: return QStringLiteral("/graph/v1/paper/search");
    case S::openAlex: return QStringLiteral("/works");
    case S::crossRef: return QStringLiteral("/works");
    case S::arXiv: return QStringLiteral("/api/query");
    case S::pubMed: return QStringLiteral("/entrez/eutils/esearch.fcgi");
    }
    return {};
}

// The items every request of the service carries before its year items.
QueryItems baseItems(S service, const QString &query, const QString &limit)
{
    switch (service) {
    case S::semanticScholar:
        return {{"query", query}, {"limit", limit}, {"fields", kSemanticFields}};
    case S::openAlex:
        return {{"search", query}, {"per_page", limit}, {"select", kAlexSelect}, {"mailto", kContact}};
    case S::crossRef:
        return {{"query", query}, {"rows", limit}, {"select", kCrossSelect}};
    case S::arXiv:
        // The expression sits inside search_query, and a year changes that value instead of adding
        // an item. That is why the arXiv year rows use arXivItems and not with().
        return {{"search_query", "all:" + query}, {"start", "0"}, {"max_results", limit}, {"sortBy", "relevance"}};
    case S::pubMed:
        return {{"db", "pubmed"}, {"term", query}, {"retmax", limit}, {"retmode", "json"}, {"sort", "relevance"}};
    }
    return {};
}

struct YearRow
{
    // Becomes the test name suffix, so it must be unique among the rows and hold only letters,
    // digits and underscores.
    const char *name;
    S service;
    // nullopt means no year was given, while QString("") is a year that is present but empty. Both
    // must leave the base items unchanged.
    std::optional<QString> year;
    QueryItems expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// YearRow. A failing row is then printed by its name.
void PrintTo(const YearRow &row, std::ostream *out)
{
    *out << row.name;
}

// Takes items by value, so the base list shared by a service's rows stays as it was. The extra
// items go at the end: the three Semantic Scholar items plus a year make four, with the year last.
QueryItems with(QueryItems items, const QueryItems &more)
{
    return items << more;
}

// The limit is fixed at 5 and has to match the limit SendsTheServiceItemsInOrder passes to
// runSearch.
QueryItems arXivItems(const QString &expression)
{
    return {{"search_query", expression}, {"start", "0"}, {"max_results", "5"}, {"sortBy", "relevance"}};
}

QueryItems pubMedDates(const QString &from, const QString &until)
{
    return {{"mindate", from}, {"maxdate", until}, {"datetype", "pdat"}};
}

// A single year becomes a span from its first to its last day, joined to the query within the same
// item.
const QString kClause2024 = QStringLiteral("all:quiet rivers AND submittedDate:[20240101 TO 20241231]");

std::vector<YearRow> yearRows()
{
    // Semantic Scholar gets the year text exactly as given, even "2020--2024" or "20x4"; only a
    // missing or empty year leaves the item out.
    const QueryItems s2 = baseItems(S::semanticScholar, kQuery, "5");
    // OpenAlex gets a rebuilt range: "2020--2024" is sent as 2020-2024. A range open at either
    // end, or one of three pieces, drops the filter altogether. Pieces are not checked to be
    // numbers, so "20x4" goes through.
    const QueryItems oa = baseItems(S::openAlex, kQuery, "5");
    // CrossRef names both ends even for one year, so "2024" gives
    // from-pub-date:2024,until-pub-date:2024 in a single filter item.
    const QueryItems cr = baseItems(S::crossRef, kQuery, "5");
    // PubMed's bounds are widened to whole years as text: 2020-2024 gives 2020/01/01 and
    // 2024/12/31, and "20x4" gives 20x4/01/01.
    const QueryItems pm = baseItems(S::pubMed, kQuery, "5");
    // arXiv is the strict one: only a single year that reads as a number adds the clause. "+2024"
    // yields 20240101 without its sign, while ranges, full-width digits and a leading space all
    // fall back to this plain expression.
    const QueryItems ax = arXivItems("all:quiet rivers");
    return {
        {"SemanticScholarNoYear", S::semanticScholar, std::nullopt, s2},
        {"SemanticScholarEmptyYear", S::semanticScholar, QString(""), s2},
        {"SemanticScholar2024", S::semanticScholar, "2024", with(s2, {{"year", "2024"}})},
        {"SemanticScholarRange", S::semanticScholar, "2020-2024", with(s2, {{"year", "2020-2024"}})},
        {"SemanticScholarOpenEnd", S::semanticScholar, "2020-", with(s2, {{"year", "2020-"}})},
        {"SemanticScholarOpenStart", S::semanticScholar, "-2020", with(s2, {{"year", "-2020"}})},
        {"SemanticScholarDoubleDash", S::semanticScholar, "2020--2024", with(s2, {{"year", "2020--2024"}})},
        {"SemanticScholarNotANumber", S::semanticScholar, "20x4", with(s2, {{"year", "20x4"}})},
        {"SemanticScholarPlus", S::semanticScholar, "+2024", with(s2, {{"year", "+2024"}})},
        {"SemanticScholarFullWidth", S::semanticScholar, kFullWidth2024, with(s2, {{"year", kFullWidth2024}})},

        {"OpenAlexNoYear", S::openAlex, std::nullopt, oa},
        {"OpenAlexEmptyYear", S::openAlex, QString(""), oa},
        {"OpenAlex2024", S::openAlex, "2024", with(oa, {{"filter", "publication_year:2024"}})},
        {"OpenAlexRange", S::openAlex, "2020-2024", with(oa, {{"filter", "publication_year:2020-2024"}})},
        {"OpenAlexOpenEnd", S::openAlex, "2020-", oa},
        {"OpenAlexOpenStart", S::openAlex, "-2020", oa},
        {"OpenAlexDoubleDash", S::openAlex, "2020--2024", with(oa, {{"filter", "publication_year:2020-2024"}})},
        {"OpenAlexThreePieces", S::openAlex, "2020-2022-2024", oa},
        {"OpenAlexNotANumber", S::openAlex, "20x4", with(oa, {{"filter", "publication_year:20x4"}})},
        {"OpenAlexPlus", S::openAlex, "+2024", with(oa, {{"filter", "publication_year:+2024"}})},
        {"OpenAlexFullWidth", S::openAlex, kFullWidth2024, with(oa, {{"filter", "publication_year:" + kFullWidth2024}})},

        {"CrossRefNoYear", S::crossRef, std::nullopt, cr},
        {"CrossRef2024", S::crossRef, "2024", with(cr, {{"filter", "from-pub-date:2024,until-pub-date:2024"}})},
        {"CrossRefRange", S::crossRef, "2020-2024", with(cr, {{"filter", "from-pub-date:2020,until-pub-date:2024"}})},
        {"CrossRefOpenEnd", S::crossRef, "2020-", cr},
        {"CrossRefOpenStart", S::crossRef, "-2020", cr},
        {"CrossRefDoubleDash", S::crossRef, "2020--2024",
         with(cr, {{"filter", "from-pub-date:2020,until-pub-date:2024"}})},
        {"CrossRefNotANumber", S::crossRef, "20x4", with(cr, {{"filter", "from-pub-date:20x4,until-pub-date:20x4"}})},
        {"CrossRefPlus", S::crossRef, "+2024", with(cr, {{"filter", "from-pub-date:+2024,until-pub-date:+2024"}})},

        {"ArXivNoYear", S::arXiv, std::nullopt, ax},
        {"ArXiv2024", S::arXiv, "2024", arXivItems(kClause2024)},
        {"ArXivRange", S::arXiv, "2020-2024", ax},
        {"ArXivOpenEnd", S::arXiv, "2020-", ax},
        {"ArXivOpenStart", S::arXiv, "-2020", ax},
        {"ArXivDoubleDash", S::arXiv, "2020--2024", ax},
        {"ArXivNotANumber", S::arXiv, "20x4", ax},
        {"ArXivPlus", S::arXiv, "+2024", arXivItems(kClause2024)},
        {"ArXivFullWidth", S::arXiv, kFullWidth2024, ax},
        {"ArXivSpaced", S::arXiv, " 2024", ax},

        {"PubMedNoYear", S::pubMed, std::nullopt, pm},
        {"PubMed2024", S::pubMed, "2024", with(pm, pubMedDates("2024/01/01", "2024/12/31"))},
        {"PubMedRange", S::pubMed, "2020-2024", with(pm, pubMedDates("2020/01/01", "2024/12/31"))},
        {"PubMedOpenEnd", S::pubMed, "2020-", pm},
        {"PubMedOpenStart", S::pubMed, "-2020", pm},
        {"PubMedDoubleDash", S::pubMed, "2020--2024", with(pm, pubMedDates("2020/01/01", "2024/12/31"))},
        {"PubMedNotANumber", S::pubMed, "20x4", with(pm, pubMedDates("20x4/01/01", "20x4/12/31"))},
        {"PubMedFullWidth", S::pubMed, kFullWidth2024,
         with(pm, pubMedDates(kFullWidth2024 + "/01/01", kFullWidth2024 + "/12/31"))},
    };
}

class ScholarlyYearRequest : public ::testing::TestWithParam<YearRow>
{};

TEST_P(ScholarlyYearRequest, SendsTheServiceItemsInOrder)
{
    const YearRow &row = GetParam();
    ReplayServer server;
    server.enqueue(emptyScholarlyAnswer(row.service));
    const auto provider = makeScholarlyProvider(row.service, settingsAt(server));
    SearchLogTail log;

    EXPECT_TRUE(runSearch(*provider, kQuery, 5, row.year).isEmpty());

    // Fatal on purpose, since first() below needs a list that is not empty.
    ASSERT_EQ(server.requestCount(), 1); // PubMed: an empty idlist sends no fetch
    const auto request = server.requests().first();
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_EQ(request.path(), pathOf(row.service));
    EXPECT_EQ(queryItems(request), row.expected);
    // An answer with no results is still a readable one, so it must not be logged as a failure.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, ScholarlyYearRequest, ::testing::ValuesIn(yearRows()),
                         [](const auto &info) { return std::string(info.param.name); });

class ScholarlyServiceRequest : public ::testing::TestWithParam<S>
{
protected:
    // Queues one empty answer, runs one search and returns the request it caused. Call it once per
    // test, because the count is expected to be exactly 1 and the server is shared by the whole
    // test.
    ReplayServer::Request sendOne(const QString &query, int limit = 5)
    {
        server.enqueue(emptyScholarlyAnswer(GetParam()));
        const auto provider = makeScholarlyProvider(GetParam(), settingsAt(server));
        (void)runSearch(*provider, query, limit);
        // The ASSERT macros need a function returning void, so this check does not stop the
        // helper. value(0) then returns a default request where first() would fail on an empty
        // list.
        EXPECT_EQ(server.requestCount(), 1);
        return server.requests().value(0);
    }

    // GoogleTest builds a new fixture for each test, so every test starts with a request count of
    // zero.
    ReplayServer server;
};

// "+", "&", "#" and "=" reach the service as themselves, encoded, and add
// no query items of their own.
TEST_P(ScholarlyServiceRequest, AwkwardQueryCharactersAreEncoded)
{
    const QString query = QStringLiteral("C++ & R#1 = ok?/é");
    const auto request = sendOne(query);
    // Compares the decoded items: had "&" or "=" gone out bare, the query would have split into
    // more items than expected.
    EXPECT_EQ(queryItems(request), baseItems(GetParam(), query, "5"));
    const QByteArray target = request.target;
    // Checks the raw bytes as well: a space is %20 rather than "+", and é is its two UTF-8 bytes,
    // C3 A9. Searching for a substring leaves room for arXiv's "all:" prefix.
    EXPECT_TRUE(target.contains("C%2B%2B%20%26%20R%231%20%3D%20ok%3F%2F%C3%A9")) << target.constData();
    // A bare "#" would begin the URL fragment and cut off the rest of the query.
    EXPECT_FALSE(target.contains('#'));
}

TEST_P(ScholarlyServiceRequest, LongQueryIsSentWhole)
{
    const QString query = QString(10000, QLatin1Char('q'));
    const auto request = sendOne(query);
    EXPECT_EQ(queryItems(request), baseItems(GetParam(), query, "5"));
}

TEST_P(ScholarlyServiceRequest, LimitIsSentUnchanged)
{
    // Zero must arrive as "0", neither raised to a minimum nor left out.
    EXPECT_EQ(queryItems(sendOne(kQuery, 0)), baseItems(GetParam(), kQuery, "0"));
}

// The others send only what the HTTP client sends of its own accord.
TEST_P(ScholarlyServiceRequest, UserAgentOnlyForCrossRef)
{
    const auto request = sendOne(kQuery);
    if (GetParam() == S::crossRef) {
        EXPECT_EQ(request.header("User-Agent"), QByteArray("Vesklore/1.0 (mailto:tests@example.org)"));
        return;
    }
    // Looks through every header, not just User-Agent. OpenAlex does send the contact address, but
    // as a query item, which this loop leaves alone.
    for (const auto &[name, value] : request.headers)
        EXPECT_FALSE(value.contains("Vesklore") || value.contains("tests@example.org"))
            << name.constData() << ": " << value.constData();
}

// An origin that is no address: nothing is sent and nothing is logged.
TEST_P(ScholarlyServiceRequest, NoAddressNoRequest)
{
    ScholarlySearchSettings settings = settingsAt(server);
    // All the origins are replaced, so one body serves each service. The text parses as a relative
    // reference with neither scheme nor host.
    for (QUrl *origin : {&settings.semanticScholarOrigin, &settings.openAlexOrigin, &settings.crossRef.baseUrl,
                         &settings.arXivOrigin, &settings.eutilitiesOrigin})
        *origin = QUrl(QStringLiteral("not an origin"));
    const auto provider = makeScholarlyProvider(GetParam(), settings);
    SearchLogTail log;
    EXPECT_TRUE(runSearch(*provider, kQuery).isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(log.lines().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Services, ScholarlyServiceRequest, ::testing::ValuesIn(kAllScholarlyServices),
                         [](const auto &info) {
                             // Test names may not contain spaces, so they are taken out of the
                             // service name.
                             return scholarlyServiceName(info.param).remove(' ').toStdString();
                         });

// The fetch carries every PMID in one "id" item; a PMID holding "&" or ","
// stays inside that item.
struct FetchRow
{
    const char *name;
    QStringList pmids;
    QString id;
};

class PubMedFetchRequest : public ::testing::TestWithParam<FetchRow>
{};

TEST_P(PubMedFetchRequest, AllIdsInOneItem)
{
    ReplayServer server;
    // The answers are queued in the order they are used: first the search with its PMIDs, then the
    // fetch, here with no articles so that the result is empty.
    server.enqueue(ReplayServer::Response::body(200, pubMedSearchAnswer(GetParam().pmids)));
    server.enqueue(ReplayServer::Response::body(200, pubMedFetchAnswer({}), "text/xml"));
    const PubMedProvider provider(QStringLiteral("PubMed"), settingsAt(server));
    SearchLogTail log;
    EXPECT_TRUE(runSearch(provider, kQuery).isEmpty());
    ASSERT_EQ(server.requestCount(), 2);
    const auto fetch = server.requests().at(1);
    EXPECT_EQ(fetch.path(), QStringLiteral("/entrez/eutils/efetch.fcgi"));
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(queryItems(fetch), (QueryItems{{"db", "pubmed"}, {"id", GetParam().id}, {"retmode", "xml"}}));
    EXPECT_TRUE(log.lines().isEmpty());
}

// In the second row a bare "&" would end the id at "1" and add another retmode item. The comma in
// "2,3" is not escaped within the value, so the joined text is 1&retmode=json,2,3.
INSTANTIATE_TEST_SUITE_P(Rows, PubMedFetchRequest,
                         ::testing::Values(FetchRow{"TwoIds", {"111", "222"}, "111,222"},
                                           FetchRow{"IdsWithDelimiters", {"1&retmode=json", "2,3"}, "1&retmode=json,2,3"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ScholarlyYearBounds, FollowTheRangeRule)
{
    using scholarly::YearBounds;
    EXPECT_EQ(scholarly::yearBounds(std::nullopt), std::nullopt);
    EXPECT_EQ(scholarly::yearBounds(QString()), std::nullopt);
    EXPECT_EQ(scholarly::yearBounds(QStringLiteral("2024")), (YearBounds{"2024", "2024"}));
    // The text is split at the dash but not trimmed, so the spaces stay in both bounds.
    EXPECT_EQ(scholarly::yearBounds(QStringLiteral(" 2020 - 2024 ")), (YearBounds{" 2020 ", " 2024 "}));
    // The empty piece between the two dashes is dropped, which leaves two bounds; a lone "-"
    // leaves none, and three pieces are no range.
    EXPECT_EQ(scholarly::yearBounds(QStringLiteral("2020--2024")), (YearBounds{"2020", "2024"}));
    EXPECT_EQ(scholarly::yearBounds(QStringLiteral("-")), std::nullopt);
    EXPECT_EQ(scholarly::yearBounds(QStringLiteral("2020-2022-2024")), std::nullopt);
}

} // namespace scholarly_request_test_suite

// Each web-search service against a replay server: the request it sends
// (method, path, query keys in order, headers, body members) and the hits
// it takes from a recorded answer trimmed to a few entries.
#include "SearchTestSupport.h"
#include "WebSearchTestSupport.h"

#include "VeskAI/KeychainService.h"
#include "search/BraveSearchProvider.h"
#include "search/DuckDuckGoSearchProvider.h"
#include "search/ExaSearchProvider.h"
#include "search/SerperSearchProvider.h"
#include "search/TavilySearchProvider.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace web_search_provider_test {

using namespace vesk;
using namespace vesk::test;
using Header = ReplayServer::Header;

// Names the provider class that makeProvider builds. The request test also reads it to choose the
// content type of the recorded answer: HTML for duckDuckGo, JSON for the others.
enum class Service { duckDuckGo, brave, tavily, exa, serper };

// Holds a space, so a provider that trimmed, split or encoded the key would fail the rows. The
// expected headers and Tavily's expected body are built from this same constant.
const QString kKey = QStringLiteral("k-7f3a 9");

// A new Service value needs a case here. Otherwise the call reaches the final return, and the
// tests, which use the result without a null check, would dereference a null pointer.
std::unique_ptr<WebSearchProvider> makeProvider(Service service, const WebSearchSettings &settings)
{
    switch (service) {
    case Service::duckDuckGo: return std::make_unique<DuckDuckGoSearchProvider>(settings);
    case Service::brave: return std::make_unique<BraveSearchProvider>(settings);
    case Service::tavily: return std::make_unique<TavilySearchProvider>(settings);
    case Service::exa: return std::make_unique<ExaSearchProvider>(settings);
    case Service::serper: return std::make_unique<SerperSearchProvider>(settings);
    }
    return nullptr;
}

// Half past noon, so that the calendar steps are plain to read; the suite
// runs with TZ=UTC, so local and UTC agree.
QDateTime fixedNow()
{
    // The 31st is chosen for the month step: one month back would be 31 February, which has to
    // become the 28th. The odd 15 seconds show that the time of day is carried over whole.
    return QDateTime(QDate(2025, 3, 31), QTime(12, 30, 15), Qt::UTC);
}

// Builds an expected hit in the field order title, address, snippet, source. Title and source go
// through fromUtf8, so a row may hold text beyond ASCII.
WebSearchResult hit(const char *title, const QString &url, const QString &snippet, const char *source)
{
    return {QString::fromUtf8(title), url, snippet, QString::fromUtf8(source)};
}

// One search from both sides: what the caller asks for and what the server replies, then what must
// have been sent and what must be read back. The test has no separate field for the HTTP method;
// it takes it from whether body is empty.
struct RequestRow
{
    const char *name;
    Service service;
    // The number the caller asks for, not always the number sent. Brave is asked for 25 and sends
    // 20; Tavily and Exa are asked for 15 and send 10.
    int count;
    WebSearchOptions options;
    QByteArray answer;
    // The path alone. The query is compared apart from it, and a POST row must have none in its
    // target.
    const char *path;
    QueryItems query;          // GET: the items in order
    // Left empty, this marks the row as a GET, so a POST row must list at least one member. It is
    // compared as a whole: a member sent but not listed here fails the row.
    QJsonObject body;          // POST: the members
    QList<Header> headers;     // present with exactly these values
    // Mostly the key headers of the other services, so that a key sent under the wrong name is
    // noticed as well as one that is missing.
    QList<QByteArray> absent;  // not sent at all
    QList<WebSearchResult> hits;
};

// Answers are loaded when the rows are built (inside the test run).
std::vector<RequestRow> requestRows()
{
    // Must stay the same text that the test body passes to runWebSearch, since the expected
    // queries and bodies are built from it. Its space cannot stand raw in a URL, so the GET rows
    // cover the encoding too.
    const QString q = QStringLiteral("rust async");
    const QByteArray brave = webFixture(QStringLiteral("brave.json"));
    const QByteArray tavily = webFixture(QStringLiteral("tavily.json"));
    const QByteArray exa = webFixture(QStringLiteral("exa.json"));
    const QByteArray serper = webFixture(QStringLiteral("serper.json"));
    const QByteArray ddg = webFixture(QStringLiteral("duckduckgo.html"));

    // The strong tags stay in Brave's expected snippet, while the DuckDuckGo rows below expect
    // markup to be taken out.
    const auto braveA = hit("Asynchronous Programming in Rust", "https://rust-lang.github.io/async-book/",
                            "The <strong>async</strong> book.", "Brave Search");
    // A hit without a snippet is kept with an empty string. Only a missing title or a missing
    // usable address costs an entry its place in these rows.
    const auto braveB = hit("Tokio - An asynchronous Rust runtime", "https://tokio.rs/", "", "Brave Search");
    // There is no braveC: the recorded entry in that place has no address. A count of 3 therefore
    // gives A and B, while larger counts give A, B and D.
    const auto braveD = hit("futures - Rust", "https://docs.rs/futures", "", "Brave Search");
    const auto tavilyA = hit("Async book", "https://rust-lang.github.io/async-book/", "Getting started with async.", "Tavily");
    const auto tavilyB = hit("Tokio", "https://tokio.rs/", "", "Tavily");
    const auto exaA = hit("Empty text wins", "https://a.example/", "", "Exa");
    const auto exaB = hit("First highlight", "https://b.example/", "a", "Exa");
    // 300 characters as a reader counts them: 298 letters, one thumbs-up with its skin tone, and
    // the b. The same text is 301 code points and 303 UTF-16 units. A cut after 300 units would
    // lose the skin tone and the b, and one after 300 code points would lose the b.
    const auto exaC = hit("Long text", "https://c.example/",
                          QString(298, u'a') + QString::fromUtf8("\U0001F44D\U0001F3FD") + u'b', "Exa");
    const auto exaD = hit("No snippet", "https://d.example/", "", "Exa");
    const auto serperA = hit("Async book", "https://rust-lang.github.io/async-book/", "Getting started.", "Serper");
    // The second recorded entry is the one dropped. A count of 2 yields A alone and a count of 7
    // yields A and C, so Serper's limit is applied before unusable entries are removed.
    const auto serperC = hit("Tokio", "https://tokio.rs/", "", "Serper");

    // Brave takes the bare key in a header of its own, without a scheme word before it.
    const QList<Header> braveHeaders{{"X-Subscription-Token", kKey.toUtf8()}, {"Accept", "application/json"}};
    // Content-Type is listed because Brave's request is a GET with no body to describe.
    const QList<QByteArray> braveAbsent{"Authorization", "X-API-KEY", "Content-Type"};
    // Exa's key follows the word Bearer and one space. The Exa rows that list X-API-KEY as absent
    // make sure it is not sent a second time in Serper's manner.
    const QList<Header> exaHeaders{{"Content-Type", "application/json"}, {"Authorization", "Bearer " + kKey.toUtf8()}};
    const QList<Header> serperHeaders{{"Content-Type", "application/json"}, {"X-API-KEY", kKey.toUtf8()}};
    // Tavily's key travels in the body as api_key, so none of the key headers may appear.
    const QList<QByteArray> tavilyAbsent{"Authorization", "X-API-KEY", "X-Subscription-Token"};
    // Taken from the provider's own constant, so a changed user agent needs no edit here. What the
    // row checks is that this value is really sent.
    const QList<Header> ddgHeaders{{"User-Agent", DuckDuckGoSearchProvider::kUserAgent}};
    // The keyless service must send no key header at all, and no cookie either.
    const QList<QByteArray> ddgAbsent{"Authorization", "X-API-KEY", "X-Subscription-Token", "Cookie"};

    // Brave turns this into freshness=pw. The Serper row with the same option expects only q and
    // num, so Serper sends no freshness.
    WebSearchOptions week;
    week.freshness = WebSearchFreshness::week;
    // For Tavily a freshness changes only the depth: the body says advanced where a search without
    // one says basic, and no date or period is sent.
    WebSearchOptions day;
    day.freshness = WebSearchFreshness::day;
    // Used with fixedNow for Exa: one month before 2025-03-31T12:30:15Z is expected as
    // 2025-02-28T12:30:15Z.
    WebSearchOptions month;
    month.freshness = WebSearchFreshness::month;
    // Sets each option these rows vary, to show which ones a service passes on. Brave sends
    // country, search_lang and freshness=py in that order, Serper sends gl and hl, and DuckDuckGo
    // sends only q.
    WebSearchOptions everything;
    everything.freshness = WebSearchFreshness::year;
    everything.country = QStringLiteral("de");
    everything.language = QStringLiteral("fr");
    // Options that Tavily and Exa do not understand.
    WebSearchOptions localeOnly;
    // Since bodies are compared whole, a country or language member slipping into either request
    // would fail its row. With freshness unset, Tavily stays at basic and Exa sends no
    // startPublishedDate.
    localeOnly.country = QStringLiteral("de");
    localeOnly.language = QStringLiteral("fr");

    // The declared parameter types let the rows write links and snippets as nested braces. A null
    // QString among the snippets stands for a result that has none, as in
    // middle_result_without_snippet.
    const auto page = [](const QList<QPair<QString, QString>> &links, const QStringList &snippets) {
        return duckDuckGoPage(links, snippets);
    };

    // The limit works differently for the HTML service. DuckDuckGo skips unusable links first and
    // counts afterwards: with a count of 1 and an empty uddg in the first link, the second link is
    // returned, together with its own snippet s1. The Brave and Serper rows instead lose a hit
    // when an unusable entry falls within the count. A skipped DuckDuckGo link also uses up its
    // snippet, so later results are not paired with the wrong text.
    return {
        {"brave_count_25_sends_20", Service::brave, 25, {}, brave, "/res/v1/web/search",
         {{"q", q}, {"count", "20"}}, {}, braveHeaders, braveAbsent, {braveA, braveB, braveD}},
        {"brave_week_pw", Service::brave, 5, week, brave, "/res/v1/web/search",
         {{"q", q}, {"count", "5"}, {"freshness", "pw"}}, {}, braveHeaders, braveAbsent, {braveA, braveB, braveD}},
        // The first three entries are taken before the one without an
        // address is dropped.
        {"no_freshness_no_key", Service::brave, 3, {}, brave, "/res/v1/web/search",
         {{"q", q}, {"count", "3"}}, {}, braveHeaders, braveAbsent, {braveA, braveB}},
        {"brave_all_options_in_order", Service::brave, 10, everything, brave, "/res/v1/web/search",
         {{"q", q}, {"count", "10"}, {"country", "de"}, {"search_lang", "fr"}, {"freshness", "py"}}, {},
         braveHeaders, braveAbsent, {braveA, braveB, braveD}},

        {"tavily_any_freshness_advanced", Service::tavily, 7, day, tavily, "/search", {},
         {{"api_key", kKey}, {"query", q}, {"max_results", 7}, {"search_depth", "advanced"}},
         {{"Content-Type", "application/json"}}, tavilyAbsent, {tavilyA, tavilyB}},
        {"tavily_key_in_body", Service::tavily, 15, localeOnly,
         tavily, "/search", {}, {{"api_key", kKey}, {"query", q}, {"max_results", 10}, {"search_depth", "basic"}},
         {{"Content-Type", "application/json"}}, tavilyAbsent, {tavilyA, tavilyB}},

        {"exa_month_start_date", Service::exa, 7, month, exa, "/search", {},
         {{"query", q}, {"numResults", 7}, {"type", "auto"}, {"useAutoprompt", true},
          {"startPublishedDate", "2025-02-28T12:30:15Z"}},
         exaHeaders, {"X-API-KEY"}, {exaA, exaB, exaC, exaD}},
        {"exa_text_wins_even_empty", Service::exa, 1, localeOnly,
         exa, "/search", {}, {{"query", q}, {"numResults", 1}, {"type", "auto"}, {"useAutoprompt", true}},
         exaHeaders, {"X-API-KEY"}, {exaA}},
        {"exa_first_highlight", Service::exa, 2, {}, exa, "/search", {},
         {{"query", q}, {"numResults", 2}, {"type", "auto"}, {"useAutoprompt", true}}, exaHeaders, {}, {exaA, exaB}},
        {"exa_snippet_300", Service::exa, 15, {}, exa, "/search", {},
         {{"query", q}, {"numResults", 10}, {"type", "auto"}, {"useAutoprompt", true}}, exaHeaders, {},
         {exaA, exaB, exaC, exaD}},

        {"serper_gl_hl", Service::serper, 7, everything, serper, "/search", {},
         {{"q", q}, {"num", 7}, {"gl", "de"}, {"hl", "fr"}}, serperHeaders, {"Authorization"}, {serperA, serperC}},
        {"serper_no_title_dropped", Service::serper, 2, week, serper, "/search", {}, {{"q", q}, {"num", 2}},
         serperHeaders, {}, {serperA}},

        {"uddg_decoded", Service::duckDuckGo, 5, everything, ddg, "/html", {{"q", q}}, {}, ddgHeaders, ddgAbsent,
         {hit("Asynchronous Programming in Rust", "https://rust-lang.github.io/async-book/?q=a+b",
              "The async book: futures <and> executors.", "DuckDuckGo"),
          hit("Tokio & friends", "https://tokio.rs/tokio/tutorial", "A runtime for \"async\" Rust 'apps' here.",
              "DuckDuckGo")}},
        {"plain_https_unchanged", Service::duckDuckGo, 5, {},
         page({{"https://example.com/a?x=1&amp;y=2", "Example"}}, {"plain"}), "/html", {{"q", q}}, {}, ddgHeaders,
         ddgAbsent, {hit("Example", "https://example.com/a?x=1&amp;y=2", "plain", "DuckDuckGo")}},
        {"skipped_link_uses_its_snippet", Service::duckDuckGo, 5, {},
         page({{"javascript:void(0)", "Sponsored"}, {"https://one.example/", "One"}, {"https://two.example/", "Two"}},
              {"sponsored text", "first", "second"}),
         "/html", {{"q", q}}, {}, ddgHeaders, ddgAbsent,
         {hit("One", "https://one.example/", "first", "DuckDuckGo"),
          hit("Two", "https://two.example/", "second", "DuckDuckGo")}},
        {"three_links_one_snippet", Service::duckDuckGo, 5, {},
         page({{"https://one.example/", "One"}, {"https://two.example/", "Two"}, {"https://three.example/", "Three"}},
              {"only"}),
         "/html", {{"q", q}}, {}, ddgHeaders, ddgAbsent,
         {hit("One", "https://one.example/", "only", "DuckDuckGo"), hit("Two", "https://two.example/", "", "DuckDuckGo"),
          hit("Three", "https://three.example/", "", "DuckDuckGo")}},
        // A result without a snippet leaves the next result's to it.
        {"middle_result_without_snippet", Service::duckDuckGo, 5, {},
         page({{"https://one.example/", "One"}, {"https://two.example/", "Two"}, {"https://three.example/", "Three"}},
              {"first", QString(), "third"}),
         "/html", {{"q", q}}, {}, ddgHeaders, ddgAbsent,
         {hit("One", "https://one.example/", "first", "DuckDuckGo"), hit("Two", "https://two.example/", "", "DuckDuckGo"),
          hit("Three", "https://three.example/", "third", "DuckDuckGo")}},
        {"bold_snippet_plain", Service::duckDuckGo, 5, {},
         page({{"https://tags.example/", "<b> </b>\n"}, {"https://bold.example/", "Bold <b>title</b>"}},
              {"skipped with its link", "<b>Bold</b> and\n<em>plain</em>  "}),
         "/html", {{"q", q}}, {}, ddgHeaders, ddgAbsent,
         {hit("Bold title", "https://bold.example/", "Bold and plain", "DuckDuckGo")}},
        {"amp_lt_entity", Service::duckDuckGo, 5, {},
         page({{"https://entities.example/", "A &lt; B &amp;amp; C"}}, {"&amp;lt;b&amp;gt; &#38; &#39;x&#39;"}),
         "/html", {{"q", q}}, {}, ddgHeaders, ddgAbsent,
         // Each entity decoded once, numeric ones too.
         {hit("A < B &amp; C", "https://entities.example/", "&lt;b&gt; & 'x'", "DuckDuckGo")}},
        {"count_1_first_usable", Service::duckDuckGo, 1, {},
         page({{"//duckduckgo.com/l/?uddg=&amp;rut=1", "Nowhere"}, {"https://first.example/", "First"},
               {"https://second.example/", "Second"}},
              {"s0", "s1", "s2"}),
         "/html", {{"q", q}}, {}, ddgHeaders, ddgAbsent, {hit("First", "https://first.example/", "s1", "DuckDuckGo")}},
    };
}

// Carries no state of its own. Server, secrets and environment are local to the test body, so rows
// cannot affect each other.
class WebSearchRequest : public ::testing::TestWithParam<RequestRow>
{};

// The order of the setup matters: the answer is queued and the settings completed before the
// provider is built from them, and the key is stored before the search that needs it.
TEST_P(WebSearchRequest, SendsTheRequestAndReadsTheHits)
{
    const RequestRow &row = GetParam();
    ReplayServer server;
    const bool html = row.service == Service::duckDuckGo;
    server.enqueue(ReplayServer::Response::body(200, row.answer, html ? "text/html; charset=utf-8" : "application/json"));
    WebSearchSettings settings = webSettingsAt(server);
    // Fixes the clock. Without it Exa's startPublishedDate would follow the real date and
    // exa_month_start_date could not name its expected value.
    settings.now = &fixedNow;
    const auto provider = makeProvider(row.service, settings);
    ScopedSecretStore secrets;
    ScopedEnvironment environment;
    // Key variables from the shell that started the tests must not take part.
    unsetWebSearchKeyVariables(environment);
    // The key is filed under the provider's id, the name it is looked up by. A failure to store it
    // ends the test here, rather than showing up later as a puzzling request.
    if (provider->requiresAPIKey())
        ASSERT_TRUE(ai::KeychainService::setAPIKey(kKey, provider->id()));

    const QList<WebSearchResult> hits = runWebSearch(*provider, QStringLiteral("rust async"), row.count, row.options);

    // Fatal, because first() below needs a non-empty list. Exactly one also means that no search
    // is repeated or split into several requests.
    ASSERT_EQ(server.requestCount(), 1);
    const ReplayServer::Request request = server.requests().first();
    EXPECT_EQ(request.path(), QString::fromLatin1(row.path));
    if (row.body.isEmpty()) {
        EXPECT_EQ(request.method, "GET");
        // Compares two lists, so the order counts and an extra or missing item fails.
        EXPECT_EQ(queryItems(request), row.query);
        EXPECT_TRUE(request.body.isEmpty());
    } else {
        EXPECT_EQ(request.method, "POST");
        EXPECT_FALSE(request.target.contains('?'));
        // JSON objects compare by members, whatever order they were written in. The raw body is
        // printed on a mismatch.
        EXPECT_EQ(request.json().object(), row.body) << request.body.toStdString();
        // Compact: no line breaks, no spaces between members.
        EXPECT_FALSE(request.body.contains('\n'));
        // Looks for a quote, a colon and a space, as indented JSON writes after a name. A search
        // for any space would not do, since the query text itself contains one.
        EXPECT_FALSE(request.body.contains("\": "));
    }
    for (const Header &header : row.headers)
        EXPECT_EQ(request.header(header.first), header.second) << header.first.toStdString();
    for (const QByteArray &name : row.absent)
        EXPECT_FALSE(request.hasHeader(name)) << name.toStdString();
    // Compares the whole list, so the order and number of hits are checked along with their
    // fields.
    EXPECT_EQ(hits, row.hits);
}

// The row name becomes the end of the test name, so it has to be unique and made of letters,
// digits and underscores only. One row can then be run by a filter ending in, say, /uddg_decoded.
INSTANTIATE_TEST_SUITE_P(Rows, WebSearchRequest, ::testing::ValuesIn(requestRows()),
                         [](const auto &info) { return std::string(info.param.name); });

// The six descriptive fields, as the settings page and the registry read them.
TEST(WebSearchProviderFields, TheFiveServices)
{
    struct Fields
    {
        Service service;
        const char *id;
        const char *displayName;
        bool requiresKey;
        // nullopt means that the provider reads no variable at all, which is different from naming
        // one that happens to be unset.
        std::optional<QString> envVar;
        bool hasSignup;
    };
    // The ids are more than labels: keys are filed under them and the chosen one is stored in the
    // preferences. Changing an id would leave both behind.
    const Fields table[] = {
        {Service::duckDuckGo, "web-search-duckduckgo", "DuckDuckGo", false, std::nullopt, false},
        {Service::brave, "web-search-brave", "Brave Search", true, QStringLiteral("BRAVE_API_KEY"), true},
        {Service::tavily, "web-search-tavily", "Tavily", true, QStringLiteral("TAVILY_API_KEY"), true},
        {Service::exa, "web-search-exa", "Exa", true, QStringLiteral("EXA_API_KEY"), true},
        {Service::serper, "web-search-serper", "Serper", true, QStringLiteral("SERPER_API_KEY"), true},
    };
    for (const Fields &expected : table) {
        // Default settings hold the real addresses, which is fine here because only fields are
        // read and no search is run.
        const auto provider = makeProvider(expected.service, {});
        SCOPED_TRACE(expected.id);
        EXPECT_EQ(provider->id(), QString::fromLatin1(expected.id));
        EXPECT_EQ(provider->displayName(), QString::fromLatin1(expected.displayName));
        EXPECT_EQ(provider->requiresAPIKey(), expected.requiresKey);
        EXPECT_EQ(provider->envVar(), expected.envVar);
        EXPECT_EQ(provider->signupURL().has_value(), expected.hasSignup);
        if (const auto signup = provider->signupURL())
            EXPECT_EQ(signup->scheme(), QStringLiteral("https"));
        // The keyed hints show the start of a key and three dots, Serper's
        // is a sentence; the keyless one has none.
        if (expected.service == Service::duckDuckGo)
            EXPECT_TRUE(provider->placeholder().isEmpty());
        else if (expected.service == Service::serper)
            EXPECT_EQ(provider->placeholder(), QStringLiteral("Enter Serper API key"));
        else
            EXPECT_TRUE(provider->placeholder().endsWith(QStringLiteral("...")));
    }
    // Default-constructed settings are what a search uses unless told otherwise, so these checks
    // guard the values themselves: encrypted origins, a 10 second timeout, and an answer limit of
    // 32 MiB, that is 33,554,432 bytes.
    const WebSearchSettings defaults;
    for (const QUrl &origin : {defaults.duckDuckGoOrigin, defaults.braveOrigin, defaults.tavilyOrigin,
                               defaults.exaOrigin, defaults.serperOrigin})
        EXPECT_EQ(origin.scheme(), QStringLiteral("https")) << origin.toString().toStdString();
    EXPECT_EQ(defaults.timeout, std::chrono::milliseconds(10000));
    EXPECT_EQ(defaults.maxAnswerBytes, 32 * 1024 * 1024);
}

// One calendar unit back from the local now, in UTC to the second.
TEST(ExaStartDate, OneCalendarUnitBack)
{
    struct Row
    {
        WebSearchFreshness freshness;
        QDateTime now;
        const char *expected;
    };
    const QDateTime endOfMarch(QDate(2025, 3, 31), QTime(12, 30, 15), Qt::UTC);
    // A year before 29 February has no such day, so 2023-02-28 is expected, with the time 23:59:59
    // unchanged.
    const QDateTime leapDay(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC);
    // The steps are calendar steps, not fixed lengths. A week from the 31st gives the 24th, a
    // month gives the last day of February, and a day back from 1 January 2025 crosses into 2024.
    const Row rows[] = {
        {WebSearchFreshness::day, endOfMarch, "2025-03-30T12:30:15Z"},
        {WebSearchFreshness::week, endOfMarch, "2025-03-24T12:30:15Z"},
        {WebSearchFreshness::month, endOfMarch, "2025-02-28T12:30:15Z"},
        {WebSearchFreshness::year, endOfMarch, "2024-03-31T12:30:15Z"},
        {WebSearchFreshness::year, leapDay, "2023-02-28T23:59:59Z"},
        {WebSearchFreshness::day, QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC), "2024-12-31T00:00:00Z"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ExaSearchProvider::startPublishedDate(row.freshness, row.now), QString::fromLatin1(row.expected))
            << row.expected;
    // An invalid time gives no date at all, rather than a malformed string.
    EXPECT_EQ(ExaSearchProvider::startPublishedDate(WebSearchFreshness::day, QDateTime()), std::nullopt);
}

TEST(WebSearchFreshnessRawValues, ExactWordsOnly)
{
    EXPECT_EQ(fromRawValue<WebSearchFreshness>(QStringLiteral("day")), WebSearchFreshness::day);
    EXPECT_EQ(fromRawValue<WebSearchFreshness>(QStringLiteral("week")), WebSearchFreshness::week);
    EXPECT_EQ(fromRawValue<WebSearchFreshness>(QStringLiteral("month")), WebSearchFreshness::month);
    EXPECT_EQ(fromRawValue<WebSearchFreshness>(QStringLiteral("year")), WebSearchFreshness::year);
    // Near misses: a capital letter, an unknown unit, the empty string, a leading space, a plural.
    // Each must give nullopt, so matching neither trims nor ignores case.
    for (const char *other : {"Week", "hour", "", " day", "days", "YEAR"})
        EXPECT_EQ(fromRawValue<WebSearchFreshness>(QString::fromLatin1(other)), std::nullopt) << other;
}

} // namespace web_search_provider_test

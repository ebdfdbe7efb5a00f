// Everything that can go wrong in a web search is a failure that says why,
// never an empty list: no second request, and nothing in the log. A good
// answer without hits is the only empty list. A search that cannot be sent
// (no key, an empty query, a key that would break its header) sends
// nothing at all.
#include "SearchTestSupport.h"
#include "WebSearchTestSupport.h"

#include "VeskAI/KeychainService.h"
#include "search/BraveSearchProvider.h"
#include "search/DuckDuckGoSearchProvider.h"
#include "search/ExaSearchProvider.h"
#include "search/SerperSearchProvider.h"
#include "search/TavilySearchProvider.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <chrono>

namespace web_search_failure_test {

using namespace vesk;
using namespace vesk::test;
using namespace std::chrono_literals;
using R = ReplayServer::Response;

enum class Service { duckDuckGo, brave, tavily, exa, serper };
// The parameterised suites run over this list, so a service added to the enum also has to be added
// here, and to the switches below, to be covered.
constexpr Service kAllServices[] = {Service::duckDuckGo, Service::brave, Service::tavily, Service::exa, Service::serper};
constexpr Service kKeyedServices[] = {Service::brave, Service::tavily, Service::exa, Service::serper};

// The result becomes part of test names, so it must be unique and hold only letters, digits or
// underscores, as GoogleTest asks of parameter names.
const char *serviceName(Service service)
{
    switch (service) {
    case Service::duckDuckGo: return "DuckDuckGo";
    case Service::brave: return "Brave";
    case Service::tavily: return "Tavily";
    case Service::exa: return "Exa";
    case Service::serper: return "Serper";
    }
    // Reached only for a value outside the enum. The switch has no default, so a compiler can warn
    // when a new service is not handled.
    return "";
}

// The settings carry the address of the replay server, so they are built after the server. Each
// listed service gives a provider, and the tests dereference the result without a check.
std::unique_ptr<WebSearchProvider> makeWebProvider(Service service, const WebSearchSettings &settings)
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

// A good answer of the service, which the failure then spoils.
QByteArray validAnswer(Service service)
{
    // The fixtures contain hits. If a provider overlooked the failure around such a body, the hits
    // would show up and the test would notice.
    switch (service) {
    case Service::duckDuckGo: return webFixture(QStringLiteral("duckduckgo.html"));
    case Service::brave: return webFixture(QStringLiteral("brave.json"));
    case Service::tavily: return webFixture(QStringLiteral("tavily.json"));
    case Service::exa: return webFixture(QStringLiteral("exa.json"));
    case Service::serper: return webFixture(QStringLiteral("serper.json"));
    }
    return {};
}

// Keys in memory and none in the environment, for the length of a test.
class WebSearchKeys
{
protected:
    // Members are constructed before this body runs, so the environment guard already exists when
    // the variables are unset.
    WebSearchKeys() { unsetWebSearchKeyVariables(m_environment); }
    // Does nothing for the keyless service, so tests can call it for each service alike. The
    // assertion returns from this function only: if storing fails, the failure is recorded but the
    // calling test goes on.
    void giveKey(const WebSearchProvider &provider, const QString &key = QStringLiteral("k-1"))
    {
        if (provider.requiresAPIKey())
            ASSERT_TRUE(ai::KeychainService::setAPIKey(key, provider.id()));
    }
    // GoogleTest builds a new fixture object for each test, so neither a stored key nor a changed
    // variable carries over to the next one.
    ScopedSecretStore m_secrets;
    ScopedEnvironment m_environment;
};

// All but the last are produced by a scripted response. A refused connection has no response at
// all, so the test closes the server instead.
enum class Failure { status404, status401, status500, redirect302, htmlErrorPage, cutBody, reset, silence, tooLarge, refused };

struct FailureRow
{
    // Joined to the service name in the test name, so it has to be unique within the table and
    // free of spaces and punctuation.
    const char *name;
    Failure failure;
};

// Crossed with the five services, these ten rows give fifty tests. A new failure needs a row here,
// a case in failingResponse and, if its wording is stable, one in reasonOf.
const FailureRow kFailures[] = {
    {"Status404", Failure::status404},         {"Status401", Failure::status401},
    {"Status500", Failure::status500},         {"Redirect302", Failure::redirect302},
    {"HTMLErrorPage", Failure::htmlErrorPage}, {"CutBody", Failure::cutBody},
    {"Reset", Failure::reset},                 {"Silence", Failure::silence},
    {"TooLarge", Failure::tooLarge},           {"RefusedPort", Failure::refused},
};

// Takes the good answer of the service as raw material, so that where it is reused the transport
// or the status is the only thing wrong.
R failingResponse(Failure failure, const QByteArray &valid)
{
    switch (failure) {
    // The body is a complete good answer, so only the status can tell the provider that the search
    // failed.
    case Failure::status404: return R::body(404, valid);
    case Failure::status401: return R::body(401, R"({"error":"invalid api key"})");
    case Failure::status500: return R::body(500, "Internal Server Error", "text/plain");
    case Failure::redirect302: {
        R r = R::body(302, QByteArray());
        // Keyed services stop at the 302 itself. The keyless one follows it to port 1 on the local
        // machine, where no answer is expected, so it fails one step later and with other words.
        r.headers.append(ReplayServer::Header("Location", "http://127.0.0.1:1/elsewhere"));
        return r;
    }
    // The status is 200, so the body has to give the failure away. For the JSON services it is the
    // wrong format; for DuckDuckGo it is HTML, but not a results page, and must not pass for a
    // search without hits.
    case Failure::htmlErrorPage:
        return R::body(200, "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>", "text/html");
    // Here and in the reset below the status line promises success, so the provider must not parse
    // whatever part of the body arrived.
    case Failure::cutBody: return R::brokenAfter(200, valid, R::Ending::CutMidBody);
    case Failure::reset: return R::brokenAfter(200, valid, R::Ending::Reset);
    case Failure::silence: return R::noAnswer();
    // Trailing blanks are legal in JSON and harmless in HTML, so size is the only fault: 96 * 1024
    // = 98304 extra bytes against the test's limit of 65536.
    case Failure::tooLarge: return R::body(200, valid + QByteArray(96 * 1024, ' '));
    // Never requested by the test, which closes the port for this row; the return below merely
    // gives the function a value on this path.
    case Failure::refused: break;
    }
    return R::body(500, QByteArray());
}

struct ServiceFailure
{
    Service service;
    FailureRow row;
};

// Pairs each service with each failure, service by service, so the ten rows of one service stand
// together.
std::vector<ServiceFailure> serviceFailures()
{
    std::vector<ServiceFailure> out;
    for (Service service : kAllServices)
        for (const FailureRow &row : kFailures)
            out.push_back({service, row});
    return out;
}

// The key helper is a protected base, which lets the test bodies call giveKey and reach the
// environment guard directly.
class WebSearchFailure : public ::testing::TestWithParam<ServiceFailure>, protected WebSearchKeys
{};

// What the failure says, where the transport's words are fixed enough.
QString reasonOf(Failure failure)
{
    switch (failure) {
    case Failure::status404: return QStringLiteral("HTTP 404");
    case Failure::status401: return QStringLiteral("HTTP 401");
    case Failure::status500: return QStringLiteral("HTTP 500");
    case Failure::htmlErrorPage: return QStringLiteral("HTML page");
    case Failure::silence: return QStringLiteral("timed out");
    case Failure::tooLarge: return QStringLiteral("larger than");
    case Failure::refused: return QStringLiteral("refused");
    // Covers the redirect, the cut body and the reset. The null string is contained in any text,
    // so for these the test demands only that some reason is given.
    default: return QString();
    }
}

TEST_P(WebSearchFailure, FailsSayingWhyAndLogsNothing)
{
    const auto [service, row] = GetParam();
    // Held in an optional so that one row can destroy the server in the middle of the test while
    // the settings keep its address.
    std::optional<ReplayServer> server(std::in_place);
    WebSearchSettings settings = webSettingsAt(*server);
    // Short enough that the silent server does not hold up the suite: the search has to give up by
    // itself after 400 ms.
    settings.timeout = 400ms;
    // Must stay below the 96 KiB of padding in the too-large answer, or that row would no longer
    // fail.
    settings.maxAnswerBytes = 64 * 1024;
    // The settings were filled before this point, so the provider still aims at the port that has
    // just been closed.
    if (row.failure == Failure::refused)
        server.reset(); // the port is closed now
    else
        server->enqueue(failingResponse(row.failure, validAnswer(service)));
    const auto provider = makeWebProvider(service, settings);
    giveKey(*provider);
    // Created after the setup and right before the search, so that the lines checked below belong
    // to the search.
    SearchLogTail log;

    const WebSearchOutcome outcome = runWebSearchOutcome(*provider, QStringLiteral("rust async"));

    EXPECT_TRUE(outcome.hits.isEmpty());
    // Stops the test here when no failure is set, because the next checks dereference it.
    ASSERT_TRUE(outcome.failure) << "a failed search passed for one without results";
    EXPECT_FALSE(outcome.failure->isEmpty());
    // Case is ignored because the wording may start a sentence: "Timed out" and "timed out" both
    // match.
    EXPECT_TRUE(outcome.failure->contains(reasonOf(row.failure), Qt::CaseInsensitive)) << outcome.failure->toStdString();
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    // In the refused row the server is gone and there is no count to read. A redirect followed by
    // the keyless service leaves this count at 1, as its second request goes to another port.
    if (server) {
        EXPECT_EQ(server->requestCount(), 1); // nothing retried
    }
}

// Builds names such as BraveStatus404, so a failing row can be picked out with a test filter.
INSTANTIATE_TEST_SUITE_P(Rows, WebSearchFailure, ::testing::ValuesIn(serviceFailures()), [](const auto &info) {
    return std::string(serviceName(info.param.service)) + info.param.row.name;
});

// A good answer without hits, as each service sends one: an empty list and
// no failure.
QByteArray emptyAnswer(Service service)
{
    switch (service) {
    // A results page with no links and no snippets. It differs from the gateway error page above
    // in being recognisable as the service's own, which is what makes it a success.
    case Service::duckDuckGo: return duckDuckGoPage({}, {});
    // This answer has no "web" member at all, so its absence has to count as no hits and not as a
    // malformed answer.
    case Service::brave: return R"({"type":"search","query":{"original":"rust async"},"mixed":{"type":"mixed","main":[]}})";
    // Tavily, like Exa and Serper below, keeps its list and sends it empty.
    case Service::tavily: return R"({"query":"rust async","answer":null,"images":[],"results":[],"response_time":0.4})";
    case Service::exa: return R"({"requestId":"b5947044","resolvedSearchType":"neural","results":[]})";
    case Service::serper: return R"({"searchParameters":{"q":"rust async","type":"search"},"organic":[]})";
    }
    return {};
}

class WebSearchEmpty : public ::testing::TestWithParam<Service>, protected WebSearchKeys
{};

// The counterpart of the failure suite. An empty list looks the same in both, so the test has to
// look at the outcome's other fields to tell them apart.
TEST_P(WebSearchEmpty, AGoodAnswerWithoutHitsIsNoFailure)
{
    ReplayServer server;
    server.enqueue(R::body(200, emptyAnswer(GetParam()),
                           GetParam() == Service::duckDuckGo ? "text/html; charset=utf-8" : "application/json"));
    const auto provider = makeWebProvider(GetParam(), webSettingsAt(server));
    // Without the key a keyed provider would send nothing, and the empty list would say nothing
    // about the answer.
    giveKey(*provider);
    const WebSearchOutcome outcome = runWebSearchOutcome(*provider, QStringLiteral("rust async"));
    // The streamed text is evaluated only when the check fails, that is when a failure is set, so
    // the dereference is valid.
    EXPECT_FALSE(outcome.failure) << outcome.failure->toStdString();
    EXPECT_FALSE(outcome.refusal);
    EXPECT_TRUE(outcome.hits.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Services, WebSearchEmpty, ::testing::ValuesIn(kAllServices),
                         [](const auto &info) { return std::string(serviceName(info.param)); });

// The keyed services send their key to the host they were given and to no
// other: a redirect is an answer that is not 200. The keyless page, which
// carries no secret, follows it.
class WebSearchRedirect : public ::testing::TestWithParam<Service>, protected WebSearchKeys
{};

// Two servers stand for the given host and the redirect's target. The request count of the second
// one shows whether a provider followed.
TEST_P(WebSearchRedirect, KeyedServicesStopKeylessFollows)
{
    const Service service = GetParam();
    ReplayServer first;
    ReplayServer elsewhere;
    // The target has a good answer ready, so a keyed provider that did follow would return hits as
    // well as being counted.
    elsewhere.enqueue(R::body(200, validAnswer(service),
                              service == Service::duckDuckGo ? "text/html; charset=utf-8" : "application/json"));
    // Answers are queued in this order: the first search meets the 302 and the second, made only
    // for keyed services, the 307. Each status asks for different treatment of the method and
    // body, so both are tried.
    for (int status : {302, 307}) {
        R redirect = R::body(status, QByteArray());
        redirect.headers.append(ReplayServer::Header("Location", elsewhere.url(QStringLiteral("/moved")).toEncoded()));
        first.enqueue(redirect);
    }
    const auto provider = makeWebProvider(service, webSettingsAt(first));
    giveKey(*provider, QStringLiteral("secret-key"));

    const QList<WebSearchResult> hits = runWebSearch(*provider, QStringLiteral("rust async"));

    EXPECT_EQ(first.requestCount(), 1);
    if (service == Service::duckDuckGo) {
        // Both hits of the fixture come from the second server, which proves that the redirected
        // answer was read and parsed.
        EXPECT_EQ(hits.size(), 2);
        ASSERT_EQ(elsewhere.requestCount(), 1);
        // The request made after the redirect has to carry the provider's own user agent too, not
        // the network library's default.
        EXPECT_EQ(elsewhere.requests().first().header("User-Agent"), DuckDuckGoSearchProvider::kUserAgent);
    } else {
        EXPECT_TRUE(hits.isEmpty());
        EXPECT_EQ(elsewhere.requestCount(), 0);
        // A 307 would have carried the body (Tavily's key) along as well.
        const auto second = runWebSearch(*provider, QStringLiteral("rust async"));
        EXPECT_TRUE(second.isEmpty());
        EXPECT_EQ(elsewhere.requestCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Services, WebSearchRedirect, ::testing::ValuesIn(kAllServices),
                         [](const auto &info) { return std::string(serviceName(info.param)); });

// No key, or an empty query, sends nothing (the key is looked up first).
class WebSearchNothingSent : public ::testing::TestWithParam<Service>, protected WebSearchKeys
{};

// No answer is queued, and the count at the end covers all searches made here, so a single stray
// request fails the test.
TEST_P(WebSearchNothingSent, WithoutKeyOrQuery)
{
    ReplayServer server;
    const auto provider = makeWebProvider(GetParam(), webSettingsAt(server));
    // The keyless service skips this block and is tested with the empty query only.
    if (provider->requiresAPIKey()) {
        EXPECT_TRUE(runWebSearch(*provider, QStringLiteral("rust async")).isEmpty());
        // An empty stored key is no key either.
        ASSERT_TRUE(ai::KeychainService::writeItem(ai::KeychainService::apiKeyItemName(provider->id()), QByteArray()));
        // The variable is present but empty as well, so neither place that could supply a key has
        // a usable one.
        m_environment.set(provider->envVar()->toLatin1().constData(), QByteArray());
        EXPECT_TRUE(runWebSearch(*provider, QStringLiteral("rust async")).isEmpty());
    }
    // Replaces the empty item with a real key. From here on only the empty query can be what stops
    // the search.
    giveKey(*provider);
    EXPECT_TRUE(runWebSearch(*provider, QString()).isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Services, WebSearchNothingSent, ::testing::ValuesIn(kAllServices),
                         [](const auto &info) { return std::string(serviceName(info.param)); });

// Keys are used exactly as stored. One that holds a line break (or another
// control character) would end the header and start one of the key's own
// choosing, so a header key like that is never sent; Tavily's key travels
// escaped inside the JSON body and goes as it is.
struct KeyRow
{
    const char *name;
    Service service;
    QString key;
    // False means that no request may leave at all, not that the key is cleaned up and then sent.
    bool sent;
};

// Pairs the same awkward keys with header services and with Tavily, so the table shows that the
// place a key travels in decides whether it may be sent.
std::vector<KeyRow> keyRows()
{
    // 10240 characters, to show that a long key is neither cut nor rejected, in a header or in a
    // body.
    const QString tenKilobytes = QString(10 * 1024, u'x');
    // Written raw into a header, this would end the value after "k-1" and make "X-Injected: yes" a
    // header line of its own, which the test looks for by name.
    const QString lineBreak = QStringLiteral("k-1\r\nX-Injected: yes");
    std::vector<KeyRow> rows{
        // Spaces around a header value are no part of it in HTTP; inside
        // it they are, and in a JSON body all of them are.
        {"BraveInnerSpaces", Service::brave, QStringLiteral("sk spaced  key"), true},
        {"TavilySurroundingSpaces", Service::tavily, QStringLiteral("  spaced key  "), true},
        {"BraveTenKilobytes", Service::brave, tenKilobytes, true},
        {"ExaTenKilobytes", Service::exa, tenKilobytes, true},
        {"BraveLineBreak", Service::brave, lineBreak, false},
        {"ExaLineBreak", Service::exa, lineBreak, false},
        {"SerperLineBreak", Service::serper, lineBreak, false},
        {"SerperBareLineFeed", Service::serper, QStringLiteral("k-1\nX-Injected: yes"), false},
        {"ExaNul", Service::exa, QStringLiteral("k-1") + QChar(0) + QStringLiteral("x"), false},
        {"TavilyLineBreakInBody", Service::tavily, lineBreak, true},
        {"TavilyTenKilobytes", Service::tavily, tenKilobytes, true},
    };
    return rows;
}

class WebSearchKey : public ::testing::TestWithParam<KeyRow>, protected WebSearchKeys
{};

TEST_P(WebSearchKey, SentExactlyOrNotAtAll)
{
    const KeyRow &row = GetParam();
    ReplayServer server;
    // Queued for the rows that must not be sent too: if a request went out after all, it would
    // bring back hits and fail both checks below.
    server.enqueue(R::body(200, validAnswer(row.service)));
    const auto provider = makeWebProvider(row.service, webSettingsAt(server));
    giveKey(*provider, row.key);
    SearchLogTail log;

    const QList<WebSearchResult> hits = runWebSearch(*provider, QStringLiteral("rust async"));

    // Holds for sent and unsent keys alike, so a rejected key does not end up in the log through a
    // warning.
    EXPECT_TRUE(log.lines().isEmpty());
    // Unsent rows end here, since there is no recorded request to inspect.
    if (!row.sent) {
        EXPECT_TRUE(hits.isEmpty());
        EXPECT_EQ(server.requestCount(), 0);
        return;
    }
    EXPECT_FALSE(hits.isEmpty());
    ASSERT_EQ(server.requestCount(), 1);
    const ReplayServer::Request request = server.requests().first();
    // Matters most for the Tavily row with the line break, which is sent: the text may appear
    // inside the body but not as a header.
    EXPECT_FALSE(request.hasHeader("X-Injected"));
    // Each service carries its key in a different place, and the whole value is compared, so a
    // trimmed or shortened key fails.
    switch (row.service) {
    case Service::brave: EXPECT_EQ(request.header("X-Subscription-Token"), row.key.toUtf8()); break;
    // Exa expects the scheme word before the key; the other two header services send the bare key.
    case Service::exa: EXPECT_EQ(request.header("Authorization"), "Bearer " + row.key.toUtf8()); break;
    case Service::serper: EXPECT_EQ(request.header("X-API-KEY"), row.key.toUtf8()); break;
    // Parsing the body undoes the JSON escaping, so the line break in the key is compared as the
    // two characters it was stored as.
    case Service::tavily: EXPECT_EQ(request.json().object().value("api_key").toString(), row.key); break;
    // No row uses the keyless service; the case keeps the switch complete.
    case Service::duckDuckGo: break;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, WebSearchKey, ::testing::ValuesIn(keyRows()),
                         [](const auto &info) { return std::string(info.param.name); });

// Queries go to the service as they are: "+", "&", "=" and "#" as
// themselves, blanks untrimmed, a NUL encoded, a very long one whole.
struct QueryRow
{
    const char *name;
    QString query;
};

// Each row breaks a different shortcut. Unescaped in a URL, "C++ & co #1 a=b?" would end at the
// "&", and its "+" signs could be read as blanks. Three blanks are a query and are sent, unlike
// the empty string in the suite above.
std::vector<QueryRow> queryRows()
{
    return {
        {"Blanks", QStringLiteral("   ")},
        {"Punctuation", QStringLiteral("C++ & co #1 a=b?")},
        {"Nul", QStringLiteral("before") + QChar(0) + QStringLiteral("after")},
        {"HundredThousand", QString(100000, u'q')},
        {"NonLatin", QStringLiteral("\u00fcber \u6771\u4eac \U0001F600")},
    };
}

class WebSearchQuery : public ::testing::TestWithParam<QueryRow>, protected WebSearchKeys
{};

TEST_P(WebSearchQuery, ReachesEveryServiceUnchanged)
{
    const QString query = GetParam().query;
    // Each service gets a server and a provider of its own, so the count of one request holds per
    // service. A failed assertion leaves the whole test, and the services after it are not tried.
    for (Service service : kAllServices) {
        // Adds the service to failure messages, because the test name carries only the query row.
        SCOPED_TRACE(serviceName(service));
        ReplayServer server;
        server.enqueue(R::body(200, validAnswer(service)));
        const auto provider = makeWebProvider(service, webSettingsAt(server));
        // Does nothing for DuckDuckGo; for the others the search would stop before the query is
        // used.
        giveKey(*provider);
        (void)runWebSearch(*provider, query);
        ASSERT_EQ(server.requestCount(), 1);
        const ReplayServer::Request request = server.requests().first();
        switch (service) {
        // These two send the query in the URL, where it has to be the first item and named "q".
        // The helper gives back the items for comparison with the original text.
        case Service::duckDuckGo:
        case Service::brave: {
            const QueryItems items = queryItems(request);
            ASSERT_FALSE(items.isEmpty());
            EXPECT_EQ(items.first().first, QStringLiteral("q"));
            // Compared as a plain condition, so that a mismatch does not print both strings, which
            // can be 100000 characters long.
            EXPECT_TRUE(items.first().second == query);
            break;
        }
        // The remaining services send a JSON body, and the name of the field differs: "query" for
        // Tavily and Exa, "q" for Serper.
        case Service::tavily:
        case Service::exa: EXPECT_TRUE(request.json().object().value("query").toString() == query); break;
        case Service::serper: EXPECT_TRUE(request.json().object().value("q").toString() == query); break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, WebSearchQuery, ::testing::ValuesIn(queryRows()),
                         [](const auto &info) { return std::string(info.param.name); });

// Answers of the wrong shape give nothing; entries of the wrong shape are
// dropped or lose their snippet, as the frame says.
struct AnswerRow
{
    const char *name;
    Service service;
    QByteArray body;
    // The most hits the parser may return; one row passes 0 and expects none although the answer
    // holds a valid entry.
    int count;
    // The full expected list. It is empty for most rows, but some keep one hit to show which part
    // of a faulty answer survives.
    QList<WebSearchResult> hits;
};

// Calls the parsers directly, with no server, key or provider object. The DuckDuckGo parser takes
// decoded text, so the bytes are converted here first, while the JSON parsers take them raw.
QList<WebSearchResult> parseFor(Service service, const QByteArray &body, int count)
{
    switch (service) {
    case Service::duckDuckGo: return DuckDuckGoSearchProvider::parseResults(QString::fromUtf8(body), count);
    case Service::brave: return BraveSearchProvider::parseAnswer(body, count);
    case Service::tavily: return TavilySearchProvider::parseAnswer(body, count);
    case Service::exa: return ExaSearchProvider::parseAnswer(body, count);
    case Service::serper: return SerperSearchProvider::parseAnswer(body, count);
    }
    return {};
}

std::vector<AnswerRow> answerRows()
{
    // Builds an expected list of one hit; the source is the service's display name, which the
    // parser sets itself.
    const auto one = [](const char *title, const char *url, const char *snippet, const char *source) {
        return QList<WebSearchResult>{
            {QString::fromUtf8(title), QString::fromUtf8(url), QString::fromUtf8(snippet), QString::fromUtf8(source)}};
    };
    // Builds a results page with one link and the snippet "s", so that only the link's address
    // varies between rows.
    const auto ddg = [](const QString &href, const QString &title) {
        return duckDuckGoPage({{href, title}}, {QStringLiteral("s")});
    };
    return {
        {"BraveTopLevelArray", Service::brave, R"([{"web":{"results":[]}}])", 5, {}},
        {"BraveNull", Service::brave, "null", 5, {}},
        {"BraveWebAsList", Service::brave, R"({"web":[{"title":"T","url":"https://t.example/"}]})", 5, {}},
        {"BraveNoWeb", Service::brave, R"({"query":{"original":"x"}})", 5, {}},
        {"BraveResultsWithNull", Service::brave, R"({"web":{"results":[null,{"title":"T","url":"https://t.example/"}]}})", 5, {}},
        {"BraveResultsNumber", Service::brave, R"({"web":{"results":5}})", 5, {}},
        {"BraveCountZero", Service::brave, R"({"web":{"results":[{"title":"T","url":"https://t.example/"}]}})", 0, {}},
        {"TavilyNotJSON", Service::tavily, "<html><body>Bad gateway</body></html>", 5, {}},
        {"TavilyTruncatedJSON", Service::tavily, R"({"results":[{"title":"T","url":"https://t.ex)", 5, {}},
        {"TavilyResultsWithNumber", Service::tavily, R"({"results":[1,{"title":"T","url":"https://t.example/"}]})", 5, {}},
        {"TavilyNonTextFields", Service::tavily,
         R"({"results":[{"title":"T","url":{"href":"https://t.example/"}},{"title":"T2","url":"https://t2.example/","content":["c"]}]})",
         5, one("T2", "https://t2.example/", "", "Tavily")},
        {"ExaHighlightsNotAllText", Service::exa,
         R"({"results":[{"title":"T","url":"https://t.example/","highlights":[1,"b"]}]})", 5,
         one("T", "https://t.example/", "", "Exa")},
        {"ExaNullTextUsesHighlight", Service::exa,
         R"({"results":[{"title":"T","url":"https://t.example/","text":null,"highlights":["h"]}]})", 5,
         one("T", "https://t.example/", "h", "Exa")},
        {"SerperOrganicNull", Service::serper, R"({"organic":null})", 5, {}},
        {"SerperTopLevelText", Service::serper, R"("organic")", 5, {}},
        {"SerperNullTitle", Service::serper, R"({"organic":[{"title":null,"link":"https://t.example/"}]})", 5, {}},
        {"DuckDuckGoJavascriptHref", Service::duckDuckGo, ddg("javascript:alert(1)", "Click"), 5, {}},
        {"DuckDuckGoUddgToJavascript", Service::duckDuckGo,
         ddg("//duckduckgo.com/l/?uddg=javascript%3Aalert(1)", "Click"), 5, {}},
        {"DuckDuckGoSlashesWithoutUddg", Service::duckDuckGo, ddg("//example.com/page", "Page"), 5,
         one("Page", "https://example.com/page", "s", "DuckDuckGo")},
        {"DuckDuckGoEmptyUddg", Service::duckDuckGo, ddg("//duckduckgo.com/l/?uddg=&amp;rut=1", "Empty"), 5, {}},
        {"DuckDuckGoBareUddg", Service::duckDuckGo, ddg("https://duckduckgo.com/l/?uddg", "Bare"), 5,
         one("Bare", "https://duckduckgo.com/l/?uddg", "s", "DuckDuckGo")},
        // The entity is not decoded first, so the item is "amp;uddg" and
        // the link is the redirect itself.
        {"DuckDuckGoEntityBeforeUddg", Service::duckDuckGo,
         ddg("//duckduckgo.com/l/?kh=-1&amp;uddg=https%3A%2F%2Fx.example%2F", "Entity"), 5,
         one("Entity", "https://duckduckgo.com/l/?kh=-1&amp;uddg=https%3A%2F%2Fx.example%2F", "s", "DuckDuckGo")},
        {"DuckDuckGoRelativeHref", Service::duckDuckGo, ddg("/l/?uddg=https%3A%2F%2Fx.example%2F", "Relative"), 5,
         one("Relative", "https://x.example/", "s", "DuckDuckGo")},
        {"DuckDuckGoClassAfterHref", Service::duckDuckGo,
         R"(<a href="https://x.example/" class="result__a">Late class</a>)", 5, {}},
        {"DuckDuckGoNoResults", Service::duckDuckGo, "<html><body>No results.</body></html>", 5, {}},
    };
}

class WebSearchAnswer : public ::testing::TestWithParam<AnswerRow>
{};

// No key or environment guard is needed, as nothing here goes through a provider object or the
// network.
TEST_P(WebSearchAnswer, WrongShapesGiveNothing)
{
    const AnswerRow &row = GetParam();
    // Compares whole lists, so a surplus hit, a missing one or a single differing field fails the
    // row.
    EXPECT_EQ(parseFor(row.service, row.body, row.count), row.hits);
}

INSTANTIATE_TEST_SUITE_P(Rows, WebSearchAnswer, ::testing::ValuesIn(answerRows()),
                         [](const auto &info) { return std::string(info.param.name); });

// The keyless page must be UTF-8; anything else is a failed search.
TEST(DuckDuckGoPage, InvalidUtf8IsAFailure)
{
    ScopedEnvironment environment;
    ReplayServer server;
    QByteArray page = webFixture(QStringLiteral("duckduckgo.html"));
    // The bytes 0xFF and 0xFE cannot occur in UTF-8. If the fixture no longer held the text
    // searched for, nothing would be replaced, the page would stay valid and the checks below
    // would fail.
    page.replace("Tokio &amp; friends", "Tokio \xff\xfe friends");
    server.enqueue(R::body(200, page, "text/html"));
    const DuckDuckGoSearchProvider provider(webSettingsAt(server));
    const WebSearchOutcome outcome = runWebSearchOutcome(provider, QStringLiteral("rust async"));
    // Only one entry is damaged, yet the whole page is given up: the intact entries must not come
    // back as a partial result.
    EXPECT_TRUE(outcome.hits.isEmpty());
    EXPECT_TRUE(outcome.failure);
    // The page was fetched once and not asked for again after it failed to decode.
    EXPECT_EQ(server.requestCount(), 1);
}

} // namespace web_search_failure_test

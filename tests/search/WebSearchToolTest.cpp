// The "search_web" tool: its parameters as the model may send them, the
// text it answers with, and the provider the registry selects at the call.
#include "SearchTestSupport.h"
#include "WebSearchTestSupport.h"

#include "VeskAI/KeychainService.h"
#include "library/support/Preferences.h"
#include "search/WebSearchProviderRegistry.h"
#include "search/BraveSearchProvider.h"
#include "search/DuckDuckGoSearchProvider.h"
#include "search/ExaSearchProvider.h"
#include "search/SerperSearchProvider.h"
#include "search/TavilySearchProvider.h"
#include "search/WebSearchTool.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>

namespace web_search_tool_test {

using namespace vesk;
using namespace vesk::test;
using ai::JSONValue;
using R = ReplayServer::Response;

// A registry over one replay server and a settings file of its own, keys
// in memory and none in the environment.
class WebSearchToolFixture : public ::testing::Test
{
protected:
    // The registry takes its settings from m_server here, so a test cannot alter them afterwards;
    // provider choice and keys can still change through m_preferences, m_secrets and
    // m_environment. The key variables are unset in the body, once m_environment exists to
    // remember their old values.
    WebSearchToolFixture()
        : m_preferences(m_dir.filePath(QStringLiteral("settings.conf"))),
          m_registry(webSettingsAt(m_server), &m_preferences), m_tool(WebSearchTool::kName, WebSearchTool::kDescription, &m_registry)
    {
        unsetWebSearchKeyVariables(m_environment);
    }

    // Runs an event loop until the tool's coroutine has finished. The caller's input stays alive
    // for that whole time, even when it is a temporary written in the call.
    agent::ToolOutput run(const ai::ToolInput &input)
    {
        auto task = m_tool.execute(input, agent::ToolExecutionContext{});
        return QCoro::waitFor(task);
    }

    // A keyless results page with n usable links, each with a snippet.
    static QByteArray pageOf(int n)
    {
        QList<QPair<QString, QString>> links;
        QStringList snippets;
        for (int i = 1; i <= n; ++i) {
            links.append({QStringLiteral("https://r%1.example/").arg(i), QStringLiteral("Result %1").arg(i)});
            snippets << QStringLiteral("Snippet %1").arg(i);
        }
        return duckDuckGoPage(links, snippets);
    }

    // The order of these members matters: the preferences file lies in m_dir, m_registry points at
    // m_preferences and m_tool at m_registry. Destruction runs backwards, so the environment and
    // the secret store are dealt with first and the directory goes last.
    QTemporaryDir m_dir;
    ReplayServer m_server;
    Preferences m_preferences;
    WebSearchProviderRegistry m_registry;
    WebSearchTool m_tool;
    ScopedSecretStore m_secrets;
    ScopedEnvironment m_environment;
};

TEST_F(WebSearchToolFixture, DescribesItselfAsAReadOnlyTool)
{
    EXPECT_EQ(m_tool.name(), QStringLiteral("search_web"));
    EXPECT_EQ(m_tool.description(), WebSearchTool::kDescription);
    EXPECT_EQ(m_tool.category(), agent::ToolCategory::readOnly);
    const QJsonObject schema = m_tool.inputSchema();
    EXPECT_EQ(schema.value("type").toString(), QStringLiteral("object"));
    EXPECT_EQ(schema.value("required").toArray(), QJsonArray{QStringLiteral("query")});
    const QJsonObject properties = schema.value("properties").toObject();
    const QList<QPair<const char *, const char *>> expected{
        {"query", "Search query"},
        {"count", "Number of results (default: 5, max: 10)"},
        {"freshness", "Recency filter: day, week, month, year"},
    };
    // The loop below looks up just the listed names, so this size check is what notices a
    // parameter that was added to the schema.
    EXPECT_EQ(properties.size(), expected.size());
    // Even "count" is declared as a string. The count rows further down show that a JSON integer
    // is accepted all the same.
    for (const auto &[name, description] : expected) {
        const QJsonObject property = properties.value(QLatin1String(name)).toObject();
        EXPECT_EQ(property.value("type").toString(), QStringLiteral("string")) << name;
        EXPECT_EQ(property.value("description").toString(), QString::fromLatin1(description)) << name;
    }
    // The creator names it.
    const WebSearchTool renamed(QStringLiteral("web"), QStringLiteral("Looks things up."), &m_registry);
    EXPECT_EQ(renamed.name(), QStringLiteral("web"));
    EXPECT_EQ(renamed.description(), QStringLiteral("Looks things up."));
}

// "count" as the model may send it, seen in how many of twelve hits come back.
struct CountRow
{
    const char *name;
    // Nothing here leaves the key out of the input, which is a separate case from an empty text or
    // a JSON null.
    std::optional<JSONValue> count;
    int hits;
};

class WebSearchToolCount : public WebSearchToolFixture, public ::testing::WithParamInterface<CountRow>
{};

TEST_P(WebSearchToolCount, ParsedAndClamped)
{
    const CountRow &row = GetParam();
    // Twelve links exceed the largest count of 10, so the number of entries in the answer shows
    // the count the tool settled on and not a shortage of results.
    m_server.enqueue(R::body(200, pageOf(12), "text/html"));
    ai::ToolInput input{{"query", JSONValue::string("rivers")}};
    if (row.count)
        input.values.insert_or_assign(QStringLiteral("count"), *row.count);

    const agent::ToolOutput output = run(input);

    EXPECT_FALSE(output.isError);
    // Each entry has one such line, so counting them counts the hits. The line break and
    // indentation in the pattern tie it to the answer's layout.
    EXPECT_EQ(output.content.count(QStringLiteral("\n   URL: ")), row.hits) << output.content.toStdString();
    EXPECT_EQ(m_server.requestCount(), 1);
}

// Text that reads as a whole number is clamped to 1 through 10: "25" gives 10, "0" and "-3" give
// 1, "+7" gives 7. Text that does not parse falls back to the default of 5, including " 7" with
// its leading space, "7.5", and twenty nines, which overflow even a 64-bit integer and so are not
// clamped to 10. A JSON integer works like its text, while a JSON fraction or null gives 5.
INSTANTIATE_TEST_SUITE_P(
    Rows, WebSearchToolCount,
    ::testing::Values(CountRow{"Absent", std::nullopt, 5}, CountRow{"Empty", JSONValue::string(""), 5},
                      CountRow{"Text25", JSONValue::string("25"), 10}, CountRow{"Zero", JSONValue::string("0"), 1},
                      CountRow{"MinusThree", JSONValue::string("-3"), 1}, CountRow{"PlusSeven", JSONValue::string("+7"), 7},
                      CountRow{"Abc", JSONValue::string("abc"), 5}, CountRow{"LeadingSpace", JSONValue::string(" 7"), 5},
                      CountRow{"TwentyNines", JSONValue::string("99999999999999999999"), 5},
                      CountRow{"SevenPointFive", JSONValue::string("7.5"), 5},
                      CountRow{"JSONNumberSeven", JSONValue::integer(7), 7},
                      CountRow{"JSONFractionSevenPointFive", JSONValue::number(7.5), 5},
                      CountRow{"JSONNull", JSONValue::null(), 5}),
    [](const auto &info) { return std::string(info.param.name); });

// "freshness" as the model may send it, seen in Brave's "freshness" key.
struct FreshnessRow
{
    const char *name;
    std::optional<QString> freshness;
    // The value expected in the request; nothing means that the key must be missing from it
    // altogether.
    std::optional<QString> sent;
};

class WebSearchToolFreshness : public WebSearchToolFixture, public ::testing::WithParamInterface<FreshnessRow>
{};

TEST_P(WebSearchToolFreshness, ExactWordsOnly)
{
    const FreshnessRow &row = GetParam();
    // Brave is chosen by the setting and given a key under the same id. The key goes to the
    // fixture's in-memory store, so the test does not depend on a keyring.
    m_preferences.setValue(prefkeys::webSearchProvider, QStringLiteral("web-search-brave"));
    ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("brave-key"), QStringLiteral("web-search-brave")));
    m_server.enqueue(R::body(200, webFixture(QStringLiteral("brave.json"))));
    ai::ToolInput input{{"query", JSONValue::string("rivers")}};
    if (row.freshness)
        input.values.insert_or_assign(QStringLiteral("freshness"), JSONValue::string(*row.freshness));

    const agent::ToolOutput output = run(input);

    EXPECT_FALSE(output.isError);
    // Proves that Brave was the provider asked. Without this, a row that expects no "freshness"
    // key could pass because another service had answered.
    EXPECT_TRUE(output.content.startsWith(QStringLiteral("Results from Brave Search for \"rivers\":\n")));
    ASSERT_EQ(m_server.requestCount(), 1);
    // Filled only when the key occurs in the request, so a key that was left out and a key sent
    // with an empty value do not compare equal.
    std::optional<QString> sent;
    for (const auto &[name, value] : queryItems(m_server.requests().first()))
        if (name == QLatin1String("freshness"))
            sent = value;
    EXPECT_EQ(sent, row.sent);
}

// The four known words are translated, "week" to "pw" for example. Matching is case-sensitive, and
// an unknown word such as "Week" or "hour" is dropped without an error: the search still runs,
// just without the filter.
INSTANTIATE_TEST_SUITE_P(Rows, WebSearchToolFreshness,
                         ::testing::Values(FreshnessRow{"Absent", std::nullopt, std::nullopt},
                                           FreshnessRow{"Day", QStringLiteral("day"), QStringLiteral("pd")},
                                           FreshnessRow{"Week", QStringLiteral("week"), QStringLiteral("pw")},
                                           FreshnessRow{"Month", QStringLiteral("month"), QStringLiteral("pm")},
                                           FreshnessRow{"Year", QStringLiteral("year"), QStringLiteral("py")},
                                           FreshnessRow{"CapitalWeek", QStringLiteral("Week"), std::nullopt},
                                           FreshnessRow{"Hour", QStringLiteral("hour"), std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WebSearchToolFixture, MissingOrEmptyQueryIsTheOnlyError)
{
    // An absent, an empty and a null query all end in this same error, and a valid "count" beside
    // the null makes no difference.
    const agent::ToolOutput expected = agent::ToolOutput::error(QStringLiteral("Missing required parameter: query"));
    EXPECT_EQ(run({}), expected);
    EXPECT_EQ(run({{"query", JSONValue::string("")}}), expected);
    EXPECT_EQ(run({{"query", JSONValue::null()}, {"count", JSONValue::string("3")}}), expected);
    // The error has to come before any provider is contacted.
    EXPECT_EQ(m_server.requestCount(), 0);

    // Blanks are a query, passed on untrimmed.
    m_server.enqueue(R::body(200, pageOf(0), "text/html"));
    const agent::ToolOutput blanks = run({{"query", JSONValue::string("   ")}});
    EXPECT_EQ(blanks, agent::ToolOutput::success(QStringLiteral("No web results found for \"   \" (provider: DuckDuckGo).")));
    ASSERT_EQ(m_server.requestCount(), 1);
    // The whole list of items is compared, so this also checks that nothing besides "q" is sent
    // when count and freshness are absent.
    EXPECT_EQ(queryItems(m_server.requests().first()), (QueryItems{{"q", "   "}}));
}

TEST_F(WebSearchToolFixture, NoResultsTextOnlyForAGoodAnswerWithNone)
{
    m_server.enqueue(R::body(200, pageOf(0), "text/html"));
    const QString expected = QStringLiteral("No web results found for \"C++ & co #1\" (provider: DuckDuckGo).");
    EXPECT_EQ(run({{"query", JSONValue::string("C++ & co #1")}}), agent::ToolOutput::success(expected));
    // The space, +, & and # all have a meaning of their own in a URL. The query must arrive as a
    // single "q" item, neither split at the & nor cut off at the #, and the answer must quote it
    // as it was typed.
    EXPECT_EQ(queryItems(m_server.requests().first()), (QueryItems{{"q", "C++ & co #1"}}));
}

// Each provider's failed search reaches the model as an error that says
// why; "No web results found" is kept for a good answer without hits.
enum class Way { refused, timeout, status500, htmlPageWith200, goodEmpty };

struct OutcomeRow
{
    QString providerId;
    // The name as the tool's answers show it. The id above is what goes into the setting and names
    // the stored key.
    const char *providerName;
    Way way;
};

// GoogleTest finds this through the argument's namespace when it prints a parameter; without it a
// row would appear as raw bytes.
void PrintTo(const OutcomeRow &row, std::ostream *os) { *os << row.providerName << ' ' << int(row.way); }

// Gives a well-formed answer without hits in the shape each service uses. Brave's leaves the
// results out entirely and Serper's has an empty list, yet both must count as good answers. Tavily
// and Exa share the last form, which is also what a new provider id would get.
QByteArray goodEmptyAnswer(const QString &providerId)
{
    if (providerId == DuckDuckGoSearchProvider::kId)
        return duckDuckGoPage({}, {});
    if (providerId == SerperSearchProvider::kId)
        return R"({"searchParameters":{"q":"rivers"},"organic":[]})";
    if (providerId == BraveSearchProvider::kId)
        return R"({"type":"search","query":{"original":"rivers"}})";
    return R"({"results":[]})";
}

// Does not build on WebSearchToolFixture, because the timeout must be set before the registry
// receives its settings and the server must be able to disappear before the search starts.
class WebSearchToolOutcome : public ::testing::TestWithParam<OutcomeRow>
{};

TEST_P(WebSearchToolOutcome, AFailureIsAnErrorWithItsReason)
{
    const OutcomeRow &row = GetParam();
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("settings.conf")));
    ScopedSecretStore secrets;
    ScopedEnvironment environment;
    unsetWebSearchKeyVariables(environment);
    // Held in an optional so that the "refused" rows can destroy the server while the settings
    // still carry its address.
    std::optional<ReplayServer> server(std::in_place);
    // Has to come before the switch: after server.reset() there is no server left to ask for its
    // origin.
    WebSearchSettings settings = webSettingsAt(*server);
    // Keeps the rows without an answer short. The other rows must get theirs within the same 400
    // milliseconds.
    settings.timeout = std::chrono::milliseconds(400);
    switch (row.way) {
    case Way::refused: server.reset(); break; // the port is closed now
    case Way::timeout: server->enqueue(R::noAnswer()); break;
    case Way::status500: server->enqueue(R::body(500, "Internal Server Error", "text/plain")); break;
    case Way::htmlPageWith200:
        server->enqueue(R::body(200, "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"));
        break;
    case Way::goodEmpty: server->enqueue(R::body(200, goodEmptyAnswer(row.providerId))); break;
    }
    preferences.setValue(prefkeys::webSearchProvider, row.providerId);
    if (row.providerId != DuckDuckGoSearchProvider::kId)
        ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("k-1"), row.providerId));
    const WebSearchProviderRegistry registry(settings, &preferences);
    const WebSearchTool tool(WebSearchTool::kName, WebSearchTool::kDescription, &registry);

    auto task = tool.execute({{"query", JSONValue::string("rivers")}}, agent::ToolExecutionContext{});
    const agent::ToolOutput output = QCoro::waitFor(task);

    const QString name = QString::fromLatin1(row.providerName);
    // A good empty answer is a success that names the provider. Returning here leaves the checks
    // below to the four ways of failing.
    if (row.way == Way::goodEmpty) {
        EXPECT_EQ(output, agent::ToolOutput::success(QStringLiteral("No web results found for \"rivers\" (provider: ")
                                                     + name + QStringLiteral(").")));
        return;
    }
    EXPECT_TRUE(output.isError) << output.content.toStdString();
    EXPECT_FALSE(output.content.contains(QStringLiteral("No web results"))) << output.content.toStdString();
    EXPECT_TRUE(output.content.startsWith(QStringLiteral("The web search for \"rivers\" failed (provider: ") + name
                                          + QStringLiteral("): ")))
        << output.content.toStdString();
    // One telling fragment for each failure. The last branch can only mean htmlPageWith200, since
    // goodEmpty has already returned.
    const QString reason = row.way == Way::refused   ? QStringLiteral("refused")
                           : row.way == Way::timeout ? QStringLiteral("timed out")
                           : row.way == Way::status500 ? QStringLiteral("HTTP 500")
                                                       : QStringLiteral("HTML page");
    // Looks for the fragment in any letter case, so the rest of the reason may be worded
    // differently from one provider to the next.
    EXPECT_TRUE(output.content.contains(reason, Qt::CaseInsensitive)) << output.content.toStdString();
}

// Pairs each of the five providers with each of the five ways, which makes 25 rows. A provider
// added to this list also needs a fitting answer from goodEmptyAnswer.
std::vector<OutcomeRow> outcomeRows()
{
    const std::vector<std::pair<QString, const char *>> providers{
        {DuckDuckGoSearchProvider::kId, "DuckDuckGo"}, {BraveSearchProvider::kId, "Brave Search"},
        {TavilySearchProvider::kId, "Tavily"},        {ExaSearchProvider::kId, "Exa"},
        {SerperSearchProvider::kId, "Serper"}};
    std::vector<OutcomeRow> rows;
    for (const auto &[id, name] : providers)
        for (Way way : {Way::refused, Way::timeout, Way::status500, Way::htmlPageWith200, Way::goodEmpty})
            rows.push_back({id, name, way});
    return rows;
}

// Test names must not contain spaces, so "Brave Search" with Way::timeout becomes
// "BraveSearchTimeout".
std::string outcomeRowName(const ::testing::TestParamInfo<OutcomeRow> &info)
{
    // Indexed by the enumerator's value, so the order must match Way: status500 has the value 2
    // and picks "Status500". A new enumerator needs its entry at the same position.
    static const char *ways[] = {"Refused", "Timeout", "Status500", "HTMLPageWith200", "GoodEmpty"};
    return QString::fromLatin1(info.param.providerName).remove(QLatin1Char(' ')).toStdString() + ways[int(info.param.way)];
}

INSTANTIATE_TEST_SUITE_P(Rows, WebSearchToolOutcome, ::testing::ValuesIn(outcomeRows()), outcomeRowName);

// The keyless service's refusals are said as such, not as "no results".
struct RefusalRow
{
    const char *label;
    int status;
    QByteArray body;
    // Value of the Retry-After header; when empty, the answer is sent without that header.
    QByteArray retryAfter;
    // The middle of the expected text, full stop included. The test adds the opening with the
    // query before it and the advice to try later after it.
    const char *reason;
};

class WebSearchRefusals : public WebSearchToolFixture, public ::testing::WithParamInterface<RefusalRow>
{
};

TEST_P(WebSearchRefusals, AreSaidAsRefusals)
{
    const RefusalRow &row = GetParam();
    R answer = R::body(row.status, row.body, "text/html");
    if (!row.retryAfter.isEmpty())
        answer.headers.append(ReplayServer::Header("Retry-After", row.retryAfter));
    m_server.enqueue(answer);
    // The complete text is compared, so any change to the tool's or the provider's wording has to
    // be made here as well.
    EXPECT_EQ(run({{"query", JSONValue::string("rust async")}}),
              agent::ToolOutput::error(QStringLiteral("DuckDuckGo did not search for \"rust async\": ")
                                       + QString::fromUtf8(row.reason)
                                       + " Try again later, or choose another web search provider in Settings."));
}

// Sent once with status 202 and once with 200. The second case shows that the page itself gives
// the refusal away, since a 200 would otherwise be read as results or as a good empty answer.
const QByteArray kBotCheckPage =
    "<!DOCTYPE html><html><body><div class=\"anomaly-modal__title\">Unfortunately, bots use DuckDuckGo too.</div>"
    "<div class=\"anomaly-modal__description\">Please complete the following challenge to confirm this search was "
    "made by a human.</div></body></html>";

// With status 429 the body does not matter: one row sends a short text, the other nothing. A
// Retry-After of "30" adds "it asks to wait 30 seconds"; without the header the sentence ends
// after the status.
INSTANTIATE_TEST_SUITE_P(
    WebSearchTool, WebSearchRefusals,
    ::testing::Values(
        RefusalRow{"Throttled", 429, "Too Many Requests", {}, "the service is limiting requests (HTTP 429)."},
        RefusalRow{"ThrottledWithRetryAfter", 429, "", "30",
                   "the service is limiting requests (HTTP 429); it asks to wait 30 seconds."},
        RefusalRow{"Accepted202", 202, kBotCheckPage, {},
                   "the service asked to confirm that a person is searching (a bot check)."},
        RefusalRow{"BotCheckPage", 200, kBotCheckPage, {},
                   "the service asked to confirm that a person is searching (a bot check)."}),
    [](const ::testing::TestParamInfo<RefusalRow> &info) { return std::string(info.param.label); });

TEST_F(WebSearchToolFixture, GoldenAnswerWithAndWithoutSnippets)
{
    m_server.enqueue(R::body(200, webFixture(QStringLiteral("duckduckgo.html")), "text/html"));
    // The count is an upper limit: three are asked for, and this fixture is expected to yield two.
    // The JSON integer also goes through the whole path here.
    const agent::ToolOutput output = run({{"query", JSONValue::string("rust async")}, {"count", JSONValue::integer(3)}});
    // Fixes the exact layout: a blank line before each entry, three spaces of indentation and a
    // single line break at the end. Characters such as & and < appear as plain text, not as HTML
    // entities.
    EXPECT_EQ(output, agent::ToolOutput::success(QStringLiteral(
                          "Results from DuckDuckGo for \"rust async\":\n"
                          "\n"
                          "1. Asynchronous Programming in Rust\n"
                          "   URL: https://rust-lang.github.io/async-book/?q=a+b\n"
                          "   The async book: futures <and> executors.\n"
                          "\n"
                          "2. Tokio & friends\n"
                          "   URL: https://tokio.rs/tokio/tutorial\n"
                          "   A runtime for \"async\" Rust 'apps' here.\n")));

    // Without snippets each entry is its title and address.
    const QList<WebSearchResult> bare{
        {QStringLiteral("One"), QStringLiteral("https://one.example/"), QString(), QStringLiteral("ignored")},
        {QStringLiteral("Two"), QStringLiteral("https://two.example/"), QString(), QStringLiteral("ignored")},
    };
    // The service name comes from the second argument, so the hits' own source, "ignored", must
    // not show up. A null snippet drops its line entirely and leaves no empty indented line
    // behind.
    EXPECT_EQ(WebSearchTool::formatResults(bare, QStringLiteral("Exa"), QStringLiteral("q")),
              QStringLiteral("Results from Exa for \"q\":\n"
                             "\n1. One\n   URL: https://one.example/\n"
                             "\n2. Two\n   URL: https://two.example/\n"));
}

// The cut counts what a reader sees: an emoji with its skin-tone modifier
// is one character and is never split.
TEST(WebSearchToolCut, FifteenThousandCharactersEndingOnAWholeEmoji)
{
    const QString emoji = QString::fromUtf8("\U0001F44D\U0001F3FD"); // four UTF-16 units, one character
    QString snippet;
    // The snippet alone must hold more characters than kMaxAnswerCharacters, so that the cut falls
    // inside the run of emoji.
    for (int i = 0; i < 20000; ++i)
        snippet += emoji;
    const QList<WebSearchResult> hits{{QStringLiteral("T"), QStringLiteral("https://t.example/"), snippet, QString()}};
    const QString prefix = QStringLiteral("Results from P for \"q\":\n\n1. T\n   URL: https://t.example/\n   ");

    const QString out = WebSearchTool::formatResults(hits, QStringLiteral("P"), QStringLiteral("q"));

    QString expected = prefix;
    // The prefix is plain ASCII, so its size in UTF-16 units equals its 60 characters, and each
    // pass adds one character although it appends four units. With a limit of 15000, that makes
    // 14940 emoji and 59820 units in all. Counting units instead would cut far too early.
    for (qsizetype i = prefix.size(); i < WebSearchTool::kMaxAnswerCharacters; ++i)
        expected += emoji;
    EXPECT_EQ(out.size(), expected.size());
    // Comparing inside EXPECT_TRUE keeps the huge strings out of a failure message; the size check
    // before it supplies the numbers.
    EXPECT_TRUE(out == expected);
    // Short answers are whole.
    const QList<WebSearchResult> shortHits{{QStringLiteral("T"), QStringLiteral("u"), emoji, QString()}};
    // An answer below the limit keeps its closing line break, whereas the cut one above ends
    // directly on an emoji.
    EXPECT_TRUE(WebSearchTool::formatResults(shortHits, QStringLiteral("P"), QStringLiteral("q")).endsWith(emoji + u'\n'));
}

// The provider is chosen at each call, from the setting and the keys as
// they are then.
TEST_F(WebSearchToolFixture, FollowsTheSelectionAtEachCall)
{
    // The answers are queued in the order of the two calls. One server plays both services, so a
    // wrong selection would hand a provider the other's format.
    m_server.enqueue(R::body(200, pageOf(1), "text/html"));
    m_server.enqueue(R::body(200, webFixture(QStringLiteral("serper.json"))));
    const ai::ToolInput input{{"query", JSONValue::string("rivers")}};
    EXPECT_TRUE(run(input).content.startsWith(QStringLiteral("Results from DuckDuckGo ")));
    // No provider is set in the preferences. The key turning up in the environment is enough to
    // move the same tool and registry from DuckDuckGo to Serper.
    m_environment.set("SERPER_API_KEY", QByteArray("serper-env-key"));
    EXPECT_TRUE(run(input).content.startsWith(QStringLiteral("Results from Serper ")));
    ASSERT_EQ(m_server.requestCount(), 2);
    // The store in memory holds no key in this test, so the value in the header can only have come
    // from the variable.
    EXPECT_EQ(m_server.requests().at(1).header("X-API-KEY"), "serper-env-key");
}

} // namespace web_search_tool_test

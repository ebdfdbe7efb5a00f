// One agent run: the model calls "search_web", the tool asks the keyless
// service (a replay server), and its answer goes back to the model.
#include "SearchTestSupport.h"
#include "WebSearchTestSupport.h"

#include "VeskAgent/ScriptedProvider.h"

#include "VeskAgent/AgentSession.h"
#include "library/support/Preferences.h"
#include "search/WebSearchProviderRegistry.h"
#include "search/WebSearchTool.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace web_search_end_to_end_suite {

using namespace vesk;
using namespace vesk::test;
using namespace vesk::agent;
using namespace vesk::agent::test;
using ai::JSONValue;
using ai::StreamChunk;

// The script plays the model, so the run is deterministic: round one asks for the tool, the
// session runs it against the replay server, and round two gets the result and closes with text.
// The checks then follow the same path, from the offered tool to the stored turn.
TEST(WebSearchEndToEnd, AgentRunCallsTheToolAgainstTheReplayServer)
{
    ReplayServer server;
    // A single answer is queued, which matches the one request expected at the end.
    server.enqueue(ReplayServer::Response::body(200, webFixture(QStringLiteral("duckduckgo.html")), "text/html"));
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("settings.conf")));
    ScopedSecretStore secrets;
    ScopedEnvironment environment;
    // A key set on the machine running the test must not reach the registry, since the result has
    // to come from the keyless service.
    unsetWebSearchKeyVariables(environment);
    // The registry is given a pointer to the preferences and the tool one to the registry. Locals
    // are destroyed in reverse order, so both outlive the session and the request declared below.
    const WebSearchProviderRegistry registry(webSettingsAt(server), &preferences);

    auto state = std::make_shared<ScriptState>();
    // One entry per model call. The second holds only text and no tool call, so the run ends after
    // two requests.
    state->rounds = {
        {{StreamChunk::toolUse(ai::ToolCall{QStringLiteral("call-1"), QStringLiteral("search_web"),
                                            {{"query", JSONValue::string("rust async")},
                                             {"count", JSONValue::integer(1)},
                                             {"freshness", JSONValue::string("week")}}})}},
        {{StreamChunk::delta(QStringLiteral("One page."))}},
    };
    AgentSession session(dir.path() + QStringLiteral("/chats"), std::make_shared<ScriptedFactory>(state));
    SessionRunRequest request;
    request.message = QStringLiteral("Search the web for rust async");
    request.sessionId = QUuid::createUuid();
    request.config = ai::ProviderConfig{QStringLiteral("scripted"), QStringLiteral("model-x"), {}, {}};
    request.systemPrompt = QStringLiteral("You are a test.");
    request.tools = AgentToolList{std::make_shared<WebSearchTool>(WebSearchTool::kName, WebSearchTool::kDescription, &registry)};
    request.context = ToolExecutionContext::local(dir.path(), {dir.path()});

    auto stream = session.run(request);
    // The stream has to be drained before its failure and the recorded requests are read.
    const auto events = QCoro::waitFor(stream.collect());
    EXPECT_FALSE(stream.failure());

    // An assertion rather than an expectation, because the lines below index both requests.
    ASSERT_EQ(state->requests.size(), 2u);
    ASSERT_TRUE(state->requests[0].tools);
    ASSERT_EQ(state->requests[0].tools->size(), 1);
    EXPECT_EQ(state->requests[0].tools->first().name, QStringLiteral("search_web"));
    EXPECT_EQ(state->requests[0].tools->first().description, WebSearchTool::kDescription);
    const auto &messages = state->requests[1].messages;
    ASSERT_FALSE(messages.isEmpty());
    // The tool's answer is the last message of the second request, tied to its call by the id
    // "call-1".
    const auto &result = messages.last().content.first().toolResult;
    EXPECT_EQ(result.toolCallId, QStringLiteral("call-1"));
    EXPECT_FALSE(result.isError);
    // The fixture page holds two hits; the count of 1 from the tool call leaves only the first.
    EXPECT_EQ(result.content, QStringLiteral("Results from DuckDuckGo for \"rust async\":\n"
                                             "\n"
                                             "1. Asynchronous Programming in Rust\n"
                                             "   URL: https://rust-lang.github.io/async-book/?q=a+b\n"
                                             "   The async book: futures <and> executors.\n"));
    ASSERT_EQ(server.requestCount(), 1);
    // Only the query travels to this service: count and freshness from the call add no items to
    // the URL.
    EXPECT_EQ(queryItems(server.requests().first()), (QueryItems{{"q", "rust async"}}));

    const QList<Turn> turns = session.loadTurns(request.sessionId);
    ASSERT_FALSE(turns.isEmpty());
    EXPECT_EQ(turns.last().content, QStringLiteral("One page."));
}

} // namespace web_search_end_to_end_suite

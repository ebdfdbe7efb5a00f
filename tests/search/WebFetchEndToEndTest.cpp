// One agent run: the model calls "fetch_web", the tool reads a page from a
// replay server, and the page's text goes back to the model.
#include "WebFetchTestSupport.h"

#include "VeskAgent/ScriptedProvider.h"

#include "VeskAgent/AgentSession.h"

namespace web_fetch_end_to_end_suite {

using namespace vesk;
using namespace vesk::test;
using namespace vesk::agent;
using namespace vesk::agent::test;
using ai::JSONValue;
using ai::StreamChunk;

// Adds nothing to the shared fixture; the name groups the run under a suite of its own, and the
// check for leftover temporary files still applies after it.
class WebFetchEndToEnd : public WebFetchFixture
{
};

TEST_F(WebFetchEndToEnd, AgentRunCallsTheToolAgainstTheReplayServer)
{
    server.enqueue(htmlAnswer(htmlPage(R"(<title>River notes</title><meta name="author" content="Ann Roe">)",
                                       "<h1>Rivers</h1><p>Quiet and slow.</p>")));
    const QString url = server.url("/rivers").toString();
    QTemporaryDir dir;

    // Shared with the factory, so the requests recorded during the run can be read here
    // afterwards.
    auto state = std::make_shared<ScriptState>();
    // One entry per model request. The first ends in a tool call, which makes the session run the
    // tool and ask again; the second is plain text and ends the run.
    state->rounds = {
        {{StreamChunk::toolUse(ai::ToolCall{QStringLiteral("call-1"), QStringLiteral("fetch_web"),
                                            {{"url", JSONValue::string(url)}, {"max_chars", JSONValue::integer(2000)}}})}},
        {{StreamChunk::delta(QStringLiteral("Rivers are quiet."))}},
    };
    AgentSession session(dir.path() + QStringLiteral("/chats"), std::make_shared<ScriptedFactory>(state));
    SessionRunRequest request;
    request.message = QStringLiteral("Read the river page");
    request.sessionId = QUuid::createUuid();
    request.config = ai::ProviderConfig{QStringLiteral("scripted"), QStringLiteral("model-x"), {}, {}};
    request.systemPrompt = QStringLiteral("You are a test.");
    request.tools = AgentToolList{std::make_shared<WebFetchTool>(WebFetchTool::kName, WebFetchTool::kDescription, settings())};
    request.context = ToolExecutionContext::local(dir.path(), {dir.path()});

    auto stream = session.run(request);
    const auto events = QCoro::waitFor(stream.collect());
    EXPECT_FALSE(stream.failure());

    // Has to stop the test on failure, since both entries are indexed below.
    ASSERT_EQ(state->requests.size(), 2u);
    ASSERT_TRUE(state->requests[0].tools);
    ASSERT_EQ(state->requests[0].tools->size(), 1);
    EXPECT_EQ(state->requests[0].tools->first().name, QStringLiteral("fetch_web"));
    EXPECT_EQ(state->requests[0].tools->first().description, WebFetchTool::kDescription);
    const auto &messages = state->requests[1].messages;
    ASSERT_FALSE(messages.isEmpty());
    // The tool's answer travels as the last message of the second request, tied to its call by the
    // id "call-1".
    const auto &result = messages.last().content.first().toolResult;
    EXPECT_EQ(result.toolCallId, QStringLiteral("call-1"));
    EXPECT_FALSE(result.isError);
    // "River notes" appears twice: in the header line, and as the first paragraph of the text.
    EXPECT_EQ(result.content, answer("River notes", url, "River notes\n\nRivers\n\nQuiet and slow.", "Ann Roe"));
    EXPECT_EQ(server.requestCount(), 1);

    // Read back through the session by id, so the final reply must have been recorded as a turn,
    // not just streamed.
    const QList<Turn> turns = session.loadTurns(request.sessionId);
    ASSERT_FALSE(turns.isEmpty());
    EXPECT_EQ(turns.last().content, QStringLiteral("Rivers are quiet."));
}

} // namespace web_fetch_end_to_end_suite

// The Anthropic Messages client against the replay server: the request it
// sends, the chunks it makes of recorded streams, its errors and stopping.
#include "StreamTestSupport.h"
#include "WaitUntil.h"

#include "VeskAI/AnthropicProvider.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace anthropic_provider_test_suite {

using namespace vesk::ai;
using vesk::test::ReplayServer;
using C = StreamChunk;

namespace {

using vesk::test::json;

// The expected bodies below repeat these defaults as "claude-x" and 4096, so changing one here
// means changing them there.
ChatRequest request(QList<LLMMessage> messages, QString model = QStringLiteral("claude-x"), int maxTokens = 4096)
{
    ChatRequest r;
    r.messages = std::move(messages);
    r.model = std::move(model);
    r.maxTokens = maxTokens;
    return r;
}

} // namespace

// Follows one request over the wire, from the arguments of sendMessage to the bytes the server
// received. The system message in the list must not reach the body: only the separate prompt
// argument becomes "system". The URL is used as given, query included.
TEST(AnthropicProvider, SendsHeadersAndBodyToTheEndpointUnchanged)
{
    ReplayServer server;
    // Queued before the client sends, so that the server has an answer ready when the request
    // arrives.
    server.enqueue(ReplayServer::Response::sse(vesk::test::fixtureChunks("anthropic/text.sse")));
    AnthropicProvider client(QStringLiteral("sk-test"), server.url("/v1/messages?beta=1"),
                             {{QStringLiteral("anthropic-version"), QStringLiteral("2099-01-01")},
                              {QStringLiteral("X-Extra"), QStringLiteral("e")}},
                             vesk::test::testOptions());
    // The schema must come out unchanged under "input_schema" in the body below.
    ToolDefinition tool{QStringLiteral("search"), QStringLiteral("Search the library"),
                        json(R"({"type":"object","properties":{"q":{"type":"string"}},"required":["q"]})")};
    const auto drained = vesk::test::drain(client.sendMessage(
        {LLMMessage(LLMMessage::Role::System, QStringLiteral("ignored")), LLMMessage(LLMMessage::Role::User, QStringLiteral("Hi"))},
        QStringLiteral("claude-sonnet-4-5"), QStringLiteral("Be brief."), 1000, QList<ToolDefinition>{tool}));
    // Stops here on an error, since the checks below are about a request that went through.
    ASSERT_FALSE(drained.error) << drained.error->userMessage().toStdString();

    // Exactly one request also means that nothing was retried; the assertion guards the at(0) that
    // follows.
    ASSERT_EQ(server.requestCount(), 1);
    const auto req = server.requests().at(0);
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/v1/messages?beta=1");
    EXPECT_EQ(req.header("content-type"), "application/json");
    EXPECT_EQ(req.header("x-api-key"), "sk-test");
    EXPECT_EQ(req.header("anthropic-version"), "2099-01-01"); // the custom header wins
    EXPECT_EQ(req.header("x-extra"), "e");
    // The beta=1 of the URL stays in the query and does not bring a header with it.
    EXPECT_FALSE(req.hasHeader("anthropic-beta"));
    // Whole objects are compared, so an unexpected extra key fails the test just as a missing one
    // does, while key order does not matter.
    EXPECT_EQ(req.json().object(), json(R"({
        "model": "claude-sonnet-4-5", "max_tokens": 1000, "stream": true, "system": "Be brief.",
        "tools": [{"name": "search", "description": "Search the library",
                   "input_schema": {"type":"object","properties":{"q":{"type":"string"}},"required":["q"]}}],
        "messages": [{"role": "user", "content": "Hi"}]})"));
}

// One request and the JSON body it must turn into. The name becomes the end of the test's name, so
// it may hold only letters, digits and underscores and must be unique within the suite.
struct BodyCase
{
    const char *name;
    ChatRequest request;
    const char *expected;
};

class AnthropicBody : public ::testing::TestWithParam<BodyCase> {};

// Calls buildBody directly, with no server or stream involved, so a failure here lies in the
// translation of the request and not in its transport.
TEST_P(AnthropicBody, IsBuiltAsRecorded)
{
    EXPECT_EQ(AnthropicProvider::buildBody(GetParam().request), json(GetParam().expected));
}

// Builds a request without messages, so the expected body shows only what the budget, the effort,
// the model and the token limit do to each other.
ChatRequest thinking(QString model, std::optional<int> budget, std::optional<QString> effort, int maxTokens = 4096)
{
    ChatRequest r = request({}, std::move(model), maxTokens);
    r.thinkingBudget = budget;
    r.thinkingEffort = std::move(effort);
    return r;
}

// An empty prompt counts as set and is sent as "system":"", whereas a request that never passes
// through here has no such key.
ChatRequest withSystem(ChatRequest r, QString system)
{
    r.systemPrompt = std::move(system);
    return r;
}

// An empty list differs from an empty prompt: the "tools" key is then left out altogether.
ChatRequest withTools(ChatRequest r, QList<ToolDefinition> tools)
{
    r.tools = std::move(tools);
    return r;
}

using Part = LLMMessage::ContentPart;

// Parts that are all text collapse into one string ("a" and "b" give "ab", no parts give ""),
// while an image or tool part makes the content a list of blocks. A budget lifts max_tokens to at
// least budget + 1024: 10000 turns 4096 into 11024, but leaves 32000 alone. The largest int gives
// 2147484671, which needs a sum wider than 32 bits. Effort "off" drops "thinking" yet keeps the
// raised limit, and a budget of 0 does neither. The adaptive model ignores the budget and sends
// the effort in "output_config".
INSTANTIATE_TEST_SUITE_P(
    Cases, AnthropicBody,
    ::testing::Values(
        BodyCase{"TextPartsJoined",
                 request({LLMMessage(LLMMessage::Role::User, {Part::makeText("a"), Part::makeText("b")}),
                          LLMMessage(LLMMessage::Role::Assistant, QList<Part>{})}),
                 R"({"model":"claude-x","max_tokens":4096,"stream":true,
                     "messages":[{"role":"user","content":"ab"},{"role":"assistant","content":""}]})"},
        BodyCase{"BlocksForMixedParts",
                 request({LLMMessage(LLMMessage::Role::User, {Part::makeText("look"), Part::makeImage("QUJD", "image/png")}),
                          LLMMessage(LLMMessage::Role::Assistant,
                                     {Part::makeText("calling"),
                                      Part::makeToolUse(ToolCall{"t1", "f", ToolInput{{"q", JSONValue::integer(1)},
                                                                                       {"r", JSONValue::number(1.5)},
                                                                                       {"s", JSONValue::boolean(false)}}})}),
                          LLMMessage(LLMMessage::Role::User,
                                     {Part::makeToolResult(ToolResult{"t1", "f", "done", false}), Part::makeText("and then?")})}),
                 R"({"model":"claude-x","max_tokens":4096,"stream":true,"messages":[
                     {"role":"user","content":[{"type":"text","text":"look"},
                        {"type":"image","source":{"type":"base64","media_type":"image/png","data":"QUJD"}}]},
                     {"role":"assistant","content":[{"type":"text","text":"calling"},
                        {"type":"tool_use","id":"t1","name":"f","input":{"q":1,"r":1.5,"s":false}}]},
                     {"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","content":"done","is_error":false},
                        {"type":"text","text":"and then?"}]}]})"},
        BodyCase{"EmptySystemPromptStillSent", withSystem(request({}), ""),
                 R"({"model":"claude-x","max_tokens":4096,"stream":true,"system":"","messages":[]})"},
        BodyCase{"EmptyToolsNotSent", withTools(request({}), {}),
                 R"({"model":"claude-x","max_tokens":4096,"stream":true,"messages":[]})"},
        BodyCase{"EffortOffBudgetStillRaisesMax", thinking("claude-opus-4-1", 10000, "off"),
                 R"({"model":"claude-opus-4-1","max_tokens":11024,"stream":true,"messages":[]})"},
        BodyCase{"BudgetOnOlderModel", thinking("claude-opus-4-1", 10000, "high", 32000),
                 R"({"model":"claude-opus-4-1","max_tokens":32000,"stream":true,"messages":[],
                     "thinking":{"type":"enabled","budget_tokens":10000,"display":"summarized"}})"},
        BodyCase{"AdaptiveModel", thinking("claude-sonnet-4-6", 10000, "high"),
                 R"({"model":"claude-sonnet-4-6","max_tokens":4096,"stream":true,"messages":[],
                     "thinking":{"type":"adaptive","display":"summarized"},"output_config":{"effort":"high"}})"},
        BodyCase{"LargestBudgetDoesNotWrap", thinking("claude-opus-4-1", 2147483647, "off"),
                 R"({"model":"claude-opus-4-1","max_tokens":2147484671,"stream":true,"messages":[]})"},
        BodyCase{"NoUsableBudget", thinking("claude-opus-4-1", 0, "high"),
                 R"({"model":"claude-opus-4-1","max_tokens":4096,"stream":true,"messages":[]})"}),
    [](const auto &info) { return std::string(info.param.name); });

// A recorded stream with the chunks and the error it must produce. An empty error means that the
// stream ends normally. Both can be set: chunks that arrived before a failure are still delivered,
// and the error follows them.
struct StreamCase
{
    const char *name;
    const char *fixture;
    QList<StreamChunk> expected;
    std::optional<LLMProviderError> error;
    ReplayServer::Response::Ending ending = ReplayServer::Response::Ending::Complete;
};

class AnthropicStream : public ::testing::TestWithParam<StreamCase> {};

// Plays one fixture through a real connection and collects everything up to the end or the error.
// The question, model and key are arbitrary, because the queued response alone decides the
// outcome.
TEST_P(AnthropicStream, YieldsTheRecordedChunks)
{
    const StreamCase &c = GetParam();
    ReplayServer server;
    auto response = ReplayServer::Response::sse(vesk::test::fixtureChunks(QString::fromUtf8(c.fixture)));
    // Set apart from the fixture, since a broken connection is a matter of how the server stops
    // sending and not of the recorded bytes.
    response.ending = c.ending;
    server.enqueue(response);
    AnthropicProvider client("k", server.url("/v1/messages"), {}, vesk::test::testOptions());
    const auto drained = vesk::test::drain(client.sendMessage({LLMMessage(LLMMessage::Role::User, "q")}, "m", std::nullopt, 100));
    // Compares the full list in order, so a chunk too many, a missing one or a swapped pair fails.
    // The error is checked even when this fails, which shows both halves of a wrong result.
    EXPECT_EQ(drained.chunks, c.expected);
    EXPECT_EQ(drained.error, c.error);
}

// Each tool input delta carries all the input so far, not just the new fragment: "{\"q\": \"ne" is
// followed by the longer text that contains it. The parsed call comes once, after its last delta
// and before the next tool's first. Without an id the deltas still appear, but no call does.
// Thinking text is streamed piece by piece and then repeated whole, with its signature, in a
// reasoning block ahead of the answer. A null stop reason followed by the stop event finishes as
// "end_turn".
INSTANTIATE_TEST_SUITE_P(
    Recorded, AnthropicStream,
    ::testing::Values(
        StreamCase{"Text", "anthropic/text.sse", {C::delta("Hello"), C::delta(" wörld"), C::finished("end_turn")}, {}},
        StreamCase{"Thinking", "anthropic/thinking.sse",
                   {C::thinking("Let me think"), C::thinking(" about 27 * 453."),
                    C::reasoningBlock(ReasoningBlock::fromObject(
                        APIFormat::AnthropicMessages,
                        json(R"({"type":"thinking","thinking":"Let me think about 27 * 453.",
                                 "signature":"EqQBCgIYAhIM1gbcDa9GJwZA2b3hGgxBdjrkzLoky3dl1pkiMOYds"})"))),
                    C::delta("12231"), C::finished("end_turn")}, {}},
        StreamCase{"ToolUse", "anthropic/tool_use.sse",
                   {C::delta("Searching."), C::toolInputDelta("toolu_01", "search", ""),
                    C::toolInputDelta("toolu_01", "search", "{\"q\": \"ne"),
                    C::toolInputDelta("toolu_01", "search", "{\"q\": \"nets\", \"limit\": 5"),
                    C::toolInputDelta("toolu_01", "search", "{\"q\": \"nets\", \"limit\": 5}"),
                    C::toolUse(ToolCall{"toolu_01", "search", ToolInput{{"q", JSONValue::string("nets")}, {"limit", JSONValue::integer(5)}}}),
                    C::finished("tool_use")}, {}},
        StreamCase{"TwoTools", "anthropic/two_tools.sse",
                   {C::toolInputDelta("toolu_a", "read", "{\"page\":"), C::toolInputDelta("toolu_a", "read", "{\"page\":3}"),
                    C::toolUse(ToolCall{"toolu_a", "read", ToolInput{{"page", JSONValue::integer(3)}}}),
                    C::toolInputDelta("toolu_b", "note", "{\"text\":\"x\",\"ok\":true}"),
                    C::toolUse(ToolCall{"toolu_b", "note", ToolInput{{"text", JSONValue::string("x")}, {"ok", JSONValue::boolean(true)}}}),
                    C::finished("tool_use")}, {}},
        StreamCase{"ToolWithoutIdYieldsNoCall", "anthropic/tool_without_id.sse",
                   {C::toolInputDelta("", "search", "{\"q\":1}"), C::finished("tool_use")}, {}},
        StreamCase{"ErrorEvent", "anthropic/error_event.sse", {C::delta("Partial")}, LLMProviderError::streamError("Overloaded")},
        StreamCase{"NullStopReasonThenMessageStop", "anthropic/null_stop_then_message_stop.sse",
                   {C::delta("ok"), C::finished("end_turn")}, {}},
        // The service always ends with a stop reason or "message_stop": a
        // body without either was cut short.
        StreamCase{"EndsAfterBlockWithoutFinish", "anthropic/ends_after_block.sse", {C::delta("short")},
                   LLMProviderError::cutOff("the stream ended without the provider's end of answer")},
        // Keep-alives and comments only: no answer at all, not an empty one.
        StreamCase{"PingsAndCommentsOnly", "anthropic/pings_only.sse", {},
                   LLMProviderError::decodingError("the response is not an event stream this client understands")},
        StreamCase{"CutMidEvent", "anthropic/cut_mid_event.sse", {C::delta("before the cut")},
                   LLMProviderError::cutOff("the server closed the connection before the response was complete"),
                   ReplayServer::Response::Ending::CutMidBody}),
    [](const auto &info) { return std::string(info.param.name); });

// A response that must be refused outright, and the error expected for it, made of the status code
// and the text taken from the body or put in its place.
struct StatusCase
{
    const char *name;
    ReplayServer::Response response;
    LLMProviderError error;
};

class AnthropicStatus : public ::testing::TestWithParam<StatusCase> {};

// A refused response yields no chunks at all, whatever its body holds, and ends the stream with a
// single error.
TEST_P(AnthropicStatus, EndsWithInvalidResponse)
{
    ReplayServer server;
    server.enqueue(GetParam().response);
    AnthropicProvider client("k", server.url("/v1/messages"), {}, vesk::test::testOptions());
    const auto drained = vesk::test::drain(client.sendMessage({}, "m", std::nullopt, 100));
    EXPECT_TRUE(drained.chunks.isEmpty());
    // Must be an assertion that stops the test, because the next lines dereference the error.
    ASSERT_TRUE(drained.error);
    EXPECT_EQ(*drained.error, GetParam().error);
    EXPECT_EQ(drained.error->userMessage(), GetParam().error.userMessage());
}

// The body is the same good stream that the "Text" case reads as a full answer, so the status is
// the only ground for refusing it.
ReplayServer::Response sseWithStatus(int status)
{
    auto r = ReplayServer::Response::sse(vesk::test::fixtureChunks("anthropic/text.sse"));
    r.status = status;
    return r;
}

// Only 200 is taken as success here: 201 fails although its body is a valid stream, and that body
// is not quoted in the message. With nothing to quote, the text falls back to "status 500"; an
// HTML page gives its title, "502 Bad Gateway", without the rest of the markup.
INSTANTIATE_TEST_SUITE_P(
    Statuses, AnthropicStatus,
    ::testing::Values(
        StatusCase{"Created201", sseWithStatus(201), LLMProviderError::invalidResponse(201, "status 201")},
        StatusCase{"RateLimited", ReplayServer::Response::body(429, vesk::test::fixtureBytes("anthropic/error_429.json")),
                   LLMProviderError::invalidResponse(429, "rate")},
        StatusCase{"EmptyServerError", ReplayServer::Response::body(500, ""), LLMProviderError::invalidResponse(500, "status 500")},
        StatusCase{"HtmlGatewayPage",
                   ReplayServer::Response::body(502, "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>",
                                                "text/html"),
                   LLMProviderError::invalidResponse(502, "502 Bad Gateway")}),
    [](const auto &info) { return std::string(info.param.name); });

// Reads one chunk of a longer answer and lets the stream go, then checks from the server's side
// that the connection closed. The server holds back the remaining lines, so the answer cannot
// simply run to its end before the client leaves.
TEST(AnthropicProvider, DroppingTheStreamStopsTheRequest)
{
    ReplayServer server;
    auto response = ReplayServer::Response::sse(vesk::test::fixtureChunks("anthropic/thinking.sse"));
    // The fixture is cut again into single lines, so that the count given to release() below is a
    // number of lines.
    response.chunks = QList<QByteArray>();
    for (const QByteArray &line : vesk::test::fixtureBytes("anthropic/thinking.sse").split('\n'))
        response.chunks.append(line + '\n');
    // Makes the server wait for a release before each chunk instead of sending them all at once.
    response.stepwise = true;
    server.enqueue(response);
    // The count depends on the fixture's layout: adding or removing lines near its start means
    // adjusting it.
    server.release(8); // up to the first thinking delta
    AnthropicProvider client("k", server.url("/v1/messages"), {}, vesk::test::testOptions());
    // The limit of 1 ends the reading after the first chunk. The stream is a temporary handed over
    // to drain, so no variable here keeps the request alive afterwards.
    const auto drained = vesk::test::drain(client.sendMessage({}, "m", std::nullopt, 100), 1);
    EXPECT_EQ(drained.chunks, QList<StreamChunk>{C::thinking("Let me think")});
    // The client closed its connection; the rest of the stream never went out.
    EXPECT_TRUE(vesk::test::waitUntil([&] { return server.openConnections() == 0; }));
    // One time is kept for each chunk written, so fewer times than chunks shows that the server
    // stopped partway.
    EXPECT_LT(server.chunkWriteTimes().size(), response.chunks.size());
}

} // namespace anthropic_provider_test_suite

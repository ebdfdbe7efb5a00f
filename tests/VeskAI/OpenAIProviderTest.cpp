// The chat-completions client against the replay server: request, recorded
// streams (with the mended endings), statuses and stopping.
#include "StreamTestSupport.h"
#include "WaitUntil.h"

#include "VeskAI/OpenAIProvider.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace openai_provider_test_suite {

using namespace vesk::ai;
using vesk::test::ReplayServer;
using C = StreamChunk;
using Part = LLMMessage::ContentPart;

namespace {

using vesk::test::json;

// An absent system prompt and an empty one are different inputs: std::nullopt adds no system
// message, while "" adds one with empty content.
ChatRequest chatRequest(QList<LLMMessage> messages, std::optional<QString> system = std::nullopt)
{
    ChatRequest r;
    r.messages = std::move(messages);
    r.model = QStringLiteral("gpt-x");
    r.maxTokens = 50;
    r.systemPrompt = std::move(system);
    return r;
}

} // namespace

// Two clients share one server, so the requests are told apart by their order. The first has a key
// and a harmless extra header; the second has no key and brings its own Authorization header,
// which must arrive unchanged.
TEST(OpenAIProvider, SendsBearerAndBodyAndLetsCustomHeadersWin)
{
    ReplayServer server;
    // One reply is queued for each of the two requests below.
    server.enqueue(ReplayServer::Response::sse(vesk::test::fixtureChunks("completions/text.sse")));
    server.enqueue(ReplayServer::Response::sse(vesk::test::fixtureChunks("completions/text.sse")));
    ToolDefinition tool{"f", "does f", json(R"({"type":"object","properties":{}})")};

    OpenAIProvider keyed("sk-1", server.url("/v1/chat/completions"), {{"X-Title", "Vesklore"}}, vesk::test::testOptions());
    auto drained = vesk::test::drain(keyed.sendMessage({LLMMessage(LLMMessage::Role::User, "hi")}, "gpt-4.1", "sys", 77,
                                                       QList<ToolDefinition>{tool}, 5000, QStringLiteral("high")));
    ASSERT_FALSE(drained.error) << drained.error->userMessage().toStdString();

    OpenAIProvider keyless("", server.url("/local"), {{"Authorization", "Token t"}}, vesk::test::testOptions());
    // With no messages and no system prompt the body still carries "messages", as an empty array.
    drained = vesk::test::drain(keyless.sendMessage({}, "llama", std::nullopt, 10));
    ASSERT_FALSE(drained.error);

    // The bodies are compared as whole objects: key order does not matter, but one additional or
    // missing key fails the test. That is how the absence of the thinking options is proved.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path(), "/v1/chat/completions");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer sk-1");
    EXPECT_EQ(requests[0].header("x-title"), "Vesklore");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    // The thinking options never reach this format.
    EXPECT_EQ(requests[0].json().object(), json(R"({"model":"gpt-4.1","max_tokens":77,"stream":true,
        "messages":[{"role":"system","content":"sys"},{"role":"user","content":"hi"}],
        "tools":[{"type":"function","function":{"name":"f","description":"does f","parameters":{"type":"object","properties":{}}}}]})"));
    EXPECT_EQ(requests[1].header("authorization"), "Token t");
    EXPECT_EQ(requests[1].json().object(), json(R"({"model":"llama","max_tokens":10,"stream":true,"messages":[]})"));
}

TEST(OpenAIProvider, EmptyKeySendsNoAuthorization)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::sse(vesk::test::fixtureChunks("completions/text.sse")));
    OpenAIProvider client("", server.url("/v1/chat/completions"), {}, vesk::test::testOptions());
    (void)vesk::test::drain(client.sendMessage({}, "m", std::nullopt, 1));
    // This must be an ASSERT, since at(0) below needs a recorded request.
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_FALSE(server.requests().at(0).hasHeader("authorization"));
}

// One conversion case: the request to convert and the JSON text of the "messages" array it must
// give. The name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
struct ChatBodyCase
{
    const char *name;
    ChatRequest request;
    const char *expectedMessages;
};

class OpenAIBody : public ::testing::TestWithParam<ChatBodyCase> {};

// No server is needed here, because buildBody is static and turns a ChatRequest straight into
// JSON. Only "messages" is compared; the whole body is printed on failure to show the context.
TEST_P(OpenAIBody, ConvertsMessages)
{
    const QJsonObject body = OpenAIProvider::buildBody(GetParam().request);
    const auto expected = QJsonDocument::fromJson(GetParam().expectedMessages).array();
    EXPECT_EQ(body.value("messages").toArray(), expected) << QJsonDocument(body).toJson().toStdString();
}

// The two calls cover arguments with and without content. Arguments travel as a string that itself
// holds JSON, so kCallA gives the text {"q":1} and kCallB gives {} and not an empty string.
const ToolCall kCallA{"ca", "first", ToolInput{{"q", JSONValue::integer(1)}}};
const ToolCall kCallB{"cb", "second", ToolInput{}};

// Text parts alone collapse into one string, "a" and "b" giving "ab", but one image turns the
// content into an array of typed parts. A user message with tool results is split: each result
// becomes its own "tool" message, and these come before what is left of the user's parts. So r1,
// "now this", r2, image is sent as r1, r2, then one user message with the text and the image. With
// results alone, no user message follows. An assistant message with calls and no text has no
// "content" key.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenAIBody,
    ::testing::Values(
        ChatBodyCase{"EmptySystemPromptKept", chatRequest({}, ""), R"([{"role":"system","content":""}])"},
        ChatBodyCase{"NoSystemNoMessages", chatRequest({}), "[]"},
        ChatBodyCase{"TextPartsJoinedAndEmptyMessage",
                 chatRequest({LLMMessage(LLMMessage::Role::User, {Part::makeText("a"), Part::makeText("b")}),
                          LLMMessage(LLMMessage::Role::User, QList<Part>{})}),
                 R"([{"role":"user","content":"ab"},{"role":"user","content":""}])"},
        ChatBodyCase{"ImageAsDataURL",
                 chatRequest({LLMMessage(LLMMessage::Role::User, {Part::makeText("see"), Part::makeImage("iVBO", "image/png")})}),
                 R"([{"role":"user","content":[{"type":"text","text":"see"},
                     {"type":"image_url","image_url":{"url":"data:image/png;base64,iVBO"}}]}])"},
        ChatBodyCase{"AssistantToolCalls",
                 chatRequest({LLMMessage(LLMMessage::Role::Assistant, {Part::makeText("x"), Part::makeToolUse(kCallA), Part::makeToolUse(kCallB)}),
                          LLMMessage(LLMMessage::Role::Assistant, {Part::makeToolUse(kCallB)})}),
                 R"([{"role":"assistant","content":"x","tool_calls":[
                        {"id":"ca","type":"function","function":{"name":"first","arguments":"{\"q\":1}"}},
                        {"id":"cb","type":"function","function":{"name":"second","arguments":"{}"}}]},
                     {"role":"assistant","tool_calls":[{"id":"cb","type":"function","function":{"name":"second","arguments":"{}"}}]}])"},
        ChatBodyCase{"ToolResultsKeepTheUsersOtherParts",
                 chatRequest({LLMMessage(LLMMessage::Role::User,
                                     {Part::makeToolResult({"ca", "first", "r1", false}), Part::makeText("now this"),
                                      Part::makeToolResult({"cb", "second", "r2", true}), Part::makeImage("R0lG", "image/gif")})}),
                 R"([{"role":"tool","tool_call_id":"ca","content":"r1"},
                     {"role":"tool","tool_call_id":"cb","content":"r2"},
                     {"role":"user","content":[{"type":"text","text":"now this"},
                        {"type":"image_url","image_url":{"url":"data:image/gif;base64,R0lG"}}]}])"},
        ChatBodyCase{"ToolResultsAlone",
                 chatRequest({LLMMessage(LLMMessage::Role::User, {Part::makeToolResult({"ca", "first", "r1", false})})}),
                 R"([{"role":"tool","tool_call_id":"ca","content":"r1"}])"}),
    [](const auto &info) { return std::string(info.param.name); });

// A list that is present but empty must act like no list: the key is left out and not sent as an
// empty array.
TEST(OpenAIProvider, EmptyToolListSendsNoTools)
{
    ChatRequest r = chatRequest({});
    r.tools = QList<ToolDefinition>{};
    EXPECT_FALSE(OpenAIProvider::buildBody(r).contains("tools"));
}

// One recorded stream: the fixture to replay, the chunks it must yield and the error it must end
// with. An empty error means a normal end; a set one may still follow chunks that were already
// delivered.
struct StreamCase
{
    const char *name;
    const char *fixture;
    QList<StreamChunk> expected;
    std::optional<LLMProviderError> error;
};

class OpenAIStream : public ::testing::TestWithParam<StreamCase> {};

// Chunks and error are both compared in full. A failing stream must therefore keep the chunks it
// gave before the failure, and must not add a finished chunk after them.
TEST_P(OpenAIStream, YieldsTheRecordedChunks)
{
    const StreamCase &c = GetParam();
    ReplayServer server;
    server.enqueue(ReplayServer::Response::sse(vesk::test::fixtureChunks(QString::fromUtf8(c.fixture))));
    OpenAIProvider client("k", server.url("/v1/chat/completions"), {}, vesk::test::testOptions());
    const auto drained = vesk::test::drain(client.sendMessage({LLMMessage(LLMMessage::Role::User, "q")}, "m", std::nullopt, 100));
    EXPECT_EQ(drained.chunks, c.expected);
    EXPECT_EQ(drained.error, c.error);
}

// A tool input delta carries all the argument text gathered so far, not just the new piece: call_d
// shows {"id": and then {"id":42}. The parsed call follows once the input is complete. In the
// two-call case call_b is seen first, yet the finished calls come out as call_a, then call_b,
// because they are ordered by index and not by arrival. A stream with no end mark gives cutOff,
// and its half-read tool input never becomes a tool call.
INSTANTIATE_TEST_SUITE_P(
    Recorded, OpenAIStream,
    ::testing::Values(
        StreamCase{"Text", "completions/text.sse", {C::delta(""), C::delta("Hel"), C::delta("lo"), C::finished("stop")}, {}},
        StreamCase{"ToolCall", "completions/tool_call.sse",
                   {C::toolInputDelta("call_c", "f", ""), C::toolInputDelta("call_c", "f", "{\"q\""),
                    C::toolInputDelta("call_c", "f", "{\"q\":1}"),
                    C::toolUse(ToolCall{"call_c", "f", ToolInput{{"q", JSONValue::integer(1)}}}), C::finished("tool_calls")}, {}},
        StreamCase{"TwoToolCallsInIndexOrder", "completions/two_tool_calls.sse",
                   {C::delta("Two lookups."), C::toolInputDelta("call_b", "second", "{\"n\":"),
                    C::toolInputDelta("call_a", "first", "{}"), C::toolInputDelta("call_b", "second", "{\"n\":2.5}"),
                    C::toolInputDelta("call_a", "first", "{}"),
                    C::toolUse(ToolCall{"call_a", "first", ToolInput{}}),
                    C::toolUse(ToolCall{"call_b", "second", ToolInput{{"n", JSONValue::number(2.5)}}}),
                    C::finished("tool_calls")}, {}},
        StreamCase{"DoneBeforeFinishKeepsToolCalls", "completions/done_before_finish.sse",
                   {C::toolInputDelta("call_d", "lookup", "{\"id\":"), C::toolInputDelta("call_d", "lookup", "{\"id\":42}"),
                    C::toolUse(ToolCall{"call_d", "lookup", ToolInput{{"id", JSONValue::integer(42)}}}), C::finished("tool_calls")}, {}},
        StreamCase{"ErrorObjectEndsTheStream", "completions/error_in_stream.sse", {C::delta("Par")},
                   LLMProviderError::streamError("The server had an error while processing your request.")},
        // Neither a finish reason nor "[DONE]": the body was cut between two
        // events, and the shortened answer says so.
        StreamCase{"LocalServerWithoutDone", "completions/local_no_done.sse", {C::delta("Local "), C::delta("answer")},
                   LLMProviderError::cutOff("the stream ended without the provider's end of answer")},
        StreamCase{"IncompleteToolJSONAtEnd", "completions/local_tool_incomplete.sse",
                   {C::toolInputDelta("call_i", "calc", "{\"x\":")},
                   LLMProviderError::cutOff("the stream ended without the provider's end of answer")},
        StreamCase{"LengthFinish", "completions/length.sse", {C::delta("cut"), C::finished("length")}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OpenAIProvider, ToolCallWithoutIdGetsAFreshId)
{
    ReplayServer server;
    QList<QByteArray> chunks = vesk::test::fixtureChunks("completions/local_tool_no_done.sse");
    // Without an end mark the client would report the stream as cut off, as the recorded cases
    // above show. The added event gives it a proper end, so the tool call is yielded.
    chunks.append("data: [DONE]\n\n");
    server.enqueue(ReplayServer::Response::sse(chunks));
    OpenAIProvider client("", server.url("/v1/chat/completions"), {}, vesk::test::testOptions());
    const auto drained = vesk::test::drain(client.sendMessage({}, "m", std::nullopt, 100));
    ASSERT_FALSE(drained.error) << drained.error->userMessage().toStdString();
    // The checks below index into the list, so its size has to be settled first. The complete call
    // is the third chunk and the finish the fourth.
    ASSERT_EQ(drained.chunks.size(), 4);
    const StreamChunk &call = drained.chunks[2];
    ASSERT_EQ(call.kind, StreamChunk::Kind::ToolUse);
    // The id is made anew on each run, so only its form can be checked, not its value.
    EXPECT_TRUE(vesk::test::isUpperUuid(call.toolCall.id)) << call.toolCall.id.toStdString();
    EXPECT_EQ(call.toolCall.name, "calc");
    EXPECT_EQ(call.toolCall.input, (ToolInput{{"x", JSONValue::integer(7)}}));
    EXPECT_EQ(drained.chunks[3], C::finished("tool_calls"));
}

// One reply that is not a usable stream, with the error it must lead to. The error is not optional
// here, as each of these cases fails.
struct StatusCase
{
    const char *name;
    ReplayServer::Response response;
    LLMProviderError error;
};

class OpenAIStatus : public ::testing::TestWithParam<StatusCase> {};

// The error must come alone: nothing in the body may be passed on as a chunk, even when it looks
// like an event.
TEST_P(OpenAIStatus, EndsWithInvalidResponse)
{
    ReplayServer server;
    server.enqueue(GetParam().response);
    OpenAIProvider client("k", server.url("/v1/chat/completions"), {}, vesk::test::testOptions());
    const auto drained = vesk::test::drain(client.sendMessage({}, "m", std::nullopt, 100));
    EXPECT_TRUE(drained.chunks.isEmpty());
    EXPECT_EQ(drained.error, GetParam().error);
}

// The 201 case shows that a success status other than 200 is refused too, although its body is
// labelled as an event stream. The error text is the body with its line ends removed, so "data:
// {}" followed by two newlines is reported as "data: {}". An empty body gives an error with the
// status and no text.
INSTANTIATE_TEST_SUITE_P(
    Statuses, OpenAIStatus,
    ::testing::Values(
        StatusCase{"Created201", ReplayServer::Response::body(201, "data: {}\n\n", "text/event-stream"),
                   LLMProviderError::invalidResponse(201, "data: {}")},
        StatusCase{"TwoLineBody", ReplayServer::Response::body(401, vesk::test::fixtureBytes("completions/error_401.txt"), "text/plain"),
                   LLMProviderError::invalidResponse(401, "AB")},
        StatusCase{"EmptyBody", ReplayServer::Response::body(500, ""), LLMProviderError::invalidResponse(500)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OpenAIProvider, DroppingTheStreamStopsTheRequest)
{
    ReplayServer server;
    auto response = ReplayServer::Response::sse({});
    // Each line becomes a piece of its own, so the server can be halted between events. split()
    // drops the newline, which has to be put back, or the client would never see an event end.
    for (const QByteArray &line : vesk::test::fixtureBytes("completions/text.sse").split('\n'))
        response.chunks.append(line + '\n');
    // Stepwise sending holds back the pieces that have not been released, so the reply is still
    // unfinished when the client leaves.
    response.stepwise = true;
    server.enqueue(response);
    // An event here takes two pieces, its data line and the blank line that closes it, so four
    // pieces make two events.
    server.release(4); // the first two events
    OpenAIProvider client("k", server.url("/v1/chat/completions"), {}, vesk::test::testOptions());
    // The last argument makes drain stop after two chunks and drop the stream. It matches the two
    // released events; asking for a third chunk would wait for data the server is holding back.
    const auto drained = vesk::test::drain(client.sendMessage({}, "m", std::nullopt, 100), 2);
    EXPECT_EQ(drained.chunks, (QList<StreamChunk>{C::delta(""), C::delta("Hel")}));
    // Closing reaches the server a little later, so the test waits for it. The server still has
    // pieces to send, so the connection can end only from the client's side.
    EXPECT_TRUE(vesk::test::waitUntil([&] { return server.openConnections() == 0; }));
}

} // namespace openai_provider_test_suite

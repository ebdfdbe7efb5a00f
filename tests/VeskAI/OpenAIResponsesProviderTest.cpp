// The Responses client of the ChatGPT backend against the replay server.
#include "StreamTestSupport.h"

#include "VeskAI/OpenAIResponsesProvider.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace openai_responses_provider_test_suite {

using namespace vesk::ai;
using vesk::test::ReplayServer;
using C = StreamChunk;
using Part = LLMMessage::ContentPart;

namespace {

using vesk::test::json;

// A token whose payload is the given JSON, base64url without padding.
QString token(const QByteArray &payload)
{
    // Only the middle segment varies. The outer two are fixed text that gives the token its three
    // dot-separated parts; the signature is not a real one, so these tokens suit only code that
    // reads the payload without verifying it.
    return QStringLiteral("eyJhbGciOiJub25lIn0.")
        + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".sig");
}

} // namespace

TEST(OpenAIResponsesProvider, PostsToCodexResponsesWithAccountHeader)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::sse(vesk::test::fixtureChunks("responses/text.sse")));
    // The account id sits in an object nested under the claim named by the URL. The client has to
    // dig it out of the token, as it is passed in nowhere else.
    const QString access = token(R"({"https://api.openai.com/auth":{"chatgpt_account_id":"acct-9"}})");
    // The custom header shares its name with one the test expects in the request, and the custom
    // value must be the one that arrives.
    OpenAIResponsesProvider client(access, server.url("/backend-api"), {{"OpenAI-Beta", "custom"}}, vesk::test::testOptions());
    ToolDefinition tool{"f", "does f", json(R"({"type":"object"})")};
    // The missing system prompt, the limit of 999 and the thinking options are given on purpose:
    // the first must be replaced by the default instructions, and the others must leave no trace
    // in the body.
    const auto drained = vesk::test::drain(client.sendMessage({LLMMessage(LLMMessage::Role::User, "hi")}, "gpt-5.4",
                                                              std::nullopt, 999, QList<ToolDefinition>{tool}, 100, "high"));
    ASSERT_FALSE(drained.error) << drained.error->userMessage().toStdString();
    ASSERT_EQ(server.requestCount(), 1);
    const auto req = server.requests().at(0);
    // The client adds "/codex/responses" to the base address it was given, unlike the
    // chat-completions client, which uses its address as it is.
    EXPECT_EQ(req.path(), "/backend-api/codex/responses");
    EXPECT_EQ(req.header("authorization"), ("Bearer " + access).toUtf8());
    EXPECT_EQ(req.header("accept"), "text/event-stream");
    EXPECT_EQ(req.header("openai-beta"), "custom");
    EXPECT_EQ(req.header("chatgpt-account-id"), "acct-9");
    // No token limit and no reasoning settings.
    EXPECT_EQ(req.json().object(), json(R"({"model":"gpt-5.4","instructions":"You are a helpful assistant.",
        "input":[{"role":"user","content":"hi"}],"store":false,"stream":true,
        "include":["reasoning.encrypted_content"],
        "tools":[{"type":"function","name":"f","description":"does f","parameters":{"type":"object"}}]})"));
}

TEST(OpenAIResponsesProvider, EmptyKeyStillSendsBearerWithoutAccount)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::sse(vesk::test::fixtureChunks("responses/text.sse")));
    // The base address ends in a slash here and not in the test above, yet both must lead to the
    // same path with no doubled slash.
    OpenAIResponsesProvider client("", server.url("/backend-api/"), {}, vesk::test::testOptions());
    (void)vesk::test::drain(client.sendMessage({}, "m", "", 1));
    ASSERT_EQ(server.requestCount(), 1);
    const auto req = server.requests().at(0);
    EXPECT_EQ(req.path(), "/backend-api/codex/responses");
    // "Bearer " with nothing after it; HTTP drops the trailing blank.
    EXPECT_EQ(req.header("authorization"), "Bearer");
    // An empty key holds no account id, and the header is then left out altogether, not sent
    // empty.
    EXPECT_FALSE(req.hasHeader("chatgpt-account-id"));
    EXPECT_EQ(req.json().object().value("instructions").toString(), "");
}

// One token and the account id to be read from it; std::nullopt means that no id can be found,
// which is an ordinary result and not an error.
struct AccountCase
{
    const char *name;
    QString token;
    std::optional<QString> expected;
};

class ResponsesAccountId : public ::testing::TestWithParam<AccountCase> {};

TEST_P(ResponsesAccountId, IsReadFromTheTokenPayload)
{
    EXPECT_EQ(OpenAIResponsesProvider::accountId(GetParam().token), GetParam().expected);
}

// The first two cases check that the id comes back exactly, signs included. Each of the others
// breaks one step of the reading: splitting at the dots, decoding, parsing the JSON, finding the
// claim and taking the id as text. A numeric id of 5 is not turned into "5" but counts as absent.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ResponsesAccountId,
    ::testing::Values(
        // Payload lengths 4n+2 and 4n+3 with "-" and "_" in the base64url text.
        AccountCase{"PaddedTwo", token(R"({"https://api.openai.com/auth":{"chatgpt_account_id":"a>?"}})"), "a>?"},
        AccountCase{"PaddedOne", token(R"({"https://api.openai.com/auth":{"chatgpt_account_id":"ab>?"}})"), "ab>?"},
        AccountCase{"OneSegment", "justakey", std::nullopt},
        AccountCase{"PayloadNotJSON", "h." + QString::fromLatin1(QByteArray("not json").toBase64()) + ".s", std::nullopt},
        AccountCase{"BadCharacters", "h.@@@@.s", std::nullopt},
        AccountCase{"ClaimMissing", token(R"({"sub":"x"})"), std::nullopt},
        AccountCase{"IdNotText", token(R"({"https://api.openai.com/auth":{"chatgpt_account_id":5}})"), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Seven messages become ten input items, because one message may give several. Assistant text and
// each tool call are separate items, so "x" with a call gives two. An assistant message holding
// just a call gives no text item, while one with no parts at all gives an item with empty text.
// Tool results are moved ahead of the user's own text, so r1, "more", r2 is sent as r1, r2,
// "more".
TEST(OpenAIResponsesProvider, ConvertsMessagesToInputItems)
{
    ChatRequest r;
    r.model = "m";
    // This prompt goes into "instructions", while a message with the System role stays in the
    // input at its own place. Both are set to show that they do not mix.
    r.systemPrompt = "sys";
    const ToolCall a{"ca", "first", ToolInput{{"q", JSONValue::integer(1)}}};
    r.messages = {LLMMessage(LLMMessage::Role::System, "inline system"),
                  LLMMessage(LLMMessage::Role::User, {Part::makeText("a"), Part::makeText("b")}),
                  LLMMessage(LLMMessage::Role::User, {Part::makeText("see"), Part::makeImage("iVBO", "image/png")}),
                  LLMMessage(LLMMessage::Role::Assistant, QList<Part>{}),
                  LLMMessage(LLMMessage::Role::Assistant, {Part::makeText("x"), Part::makeToolUse(a)}),
                  LLMMessage(LLMMessage::Role::Assistant, {Part::makeToolUse(a)}),
                  LLMMessage(LLMMessage::Role::User, {Part::makeToolResult({"ca", "first", "r1", false}), Part::makeText("more"),
                                                      Part::makeToolResult({"cb", "g", "r2", true})})};
    const QJsonObject body = OpenAIResponsesProvider::buildBody(r);
    EXPECT_EQ(body.value("instructions").toString(), "sys");
    EXPECT_EQ(body.value("input").toArray(), QJsonDocument::fromJson(R"([
        {"role":"system","content":"inline system"},
        {"role":"user","content":"ab"},
        {"role":"user","content":[{"type":"input_text","text":"see"},{"type":"input_image","image_url":"data:image/png;base64,iVBO"}]},
        {"type":"message","role":"assistant","content":[{"type":"output_text","text":""}]},
        {"type":"message","role":"assistant","content":[{"type":"output_text","text":"x"}]},
        {"type":"function_call","call_id":"ca","name":"first","arguments":"{\"q\":1}"},
        {"type":"function_call","call_id":"ca","name":"first","arguments":"{\"q\":1}"},
        {"type":"function_call_output","call_id":"ca","output":"r1"},
        {"type":"function_call_output","call_id":"cb","output":"r2"},
        {"role":"user","content":"more"}])").array());
}

// The chat-completions tests define a type of the same name. The suite's own namespace keeps the
// two apart when both are linked into one program.
struct StreamCase
{
    const char *name;
    const char *fixture;
    QList<StreamChunk> expected;
    std::optional<LLMProviderError> error;
};

class ResponsesStream : public ::testing::TestWithParam<StreamCase> {};

// The key "k" has no dots and so carries no account id, which does not hinder the streaming.
TEST_P(ResponsesStream, YieldsTheRecordedChunks)
{
    const StreamCase &c = GetParam();
    ReplayServer server;
    server.enqueue(ReplayServer::Response::sse(vesk::test::fixtureChunks(QString::fromUtf8(c.fixture))));
    OpenAIResponsesProvider client("k", server.url("/backend-api"), {}, vesk::test::testOptions());
    const auto drained = vesk::test::drain(client.sendMessage({}, "m", std::nullopt, 100));
    EXPECT_EQ(drained.chunks, c.expected);
    EXPECT_EQ(drained.error, c.error);
}

// As in the chat format, an input delta repeats the arguments gathered so far: {"q": and then
// {"q":1}. Reasoning arrives as thinking chunks, apart from the answer's text. The finish reason
// is "completed" when the closing event carries a response and "stop" when it does not. A reported
// failure passes on its message, "M", or "Unknown error" if there is none, and no finished chunk
// follows.
INSTANTIATE_TEST_SUITE_P(
    Recorded, ResponsesStream,
    ::testing::Values(
        StreamCase{"Text", "responses/text.sse", {C::delta("Hi"), C::delta(" there"), C::finished("completed")}, {}},
        StreamCase{"ReasoningAndCalls", "responses/reasoning_and_call.sse",
                   {C::thinking("Need the file."), C::toolInputDelta("c", "f", "{\"q\":"), C::toolInputDelta("c", "f", "{\"q\":1}"),
                    C::toolUse(ToolCall{"c", "f", ToolInput{{"q", JSONValue::integer(1)}}}),
                    // No call_id: the item id stands in; no done event: yielded at completion.
                    C::toolInputDelta("fc2", "g", "{\"a\":true}"),
                    C::toolUse(ToolCall{"fc2", "g", ToolInput{{"a", JSONValue::boolean(true)}}}), C::finished("completed")}, {}},
        StreamCase{"Failed", "responses/failed.sse", {}, LLMProviderError::streamError("M")},
        StreamCase{"ErrorWithoutMessage", "responses/error_event.sse", {}, LLMProviderError::streamError("Unknown error")},
        // The service always ends with "response.completed": a body without
        // it was cut short, whatever it held.
        StreamCase{"EndsWithoutCompleted", "responses/no_completed.sse", {C::delta("cut short")},
                   LLMProviderError::cutOff("the stream ended without the provider's end of answer")},
        StreamCase{"CompletedWithoutResponse", "responses/completed_without_response.sse", {C::delta("x"), C::finished("stop")}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OpenAIResponsesProvider, StatusErrorsJoinTheBodyLines)
{
    ReplayServer server;
    // The replies are used up in the order they were queued, so the first call gets the 401 and
    // the second the 500.
    server.enqueue(ReplayServer::Response::body(401, "A\nB\n", "text/plain"));
    server.enqueue(ReplayServer::Response::body(500, ""));
    OpenAIResponsesProvider client("k", server.url("/backend-api"), {}, vesk::test::testOptions());
    // One client makes both calls, so a failed request must not spoil the next. The lines "A" and
    // "B" are joined without a separator, giving "AB".
    EXPECT_EQ(vesk::test::drain(client.sendMessage({}, "m", std::nullopt, 1)).error, LLMProviderError::invalidResponse(401, "AB"));
    EXPECT_EQ(vesk::test::drain(client.sendMessage({}, "m", std::nullopt, 1)).error, LLMProviderError::invalidResponse(500));
}

} // namespace openai_responses_provider_test_suite

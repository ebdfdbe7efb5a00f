// The Gemini client against the replay server, including the key in the
// query: percent-encoded, and never in an error text.
#include "StreamTestSupport.h"

#include "VeskAI/GoogleProvider.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace google_provider_test_suite {

using namespace vesk::ai;
using vesk::test::ReplayServer;
using C = StreamChunk;
using Part = LLMMessage::ContentPart;

namespace {

using vesk::test::json;

} // namespace

// Sends one request that uses nearly every field and compares the whole body, so an extra key
// fails the test just as a missing one does.
TEST(GoogleProvider, PutsModelAndKeyIntoTheURLAndSendsTheBody)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::sse(vesk::test::fixtureChunks("gemini/text.sse")));
    GoogleProvider client("K123", server.url("/v1beta/models/"), {{"x-goog-user-project", "p"}}, vesk::test::testOptions());
    const ToolCall call{"ignored-id", "search", ToolInput{{"q", JSONValue::string("nets")}}};
    ChatRequest r;
    r.model = "gemini-2.5-flash";
    r.maxTokens = 321;
    // Empty but set: the expected body still has a systemInstruction with an empty text. An unset
    // prompt is a different case.
    r.systemPrompt = "";
    r.tools = QList<ToolDefinition>{{"search", "find", json(R"({"type":"object"})")}, {"list", "list", json("{}")}};
    // This value appears nowhere in the expected body, whose generationConfig holds the token
    // limit alone.
    r.thinkingBudget = 4000;
    r.messages = {LLMMessage(LLMMessage::Role::System, "not sent"),
                  LLMMessage(LLMMessage::Role::User, {Part::makeText("q"), Part::makeImage("iVBO", "image/png")}),
                  LLMMessage(LLMMessage::Role::Assistant, {Part::makeText("looking"), Part::makeToolUse(call)}),
                  LLMMessage(LLMMessage::Role::User, {Part::makeToolResult({"ignored-id", "search", "3 hits", true}), Part::makeText("go on")}),
                  LLMMessage(LLMMessage::Role::User, QList<Part>{})};
    const auto drained = vesk::test::drain(client.sendMessage(r));
    ASSERT_FALSE(drained.error) << drained.error->userMessage().toStdString();
    ASSERT_EQ(server.requestCount(), 1);
    const auto req = server.requests().at(0);
    EXPECT_EQ(req.target, "/v1beta/models/gemini-2.5-flash:streamGenerateContent?alt=sse&key=K123");
    EXPECT_EQ(req.header("x-goog-user-project"), "p");
    // The key travels in the query, so it must not be sent a second time as a header.
    EXPECT_FALSE(req.hasHeader("x-goog-api-key"));
    // The assistant's role becomes "model" and the System message is left out. The call id is
    // dropped, so the name is what links a function's response to its call, and a failed result
    // goes under "error". The message without parts still gets its entry, with an empty list.
    EXPECT_EQ(req.json().object(), json(R"({
        "generationConfig":{"maxOutputTokens":321},
        "systemInstruction":{"parts":[{"text":""}]},
        "tools":[{"functionDeclarations":[{"name":"search","description":"find","parameters":{"type":"object"}},
                                         {"name":"list","description":"list","parameters":{}}]}],
        "contents":[
          {"role":"user","parts":[{"text":"q"},{"inlineData":{"mimeType":"image/png","data":"iVBO"}}]},
          {"role":"model","parts":[{"text":"looking"},{"functionCall":{"name":"search","args":{"q":"nets"}}}]},
          {"role":"user","parts":[{"functionResponse":{"name":"search","response":{"error":"3 hits"}}},{"text":"go on"}]},
          {"role":"user","parts":[]}]})"));
}

TEST(GoogleProvider, EncodesModelAndKeySoTheyCannotChangeTheRequest)
{
    // The slashes in the model become %2F, so "a/../b c" stays one path segment and cannot climb
    // to another path. The "&" and "#" in the key are escaped as well: "alt" keeps its single
    // value "sse" and no fragment appears.
    const auto url = GoogleProvider::requestURL(QUrl("https://h.example/v1beta/models/"), "a/../b c", "k&alt=json#x");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(QUrl::FullyEncoded), "/v1beta/models/a%2F..%2Fb%20c:streamGenerateContent");
    const QUrlQuery query(*url);
    EXPECT_EQ(query.queryItemValue("key", QUrl::FullyDecoded), "k&alt=json#x");
    EXPECT_EQ(query.allQueryItemValues("alt"), QStringList{"sse"});
    EXPECT_TRUE(url->fragment().isEmpty());
}

TEST(GoogleProvider, ErrorTextsNeverCarryTheKey)
{
    ReplayServer server;
    // Replies are served in the order they are queued: first a refusal with a body, then silence.
    // The line breaks in the body vanish from the message, so "bad" and "request" run together.
    server.enqueue(ReplayServer::Response::body(400, "bad\nrequest\n", "text/plain"));
    server.enqueue(ReplayServer::Response::noAnswer());
    GoogleProvider client("SECRET-KEY", server.url("/v1beta/models/"), {}, vesk::test::testOptions(300));
    const auto status = vesk::test::drain(client.sendMessage({}, "m", std::nullopt, 1));
    ASSERT_TRUE(status.error);
    EXPECT_EQ(*status.error, LLMProviderError::invalidResponse(400, "badrequest"));
    const auto hang = vesk::test::drain(client.sendMessage({}, "m", std::nullopt, 1));
    ASSERT_TRUE(hang.error);
    // Looks for the beginning of the key and not the whole of it, so a shortened copy would be
    // noticed too. Both forms of the text are checked, since a network error could easily quote
    // the address it failed on.
    EXPECT_FALSE(hang.error->userMessage().contains("SECRET"));
    EXPECT_FALSE(QString::fromUtf8(hang.error->what()).contains("SECRET"));
}

// One recorded stream with the chunks it must yield. Call ids are made anew on each run, so both
// sides are compared with the ids blank.
struct StreamCase
{
    const char *name;
    const char *fixture;
    QList<StreamChunk> expected; // tool call ids blanked
    std::optional<LLMProviderError> error;
};

class GeminiStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(GeminiStream, YieldsTheRecordedChunks)
{
    const StreamCase &c = GetParam();
    ReplayServer server;
    server.enqueue(ReplayServer::Response::sse(vesk::test::fixtureChunks(QString::fromUtf8(c.fixture))));
    GoogleProvider client("k", server.url("/v1beta/models/"), {}, vesk::test::testOptions());
    const auto drained = vesk::test::drain(client.sendMessage({}, "m", std::nullopt, 100));
    EXPECT_EQ(vesk::test::withoutCallIds(drained.chunks), c.expected);
    // Compared in successful cases too, where both sides have to be empty. A stream that yields
    // the right chunks and then fails does not pass.
    EXPECT_EQ(drained.error, c.error);
}

// In the ErrorEvent row, the text that came before the error is still delivered, but no finished
// chunk follows it: the error itself ends the stream. A call without arguments yields an empty
// ToolInput.
INSTANTIATE_TEST_SUITE_P(
    Recorded, GeminiStream,
    ::testing::Values(
        StreamCase{"Text", "gemini/text.sse", {C::delta("Hello"), C::delta(" there"), C::delta("!"), C::finished("STOP")}, {}},
        StreamCase{"FunctionCalls", "gemini/function_calls.sse",
                   {C::toolUse(ToolCall{"", "search", ToolInput{{"q", JSONValue::string("nets")}, {"limit", JSONValue::integer(5)}}}),
                    C::toolUse(ToolCall{"", "list", ToolInput{}}), C::finished("STOP")}, {}},
        StreamCase{"ErrorEvent", "gemini/error_event.sse", {C::delta("Par")}, LLMProviderError::streamError("The model is overloaded.")},
        // The first finish reason is the answer's: the limit, not the STOP
        // some servers add after it.
        StreamCase{"MaxTokensThenContentlessStop", "gemini/max_tokens.sse", {C::delta("trunc"), C::finished("MAX_TOKENS")}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GoogleProvider, EachFunctionCallGetsItsOwnUuid)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::sse(vesk::test::fixtureChunks("gemini/function_calls.sse")));
    GoogleProvider client("k", server.url("/v1beta/models/"), {}, vesk::test::testOptions());
    const auto drained = vesk::test::drain(client.sendMessage({}, "m", std::nullopt, 100));
    // The checks below index the first two chunks, so a shorter stream has to stop the test here.
    ASSERT_GE(drained.chunks.size(), 2);
    EXPECT_TRUE(vesk::test::isUpperUuid(drained.chunks[0].toolCall.id));
    EXPECT_TRUE(vesk::test::isUpperUuid(drained.chunks[1].toolCall.id));
    // The recording holds two calls in one answer. With a shared id, their results could not be
    // matched to the right call.
    EXPECT_NE(drained.chunks[0].toolCall.id, drained.chunks[1].toolCall.id);
}

} // namespace google_provider_test_suite

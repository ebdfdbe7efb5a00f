// One tool-using exchange per wire format: the agent session, the real
// router and client, and the replay server standing in for the provider.
#include "QtPrinters.h"
#include "VeskAgent/AgentSession.h"
#include "VeskAgent/RouterClientFactory.h"
#include "VeskAgent/tools/BuiltInTools.h"
#include "VeskAI/ProviderRegistry.h"

#include "support/ReplayServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace vesk::agent;
using vesk::ai::APIFormat;
using vesk::test::ReplayServer;

namespace {

// Each case is one gtest parameter: the two rounds are the two answers the server replays, and
// both tests run against the same four cases.
struct WireCase
{
    // Used as the test's name suffix, so it must be unique and hold only characters gtest accepts
    // there: letters, digits and underscores.
    const char *name;
    APIFormat format;
    // One array per server-sent event, in sending order. The round must call `ls` with the path
    // ".", since the test expects the listing of the working folder.
    QList<QByteArray> toolRound;
    // The answer sent once the tool result is in. Its text must be "Done.", which both tests
    // compare with the stored turn.
    QList<QByteArray> textRound;
};

// Frames one server-sent event; the empty line at the end is what closes it. With "message_stop"
// and "{}" the result is "event: message_stop\ndata: {}\n\n". The data has to be a single line,
// because a line break inside it would need a second `data:` prefix.
QByteArray sse(const char *event, const char *data)
{
    QByteArray out;
    // A null name leaves the `event:` line out, for the formats that send data lines only.
    if (event)
        out += QByteArray("event: ") + event + '\n';
    return out + "data: " + data + "\n\n";
}

// The tool input comes as JSON text inside a JSON string (`partial_json`), hence the inner escaped
// quotes; the `input` of the block start is only an empty object. The two rounds end alike except
// for the stop reason: `tool_use` asks for a tool result, `end_turn` closes the answer.
const WireCase Anthropic{
    "AnthropicMessages",
    APIFormat::AnthropicMessages,
    {sse("message_start", R"({"type":"message_start","message":{"id":"m1","type":"message","role":"assistant","content":[],"model":"m","stop_reason":null,"usage":{"input_tokens":1,"output_tokens":1}}})"),
     sse("content_block_start", R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"toolu_1","name":"ls","input":{}}})"),
     sse("content_block_delta", R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"{\"path\": \".\"}"}})"),
     sse("content_block_stop", R"({"type":"content_block_stop","index":0})"),
     sse("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"output_tokens":5}})"),
     sse("message_stop", R"({"type":"message_stop"})")},
    {sse("message_start", R"({"type":"message_start","message":{"id":"m2","type":"message","role":"assistant","content":[],"model":"m","stop_reason":null,"usage":{"input_tokens":1,"output_tokens":1}}})"),
     sse("content_block_start", R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"),
     sse("content_block_delta", R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Done."}})"),
     sse("content_block_stop", R"({"type":"content_block_stop","index":0})"),
     sse("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":2}})"),
     sse("message_stop", R"({"type":"message_stop"})")}};

// Events carry no name, and the stream closes with the bare word [DONE], which is not JSON. The
// finish reason comes in a chunk of its own with an empty delta, so the text and the end of the
// answer can be cut apart.
const WireCase Completions{
    "OpenAICompletions",
    APIFormat::OpenAICompletions,
    {sse(nullptr, R"({"id":"c1","object":"chat.completion.chunk","model":"m","choices":[{"index":0,"delta":{"role":"assistant","content":null,"tool_calls":[{"index":0,"id":"call_1","type":"function","function":{"name":"ls","arguments":"{\"path\":\".\"}"}}]},"finish_reason":null}]})"),
     sse(nullptr, R"({"id":"c1","object":"chat.completion.chunk","model":"m","choices":[{"index":0,"delta":{},"finish_reason":"tool_calls"}]})"),
     sse(nullptr, "[DONE]")},
    {sse(nullptr, R"({"id":"c2","object":"chat.completion.chunk","model":"m","choices":[{"index":0,"delta":{"role":"assistant","content":"Done."},"finish_reason":null}]})"),
     sse(nullptr, R"({"id":"c2","object":"chat.completion.chunk","model":"m","choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})"),
     sse(nullptr, "[DONE]")}};

// The arguments are sent twice, as a delta and again whole in the `done` event, so a client that
// joined both would get broken JSON. The item id "fc" ties the events together, while the separate
// `call_id` names the call itself.
const WireCase Responses{
    "OpenAIResponses",
    APIFormat::OpenAIResponses,
    {sse("response.created", R"({"type":"response.created","sequence_number":0,"response":{"id":"r1","status":"in_progress"}})"),
     sse("response.output_item.added", R"({"type":"response.output_item.added","sequence_number":1,"output_index":0,"item":{"id":"fc","type":"function_call","status":"in_progress","arguments":"","call_id":"call_1","name":"ls"}})"),
     sse("response.function_call_arguments.delta", R"({"type":"response.function_call_arguments.delta","sequence_number":2,"item_id":"fc","output_index":0,"delta":"{\"path\":\".\"}"})"),
     sse("response.function_call_arguments.done", R"({"type":"response.function_call_arguments.done","sequence_number":3,"item_id":"fc","output_index":0,"arguments":"{\"path\":\".\"}"})"),
     sse("response.completed", R"({"type":"response.completed","sequence_number":4,"response":{"id":"r1","status":"completed"}})")},
    {sse("response.created", R"({"type":"response.created","sequence_number":0,"response":{"id":"r2","status":"in_progress"}})"),
     sse("response.output_text.delta", R"({"type":"response.output_text.delta","sequence_number":1,"item_id":"msg","output_index":0,"content_index":0,"delta":"Done."})"),
     sse("response.completed", R"({"type":"response.completed","sequence_number":2,"response":{"id":"r2","status":"completed"}})")}};

// A whole round fits in one event: the arguments are a JSON object rather than a string, the call
// has no id, and both rounds finish with "STOP". Text and end mark share the event, so the
// cut-answer test must edit it instead of leaving it out.
const WireCase Gemini{
    "GoogleGenerativeAI",
    APIFormat::GoogleGenerativeAI,
    {sse(nullptr, R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"ls","args":{"path":"."}}}],"role":"model"},"finishReason":"STOP","index":0}]})")},
    {sse(nullptr, R"({"candidates":[{"content":{"parts":[{"text":"Done."}],"role":"model"},"finishReason":"STOP","index":0}]})")}};

// One run of the session: the tool round, then `textRound` as the answer.
struct Exchange
{
    std::vector<SessionEvent> events;
    // Empty when the run succeeded.
    std::optional<RunFailure> failure;
    // Read back from the session's storage after the run, so the tests check what was kept and not
    // just what was streamed.
    QList<Turn> turns;
    // In order of arrival: the first carries the question, the second the tool result.
    QList<ReplayServer::Request> requests;
};

Exchange runExchange(const WireCase &wire, const ReplayServer::Response &textRound)
{
    ReplayServer server;
    // Order matters: the first request must get the tool call and the second, sent after the tool
    // has run, the answer.
    server.enqueue(ReplayServer::Response::sse(wire.toolRound));
    server.enqueue(textRound);

    // The router and the factory hold this object's address, so it is declared before them and
    // destroyed after them.
    vesk::ai::ProviderRegistry registry;
    vesk::ai::ProviderInfo provider;
    provider.id = QStringLiteral("replay");
    provider.displayName = QStringLiteral("Replay");
    provider.apiFormat = wire.format;
    provider.baseURL = server.url(QStringLiteral("/api"));
    vesk::ai::ModelInfo model;
    model.id = QStringLiteral("model-1");
    model.providerId = provider.id;
    model.maxTokens = 1234;
    provider.models = {model};
    provider.defaultModelId = model.id;
    registry.registerProvider(provider);

    vesk::ai::ClientOptions options;
    options.idleTimeout = std::chrono::milliseconds(5000);
    // A sign-in style token: the Responses client reads an account id out
    // of it; the others send it as a key.
    const QString credential = QStringLiteral("eyJhbGciOiJub25lIn0.")
        + QString::fromLatin1(QByteArray(R"({"https://api.openai.com/auth":{"chatgpt_account_id":"a"}})")
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".sig");
    auto factory = std::make_shared<RouterClientFactory>(
        vesk::ai::ProviderRouter(options, &registry), [credential](const QString &) { return credential; }, &registry);

    QTemporaryDir dir;
    // The tool lists a subfolder, so the chats stored beside it cannot show up in the listing.
    const QString work = dir.path() + QStringLiteral("/work");
    QDir().mkpath(work);
    QFile marker(work + QStringLiteral("/marker.txt"));
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return an Exchange.
    EXPECT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("x");
    // Flushes the single byte to disk before the tool reads the file's size, which the test
    // expects as "1 B".
    marker.close();

    AgentSession session(dir.path() + QStringLiteral("/chats"), factory);
    SessionRunRequest request;
    request.message = QStringLiteral("What is in the folder?");
    request.sessionId = QUuid::createUuid();
    request.config = vesk::ai::ProviderConfig{provider.id, model.id, {}, {}};
    request.systemPrompt = QStringLiteral("Be brief.");
    request.tools = AgentToolList{std::make_shared<LsTool>()};
    request.context = ToolExecutionContext::local(work, {work});

    auto stream = session.run(request);
    Exchange out;
    // Runs an event loop until the stream has ended, so sockets and timers on this thread keep
    // working meanwhile. The failure, the turns and the requests are read only afterwards, when
    // the run is over.
    out.events = QCoro::waitFor(stream.collect());
    out.failure = stream.failure();
    out.turns = session.loadTurns(request.sessionId);
    out.requests = server.requests();
    return out;
}

class EndToEndTest : public ::testing::TestWithParam<WireCase>
{
};

TEST_P(EndToEndTest, ToolRoundThenAnswer)
{
    const WireCase &wire = GetParam();
    const Exchange run = runExchange(wire, ReplayServer::Response::sse(wire.textRound));
    // The message is built only if the assertion fails, which is exactly when the optional holds a
    // failure to read.
    ASSERT_FALSE(run.failure) << run.failure->message.toStdString();

    const QList<Turn> &turns = run.turns;
    // The user's question, the tool round and the answer. The sizes are asserted, not merely
    // expected, since the lines below index into the lists.
    ASSERT_EQ(turns.size(), 3);
    ASSERT_EQ(turns[1].toolUses.size(), 1);
    EXPECT_EQ(turns[1].toolUses[0].name, QStringLiteral("ls"));
    EXPECT_EQ(turns[1].toolUses[0].result, QStringLiteral("  marker.txt (1 B)"));
    EXPECT_EQ(turns[2].content, QStringLiteral("Done."));

    const auto &requests = run.requests;
    ASSERT_EQ(requests.size(), 2);
    // Searched for in the raw body, because each format puts the system prompt in a different
    // field.
    EXPECT_TRUE(requests[0].body.contains("Be brief."));
    // The quotes are part of the search: without them the letters would also be found inside the
    // word "tools".
    EXPECT_TRUE(requests[0].body.contains("\"ls\""));
    EXPECT_TRUE(requests[1].body.contains("marker.txt (1 B)")) << requests[1].body.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, EndToEndTest, ::testing::Values(Anthropic, Completions, Responses, Gemini),
                         [](const auto &info) { return std::string(info.param.name); });

// An answer whose body breaks off before the format's end event (here at a
// garbled chunk size, which Qt takes for a clean end) fails the run as a
// cut-off answer that may be tried again; the cut answer is stored marked
// as failed and cut off, never as a whole turn.
class EndToEndCutAnswer : public ::testing::TestWithParam<WireCase>
{
};

TEST_P(EndToEndCutAnswer, FailsTheRunAndIsStoredAsCutOff)
{
    const WireCase &wire = GetParam();
    // Collects the answer without its end marks. Of six Anthropic events four stay, of three
    // Completions events one, of three Responses events two; the single Gemini event stays but
    // loses its finish reason.
    QList<QByteArray> cut;
    bool dropped = false;
    // Taken by value because `replace` below changes the array in place.
    for (QByteArray event : wire.textRound) {
        if (event.contains("message_delta") || event.contains("message_stop") || event.contains("response.completed")
            || event.contains("\"finish_reason\":\"stop\"") || event.contains("[DONE]")) {
            dropped = true;
            continue;
        }
        // Must be asked before the replacement, which leaves no trace of the finish reason.
        if (event.contains("\"finishReason\":\"STOP\","))
            dropped = true;
        cut.append(event.replace("\"finishReason\":\"STOP\",", ""));
    }
    // Guards the test itself: if no end mark matched, a complete answer would be replayed and the
    // case would prove nothing.
    ASSERT_TRUE(dropped);
    ReplayServer::Response answer = ReplayServer::Response::sse(cut);
    answer.ending = ReplayServer::Response::Ending::CorruptChunkSize;

    const Exchange run = runExchange(wire, answer);
    ASSERT_TRUE(run.failure) << "the cut answer ended the run as a whole one";
    EXPECT_EQ(run.failure->message,
              QStringLiteral("The answer was cut off before it ended: the stream ended without the provider's end of answer"));
    EXPECT_TRUE(run.failure->retryable);
    ASSERT_FALSE(run.events.empty());
    EXPECT_EQ(run.events.back().kind, SessionEvent::Kind::error);
    // The user's turn, the tool round, and the cut answer marked so.
    ASSERT_EQ(run.turns.size(), 3);
    // The finished tool round is stored as usual, although the answer after it failed.
    EXPECT_EQ(run.turns[1].toolUses.size(), 1);
    // Text that arrived before the cut is kept.
    EXPECT_EQ(run.turns[2].content, QStringLiteral("Done."));
    EXPECT_EQ(run.turns[2].error, run.failure->message);
    // Metadata values are strings, so the flag is the word "true" and not a boolean.
    EXPECT_EQ(run.turns[2].metadata.value(QStringLiteral("cutOff")), QStringLiteral("true"));
    EXPECT_EQ(run.turns[2].metadata.value(QStringLiteral("retryable")), QStringLiteral("true"));
}

INSTANTIATE_TEST_SUITE_P(Formats, EndToEndCutAnswer, ::testing::Values(Anthropic, Completions, Responses, Gemini),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

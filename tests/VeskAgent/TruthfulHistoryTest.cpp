// What the model is told of a conversation's past, against replay servers
// that check requests as the services do (a request that breaks a rule gets
// the service's own 400 answer, so the run fails):
//  - a call the user stopped while it ran, or while it waited for approval,
//    goes back as a tool result that says so, as an error where the format
//    has the mark;
//  - questions whose answers failed are not sent again unannounced;
//  - an answer that arrives after the stop is not kept.
//
// The recordings and the rules follow each provider's documented examples:
//  - Anthropic Messages, "Tool use" (docs.claude.com/en/docs/agents-and-tools/
//    tool-use): every tool_use answered by a tool_result in the next user
//    message, results first, "is_error" for a failed call; user and
//    assistant turns alternate.
//  - OpenAI Chat Completions, "Function calling": an assistant message with
//    "tool_calls" followed by one "role": "tool" message per call id.
//  - OpenAI Responses, "Function calling": every "function_call" item has a
//    "function_call_output" item with its "call_id".
//  - Gemini, "Function calling" (ai.google.dev/gemini-api/docs/function-
//    calling): roles "user" and "model", as many functionResponse parts as
//    the model's turn had functionCall parts; a failed call's details under
//    the response's "error" key.
#include "QtPrinters.h"
#include "ScriptedProvider.h"

#include "VeskAgent/AgentSession.h"
#include "VeskAgent/RouterClientFactory.h"
#include "VeskAgent/tools/BuiltInTools.h"
#include "VeskAI/ProviderRegistry.h"

#include "support/ReplayServer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace truthful_history {

using namespace vesk::agent;
using vesk::ai::APIFormat;
using vesk::test::ReplayServer;
using R = ReplayServer::Response;

// Frames one server-sent event. A null event name leaves out the "event:" line, as in the Chat
// Completions and Gemini recordings. The data has to be a single line, since a line break would
// end the field, and the blank line at the end is what completes the event.
QByteArray sse(const char *event, const QByteArray &data)
{
    QByteArray out;
    if (event)
        out += QByteArray("event: ") + event + '\n';
    return out + "data: " + data + "\n\n";
}

// The rule checks below return this when a request breaks a rule, and nullopt when it may be
// answered.
R badRequest(const QByteArray &body)
{
    return R::body(400, body);
}

const QByteArray kCommand = R"({"command":"sleep 60"})";

// ---- recordings -------------------------------------------------------------

QList<QByteArray> anthropicCall()
{
    // Text in block 0, then the call in block 1. The call starts with an empty input, and its
    // arguments follow as a piece of JSON text that has to be joined and parsed. The command
    // sleeps for a minute, so it is still running when a test stops it.
    return {sse("message_start", R"({"type":"message_start","message":{"id":"msg_01","type":"message","role":"assistant","content":[],"model":"claude-sonnet-4-6","stop_reason":null,"usage":{"input_tokens":10,"output_tokens":1}}})"),
            sse("content_block_start", R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"),
            sse("content_block_delta", R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Running it."}})"),
            sse("content_block_stop", R"({"type":"content_block_stop","index":0})"),
            sse("content_block_start", R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"toolu_01","name":"bash","input":{}}})"),
            sse("content_block_delta", R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"command\": \"sleep 60\"}"}})"),
            sse("content_block_stop", R"({"type":"content_block_stop","index":1})"),
            sse("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"tool_use","stop_sequence":null},"usage":{"output_tokens":40}})"),
            sse("message_stop", R"({"type":"message_stop"})")};
}

// The text is pasted into the JSON without escaping, here and in the other text recordings, so it
// must hold no quotes, backslashes or line breaks.
QList<QByteArray> anthropicText(const QByteArray &text)
{
    // The text delta is the third event, at index 2. The late answer test counts on that when it
    // inserts another delta at index 3 and releases three chunks.
    return {sse("message_start", R"({"type":"message_start","message":{"id":"msg_02","type":"message","role":"assistant","content":[],"model":"claude-sonnet-4-6","stop_reason":null,"usage":{"input_tokens":10,"output_tokens":1}}})"),
            sse("content_block_start", R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"),
            sse("content_block_delta", R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" + text + R"("}})"),
            sse("content_block_stop", R"({"type":"content_block_stop","index":0})"),
            sse("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"end_turn","stop_sequence":null},"usage":{"output_tokens":5}})"),
            sse("message_stop", R"({"type":"message_stop"})")};
}

QList<QByteArray> completionsCall()
{
    // The call comes in pieces: one chunk brings its id and name with empty arguments, the next
    // brings the arguments and is tied to the call by "index" 0 alone. The closing "[DONE]" is not
    // JSON.
    return {sse(nullptr, R"({"id":"chatcmpl-1","object":"chat.completion.chunk","created":1736000000,"model":"gpt-4.1","choices":[{"index":0,"delta":{"role":"assistant","content":"Running it."},"logprobs":null,"finish_reason":null}]})"),
            sse(nullptr, R"({"id":"chatcmpl-1","object":"chat.completion.chunk","created":1736000000,"model":"gpt-4.1","choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"id":"call_01","type":"function","function":{"name":"bash","arguments":""}}]},"logprobs":null,"finish_reason":null}]})"),
            sse(nullptr, R"({"id":"chatcmpl-1","object":"chat.completion.chunk","created":1736000000,"model":"gpt-4.1","choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"function":{"arguments":"{\"command\":\"sleep 60\"}"}}]},"logprobs":null,"finish_reason":null}]})"),
            sse(nullptr, R"({"id":"chatcmpl-1","object":"chat.completion.chunk","created":1736000000,"model":"gpt-4.1","choices":[{"index":0,"delta":{},"logprobs":null,"finish_reason":"tool_calls"}]})"),
            sse(nullptr, "[DONE]")};
}

QList<QByteArray> completionsText(const QByteArray &text)
{
    return {sse(nullptr, R"({"id":"chatcmpl-2","object":"chat.completion.chunk","created":1736000000,"model":"gpt-4.1","choices":[{"index":0,"delta":{"role":"assistant","content":")" + text + R"("},"logprobs":null,"finish_reason":null}]})"),
            sse(nullptr, R"({"id":"chatcmpl-2","object":"chat.completion.chunk","created":1736000000,"model":"gpt-4.1","choices":[{"index":0,"delta":{},"logprobs":null,"finish_reason":"stop"}]})"),
            sse(nullptr, "[DONE]")};
}

QList<QByteArray> responsesCall()
{
    // Two ids belong to the call. The arguments event refers to the item by "fc_01", while the
    // output sent back has to name "call_01", the id that the rules below look for.
    return {sse("response.created", R"({"type":"response.created","sequence_number":0,"response":{"id":"resp_1","status":"in_progress"}})"),
            sse("response.output_text.delta", R"({"type":"response.output_text.delta","sequence_number":1,"item_id":"msg_1","output_index":0,"content_index":0,"delta":"Running it."})"),
            sse("response.output_item.added", R"({"type":"response.output_item.added","sequence_number":2,"output_index":1,"item":{"id":"fc_01","type":"function_call","status":"in_progress","arguments":"","call_id":"call_01","name":"bash"}})"),
            sse("response.function_call_arguments.done", R"({"type":"response.function_call_arguments.done","sequence_number":3,"item_id":"fc_01","output_index":1,"arguments":"{\"command\":\"sleep 60\"}"})"),
            sse("response.completed", R"({"type":"response.completed","sequence_number":4,"response":{"id":"resp_1","status":"completed"}})")};
}

QList<QByteArray> responsesText(const QByteArray &text)
{
    // The text comes straight as a delta of item "msg_2", with no event before it that adds the
    // item.
    return {sse("response.created", R"({"type":"response.created","sequence_number":0,"response":{"id":"resp_2","status":"in_progress"}})"),
            sse("response.output_text.delta", R"({"type":"response.output_text.delta","sequence_number":1,"item_id":"msg_2","output_index":0,"content_index":0,"delta":")" + text + R"("})"),
            sse("response.completed", R"({"type":"response.completed","sequence_number":2,"response":{"id":"resp_2","status":"completed"}})")};
}

QList<QByteArray> geminiCall()
{
    // The arguments come whole, as an object, and the call has no id. The finish reason is "STOP"
    // here as well as in the plain text answer, so the functionCall part is the only sign of a
    // call.
    return {sse(nullptr, R"({"candidates":[{"content":{"parts":[{"text":"Running it."}],"role":"model"},"index":0}]})"),
            sse(nullptr, R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"bash","args":{"command":"sleep 60"}}}],"role":"model"},"finishReason":"STOP","index":0}],"modelVersion":"gemini-2.5-flash"})")};
}

QList<QByteArray> geminiText(const QByteArray &text)
{
    // The whole answer is one event, so cutting that event short leaves nothing usable of it.
    return {sse(nullptr, R"({"candidates":[{"content":{"parts":[{"text":")" + text + R"("}],"role":"model"},"finishReason":"STOP","index":0}],"modelVersion":"gemini-2.5-flash"})")};
}

// ---- the services' rules ----------------------------------------------------

std::optional<R> anthropicRules(const ReplayServer::Request &request)
{
    const QJsonArray messages = request.json().object().value("messages").toArray();
    // Starts as "user" and flips after each message, so a history that begins with the assistant
    // is refused as well as two turns of one role in a row.
    QString expected = QStringLiteral("user");
    for (int m = 0; m < messages.size(); ++m) {
        const QJsonObject message = messages.at(m).toObject();
        if (message.value("role").toString() != expected)
            return badRequest(R"({"type":"error","error":{"type":"invalid_request_error","message":"messages: roles must alternate between \"user\" and \"assistant\", but found multiple \")"
                              + message.value("role").toString().toUtf8() + R"(\" roles in a row"}})");
        expected = expected == QLatin1String("user") ? QStringLiteral("assistant") : QStringLiteral("user");
        // Message content that is a plain string reads as an empty array here, so such a message
        // has no calls to answer.
        QStringList calls;
        for (const QJsonValue &block : message.value("content").toArray())
            if (block.toObject().value("type").toString() == QLatin1String("tool_use"))
                calls << block.toObject().value("id").toString();
        if (calls.isEmpty())
            continue;
        // When the call is in the last message, the index past the end gives an undefined value
        // and thus an empty array, and the comparison below refuses the request.
        const QJsonArray next = messages.at(m + 1).toObject().value("content").toArray();
        // Matched by position: call i needs its result as block i of the next message. For message
        // 1 with "toolu_01", the first block of message 2 must be the tool_result for "toolu_01";
        // text placed before it breaks the rule.
        for (int i = 0; i < calls.size(); ++i) {
            const QJsonObject result = next.at(i).toObject();
            if (result.value("type").toString() != QLatin1String("tool_result")
                || result.value("tool_use_id").toString() != calls.at(i))
                return badRequest(R"({"type":"error","error":{"type":"invalid_request_error","message":"messages.)"
                                  + QByteArray::number(m + 1) + ": `tool_use` ids were found without `tool_result` blocks immediately after: "
                                  + calls.at(i).toUtf8() + R"(. Each `tool_use` block must have a corresponding `tool_result` block in the next message."}})");
        }
    }
    return std::nullopt;
}

std::optional<R> completionsRules(const ReplayServer::Request &request)
{
    const QJsonArray messages = request.json().object().value("messages").toArray();
    for (int m = 0; m < messages.size(); ++m) {
        const QJsonArray calls = messages.at(m).toObject().value("tool_calls").toArray();
        for (int i = 0; i < calls.size(); ++i) {
            // Answers are expected right behind the call message and in the order of the calls:
            // for two calls in message 2 they are messages 3 and 4. An index past the end gives an
            // empty object, which fails both comparisons.
            const QJsonObject answer = messages.at(m + 1 + i).toObject();
            const QString id = calls.at(i).toObject().value("id").toString();
            if (answer.value("role").toString() != QLatin1String("tool") || answer.value("tool_call_id").toString() != id)
                return badRequest(R"({"error":{"message":"An assistant message with 'tool_calls' must be followed by tool messages responding to each 'tool_call_id'. The following tool_call_ids did not have response messages: )"
                                  + id.toUtf8() + R"(","type":"invalid_request_error","param":"messages.[)" + QByteArray::number(m + 1)
                                  + R"(].role","code":null}})");
        }
    }
    return std::nullopt;
}

std::optional<R> responsesRules(const ReplayServer::Request &request)
{
    const QJsonArray input = request.json().object().value("input").toArray();
    // Collected in a pass of its own, so an output is accepted wherever it stands in the input;
    // what counts is that its call_id matches.
    QSet<QString> answered;
    for (const QJsonValue &item : input)
        if (item.toObject().value("type").toString() == QLatin1String("function_call_output"))
            answered << item.toObject().value("call_id").toString();
    // Outputs without a call are let through: only calls are checked for a partner.
    for (const QJsonValue &item : input) {
        const QJsonObject call = item.toObject();
        if (call.value("type").toString() == QLatin1String("function_call") && !answered.contains(call.value("call_id").toString()))
            return badRequest(R"({"error":{"message":"No tool output found for function call )"
                              + call.value("call_id").toString().toUtf8() + R"(.","type":"invalid_request_error","param":"input","code":null}})");
    }
    return std::nullopt;
}

std::optional<R> geminiRules(const ReplayServer::Request &request)
{
    const QJsonArray contents = request.json().object().value("contents").toArray();
    // Counts the parts that have the given key. A content without parts, or an empty object,
    // counts as 0.
    const auto count = [](const QJsonObject &content, const char *kind) {
        int n = 0;
        for (const QJsonValue &part : content.value("parts").toArray())
            n += part.toObject().contains(QLatin1String(kind)) ? 1 : 0;
        return n;
    };
    for (int c = 0; c < contents.size(); ++c) {
        const QJsonObject content = contents.at(c).toObject();
        const QString role = content.value("role").toString();
        if (role != QLatin1String("user") && role != QLatin1String("model"))
            return badRequest(R"({"error":{"code":400,"message":"Please use a valid role: user, model.","status":"INVALID_ARGUMENT"}})");
        // The calls carry no id to match, so the numbers are compared. A call in the last content
        // finds 0 responses after it, because the index past the end reads as an empty object, and
        // is refused.
        const int calls = count(content, "functionCall");
        if (calls > 0 && count(contents.at(c + 1).toObject(), "functionResponse") != calls)
            return badRequest(R"({"error":{"code":400,"message":"Please ensure that the number of function response parts is equal to the number of function call parts of the function call turn.","status":"INVALID_ARGUMENT"}})");
    }
    return std::nullopt;
}

// ---- what the next request says of the stopped call -------------------------

struct SentResult
{
    // What the model gets to read. A result that is not sent as a plain string reads as empty here
    // and fails the test's check of the wording.
    QString text;
    std::optional<bool> isError; // absent: the format has no such mark
};

// Returns the first tool_result found. A missing "is_error" reads as false and not as absent, so a
// result sent without the mark fails the test instead of passing as a format that has none.
std::optional<SentResult> anthropicResult(const QJsonObject &body)
{
    for (const QJsonValue &message : body.value("messages").toArray())
        for (const QJsonValue &block : message.toObject().value("content").toArray())
            if (block.toObject().value("type").toString() == QLatin1String("tool_result"))
                return SentResult{block.toObject().value("content").toString(), block.toObject().value("is_error").toBool()};
    return std::nullopt;
}

// The mark stays absent, because a "tool" message has no field for it; the test then checks the
// text alone.
std::optional<SentResult> completionsResult(const QJsonObject &body)
{
    for (const QJsonValue &message : body.value("messages").toArray())
        if (message.toObject().value("role").toString() == QLatin1String("tool"))
            return SentResult{message.toObject().value("content").toString(), std::nullopt};
    return std::nullopt;
}

// As with Chat Completions, the outcome can be told from the text only, so the mark stays absent.
std::optional<SentResult> responsesResult(const QJsonObject &body)
{
    for (const QJsonValue &item : body.value("input").toArray())
        if (item.toObject().value("type").toString() == QLatin1String("function_call_output"))
            return SentResult{item.toObject().value("output").toString(), std::nullopt};
    return std::nullopt;
}

// The mark is read from the key that holds the text: "error" gives true, "content" gives false.
// Parts with neither, such as plain text, are passed over.
std::optional<SentResult> geminiResult(const QJsonObject &body)
{
    for (const QJsonValue &content : body.value("contents").toArray())
        for (const QJsonValue &part : content.toObject().value("parts").toArray()) {
            const QJsonObject response = part.toObject().value("functionResponse").toObject().value("response").toObject();
            if (response.contains(QLatin1String("error")))
                return SentResult{response.value("error").toString(), true};
            if (response.contains(QLatin1String("content")))
                return SentResult{response.value("content").toString(), false};
        }
    return std::nullopt;
}

// The user messages of a request, as the service counts them.
int userMessages(APIFormat format, const QJsonObject &body)
{
    int n = 0;
    // Each format keeps its conversation under another key: "contents", "input" or "messages".
    const QJsonArray list = format == APIFormat::GoogleGenerativeAI ? body.value("contents").toArray()
                            : format == APIFormat::OpenAIResponses  ? body.value("input").toArray()
                                                                    : body.value("messages").toArray();
    // Entries without a role, such as a function_call item, are not counted. Tool results can
    // travel in a message with the role "user" and would be counted, so the number equals the
    // questions asked only in a conversation without calls.
    for (const QJsonValue &m : list)
        n += m.toObject().value("role").toString() == QLatin1String("user") ? 1 : 0;
    return n;
}

// Bundles what differs between the formats, so that one test body serves them all: recordings to
// answer with, the rules to check requests by and the way to read a result back out of a request.
struct ProviderCase
{
    // Used in the names of the generated tests, so letters and digits only.
    const char *name;
    APIFormat format;
    QString model;
    QList<QByteArray> (*call)();
    QList<QByteArray> (*text)(const QByteArray &);
    ReplayServer::Gate rules;
    std::optional<SentResult> (*sentResult)(const QJsonObject &);
};

// Found by GoogleTest through the argument's namespace. Without it a failing test would show the
// parameter as raw bytes.
void PrintTo(const ProviderCase &c, std::ostream *os) { *os << c.name; }

// Anthropic has to stay first: the late answer test takes kProviders[0] and adds an event in
// Anthropic's format to its recording.
const ProviderCase kProviders[] = {
    {"Anthropic", APIFormat::AnthropicMessages, QStringLiteral("claude-sonnet-4-6"), anthropicCall, anthropicText,
     anthropicRules, anthropicResult},
    {"OpenAIChatCompletions", APIFormat::OpenAICompletions, QStringLiteral("gpt-4.1"), completionsCall,
     completionsText, completionsRules, completionsResult},
    {"OpenAIResponses", APIFormat::OpenAIResponses, QStringLiteral("gpt-5.4"), responsesCall, responsesText,
     responsesRules, responsesResult},
    {"Gemini", APIFormat::GoogleGenerativeAI, QStringLiteral("gemini-2.5-flash"), geminiCall, geminiText, geminiRules,
     geminiResult},
};

// One conversation against one replay server: a provider entry pointing at the server, the session
// that stores chats in a temporary folder, and a request builder. All runs share the session id,
// so each adds to the same stored history. The server is passed in and has to be set up by the
// test, with its rules and answers, before a run.
class Fixture
{
public:
    Fixture(const ProviderCase &c, ReplayServer &server)
    {
        provider.id = QStringLiteral("replay");
        provider.displayName = QStringLiteral("Replay");
        provider.apiFormat = c.format;
        provider.baseURL = server.url(c.format == APIFormat::AnthropicMessages   ? QStringLiteral("/v1/messages")
                                      : c.format == APIFormat::OpenAICompletions ? QStringLiteral("/v1/chat/completions")
                                                                                 : QStringLiteral("/v1beta/models/"));
        vesk::ai::ModelInfo model;
        model.id = c.model;
        model.providerId = provider.id;
        model.contextWindow = 200000;
        model.maxTokens = 8000;
        provider.models = {model};
        provider.defaultModelId = model.id;
        // Registered once its address and model are filled in, and before the client factory is
        // made.
        registry.registerProvider(provider);
        vesk::ai::ClientOptions options;
        options.idleTimeout = std::chrono::milliseconds(5000);
        // The registry is handed over by address, twice, so it has to live as long as the factory.
        // The key is a fixed word for every provider, so no real credential is needed.
        factory = std::make_shared<RouterClientFactory>(vesk::ai::ProviderRouter(options, &registry),
                                                        [](const QString &) { return QStringLiteral("key"); }, &registry);
        work = dir.path() + QStringLiteral("/work");
        // Made up front, as the tools get this folder as their working folder in request().
        QDir().mkpath(work);
        session = std::make_unique<AgentSession>(dir.path() + QStringLiteral("/chats"), factory);
        config = vesk::ai::ProviderConfig{provider.id, c.model, {}, {}};
    }

    // Leaves the history and the approval callback unset. runAfterRestart fills in the first, and
    // the stopped call test the second where it needs one.
    SessionRunRequest request(const QString &message)
    {
        SessionRunRequest r;
        r.message = message;
        r.sessionId = sessionId;
        r.config = config;
        r.systemPrompt = QStringLiteral("Be brief.");
        // The recorded calls name "bash", so this is the one tool offered.
        r.tools = AgentToolList{std::make_shared<BashTool>()};
        r.context = ToolExecutionContext::local(work, {work});
        return r;
    }

    // A run to its end, after a restart: its history is what the file holds.
    std::optional<RunFailure> runAfterRestart(const QString &message)
    {
        SessionRunRequest r = request(message);
        // The history comes from the stored file and not from anything an earlier run left in
        // memory. That way a test sees what was really saved, as a restarted program would.
        r.history = session->loadTurns(sessionId);
        auto stream = session->run(r);
        (void)QCoro::waitFor(stream.collect());
        // Read after collect() has run the stream to its end. An empty value means that the run
        // succeeded.
        return stream.failure();
    }

    // Declared first and so destroyed last: the folder is removed after the session that keeps its
    // chats there is gone.
    QTemporaryDir dir;
    QString work;
    // Declared before the factory and the session, which are therefore destroyed before the
    // registry that the factory points to.
    vesk::ai::ProviderRegistry registry;
    vesk::ai::ProviderInfo provider;
    std::shared_ptr<RouterClientFactory> factory;
    std::unique_ptr<AgentSession> session;
    vesk::ai::ProviderConfig config;
    QUuid sessionId = QUuid::createUuid();
};

// ---- stopped calls ----------------------------------------------------------

enum class StopAt { running, awaitingApproval };

// One provider paired with one moment of the stop; stopCases() makes all the pairs.
struct StopCase
{
    ProviderCase provider;
    StopAt where;
};

void PrintTo(const StopCase &c, std::ostream *os)
{
    *os << c.provider.name << (c.where == StopAt::running ? " while it ran" : " while it awaited approval");
}

class StoppedCall : public ::testing::TestWithParam<StopCase>
{
};

// Stopped while the command ran, or while its approval was asked: the
// stored answer keeps the call without a result, and the next request (after
// a restart) tells the model the user stopped it, marked as an error where
// the format can, in a request the service accepts.
TEST_P(StoppedCall, TheNextRequestSaysTheUserStoppedIt)
{
    const StopCase &c = GetParam();
    ReplayServer server;
    // Set before the first run, so both requests are checked, the one that starts the call and the
    // one that reports it.
    server.setGate(c.provider.rules);
    // Answers are queued in the order of the runs: the call for the first, the plain text for the
    // one after the restart.
    server.enqueue(R::sse(c.provider.call()));
    server.enqueue(R::sse(c.provider.text("It was stopped.")));
    Fixture fixture(c.provider, server);

    // Declared before the stream, because the approval callback holds a reference to it and must
    // not outlive it.
    vesk::agent::test::Gate decision;
    SessionRunRequest first = fixture.request(QStringLiteral("Run the long job."));
    if (c.where == StopAt::awaitingApproval)
        first.confirmToolUse = [&decision](vesk::ai::ToolCall, ToolCategory) -> QCoro::Task<bool> {
            // Holds the run at the question until the gate opens, which happens after the stop.
            // The user's decision thus comes too late to matter, and the false below would not
            // start the command even then.
            co_await qCoro(&decision, &vesk::agent::test::Gate::opened);
            co_return false;
        };
    auto stream = fixture.session->run(first);
    // The event that shows the run has reached the wanted moment: a started tool for a running
    // command, a pending one for an open question.
    const SessionEvent::Kind awaited =
        c.where == StopAt::running ? SessionEvent::Kind::toolUseStarted : SessionEvent::Kind::toolUsePending;
    // Events before the awaited one, such as the text "Running it.", are skipped. If the stream
    // ends first, the test fails here instead of waiting on.
    while (true) {
        auto next = QCoro::waitFor(stream.next());
        ASSERT_TRUE(next) << "the run ended before the call";
        if (next->kind == awaited)
            break;
    }
    // Cancelled before the gate opens. The other way round, the refusal could reach the run first
    // and be stored as the call's result, and the test would no longer be about a stop.
    stream.cancel();
    decision.open(); // the bar goes away with the stop

    const QList<Turn> stored = fixture.session->loadTurns(fixture.sessionId);
    // The question and the answer that was cut off. The answer is kept although its run never
    // finished.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].metadata.value(QStringLiteral("stopped")), QStringLiteral("true"));
    ASSERT_EQ(stored[1].toolUses.size(), 1);
    // The file must not hold an invented result. The wording about the stop is made when the next
    // request is built, which is checked further down.
    EXPECT_FALSE(stored[1].toolUses[0].result);
    EXPECT_TRUE(stored[1].toolUses[0].isCutShort());

    const std::optional<RunFailure> failure = fixture.runAfterRestart(QStringLiteral("What happened?"));
    ASSERT_FALSE(failure) << failure->message.toStdString();
    // One request for each run: the stopped run must not have gone back to the service with a
    // result of its own.
    ASSERT_EQ(server.requestCount(), 2);
    // Index 1 is the request after the restart. The first one was sent before there was a call to
    // report.
    const std::optional<SentResult> sent = c.provider.sentResult(server.requests().at(1).json().object());
    ASSERT_TRUE(sent) << "the stopped call went back without a result";
    EXPECT_TRUE(sent->text.contains(QStringLiteral("The user stopped"))) << sent->text.toStdString();
    EXPECT_FALSE(sent->text.isEmpty());
    // Absent for the two OpenAI formats, which leaves only the text to check. Where the format has
    // a mark, it must be true.
    if (sent->isError)
        EXPECT_TRUE(*sent->isError) << "not marked as an error";
    // The second run adds a question and an answer to the two stored turns, so the new answer is
    // at index 3.
    const QList<Turn> after = fixture.session->loadTurns(fixture.sessionId);
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after[3].content, QStringLiteral("It was stopped."));
}

std::vector<StopCase> stopCases()
{
    // Four providers with two moments each give eight cases.
    std::vector<StopCase> out;
    for (const ProviderCase &p : kProviders)
        for (StopAt where : {StopAt::running, StopAt::awaitingApproval})
            out.push_back({p, where});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Providers, StoppedCall, ::testing::ValuesIn(stopCases()), [](const auto &info) {
    // Test names allow no spaces, so these read "GeminiWhileItRan" where PrintTo writes "Gemini
    // while it ran".
    return std::string(info.param.provider.name)
        + (info.param.where == StopAt::running ? "WhileItRan" : "WhileItAwaitedApproval");
});

// ---- failed exchanges -------------------------------------------------------

class FailedExchanges : public ::testing::TestWithParam<ProviderCase>
{
};

// Seven answers fail (refusals, server errors, a stream cut short); the
// eighth message goes alone: no question of a failed exchange comes along
// unannounced, and the service's rules on order hold.
TEST_P(FailedExchanges, SevenFailuresThenAMessageSendsOnlyThatMessage)
{
    const ProviderCase &c = GetParam();
    ReplayServer server;
    server.setGate(c.rules);
    // The last entry sends the first 20 bytes of a good answer with status 200 and then breaks
    // off. For Chat Completions that is "data: {\"id\":\"chatcmp", so the failure shows only while
    // the body is read and not in the status.
    const QList<R> failures{R::body(429, R"({"error":{"message":"Rate limited"}})"),
                            R::body(500, R"({"error":{"message":"Internal"}})"),
                            R::body(529, R"({"error":{"message":"Overloaded"}})"),
                            R::body(503, R"({"error":{"message":"Unavailable"}})"),
                            R::body(400, R"({"error":{"message":"Bad"}})"),
                            R::body(502, "<html><body>Bad gateway</body></html>", "text/html"),
                            // cut inside its first event
                            R::brokenAfter(200, c.text("Half").value(0).left(20), R::Ending::CutMidBody,
                                           "text/event-stream")};
    Fixture fixture(c, server);
    for (const R &failure : failures) {
        // Queued one at a time, just before its run, so each question meets the failure meant for
        // it.
        server.enqueue(failure);
        // The count of requests so far numbers the questions, from "Question 1" to "Question 7".
        // Each run loads the stored history first, so earlier failed questions have every chance
        // to be sent along.
        ASSERT_TRUE(fixture.runAfterRestart(QStringLiteral("Question %1").arg(server.requestCount() + 1)))
            << "the failing answer did not fail";
    }
    server.enqueue(R::sse(c.text("Answered.")));
    const std::optional<RunFailure> failure = fixture.runAfterRestart(QStringLiteral("Eighth question"));
    ASSERT_FALSE(failure) << failure->message.toStdString();
    // Seven failures and one success, one request each. A request repeated after a failure would
    // raise the count.
    ASSERT_EQ(server.requestCount(), 8);
    const QJsonObject last = server.requests().at(7).json().object();
    // A leftover question would make this 2 or more. For Anthropic the rules would have refused
    // the request already, for two user turns in a row.
    EXPECT_EQ(userMessages(c.format, last), 1) << QJsonDocument(last).toJson().toStdString();
    // The search is case-sensitive and includes the space, so it finds "Question 3" but not the
    // "Eighth question" that belongs here.
    EXPECT_FALSE(QJsonDocument(last).toJson().contains("Question ")) << "a failed question was sent again";
}

INSTANTIATE_TEST_SUITE_P(Providers, FailedExchanges, ::testing::ValuesIn(kProviders),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- a late answer ----------------------------------------------------------

// The service goes on answering after the stop: nothing of it is kept or
// shown, and the next request carries what the user saw when stopping.
TEST(LateAnswer, AnAnswerAfterTheStopIsNotKept)
{
    // One format is enough here, and it has to be this one, as the event added below is in
    // Anthropic's form.
    const ProviderCase &c = kProviders[0];
    ReplayServer server;
    server.setGate(c.rules);
    R stepwise = R::sse(c.text("Seen"));
    // Goes in behind message_start, content_block_start and the "Seen" delta, at indexes 0 to 2.
    // The late words are thus a valid part of the same text block, and the stop is the only reason
    // to drop them.
    stepwise.chunks.insert(3, sse("content_block_delta",
                                  R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":" late words"}})"));
    // Chunks are held back until the test releases them, which lets it place the stop exactly
    // between two deltas.
    stepwise.stepwise = true;
    server.enqueue(stepwise);
    server.enqueue(R::sse(c.text("Fresh.")));
    Fixture fixture(c, server);
    server.release(3); // start, block start, "Seen"

    auto stream = fixture.session->run(fixture.request(QStringLiteral("Tell me")));
    // Waits until "Seen" has come out as an event, so the stop falls after text the user could
    // already see.
    while (true) {
        auto next = QCoro::waitFor(stream.next());
        ASSERT_TRUE(next);
        if (next->kind == SessionEvent::Kind::delta)
            break;
    }
    stream.cancel();
    // More than the four chunks that are left, so the late delta and the end of the message are
    // let go after the stop.
    server.release(10);
    server.releaseAll();
    EXPECT_FALSE(QCoro::waitFor(stream.next())) << "an event came after the stop";
    // The late bytes have gone out and the stopped request is closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 5000));

    // Read after the connections have closed, so late bytes that could still change the stored
    // answer have had their time to do so.
    const QList<Turn> stored = fixture.session->loadTurns(fixture.sessionId);
    ASSERT_EQ(stored.size(), 2);
    // Compared as a whole: "Seen late words" would fail, and so would an answer that was dropped
    // entirely.
    EXPECT_EQ(stored[1].content, QStringLiteral("Seen"));
    EXPECT_EQ(stored[1].metadata.value(QStringLiteral("stopped")), QStringLiteral("true"));

    ASSERT_FALSE(fixture.runAfterRestart(QStringLiteral("Go on")));
    ASSERT_EQ(server.requestCount(), 2);
    // The raw body is searched, so the late words are found wherever in the request they might
    // turn up.
    const QByteArray second = server.requests().at(1).body;
    EXPECT_TRUE(second.contains("Seen"));
    EXPECT_FALSE(second.contains("late words"));
}

} // namespace truthful_history

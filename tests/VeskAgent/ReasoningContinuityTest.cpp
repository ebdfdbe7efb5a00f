// The signed reasoning of a tool loop, against replay servers that check it
// as the services do: a request whose tool calls come back without the
// reasoning that produced them gets the service's own 400 answer.
//
// The recordings follow each provider's documented examples:
//  - Anthropic, "Building with extended thinking" (docs.claude.com/en/docs/
//    build-with-claude/extended-thinking), sections "Extended thinking with
//    tool use" and "Preserving thinking blocks", and the streaming example
//    with "signature_delta"; the 400 text is the service's own.
//  - Google, "Thought Signatures" (ai.google.dev/gemini-api/docs/
//    thought-signatures): the signature on the first functionCall part of
//    each step, and the INVALID_ARGUMENT answer to a missing one.
//  - OpenAI, "Reasoning models", section "Encrypted reasoning items"
//    (platform.openai.com/docs/guides/reasoning) with store false and
//    include ["reasoning.encrypted_content"], and the invalid_request_error
//    for a function_call sent without its reasoning item.
#include "QtPrinters.h"
#include "VeskAgent/AgentSession.h"
#include "VeskAgent/RouterClientFactory.h"
#include "VeskAgent/SessionStore.h"
#include "VeskAgent/tools/BuiltInTools.h"
#include "VeskAI/ProviderRegistry.h"

#include "support/ReplayServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace reasoning_continuity {

using namespace vesk::agent;
using vesk::ai::APIFormat;
using vesk::test::ReplayServer;

QByteArray sse(const char *event, const QByteArray &data)
{
    QByteArray out;
    if (event)
        out += QByteArray("event: ") + event + '\n';
    return out + "data: " + data + "\n\n";
}

QJsonObject object(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

ReplayServer::Response badRequest(const QByteArray &body)
{
    return ReplayServer::Response::body(400, body);
}

// ---- Anthropic --------------------------------------------------------------

const QByteArray kThinkingA = R"({"type":"thinking","thinking":"The user wants the folder listed; I'll call ls.","signature":"EqQBCgIYAhIM1gbcDa9GJwZA2b3hGgxBdjrkzLoky3dl1pkiMOYds"})";
const QByteArray kRedactedB = R"({"type":"redacted_thinking","data":"EmwKAhgBEgy3va3pzix/LafPsn4aDFIT2Xlxh0L5L8rLVyIwxtE3rAFBa8cr3qpPkNRj2YfWXGmKDxH4mPnZ5sQ7vB5URj"})";
const QByteArray kThinkingC = R"({"type":"thinking","thinking":"ls shows marker.txt; read it next.","signature":"ErUBCkYIBxgCIkB0UjV1dHJ5ZmFrZXNpZ25hdHVyZQ=="})";

QList<QByteArray> anthropicRound(int n, const QList<QByteArray> &reasoning, const QByteArray &toolName,
                                 const QByteArray &input)
{
    QList<QByteArray> out{sse("message_start", R"({"type":"message_start","message":{"id":"msg_)" + QByteArray::number(n)
                                                   + R"(","type":"message","role":"assistant","content":[],"model":"claude-sonnet-4-6","stop_reason":null,"usage":{"input_tokens":10,"output_tokens":1}}})")};
    int index = 0;
    for (const QByteArray &block : reasoning) {
        const QJsonObject b = object(block);
        const QByteArray i = QByteArray::number(index++);
        if (b.value("type").toString() == QLatin1String("thinking")) {
            const QByteArray thinking = QJsonDocument(QJsonArray{b.value("thinking")}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
            const QByteArray signature = QJsonDocument(QJsonArray{b.value("signature")}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
            out << sse("content_block_start", R"({"type":"content_block_start","index":)" + i + R"(,"content_block":{"type":"thinking","thinking":""}})")
                << sse("content_block_delta", R"({"type":"content_block_delta","index":)" + i + R"(,"delta":{"type":"thinking_delta","thinking":)" + thinking + "}}")
                << sse("content_block_delta", R"({"type":"content_block_delta","index":)" + i + R"(,"delta":{"type":"signature_delta","signature":)" + signature + "}}")
                << sse("content_block_stop", R"({"type":"content_block_stop","index":)" + i + "}");
        } else {
            out << sse("content_block_start", R"({"type":"content_block_start","index":)" + i + R"(,"content_block":)" + block + "}")
                << sse("content_block_stop", R"({"type":"content_block_stop","index":)" + i + "}");
        }
    }
    const QByteArray i = QByteArray::number(index);
    if (toolName.isEmpty()) {
        out << sse("content_block_start", R"({"type":"content_block_start","index":)" + i + R"(,"content_block":{"type":"text","text":""}})")
            << sse("content_block_delta", R"({"type":"content_block_delta","index":)" + i + R"(,"delta":{"type":"text_delta","text":"The folder holds marker.txt, which says x."}})")
            << sse("content_block_stop", R"({"type":"content_block_stop","index":)" + i + "}")
            << sse("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"end_turn","stop_sequence":null},"usage":{"output_tokens":12}})");
    } else {
        const QByteArray escaped = QJsonDocument(QJsonArray{QString::fromUtf8(input)}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        out << sse("content_block_start", R"({"type":"content_block_start","index":)" + i + R"(,"content_block":{"type":"tool_use","id":"toolu_0)"
                                              + QByteArray::number(n) + R"(","name":")" + toolName + R"(","input":{}}})")
            << sse("content_block_delta", R"({"type":"content_block_delta","index":)" + i + R"(,"delta":{"type":"input_json_delta","partial_json":)" + escaped + "}}")
            << sse("content_block_stop", R"({"type":"content_block_stop","index":)" + i + "}")
            << sse("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"tool_use","stop_sequence":null},"usage":{"output_tokens":40}})");
    }
    out << sse("message_stop", R"({"type":"message_stop"})");
    return out;
}

// The service's check: every assistant message that calls a tool starts
// with the thinking blocks it was given, unchanged.
std::optional<ReplayServer::Response> anthropicGate(const ReplayServer::Request &request)
{
    const QJsonArray messages = request.json().object().value("messages").toArray();
    const QList<QList<QByteArray>> issued{{kThinkingA}, {kRedactedB, kThinkingC}};
    int call = 0;
    for (int m = 0; m < messages.size(); ++m) {
        const QJsonObject message = messages.at(m).toObject();
        const QJsonArray content = message.value("content").toArray();
        const bool callsTool = std::any_of(content.begin(), content.end(), [](const QJsonValue &b) {
            return b.toObject().value("type").toString() == QLatin1String("tool_use");
        });
        if (message.value("role").toString() != QLatin1String("assistant") || !callsTool)
            continue;
        const QList<QByteArray> expected = issued.value(call++);
        bool whole = content.size() > expected.size();
        for (int b = 0; whole && b < expected.size(); ++b)
            whole = content.at(b).toObject() == object(expected.at(b));
        if (!whole) {
            const QString found = content.isEmpty() ? QStringLiteral("text") : content.at(0).toObject().value("type").toString();
            return badRequest(
                R"({"type":"error","error":{"type":"invalid_request_error","message":"messages.)" + QByteArray::number(m)
                + ".content.0.type: Expected `thinking` or `redacted_thinking`, but found `" + found.toUtf8()
                + R"(`. When `thinking` is enabled, a final `assistant` message must start with a thinking block (preceeding the lastmost set of `tool_use` and `tool_result` blocks). We recommend you include thinking blocks from previous turns. To avoid this requirement, disable `thinking`. Please consult our documentation at https://docs.claude.com/en/docs/build-with-claude/extended-thinking"},"request_id":"req_011CVi8DfYDjPviGAkNn5rrf"})");
        }
    }
    return std::nullopt;
}

// ---- Gemini -----------------------------------------------------------------

const QByteArray kSignatureA = "CiQBcsjafH0KOl3mbY1Xy2Nt3Rz9vtOyr1Gq8n2oTQwAEmw7mVsKXQFyyNp8";
const QByteArray kSignatureB = "CikBcsjafIh9vDXwR3ZpnBs3KTa0oJ5nV6WQvO6aLzHQwmW0y0hP8Dh1Yg==";

QList<QByteArray> geminiRound(int n)
{
    if (n == 1)
        return {sse(nullptr, R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"ls","args":{"path":"."}},"thoughtSignature":")"
                                 + kSignatureA + R"("}],"role":"model"},"finishReason":"STOP","index":0}],"modelVersion":"gemini-3-pro-preview"})")};
    if (n == 2)
        return {sse(nullptr, R"({"candidates":[{"content":{"parts":[{"text":"Reading the file."}],"role":"model"},"index":0}]})"),
                sse(nullptr, R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"read","args":{"path":"marker.txt"}},"thoughtSignature":")"
                                 + kSignatureB + R"("}],"role":"model"},"finishReason":"STOP","index":0}]})")};
    return {sse(nullptr, R"({"candidates":[{"content":{"parts":[{"text":"The folder holds marker.txt, which says x."}],"role":"model"},"index":0}]})"),
            sse(nullptr, R"({"candidates":[{"content":{"parts":[{"text":"","thoughtSignature":"CioBcsjafPf0YrT3"}],"role":"model"},"finishReason":"STOP","index":0}]})")};
}

std::optional<ReplayServer::Response> geminiGate(const ReplayServer::Request &request)
{
    const QJsonArray contents = request.json().object().value("contents").toArray();
    const QList<QByteArray> issued{kSignatureA, kSignatureB};
    int step = 0;
    for (int c = 0; c < contents.size(); ++c) {
        const QJsonObject content = contents.at(c).toObject();
        if (content.value("role").toString() != QLatin1String("model"))
            continue;
        const QJsonArray parts = content.value("parts").toArray();
        for (int p = 0; p < parts.size(); ++p) {
            const QJsonObject part = parts.at(p).toObject();
            if (!part.contains("functionCall"))
                continue;
            if (part.value("thoughtSignature").toString().toUtf8() != issued.value(step))
                return badRequest(
                    R"([{"error":{"code":400,"message":"Function call is missing a thought_signature in functionCall parts. This is required for tools to work correctly, and missing thought_signature may lead to degraded model performance. Additional data, function call `default_api:)"
                    + part.value("functionCall").toObject().value("name").toString().toUtf8() + "` , position " + QByteArray::number(c + 1)
                    + R"(. Please refer to https://ai.google.dev/gemini-api/docs/thought-signatures for more details.","status":"INVALID_ARGUMENT"}}])");
            ++step;
            break; // only the first call of a step carries one
        }
    }
    return std::nullopt;
}

// ---- OpenAI Responses -------------------------------------------------------

QByteArray reasoningItem(int n)
{
    return R"({"id":"rs_0)" + QByteArray::number(n) + R"(","type":"reasoning","summary":[{"type":"summary_text","text":"**Listing the folder**"}],"encrypted_content":"gAAAAABpF)"
        + QByteArray::number(n) + R"(zbM_w3xQn4dX0r7oHcT8uAq2RrEYb1uKJpA6mFh5wLz9=="})";
}

QList<QByteArray> responsesRound(int n, const QByteArray &tool, const QByteArray &arguments)
{
    const QByteArray num = QByteArray::number(n);
    QList<QByteArray> out{
        sse("response.created", R"({"type":"response.created","sequence_number":0,"response":{"id":"resp_)" + num + R"(","status":"in_progress"}})"),
        sse("response.output_item.added", R"({"type":"response.output_item.added","sequence_number":1,"output_index":0,"item":{"id":"rs_0)" + num + R"(","type":"reasoning","summary":[]}})"),
        sse("response.reasoning_summary_text.delta", R"({"type":"response.reasoning_summary_text.delta","sequence_number":2,"item_id":"rs_0)" + num + R"(","output_index":0,"summary_index":0,"delta":"**Listing the folder**"})"),
        sse("response.output_item.done", R"({"type":"response.output_item.done","sequence_number":3,"output_index":0,"item":)" + reasoningItem(n) + "}")};
    if (tool.isEmpty()) {
        out << sse("response.output_text.delta", R"({"type":"response.output_text.delta","sequence_number":4,"item_id":"msg_1","output_index":1,"content_index":0,"delta":"The folder holds marker.txt, which says x."})");
    } else {
        const QByteArray escaped = QJsonDocument(QJsonArray{QString::fromUtf8(arguments)}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        out << sse("response.output_item.added", R"({"type":"response.output_item.added","sequence_number":4,"output_index":1,"item":{"id":"fc_0)" + num
                                                     + R"(","type":"function_call","status":"in_progress","arguments":"","call_id":"call_0)" + num + R"(","name":")" + tool + R"("}})")
            << sse("response.function_call_arguments.done", R"({"type":"response.function_call_arguments.done","sequence_number":5,"item_id":"fc_0)" + num
                                                                + R"(","output_index":1,"arguments":)" + escaped + "}");
    }
    out << sse("response.completed", R"({"type":"response.completed","sequence_number":9,"response":{"id":"resp_)" + num + R"(","status":"completed"}})");
    return out;
}

std::optional<ReplayServer::Response> responsesGate(const ReplayServer::Request &request)
{
    const QJsonObject body = request.json().object();
    if (body.value("store").toBool(true) || !body.value("include").toArray().contains(QStringLiteral("reasoning.encrypted_content")))
        return badRequest(R"({"error":{"message":"Encrypted content is not supported with this model.","type":"invalid_request_error","param":"include","code":null}})");
    const QJsonArray input = body.value("input").toArray();
    int n = 0;
    for (int i = 0; i < input.size(); ++i) {
        const QJsonObject item = input.at(i).toObject();
        if (item.value("type").toString() != QLatin1String("function_call"))
            continue;
        ++n;
        if (i == 0 || input.at(i - 1).toObject() != object(reasoningItem(n)))
            return badRequest("{\"error\":{\"message\":\"Item 'fc_0" + QByteArray::number(n)
                              + "' of type 'function_call' was provided without its required 'reasoning' item: 'rs_0"
                              + QByteArray::number(n) + "'.\",\"type\":\"invalid_request_error\",\"param\":\"input\",\"code\":null}}");
    }
    return std::nullopt;
}

// ---- the exchange -----------------------------------------------------------

struct ProviderCase
{
    const char *name;
    APIFormat format;
    QString model;
    QList<QList<QByteArray>> rounds; // ls, read, then the answer
    ReplayServer::Gate gate;
    const char *missingReasoningMessage; // the start of the service's own text
};

ProviderCase anthropicCase()
{
    return {"Anthropic",
            APIFormat::AnthropicMessages,
            QStringLiteral("claude-sonnet-4-6"),
            {anthropicRound(1, {kThinkingA}, "ls", R"({"path": "."})"),
             anthropicRound(2, {kRedactedB, kThinkingC}, "read", R"({"path": "marker.txt"})"), anthropicRound(3, {}, {}, {})},
            anthropicGate,
            "API error 400: messages.1.content.0.type: Expected `thinking` or `redacted_thinking`, but found `tool_use`."};
}

ProviderCase geminiCase()
{
    return {"Gemini",
            APIFormat::GoogleGenerativeAI,
            QStringLiteral("gemini-3-pro-preview"),
            {geminiRound(1), geminiRound(2), geminiRound(3)},
            geminiGate,
            "API error 400: Function call is missing a thought_signature in functionCall parts."};
}

ProviderCase responsesCase()
{
    return {"OpenAIResponses",
            APIFormat::OpenAIResponses,
            QStringLiteral("gpt-5.4"),
            {responsesRound(1, "ls", R"({"path":"."})"), responsesRound(2, "read", R"({"path":"marker.txt"})"),
             responsesRound(3, {}, {})},
            responsesGate,
            "API error 400: Item 'fc_01' of type 'function_call' was provided without its required 'reasoning' item: 'rs_01'."};
}

struct Outcome
{
    std::optional<RunFailure> failure;
    QList<Turn> turns;
    QList<ReplayServer::Request> requests;
};

class Fixture
{
public:
    explicit Fixture(const ProviderCase &c, ReplayServer &server)
    {
        provider.id = QStringLiteral("replay");
        provider.displayName = QStringLiteral("Replay");
        provider.apiFormat = c.format;
        provider.baseURL = server.url(c.format == APIFormat::AnthropicMessages ? QStringLiteral("/v1/messages")
                                                                                : QStringLiteral("/v1beta/models/"));
        vesk::ai::ModelInfo model;
        model.id = c.model;
        model.providerId = provider.id;
        model.contextWindow = 200000;
        model.maxTokens = 64000;
        model.reasoning = true;
        provider.models = {model};
        provider.defaultModelId = model.id;
        registry.registerProvider(provider);

        vesk::ai::ClientOptions options;
        options.idleTimeout = std::chrono::milliseconds(5000);
        factory = std::make_shared<RouterClientFactory>(vesk::ai::ProviderRouter(options, &registry),
                                                        [](const QString &) { return QStringLiteral("key"); }, &registry);
        work = dir.path() + QStringLiteral("/work");
        QDir().mkpath(work);
        QFile marker(work + QStringLiteral("/marker.txt"));
        EXPECT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("x\n");
        marker.close();
        session = std::make_unique<AgentSession>(dir.path() + QStringLiteral("/chats"), factory);
        config = vesk::ai::ProviderConfig{provider.id, c.model, 8000, QStringLiteral("high")};
    }

    Outcome run(const QString &message, QList<Turn> history = {})
    {
        SessionRunRequest request;
        request.message = message;
        request.history = std::move(history);
        request.sessionId = sessionId;
        request.config = config;
        request.systemPrompt = QStringLiteral("Be brief.");
        request.tools = AgentToolList{std::make_shared<LsTool>(), std::make_shared<ReadTool>()};
        request.context = ToolExecutionContext::local(work, {work});
        request.thinkingBudget = config.thinkingBudget;
        request.thinkingEffort = config.thinkingEffort;
        auto stream = session->run(request);
        (void)QCoro::waitFor(stream.collect());
        return Outcome{stream.failure(), session->loadTurns(sessionId), {}};
    }

    QTemporaryDir dir;
    QString work;
    vesk::ai::ProviderRegistry registry;
    vesk::ai::ProviderInfo provider;
    std::shared_ptr<RouterClientFactory> factory;
    std::unique_ptr<AgentSession> session;
    vesk::ai::ProviderConfig config;
    QUuid sessionId = QUuid::createUuid();
};

class ReasoningContinuity : public ::testing::TestWithParam<ProviderCase>
{
};

// The answer that calls two tools in two steps completes: each step's
// signed reasoning went back, unchanged, with its call.
TEST_P(ReasoningContinuity, TwoToolAnswerCompletes)
{
    const ProviderCase &c = GetParam();
    ReplayServer server;
    server.setGate(c.gate);
    for (const QList<QByteArray> &round : c.rounds)
        server.enqueue(ReplayServer::Response::sse(round));
    Fixture fixture(c, server);

    const Outcome outcome = fixture.run(QStringLiteral("What does the file in the folder say?"));
    ASSERT_FALSE(outcome.failure) << outcome.failure->message.toStdString();
    ASSERT_EQ(server.requestCount(), 3);
    ASSERT_EQ(outcome.turns.size(), 4);
    EXPECT_EQ(outcome.turns[1].toolUses.value(0).name, QStringLiteral("ls"));
    EXPECT_EQ(outcome.turns[2].toolUses.value(0).name, QStringLiteral("read"));
    EXPECT_EQ(outcome.turns[3].content, QStringLiteral("The folder holds marker.txt, which says x."));
    // The reasoning is kept with the turns that need it, and never as text.
    EXPECT_FALSE(outcome.turns[1].reasoning.isEmpty());
    for (const Turn &turn : outcome.turns) {
        for (const auto &block : turn.reasoning) {
            EXPECT_FALSE(turn.content.contains(block.data));
            EXPECT_EQ(block.providerId, QStringLiteral("replay"));
        }
    }
}

// The check is real: the same conversation sent again, after a restart,
// with the stored reasoning lost, gets the service's own refusal, whole.
TEST_P(ReasoningContinuity, MissingReasoningGetsTheServicesRefusal)
{
    const ProviderCase &c = GetParam();
    ReplayServer server;
    server.setGate(c.gate);
    // The first step only; the run is then stopped short of its answer.
    server.enqueue(ReplayServer::Response::sse(c.rounds.at(0)));
    server.enqueue(ReplayServer::Response::body(500, R"({"error":{"message":"Overloaded"}})"));
    Fixture fixture(c, server);
    const Outcome first = fixture.run(QStringLiteral("What does the file in the folder say?"));
    ASSERT_TRUE(first.failure);
    ASSERT_EQ(first.turns.size(), 3) << "user, the ls step, the failed answer";
    ASSERT_FALSE(first.turns[1].reasoning.isEmpty());

    // Continued with its reasoning: accepted (the gate passes it on).
    server.enqueue(ReplayServer::Response::sse(c.rounds.at(2)));
    const Outcome resumed = fixture.run(QStringLiteral("Go on."), first.turns);
    EXPECT_FALSE(resumed.failure) << resumed.failure->message.toStdString();

    // Continued without it: refused with the service's message.
    QList<Turn> stripped = first.turns;
    stripped[1].reasoning.clear();
    const Outcome refused = fixture.run(QStringLiteral("Go on."), stripped);
    ASSERT_TRUE(refused.failure);
    EXPECT_TRUE(refused.failure->message.startsWith(QString::fromUtf8(c.missingReasoningMessage)))
        << refused.failure->message.toStdString();
    EXPECT_FALSE(refused.failure->message.contains(QStringLiteral("{\"")));
}

INSTANTIATE_TEST_SUITE_P(Providers, ReasoningContinuity,
                         ::testing::Values(anthropicCase(), geminiCase(), responsesCase()),
                         [](const auto &info) { return std::string(info.param.name); });

// Reasoning from another provider or model is left out of the request; a
// turn's stored reasoning that cannot be read fails the open tool loop with
// a clear error and leaves the file readable.
TEST(ReasoningContinuityStore, ReasoningOfAnotherModelIsLeftOut)
{
    Turn call = Turn::make(Turn::Role::assistant, QString());
    call.toolUses = {ToolUseRecord::fromToolCall(vesk::ai::ToolCall{QStringLiteral("t1"), QStringLiteral("ls"), {}})};
    call.toolUses[0].result = QStringLiteral("a");
    call.toolUses[0].status = ToolUseStatus::completed;
    vesk::ai::ReasoningBlock block{APIFormat::AnthropicMessages, QString::fromUtf8(kThinkingA), QStringLiteral("anthropic"),
                                   QStringLiteral("claude-sonnet-4-6")};
    call.reasoning = {block};
    const Turn user = Turn::make(Turn::Role::user, QStringLiteral("next"));

    struct Case
    {
        const char *name;
        vesk::ai::ProviderConfig origin;
        bool sent;
    };
    for (const Case &c : {Case{"same", {QStringLiteral("anthropic"), QStringLiteral("claude-sonnet-4-6"), {}, {}}, true},
                          Case{"other model", {QStringLiteral("anthropic"), QStringLiteral("claude-opus-4-7"), {}, {}}, false},
                          Case{"other provider", {QStringLiteral("openrouter"), QStringLiteral("claude-sonnet-4-6"), {}, {}}, false}}) {
        const auto messages = AgentSession::buildMessages({call}, user, {}, c.origin);
        ASSERT_EQ(messages.size(), 2) << c.name; // the results and the question in one message
        EXPECT_EQ(messages[0].hasPart(vesk::ai::LLMMessage::ContentPart::Kind::Reasoning), c.sent) << c.name;
    }
}

TEST(ReasoningContinuityStore, UnreadableStoredReasoningFailsTheOpenLoopClearly)
{
    ReplayServer server;
    Fixture fixture(anthropicCase(), server);
    SessionStore store(fixture.dir.path() + QStringLiteral("/chats"));
    Turn user = Turn::make(Turn::Role::user, QStringLiteral("list it"));
    Turn call = Turn::make(Turn::Role::assistant, QStringLiteral("Listing."));
    call.toolUses = {ToolUseRecord::fromToolCall(vesk::ai::ToolCall{QStringLiteral("toolu_01"), QStringLiteral("ls"), {}})};
    store.appendTurn(user, fixture.sessionId);
    // A reasoning entry this version cannot read: the turn is still shown.
    QJsonObject broken = call.toJson();
    broken.insert(QStringLiteral("reasoning"), QJsonArray{QJsonObject{{QStringLiteral("format"), QStringLiteral("carrier-pigeon")}}});
    QFile file(store.sessionFilePath(fixture.sessionId));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QJsonDocument(broken).toJson(QJsonDocument::Compact) + '\n');
    file.close();

    const QList<Turn> turns = store.loadTurns(fixture.sessionId);
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[1].content, QStringLiteral("Listing."));
    EXPECT_TRUE(turns[1].reasoningUnreadable);

    const Outcome outcome = fixture.run(QStringLiteral("Go on."), turns);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->message, AgentError::unreadableReasoning().userMessage());
    EXPECT_EQ(server.requestCount(), 0);
    // Nothing already stored is lost; the file still reads.
    const QList<Turn> after = store.loadTurns(fixture.sessionId);
    ASSERT_GE(after.size(), 2);
    EXPECT_EQ(after[1].content, QStringLiteral("Listing."));
}

} // namespace reasoning_continuity

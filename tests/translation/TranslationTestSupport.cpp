/*
 * Builds canned Anthropic answers as lists of server-sent events and sets up a provider registry
 * that talks to a replay server. One helper frames each event, the stream builder strings the
 * frames together in protocol order, and the response builders wrap that list, one of them cutting
 * its end off to leave a message open. The request readers go the other way and pull the prompt
 * texts out of a recorded JSON body, so a test can compare what was sent with what it expected.
 */
#include "TranslationTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::test {

namespace {

// The blank line ends the event. Compact JSON matters here: indented output would spread over
// several lines, and lines without a "data:" prefix would not belong to the payload.
QByteArray event(const QByteArray &type, const QJsonObject &data)
{
    return "event: " + type + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

// Message content may be a plain string or an array of parts. Parts are joined without a
// separator, and a part without "text" adds nothing; any other kind of value gives an empty
// string.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    QString out;
    for (const QJsonValue &part : value.toArray())
        out += part.toObject().value(QStringLiteral("text")).toString();
    return out;
}

} // namespace

QList<QByteArray> anthropicTextStream(const QStringList &pieces, int errorAfter)
{
    QList<QByteArray> chunks;
    chunks << event("message_start",
                    QJsonObject{{"type", "message_start"},
                                {"message", QJsonObject{{"id", "msg_t"}, {"type", "message"}, {"role", "assistant"},
                                                        {"content", QJsonArray()}, {"model", "claude-default"}}}});
    chunks << event("content_block_start",
                    QJsonObject{{"type", "content_block_start"},
                                {"index", 0},
                                {"content_block", QJsonObject{{"type", "text"}, {"text", ""}}}});
    for (int i = 0; i < pieces.size(); ++i) {
        // The error goes out before piece number errorAfter: with two pieces and 1, the order is
        // piece 0, error, piece 1, then the two stop events. -1 matches no index, and neither does
        // a value equal to the piece count.
        if (i == errorAfter)
            chunks << event("error", QJsonObject{{"type", "error"},
                                                 {"error", QJsonObject{{"type", "overloaded_error"},
                                                                       {"message", "Overloaded"}}}});
        chunks << event("content_block_delta",
                        QJsonObject{{"type", "content_block_delta"},
                                    {"index", 0},
                                    {"delta", QJsonObject{{"type", "text_delta"}, {"text", pieces[i]}}}});
    }
    chunks << event("content_block_stop", QJsonObject{{"type", "content_block_stop"}, {"index", 0}});
    chunks << event("message_stop", QJsonObject{{"type", "message_stop"}});
    return chunks;
}

ReplayServer::Response anthropicAnswer(const QStringList &pieces, int errorAfter)
{
    return ReplayServer::Response::sse(anthropicTextStream(pieces, errorAfter));
}

ReplayServer::Response anthropicStalled(const QStringList &pieces)
{
    ReplayServer::Response response = anthropicAnswer(pieces);
    // Drops content_block_stop and message_stop, the last two chunks. One piece gives five chunks,
    // of which three stay.
    response.chunks = response.chunks.mid(0, response.chunks.size() - 2);
    response.ending = ReplayServer::Response::Ending::Stall;
    return response;
}

void registerReplayProviders(ai::ProviderRegistry &registry, const ReplayServer &server)
{
    ai::ProviderInfo anthropic;
    anthropic.id = QStringLiteral("anthropic");
    anthropic.displayName = QStringLiteral("Anthropic");
    anthropic.apiFormat = ai::APIFormat::AnthropicMessages;
    anthropic.baseURL = server.url(QStringLiteral("/v1/messages"));
    anthropic.defaultModelId = QStringLiteral("claude-default");
    ai::ModelInfo small;
    small.id = QStringLiteral("claude-default");
    small.name = QStringLiteral("Claude Default");
    ai::ModelInfo large;
    large.id = QStringLiteral("claude-large");
    large.name = QStringLiteral("Claude Large");
    anthropic.models = {small, large};
    registry.registerProvider(anthropic);

    // Starts as a copy, so a field not assigned below keeps its Anthropic value.
    ai::ProviderInfo openai = anthropic;
    openai.id = QStringLiteral("openai");
    openai.displayName = QStringLiteral("OpenAI");
    openai.apiFormat = ai::APIFormat::OpenAICompletions;
    openai.baseURL = server.url(QStringLiteral("/v1/chat/completions"));
    openai.defaultModelId = QStringLiteral("gpt-default");
    ai::ModelInfo gpt;
    gpt.id = QStringLiteral("gpt-default");
    gpt.name = QStringLiteral("GPT Default");
    openai.models = {gpt};
    registry.registerProvider(openai);
}

QString systemText(const ReplayServer::Request &request)
{
    return textOf(request.json().object().value(QStringLiteral("system")));
}

QString userText(const ReplayServer::Request &request)
{
    const QJsonArray messages = request.json().object().value(QStringLiteral("messages")).toArray();
    // Reads the first message only; an empty or absent array gives an empty string.
    return messages.isEmpty() ? QString() : textOf(messages.first().toObject().value(QStringLiteral("content")));
}

} // namespace vesk::test

#include "VeskAI/AnthropicProvider.h"

#include "VeskAI/StreamingRequest.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vesk::ai {

namespace {

bool isAdaptiveThinkingModel(const QString &model)
{
    for (const char *marker : {"opus-4-6", "opus-4.6", "opus-4-7", "opus-4.7", "sonnet-4-6", "sonnet-4.6"})
        if (model.contains(QLatin1String(marker)))
            return true;
    return false;
}

QJsonValue contentOf(const LLMMessage &message)
{
    bool allText = true;
    for (const auto &part : message.content)
        if (part.kind != LLMMessage::ContentPart::Kind::Text)
            allText = false;
    if (allText)
        return message.textContent();
    QJsonArray blocks;
    for (const auto &part : message.content) {
        switch (part.kind) {
        case LLMMessage::ContentPart::Kind::Text:
            blocks.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), part.text}});
            break;
        case LLMMessage::ContentPart::Kind::ImageBase64:
            blocks.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                                      {QStringLiteral("source"),
                                       QJsonObject{{QStringLiteral("type"), QStringLiteral("base64")},
                                                   {QStringLiteral("media_type"), part.mediaType},
                                                   {QStringLiteral("data"), part.data}}}});
            break;
        case LLMMessage::ContentPart::Kind::ToolUse:
            blocks.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("tool_use")},
                                      {QStringLiteral("id"), part.toolCall.id},
                                      {QStringLiteral("name"), part.toolCall.name},
                                      {QStringLiteral("input"), part.toolCall.input.jsonObject()}});
            break;
        case LLMMessage::ContentPart::Kind::ToolResult:
            blocks.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("tool_result")},
                                      {QStringLiteral("tool_use_id"), part.toolResult.toolCallId},
                                      {QStringLiteral("content"), part.toolResult.content},
                                      {QStringLiteral("is_error"), part.toolResult.isError}});
            break;
        }
    }
    return blocks;
}

// Event parser state for one stream.
class AnthropicParser final : public StreamParser
{
public:
    Step onPayload(QByteArrayView payload, QList<StreamChunk> &out) override
    {
        const auto event = parseEventObject(payload);
        if (!event)
            return Step::Continue;
        const QJsonValue typeValue = event->value(QLatin1String("type"));
        if (!typeValue.isString())
            return Step::Continue;
        const QString type = typeValue.toString();

        if (type == QLatin1String("content_block_start")) {
            sawEvent = true;
            const QJsonObject block = event->value(QLatin1String("content_block")).toObject();
            const QString blockType = block.value(QLatin1String("type")).toString();
            if (blockType == QLatin1String("tool_use")) {
                const QJsonValue id = block.value(QLatin1String("id"));
                const QJsonValue name = block.value(QLatin1String("name"));
                m_toolId = id.isString() ? std::optional<QString>(id.toString()) : std::nullopt;
                m_toolName = name.isString() ? std::optional<QString>(name.toString()) : std::nullopt;
                m_toolInput.clear();
                m_inThinking = false;
            } else {
                m_inThinking = blockType == QLatin1String("thinking");
            }
        } else if (type == QLatin1String("content_block_delta")) {
            sawEvent = true;
            const QJsonObject delta = event->value(QLatin1String("delta")).toObject();
            const QString deltaType = delta.value(QLatin1String("type")).toString();
            if (deltaType == QLatin1String("thinking_delta")) {
                const QJsonValue t = delta.value(QLatin1String("thinking"));
                if (t.isString())
                    out.append(StreamChunk::thinking(t.toString()));
            } else if (deltaType == QLatin1String("text_delta")) {
                const QJsonValue t = delta.value(QLatin1String("text"));
                if (t.isString())
                    out.append(StreamChunk::delta(t.toString()));
            } else if (deltaType == QLatin1String("input_json_delta")) {
                const QJsonValue t = delta.value(QLatin1String("partial_json"));
                if (t.isString()) {
                    m_toolInput += t.toString();
                    out.append(StreamChunk::toolInputDelta(m_toolId.value_or(QString()), m_toolName.value_or(QString()),
                                                           m_toolInput));
                }
            }
        } else if (type == QLatin1String("content_block_stop")) {
            sawEvent = true;
            if (m_inThinking) {
                m_inThinking = false;
            } else if (m_toolId && m_toolName) {
                out.append(StreamChunk::toolUse(ToolCall{*m_toolId, *m_toolName, ToolInput::fromJsonText(m_toolInput)}));
                m_toolInput.clear();
                m_toolId.reset();
                m_toolName.reset();
            }
        } else if (type == QLatin1String("message_delta")) {
            sawEvent = true;
            const QJsonValue reason = event->value(QLatin1String("delta")).toObject().value(QLatin1String("stop_reason"));
            if (reason.isString()) {
                out.append(StreamChunk::finished(reason.toString()));
                return Step::Stop;
            }
        } else if (type == QLatin1String("message_stop")) {
            out.append(StreamChunk::finished(QStringLiteral("end_turn")));
            return Step::Stop;
        } else if (type == QLatin1String("error")) {
            sawEvent = true;
            const QJsonValue error = event->value(QLatin1String("error"));
            const QJsonValue message = error.toObject().value(QLatin1String("message"));
            if (error.isObject() && message.isString())
                throw LLMProviderError::streamError(message.toString());
        }
        // "message_start" and "ping" say nothing of the answer: a body of
        // only those (and comments) is not a stream this client understands.
        return Step::Continue;
    }

    // The service always ends an answer with a stop reason or
    // "message_stop"; a body that ends before is one that was cut short
    // (Qt ends a reply whose chunk size is garbled as if it were whole).
    void onEnd(QList<StreamChunk> &out) override
    {
        Q_UNUSED(out);
        throw streamEndedEarly();
    }

private:
    std::optional<QString> m_toolId;
    std::optional<QString> m_toolName;
    QString m_toolInput;
    bool m_inThinking = false;
};

} // namespace

AnthropicProvider::AnthropicProvider(QString apiKey, QUrl baseURL, QMap<QString, QString> customHeaders,
                                     ClientOptions options)
    : m_apiKey(std::move(apiKey)), m_baseURL(std::move(baseURL)), m_customHeaders(std::move(customHeaders)),
      m_options(options)
{
}

QJsonObject AnthropicProvider::buildBody(const ChatRequest &r)
{
    const bool adaptive = isAdaptiveThinkingModel(r.model);
    const bool usableBudget = r.thinkingBudget && *r.thinkingBudget >= 1;
    // 64 bits: a budget near the int limit plus the answer's share must not
    // wrap round to a negative limit.
    qint64 maxTokens = r.maxTokens;
    if (usableBudget && !adaptive)
        maxTokens = std::max<qint64>(r.maxTokens, qint64(*r.thinkingBudget) + 1024);

    QJsonObject body{{QStringLiteral("model"), r.model},
                     {QStringLiteral("max_tokens"), maxTokens},
                     {QStringLiteral("stream"), true}};
    if (r.thinkingEffort && *r.thinkingEffort != QLatin1String("off")) {
        if (adaptive) {
            body.insert(QStringLiteral("thinking"), QJsonObject{{QStringLiteral("type"), QStringLiteral("adaptive")},
                                                                {QStringLiteral("display"), QStringLiteral("summarized")}});
            body.insert(QStringLiteral("output_config"), QJsonObject{{QStringLiteral("effort"), *r.thinkingEffort}});
        } else if (usableBudget) {
            body.insert(QStringLiteral("thinking"), QJsonObject{{QStringLiteral("type"), QStringLiteral("enabled")},
                                                                {QStringLiteral("budget_tokens"), *r.thinkingBudget},
                                                                {QStringLiteral("display"), QStringLiteral("summarized")}});
        }
    }
    if (r.systemPrompt)
        body.insert(QStringLiteral("system"), *r.systemPrompt);
    if (r.tools && !r.tools->isEmpty()) {
        QJsonArray tools;
        for (const ToolDefinition &t : *r.tools)
            tools.append(QJsonObject{{QStringLiteral("name"), t.name},
                                     {QStringLiteral("description"), t.description},
                                     {QStringLiteral("input_schema"), t.inputSchema}});
        body.insert(QStringLiteral("tools"), tools);
    }
    QJsonArray messages;
    for (const LLMMessage &m : r.messages) {
        if (m.role == LLMMessage::Role::System)
            continue;
        messages.append(QJsonObject{
            {QStringLiteral("role"), m.role == LLMMessage::Role::User ? QStringLiteral("user") : QStringLiteral("assistant")},
            {QStringLiteral("content"), contentOf(m)}});
    }
    body.insert(QStringLiteral("messages"), messages);
    return body;
}

QCoro::AsyncGenerator<StreamChunk> AnthropicProvider::stream(ChatRequest request)
{
    HeaderList headers{{"Content-Type", "application/json"},
                       {"x-api-key", m_apiKey.toUtf8()},
                       {"anthropic-version", "2023-06-01"}};
    appendCustomHeaders(headers, m_customHeaders);
    auto http = std::make_unique<StreamingRequest>(
        m_baseURL, headers, QJsonDocument(buildBody(request)).toJson(QJsonDocument::Compact), m_options,
        request.cancellation);
    return runEventStream(std::move(http), makeParser(), ErrorBodyStyle::ErrorMessageField);
}

std::unique_ptr<StreamParser> AnthropicProvider::makeParser()
{
    return std::make_unique<AnthropicParser>();
}

} // namespace vesk::ai

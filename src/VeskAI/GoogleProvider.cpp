#include "VeskAI/GoogleProvider.h"

#include "VeskAI/StreamingRequest.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vesk::ai {

namespace {

using Kind = LLMMessage::ContentPart::Kind;

QJsonObject partObject(const LLMMessage::ContentPart &part)
{
    switch (part.kind) {
    case Kind::Text:
        return QJsonObject{{QStringLiteral("text"), part.text}};
    case Kind::ImageBase64:
        return QJsonObject{{QStringLiteral("inlineData"),
                            QJsonObject{{QStringLiteral("mimeType"), part.mediaType}, {QStringLiteral("data"), part.data}}}};
    case Kind::ToolUse:
        return QJsonObject{{QStringLiteral("functionCall"),
                            QJsonObject{{QStringLiteral("name"), part.toolCall.name},
                                        {QStringLiteral("args"), part.toolCall.input.jsonObject()}}}};
    case Kind::ToolResult:
        return QJsonObject{{QStringLiteral("functionResponse"),
                            QJsonObject{{QStringLiteral("name"), part.toolResult.toolName},
                                        {QStringLiteral("response"),
                                         QJsonObject{{QStringLiteral("content"), part.toolResult.content}}}}}};
    }
    return {};
}

class GeminiParser final : public StreamParser
{
public:
    Step onPayload(QByteArrayView payload, QList<StreamChunk> &out) override
    {
        const auto event = parseEventObject(payload);
        if (!event)
            return Step::Continue;
        const QJsonValue error = event->value(QLatin1String("error"));
        if (error.isObject()) {
            sawEvent = true;
            const QJsonValue message = error.toObject().value(QLatin1String("message"));
            if (message.isString())
                throw LLMProviderError::streamError(message.toString());
        }
        const QJsonValue candidates = event->value(QLatin1String("candidates"));
        if (!candidates.isArray())
            return Step::Continue;
        sawEvent = true;
        const QJsonArray list = candidates.toArray();
        if (list.isEmpty() || !list.at(0).isObject())
            return Step::Continue;
        const QJsonObject candidate = list.at(0).toObject();
        const QJsonValue content = candidate.value(QLatin1String("content"));
        if (!content.isObject())
            return Step::Continue;
        const QJsonValue parts = content.toObject().value(QLatin1String("parts"));
        if (!parts.isArray())
            return Step::Continue;
        for (const QJsonValue &partValue : parts.toArray()) {
            const QJsonObject part = partValue.toObject();
            const QJsonValue text = part.value(QLatin1String("text"));
            if (text.isString()) {
                out.append(StreamChunk::delta(text.toString()));
                continue;
            }
            const QJsonValue call = part.value(QLatin1String("functionCall"));
            if (call.isObject() && call.toObject().value(QLatin1String("name")).isString()) {
                const QJsonObject c = call.toObject();
                const QJsonValue args = c.value(QLatin1String("args"));
                out.append(StreamChunk::toolUse(ToolCall{newCallId(), c.value(QLatin1String("name")).toString(),
                                                         ToolInput::fromJsonObject(args.toObject())}));
            }
        }
        const QJsonValue reason = candidate.value(QLatin1String("finishReason"));
        if (reason.isString()) {
            const QString r = reason.toString();
            if (r == QLatin1String("STOP")) {
                out.append(StreamChunk::finished(QStringLiteral("STOP")));
                return Step::Stop;
            }
            if (r == QLatin1String("TOOL_USE") || r == QLatin1String("FUNCTION_CALL")) {
                out.append(StreamChunk::finished(QStringLiteral("tool_use")));
                return Step::Stop;
            }
        }
        return Step::Continue;
    }
};

QCoro::AsyncGenerator<StreamChunk> failedStream(LLMProviderError error)
{
    throw error;
    co_return;
}

} // namespace

GoogleProvider::GoogleProvider(QString apiKey, QUrl baseURL, QMap<QString, QString> customHeaders, ClientOptions options)
    : m_apiKey(std::move(apiKey)), m_baseURL(std::move(baseURL)), m_customHeaders(std::move(customHeaders)),
      m_options(options)
{
}

std::optional<QUrl> GoogleProvider::requestURL(const QUrl &baseURL, const QString &model, const QString &apiKey)
{
    // Model and key are percent-encoded, so neither can change the path or
    // add query parameters.
    const QString text = baseURL.toString(QUrl::FullyEncoded) + QString::fromLatin1(QUrl::toPercentEncoding(model))
        + QStringLiteral(":streamGenerateContent?alt=sse&key=") + QString::fromLatin1(QUrl::toPercentEncoding(apiKey));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

QJsonObject GoogleProvider::buildBody(const ChatRequest &r)
{
    QJsonObject body{{QStringLiteral("generationConfig"), QJsonObject{{QStringLiteral("maxOutputTokens"), r.maxTokens}}}};
    if (r.systemPrompt)
        body.insert(QStringLiteral("systemInstruction"),
                    QJsonObject{{QStringLiteral("parts"), QJsonArray{QJsonObject{{QStringLiteral("text"), *r.systemPrompt}}}}});
    if (r.tools && !r.tools->isEmpty()) {
        QJsonArray declarations;
        for (const ToolDefinition &t : *r.tools)
            declarations.append(QJsonObject{{QStringLiteral("name"), t.name},
                                            {QStringLiteral("description"), t.description},
                                            {QStringLiteral("parameters"), t.inputSchema}});
        body.insert(QStringLiteral("tools"), QJsonArray{QJsonObject{{QStringLiteral("functionDeclarations"), declarations}}});
    }
    QJsonArray contents;
    for (const LLMMessage &m : r.messages) {
        if (m.role == LLMMessage::Role::System)
            continue;
        QJsonArray parts;
        for (const auto &part : m.content)
            parts.append(partObject(part));
        contents.append(QJsonObject{
            {QStringLiteral("role"), m.role == LLMMessage::Role::User ? QStringLiteral("user") : QStringLiteral("model")},
            {QStringLiteral("parts"), parts}});
    }
    body.insert(QStringLiteral("contents"), contents);
    return body;
}

QCoro::AsyncGenerator<StreamChunk> GoogleProvider::stream(ChatRequest request)
{
    const auto url = requestURL(m_baseURL, request.model, m_apiKey);
    if (!url)
        return failedStream(LLMProviderError::networkError(QStringLiteral("The model endpoint address is not valid")));
    HeaderList headers{{"Content-Type", "application/json"}};
    appendCustomHeaders(headers, m_customHeaders);
    auto http = std::make_unique<StreamingRequest>(
        *url, headers, QJsonDocument(buildBody(request)).toJson(QJsonDocument::Compact), m_options, request.cancellation);
    return runEventStream(std::move(http), makeParser(), ErrorBodyStyle::JoinedLines);
}

std::unique_ptr<StreamParser> GoogleProvider::makeParser()
{
    return std::make_unique<GeminiParser>();
}

} // namespace vesk::ai

/*
 * Turns a chat request into one Gemini streaming call, and the server-sent events of the reply
 * into StreamChunk values. stream() builds the URL and the JSON body, hands both to a
 * StreamingRequest and lets runEventStream() pair it with a fresh GeminiParser. While chunks go
 * out, the parser also records the answer's parts in a PartLog; if one of them was signed, that
 * record leaves as a reasoning block just before the finish chunk. buildBody() closes the loop: in
 * a later request it sends the recorded parts in place of the message's other content.
 */
#include "VeskAI/GoogleProvider.h"

#include "VeskAI/StreamingRequest.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <vector>

namespace vesk::ai {

namespace {

using Kind = LLMMessage::ContentPart::Kind;

// Maps one content part to one Gemini part. A tool result is tied to its call by tool name alone:
// call ids are made locally by the parser and are not sent.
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
        // A failed call's text goes under "error", the key Gemini reads as
        // the call's error details.
        return QJsonObject{{QStringLiteral("functionResponse"),
                            QJsonObject{{QStringLiteral("name"), part.toolResult.toolName},
                                        {QStringLiteral("response"),
                                         QJsonObject{{part.toolResult.isError ? QStringLiteral("error")
                                                                              : QStringLiteral("content"),
                                                      part.toolResult.content}}}}}};
    case Kind::Reasoning:
        // An empty object stands for "nothing to send"; buildBody() filters reasoning parts out
        // before it calls this.
        return {};
    }
    return {};
}

// The parts of the answer as they go back: text merged into one part per
// run, a part that carries a thought signature kept as it came (the
// signature belongs to that exact part), thought summaries left out.
class PartLog
{
public:
    // Appends to the open text run: a long answer of many small events
    // grows in place, never copied again per event.
    void text(const QString &value)
    {
        // An open run implies that the last entry is a text entry, so back() exists and appending
        // to it is right.
        if (m_openText) {
            m_entries.back().text += value;
            return;
        }
        m_entries.push_back(Entry{QJsonObject(), value, true});
        m_openText = true;
    }
    // Ends the open text run, so later text starts a new entry and the order of parts is kept.
    // Text "a", text "b", a signed part, then text "c" gives three entries: "ab", the signed part,
    // "c".
    void signedPart(const QJsonObject &part)
    {
        m_entries.push_back(Entry{part, QString(), false});
        m_openText = false;
        m_signed = true;
    }
    // Records an unsigned call. It ends the text run like a signed part but leaves m_signed alone,
    // since a call by itself does not make the log worth sending back.
    void call(const QJsonObject &part)
    {
        m_entries.push_back(Entry{part, QString(), false});
        m_openText = false;
    }
    [[nodiscard]] bool isSigned() const { return m_signed; }
    [[nodiscard]] QJsonArray parts() const
    {
        QJsonArray parts;
        for (const Entry &entry : m_entries)
            parts.append(entry.isText ? QJsonObject{{QStringLiteral("text"), entry.text}} : entry.part);
        return parts;
    }

private:
    // One recorded part: isText tells whether text or part holds its content; the other stays
    // empty.
    struct Entry
    {
        QJsonObject part;
        QString text;
        bool isText = false;
    };
    std::vector<Entry> m_entries;
    // True only while the last entry is a text entry that may still grow.
    bool m_openText = false;
    bool m_signed = false;
};

// Parser for a single answer. The log builds up over the events and is not reset, so each stream
// needs its own instance.
class GeminiParser final : public StreamParser
{
public:
    Step onPayload(QByteArrayView payload, QList<StreamChunk> &out) override
    {
        const auto event = parseEventObject(payload);
        // A payload that gives no object is skipped without counting as a seen event.
        if (!event)
            return Step::Continue;
        const QJsonValue error = event->value(QLatin1String("error"));
        if (error.isObject()) {
            // Set before the throw, so the event counts as seen even when it ends the stream. An
            // error object without a string message does not throw; reading goes on with the
            // candidates.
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
        // Only the first candidate is read.
        if (list.isEmpty() || !list.at(0).isObject())
            return Step::Continue;
        const QJsonObject candidate = list.at(0).toObject();
        // Missing or mistyped values turn into empty ones along this chain, so a candidate with no
        // parts skips the loop and its finish reason is still read.
        const QJsonValue parts = candidate.value(QLatin1String("content")).toObject().value(QLatin1String("parts"));
        for (const QJsonValue &partValue : parts.toArray()) {
            const QJsonObject part = partValue.toObject();
            const bool isThought = part.value(QLatin1String("thought")).toBool(false);
            const bool isSigned = part.value(QLatin1String("thoughtSignature")).isString();
            const QJsonValue text = part.value(QLatin1String("text"));
            if (text.isString()) {
                // Converted once: an answer may come one character an event.
                const QString value = text.toString();
                // A thought summary is shown as thinking and enters the log only if signed,
                // because its signature has to go back with it.
                if (isThought) {
                    if (!value.isEmpty())
                        out.append(StreamChunk::thinking(value));
                    if (isSigned)
                        m_log.signedPart(part);
                    continue;
                }
                // Must not be merged into a text run: that would separate the signature from its
                // part. A signed part with empty text is logged too, though it produces no delta.
                if (isSigned)
                    m_log.signedPart(part);
                else
                    m_log.text(value);
                if (!value.isEmpty())
                    out.append(StreamChunk::delta(value));
                continue;
            }
            const QJsonValue call = part.value(QLatin1String("functionCall"));
            // A call without a string name yields no tool chunk; it falls to the branch below,
            // which keeps it only if it is signed.
            if (call.isObject() && call.toObject().value(QLatin1String("name")).isString()) {
                const QJsonObject c = call.toObject();
                const QJsonValue args = c.value(QLatin1String("args"));
                if (isSigned)
                    m_log.signedPart(part);
                else
                    m_log.call(part);
                // The id is made here, for use on this side only. Missing args become an empty
                // object.
                out.append(StreamChunk::toolUse(ToolCall{newCallId(), c.value(QLatin1String("name")).toString(),
                                                         ToolInput::fromJsonObject(args.toObject())}));
            } else if (isSigned) {
                m_log.signedPart(part);
            }
        }
        const QJsonValue reason = candidate.value(QLatin1String("finishReason"));
        // A missing, empty or unspecified reason means the answer goes on.
        if (reason.isString() && !reason.toString().isEmpty()
            && reason.toString() != QLatin1String("FINISH_REASON_UNSPECIFIED")) {
            // The answer's last event carries its finish reason; a signature
            // may come in that same event, so it is read first.
            if (m_log.isSigned())
                out.append(StreamChunk::reasoningBlock(ReasoningBlock::fromObject(
                    APIFormat::GoogleGenerativeAI, QJsonObject{{QStringLiteral("parts"), m_log.parts()}})));
            const QString r = reason.toString();
            // Two reasons are unified as "tool_use"; others pass unchanged, so "STOP" arrives as
            // "STOP".
            if (r == QLatin1String("TOOL_USE") || r == QLatin1String("FUNCTION_CALL"))
                out.append(StreamChunk::finished(QStringLiteral("tool_use")));
            else
                out.append(StreamChunk::finished(r));
            return Step::Stop;
        }
        return Step::Continue;
    }

    // Every answer's last event has a finish reason; a body that ends
    // without one was cut short.
    void onEnd(QList<StreamChunk> &out) override
    {
        Q_UNUSED(out);
        throw streamEndedWithoutEndEvent();
    }

private:
    PartLog m_log;
};

// Reports a failure that is known before any request exists through the stream itself. The
// unreachable co_return is what makes this a coroutine: without it the throw would happen in the
// call to stream(), not when the caller iterates. The error is taken by value so that it lives in
// the coroutine frame.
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

// Joins the pieces without adding a separator. With a base ending in "models/", the model "a/b"
// gives "models/a%2Fb:streamGenerateContent?alt=sse&key=" and then the key; alt=sse selects
// server-sent events.
std::optional<QUrl> GoogleProvider::requestURL(const QUrl &baseURL, const QString &model, const QString &apiKey)
{
    // Model and key are percent-encoded, so neither can change the path or
    // add query parameters.
    const QString text = baseURL.toString(QUrl::FullyEncoded) + QString::fromLatin1(QUrl::toPercentEncoding(model))
        + QStringLiteral(":streamGenerateContent?alt=sse&key=") + QString::fromLatin1(QUrl::toPercentEncoding(apiKey));
    const QUrl url(text, QUrl::StrictMode);
    // A relative address can be valid to QUrl, so a missing scheme is rejected as well.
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
    // The "tools" key is left out when there is nothing to declare; otherwise all declarations
    // share a single tools entry.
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
        // System text travels in systemInstruction, taken from r.systemPrompt; contents carries
        // just the user and model roles.
        if (m.role == LLMMessage::Role::System)
            continue;
        QJsonArray parts;
        // An answer that came with thought signatures goes back as the
        // parts it came in, each signature on its own part.
        const auto sent = std::find_if(m.content.begin(), m.content.end(), [](const LLMMessage::ContentPart &p) {
            // Reasoning recorded in another provider's format does not match, so such a message is
            // rebuilt from its ordinary parts.
            return p.kind == Kind::Reasoning && p.reasoning.format == APIFormat::GoogleGenerativeAI;
        });
        const std::optional<QJsonObject> recorded =
            m.role == LLMMessage::Role::Assistant && sent != m.content.end() ? sent->reasoning.object() : std::nullopt;
        // The recorded parts already hold the answer's text and calls, so they replace the content
        // entirely; adding m.content as well would send both twice.
        if (recorded && recorded->value(QLatin1String("parts")).isArray()) {
            parts = recorded->value(QLatin1String("parts")).toArray();
        } else {
            for (const auto &part : m.content)
                if (part.kind != Kind::Reasoning)
                    parts.append(partObject(part));
        }
        contents.append(QJsonObject{
            {QStringLiteral("role"), m.role == LLMMessage::Role::User ? QStringLiteral("user") : QStringLiteral("model")},
            {QStringLiteral("parts"), parts}});
    }
    body.insert(QStringLiteral("contents"), contents);
    return body;
}

// Not a coroutine itself: the URL check and the body are done during the call, and a bad address
// comes back as a stream that throws.
QCoro::AsyncGenerator<StreamChunk> GoogleProvider::stream(ChatRequest request)
{
    const auto url = requestURL(m_baseURL, request.model, m_apiKey);
    if (!url)
        return failedStream(LLMProviderError::networkError(QStringLiteral("The model endpoint address is not valid")));
    // No authorization header is set here, because the key is already part of the URL.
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

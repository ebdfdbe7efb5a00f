/*
 * Talks to a chat-completions endpoint: it turns a ChatRequest into the JSON body, posts it, and
 * turns the event stream of the reply into StreamChunks. The request half is stateless and maps
 * each message to one or more wire messages. The reply half is a parser that lives for one stream,
 * passes text and thinking on as they arrive, and gathers tool calls from fragments until a finish
 * reason or "[DONE]" releases them. A body that ends without either is reported as an error.
 */
#include "VeskAI/OpenAIProvider.h"

#include "VeskAI/StreamingRequest.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <map>

namespace vesk::ai {

namespace {

using Kind = LLMMessage::ContentPart::Kind;

// Without an image the content is one plain string. With one it becomes an array that keeps text
// and images in their original order; parts of other kinds are left out.
QJsonObject userMessage(const LLMMessage &m)
{
    const bool hasImage = m.hasPart(Kind::ImageBase64);
    if (!hasImage)
        return QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), m.textContent()}};
    QJsonArray content;
    for (const auto &part : m.content) {
        if (part.kind == Kind::Text)
            content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), part.text}});
        else if (part.kind == Kind::ImageBase64)
            content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image_url")},
                                       {QStringLiteral("image_url"),
                                        QJsonObject{{QStringLiteral("url"), imageDataURL(part.mediaType, part.data)}}}});
    }
    return QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}};
}

// One message can become several, because each tool result needs a "tool" message of its own. A
// user message with two results and a line of text yields three entries: tool, tool, user.
void appendWireMessages(QJsonArray &out, const LLMMessage &m)
{
    switch (m.role) {
    case LLMMessage::Role::System:
        out.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), m.textContent()}});
        return;
    case LLMMessage::Role::User:
        if (m.hasPart(Kind::ToolResult)) {
            for (const auto &part : m.content)
                if (part.kind == Kind::ToolResult)
                    out.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("tool")},
                                           {QStringLiteral("tool_call_id"), part.toolResult.toolCallId},
                                           {QStringLiteral("content"), part.toolResult.content}});
            // The message's other parts (the user's text, attached images)
            // follow the tool messages as a user message of their own, so
            // they are not lost.
            if (const auto rest = m.userPartsBesideToolResults())
                out.append(userMessage(*rest));
            return;
        }
        out.append(userMessage(m));
        return;
    case LLMMessage::Role::Assistant: {
        if (!m.hasPart(Kind::ToolUse)) {
            out.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                   {QStringLiteral("content"), m.textContent()}});
            return;
        }
        QJsonObject wire{{QStringLiteral("role"), QStringLiteral("assistant")}};
        const QString text = m.textContent();
        // With tool calls present, an empty text leaves the "content" key out altogether instead
        // of sending an empty string.
        if (!text.isEmpty())
            wire.insert(QStringLiteral("content"), text);
        QJsonArray calls;
        // The arguments go out as JSON text inside a string, not as a nested object. The parser
        // below receives them in the same form.
        for (const auto &part : m.content)
            if (part.kind == Kind::ToolUse)
                calls.append(QJsonObject{{QStringLiteral("id"), part.toolCall.id},
                                         {QStringLiteral("type"), QStringLiteral("function")},
                                         {QStringLiteral("function"),
                                          QJsonObject{{QStringLiteral("name"), part.toolCall.name},
                                                      {QStringLiteral("arguments"), part.toolCall.input.jsonString()}}}});
        wire.insert(QStringLiteral("tool_calls"), calls);
        out.append(wire);
        return;
    }
    }
}

// Holds the state of one reply. Tool calls arrive in pieces spread over many payloads, so they are
// kept in m_calls until finish() hands them out.
class CompletionsParser final : public StreamParser
{
public:
    // Reads the delta before the finish reason, so a payload that carries both loses none of its
    // text or call fragments. Appends any number of chunks, including none, and returns Stop once
    // the reply is complete.
    Step onPayload(QByteArrayView payload, QList<StreamChunk> &out) override
    {
        // The marker is not JSON, so it has to be caught before parsing, where it would be skipped
        // as an unreadable event.
        if (payload.trimmed() == "[DONE]") {
            sawEvent = true;
            // Some servers send "[DONE]" without a finish reason: the tool
            // calls gathered so far are still the answer.
            finish(out, QStringLiteral("stop"));
            return Step::Stop;
        }
        const auto event = parseEventObject(payload);
        if (!event || event->isEmpty())
            return Step::Continue;
        // An error object inside the stream ends it with that error.
        const QJsonValue error = event->value(QLatin1String("error"));
        // The error may be a bare string or an object with a "message". A missing, empty or
        // non-text message falls back to a fixed text, so the exception is never blank.
        if (error.isObject() || error.isString()) {
            const QJsonValue message = error.isString() ? error : error.toObject().value(QLatin1String("message"));
            throw LLMProviderError::streamError(message.isString() && !message.toString().isEmpty()
                                                    ? message.toString()
                                                    : QStringLiteral("Unknown error"));
        }
        const QJsonValue choicesValue = event->value(QLatin1String("choices"));
        if (!choicesValue.isArray())
            return Step::Continue;
        // Set before the list is looked into: an event whose "choices" array is empty still counts
        // as seen, though it yields nothing.
        sawEvent = true;
        const QJsonArray choices = choicesValue.toArray();
        // Only the first choice is read.
        if (choices.isEmpty() || !choices.at(0).isObject())
            return Step::Continue;
        const QJsonObject choice = choices.at(0).toObject();
        const QJsonValue deltaValue = choice.value(QLatin1String("delta"));
        if (deltaValue.isObject()) {
            const QJsonObject delta = deltaValue.toObject();
            // Local reasoning servers send the model's thinking beside the
            // answer, under one of two names.
            for (const char *key : {"reasoning_content", "reasoning"}) {
                const QJsonValue reasoning = delta.value(QLatin1String(key));
                // The first name with text wins and ends the loop, so a server that fills both
                // fields does not get its thinking shown twice.
                if (reasoning.isString() && !reasoning.toString().isEmpty()) {
                    out.append(StreamChunk::thinking(reasoning.toString()));
                    break;
                }
            }
            const QJsonValue content = delta.value(QLatin1String("content"));
            if (content.isString())
                out.append(StreamChunk::delta(content.toString()));
            const QJsonValue calls = delta.value(QLatin1String("tool_calls"));
            if (calls.isArray()) {
                for (const QJsonValue &entryValue : calls.toArray()) {
                    if (!entryValue.isObject())
                        continue;
                    const QJsonObject entry = entryValue.toObject();
                    const QJsonValue indexValue = entry.value(QLatin1String("index"));
                    const JSONValue index = JSONValue::fromJson(indexValue);
                    // The index ties the fragments of one call together. An entry without a usable
                    // index counts as call 0, which suits a reply with a single call.
                    const std::int64_t i = index.asInt().value_or(0);
                    Accumulator &acc = m_calls[i];
                    const QJsonValue id = entry.value(QLatin1String("id"));
                    // Overwritten only by a non-empty value, as the name is below: later fragments
                    // often carry just arguments and must not erase what the first one set.
                    if (id.isString() && !id.toString().isEmpty())
                        acc.id = id.toString();
                    const QJsonValue function = entry.value(QLatin1String("function"));
                    if (function.isObject()) {
                        const QJsonObject f = function.toObject();
                        const QJsonValue name = f.value(QLatin1String("name"));
                        if (name.isString() && !name.toString().isEmpty())
                            acc.name = name.toString();
                        const QJsonValue arguments = f.value(QLatin1String("arguments"));
                        if (arguments.isString()) {
                            // Fragments are joined, and the chunk reports the whole text so far,
                            // not just the new piece. With {"a": followed by 1} the second chunk
                            // carries {"a":1}. The text may be incomplete JSON until the call is
                            // finished.
                            acc.arguments += arguments.toString();
                            out.append(StreamChunk::toolInputDelta(acc.id, acc.name, acc.arguments));
                        }
                    }
                }
            }
        }
        const QJsonValue reason = choice.value(QLatin1String("finish_reason"));
        // While the reply is still running the reason is null or absent, so anything but a string
        // means more is to come.
        if (!reason.isString())
            return Step::Continue;
        finish(out, reason.toString());
        return Step::Stop;
    }

    // Every answer ends with a finish reason or "[DONE]" (which end the
    // stream before this); a body that ends without either was cut short,
    // also when the calls gathered so far look complete.
    void onEnd(QList<StreamChunk> &out) override
    {
        Q_UNUSED(out);
        throw streamEndedWithoutEndEvent();
    }

private:
    // One tool call under construction; the three texts fill up independently of each other.
    struct Accumulator
    {
        QString id;
        QString name;
        QString arguments;
    };

    // Ends the reply: the complete calls first, in index order, then the finished chunk. When
    // calls were gathered the given reason is replaced by "tool_calls", so a server that closes
    // with "stop" after sending a call is still understood as asking for a tool run.
    void finish(QList<StreamChunk> &out, const QString &reason)
    {
        if (m_calls.empty()) {
            out.append(StreamChunk::finished(reason));
            return;
        }
        for (const auto &[index, acc] : m_calls) {
            // A call that never received a name cannot be matched to a tool and is dropped. One
            // without an id gets a fresh one, so that its result can refer to it.
            if (acc.name.isEmpty())
                continue;
            out.append(StreamChunk::toolUse(
                ToolCall{acc.id.isEmpty() ? newCallId() : acc.id, acc.name, ToolInput::fromJsonText(acc.arguments)}));
        }
        out.append(StreamChunk::finished(QStringLiteral("tool_calls")));
        m_calls.clear();
    }

    std::map<std::int64_t, Accumulator> m_calls; // ordered by index
};

} // namespace

// The limit key is worked out from the member m_baseURL, since the parameter has been moved from
// by then. Members are initialised in declaration order, so m_baseURL has to be declared before
// m_outputLimitKey.
OpenAIProvider::OpenAIProvider(QString apiKey, QUrl baseURL, QMap<QString, QString> customHeaders, ClientOptions options,
                               QString outputLimitKey)
    : m_apiKey(std::move(apiKey)), m_baseURL(std::move(baseURL)), m_customHeaders(std::move(customHeaders)),
      m_options(options), m_outputLimitKey(outputLimitKeyFor(m_baseURL, outputLimitKey))
{
}

// Matches the exact host, ignoring case, and there overrides the configured key. Any other host
// gets the configured key unchanged, even when it is empty.
QString OpenAIProvider::outputLimitKeyFor(const QUrl &endpoint, const QString &recordKey)
{
    if (endpoint.host().compare(QLatin1String("api.openai.com"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("max_completion_tokens");
    return recordKey;
}

// The system prompt goes in ahead of the conversation. Two fields are conditional: an empty limit
// key means no output limit is sent, and "tools" appears only when there is at least one tool.
QJsonObject OpenAIProvider::buildBody(const ChatRequest &r, const QString &outputLimitKey)
{
    QJsonArray messages;
    if (r.systemPrompt)
        messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                    {QStringLiteral("content"), *r.systemPrompt}});
    for (const LLMMessage &m : r.messages)
        appendWireMessages(messages, m);
    QJsonObject body{{QStringLiteral("model"), r.model},
                     {QStringLiteral("messages"), messages},
                     {QStringLiteral("stream"), true}};
    if (!outputLimitKey.isEmpty())
        body.insert(outputLimitKey, r.maxTokens);
    if (r.tools && !r.tools->isEmpty()) {
        QJsonArray tools;
        for (const ToolDefinition &t : *r.tools)
            tools.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("function")},
                                     {QStringLiteral("function"),
                                      QJsonObject{{QStringLiteral("name"), t.name},
                                                  {QStringLiteral("description"), t.description},
                                                  {QStringLiteral("parameters"), t.inputSchema}}}});
        body.insert(QStringLiteral("tools"), tools);
    }
    return body;
}

// Not a coroutine itself: headers and body are built during the call, and the generator returned
// is the one from runEventStream.
QCoro::AsyncGenerator<StreamChunk> OpenAIProvider::stream(ChatRequest request)
{
    HeaderList headers{{"Content-Type", "application/json"}};
    // An empty key sends no Authorization header at all, which lets servers that need no key be
    // used.
    if (!m_apiKey.isEmpty())
        headers.append({"Authorization", "Bearer " + m_apiKey.toUtf8()});
    appendCustomHeaders(headers, m_customHeaders);
    auto http = std::make_unique<StreamingRequest>(
        m_baseURL, headers, QJsonDocument(buildBody(request, m_outputLimitKey)).toJson(QJsonDocument::Compact), m_options,
        request.cancellation);
    return runEventStream(std::move(http), makeParser(), ErrorBodyStyle::JoinedLines);
}

// A new parser for each stream, because gathered tool calls must not carry over from one reply to
// the next.
std::unique_ptr<StreamParser> OpenAIProvider::makeParser()
{
    return std::make_unique<CompletionsParser>();
}

} // namespace vesk::ai

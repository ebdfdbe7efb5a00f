/*
 * Sends a chat request as one HTTP request in the Responses format and turns the answering event
 * stream into StreamChunks. stream() gathers headers and body, then hands the request and a fresh
 * ResponsesParser to runEventStream. On the way out, appendItems flattens the messages into a list
 * of items, since tool calls, tool outputs and reasoning stand there beside the messages and not
 * inside them. On the way in, the parser keeps state between events: one event opens a function
 * call, others fill it, and it is emitted when its arguments are done or the response ends.
 * Encrypted reasoning links both ways: the parser emits it as a block tagged with this format, and
 * appendItems sends back just the blocks with that tag.
 */
#include "VeskAI/OpenAIResponsesProvider.h"

#include "VeskAI/StreamingRequest.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <map>

namespace vesk::ai {

namespace {

using Kind = LLMMessage::ContentPart::Kind;

// Content is a plain string unless the message holds an image; only then is the typed array
// needed. The text "Hi" alone gives "content": "Hi", while "Hi" with a picture gives an array of
// one input_text and one input_image.
QJsonObject userItem(const LLMMessage &m)
{
    if (!m.hasPart(Kind::ImageBase64))
        return QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), m.textContent()}};
    // Text and images keep their order, so words that refer to the picture before them still do.
    // Parts of other kinds are left out; tool results have items of their own in appendItems.
    QJsonArray content;
    for (const auto &part : m.content) {
        if (part.kind == Kind::Text)
            content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("input_text")}, {QStringLiteral("text"), part.text}});
        else if (part.kind == Kind::ImageBase64)
            content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("input_image")},
                                       {QStringLiteral("image_url"), imageDataURL(part.mediaType, part.data)}});
    }
    return QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}};
}

// Text the model wrote earlier is typed "output_text", where the user's is "input_text": the
// format tells the two directions apart, so this item cannot share userItem's code.
QJsonObject assistantTextItem(const QString &text)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                       {QStringLiteral("role"), QStringLiteral("assistant")},
                       {QStringLiteral("content"),
                        QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("output_text")},
                                               {QStringLiteral("text"), text}}}}};
}

// Appends one or more items for a message, in the order the service must read them. An assistant
// message with one reasoning block, some text and two tool calls becomes four items: the
// reasoning, a message and two function_call items.
void appendItems(QJsonArray &out, const LLMMessage &m)
{
    switch (m.role) {
    case LLMMessage::Role::System:
        out.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), m.textContent()}});
        return;
    case LLMMessage::Role::User:
        if (m.hasPart(Kind::ToolResult)) {
            // Each result is an item of its own, tied to its call by call_id alone. The id must be
            // the one sent in the matching function_call item below, or the service cannot pair
            // them.
            for (const auto &part : m.content)
                if (part.kind == Kind::ToolResult)
                    out.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("function_call_output")},
                                           {QStringLiteral("call_id"), part.toolResult.toolCallId},
                                           {QStringLiteral("output"), part.toolResult.content}});
            // The user's own text and images go on after the outputs, as a
            // user item, instead of being dropped.
            if (const auto rest = m.userPartsBesideToolResults())
                out.append(userItem(*rest));
            return;
        }
        out.append(userItem(m));
        return;
    case LLMMessage::Role::Assistant: {
        // Encrypted reasoning goes back first, as it came: a function call
        // of a reasoning model is refused without the reasoning before it.
        for (const auto &part : m.content)
            if (part.kind == Kind::Reasoning && part.reasoning.format == APIFormat::OpenAIResponses)
                if (const auto item = part.reasoning.object())
                    out.append(*item);
        const QString text = m.textContent();
        // Without a tool call the message item goes out even when the text is empty, so the
        // assistant's turn keeps its place in the history. With a call, the call itself marks the
        // turn and empty text is skipped.
        if (!m.hasPart(Kind::ToolUse)) {
            out.append(assistantTextItem(text));
            return;
        }
        if (!text.isEmpty())
            out.append(assistantTextItem(text));
        // The format carries "arguments" as a string of JSON text, not as a nested object, hence
        // jsonString().
        for (const auto &part : m.content)
            if (part.kind == Kind::ToolUse)
                out.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("function_call")},
                                       {QStringLiteral("call_id"), part.toolCall.id},
                                       {QStringLiteral("name"), part.toolCall.name},
                                       {QStringLiteral("arguments"), part.toolCall.input.jsonString()}});
        return;
    }
    }
}

// Parser for a single response. It collects function calls in m_pending until they are whole, so
// an instance must not be shared between streams or used for a second one.
class ResponsesParser final : public StreamParser
{
public:
    // Takes one event and appends the chunks it yields, often none. Events without a string type,
    // or of a type not handled here, are passed over, so an event kind the service adds does not
    // end the answer. Failure events leave by exception, the end of the response by Step::Stop.
    Step onPayload(QByteArrayView payload, QList<StreamChunk> &out) override
    {
        const QByteArrayView trimmed = payload.trimmed();
        if (trimmed.isEmpty())
            return Step::Continue;
        const auto event = parseEventObject(trimmed);
        if (!event)
            return Step::Continue;
        const QJsonValue typeValue = event->value(QLatin1String("type"));
        if (!typeValue.isString())
            return Step::Continue;
        const QString type = typeValue.toString();
        // Set before the type is looked at more closely, so an event that yields no chunk, such as
        // "response.created", counts as well.
        if (type.startsWith(QLatin1String("response.")) || type == QLatin1String("error"))
            sawEvent = true;

        if (type == QLatin1String("response.output_text.delta")) {
            const QJsonValue d = event->value(QLatin1String("delta"));
            if (d.isString())
                out.append(StreamChunk::delta(d.toString()));
        } else if (type == QLatin1String("response.reasoning_summary_text.delta")) {
            const QJsonValue d = event->value(QLatin1String("delta"));
            if (d.isString())
                out.append(StreamChunk::thinking(d.toString()));
        } else if (type == QLatin1String("response.output_item.added")) {
            const QJsonObject item = event->value(QLatin1String("item")).toObject();
            const QJsonValue id = item.value(QLatin1String("id"));
            // The id is required because the later argument events name the call by this item id.
            // It differs from call_id, which the tool's output has to quote; the item id stands in
            // when call_id is absent.
            if (item.value(QLatin1String("type")).toString() == QLatin1String("function_call") && id.isString()) {
                const QJsonValue callId = item.value(QLatin1String("call_id"));
                const QJsonValue name = item.value(QLatin1String("name"));
                const QJsonValue args = item.value(QLatin1String("arguments"));
                // Arguments already given here are the start to which the deltas are added. A
                // repeated event for the same id replaces the entry and what it had gathered.
                m_pending.insert_or_assign(id.toString(),
                                           Pending{callId.isString() ? callId.toString() : id.toString(),
                                                   name.isString() ? name.toString() : QString(),
                                                   args.isString() ? args.toString() : QString()});
            }
        } else if (type == QLatin1String("response.function_call_arguments.delta")) {
            const QJsonValue itemId = event->value(QLatin1String("item_id"));
            const QJsonValue d = event->value(QLatin1String("delta"));
            if (itemId.isString() && d.isString()) {
                const auto it = m_pending.find(itemId.toString());
                if (it != m_pending.end()) {
                    // The chunk carries all the text so far, not just the new piece: the deltas
                    // {"a" and :1} are reported as {"a" and then {"a":1}. The text may therefore
                    // be incomplete JSON, and it is not parsed until the call is done.
                    it->second.arguments += d.toString();
                    out.append(StreamChunk::toolInputDelta(it->second.callId, it->second.name, it->second.arguments));
                }
            }
        } else if (type == QLatin1String("response.function_call_arguments.done")) {
            const QJsonValue itemId = event->value(QLatin1String("item_id"));
            if (itemId.isString()) {
                const auto it = m_pending.find(itemId.toString());
                if (it != m_pending.end()) {
                    // Copied first, because erasing the entry destroys what the iterator points
                    // to. The entry has to go, or the end of the response would emit the same call
                    // a second time.
                    const Pending p = it->second;
                    m_pending.erase(it);
                    // The full text in this event takes precedence over the gathered deltas, which
                    // serve only when it is missing.
                    const QJsonValue args = event->value(QLatin1String("arguments"));
                    out.append(StreamChunk::toolUse(
                        ToolCall{p.callId, p.name, ToolInput::fromJsonText(args.isString() ? args.toString() : p.arguments)}));
                }
            }
        } else if (type == QLatin1String("response.output_item.done")) {
            const QJsonObject item = event->value(QLatin1String("item")).toObject();
            // Reasoning without encrypted content is dropped: the request asks the service to
            // store nothing, so such an item would hold nothing to send back. Finished function
            // calls also arrive as this event but are ignored, being emitted by the arguments
            // event above.
            if (item.value(QLatin1String("type")).toString() == QLatin1String("reasoning")
                && item.value(QLatin1String("encrypted_content")).isString())
                out.append(StreamChunk::reasoningBlock(ReasoningBlock::fromObject(APIFormat::OpenAIResponses, item)));
        } else if (type == QLatin1String("response.completed") || type == QLatin1String("response.incomplete")) {
            // A missing response object counts as a plain "stop". Otherwise the status is passed
            // on as it came, such as "completed" or "incomplete", and a response without a string
            // status leaves the reason unset.
            std::optional<QString> reason;
            const QJsonValue response = event->value(QLatin1String("response"));
            if (!response.isObject())
                reason = QStringLiteral("stop");
            else if (response.toObject().value(QLatin1String("status")).isString())
                reason = response.toObject().value(QLatin1String("status")).toString();
            // Calls whose arguments were never reported as done are emitted with what was
            // gathered. This comes before the finished chunk, so that a reader who stops at that
            // chunk still gets them. Their order is that of the item ids, the map's keys.
            for (const auto &[id, p] : m_pending)
                out.append(StreamChunk::toolUse(ToolCall{p.callId, p.name, ToolInput::fromJsonText(p.arguments)}));
            m_pending.clear();
            out.append(StreamChunk::finished(reason));
            return Step::Stop;
        } else if (type == QLatin1String("response.failed")) {
            // toObject() gives an empty object for a missing or mistyped level, so an incomplete
            // failure event ends in the fixed text and is still thrown.
            const QJsonValue message = event->value(QLatin1String("response")).toObject().value(QLatin1String("error"))
                                           .toObject().value(QLatin1String("message"));
            throw LLMProviderError::streamError(message.isString() ? message.toString() : QStringLiteral("Response failed"));
        } else if (type == QLatin1String("error")) {
            const QJsonValue message = event->value(QLatin1String("message"));
            throw LLMProviderError::streamError(message.isString() ? message.toString() : QStringLiteral("Unknown error"));
        }
        return Step::Continue;
    }

    // The service always ends an answer with "response.completed" (or a
    // failure event); a body that ends before is one that was cut short
    // (Qt ends a reply whose chunk size is garbled as if it were whole).
    void onEnd(QList<StreamChunk> &out) override
    {
        Q_UNUSED(out);
        throw streamEndedWithoutEndEvent();
    }

private:
    // A function call whose arguments are still arriving.
    struct Pending
    {
        QString callId;
        QString name;
        QString arguments;
    };
    // Keyed by item id, not by callId. An entry lives from the event that adds the item until its
    // call is emitted.
    std::map<QString, Pending> m_pending;
};

} // namespace

OpenAIResponsesProvider::OpenAIResponsesProvider(QString apiKey, QUrl baseURL, QMap<QString, QString> customHeaders,
                                                 ClientOptions options, QString authClaim)
    : m_apiKey(std::move(apiKey)), m_baseURL(std::move(baseURL)), m_customHeaders(std::move(customHeaders)),
      m_options(options), m_authClaim(std::move(authClaim))
{
}

// Changes only the path, so a query in baseURL stays in place. The paths "/api" and "/api/" both
// become "/api/codex/responses", and an empty path becomes "/codex/responses".
QUrl OpenAIResponsesProvider::endpoint(const QUrl &baseURL)
{
    QUrl url = baseURL;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("codex/responses"));
    return url;
}

// Gives nothing at the first step that does not fit, so a key that is not such a token is no
// error: stream() then just omits the account header.
std::optional<QString> OpenAIResponsesProvider::accountId(const QString &token, const QString &authClaim)
{
    const QStringList pieces = token.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    QByteArray segment = pieces.at(1).toLatin1();
    if (pieces.at(1).size() != segment.size())
        return std::nullopt;
    // Token segments are written without padding, so it is put back up to a multiple of four: 10
    // characters get two "=" and become 12.
    while (segment.size() % 4 != 0)
        segment.append('=');
    // Tokens use the URL form of base64, while the decoder is called for the standard alphabet.
    // Without this swap, a "-" or "_" would make the strict decoding below fail.
    segment.replace('-', '+').replace('_', '/');
    const auto decoded = QByteArray::fromBase64Encoding(segment, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue claim = doc.object().value(authClaim);
    if (!claim.isObject())
        return std::nullopt;
    const QJsonValue id = claim.toObject().value(QLatin1String("chatgpt_account_id"));
    if (!id.isString())
        return std::nullopt;
    return id.toString();
}

// Depends on the request alone, not on the provider's settings.
QJsonObject OpenAIResponsesProvider::buildBody(const ChatRequest &r)
{
    QJsonArray input;
    for (const LLMMessage &m : r.messages)
        appendItems(input, m);
    // The system prompt travels as "instructions", apart from the input, while messages of the
    // system role stay in the input. The default text replaces only an unset prompt; one that is
    // set but empty is sent empty.
    QJsonObject body{{QStringLiteral("model"), r.model},
                     {QStringLiteral("instructions"), r.systemPrompt.value_or(QStringLiteral("You are a helpful assistant."))},
                     {QStringLiteral("input"), input},
                     {QStringLiteral("store"), false},
                     // Nothing is kept on the service, so the reasoning of a
                     // tool call comes back encrypted, to be sent again with
                     // the call's output.
                     {QStringLiteral("include"), QJsonArray{QStringLiteral("reasoning.encrypted_content")}},
                     {QStringLiteral("stream"), true}};
    // The key is left out when there are no tools. Name and parameters stand directly beside
    // "type", not inside a nested "function" object as in the chat-completions format.
    if (r.tools && !r.tools->isEmpty()) {
        QJsonArray tools;
        for (const ToolDefinition &t : *r.tools)
            tools.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("function")},
                                     {QStringLiteral("name"), t.name},
                                     {QStringLiteral("description"), t.description},
                                     {QStringLiteral("parameters"), t.inputSchema}});
        body.insert(QStringLiteral("tools"), tools);
    }
    return body;
}

// Not a coroutine itself: headers, body and request object are built during the call, before the
// caller asks for the first chunk, and only runEventStream's generator is returned.
QCoro::AsyncGenerator<StreamChunk> OpenAIResponsesProvider::stream(ChatRequest request)
{
    HeaderList headers{{"Content-Type", "application/json"},
                       {"Authorization", "Bearer " + m_apiKey.toUtf8()},
                       {"accept", "text/event-stream"},
                       {"OpenAI-Beta", "responses=experimental"}};
    if (const auto account = accountId(m_apiKey, m_authClaim))
        headers.append({"chatgpt-account-id", account->toUtf8()});
    appendCustomHeaders(headers, m_customHeaders);
    auto http = std::make_unique<StreamingRequest>(
        endpoint(m_baseURL), headers, QJsonDocument(buildBody(request)).toJson(QJsonDocument::Compact), m_options,
        request.cancellation);
    return runEventStream(std::move(http), makeParser(), ErrorBodyStyle::JoinedLines);
}

// A new parser for each stream, as the pending calls of one response must not reach another.
std::unique_ptr<StreamParser> OpenAIResponsesProvider::makeParser()
{
    return std::make_unique<ResponsesParser>();
}

} // namespace vesk::ai

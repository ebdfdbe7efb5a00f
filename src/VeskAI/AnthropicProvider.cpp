/*
 * Turns a chat request into a Messages API call and its event stream back into chunks. buildBody
 * makes the JSON body, with contentOf shaping each message, and stream sends it and hands the
 * connection and a fresh parser to runEventStream. The parser gathers thinking, signatures and
 * tool input per block index until that block's stop event, while text and thinking are also
 * passed on as they arrive. A finished chunk is given only when a stop event or the end of the
 * body finds no block still open.
 */
#include "VeskAI/AnthropicProvider.h"

#include "VeskAI/StreamingRequest.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <map>

namespace vesk::ai {

namespace {

// Case-sensitive substring match, so prefixes and suffixes do not matter: "claude-opus-4-6" and
// "claude-opus-4.6" both match, "claude-opus-4-5" does not. Both spellings must be listed because
// nothing is normalised first. The result changes the token limit and the thinking fields in
// buildBody, so a new model family of this kind has to be added here.
bool isAdaptiveThinkingModel(const QString &model)
{
    for (const char *marker : {"opus-4-6", "opus-4.6", "opus-4-7", "opus-4.7", "sonnet-4-6", "sonnet-4.6"})
        if (model.contains(QLatin1String(marker)))
            return true;
    return false;
}

// Gives either a plain string or an array of blocks; the wire format takes both for content.
// Reasoning recorded in another API format never goes out: it does not stop a message counting as
// plain text, and the loops below leave it out.
QJsonValue contentOf(const LLMMessage &message)
{
    using Kind = LLMMessage::ContentPart::Kind;
    bool allText = true;
    for (const auto &part : message.content)
        if (part.kind != Kind::Text && !(part.kind == Kind::Reasoning && part.reasoning.format != APIFormat::AnthropicMessages))
            allText = false;
    // Also taken for a message with no parts, since the flag starts true.
    if (allText)
        return message.textContent();
    QJsonArray blocks;
    // The answer's thinking goes back first, as it came: the service checks
    // each block's signature and wants them ahead of the text and calls.
    for (const auto &part : message.content) {
        if (part.kind != Kind::Reasoning || part.reasoning.format != APIFormat::AnthropicMessages)
            continue;
        // A stored block that yields no object is left out, rather than sent as an empty one.
        if (const auto block = part.reasoning.object())
            blocks.append(*block);
    }
    for (const auto &part : message.content) {
        switch (part.kind) {
        case Kind::Text:
            blocks.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), part.text}});
            break;
        case Kind::ImageBase64:
            blocks.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                                      {QStringLiteral("source"),
                                       QJsonObject{{QStringLiteral("type"), QStringLiteral("base64")},
                                                   {QStringLiteral("media_type"), part.mediaType},
                                                   {QStringLiteral("data"), part.data}}}});
            break;
        case Kind::ToolUse:
            // The input goes out as a JSON object here, although it arrives from the stream as
            // text in pieces. The id must be the one the service gave, because the later
            // tool_result names its call by it.
            blocks.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("tool_use")},
                                      {QStringLiteral("id"), part.toolCall.id},
                                      {QStringLiteral("name"), part.toolCall.name},
                                      {QStringLiteral("input"), part.toolCall.input.jsonObject()}});
            break;
        case Kind::ToolResult:
            blocks.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("tool_result")},
                                      {QStringLiteral("tool_use_id"), part.toolResult.toolCallId},
                                      {QStringLiteral("content"), part.toolResult.content},
                                      {QStringLiteral("is_error"), part.toolResult.isError}});
            break;
        // Nothing to add: reasoning of this format was placed by the loop above, and that of other
        // formats is dropped.
        case Kind::Reasoning:
            break;
        }
    }
    return blocks;
}

// Event parser state for one stream. Blocks are kept by their index, so
// thinking and text that interleave, and a block that never closes, are
// told apart.
class AnthropicParser final : public StreamParser
{
public:
    // Takes one event and returns Stop only for "message_stop". Payloads that are not an object,
    // or have no string type, are skipped without setting sawEvent, so they do not count as part
    // of an answer.
    Step onPayload(QByteArrayView payload, QList<StreamChunk> &out) override
    {
        const auto event = parseEventObject(payload);
        if (!event)
            return Step::Continue;
        const QJsonValue typeValue = event->value(QLatin1String("type"));
        if (!typeValue.isString())
            return Step::Continue;
        // Events without a usable index all share the entry at -1, so a start and stop that both
        // lack it still pair up.
        const int index = event->value(QLatin1String("index")).toInt(-1);
        // Most events of an answer are text deltas, some one character
        // long: they are told by comparing values, with no text made for
        // the names.
        static const QJsonValue kBlockDelta(QStringLiteral("content_block_delta"));
        static const QJsonValue kTextDelta(QStringLiteral("text_delta"));
        if (typeValue == kBlockDelta) {
            const QJsonObject delta = event->value(QLatin1String("delta")).toObject();
            if (delta.value(QLatin1String("type")) == kTextDelta) {
                // Indexing the map opens the entry even if no start event came. Text that is cut
                // off before its stop event therefore leaves a block open, which "message_stop"
                // and onEnd both take as an unfinished answer.
                sawEvent = true;
                (void)m_blocks[index];
                const QJsonValue t = delta.value(QLatin1String("text"));
                if (t.isString())
                    out.append(StreamChunk::delta(t.toString()));
                return Step::Continue;
            }
        }
        const QString type = typeValue.toString();

        if (type == QLatin1String("content_block_start")) {
            sawEvent = true;
            const QJsonObject block = event->value(QLatin1String("content_block")).toObject();
            const QString blockType = block.value(QLatin1String("type")).toString();
            Block &state = m_blocks[index];
            // A start event clears whatever an earlier block left at this index; otherwise old
            // thinking or tool input would be joined to the new block's.
            state = Block{};
            state.type = blockType;
            if (blockType == QLatin1String("tool_use")) {
                const QJsonValue id = block.value(QLatin1String("id"));
                const QJsonValue name = block.value(QLatin1String("name"));
                // Id and name stay unset unless they are strings. closeBlock needs both before it
                // gives out a tool call.
                state.toolId = id.isString() ? std::optional<QString>(id.toString()) : std::nullopt;
                state.toolName = name.isString() ? std::optional<QString>(name.toString()) : std::nullopt;
            } else if (blockType == QLatin1String("thinking")) {
                // The start event may already carry the first piece. It is kept for the closing
                // block and shown at once, so the deltas can simply append.
                state.thinking = block.value(QLatin1String("thinking")).toString();
                state.signature = block.value(QLatin1String("signature")).toString();
                if (!state.thinking.isEmpty())
                    out.append(StreamChunk::thinking(state.thinking));
            } else if (blockType == QLatin1String("redacted_thinking")) {
                // Kept whole, as the content is opaque and has to go back unchanged.
                state.redacted = block;
            }
        } else if (type == QLatin1String("content_block_delta")) {
            sawEvent = true;
            const QJsonObject delta = event->value(QLatin1String("delta")).toObject();
            const QString deltaType = delta.value(QLatin1String("type")).toString();
            // A delta without a start event makes an entry with an empty type and no tool id, for
            // which closeBlock gives out nothing.
            Block &state = m_blocks[index];
            if (deltaType == QLatin1String("thinking_delta")) {
                const QJsonValue t = delta.value(QLatin1String("thinking"));
                if (t.isString()) {
                    // The piece is used twice: added to the full text that is sent back with its
                    // signature later, and passed on alone for display.
                    state.thinking += t.toString();
                    out.append(StreamChunk::thinking(t.toString()));
                }
            } else if (deltaType == QLatin1String("signature_delta")) {
                const QJsonValue t = delta.value(QLatin1String("signature"));
                if (t.isString())
                    state.signature += t.toString();
            } else if (deltaType == QLatin1String("text_delta")) {
                const QJsonValue t = delta.value(QLatin1String("text"));
                if (t.isString())
                    out.append(StreamChunk::delta(t.toString()));
            } else if (deltaType == QLatin1String("input_json_delta")) {
                const QJsonValue t = delta.value(QLatin1String("partial_json"));
                if (t.isString()) {
                    // The chunk carries all the input so far, not just the new piece: the pieces
                    // {"a" and :1} give {"a" and then {"a":1}. It is usually not complete JSON
                    // until the block stops.
                    state.toolInput += t.toString();
                    out.append(StreamChunk::toolInputDelta(state.toolId.value_or(QString()),
                                                           state.toolName.value_or(QString()), state.toolInput));
                }
            }
        } else if (type == QLatin1String("content_block_stop")) {
            sawEvent = true;
            // A stop for an index that was never opened is ignored.
            const auto it = m_blocks.find(index);
            if (it != m_blocks.end()) {
                // Copied before the erase, which destroys the entry. Erasing first also means the
                // block no longer counts as open whatever closeBlock does with it.
                const Block state = it->second;
                m_blocks.erase(it);
                closeBlock(state, out);
            }
        } else if (type == QLatin1String("message_delta")) {
            sawEvent = true;
            // The reason comes before the end event, so it is held until then. A delta without a
            // string reason leaves an earlier one in place.
            const QJsonValue reason = event->value(QLatin1String("delta")).toObject().value(QLatin1String("stop_reason"));
            if (reason.isString())
                m_stopReason = reason.toString();
        } else if (type == QLatin1String("message_stop")) {
            sawEvent = true;
            // An open block here may hold half a tool call, so the answer fails instead of being
            // reported as finished.
            if (!m_blocks.empty())
                throw LLMProviderError::streamError(QStringLiteral("the answer ended inside an unfinished block"));
            // With an explicit end event a missing reason is read as a normal end. onEnd has no
            // such fallback, because there the reason is the only sign that the answer was
            // complete.
            out.append(StreamChunk::finished(m_stopReason.value_or(QStringLiteral("end_turn"))));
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

    // The service ends an answer with its stop reason and "message_stop";
    // a body that ends before the stop reason, or inside a block, was cut
    // short (Qt ends a reply whose chunk size is garbled as if it were
    // whole). Only the closing "message_stop" may be missing.
    void onEnd(QList<StreamChunk> &out) override
    {
        if (!m_stopReason || !m_blocks.empty())
            throw streamEndedWithoutEndEvent();
        out.append(StreamChunk::finished(*m_stopReason));
    }

private:
    // What is known of one block between its start and stop events. Which fields are filled
    // depends on the type; a text block leaves them empty, since its text is passed on and not
    // kept.
    struct Block
    {
        QString type;
        std::optional<QString> toolId;
        std::optional<QString> toolName;
        // Raw JSON text, parsed only when the block closes.
        QString toolInput;
        QString thinking;
        QString signature;
        QJsonObject redacted;
    };

    // Gives out the whole result of a closed block. Text blocks add nothing here because their
    // deltas already carried everything.
    static void closeBlock(const Block &state, QList<StreamChunk> &out)
    {
        if (state.type == QLatin1String("thinking")) {
            // Unsigned thinking cannot go back; the service refuses it.
            if (state.signature.isEmpty())
                return;
            // Rebuilt from the joined pieces in the shape contentOf later sends back. The
            // signature covers the thinking text, so neither may be trimmed or altered on the way.
            out.append(StreamChunk::reasoningBlock(ReasoningBlock::fromObject(
                APIFormat::AnthropicMessages, QJsonObject{{QStringLiteral("type"), QStringLiteral("thinking")},
                                                          {QStringLiteral("thinking"), state.thinking},
                                                          {QStringLiteral("signature"), state.signature}})));
        } else if (state.type == QLatin1String("redacted_thinking")) {
            out.append(StreamChunk::reasoningBlock(ReasoningBlock::fromObject(APIFormat::AnthropicMessages, state.redacted)));
        } else if (state.toolId && state.toolName) {
            // Told by the id and name being set, which only a "tool_use" start does.
            out.append(StreamChunk::toolUse(ToolCall{*state.toolId, *state.toolName, ToolInput::fromJsonText(state.toolInput)}));
        }
    }

    // Holds only open blocks: entries go at their stop event, so an empty map means that all
    // blocks seen so far are closed.
    std::map<int, Block> m_blocks;
    std::optional<QString> m_stopReason;
};

} // namespace

AnthropicProvider::AnthropicProvider(QString apiKey, QUrl baseURL, QMap<QString, QString> customHeaders,
                                     ClientOptions options)
    : m_apiKey(std::move(apiKey)), m_baseURL(std::move(baseURL)), m_customHeaders(std::move(customHeaders)),
      m_options(options)
{
}

// Depends on the request alone, with no key, address or header. Optional fields are left out
// entirely when not set, not sent as null.
QJsonObject AnthropicProvider::buildBody(const ChatRequest &r)
{
    const bool adaptive = isAdaptiveThinkingModel(r.model);
    // A budget of zero or less counts as no budget.
    const bool usableBudget = r.thinkingBudget && *r.thinkingBudget >= 1;
    // 64 bits: a budget near the int limit plus the answer's share must not
    // wrap round to a negative limit.
    qint64 maxTokens = r.maxTokens;
    // The limit covers thinking and answer together, so it must exceed the budget. With a limit of
    // 4096 and a budget of 10000 it becomes 11024; a limit of 32000 stays as it is. Adaptive
    // models are sent no budget, so their limit is not raised.
    if (usableBudget && !adaptive)
        maxTokens = std::max<qint64>(r.maxTokens, qint64(*r.thinkingBudget) + 1024);

    QJsonObject body{{QStringLiteral("model"), r.model},
                     {QStringLiteral("max_tokens"), maxTokens},
                     {QStringLiteral("stream"), true}};
    // Thinking is requested only with an effort other than "off". Adaptive models get the effort
    // itself; others get the token budget, and without a usable budget they get no thinking field
    // even though an effort is set.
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
    // The system prompt is a top-level field in this format, not a message.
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
        // The messages array has no system role here, so such messages are skipped; system text
        // reaches the service only through systemPrompt.
        if (m.role == LLMMessage::Role::System)
            continue;
        messages.append(QJsonObject{
            {QStringLiteral("role"), m.role == LLMMessage::Role::User ? QStringLiteral("user") : QStringLiteral("assistant")},
            {QStringLiteral("content"), contentOf(m)}});
    }
    body.insert(QStringLiteral("messages"), messages);
    return body;
}

// There is no co_yield here, so this is a plain function that returns another generator: the
// headers and body are built at the call, not when the first chunk is pulled.
QCoro::AsyncGenerator<StreamChunk> AnthropicProvider::stream(ChatRequest request)
{
    HeaderList headers{{"Content-Type", "application/json"},
                       {"x-api-key", m_apiKey.toUtf8()},
                       {"anthropic-version", "2023-06-01"}};
    appendCustomHeaders(headers, m_customHeaders);
    auto http = std::make_unique<StreamingRequest>(
        m_baseURL, headers, QJsonDocument(buildBody(request)).toJson(QJsonDocument::Compact), m_options,
        request.cancellation);
    // Ownership of the connection and the parser passes to the generator's side; nothing of either
    // is kept in the provider, so one stream's state cannot reach the next.
    return runEventStream(std::move(http), makeParser(), ErrorBodyStyle::ErrorMessageField);
}

// The parser remembers open blocks and the stop reason, so each stream needs its own.
std::unique_ptr<StreamParser> AnthropicProvider::makeParser()
{
    return std::make_unique<AnthropicParser>();
}

} // namespace vesk::ai

/*
 * Builds the units of a streamed reply and renders them as text. Each factory starts from a
 * default StreamChunk, sets kind and moves its arguments into the fields that belong to that kind.
 * The rest stay at their defaults, which matters because the defaulted operator== compares every
 * field, including those the kind does not use.
 */
#include "VeskAI/StreamChunk.h"

namespace vesk::ai {

StreamChunk StreamChunk::delta(QString text)
{
    StreamChunk c;
    c.kind = Kind::Delta;
    c.text = std::move(text);
    return c;
}

StreamChunk StreamChunk::thinking(QString text)
{
    StreamChunk c;
    c.kind = Kind::Thinking;
    c.text = std::move(text);
    return c;
}

StreamChunk StreamChunk::toolUse(ToolCall call)
{
    StreamChunk c;
    c.kind = Kind::ToolUse;
    c.toolCall = std::move(call);
    return c;
}

StreamChunk StreamChunk::toolInputDelta(QString id, QString name, QString partialJSON)
{
    StreamChunk c;
    c.kind = Kind::ToolInputDelta;
    c.toolId = std::move(id);
    c.toolName = std::move(name);
    c.partialJSON = std::move(partialJSON);
    return c;
}

StreamChunk StreamChunk::finished(std::optional<QString> stopReason)
{
    StreamChunk c;
    c.kind = Kind::Finished;
    c.stopReason = std::move(stopReason);
    return c;
}

// Shares the text field with delta() and thinking(), so a reader must check kind before treating
// text as part of the answer.
StreamChunk StreamChunk::error(QString text)
{
    StreamChunk c;
    c.kind = Kind::Error;
    c.text = std::move(text);
    return c;
}

StreamChunk StreamChunk::reasoningBlock(ReasoningBlock block)
{
    StreamChunk c;
    c.kind = Kind::Reasoning;
    c.reasoning = std::move(block);
    return c;
}

QString describe(const StreamChunk &c)
{
    switch (c.kind) {
    case StreamChunk::Kind::Delta:
        return QStringLiteral("delta(%1)").arg(c.text);
    case StreamChunk::Kind::Thinking:
        return QStringLiteral("thinking(%1)").arg(c.text);
    case StreamChunk::Kind::ToolUse:
        // The multi-argument arg() substitutes in one pass, so a "%2" inside an id or the JSON is
        // printed as it stands; chained calls would replace it.
        return QStringLiteral("toolUse(%1, %2, %3)").arg(c.toolCall.id, c.toolCall.name, c.toolCall.input.jsonString());
    case StreamChunk::Kind::ToolInputDelta:
        return QStringLiteral("toolInputDelta(%1, %2, %3)").arg(c.toolId, c.toolName, c.partialJSON);
    case StreamChunk::Kind::Finished:
        return QStringLiteral("finished(%1)").arg(c.stopReason.value_or(QStringLiteral("<none>")));
    case StreamChunk::Kind::Error:
        return QStringLiteral("error(%1)").arg(c.text);
    case StreamChunk::Kind::Reasoning:
        return QStringLiteral("reasoning(%1, %2)").arg(toRawValue(c.reasoning.format), c.reasoning.data);
    }
    // Reached only if kind holds none of the enumerators above; the result is then a null QString.
    return {};
}

} // namespace vesk::ai

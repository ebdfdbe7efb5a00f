/*
 * Builds message parts, picks parts out of a message, and converts roles to and from their text
 * names. Each make function sets the kind and just the fields that belong to it, leaving the
 * others at their defaults, so parts made from equal input compare equal. Readers must check the
 * kind before using a payload field.
 */
#include "VeskAI/LLMMessage.h"

#include <algorithm>

namespace vesk::ai {

LLMMessage::ContentPart LLMMessage::ContentPart::makeText(QString text)
{
    ContentPart p;
    p.kind = Kind::Text;
    p.text = std::move(text);
    return p;
}

LLMMessage::ContentPart LLMMessage::ContentPart::makeImage(QString base64, QString mediaType)
{
    ContentPart p;
    p.kind = Kind::ImageBase64;
    p.data = std::move(base64);
    p.mediaType = std::move(mediaType);
    return p;
}

LLMMessage::ContentPart LLMMessage::ContentPart::makeToolUse(ToolCall call)
{
    ContentPart p;
    p.kind = Kind::ToolUse;
    p.toolCall = std::move(call);
    return p;
}

LLMMessage::ContentPart LLMMessage::ContentPart::makeToolResult(vesk::ai::ToolResult result)
{
    ContentPart p;
    p.kind = Kind::ToolResult;
    p.toolResult = std::move(result);
    return p;
}

LLMMessage::ContentPart LLMMessage::ContentPart::makeReasoning(ReasoningBlock block)
{
    ContentPart p;
    p.kind = Kind::Reasoning;
    p.reasoning = std::move(block);
    return p;
}

QString LLMMessage::textContent() const
{
    QString out;
    for (const auto &part : content)
        if (part.kind == ContentPart::Kind::Text)
            out += part.text;
    return out;
}

bool LLMMessage::hasPart(ContentPart::Kind kind) const
{
    return std::any_of(content.begin(), content.end(), [kind](const ContentPart &p) { return p.kind == kind; });
}

std::optional<LLMMessage> LLMMessage::userPartsBesideToolResults() const
{
    // The explicit list type selects the constructor that takes parts; the text constructor would
    // add an empty text part, and the emptiness test below could never succeed. Example: tool
    // result, image, text gives a user message with image, text, in that order.
    LLMMessage rest(Role::User, QList<ContentPart>{});
    for (const auto &part : content)
        if (part.kind == ContentPart::Kind::Text || part.kind == ContentPart::Kind::ImageBase64)
            rest.content.append(part);
    if (rest.content.isEmpty())
        return std::nullopt;
    return rest;
}

QString toRawValue(LLMMessage::Role role)
{
    switch (role) {
    case LLMMessage::Role::System:
        return QStringLiteral("system");
    case LLMMessage::Role::User:
        return QStringLiteral("user");
    case LLMMessage::Role::Assistant:
        return QStringLiteral("assistant");
    }
    return {};
}

// Inverse of toRawValue, so both lists of names must change together. The match is exact: "User"
// gives nothing.
std::optional<LLMMessage::Role> roleFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("system"))
        return LLMMessage::Role::System;
    if (raw == QLatin1String("user"))
        return LLMMessage::Role::User;
    if (raw == QLatin1String("assistant"))
        return LLMMessage::Role::Assistant;
    return std::nullopt;
}

} // namespace vesk::ai

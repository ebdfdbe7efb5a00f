#pragma once

#include "VeskAI/ReasoningBlock.h"
#include "VeskAI/ToolCall.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesk::ai {

// One message of a provider-neutral conversation.
//
// A tool exchange is laid out as: the assistant's message with its text part
// (when it has text) and then one ToolUse part per call, in call order; the
// next message has role User and one ToolResult part per call. Attached
// images and quoted text are parts of a user message before the user's own
// text. System instructions go in sendMessage's systemPrompt, never here.
// An assistant message may also carry Reasoning parts, before its text:
// opaque blocks a client sends back only to the provider and model they
// came from (see ReasoningBlock); every other client leaves them out.
struct LLMMessage
{
    enum class Role { System, User, Assistant };

    struct ContentPart
    {
        enum class Kind { Text, ImageBase64, ToolUse, ToolResult, Reasoning };
        Kind kind = Kind::Text;
        QString text;        // Text
        QString data;        // ImageBase64: standard Base64, no line breaks
        QString mediaType;   // ImageBase64: e.g. "image/png"
        ToolCall toolCall;   // ToolUse
        vesk::ai::ToolResult toolResult; // ToolResult
        ReasoningBlock reasoning; // Reasoning

        [[nodiscard]] static ContentPart makeText(QString text);
        [[nodiscard]] static ContentPart makeImage(QString base64, QString mediaType);
        [[nodiscard]] static ContentPart makeToolUse(ToolCall call);
        [[nodiscard]] static ContentPart makeToolResult(vesk::ai::ToolResult result);
        [[nodiscard]] static ContentPart makeReasoning(ReasoningBlock block);

        friend bool operator==(const ContentPart &, const ContentPart &) = default;
    };

    Role role = Role::User;
    QList<ContentPart> content;

    LLMMessage() = default;
    LLMMessage(Role r, QList<ContentPart> parts) : role(r), content(std::move(parts)) {}
    // A message with exactly one text part (also when the text is empty).
    LLMMessage(Role r, const QString &text) : role(r), content{ContentPart::makeText(text)} {}

    // All text parts joined with no separator; other parts add nothing.
    [[nodiscard]] QString textContent() const;
    [[nodiscard]] bool hasPart(ContentPart::Kind kind) const;
    // The text and image parts of a user message that also carries tool
    // results, as a user message of their own; empty when there are none.
    // Wire formats that put tool results in separate messages send these
    // after them, so the user's own words and images are not lost.
    [[nodiscard]] std::optional<LLMMessage> userPartsBesideToolResults() const;

    friend bool operator==(const LLMMessage &, const LLMMessage &) = default;
};

[[nodiscard]] QString toRawValue(LLMMessage::Role role);
[[nodiscard]] std::optional<LLMMessage::Role> roleFromRawValue(const QString &raw);

} // namespace vesk::ai

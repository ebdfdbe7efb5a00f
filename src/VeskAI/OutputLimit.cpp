/*
 * Works out how many output tokens a request may ask for, in two steps that share no state: a
 * rough size of the prompt, then the room the context window leaves beside it.
 */
#include "VeskAI/OutputLimit.h"

#include <QJsonDocument>

#include <algorithm>

namespace vesk::ai {

namespace {

// What an attached image costs a model at most, roughly, whatever its size.
constexpr qint64 ImageTokens = 1600;

} // namespace

qint64 estimatePromptTokens(const QList<LLMMessage> &messages, const std::optional<QString> &systemPrompt,
                            const std::optional<QList<ToolDefinition>> &tools)
{
    qint64 characters = systemPrompt ? systemPrompt->size() : 0;
    qint64 images = 0;
    for (const LLMMessage &message : messages) {
        for (const LLMMessage::ContentPart &part : message.content) {
            switch (part.kind) {
            case LLMMessage::ContentPart::Kind::Text:
                characters += part.text.size();
                break;
            case LLMMessage::ContentPart::Kind::ImageBase64:
                ++images;
                break;
            case LLMMessage::ContentPart::Kind::ToolUse:
                characters += part.toolCall.name.size() + part.toolCall.input.jsonString().size();
                break;
            case LLMMessage::ContentPart::Kind::ToolResult:
                characters += part.toolResult.content.size();
                break;
            case LLMMessage::ContentPart::Kind::Reasoning:
                characters += part.reasoning.data.size();
                break;
            }
        }
    }
    if (tools) {
        // A tool's schema is counted as compact JSON, without the indentation that would inflate
        // the estimate.
        for (const ToolDefinition &tool : *tools)
            characters += tool.name.size() + tool.description.size()
                + QJsonDocument(tool.inputSchema).toJson(QJsonDocument::Compact).size();
    }
    // Divides once, rounding up, so many short parts do not each add a rounding error. Ten
    // characters give 4 tokens, with one image 1604, and an empty prompt gives 0.
    return (characters + 2) / 3 + images * ImageTokens;
}

// With a model limit of 8192 and a window of 32000, a prompt of 30000 leaves 2000, and one of
// 40000 gives 1.
int outputTokenLimit(int modelMaxTokens, int contextWindow, qint64 promptTokens)
{
    qint64 limit = std::max(1, modelMaxTokens);
    if (contextWindow > 0)
        limit = std::min<qint64>(limit, qint64(contextWindow) - std::max<qint64>(0, promptTokens));
    // The cast cannot overflow, as the value never exceeds the larger of 1 and modelMaxTokens.
    return int(std::max<qint64>(1, limit));
}

} // namespace vesk::ai

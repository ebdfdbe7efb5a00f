#pragma once

#include "VeskAI/ProviderInfo.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vesk::ai {

// A provider's signed or encrypted reasoning of one answer, kept so it can
// go back unchanged in the next request of the same tool loop: an Anthropic
// "thinking" or "redacted_thinking" block, the Gemini parts of the answer
// with their thought signatures, an OpenAI Responses "reasoning" item.
//
// data is compact JSON text written by the client of `format`; only that
// client reads it, and sends it back as it came. It is never shown to the
// user. providerId and model say where it came from (set by the agent, not
// the client): a request to any other provider or model leaves it out.
struct ReasoningBlock
{
    APIFormat format = APIFormat::AnthropicMessages;
    QString data;
    QString providerId;
    QString model;

    // The JSON object data holds, or nothing when it holds none.
    [[nodiscard]] std::optional<QJsonObject> object() const;
    [[nodiscard]] static ReasoningBlock fromObject(APIFormat format, const QJsonObject &object);

    // Stored form: {"format", "data", "providerId", "model"}; nothing for a
    // form with a missing or unknown key, or data that is not a JSON object.
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static std::optional<ReasoningBlock> fromJson(const QJsonObject &object);

    friend bool operator==(const ReasoningBlock &, const ReasoningBlock &) = default;
};

} // namespace vesk::ai

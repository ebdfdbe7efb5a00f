#pragma once

#include "VeskAI/ProviderInfo.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vesk::ai {

// A caller's choice of provider and model, with the optional reasoning
// settings (only the Anthropic client acts on them). JSON: "providerId" and
// "model" always, the thinking keys only when present.
struct ProviderConfig
{
    QString providerId;
    QString model;
    std::optional<int> thinkingBudget;
    std::optional<QString> thinkingEffort;

    // With no model, takes the provider's default from the shared registry
    // (empty when the provider is not registered). Takes the registry lock.
    [[nodiscard]] static ProviderConfig make(const QString &providerId, std::optional<QString> model = std::nullopt,
                                             std::optional<int> thinkingBudget = std::nullopt,
                                             std::optional<QString> thinkingEffort = std::nullopt);

    // The configured model's row in its own provider's list, or nothing.
    [[nodiscard]] std::optional<ModelInfo> modelInfo() const;
    // The model's output-token limit, or 4096 when the model is not listed.
    [[nodiscard]] int maxTokens() const;

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static std::optional<ProviderConfig> fromJson(const QJsonObject &object);

    friend bool operator==(const ProviderConfig &, const ProviderConfig &) = default;
};

} // namespace vesk::ai

#pragma once

// The model and settings menu of the input bar, as data: the chat model
// a panel starts with, the row of one model in any model picker, and the
// menu built from the configured providers and the panel's three
// selections. The widget turns a ChatSettingsMenuModel into a QMenu and
// sends the user's choice back through the choose* functions, which write
// the settings at once (where the chat engine reads them when it sends).
//
// The selections follow the settings: the button reads them again at each
// change of the chat's keys, so the label always names the provider and
// model the next message goes to, also after a change in the AI settings.

#include "VeskAI/ConfiguredProviderStore.h"
#include "VeskAI/ProviderInfo.h"
#include "library/support/AgentPermissionLevel.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace vesk {

class Preferences;

namespace ai {
class ProviderRegistry;
}

// "aiModel" when it is not empty; else the default model of the provider
// named by "aiProvider" (its registered default when absent; an empty stored value
// stays empty); else the empty text.
[[nodiscard]] QString resolvedChatModelId(const Preferences &preferences, const ai::ProviderRegistry &registry);
// Over Preferences::shared() and ProviderRegistry::shared().
[[nodiscard]] QString resolvedChatModelId();

// One option of a picker: the name shown as it is, the id as its tag.
struct ModelPickerRow
{
    QString text;
    QString tag;
    friend bool operator==(const ModelPickerRow &, const ModelPickerRow &) = default;
};
[[nodiscard]] ModelPickerRow modelPickerRow(const ai::ModelInfo &model);
[[nodiscard]] ModelPickerRow modelPickerRow(const ai::ProviderInfo &provider);

struct ChatSettingsSelection
{
    QString model;
    QString effort;
    AgentPermissionLevel permission = AgentPermissionLevel::smart;
    // The provider the chat sends to ("aiProvider", its registered default
    // when absent); none: any provider offering the model.
    std::optional<QString> provider;

    // The selections as the chat reads them: resolvedChatModelId,
    // "thinkingEffort" ("high" when it holds no text), the stored permission
    // level and the chat's provider.
    [[nodiscard]] static ChatSettingsSelection initial(const Preferences &preferences,
                                                       const ai::ProviderRegistry &registry);
};

struct ChatMenuChoice
{
    QString text;
    QString value; // model id, stored effort, stored permission
    bool checked = false;
    friend bool operator==(const ChatMenuChoice &, const ChatMenuChoice &) = default;
};

struct ChatMenuSection
{
    QString title; // the provider's display name
    QList<ChatMenuChoice> models;
    QString providerId;
    friend bool operator==(const ChatMenuSection &, const ChatMenuSection &) = default;
};

struct ChatSettingsMenuModel
{
    // The button's label: the current model's name, else the raw id;
    // "No AI provider" when the chat's provider cannot answer.
    QString label;
    // The chat's provider is configured (or, with no provider selected,
    // some provider is); otherwise the menu offers "Open AI Settings".
    bool providerUsable = true;
    std::optional<ai::ModelInfo> currentModel;
    QList<ChatMenuSection> modelSections;
    bool showsThinking = false; // the current model reasons
    QList<ChatMenuChoice> efforts;
    QList<ChatMenuChoice> permissions;

    // Read afresh each time the menu opens: the configured providers in
    // their order, the enabled models (disabled ones left out) and the
    // disabled set.
    [[nodiscard]] static ChatSettingsMenuModel build(const QList<ai::ProviderInfo> &configuredProviders,
                                                     const QList<ai::ConfiguredProviderStore::EnabledModel> &enabled,
                                                     const QSet<QString> &disabledModelIds,
                                                     const ChatSettingsSelection &selection);
};

// The chat's provider: "aiProvider" when stored (an empty value stays
// empty), else its registered default.
[[nodiscard]] QString chatProviderId(const Preferences &preferences);
// The keys whose change changes what the button shows.
[[nodiscard]] bool isChatSettingsKey(const QString &key);

// A user who has picked nothing ("aiProvider" and "aiModel" not stored),
// whose default provider is not configured and who has configured exactly
// one other provider: that provider and its first enabled model, which the
// chat takes as picked. None otherwise.
[[nodiscard]] std::optional<ai::ConfiguredProviderStore::EnabledModel>
soleConfiguredChoice(const Preferences &preferences, const QList<ai::ProviderInfo> &configuredProviders,
                     const QList<ai::ConfiguredProviderStore::EnabledModel> &enabled);
// Writes soleConfiguredChoice into "aiProvider" and "aiModel" when there
// is one, so the chat and its model chip use it until the user picks
// another; true when it wrote.
bool adoptSoleConfiguredChoice(Preferences &preferences, const QList<ai::ProviderInfo> &configuredProviders,
                               const QList<ai::ConfiguredProviderStore::EnabledModel> &enabled);

// "Off" … "Max" with their stored values, in menu order.
[[nodiscard]] const QList<ChatMenuChoice> &thinkingEffortChoices();
// "Full Access", "Smart Approval", "Always Ask".
[[nodiscard]] const QList<ChatMenuChoice> &permissionChoices();

// The user's choices: each writes its key(s) at once, then the selection.
// A model writes "aiModel", and "aiProvider" from the first enabled pair
// with that model id (kept as it is when none).
void chooseModel(Preferences &preferences, ChatSettingsSelection &selection,
                 const QList<ai::ConfiguredProviderStore::EnabledModel> &enabled, const QString &modelId);
void chooseThinkingEffort(Preferences &preferences, ChatSettingsSelection &selection, const QString &effort);
void choosePermission(Preferences &preferences, ChatSettingsSelection &selection, AgentPermissionLevel level);

} // namespace vesk

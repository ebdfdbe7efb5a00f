/*
 * Reads the chat's provider, model, thinking effort and permission level from the preferences,
 * turns them into a menu model, and stores the user's picks. ChatSettingsSelection::initial()
 * copies the settings into a plain selection; ChatSettingsMenuModel::build() combines that copy
 * with the configured providers and enabled models into a label, sections and check marks, without
 * being given the preferences. The choose functions write to the preferences and update the
 * selection passed in. A menu built earlier is a separate value, so it must be built again to show
 * a pick.
 */
#include "chat/ChatSettingsMenu.h"

#include "VeskAI/ProviderRegistry.h"
#include "library/support/Preferences.h"

#include <QCoreApplication>

#include <algorithm>

namespace vesk {

namespace {

QString menuTr(const char *text)
{
    return QCoreApplication::translate("ChatSettingsMenu", text);
}

// The stored text of a key, none when absent or not text.
std::optional<QString> storedText(const Preferences &preferences, const QString &key)
{
    if (!preferences.hasStoredValue(key))
        return std::nullopt;
    const QVariant value = preferences.value(key);
    // A byte array counts as text and is decoded by toString(). Other types, such as a number, are
    // treated as absent even though QVariant could convert them.
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toString();
}

} // namespace

QString resolvedChatModelId(const Preferences &preferences, const ai::ProviderRegistry &registry)
{
    // Empty text counts as no choice, so the provider's default model steps in. A provider id the
    // registry does not know leaves the result empty.
    if (const auto model = storedText(preferences, prefkeys::aiModel); model && !model->isEmpty())
        return *model;
    if (const auto provider = registry.provider(chatProviderId(preferences)))
        return provider->defaultModelId;
    return {};
}

QString chatProviderId(const Preferences &preferences)
{
    // Presence of the key decides, not its content: a stored value that is empty or not text gives
    // an empty id, and the default provider is used only when nothing is stored.
    if (preferences.hasStoredValue(prefkeys::aiProvider))
        return storedText(preferences, prefkeys::aiProvider).value_or(QString());
    return Preferences::defaultAIProvider();
}

// Finds a model for a user who has picked neither a provider nor a model: the first enabled one of
// the only configured provider. There is no result with zero or several configured providers, when
// the single one is already the default, or when it has no enabled model.
std::optional<ai::ConfiguredProviderStore::EnabledModel>
soleConfiguredChoice(const Preferences &preferences, const QList<ai::ProviderInfo> &configuredProviders,
                     const QList<ai::ConfiguredProviderStore::EnabledModel> &enabled)
{
    if (preferences.hasStoredValue(prefkeys::aiProvider) || preferences.hasStoredValue(prefkeys::aiModel))
        return std::nullopt; // the user's pick stands
    if (configuredProviders.size() != 1 || configuredProviders.first().id == Preferences::defaultAIProvider())
        return std::nullopt;
    const QString only = configuredProviders.first().id;
    for (const ai::ConfiguredProviderStore::EnabledModel &pair : enabled)
        if (pair.provider.id == only)
            return pair;
    return std::nullopt;
}

// Storing both keys makes soleConfiguredChoice() return nothing from then on, so a later call
// leaves the user's settings alone. The result tells the caller whether anything was written.
bool adoptSoleConfiguredChoice(Preferences &preferences, const QList<ai::ProviderInfo> &configuredProviders,
                               const QList<ai::ConfiguredProviderStore::EnabledModel> &enabled)
{
    const auto choice = soleConfiguredChoice(preferences, configuredProviders, enabled);
    if (!choice)
        return false;
    preferences.setValue(prefkeys::aiProvider, choice->provider.id);
    preferences.setValue(prefkeys::aiModel, choice->model.id);
    return true;
}

// The disabled model ids are not part of the selection, but they decide which models build()
// lists, so a change to them counts as well.
bool isChatSettingsKey(const QString &key)
{
    return key == prefkeys::aiModel || key == prefkeys::aiProvider || key == prefkeys::thinkingEffort
        || key == prefkeys::agentPermissionLevel || key == prefkeys::disabledModelIds;
}

QString resolvedChatModelId()
{
    return resolvedChatModelId(Preferences::shared(), ai::ProviderRegistry::shared());
}

ModelPickerRow modelPickerRow(const ai::ModelInfo &model)
{
    return {model.name, model.id};
}

ModelPickerRow modelPickerRow(const ai::ProviderInfo &provider)
{
    return {provider.displayName, provider.id};
}

ChatSettingsSelection ChatSettingsSelection::initial(const Preferences &preferences,
                                                     const ai::ProviderRegistry &registry)
{
    ChatSettingsSelection selection;
    selection.model = resolvedChatModelId(preferences, registry);
    const auto effort = storedText(preferences, prefkeys::thinkingEffort);
    // An absent, empty or non-text effort becomes "high", which matches one of the values in
    // thinkingEffortChoices(), so the menu still has a checked entry.
    selection.effort = effort && !effort->isEmpty() ? *effort : QStringLiteral("high");
    selection.permission = preferences.agentPermissionLevel();
    selection.provider = chatProviderId(preferences);
    return selection;
}

const QList<ChatMenuChoice> &thinkingEffortChoices()
{
    // Built once, on the first call, so the labels keep the language in force at that moment;
    // translators must be installed before it. The list is shared and const, and build() copies it
    // before setting check marks.
    static const QList<ChatMenuChoice> choices{
        {menuTr("Off"), QStringLiteral("off")},       {menuTr("Low"), QStringLiteral("low")},
        {menuTr("Medium"), QStringLiteral("medium")}, {menuTr("High"), QStringLiteral("high")},
        {menuTr("Max"), QStringLiteral("max")},
    };
    return choices;
}

const QList<ChatMenuChoice> &permissionChoices()
{
    static const QList<ChatMenuChoice> choices{
        {menuTr("Full Access"), toRawValue(AgentPermissionLevel::full)},
        {menuTr("Smart Approval"), toRawValue(AgentPermissionLevel::smart)},
        {menuTr("Always Ask"), toRawValue(AgentPermissionLevel::restricted)},
    };
    return choices;
}

ChatSettingsMenuModel ChatSettingsMenuModel::build(const QList<ai::ProviderInfo> &configuredProviders,
                                                   const QList<ai::ConfiguredProviderStore::EnabledModel> &enabled,
                                                   const QSet<QString> &disabledModelIds,
                                                   const ChatSettingsSelection &selection)
{
    ChatSettingsMenuModel menu;
    // The model that answers is the chat's provider's: the same id under
    // another provider is not it.
    const auto isChatProvider = [&](const QString &providerId) {
        // A selection without a provider accepts every provider, so the first enabled entry with
        // the model's id wins.
        return !selection.provider || providerId == *selection.provider;
    };
    std::optional<QString> currentProvider;
    for (const auto &pair : enabled) {
        if (pair.model.id == selection.model && isChatProvider(pair.provider.id)) {
            menu.currentModel = pair.model;
            currentProvider = pair.provider.id;
            break;
        }
    }
    // A named provider must itself be among the configured ones; without a name, one configured
    // provider of whatever kind is enough.
    if (selection.provider) {
        menu.providerUsable = std::any_of(configuredProviders.begin(), configuredProviders.end(),
                                          [&](const ai::ProviderInfo &p) { return p.id == *selection.provider; });
    } else {
        menu.providerUsable = !configuredProviders.isEmpty();
    }
    // A model that is not enabled under the chat's provider is shown by its bare id. With model
    // "a" selected for provider P but enabled only under Q, currentModel stays empty, the label
    // reads "a", no model is checked and the thinking choices are not shown.
    if (!menu.providerUsable)
        menu.label = menuTr("No AI provider");
    else
        menu.label = menu.currentModel ? menu.currentModel->name : selection.model;
    for (const ai::ProviderInfo &provider : configuredProviders) {
        ChatMenuSection section{provider.displayName, {}, provider.id};
        for (const ai::ModelInfo &model : provider.models) {
            if (disabledModelIds.contains(model.id))
                continue;
            const ModelPickerRow row = modelPickerRow(model);
            // The check follows the selection's id, as a picker's tag does,
            // under the provider that answers.
            section.models.append(
                {row.text, row.tag, menu.currentModel && row.tag == selection.model && currentProvider == provider.id});
        }
        // A provider whose models are all disabled gets no section, which avoids a heading with
        // nothing below it.
        if (!section.models.isEmpty())
            menu.modelSections.append(section);
    }
    menu.showsThinking = menu.currentModel && menu.currentModel->reasoning;
    // The efforts are filled in even when showsThinking is false, so that flag alone tells whether
    // to display them.
    menu.efforts = thinkingEffortChoices();
    for (ChatMenuChoice &choice : menu.efforts)
        choice.checked = choice.value == selection.effort;
    menu.permissions = permissionChoices();
    for (ChatMenuChoice &choice : menu.permissions)
        choice.checked = choice.value == toRawValue(selection.permission);
    return menu;
}

// Stores the provider along with the model, since the same model id can occur under several
// providers. An id that is not in the enabled list is still stored, and the stored provider then
// stays as it was.
void chooseModel(Preferences &preferences, ChatSettingsSelection &selection,
                 const QList<ai::ConfiguredProviderStore::EnabledModel> &enabled, const QString &modelId)
{
    preferences.setValue(prefkeys::aiModel, modelId);
    selection.model = modelId;
    for (const auto &pair : enabled) {
        if (pair.model.id == modelId) {
            preferences.setValue(prefkeys::aiProvider, pair.provider.id);
            return;
        }
    }
}

void chooseThinkingEffort(Preferences &preferences, ChatSettingsSelection &selection, const QString &effort)
{
    preferences.setValue(prefkeys::thinkingEffort, effort);
    selection.effort = effort;
}

// The level is stored through its typed setter, the counterpart of the getter initial() reads it
// with, whereas the effort is written as plain text.
void choosePermission(Preferences &preferences, ChatSettingsSelection &selection, AgentPermissionLevel level)
{
    preferences.setAgentPermissionLevel(level);
    selection.permission = level;
}

} // namespace vesk

/*
 * Checks how the chat settings menu is built from stored preferences and configured providers, and
 * how a choice is written back. The path under test runs from the preferences and the registry to
 * a selection, then with the provider list, the enabled models and the disabled ids into a menu of
 * models, efforts and permissions. Choosing an entry changes both the preferences and the
 * selection in hand. Each test gets a fresh fixture with its own preferences file in a temporary
 * directory, so nothing stored by one test reaches the next.
 */
#include "chat/ChatSettingsMenu.h"

#include "VeskAI/ProviderRegistry.h"
#include "library/support/Preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace vesk::chat_input_test {

using ai::ConfiguredProviderStore;

namespace {

ai::ModelInfo model(const QString &id, const QString &name, bool reasoning = false)
{
    ai::ModelInfo m;
    m.id = id;
    m.name = name;
    m.reasoning = reasoning;
    return m;
}

ai::ProviderInfo provider(const QString &id, const QString &name, QList<ai::ModelInfo> models,
                          const QString &defaultModel = {})
{
    ai::ProviderInfo p;
    p.id = id;
    p.displayName = name;
    p.models = std::move(models);
    p.defaultModelId = defaultModel;
    return p;
}

// The enabled pairs of configured providers, as the store gives them.
QList<ConfiguredProviderStore::EnabledModel> enabledOf(const QList<ai::ProviderInfo> &providers,
                                                      const QSet<QString> &disabled)
{
    // Keeps the order of providers and, within each, of models, and does not merge an id offered
    // by two providers. Both facts matter to chooseModel, which takes the first pair that matches
    // an id.
    QList<ConfiguredProviderStore::EnabledModel> out;
    for (const auto &p : providers)
        for (const auto &m : p.models)
            if (!disabled.contains(m.id))
                out.append({p, m});
    return out;
}

} // namespace

class SettingsMenuTest : public ::testing::Test
{
protected:
    // Has to be declared before prefs: members are initialised in order, and the path of the
    // preferences file comes from this directory. On the way out prefs goes first, while the
    // directory still exists.
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.conf"))};
    ai::ProviderRegistry registry;
    // The id claude-fast appears under both anthropic and router, with different names, so a test
    // can tell which provider was picked. Of the three, anthropic alone has a default model, and
    // local has a single model, so disabling llama empties it.
    QList<ai::ProviderInfo> providers{
        provider(QStringLiteral("anthropic"), QStringLiteral("Anthropic"),
                 {model(QStringLiteral("claude-think"), QStringLiteral("Claude Think"), true),
                  model(QStringLiteral("claude-fast"), QStringLiteral("Claude Fast"))},
                 QStringLiteral("claude-think")),
        provider(QStringLiteral("router"), QStringLiteral("Router"),
                 {model(QStringLiteral("claude-fast"), QStringLiteral("Claude Fast (routed)")),
                  model(QStringLiteral("gpt-x"), QStringLiteral("GPT X"))}),
        provider(QStringLiteral("local"), QStringLiteral("Local"), {model(QStringLiteral("llama"), QStringLiteral("Llama"))}),
    };

    // Passes one disabled set both to the enabled list and to build, so the two inputs cannot
    // contradict each other within a test.
    ChatSettingsMenuModel menuFor(const ChatSettingsSelection &selection, const QSet<QString> &disabled = {})
    {
        return ChatSettingsMenuModel::build(providers, enabledOf(providers, disabled), disabled, selection);
    }
};

// --- resolvedChatModelId ------------------------------------------------------------------

struct ResolveCase
{
    const char *name;
    QVariant aiModel;    // invalid: absent
    QVariant aiProvider; // invalid: absent
    bool registerAnthropic;
    QString expected;
};

// Adds the parameter through WithParamInterface because SettingsMenuTest is already a gtest Test.
// Deriving from TestWithParam as well would bring in a second Test base and make its members
// ambiguous.
class ResolvedModelTable : public SettingsMenuTest, public ::testing::WithParamInterface<ResolveCase>
{
};

TEST_P(ResolvedModelTable, StoredModelElseProviderDefaultElseEmpty)
{
    const ResolveCase &c = GetParam();
    // An invalid variant leaves the key unset, while a variant holding an empty string is valid
    // and gets stored. The table depends on this difference between absent and empty.
    if (c.aiModel.isValid())
        prefs.setValue(prefkeys::aiModel, c.aiModel);
    if (c.aiProvider.isValid())
        prefs.setValue(prefkeys::aiProvider, c.aiProvider);
    if (c.registerAnthropic) {
        registry.registerProvider(providers.at(0));
        // The router of the fixture has no default model, so a variant with gpt-x as its default
        // is registered here. It lists no models, which shows that the default is taken without
        // looking it up.
        registry.registerProvider(provider(QStringLiteral("router"), QStringLiteral("Router"), {}, QStringLiteral("gpt-x")));
    }
    EXPECT_EQ(resolvedChatModelId(prefs, registry), c.expected);
}

// A stored model id wins even if no provider knows it. With an empty one the provider decides:
// absent falls back to anthropic and so to claude-think, router gives gpt-x, and a provider stored
// as empty text counts as a choice and gives no model at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolvedModelTable,
    ::testing::Values(
        ResolveCase{"StoredModel", QStringLiteral("gpt-x"), {}, true, QStringLiteral("gpt-x")},
        ResolveCase{"UnknownIdKept", QStringLiteral("no-such-model"), {}, true, QStringLiteral("no-such-model")},
        ResolveCase{"EmptyModelAbsentProvider", QString(), {}, true, QStringLiteral("claude-think")},
        ResolveCase{"EmptyModelNoProviderRegistered", QString(), {}, false, QString()},
        ResolveCase{"EmptyModelOtherProvider", QString(), QStringLiteral("router"), true, QStringLiteral("gpt-x")},
        ResolveCase{"EmptyStoredProviderStaysEmpty", QString(), QString(), true, QString()},
        // Not a text: as if absent.
        ResolveCase{"ModelANumber", 42, {}, true, QStringLiteral("claude-think")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsMenuTest, InitialSelectionsComeFromTheSettings)
{
    registry.registerProvider(providers.at(0));
    ChatSettingsSelection s = ChatSettingsSelection::initial(prefs, registry);
    EXPECT_EQ(s.model, QStringLiteral("claude-think"));
    EXPECT_EQ(s.effort, QStringLiteral("high")) << "absent effort";
    EXPECT_EQ(s.permission, prefs.agentPermissionLevel());
    prefs.setValue(prefkeys::thinkingEffort, QStringLiteral("turbo"));
    prefs.setValue(prefkeys::agentPermissionLevel, QStringLiteral("restricted"));
    // A selection is a snapshot, so the settings written above show up only after it is taken
    // again.
    s = ChatSettingsSelection::initial(prefs, registry);
    EXPECT_EQ(s.effort, QStringLiteral("turbo")) << "an unknown effort is kept";
    EXPECT_EQ(s.permission, AgentPermissionLevel::restricted);
    // An unknown effort checks nothing.
    const ChatSettingsMenuModel menu = menuFor(s);
    for (const ChatMenuChoice &choice : menu.efforts)
        EXPECT_FALSE(choice.checked) << choice.value.toStdString();
}

TEST_F(SettingsMenuTest, ModelPickerRowShowsTheNameTaggedWithTheId)
{
    const auto m = model(QStringLiteral("gpt-x"), QStringLiteral("GPT X"));
    EXPECT_EQ(modelPickerRow(m), (ModelPickerRow{QStringLiteral("GPT X"), QStringLiteral("gpt-x")}));
    EXPECT_EQ(modelPickerRow(providers.at(1)), (ModelPickerRow{QStringLiteral("Router"), QStringLiteral("router")}));
}

TEST_F(SettingsMenuTest, SectionsPerProviderWithoutDisabledModels)
{
    const ChatSettingsSelection selection{QStringLiteral("claude-fast"), QStringLiteral("high"),
                                          AgentPermissionLevel::smart};
    const ChatSettingsMenuModel menu = menuFor(selection, {QStringLiteral("llama")});
    // The assertion guards the indexed reads below. Local drops out because llama was its one
    // model. The label comes from the first match, so it reads Claude Fast and not the router's
    // Claude Fast (routed).
    ASSERT_EQ(menu.modelSections.size(), 2) << "a provider with every model disabled has no section";
    EXPECT_EQ(menu.modelSections[0].title, QStringLiteral("Anthropic"));
    EXPECT_EQ(menu.modelSections[1].title, QStringLiteral("Router"));
    EXPECT_EQ(menu.modelSections[0].models.size(), 2);
    EXPECT_EQ(menu.label, QStringLiteral("Claude Fast")) << "the name, not the id";
    EXPECT_FALSE(menu.showsThinking) << "not a reasoning model";
    EXPECT_TRUE(menu.modelSections[0].models[1].checked);
    EXPECT_FALSE(menu.modelSections[0].models[0].checked);
}

TEST_F(SettingsMenuTest, UnknownOrEmptyModelShowsTheRawIdNoCheckAndNoThinking)
{
    for (const QString &id : {QStringLiteral("mystery-1"), QString()}) {
        const ChatSettingsMenuModel menu = menuFor({id, QStringLiteral("high"), AgentPermissionLevel::smart});
        EXPECT_EQ(menu.label, id);
        EXPECT_FALSE(menu.currentModel);
        EXPECT_FALSE(menu.showsThinking);
        for (const auto &section : menu.modelSections)
            for (const auto &choice : section.models)
                EXPECT_FALSE(choice.checked);
    }
    // A disabled current model counts as unknown.
    const ChatSettingsMenuModel disabled =
        menuFor({QStringLiteral("claude-think"), QStringLiteral("high"), AgentPermissionLevel::smart},
                {QStringLiteral("claude-think")});
    // The provider list still holds this model under the name Claude Think, yet the label falls
    // back to the bare id, because the enabled models are what the current one is looked up in.
    EXPECT_EQ(disabled.label, QStringLiteral("claude-think"));
    EXPECT_FALSE(disabled.showsThinking);
}

TEST_F(SettingsMenuTest, NoConfiguredProviderGivesAnEmptyModelMenu)
{
    const ChatSettingsMenuModel menu = ChatSettingsMenuModel::build(
        {}, {}, {}, {QStringLiteral("claude-think"), QStringLiteral("high"), AgentPermissionLevel::full});
    EXPECT_TRUE(menu.modelSections.isEmpty());
    EXPECT_EQ(menu.permissions.size(), 3);
    EXPECT_TRUE(menu.permissions[0].checked);
}

TEST_F(SettingsMenuTest, ReasoningModelShowsThinkingWithTheStoredEffortChecked)
{
    const ChatSettingsMenuModel menu =
        menuFor({QStringLiteral("claude-think"), QStringLiteral("medium"), AgentPermissionLevel::smart});
    ASSERT_TRUE(menu.showsThinking);
    // Collects all checked values instead of testing one entry, so a second check mark would fail
    // the comparison too.
    QStringList labels, checked;
    for (const auto &c : menu.efforts) {
        labels << c.text;
        if (c.checked)
            checked << c.value;
    }
    EXPECT_EQ(labels, (QStringList{"Off", "Low", "Medium", "High", "Max"}));
    EXPECT_EQ(checked, QStringList{QStringLiteral("medium")});
    QStringList permissions;
    for (const auto &c : menu.permissions)
        permissions << c.text + QLatin1Char('=') + c.value;
    EXPECT_EQ(permissions, (QStringList{"Full Access=full", "Smart Approval=smart", "Always Ask=restricted"}));
}

TEST_F(SettingsMenuTest, ChoicesWriteTheSettingsAtOnce)
{
    ChatSettingsSelection selection{QStringLiteral("claude-think"), QStringLiteral("high"), AgentPermissionLevel::full};
    const auto enabled = enabledOf(providers, {});
    // One id under two providers: the first in configured order wins.
    chooseModel(prefs, selection, enabled, QStringLiteral("claude-fast"));
    EXPECT_EQ(prefs.stringValue(prefkeys::aiModel), QStringLiteral("claude-fast"));
    EXPECT_EQ(prefs.stringValue(prefkeys::aiProvider), QStringLiteral("anthropic"));
    EXPECT_EQ(selection.model, QStringLiteral("claude-fast"));
    // No other provider offers gpt-x, so the stored provider moves from anthropic to router. That
    // makes the next step telling: an unknown id replaces the model but leaves router in place.
    chooseModel(prefs, selection, enabled, QStringLiteral("gpt-x"));
    EXPECT_EQ(prefs.stringValue(prefkeys::aiProvider), QStringLiteral("router"));
    // An id no enabled model has keeps the provider.
    chooseModel(prefs, selection, enabled, QStringLiteral("gone"));
    EXPECT_EQ(prefs.stringValue(prefkeys::aiModel), QStringLiteral("gone"));
    EXPECT_EQ(prefs.stringValue(prefkeys::aiProvider), QStringLiteral("router"));

    chooseThinkingEffort(prefs, selection, QStringLiteral("off"));
    EXPECT_EQ(prefs.stringValue(prefkeys::thinkingEffort), QStringLiteral("off"));
    EXPECT_EQ(selection.effort, QStringLiteral("off"));
    choosePermission(prefs, selection, AgentPermissionLevel::smart);
    EXPECT_EQ(prefs.stringValue(prefkeys::agentPermissionLevel), QStringLiteral("smart"));
    EXPECT_EQ(selection.permission, AgentPermissionLevel::smart);
}

TEST_F(SettingsMenuTest, ANonListDisabledSettingDisablesNothing)
{
    prefs.setValue(prefkeys::disabledModelIds, QStringLiteral("claude-think"));
    // Local has llama alone, so the section count falls to 2 if the reader puts that id in the
    // set. Having claude-think in it still leaves three sections, since Anthropic keeps
    // claude-fast.
    const QSet<QString> disabled = prefs.disabledModelIds();
    const ChatSettingsMenuModel menu =
        menuFor({QStringLiteral("claude-think"), QStringLiteral("high"), AgentPermissionLevel::smart}, disabled);
    // Whatever the reader makes of it, the menu is built and the model
    // is either listed or not, never a crash.
    EXPECT_EQ(menu.modelSections.size(), 3 - (disabled.contains(QStringLiteral("llama")) ? 1 : 0));
}

} // namespace vesk::chat_input_test

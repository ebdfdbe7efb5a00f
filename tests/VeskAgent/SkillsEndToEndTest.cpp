// A chat message's way through the skills: a real skills folder under a
// temporary HOME, the chat's list from the skill manager, the agent's list
// from the folder loader, and an agent session over a scripted provider
// whose model reads a skill's file with the real read tool.
#include "QtPrinters.h"
#include "ScriptedProvider.h"
#include "SkillTree.h"

#include "VeskAgent/AgentSession.h"
#include "VeskAgent/skills/SkillLoader.h"
#include "VeskAgent/skills/SkillManager.h"
#include "VeskAgent/tools/BuiltInTools.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace skills_end_to_end_test_suite {

using namespace vesk::agent;
using vesk::agent::test::ScriptedFactory;
using vesk::agent::test::ScriptState;
using vesk::agent::test::SkillTree;
using vesk::agent::test::skillText;
using vesk::ai::StreamChunk;
using vesk::ai::ToolCall;

QStringList sortedIds(const std::vector<Skill> &skills)
{
    QStringList ids;
    for (const Skill &skill : skills)
        ids << skill.id;
    ids.sort();
    return ids;
}

QString entry(const QString &name, const QString &escapedDescription, const QString &location)
{
    return QStringLiteral("  <skill>\n    <name>") + name + QStringLiteral("</name>\n    <description>") +
           escapedDescription + QStringLiteral("</description>\n    <location>") + location +
           QStringLiteral("</location>\n  </skill>");
}

vesk::ai::ToolInput pathInput(const QString &path)
{
    vesk::ai::JSONValue::Object values;
    values.emplace(QStringLiteral("path"), vesk::ai::JSONValue::string(path));
    return vesk::ai::ToolInput(std::move(values));
}

TEST(SkillsEndToEndTest, AMessageOffersTheFolderSkillsAndTheChatListsTheEnabledOnes)
{
    SkillTree tree;
    tree.file("cite/SKILL.md", skillText("name: cite\ntitle: Cite\ndescription: Cite <sources> & \"quotes\"",
                                         "Cite with page numbers."));
    tree.file("draft/SKILL.md", skillText("name: draft\ndescription: Drafts", "Draft."));
    tree.file("draft/skill.json", R"({"enabled": false})");
    tree.file("quiet/SKILL.md", skillText("name: quiet\ndescription: Hidden\ndisable-model-invocation: true", "Q."));
    tree.file("broken/SKILL.md", "no front matter");

    // The chat's list: the disabled skill is left out, the broken one too.
    SkillManager &manager = SkillManager::shared();
    manager.reload();
    EXPECT_EQ(sortedIds(manager.installedSkills()), QStringList({"cite", "quiet"}));
    EXPECT_EQ(sortedIds(manager.allInstalledSkills()), QStringList({"cite", "draft", "quiet"}));
    ASSERT_TRUE(manager.skill("cite"));
    EXPECT_EQ(manager.skill("cite")->systemPrompt, QStringLiteral("Cite with page numbers."));
    EXPECT_FALSE(manager.skill("draft"));

    // The agent's list, as the chat loads it for each message.
    const SkillLoadResult loaded = SkillLoader::loadSkills({SkillManager::userSkillsDirectory()}, SkillSource::user);
    EXPECT_EQ(loaded.errors, (std::vector<SkillLoadResult::Problem>{
                                 {tree.at("broken/SKILL.md"), "Missing or invalid YAML frontmatter"}}));

    auto state = std::make_shared<ScriptState>();
    const QString citePath = tree.at("cite/SKILL.md");
    state->rounds = {{{StreamChunk::toolUse(ToolCall{QStringLiteral("r1"), QStringLiteral("read"),
                                                     pathInput(citePath)})}},
                     {{StreamChunk::delta(QStringLiteral("Done."))}}};
    AgentSession session(tree.home() + QStringLiteral("/chats"), std::make_shared<ScriptedFactory>(state));
    SessionRunRequest request;
    request.message = QStringLiteral("Cite this");
    request.sessionId = QUuid::createUuid();
    request.config = vesk::ai::ProviderConfig{QStringLiteral("scripted"), QStringLiteral("model-x"), {}, {}};
    request.systemPrompt = QStringLiteral("You are a test.");
    request.tools = AgentToolList{std::make_shared<ReadTool>()};
    request.context = ToolExecutionContext::local(tree.root(), {tree.root()});
    request.skills = loaded.skills;
    auto stream = session.run(std::move(request));
    (void)QCoro::waitFor(stream.collect());
    ASSERT_FALSE(stream.failure()) << stream.failure()->message.toStdString();

    // The block lists what the loader found in its walk order: the skill
    // the model may not invoke is left out; the enabled switch is the
    // chat list's business, not the block's.
    QStringList entries;
    for (const AgentSkill &skill : loaded.skills) {
        if (skill.name == QLatin1String("cite"))
            entries << entry("cite", "Cite &lt;sources&gt; &amp; &quot;quotes&quot;", citePath);
        else if (skill.name == QLatin1String("draft"))
            entries << entry("draft", "Drafts", tree.at("draft/SKILL.md"));
    }
    ASSERT_EQ(entries.size(), 2);
    const QString expected =
        QStringLiteral("You are a test.\n\n"
                       "The following skills provide specialized instructions for specific tasks.\n"
                       "Use the read tool to load a skill's file when the task matches its description.\n"
                       "When a skill file references a relative path, resolve it against the skill's directory "
                       "(the parent of its SKILL.md) and use that absolute path in tool commands.\n"
                       "\n"
                       "<available_skills>\n") +
        entries.join(QLatin1Char('\n')) + QStringLiteral("\n</available_skills>");
    ASSERT_EQ(state->requests.size(), 2u);
    EXPECT_EQ(state->requests[0].systemPrompt, expected);

    // The model read the skill's instructions from the skills folder.
    const auto &messages = state->requests[1].messages;
    ASSERT_FALSE(messages.isEmpty());
    ASSERT_FALSE(messages.back().content.isEmpty());
    const QString result = messages.back().content.front().toolResult.content;
    EXPECT_TRUE(result.contains(QStringLiteral("Cite with page numbers."))) << result.toStdString();
    EXPECT_FALSE(messages.back().content.front().toolResult.isError);
}

} // namespace skills_end_to_end_test_suite

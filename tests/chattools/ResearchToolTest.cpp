#include "ChatToolsTestSupport.h"

#include "VeskAgent/ScriptedProvider.h"
#include "chat/tools/ResearchTool.h"
#include "chat/tools/VeskCLITool.h"
#include "library/fulltext/FulltextTestSupport.h"
#include "VeskAI/LLMProviderError.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

namespace vesk::research_tool_test {

using namespace vesk::chattools_test;
using chat::ResearchTool;
using Passage = FTSSearchTool::CitedPassage;

struct SourcesCase
{
    const char *name;
    QString answer;
    std::vector<Passage> passages;
    QString block;
};

class SourcesSection : public ::testing::TestWithParam<SourcesCase>
{
};

TEST_P(SourcesSection, ListsWhatTheAnswerDrewOn)
{
    EXPECT_EQ(ResearchTool::sourcesSection(GetParam().answer, GetParam().passages), GetParam().block);
}

Passage passage(std::optional<QString> key, QString title, std::optional<int> page)
{
    return Passage{std::move(key), std::move(title), std::nullopt, page, QStringLiteral("…")};
}

INSTANTIATE_TEST_SUITE_P(
    Table, SourcesSection,
    ::testing::Values(
        SourcesCase{"OnlyTheCitedOnes", QStringLiteral("See [p](vesk://cite/b?page=2) and [q](vesk://cite/a)."),
                    {passage(QStringLiteral("a"), QStringLiteral("Zeta"), 1), passage(QStringLiteral("b"), QStringLiteral("Alpha"), 2),
                     passage(QStringLiteral("c"), QStringLiteral("Mid"), 3)},
                    QStringLiteral("\n\n### Sources\n- [b] Alpha — p.2\n- [a] Zeta — p.1\n")},
        SourcesCase{"NothingCitedListsEverything", QStringLiteral("No links; vesk://cite/unknown."),
                    {passage(QStringLiteral("a"), QStringLiteral("B title"), std::nullopt),
                     passage(QStringLiteral("c"), QStringLiteral("A title"), 4)},
                    QStringLiteral("\n\n### Sources consulted\n- [c] A title — p.4\n- [a] B title\n")},
        SourcesCase{"PagesOnceAndInOrder", QStringLiteral("vesk://cite/smith2020"),
                    {passage(QStringLiteral("smith2020"), QStringLiteral("Attention"), 7),
                     passage(QStringLiteral("smith2020"), QStringLiteral("Attention"), 3),
                     passage(QStringLiteral("smith2020"), QStringLiteral("Attention"), 7)},
                    QStringLiteral("\n\n### Sources\n- [smith2020] Attention — p.3, p.7\n")},
        SourcesCase{"PassagesWithoutKeysLeaveNoBlock", QStringLiteral("answer"),
                    {passage(std::nullopt, QStringLiteral("T"), 1), passage(QString(), QStringLiteral("U"), 2)}, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ResearchTool, CitedKeysFollowTheLinkPattern)
{
    EXPECT_EQ(ResearchTool::citedKeys(QStringLiteral("[p](vesk://cite/a.b:c-d_1?page=2) vesk://cite/x vesk://cite/")),
              (QSet<QString>{QStringLiteral("a.b:c-d_1"), QStringLiteral("x")}));
}

class ResearchRun : public test::FulltextFixture
{
protected:
    void SetUp() override
    {
        FulltextFixture::SetUp();
        ASSERT_TRUE(temporary.isValid());
        test::ItemRow row;
        row.id = QStringLiteral("00000000-0000-0000-0000-0000000000A1");
        row.title = QStringLiteral("Attention Paper");
        row.citeKey = QStringLiteral("smith2020");
        addItem(row);
        std::vector<FTSChunk> chunks{FTSChunk{std::nullopt, row.id, QStringLiteral("page"), 2, 2,
                                              QStringLiteral("self attention replaces recurrence"), 5,
                                              QStringLiteral("2026-01-01T00:00:00.000Z")}};
        (void)fts->insertChunks(chunks);
        state = std::make_shared<agent::test::ScriptState>();
    }

    [[nodiscard]] ResearchTool tool(QStringList *activity)
    {
        ResearchTool::Options options;
        options.clients = std::make_shared<agent::test::ScriptedFactory>(state);
        options.temporaryFolder = temporary.path();
        options.veskProgram = QStringLiteral("/nonexistent/vesk");
        return ResearchTool(ResearchTool::kName, agent::ToolCategory::readOnly, ResearchTool::defaultDescription(), service,
                            ai::ProviderConfig{QStringLiteral("scripted"), QStringLiteral("model-x"), {}, {}},
                            [activity](const QString &text) {
                                if (activity)
                                    activity->append(text);
                            },
                            options);
    }
    static ai::StreamChunk call(const QString &id, const QString &name, const QString &key, const QString &value)
    {
        return ai::StreamChunk::toolUse(ai::ToolCall{id, name, toolArgs({{key, value}})});
    }

    QTemporaryDir temporary;
    std::shared_ptr<agent::test::ScriptState> state;
};

TEST_F(ResearchRun, AnswersWithSourcesReportsProgressAndCleansUp)
{
    state->rounds = {
        agent::test::ScriptedRound{{call(QStringLiteral("s1"), QStringLiteral("search_content"), QStringLiteral("query"),
                                         QStringLiteral("attention"))}},
        agent::test::ScriptedRound{{call(QStringLiteral("v1"), QStringLiteral("vesk"), QStringLiteral("command"),
                                         QStringLiteral("tags add ml smith2020"))}},
        agent::test::ScriptedRound{{ai::StreamChunk::delta(QStringLiteral("Attention wins ")),
                                    ai::StreamChunk::delta(QStringLiteral("(vesk://cite/smith2020?page=3).  "))}}};
    QStringList activity;
    const agent::ToolOutput output =
        runTool(tool(&activity), toolArgs({{QStringLiteral("question"), QStringLiteral("What about attention?")}}));
    EXPECT_EQ(output, agent::ToolOutput::success(QStringLiteral(
                          "Attention wins (vesk://cite/smith2020?page=3).\n\n### Sources\n- [smith2020] Attention Paper — p.3\n")));
    EXPECT_EQ(activity, (QStringList{QStringLiteral("Researching…"), QStringLiteral("Searching: attention"),
                                     QStringLiteral("Reading: tags add ml smith2020"), QStringLiteral("Synthesizing…")}));
    ASSERT_EQ(state->requests.size(), 3u);
    EXPECT_EQ(state->requests[0].systemPrompt, ResearchTool::subagentSystemPrompt());
    ASSERT_TRUE(state->requests[0].tools);
    EXPECT_EQ(state->requests[0].tools->size(), 2);
    EXPECT_EQ(state->requests[0].tools->at(0).name, QStringLiteral("search_content"));
    EXPECT_EQ(state->requests[0].tools->at(1).name, QStringLiteral("vesk"));
    // The write the subagent tried was refused, not run.
    bool refused = false;
    for (const ai::LLMMessage &message : state->requests[2].messages) {
        for (const auto &part : message.content)
            refused = refused
                      || (part.kind == ai::LLMMessage::ContentPart::Kind::ToolResult
                          && part.toolResult.content == chat::VeskCLITool::kReadOnlyRefusal);
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(QDir(temporary.path()).isEmpty());
}

TEST_F(ResearchRun, FailuresAndEmptyAnswers)
{
    state->rounds = {agent::test::ScriptedRound{{ai::StreamChunk::delta(QStringLiteral(" \n "))}}};
    EXPECT_EQ(runTool(tool(nullptr), toolArgs({{QStringLiteral("question"), QStringLiteral("q")}})),
              agent::ToolOutput::success(QStringLiteral("The research subagent did not produce an answer.")));

    state->requests.clear();
    state->rounds = {agent::test::ScriptedRound{{}, ai::LLMProviderError::networkError(QStringLiteral("down"))}};
    const agent::ToolOutput failed = runTool(tool(nullptr), toolArgs({{QStringLiteral("question"), QStringLiteral("q")}}));
    EXPECT_TRUE(failed.isError);
    EXPECT_TRUE(failed.content.startsWith(QStringLiteral("Research subagent failed: "))) << qPrintable(failed.content);

    state->requests.clear();
    EXPECT_EQ(runTool(tool(nullptr), ai::ToolInput()),
              agent::ToolOutput::error(QStringLiteral("Missing required parameter: question")));
    EXPECT_TRUE(state->requests.empty());
    EXPECT_TRUE(QDir(temporary.path()).isEmpty());
}

// A stop of the chat's run reaches the sub-agent: its request is dropped
// at once and the tool returns, leaving nothing behind.
TEST_F(ResearchRun, StopOfTheCallingRunEndsTheSubagentsRequest)
{
    state->rounds = {agent::test::ScriptedRound{{ai::StreamChunk::delta(QStringLiteral("Thinking about it"))}, std::nullopt, true}};
    const ResearchTool research = tool(nullptr);
    net::CancellationToken stop;
    agent::ToolExecutionContext context = agent::ToolExecutionContext::local(temporary.path(), {temporary.path()});
    context.cancellation = &stop;
    QCoro::Task<agent::ToolOutput> running =
        research.execute(toolArgs({{QStringLiteral("question"), QStringLiteral("What about attention?")}}), context);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->requests.size() == 1; }, 5000));
    EXPECT_EQ(state->abandoned, 0);

    stop.cancel();
    EXPECT_EQ(state->abandoned, 1) << "the sub-agent's request was not dropped";
    const agent::ToolOutput output = QCoro::waitFor(running);
    EXPECT_EQ(output, agent::ToolOutput::success(QStringLiteral("The research subagent did not produce an answer.")));
    EXPECT_EQ(state->requests.size(), 1u);
    EXPECT_TRUE(QDir(temporary.path()).isEmpty());
}

} // namespace vesk::research_tool_test

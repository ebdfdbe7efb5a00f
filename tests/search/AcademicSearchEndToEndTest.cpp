// One agent run: the model calls "search_academic", the tool asks the five
// replay servers, and its answer goes back to the model as the tool result.
#include "SearchTestSupport.h"

#include "VeskAgent/ScriptedProvider.h"

#include "VeskAgent/AgentSession.h"
#include "search/AcademicSearchTool.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace academic_search_end_to_end_suite {

using namespace vesk;
using namespace vesk::test;
using namespace vesk::agent;
using namespace vesk::agent::test;
using ai::JSONValue;
using ai::StreamChunk;

TEST(AcademicSearchEndToEnd, AgentRunCallsTheToolAgainstFiveServers)
{
    FiveServers servers;
    AcademicPaper rivers;
    rivers.title = QStringLiteral("The Structure of Quiet Rivers");
    rivers.authors = QStringLiteral("Ann Roe");
    rivers.doi = QStringLiteral("10.1234/jh.2021.0042");
    rivers.year = 2021;
    AcademicPaper lakes;
    lakes.title = QStringLiteral("Lakes at Night");
    // Four services return the same paper and one of them adds a second, so five incoming records
    // must merge into two. The empty list belongs to arXiv, which is why the log below speaks of
    // 4/5 providers.
    servers.answerAll({rivers}, {rivers}, {rivers, lakes}, {}, {rivers});

    QTemporaryDir dir;
    auto state = std::make_shared<ScriptState>();
    // Each round is one reply of the scripted model: first the tool call, then the closing text.
    // Two rounds therefore mean exactly two requests.
    state->rounds = {
        {{StreamChunk::toolUse(ai::ToolCall{QStringLiteral("call-1"), QStringLiteral("search_academic"),
                                            {{"query", JSONValue::string("quiet rivers")},
                                             {"max_results", JSONValue::integer(5)}}})}},
        {{StreamChunk::delta(QStringLiteral("Two papers."))}},
    };
    AgentSession session(dir.path() + QStringLiteral("/chats"), std::make_shared<ScriptedFactory>(state));
    SessionRunRequest request;
    request.message = QStringLiteral("Find papers on quiet rivers");
    request.sessionId = QUuid::createUuid();
    request.config = ai::ProviderConfig{QStringLiteral("scripted"), QStringLiteral("model-x"), {}, {}};
    request.systemPrompt = QStringLiteral("You are a test.");
    request.tools = AgentToolList{std::make_shared<AcademicSearchTool>(servers.settings())};
    request.context = ToolExecutionContext::local(dir.path(), {dir.path()});
    // Created before the run so that it sees the lines the run logs.
    SearchLogTail log;

    auto stream = session.run(request);
    const auto events = QCoro::waitFor(stream.collect());
    // Read only after collect() has drained the stream, since a failure can end it at any point.
    EXPECT_FALSE(stream.failure());

    // The model was offered the tool, and got its answer back.
    ASSERT_EQ(state->requests.size(), 2u);
    ASSERT_TRUE(state->requests[0].tools);
    ASSERT_EQ(state->requests[0].tools->size(), 1);
    EXPECT_EQ(state->requests[0].tools->first().name, QStringLiteral("search_academic"));
    const auto &messages = state->requests[1].messages;
    ASSERT_FALSE(messages.isEmpty());
    const auto &result = messages.last().content.first().toolResult;
    // The result carries the id of the scripted call, which is how the model pairs an answer with
    // its question.
    EXPECT_EQ(result.toolCallId, QStringLiteral("call-1"));
    EXPECT_FALSE(result.isError);
    // The text stops before the source names: nothing holds the answers back here, so their order
    // can differ between runs.
    EXPECT_TRUE(result.content.startsWith(
        QStringLiteral("Found 2 papers for \"quiet rivers\" (sources: ")))
        << result.content.toStdString();
    EXPECT_TRUE(result.content.contains(QStringLiteral("\n   Source: ")));
    // CrossRef alone knows this paper and lists it after the shared one, so it comes second
    // whichever service finishes first. Its title line ends at once, as there are no citations to
    // append.
    EXPECT_TRUE(result.content.contains(QStringLiteral("\n2. Lakes at Night\n")));

    for (ScholarlyService service : {ScholarlyService::semanticScholar, ScholarlyService::openAlex, ScholarlyService::crossRef,
                      ScholarlyService::arXiv})
        EXPECT_EQ(serverFor(servers, service).requestCount(), 1);
    // PubMed takes two steps, a search for ids and then a fetch of those records; the other
    // services answer in one.
    EXPECT_EQ(servers.pubMed.requestCount(), 2);
    EXPECT_EQ(log.warnings(QStringLiteral("Providers returned no results: arXiv")), 1);
    EXPECT_EQ(log.infos(QStringLiteral("Academic search returned 2 papers from 4/5 providers")), 1);

    // The turns are read back from the chat directory inside the temporary one, so this also shows
    // that the run was stored.
    const QList<Turn> turns = session.loadTurns(request.sessionId);
    ASSERT_FALSE(turns.isEmpty());
    EXPECT_EQ(turns.last().content, QStringLiteral("Two papers."));
}

} // namespace academic_search_end_to_end_suite

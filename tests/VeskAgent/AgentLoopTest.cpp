// The stand-alone agent loop over a scripted provider client.
#include "QtPrinters.h"
#include "FakeTools.h"
#include "ScriptedProvider.h"

#include "VeskAgent/Agent.h"
#include "VeskAgent/AgentError.h"
#include "VeskAgent/tools/BuiltInTools.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace vesk::agent;
using namespace vesk::agent::test;
using vesk::ai::LLMMessage;
using vesk::ai::LLMProviderError;
using vesk::ai::StreamChunk;
using vesk::ai::ToolCall;
using LoopKind = AgentEvent::Kind;

namespace {

// Each test writes the provider's answers into state->rounds, one round per model request, then
// runs an Agent and checks two sides: the events it emitted and the requests the provider recorded
// in the same state.
class AgentLoopTest : public ::testing::Test
{
protected:
    AgentLoopTest() : state(std::make_shared<ScriptState>()), provider(std::make_shared<ScriptedProvider>(state)) {}

    // Collects the whole run, so it suits only scripts that end by themselves; the stop tests pull
    // events one at a time instead. A prompt of nullopt means no system prompt at all, which
    // differs from the default "System.".
    std::vector<AgentEvent> runToEnd(const Agent &agent, ToolConfirmation confirmation = {},
                                     std::optional<QString> prompt = QStringLiteral("System."),
                                     std::optional<RunFailure> *failure = nullptr)
    {
        auto stream = agent.run(provider, {LLMMessage(LLMMessage::Role::User, QStringLiteral("Hi"))},
                                QStringLiteral("model"), prompt, 777, std::move(confirmation));
        auto events = QCoro::waitFor(stream.collect());
        // Read only after collect() has drained the stream, since how the run ended is not known
        // earlier. The target is overwritten even when the run did not fail, so it then holds
        // nullopt.
        if (failure)
            *failure = stream.failure();
        return events;
    }

    // Reduces events to their order, so a single comparison shows a missing, extra or misplaced
    // event. Comparing with ASSERT_EQ also makes the later indexing into events valid.
    static std::vector<LoopKind> kinds(const std::vector<AgentEvent> &events)
    {
        std::vector<LoopKind> out;
        for (const auto &e : events)
            out.push_back(e.kind);
        return out;
    }

    // The call carries no input. The id is what ties a result to its call, so tests with several
    // calls give each its own.
    static StreamChunk callChunk(const char *id, const char *name)
    {
        return StreamChunk::toolUse(ToolCall{QString::fromUtf8(id), QString::fromUtf8(name), {}});
    }

    static AgentConfiguration limit(int iterations)
    {
        AgentConfiguration config;
        config.maxIterations = iterations;
        return config;
    }

    ToolExecutionContext context = ToolExecutionContext::local(QDir::tempPath());
    // Must stay declared before provider: members are initialised in declaration order, and the
    // provider is built from this pointer.
    std::shared_ptr<ScriptState> state;
    std::shared_ptr<ScriptedProvider> provider;
};

// Four chunks become three events: the two text pieces are passed on as they come, while the
// thinking and finished chunks yield none. The closing event joins only the text, "Hel" + "lo" =
// "Hello", without "ignored".
TEST_F(AgentLoopTest, TextOnlyAnswer)
{
    // The braces nest as the list of rounds, one round, then that round's chunks. A round can also
    // carry an error and a flag after its chunks, as later tests do.
    state->rounds = {{{StreamChunk::delta(QStringLiteral("Hel")), StreamChunk::delta(QStringLiteral("lo")),
                       StreamChunk::thinking(QStringLiteral("ignored")), StreamChunk::finished()}}};
    Agent agent({}, context);
    std::optional<RunFailure> failure;
    const auto events = runToEnd(agent, {}, QStringLiteral("System."), &failure);
    ASSERT_EQ(kinds(events), (std::vector<LoopKind>{LoopKind::delta, LoopKind::delta, LoopKind::iterationCompleted}));
    EXPECT_FALSE(failure);
    EXPECT_EQ(events[2].text, QStringLiteral("Hello"));
    EXPECT_TRUE(events[2].toolUses.isEmpty());
    ASSERT_EQ(state->requests.size(), 1u);
    EXPECT_EQ(state->requests[0].maxTokens, 777);
    EXPECT_EQ(state->requests[0].systemPrompt, QStringLiteral("System."));
    EXPECT_FALSE(state->requests[0].tools); // no tools: absent, not empty
}

// A model that says nothing is neither a failure nor a reason to ask again: one iteration
// completes, with no delta before it.
TEST_F(AgentLoopTest, EmptyAnswerStillCompletesTheIteration)
{
    state->rounds = {{}};
    Agent agent({}, context);
    const auto events = runToEnd(agent);
    ASSERT_EQ(kinds(events), (std::vector<LoopKind>{LoopKind::iterationCompleted}));
    // A null and an empty QString compare equal, so this accepts either.
    EXPECT_EQ(events[0].text, QString());
}

// Covers a full round trip: the first answer asks for two tools, both run before the next request,
// and their results travel in that request. The second answer has no calls, which ends the run.
TEST_F(AgentLoopTest, TwoCallsAreRunInOrderAndFedBack)
{
    auto first = std::make_shared<RecordingTool>(QStringLiteral("first"), ToolCategory::readOnly,
                                                 ToolOutput::success(QStringLiteral("one")));
    auto second = std::make_shared<RecordingTool>(QStringLiteral("second"), ToolCategory::write,
                                                  ToolOutput::error(QStringLiteral("two failed")));
    state->rounds = {{{StreamChunk::delta(QStringLiteral("Working.")), callChunk("a", "first"), callChunk("b", "second")}},
                     {{StreamChunk::delta(QStringLiteral("Done"))}}};
    Agent agent({first, second}, context);
    const auto events = runToEnd(agent);
    ASSERT_EQ(kinds(events), (std::vector<LoopKind>{LoopKind::delta, LoopKind::toolUseStarted, LoopKind::toolUseCompleted,
                                                LoopKind::toolUseStarted, LoopKind::toolUseCompleted, LoopKind::iterationCompleted,
                                                LoopKind::delta, LoopKind::iterationCompleted}));
    // Index 5 is the first iterationCompleted, after one delta and two started/completed pairs. It
    // gathers the records of both calls in call order.
    const auto &records = events[5].toolUses;
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].result, QStringLiteral("one"));
    EXPECT_TRUE(records[1].isError);
    // Status and isError are separate: the tool ran to its end, so the status is completed,
    // although its output is an error. Only a refused call is denied.
    EXPECT_EQ(records[1].status, ToolUseStatus::completed);

    ASSERT_EQ(state->requests.size(), 2u);
    const auto &messages = state->requests[1].messages;
    // The second request holds the user's "Hi", the assistant's turn (its text, then calls a and
    // b) and one message with both results. Hence three messages, with three and two content parts
    // in the last two.
    ASSERT_EQ(messages.size(), 3);
    ASSERT_EQ(messages[1].content.size(), 3);
    EXPECT_EQ(messages[1].content[0].text, QStringLiteral("Working."));
    EXPECT_EQ(messages[1].content[2].toolCall.id, QStringLiteral("b"));
    ASSERT_EQ(messages[2].content.size(), 2);
    EXPECT_EQ(messages[2].content[1].toolResult,
              (vesk::ai::ToolResult{QStringLiteral("b"), QStringLiteral("second"), QStringLiteral("two failed"), true}));
}

// A name that matches no tool still gets a started and a completed event, and its error text
// becomes the result, so the model can react instead of the run failing.
TEST_F(AgentLoopTest, UnknownToolWithoutHandler)
{
    state->rounds = {{{callChunk("a", "ghost")}}, {}};
    Agent agent({}, context);
    const auto events = runToEnd(agent);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].kind, LoopKind::toolUseStarted);
    EXPECT_EQ(events[1].record.result, QStringLiteral("Unknown tool: ghost"));
    EXPECT_TRUE(events[1].record.isError);
}

// Whatever a tool throws goes back to the model as an error result; the
// run goes on.
TEST_F(AgentLoopTest, ThrowingToolsBecomeErrorResults)
{
    // The names must match those of the two fakes. Otherwise the calls would end as "Unknown tool"
    // and never reach the code that catches exceptions.
    state->rounds = {{{callChunk("a", "explode"), callChunk("b", "odd")}}, {{StreamChunk::delta(QStringLiteral("Sorry"))}}};
    Agent agent({std::make_shared<ThrowingTool>(), std::make_shared<OddlyThrowingTool>()}, context);
    std::optional<RunFailure> failure;
    const auto events = runToEnd(agent, {}, QStringLiteral("System."), &failure);
    EXPECT_FALSE(failure) << failure->message.toStdString();
    ASSERT_EQ(kinds(events), (std::vector<LoopKind>{LoopKind::toolUseStarted, LoopKind::toolUseCompleted, LoopKind::toolUseStarted,
                                                LoopKind::toolUseCompleted, LoopKind::iterationCompleted, LoopKind::delta,
                                                LoopKind::iterationCompleted}));
    EXPECT_EQ(events[1].record.result, QStringLiteral("Tool error: the index is closed"));
    EXPECT_TRUE(events[1].record.isError);
    // Only the prefix is checked here, while the first tool's own message is expected in full
    // after it.
    EXPECT_TRUE(events[3].record.result->startsWith(QStringLiteral("Tool error: "))) << events[3].record.result->toStdString();
    EXPECT_TRUE(events[3].record.isError);
}

// With a handler, even read-only and unknown tools are put to the user, in call order. An approved
// call goes pending, started, completed; a denied one skips started, because nothing ran.
TEST_F(AgentLoopTest, HandlerIsAskedForEveryCallAndCanDeny)
{
    auto tool = std::make_shared<RecordingTool>(QStringLiteral("t"), ToolCategory::readOnly);
    state->rounds = {{{callChunk("a", "t"), callChunk("b", "ghost"), callChunk("c", "t")}}, {}};
    Agent agent({tool}, context);
    QStringList asked;
    const auto events = runToEnd(agent, [&asked](ToolCall call) -> QCoro::Task<bool> {
        asked << call.id;
        co_return call.id != QLatin1String("c");
    });
    EXPECT_EQ(asked, QStringList({"a", "b", "c"}));
    ASSERT_EQ(kinds(events), (std::vector<LoopKind>{LoopKind::toolUsePending, LoopKind::toolUseStarted, LoopKind::toolUseCompleted,
                                                LoopKind::toolUsePending, LoopKind::toolUseStarted, LoopKind::toolUseCompleted,
                                                LoopKind::toolUsePending, LoopKind::toolUseCompleted, LoopKind::iterationCompleted,
                                                LoopKind::iterationCompleted}));
    // Each of the first two calls takes three events, 0 to 5, and the third takes 6 and 7, so
    // index 7 is the completion of the denied call c.
    EXPECT_EQ(events[7].record.status, ToolUseStatus::denied);
    EXPECT_EQ(events[7].record.result, QStringLiteral("User denied tool execution."));
    // Of three calls only a reaches the tool: b names no tool and c was denied.
    EXPECT_EQ(tool->calls(), 1);
}

// Without a handler there is nobody to ask, so the tool's category decides: the dangerous call is
// refused and the read-only one runs. The refusal has its own text, so it can be told apart from a
// user's denial.
TEST_F(AgentLoopTest, DangerousToolIsNotRunUnaskedWithoutAHandler)
{
    auto shell = std::make_shared<RecordingTool>(QStringLiteral("bash"), ToolCategory::dangerous);
    auto reader = std::make_shared<RecordingTool>(QStringLiteral("look"), ToolCategory::readOnly);
    state->rounds = {{{callChunk("a", "bash"), callChunk("b", "look")}}, {}};
    Agent agent({shell, reader}, context);
    const auto events = runToEnd(agent);
    EXPECT_EQ(shell->calls(), 0);
    EXPECT_EQ(reader->calls(), 1);
    ASSERT_GE(events.size(), 1u);
    // The refused call shows neither pending nor started, so its completion is the very first
    // event of the run.
    EXPECT_EQ(events[0].kind, LoopKind::toolUseCompleted);
    EXPECT_EQ(events[0].record.status, ToolUseStatus::denied);
    EXPECT_EQ(events[0].record.result, Agent::NoConfirmationText);
    EXPECT_TRUE(events[0].record.isError);

    // Asked and approved, it runs.
    state->requests.clear();
    // The same agent and the same fake are used again, so a count of 1 below covers both runs and
    // only the approved one can have added to it.
    state->rounds = {{{callChunk("a", "bash")}}, {}};
    (void)runToEnd(agent, [](ToolCall) -> QCoro::Task<bool> { co_return true; });
    EXPECT_EQ(shell->calls(), 1);
}

// The limit counts model requests. With a limit of 1 the tool call of the first answer is still
// carried out and its iteration completed, but the result is not sent back, and reaching the limit
// sets no failure.
TEST_F(AgentLoopTest, IterationLimitEndsNormally)
{
    auto tool = std::make_shared<RecordingTool>(QStringLiteral("t"), ToolCategory::readOnly);
    // The second round is there to be left unused: without the limit it would be requested and the
    // tool would run twice.
    state->rounds = {{{callChunk("a", "t")}}, {{callChunk("b", "t")}}};
    Agent agent({tool}, context, limit(1));
    std::optional<RunFailure> failure;
    const auto events = runToEnd(agent, {}, std::nullopt, &failure);
    EXPECT_EQ(kinds(events), (std::vector<LoopKind>{LoopKind::toolUseStarted, LoopKind::toolUseCompleted, LoopKind::iterationCompleted}));
    EXPECT_FALSE(failure);
    EXPECT_EQ(state->requests.size(), 1u);
    EXPECT_EQ(tool->calls(), 1);
}

TEST_F(AgentLoopTest, ZeroIterationsMakesNoCall)
{
    Agent agent({}, context, limit(0));
    EXPECT_TRUE(runToEnd(agent).empty());
    EXPECT_TRUE(state->requests.empty());
}

// Text that came before the error is still delivered, but the iteration gets no completion event.
// The chunk's text is wrapped in a provider error of code StreamError, which is how "boom" becomes
// "Stream error: boom".
TEST_F(AgentLoopTest, ErrorChunkEndsTheStreamWithAStreamError)
{
    state->rounds = {{{StreamChunk::delta(QStringLiteral("x")), StreamChunk::error(QStringLiteral("boom"))}}};
    Agent agent({}, context);
    std::optional<RunFailure> failure;
    const auto events = runToEnd(agent, {}, std::nullopt, &failure);
    EXPECT_EQ(kinds(events), (std::vector<LoopKind>{LoopKind::delta}));
    ASSERT_TRUE(failure);
    // as<>() is checked before it is dereferenced below, so a failure of another type fails the
    // test instead of crashing it.
    ASSERT_TRUE(failure->as<LLMProviderError>());
    EXPECT_EQ(failure->as<LLMProviderError>()->code(), LLMProviderError::Code::StreamError);
    EXPECT_EQ(failure->message, QStringLiteral("Stream error: boom"));
}

// Here the stream itself fails, with no chunk sent first, unlike an error chunk inside a working
// stream. The provider's error keeps its own message, without a "Stream error: " prefix.
TEST_F(AgentLoopTest, FailingStreamEndsWithItsError)
{
    state->rounds = {{{}, LLMProviderError::invalidResponse(429)}};
    Agent agent({}, context);
    std::optional<RunFailure> failure;
    EXPECT_TRUE(runToEnd(agent, {}, std::nullopt, &failure).empty());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, QStringLiteral("API returned status 429"));
}

TEST_F(AgentLoopTest, SkillsFollowThePromptOnlyWithAReadTool)
{
    AgentSkill visible;
    visible.name = QStringLiteral("cite");
    visible.filePath = QStringLiteral("/s/cite/SKILL.md");
    // A copy that differs only in the flag, so a missing skills text in the third run can come
    // only from that flag.
    AgentSkill hidden = visible;
    hidden.disableModelInvocation = true;
    AgentConfiguration withSkills;
    withSkills.skills = {visible};
    AgentConfiguration onlyHidden;
    onlyHidden.skills = {hidden};

    // Four runs of one request each follow, so request i below belongs to run i: a read tool with
    // a visible skill, another tool instead, a hidden skill only, and no tools at all.
    state->rounds = {{}, {}, {}, {}};
    runToEnd(Agent({std::make_shared<ReadTool>()}, context, withSkills));
    runToEnd(Agent({std::make_shared<LsTool>()}, context, withSkills));
    // The last two runs pass no prompt, to show that the agent leaves it absent rather than
    // sending an empty string.
    runToEnd(Agent({std::make_shared<ReadTool>()}, context, onlyHidden), {}, std::nullopt);
    runToEnd(Agent({}, context, withSkills), {}, std::nullopt);
    ASSERT_EQ(state->requests.size(), 4u);
    EXPECT_TRUE(state->requests[0].systemPrompt->startsWith(QStringLiteral("System.\n\nThe following skills")));
    EXPECT_EQ(state->requests[1].systemPrompt, QStringLiteral("System."));
    EXPECT_FALSE(state->requests[2].systemPrompt); // nothing given, nothing qualifies: absent
    EXPECT_FALSE(state->requests[3].systemPrompt);
}

// Both definitions stay in the list, but a call is looked up by name and the later tool wins.
// Reordering the tools given to an Agent can therefore change which one runs.
TEST_F(AgentLoopTest, LaterToolOfTheSameNameReceivesTheCalls)
{
    auto first = std::make_shared<RecordingTool>(QStringLiteral("dup"), ToolCategory::readOnly);
    auto second = std::make_shared<RecordingTool>(QStringLiteral("dup"), ToolCategory::readOnly);
    state->rounds = {{{callChunk("a", "dup")}}, {}};
    Agent agent({first, second}, context);
    EXPECT_EQ(agent.toolDefinitions().size(), 2);
    runToEnd(agent);
    EXPECT_EQ(first->calls(), 0);
    EXPECT_EQ(second->calls(), 1);
}

TEST_F(AgentLoopTest, StoppingWhileTheModelIsSlowAbortsTheRequest)
{
    // The test depends on this round staying open after its one chunk, so that the stop meets a
    // request still in progress.
    state->rounds = {{{StreamChunk::delta(QStringLiteral("partial"))}, std::nullopt, true}};
    Agent agent({}, context);
    auto stream = agent.run(provider, {}, QStringLiteral("m"), std::nullopt, 10);
    auto first = QCoro::waitFor(stream.next());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, LoopKind::delta);
    stream.cancel();
    // After a stop the stream simply ends: no further event, and no failure, since stopping is not
    // an error.
    EXPECT_FALSE(QCoro::waitFor(stream.next()));
    EXPECT_FALSE(stream.failure());
    // The provider may notice the dropped request only on a later turn of the event loop, so the
    // count is awaited rather than read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->abandoned == 1; }, 5000));
}

// A stop while the user is asked: an approval that comes after it runs
// nothing, and no further request goes out.
TEST_F(AgentLoopTest, StopWhileAskedRunsNothingMore)
{
    auto tool = std::make_shared<RecordingTool>(QStringLiteral("t"), ToolCategory::write);
    state->rounds = {{{callChunk("a", "t"), callChunk("b", "t")}}, {{StreamChunk::delta(QStringLiteral("never"))}}};
    Agent agent({tool}, context);
    // The gate and the flag are declared before the stream and so outlive it, which the handler
    // needs because it uses both by reference and resumes after the stop.
    Gate decision;
    bool approved = false;
    auto stream = agent.run(provider, {}, QStringLiteral("m"), std::nullopt, 10,
                            [&decision, &approved](ToolCall) -> QCoro::Task<bool> {
                                co_await qCoro(&decision, &Gate::opened);
                                approved = true;
                                co_return true;
                            });
    std::optional<AgentEvent> event;
    do {
        event = QCoro::waitFor(stream.next());
        // Guards the loop condition: if the run ended without asking, event would be empty and
        // must not be dereferenced.
        ASSERT_TRUE(event);
    } while (event->kind != LoopKind::toolUsePending);

    // The order matters: opening the gate first could let the approval through before the stop,
    // and the tool might then rightly run.
    stream.cancel();
    decision.open();
    // Wait until the handler has resumed past the gate. Checked earlier, the zero below would
    // prove nothing, as the approval would not have arrived yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return approved; }, 5000));
    EXPECT_EQ(tool->calls(), 0);
    EXPECT_EQ(state->requests.size(), 1u);
    EXPECT_FALSE(QCoro::waitFor(stream.next()));
    EXPECT_FALSE(stream.failure());
}

// A stop while a shell command runs ends the command's whole process
// group, the background child it left included.
TEST_F(AgentLoopTest, StopEndsARunningShellCommand)
{
    QTemporaryDir dir;
    const QString pidFile = dir.path() + QStringLiteral("/background.pid");
    // The shell puts the sleep in the background, writes its process id ($!) to the file and then
    // blocks in wait, so the command is still running when the stop comes.
    const QString command = QStringLiteral("sleep 60 & echo $! > '") + pidFile + QStringLiteral("'; wait");
    state->rounds = {{{StreamChunk::toolUse(ToolCall{QStringLiteral("a"), QStringLiteral("bash"),
                                                     vesk::ai::ToolInput{{QStringLiteral("command"),
                                                                          vesk::ai::JSONValue::string(command)}}})}}};
    Agent agent({std::make_shared<BashTool>()}, ToolExecutionContext::local(dir.path(), {dir.path()}));
    auto stream = agent.run(provider, {}, QStringLiteral("m"), std::nullopt, 10,
                            [](ToolCall) -> QCoro::Task<bool> { co_return true; });
    std::optional<AgentEvent> event;
    do {
        event = QCoro::waitFor(stream.next());
        ASSERT_TRUE(event) << "the run ended before it could be stopped";
    } while (event->kind != LoopKind::toolUseStarted);
    // The shell creates the file before echo writes to it, so existence is not enough; a size
    // above 0 shows that the id is being delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(pidFile).size() > 0; }, 10000));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t background = pid_t(file.readAll().trimmed().toLongLong());
    // Text that is no number converts to 0, and kill(0, 0) addresses the test's own process group,
    // so the check below would never see the child as gone.
    ASSERT_GT(background, 0);

    stream.cancel();
    // Signal 0 delivers nothing and only asks whether the process exists; ESRCH means it does not.
    // It is polled because a killed process stays visible until it is reaped. The two waits total
    // at most 20 seconds, well short of the 60-second sleep, so the child cannot pass by finishing
    // on its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(background, 0) != 0 && errno == ESRCH; }, 10000))
        << "the command's background child outlived the stop";
    EXPECT_FALSE(QCoro::waitFor(stream.next()));
    EXPECT_FALSE(stream.failure());
}

TEST(AgentValuesTest, DefaultConfiguration)
{
    const AgentConfiguration &config = AgentConfiguration::defaultConfiguration();
    EXPECT_EQ(config.maxIterations, 10);
    EXPECT_FALSE(config.requireToolConfirmation);
    EXPECT_TRUE(config.skills.empty());
    // Comparing addresses shows that every call returns the same shared object, not an equal copy.
    EXPECT_EQ(&config, &AgentConfiguration::defaultConfiguration());
}

TEST(AgentValuesTest, ErrorTexts)
{
    EXPECT_EQ(AgentError::maxIterationsExceeded(12).errorDescription(),
              QStringLiteral("Agent exceeded maximum iterations (12)."));
    EXPECT_EQ(AgentError::toolNotFound(QStringLiteral("x_y")).errorDescription(), QStringLiteral("Unknown tool: x_y"));
    // The detail brings its own full stop: "Disk full." ends the sentence and none is added after
    // it.
    EXPECT_EQ(AgentError::toolExecutionFailed(QStringLiteral("bash"), QStringLiteral("Disk full.")).errorDescription(),
              QStringLiteral("Tool 'bash' failed: Disk full."));
    EXPECT_EQ(AgentError::noProvider().errorDescription(), QStringLiteral("No LLM provider configured."));
    EXPECT_EQ(AgentError::cancelled().errorDescription(), QStringLiteral("Agent run was cancelled."));
    // what() carries the same text as userMessage(), encoded as UTF-8, so code that catches a
    // plain std::exception shows the same words.
    EXPECT_EQ(AgentError::cancelled().userMessage(), QString::fromUtf8(AgentError::cancelled().what()));
}

} // namespace

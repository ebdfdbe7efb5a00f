// The agent session's tool-use loop, driven by a scripted provider client
// over a real session store in a temporary folder.
#include "QtPrinters.h"
#include "FakeTools.h"
#include "ScriptedProvider.h"

#include "VeskAgent/AgentError.h"
#include "VeskAgent/AgentSession.h"
#include "VeskAgent/LocalOperations.h"
#include "VeskAgent/tools/BuiltInTools.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace vesk::agent;
using namespace vesk::agent::test;
using vesk::ai::LLMMessage;
using vesk::ai::LLMProviderError;
using vesk::ai::StreamChunk;
using vesk::ai::ToolCall;
using vesk::ai::ToolInput;
using vesk::ai::JSONValue;
using Kind = SessionEvent::Kind;

namespace {

// Runs an agent session against scripted rounds of model output and checks the events a run emits,
// the turns it stores and the requests it sends. A round is one model answer; a round with tool
// calls leads to a further request that carries their results. The script state is shared by the
// test and the provider factory, so a test fills the rounds before the run and reads the recorded
// requests after it. Runs are either drained to the end or stepped event by event, so that they
// can be stopped at a known point. The parameterised tests at the end stop a run in two places and
// then reuse its conversation.
class AgentSessionTest : public ::testing::Test
{
protected:
    // Members are built in the order they are declared below, not in the order written here. The
    // folder, the state and the factory must therefore stay declared above the session, whose
    // constructor uses the folder's path and the factory.
    AgentSessionTest()
        : state(std::make_shared<ScriptState>()), factory(std::make_shared<ScriptedFactory>(state)),
          session(dir.path() + QStringLiteral("/chats"), factory)
    {
    }

    // Gives the smallest request that can run: no tools, no context and no confirmation callback
    // are set, and tests add what they need. Each request names the fixture's session, so two runs
    // in one test share a conversation unless the test replaces sessionId.
    SessionRunRequest request(QString message = QStringLiteral("Hello"))
    {
        SessionRunRequest r;
        r.message = std::move(message);
        r.sessionId = sessionId;
        // The provider id turns up again in the text of the unknown provider error, and the model
        // name in the request that is sent.
        r.config = vesk::ai::ProviderConfig{QStringLiteral("scripted"), QStringLiteral("model-x"), {}, {}};
        r.systemPrompt = QStringLiteral("You are a test.");
        return r;
    }

    // Takes the request by value and moves it on, so a caller that passes a named request keeps
    // its own copy. A failed run does not throw here: its events come back as usual and the
    // failure is read from the stream.
    std::vector<SessionEvent> runToEnd(SessionRunRequest r, std::optional<RunFailure> *failure = nullptr)
    {
        auto stream = session.run(std::move(r));
        auto events = QCoro::waitFor(stream.collect());
        // Read after collect, because how the run ended is known only when the stream has been
        // drained. The optional stays empty after a normal end.
        if (failure)
            *failure = stream.failure();
        return events;
    }

    // Reduces events to their order. Tests compare this first with ASSERT_EQ, which also proves
    // that the fixed indices they use afterwards exist.
    static std::vector<Kind> kinds(const std::vector<SessionEvent> &events)
    {
        std::vector<Kind> out;
        for (const auto &e : events)
            out.push_back(e.kind);
        return out;
    }

    // Goes through the session's own loading, so a turn seen here was really stored and not just
    // announced in an event.
    QList<Turn> stored() { return session.loadTurns(sessionId); }

    // The temporary folder is both the working directory and the allowed folder, so a relative
    // path such as notes.txt resolves inside it.
    ToolExecutionContext context() { return ToolExecutionContext::local(dir.path(), {dir.path()}); }

    // The empty default input serves calls whose arguments play no part, such as those for a
    // recording tool or for a tool that does not exist.
    static ToolCall call(QString id, QString name, ToolInput input = {})
    {
        return ToolCall{std::move(id), std::move(name), std::move(input)};
    }

    // Declared first and so destroyed last: the folder with the stored chats is still there while
    // the session is torn down.
    QTemporaryDir dir;
    // The same object the factory holds. A change made here, such as a new round, is seen by
    // clients the factory makes.
    std::shared_ptr<ScriptState> state;
    std::shared_ptr<ScriptedFactory> factory;
    AgentSession session;
    // A fresh id for each test, since the fixture is built anew each time; the conversation starts
    // without history.
    QUuid sessionId = QUuid::createUuid();
};

TEST_F(AgentSessionTest, AnswerWithoutToolsStoresBothTurnsAndEndsNormally)
{
    // One round with three chunks. The two text pieces have to be joined by the session, as "Hi "
    // and "there" into "Hi there"; the finishing chunk produces no delta of its own.
    state->rounds = {{{StreamChunk::delta(QStringLiteral("Hi ")), StreamChunk::delta(QStringLiteral("there")),
                       StreamChunk::finished(QStringLiteral("end_turn"))}}};
    std::optional<RunFailure> failure;
    const auto events = runToEnd(request(), &failure);

    // The first finished event is the stored user turn, the last one the complete answer. Events 1
    // and 2 are the two text pieces in between.
    ASSERT_EQ(kinds(events), (std::vector<Kind>{Kind::finished, Kind::delta, Kind::delta, Kind::finished}));
    EXPECT_FALSE(failure);
    EXPECT_EQ(events[0].turn.role, Turn::Role::user);
    EXPECT_EQ(events[0].turn.content, QStringLiteral("Hello"));
    EXPECT_EQ(events[3].turn.content, QStringLiteral("Hi there"));
    EXPECT_FALSE(events[3].turn.isStreaming);
    // Thinking stays unset when no thinking chunk came, rather than being an empty string.
    EXPECT_FALSE(events[3].turn.thinking);

    const QList<Turn> turns = stored();
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0].id, events[0].turn.id);
    // Compares the whole turn, so the answer handed to the view and the one on disk may not differ
    // in any compared field.
    EXPECT_EQ(turns[1], events[3].turn);

    ASSERT_EQ(state->requests.size(), 1u);
    const auto &sent = state->requests[0];
    EXPECT_EQ(sent.model, QStringLiteral("model-x"));
    EXPECT_EQ(sent.maxTokens, 4096); // not in the catalogue
    EXPECT_EQ(sent.systemPrompt, QStringLiteral("You are a test."));
    // The new message is sent once, although its turn was already stored before the request went
    // out. Building the history from the store without care would send it twice.
    ASSERT_EQ(sent.messages.size(), 1);
    EXPECT_EQ(sent.messages[0], LLMMessage(LLMMessage::Role::User, QStringLiteral("Hello")));
}

TEST_F(AgentSessionTest, ThinkingChunksFillTheTurnsThinking)
{
    // This script has no finishing chunk. The end of the stream is enough to complete the turn,
    // and the finished event still comes.
    state->rounds = {{{StreamChunk::thinking(QStringLiteral("Hmm, ")), StreamChunk::thinking(QStringLiteral("yes.")),
                       StreamChunk::delta(QStringLiteral("Answer"))}}};
    const auto events = runToEnd(request());
    ASSERT_EQ(kinds(events), (std::vector<Kind>{Kind::finished, Kind::thinkingDelta, Kind::thinkingDelta, Kind::delta,
                                                Kind::finished}));
    // Thinking pieces are joined like text but kept apart from the content. The stored turn must
    // carry them too, or they would be gone after a reload.
    EXPECT_EQ(events.back().turn.thinking, QStringLiteral("Hmm, yes."));
    EXPECT_EQ(stored().back().thinking, QStringLiteral("Hmm, yes."));
}

TEST_F(AgentSessionTest, MissingCredentialFailsAfterTheUserTurnIsStored)
{
    // Takes the credential away from the factory, so the run fails while it prepares its client,
    // before a request can be sent.
    factory->credential.reset();
    std::optional<RunFailure> failure;
    const auto events = runToEnd(request(), &failure);
    ASSERT_EQ(kinds(events), (std::vector<Kind>{Kind::finished, Kind::error}));
    ASSERT_TRUE(failure);
    // The failure keeps the typed error beside its message. Callers can thus branch on the code
    // and need not compare text.
    const auto error = failure->as<LLMProviderError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), LLMProviderError::Code::MissingAPIKey);
    EXPECT_EQ(events[1].failure.message, QStringLiteral("API key not configured. Open AI Settings to add your key."));
    // The user's message survives the failed run, but no assistant turn is stored, because no
    // answer had begun.
    EXPECT_EQ(stored().size(), 1);
    EXPECT_TRUE(state->requests.empty());
}

TEST_F(AgentSessionTest, UnknownProviderIsReportedAndThrown)
{
    factory->unknownProvider = true;
    std::optional<RunFailure> failure;
    // The failure shows up twice: as an error event for the view and as the stream's failure for
    // the caller. The user turn has already been stored by then, hence the finished event before
    // it.
    const auto events = runToEnd(request(), &failure);
    ASSERT_EQ(kinds(events), (std::vector<Kind>{Kind::finished, Kind::error}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, QStringLiteral("Unknown provider: scripted. Check AI Settings."));
}

TEST_F(AgentSessionTest, ZeroIterationsStoresTheUserTurnOnly)
{
    auto r = request();
    // With no iteration allowed the loop body is never entered. This counts as a normal end, so
    // neither an error event nor a failure is expected.
    r.maxIterations = 0;
    std::optional<RunFailure> failure;
    const auto events = runToEnd(r, &failure);
    EXPECT_EQ(kinds(events), (std::vector<Kind>{Kind::finished}));
    EXPECT_FALSE(failure);
    EXPECT_EQ(factory->clientsMade, 1); // the client is still built
    EXPECT_TRUE(state->requests.empty());
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(AgentSessionTest, ToolLoopWithConfirmationGranted)
{
    // The file has no line feed at its end, so the read tool numbers exactly two lines:
    // "1\talpha\n2\tbeta".
    QFile file(dir.path() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("alpha\nbeta");
    // Closing flushes the buffered bytes; without it the tool could read the file before its text
    // had reached the disk.
    file.close();

    // The first round mixes text, a fragment of a tool's input, the full call, and a call to a
    // tool that is not offered. The fragment "{\"pa" is not valid JSON, so it must be passed on as
    // it is; the complete input comes with the call. The second round answers after both results
    // are sent.
    state->rounds = {
        {{StreamChunk::delta(QStringLiteral("Let me look.")),
          StreamChunk::toolInputDelta(QStringLiteral("c1"), QStringLiteral("read"), QStringLiteral("{\"pa")),
          StreamChunk::toolUse(call(QStringLiteral("c1"), QStringLiteral("read"),
                                    {{QStringLiteral("path"), JSONValue::string(QStringLiteral("notes.txt"))}})),
          StreamChunk::toolUse(call(QStringLiteral("c2"), QStringLiteral("no_such_tool")))}},
        {{StreamChunk::delta(QStringLiteral("It says alpha."))}},
    };
    std::vector<std::pair<QString, ToolCategory>> asked;
    auto r = request();
    r.tools = AgentToolList{std::make_shared<ReadTool>()};
    r.context = context();
    // The callback is a coroutine and takes its parameters by value, so they live in the
    // coroutine's frame while it is suspended. What it captures by reference must outlive the run.
    r.confirmToolUse = [&asked](ToolCall c, ToolCategory category) -> QCoro::Task<bool> {
        asked.emplace_back(c.name, category);
        co_return true;
    };
    std::optional<RunFailure> failure;
    const auto events = runToEnd(r, &failure);
    EXPECT_FALSE(failure);

    // Calls are handled one after the other: c1 is asked about, started and completed before c2 is
    // even pending. The tool turn is finished at index 9, after both results, and the second
    // answer adds a delta and the last finished event.
    ASSERT_EQ(kinds(events),
              (std::vector<Kind>{Kind::finished, Kind::delta, Kind::toolInputDelta, Kind::toolUsePending,
                                 Kind::toolUseStarted, Kind::toolUseCompleted, Kind::toolUsePending,
                                 Kind::toolUseStarted, Kind::toolUseCompleted, Kind::finished, Kind::delta,
                                 Kind::finished}));
    EXPECT_EQ(events[2].partialJSON, QStringLiteral("{\"pa"));
    EXPECT_EQ(events[3].record.status, ToolUseStatus::pending);
    EXPECT_EQ(events[4].record.status, ToolUseStatus::executing);
    EXPECT_EQ(events[5].record.status, ToolUseStatus::completed);
    EXPECT_EQ(events[5].record.result, QStringLiteral("1\talpha\n2\tbeta"));
    // An unknown name does not fail the run. The model gets an error result and can go on with the
    // next round.
    EXPECT_EQ(events[8].record.result, QStringLiteral("Unknown tool: no_such_tool"));
    EXPECT_TRUE(events[8].record.isError);
    // An unknown tool is asked about as read-only.
    EXPECT_EQ(asked, (std::vector<std::pair<QString, ToolCategory>>{{QStringLiteral("read"), ToolCategory::readOnly},
                                                                     {QStringLiteral("no_such_tool"), ToolCategory::readOnly}}));

    // The finished tool turn gathers the text and both calls, in the order the model made them.
    const Turn &toolTurn = events[9].turn;
    EXPECT_EQ(toolTurn.content, QStringLiteral("Let me look."));
    ASSERT_EQ(toolTurn.toolUses.size(), 2);
    EXPECT_EQ(toolTurn.toolUses[0].id, QStringLiteral("c1"));
    EXPECT_EQ(toolTurn.toolUses[1].id, QStringLiteral("c2"));

    ASSERT_EQ(state->requests.size(), 2u);
    // The second request repeats the conversation so far: the question, the assistant's turn with
    // text and two calls, and one user message with both results.
    const auto &second = state->requests[1].messages;
    ASSERT_EQ(second.size(), 3);
    using Part = LLMMessage::ContentPart;
    EXPECT_EQ(second[1].role, LLMMessage::Role::Assistant);
    ASSERT_EQ(second[1].content.size(), 3);
    EXPECT_EQ(second[1].content[0], Part::makeText(QStringLiteral("Let me look.")));
    EXPECT_EQ(second[1].content[1].kind, Part::Kind::ToolUse);
    EXPECT_EQ(second[1].content[2].toolCall.name, QStringLiteral("no_such_tool"));
    EXPECT_EQ(second[2].role, LLMMessage::Role::User);
    ASSERT_EQ(second[2].content.size(), 2);
    // Results follow the order of the calls and name the call they answer. The failed one travels
    // with its error flag set.
    EXPECT_EQ(second[2].content[0].toolResult.content, QStringLiteral("1\talpha\n2\tbeta"));
    EXPECT_EQ(second[2].content[1].toolResult.toolCallId, QStringLiteral("c2"));
    EXPECT_TRUE(second[2].content[1].toolResult.isError);

    const QList<Turn> turns = stored();
    // Results are stored inside the assistant turn that made the calls and not as a turn of their
    // own, hence three turns: question, tool turn, answer.
    ASSERT_EQ(turns.size(), 3);
    EXPECT_EQ(turns[1].toolUses, toolTurn.toolUses);
    EXPECT_EQ(turns[2].content, QStringLiteral("It says alpha."));
}

TEST_F(AgentSessionTest, DeniedCallNeverRuns)
{
    // The recording tool counts its runs, which makes it possible to prove that a refused call had
    // no effect.
    auto tool = std::make_shared<RecordingTool>(QStringLiteral("bash"), ToolCategory::dangerous);
    state->rounds = {{{StreamChunk::toolUse(call(QStringLiteral("c1"), QStringLiteral("bash")))}},
                     {{StreamChunk::delta(QStringLiteral("Understood."))}}};
    auto r = request();
    r.tools = AgentToolList{tool};
    r.context = context();
    // Starts at a value other than the expected one, so the check below can pass only if the
    // callback was really given the tool's category.
    ToolCategory seen = ToolCategory::readOnly;
    r.confirmToolUse = [&seen](ToolCall, ToolCategory category) -> QCoro::Task<bool> {
        seen = category;
        co_return false;
    };
    const auto events = runToEnd(r);
    // There is no started event: a denied call goes straight from pending to completed, with the
    // denial as its result.
    ASSERT_EQ(kinds(events), (std::vector<Kind>{Kind::finished, Kind::toolUsePending, Kind::toolUseCompleted,
                                                Kind::finished, Kind::delta, Kind::finished}));
    EXPECT_EQ(seen, ToolCategory::dangerous);
    EXPECT_EQ(tool->calls(), 0);
    const ToolUseRecord &record = events[2].record;
    EXPECT_EQ(record.status, ToolUseStatus::denied);
    EXPECT_EQ(record.result, QStringLiteral("User denied tool execution."));
    EXPECT_TRUE(record.isError);
    ASSERT_EQ(state->requests.size(), 2u);
    // The model is told of the refusal as a tool result. The loop goes on, so the model can answer
    // "Understood." instead of being cut off.
    EXPECT_EQ(state->requests[1].messages.back().content[0].toolResult.content,
              QStringLiteral("User denied tool execution."));
}

TEST_F(AgentSessionTest, WithoutConfirmationToolsRunUnasked)
{
    auto tool = std::make_shared<RecordingTool>(QStringLiteral("bash"), ToolCategory::dangerous);
    // The second round has no chunks at all. It ends the loop with an empty answer, seen below as
    // the second of two finished events in a row.
    state->rounds = {{{StreamChunk::toolUse(call(QStringLiteral("c1"), QStringLiteral("bash")))}}, {{}}};
    auto r = request();
    r.tools = AgentToolList{tool};
    r.context = context();
    const auto events = runToEnd(r);
    // Without a callback there is no pending event, as there is nobody to wait for. Even a tool
    // marked dangerous then runs directly.
    EXPECT_EQ(kinds(events), (std::vector<Kind>{Kind::finished, Kind::toolUseStarted, Kind::toolUseCompleted,
                                                Kind::finished, Kind::finished}));
    EXPECT_EQ(tool->calls(), 1);
}

TEST_F(AgentSessionTest, ThrowingToolBecomesAnErrorResult)
{
    state->rounds = {{{StreamChunk::toolUse(call(QStringLiteral("c1"), QStringLiteral("explode")))}}, {{}}};
    auto r = request();
    r.tools = AgentToolList{std::make_shared<ThrowingTool>()};
    r.context = context();
    std::optional<RunFailure> failure;
    const auto events = runToEnd(r, &failure);
    // An exception from a tool ends that call, not the run. Its text becomes the result, with
    // "Tool error: " in front.
    EXPECT_FALSE(failure);
    // Index 2 is the completed event, after the user turn and the started event; the size is
    // asserted first so that the access below stays in range.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[2].record.result, QStringLiteral("Tool error: the index is closed"));
    EXPECT_TRUE(events[2].record.isError);
}

TEST_F(AgentSessionTest, ToolCallsWithoutContextAreDropped)
{
    state->rounds = {{{StreamChunk::delta(QStringLiteral("x")),
                       StreamChunk::toolUse(call(QStringLiteral("c1"), QStringLiteral("read")))}}};
    auto r = request();
    // The tool is offered but the request has no execution context. The call is dropped: no tool
    // event, no record in the turn, and no second request because there is no result to send.
    r.tools = AgentToolList{std::make_shared<ReadTool>()};
    const auto events = runToEnd(r);
    EXPECT_EQ(kinds(events), (std::vector<Kind>{Kind::finished, Kind::delta, Kind::finished}));
    EXPECT_TRUE(events.back().turn.toolUses.isEmpty());
    EXPECT_EQ(state->requests.size(), 1u);
}

TEST_F(AgentSessionTest, IterationLimitEndsNormallyWithoutSendingTheLastResults)
{
    // Five rounds are ready but the limit is three, so a loop that ignored the limit would send
    // five requests and be noticed. The ids run from c0 to c4.
    for (int i = 0; i < 5; ++i)
        state->rounds.push_back({{StreamChunk::toolUse(call(QStringLiteral("c%1").arg(i), QStringLiteral("ping")))}});
    auto r = request();
    r.tools = AgentToolList{std::make_shared<RecordingTool>(QStringLiteral("ping"), ToolCategory::readOnly)};
    r.context = context();
    r.maxIterations = 3;
    std::optional<RunFailure> failure;
    runToEnd(r, &failure);
    EXPECT_FALSE(failure);
    // One request per iteration: three iterations send three requests. The result of the third
    // call would need a fourth request, which is not made.
    EXPECT_EQ(state->requests.size(), 3u);
    const QList<Turn> turns = stored();
    ASSERT_EQ(turns.size(), 4); // user + three assistant turns
    // The last call is still recorded in its turn, although the model never gets to see the
    // result.
    EXPECT_EQ(turns.back().toolUses.size(), 1);
}

TEST_F(AgentSessionTest, ErrorChunkStoresThePartialTurnWithTheError)
{
    // Here the error arrives as a chunk inside the stream and is not thrown by it.
    state->rounds = {{{StreamChunk::delta(QStringLiteral("Partial")), StreamChunk::error(QStringLiteral("overloaded"))}}};
    std::optional<RunFailure> failure;
    const auto events = runToEnd(request(), &failure);
    // No error event is expected in this case; the failure is reported through the stream alone.
    EXPECT_EQ(kinds(events), (std::vector<Kind>{Kind::finished, Kind::delta}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, QStringLiteral("Stream error: overloaded"));
    const QList<Turn> turns = stored();
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[1].content, QStringLiteral("Partial"));
    // The turn keeps the plain text of the error, while the failure's message has "Stream error: "
    // in front of it.
    EXPECT_EQ(turns[1].error, QStringLiteral("overloaded"));
    EXPECT_FALSE(turns[1].isStreaming);
}

// The partial answer of a failing stream stays, as a failed turn: stored
// with its error (so it is there after a restart, and never taken for a
// whole answer) and handed to the view in the error event.
TEST_F(AgentSessionTest, FailingStreamIsReportedAndThePartialTurnIsStoredAsFailed)
{
    // The second value of a round is the error its stream throws once the chunks are out, here
    // after "Par".
    state->rounds = {{{StreamChunk::delta(QStringLiteral("Par"))}, LLMProviderError::networkError(QStringLiteral("reset"))}};
    std::optional<RunFailure> failure;
    const auto events = runToEnd(request(), &failure);
    EXPECT_EQ(kinds(events), (std::vector<Kind>{Kind::finished, Kind::delta, Kind::error}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, QStringLiteral("Network error: reset"));
    // A network error is marked as worth another try, and the flag has to survive the conversion
    // into a failure.
    EXPECT_TRUE(failure->retryable);
    const QList<Turn> turns = stored();
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[1].content, QStringLiteral("Par"));
    EXPECT_EQ(turns[1].error, QStringLiteral("Network error: reset"));
    EXPECT_FALSE(turns[1].isStreaming);
    // The error event carries the same turn that was stored, so the view can replace its running
    // answer by id and need not add a second one.
    EXPECT_EQ(events.back().turn.id, turns[1].id);
    // Not given to the model again as if it had been said, nor its question
    // as if it were still open.
    const auto messages = AgentSession::buildMessages(turns, Turn::make(Turn::Role::user, QStringLiteral("again")), {});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].textContent(), QStringLiteral("again"));
}

TEST_F(AgentSessionTest, StopCutsTheWaitForTheNextChunkShort)
{
    // The last value keeps the stream open after its chunk, so the run is left waiting for a chunk
    // that does not come.
    state->rounds = {{{StreamChunk::delta(QStringLiteral("Half an answer"))}, std::nullopt, true}};
    // The stream is stepped by hand here. Collecting it would never return, since this round does
    // not end by itself.
    auto stream = session.run(request());
    auto first = QCoro::waitFor(stream.next());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, Kind::finished);
    auto delta = QCoro::waitFor(stream.next());
    ASSERT_TRUE(delta);
    EXPECT_EQ(delta->kind, Kind::delta);
    ASSERT_TRUE(session.isRunning(sessionId));

    stream.cancel();
    // A cancelled stream ends without a further event, and a stop by the user does not count as a
    // failure.
    EXPECT_FALSE(QCoro::waitFor(stream.next()));
    EXPECT_FALSE(stream.failure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.isRunning(sessionId); }, 5000));
    EXPECT_EQ(state->abandoned, 1); // the request was dropped, not waited out

    const QList<Turn> turns = stored();
    ASSERT_EQ(turns.size(), 2);
    // The text received up to the stop is kept as a completed turn and is no longer marked as
    // streaming.
    EXPECT_EQ(turns[1].content, QStringLiteral("Half an answer"));
    EXPECT_FALSE(turns[1].isStreaming);
}

TEST_F(AgentSessionTest, DroppingTheStreamStopsTheRun)
{
    // A round without chunks that stays open: the run waits for the very first piece of the
    // answer.
    state->rounds = {{{}, std::nullopt, true}};
    {
        // The stream lives only in this block. One event is taken to show the run has begun; the
        // end of the block destroys the stream, which must stop the run just as a call to cancel
        // would.
        auto stream = session.run(request());
        ASSERT_TRUE(QCoro::waitFor(stream.next()));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.isRunning(sessionId); }, 5000));
    EXPECT_EQ(state->abandoned, 1);
}

// A stop is a stop also while the user is asked: an approval that comes
// after it runs nothing. Every later question is approved at once, so a run
// that went on would run both calls and send the next request.
TEST_F(AgentSessionTest, StopDuringConfirmationRunsNothingMore)
{
    auto tool = std::make_shared<RecordingTool>(QStringLiteral("write"), ToolCategory::write);
    state->rounds = {{{StreamChunk::toolUse(call(QStringLiteral("c1"), QStringLiteral("write"))),
                       StreamChunk::toolUse(call(QStringLiteral("c2"), QStringLiteral("write")))}},
                     {{StreamChunk::delta(QStringLiteral("never asked"))}}};
    // Holds the user's answer back until the test opens it. It is waited for through its signal,
    // so the event loop keeps turning meanwhile.
    Gate decision;
    bool decided = false;
    int approvals = 0;
    auto r = request();
    r.tools = AgentToolList{tool};
    r.context = context();
    // The flag is checked before the wait because a signal that was emitted earlier is not
    // delivered again: a later question would otherwise hang. The counter goes up after the wait,
    // so it counts answers given and not questions asked.
    r.confirmToolUse = [&decision, &decided, &approvals](ToolCall, ToolCategory) -> QCoro::Task<bool> {
        if (!decided)
            co_await qCoro(&decision, &Gate::opened);
        ++approvals;
        co_return true;
    };
    auto stream = session.run(r);
    std::optional<SessionEvent> event;
    // Reads on until the first call waits for its answer. The assertion in the loop ends the test
    // if the stream finishes early, where reading the event would otherwise access an empty
    // optional.
    do {
        event = QCoro::waitFor(stream.next());
        ASSERT_TRUE(event);
    } while (event->kind != Kind::toolUsePending);

    stream.cancel();
    EXPECT_FALSE(session.isRunning(sessionId)); // free at once
    // Set before the gate opens, so that a question put after this point is approved without
    // waiting.
    decided = true;
    // The approval arrives after the stop. The wait below is needed before the counts are checked,
    // and also because the callback refers to local variables of this test.
    decision.open();
    // The run drops its client when it ends, however it ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->clientsEnded == 1; }, 5000)) << "the stopped run never ended";
    EXPECT_EQ(approvals, 1);               // the approval reached the run
    EXPECT_EQ(tool->calls(), 0);           // and ran nothing
    EXPECT_EQ(state->requests.size(), 1u); // nothing more was sent
    // The call that waited is kept, stopped without a result, so the page
    // shows it stopped and the model hears that it never ran.
    const QList<Turn> turns = stored();
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[1].metadata.value(QStringLiteral("stopped")), QStringLiteral("true"));
    // The second call was never reached, so it leaves no record.
    ASSERT_EQ(turns[1].toolUses.size(), 1);
    EXPECT_EQ(turns[1].toolUses[0].id, QStringLiteral("c1"));
    EXPECT_EQ(turns[1].toolUses[0].status, ToolUseStatus::pending);
    EXPECT_FALSE(turns[1].toolUses[0].result);
    EXPECT_FALSE(QCoro::waitFor(stream.next()));
    EXPECT_FALSE(stream.failure());
}

TEST_F(AgentSessionTest, SecondSendOnABusyConversationIsRefused)
{
    // The first round stays open and keeps the first conversation busy; the second one is for the
    // conversation elsewhere. The refused send uses no round.
    state->rounds = {{{StreamChunk::delta(QStringLiteral("slow"))}, std::nullopt, true},
                     {{StreamChunk::delta(QStringLiteral("other"))}}};
    auto first = session.run(request(QStringLiteral("first")));
    // The conversation counts as running as soon as run returns, before a single event is read.
    // This is what closes the gap for a second send.
    ASSERT_TRUE(session.isRunning(sessionId));

    std::optional<RunFailure> failure;
    const auto events = runToEnd(request(QStringLiteral("second")), &failure);
    // A refused send has the error as its sole event. No finished event comes first, because its
    // message is not stored.
    ASSERT_EQ(kinds(events), (std::vector<Kind>{Kind::error}));
    ASSERT_TRUE(failure);
    const auto error = failure->as<AgentError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), AgentError::Code::conversationBusy);
    ASSERT_EQ(stored().size(), 1); // only the first run's user turn

    // Another conversation is not held up.
    auto other = request(QStringLiteral("elsewhere"));
    // A new id is all that makes this a different conversation; the lock is held per session id.
    other.sessionId = QUuid::createUuid();
    std::optional<RunFailure> otherFailure;
    runToEnd(other, &otherFailure);
    EXPECT_FALSE(otherFailure);

    // Lets the open round end, so that the first run can finish normally and be drained.
    state->gate.open();
    QCoro::waitFor(first.collect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.isRunning(sessionId); }, 5000));
    EXPECT_FALSE(first.failure());
}

TEST_F(AgentSessionTest, SkillsBlockOnlyWithAReadTool)
{
    // The text of a skill is not part of the prompt; the model gets its location and has to read
    // the file itself. That explains why the block depends on a read tool.
    AgentSkill skill;
    skill.name = QStringLiteral("summarize");
    skill.description = QStringLiteral("Summaries");
    skill.filePath = QStringLiteral("/skills/summarize/SKILL.md");

    // Two empty rounds suffice, since just the requests are examined.
    state->rounds = {{}, {}};
    auto withRead = request();
    withRead.tools = AgentToolList{std::make_shared<ReadTool>()};
    withRead.skills = {skill};
    runToEnd(withRead);
    auto withoutRead = request();
    // A conversation of its own keeps the first run's history out of the second request.
    withoutRead.sessionId = QUuid::createUuid();
    // Listing a folder does not let the model open the skill's file, so the prompt is expected to
    // stay exactly as given.
    withoutRead.tools = AgentToolList{std::make_shared<LsTool>()};
    withoutRead.skills = {skill};
    runToEnd(withoutRead);

    ASSERT_EQ(state->requests.size(), 2u);
    EXPECT_TRUE(state->requests[0].systemPrompt->startsWith(QStringLiteral("You are a test.\n\nThe following skills")));
    EXPECT_TRUE(state->requests[0].systemPrompt->contains(QStringLiteral("<location>/skills/summarize/SKILL.md</location>")));
    EXPECT_EQ(state->requests[1].systemPrompt, QStringLiteral("You are a test."));
}

TEST_F(AgentSessionTest, LaterToolOfTheSameNameWinsButBothAreOffered)
{
    auto first = std::make_shared<RecordingTool>(QStringLiteral("dup"), ToolCategory::readOnly);
    auto second = std::make_shared<RecordingTool>(QStringLiteral("dup"), ToolCategory::readOnly);
    // The model names a tool by its name alone, so the session has to choose between the two
    // instances.
    state->rounds = {{{StreamChunk::toolUse(call(QStringLiteral("c1"), QStringLiteral("dup")))}}, {}};
    auto r = request();
    r.tools = AgentToolList{first, second};
    r.context = context();
    runToEnd(r);
    EXPECT_EQ(first->calls(), 0);
    EXPECT_EQ(second->calls(), 1);
    ASSERT_TRUE(state->requests[0].tools);
    // Both definitions are sent as they were listed; the duplicate is settled when a call is
    // carried out, not when tools are offered.
    EXPECT_EQ(state->requests[0].tools->size(), 2);
}

// ---- messages -------------------------------------------------------------

struct PromptCase
{
    // Becomes part of the test's name, so it has to be unique in the table and consist of letters,
    // digits and underscores.
    const char *name;
    QString text;
    QString expected;
};

// Needs no session or folder, because the function under test is static and works on text alone.
class PromptTextTest : public ::testing::TestWithParam<PromptCase>
{
};

TEST_P(PromptTextTest, TakesOutLeadingSkillMarkers)
{
    EXPECT_EQ(AgentSession::promptText(GetParam().text), GetParam().expected);
}

// A leading marker is removed and the rest trimmed. If nothing but blanks or a lone slash is left,
// the first marker's name stands in, so "[[skill:a]] [[skill:b]] /" gives "a". Without a name to
// use the result is "Go", which keeps the message from being empty. Markers that are unclosed or
// further inside the text are left as they are.
INSTANTIATE_TEST_SUITE_P(
    Markers, PromptTextTest,
    ::testing::Values(
        PromptCase{"MarkerThenQuestion", QStringLiteral("[[skill:summarize]]  What is new? "), QStringLiteral("What is new?")},
        PromptCase{"MarkerAlone", QStringLiteral("[[skill:summarize]]"), QStringLiteral("summarize")},
        PromptCase{"TwoMarkersAndSlash", QStringLiteral("[[skill:a]] [[skill:b]] /"), QStringLiteral("a")},
        PromptCase{"EmptyNameDropped", QStringLiteral("[[skill:]] rest"), QStringLiteral("rest")},
        PromptCase{"UnclosedMarker", QStringLiteral("  [[skill:oops  "), QStringLiteral("[[skill:oops")},
        PromptCase{"MarkerNotAtStart", QStringLiteral("see [[skill:a]]"), QStringLiteral("see [[skill:a]]")},
        PromptCase{"Blank", QStringLiteral(" \n "), QStringLiteral("Go")},
        PromptCase{"Empty", QString(), QStringLiteral("Go")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BuildMessagesTest, HistoryToolExchangesBecomeAssistantAndUserPairs)
{
    // The history covers the special cases in a row: a system turn, which is left out, a question
    // with a marker and an old attachment, a turn of tool calls without text, and an empty answer.
    Turn system = Turn::make(Turn::Role::system, QStringLiteral("ignored"));
    Turn user = Turn::make(Turn::Role::user, QStringLiteral("[[skill:s]] hi"));
    TurnAttachment old;
    old.id = QUuid::createUuid();
    old.type = TurnAttachment::AttachmentType::textSelection;
    old.textContent = QStringLiteral("old selection");
    user.attachments = {old};
    Turn assistant = Turn::make(Turn::Role::assistant, QString());
    ToolUseRecord withResult{QStringLiteral("t1"), QStringLiteral("read"), {}, QStringLiteral("text"), false,
                             ToolUseStatus::completed};
    // Still marked as executing and without a result, as after a run that was interrupted.
    ToolUseRecord withoutResult{QStringLiteral("t2"), QStringLiteral("ls"), {}, std::nullopt, false,
                                ToolUseStatus::executing};
    assistant.toolUses = {withResult, withoutResult};
    Turn emptyAnswer = Turn::make(Turn::Role::assistant, QString());

    Turn now = Turn::make(Turn::Role::user, QStringLiteral("question"));
    // An extra turn has the assistant role here and is nevertheless sent on the user's side,
    // joined to the question.
    Turn extra = Turn::make(Turn::Role::assistant, QStringLiteral("extra"));
    const auto messages = AgentSession::buildMessages({system, user, assistant, emptyAnswer}, now, {extra});

    using Part = LLMMessage::ContentPart;
    // The five messages are question, calls, results, filler for the empty answer, and the new
    // question with the extra text. User and assistant alternate throughout.
    ASSERT_EQ(messages.size(), 5);
    EXPECT_EQ(messages[0], LLMMessage(LLMMessage::Role::User, QStringLiteral("hi"))); // attachments not resent
    EXPECT_EQ(messages[1].role, LLMMessage::Role::Assistant);
    ASSERT_EQ(messages[1].content.size(), 2); // no text part for empty content
    EXPECT_EQ(messages[1].content[0].kind, Part::Kind::ToolUse);
    // A call without a result was cut short: said so, as an error.
    EXPECT_EQ(messages[2].content[1].toolResult,
              (vesk::ai::ToolResult{QStringLiteral("t2"), QStringLiteral("ls"), withoutResult.cutShortResult(), true}));
    // An empty answer is not skipped but filled with "Go", since leaving it out would put two user
    // messages next to each other.
    EXPECT_EQ(messages[3], LLMMessage(LLMMessage::Role::Assistant, QStringLiteral("Go")));
    // The user's side between two answers is one message.
    EXPECT_EQ(messages[4], LLMMessage(LLMMessage::Role::User, {Part::makeText(QStringLiteral("question")),
                                                               Part::makeText(QStringLiteral("extra"))}));
}

TEST(BuildMessagesTest, NewTurnAttachmentsComeFirstWithTheirRealMediaType)
{
    // The helper below sets no media type, so the types expected further down can come only from
    // the image bytes.
    const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946");
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000");
    Turn now = Turn::make(Turn::Role::user, QStringLiteral("What is this?"));
    auto image = [](QByteArray bytes) {
        TurnAttachment a;
        a.id = QUuid::createUuid();
        a.type = TurnAttachment::AttachmentType::imageCapture;
        a.imageData = std::move(bytes);
        return a;
    };
    // The type is left at its default, which is handled as quoted text: the label goes in brackets
    // and the text behind a quote mark.
    TurnAttachment selection;
    selection.id = QUuid::createUuid();
    selection.label = QStringLiteral("Page 3");
    selection.textContent = QStringLiteral("quoted");
    TurnAttachment emptyImage = image({});
    // Takes the data away altogether. An image attachment without data is skipped, so four
    // attachments and the question make four parts.
    emptyImage.imageData.reset();
    now.attachments = {image(jpeg), selection, emptyImage, image(png)};

    const auto messages = AgentSession::buildMessages({}, now, {});
    ASSERT_EQ(messages.size(), 1);
    const auto &parts = messages[0].content;
    ASSERT_EQ(parts.size(), 4);
    // The order of the attachments is kept, with the question after them as the last part.
    EXPECT_EQ(parts[0].mediaType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(QByteArray::fromBase64(parts[0].data.toLatin1()), jpeg);
    EXPECT_EQ(parts[1].text, QStringLiteral("[Page 3]\n> quoted\n"));
    EXPECT_EQ(parts[2].mediaType, QStringLiteral("image/png"));
    EXPECT_EQ(parts[3].text, QStringLiteral("What is this?"));
}

} // namespace

namespace agent_session_stop {

using namespace vesk::agent;
using vesk::agent::test::ScriptedFactory;
using vesk::agent::test::ScriptState;
using vesk::ai::StreamChunk;
using vesk::ai::ToolCall;
using vesk::ai::ToolInput;
using vesk::ai::JSONValue;

// Stop is a real stop, wherever the run is: the conversation is free the
// moment it is stopped, what was shown is kept marked "stopped", and what
// the run started (the answer's request, a shell command's whole process
// group) ends.
struct StopCase
{
    // Used as the suffix of the test's name, as in the prompt table above.
    const char *name;
    bool inShellTool; // else while the answer streams
};

class AgentSessionStop : public ::testing::TestWithParam<StopCase>
{
protected:
    // Folder and state come before the session, whose initialiser below uses both of them.
    QTemporaryDir dir;
    std::shared_ptr<ScriptState> state = std::make_shared<ScriptState>();
    AgentSession session{dir.path() + QStringLiteral("/chats"), std::make_shared<ScriptedFactory>(state)};
    QUuid sessionId = QUuid::createUuid();
};

TEST_P(AgentSessionStop, FreesTheConversationKeepsTheAnswerAndEndsWhatItStarted)
{
    const StopCase &c = GetParam();
    // The shell writes the id of its background child here, which is how the test learns which
    // process has to disappear. The final wait in the command keeps the shell itself running until
    // the stop.
    const QString pidFile = dir.path() + QStringLiteral("/background.pid");
    if (c.inShellTool) {
        // The command leaves a child in the background of its group: a stop
        // must end it too, not only the shell.
        const QString command = QStringLiteral("sleep 60 & echo $! > '") + pidFile + QStringLiteral("'; wait");
        state->rounds = {{{StreamChunk::delta(QStringLiteral("Running it.")),
                           StreamChunk::toolUse(ToolCall{QStringLiteral("c1"), QStringLiteral("bash"),
                                                         ToolInput{{QStringLiteral("command"), JSONValue::string(command)}}})}}};
    } else {
        // The round is left open after its text, so the run is still streaming when it is stopped.
        state->rounds = {{{StreamChunk::delta(QStringLiteral("Half an answer"))}, std::nullopt, true}};
    }
    SessionRunRequest request;
    request.message = QStringLiteral("Go");
    request.sessionId = sessionId;
    request.config = vesk::ai::ProviderConfig{QStringLiteral("scripted"), QStringLiteral("model-x"), {}, {}};
    request.tools = AgentToolList{std::make_shared<BashTool>()};
    request.context = ToolExecutionContext::local(dir.path(), {dir.path()});

    auto stream = session.run(request);
    pid_t background = 0;
    // Reads events until the run has reached the place the case asks for: the first piece of text,
    // or the start of the shell tool.
    while (true) {
        auto next = QCoro::waitFor(stream.next());
        ASSERT_TRUE(next) << "the run ended before it could be stopped";
        if (!c.inShellTool && next->kind == SessionEvent::Kind::delta)
            break;
        if (c.inShellTool && next->kind == SessionEvent::Kind::toolUseStarted) {
            // The started event can come before the command has written anything. A missing file
            // has size 0, so this waits for both its creation and its content.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(pidFile).size() > 0; }, 10000));
            QFile file(pidFile);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            background = pid_t(file.readAll().trimmed().toLongLong());
            // Unreadable text converts to 0, and kill with process id 0 addresses the test's own
            // process group. The check for the vanished child would then never succeed.
            ASSERT_GT(background, 0);
            break;
        }
    }
    ASSERT_TRUE(session.isRunning(sessionId));

    stream.cancel();
    // Checked with no turn of the event loop in between: the conversation has to be free when
    // cancel returns. The stored turns are read at once for the same reason.
    EXPECT_FALSE(session.isRunning(sessionId)) << "the conversation stays locked after the stop";
    const QList<Turn> turns = session.loadTurns(sessionId);
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[1].content, c.inShellTool ? QStringLiteral("Running it.") : QStringLiteral("Half an answer"));
    EXPECT_EQ(turns[1].metadata.value(QStringLiteral("stopped")), QStringLiteral("true"));
    EXPECT_FALSE(turns[1].isStreaming);

    // Signal 0 delivers nothing and just asks whether the process exists. ESRCH is required
    // because kill can also fail for a process that is still there, for instance for lack of
    // permission.
    if (c.inShellTool)
        EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(background, 0) != 0 && errno == ESRCH; }, 10000))
            << "the command's background child outlived the stop";
    else
        EXPECT_TRUE(QTest::qWaitFor([&] { return state->abandoned == 1; }, 5000)) << "the request was not dropped";

    // Nothing more is written by the stopped run, and a new message goes.
    state->rounds.push_back({{StreamChunk::delta(QStringLiteral("Fresh."))}});
    request.message = QStringLiteral("Again");
    // Uses the same session id as the stopped run, so it would be refused if the conversation were
    // still held.
    auto again = session.run(request);
    (void)QCoro::waitFor(again.collect());
    // The message is evaluated only if the expectation fails, and then there is a failure to read
    // it from.
    EXPECT_FALSE(again.failure()) << again.failure()->message.toStdString();
    const QList<Turn> after = session.loadTurns(sessionId);
    // Two turns from the stopped run and two from the new one. A late write by the stopped run
    // would change the count or the order.
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after[2].content, QStringLiteral("Again"));
    EXPECT_EQ(after[3].content, QStringLiteral("Fresh."));
}

// Both cases go through the same body, so what is promised after a stop holds for a streaming
// answer and a running command alike.
INSTANTIATE_TEST_SUITE_P(Where, AgentSessionStop,
                         ::testing::Values(StopCase{"WhileTheAnswerStreams", false}, StopCase{"InTheShellTool", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace agent_session_stop

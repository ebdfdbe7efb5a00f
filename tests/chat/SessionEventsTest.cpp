// The answer's events folded into the chat's turns: text, thinking, tool
// records and the quiz-card preview in the current assistant turn, finished
// turns copied or appended, reported and thrown failures, and the end of
// the stream.
#include "ChatTestSupport.h"

#include "VeskAgent/AgentError.h"
#include "VeskAgent/ScriptedProvider.h"
#include "VeskAI/LLMProviderError.h"

#include <QCoro/QCoroTask>

#include <ostream>

namespace vesk::chat_test::events_test {

using agent::RunFailure;
using agent::SessionEvent;
using agent::ToolUseRecord;
using agent::ToolUseStatus;
using agent::Turn;

// What a test checks of one turn (ids and times are made by the chat).
struct TurnView
{
    Turn::Role role = Turn::Role::assistant;
    QString content;
    bool streaming = false;
    std::optional<QString> thinking;
    std::optional<QString> error;
    // "<id>:<status>:<the _partial text or the tool name>" per record.
    QStringList tools;
    // The defaulted comparison covers every member, so a new field is checked as soon as viewOf
    // fills it. Add it to the printer as well, or a mismatch in that field will show two identical
    // texts.
    friend bool operator==(const TurnView &, const TurnView &) = default;
};

// GoogleTest finds this through argument-dependent lookup when an expectation fails, so it has to
// stay in the namespace of TurnView. An empty optional prints as "-", which sets it apart from a
// present but empty string.
std::ostream &operator<<(std::ostream &out, const TurnView &v)
{
    return out << "{" << agent::toRawValue(v.role).toStdString() << " \"" << v.content.toStdString() << "\""
               << (v.streaming ? " streaming" : "") << " thinking=" << v.thinking.value_or("-").toStdString()
               << " error=" << v.error.value_or("-").toStdString() << " tools=[" << v.tools.join(",").toStdString()
               << "]}";
}

TurnView viewOf(const Turn &turn)
{
    // The values are positional and follow the member order of TurnView. The last one, the tools,
    // starts empty and is filled by the loop below.
    TurnView v{turn.role, turn.content, turn.isStreaming, turn.thinking, turn.error, {}};
    // A record whose input holds a "_partial" string is shown by that text, any other by its tool
    // name. A preview therefore reads q1:executing:{"cards":[ and the tool's own record
    // q1:executing:quiz_cards, which lets a case tell the two apart although id and status are
    // equal.
    for (const ToolUseRecord &record : turn.toolUses)
        v.tools.append(record.id + ":" + agent::toRawValue(record.status) + ":" +
                       record.input.string(QStringLiteral("_partial")).value_or(record.name));
    return v;
}

Turn userTurn(const QString &text) { return Turn::make(Turn::Role::user, text); }

// Builds the payload of a finished event, that is, the complete turn as the run reports it. Its
// tool records can be further on than the streamed ones: in the case with r1 the chat holds
// "executing" until this turn brings "completed".
Turn assistantTurn(const QString &text, QList<ToolUseRecord> tools = {}, std::optional<QString> thinking = {})
{
    Turn turn = Turn::make(Turn::Role::assistant, text);
    turn.toolUses = std::move(tools);
    turn.thinking = std::move(thinking);
    return turn;
}

// The input stays at its default, without a "_partial" text, so viewOf shows these records by
// name.
ToolUseRecord record(const QString &id, const QString &name, ToolUseStatus status)
{
    ToolUseRecord r;
    r.id = id;
    r.name = name;
    r.status = status;
    return r;
}

SessionEvent toolEvent(SessionEvent::Kind kind, const ToolUseRecord &r) { return SessionEvent::makeToolUse(kind, r); }

// A template rather than a function taking a base class reference, because make_exception_ptr
// copies the static type it is given. Through a base reference the concrete error type would be
// sliced away, and whoever rethrows the cause could no longer catch it as what it was.
template <class E>
RunFailure failureOf(const E &error)
{
    return RunFailure{error.userMessage(), std::make_exception_ptr(error)};
}

struct EventCase
{
    // Becomes the suffix of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores only.
    const char *name;
    std::vector<SessionEvent> events;
    std::optional<RunFailure> failure; // the stream's end; none: normal
    // The whole list of turns at the end, in order. An empty list means that the events must not
    // have created a turn.
    std::vector<TurnView> turns;
    std::optional<QString> errorMessage; // banner after the run (it starts as "earlier")
};

// One shared object rather than a fresh turn per use, so that a test can compare the turn in the
// chat with the very one that was sent.
const Turn kUser = userTurn(QStringLiteral("hi"));
const TurnView kUserView{Turn::Role::user, QStringLiteral("hi"), false, std::nullopt, std::nullopt, {}};
const std::optional<QString> kEarlier = QStringLiteral("earlier");

std::vector<EventCase> eventCases()
{
    using K = SessionEvent::Kind;
    // The tool name decides whether input deltas are shown: those of search_content leave no turn
    // behind, those of quiz_cards make a preview record. Each delta carries the whole text so far,
    // so "{" and then {"ca replace one another under the id q1 and are not joined.
    const QString quiz = QStringLiteral("quiz_cards");
    // In the expected turns the streaming flag is cleared by a finished turn, an error event or a
    // failed stream. A stream that ends normally without a finished turn leaves it set, as in the
    // thinking case, and so does a cancelled one, which also leaves the banner and the turn's
    // error alone.
    return {
        {"TextDeltasMakeOneAssistantTurn",
         {SessionEvent::makeFinished(kUser), SessionEvent::makeDelta("Hel"), SessionEvent::makeDelta("lo"),
          SessionEvent::makeFinished(assistantTurn("Hello"))},
         std::nullopt,
         {kUserView, {Turn::Role::assistant, "Hello", false, {}, {}, {}}},
         kEarlier},
        {"ThinkingBeforeTextStaysInTheSameTurn",
         {SessionEvent::makeThinkingDelta("a"), SessionEvent::makeThinkingDelta("b"), SessionEvent::makeDelta("x")},
         std::nullopt,
         {{Turn::Role::assistant, "x", true, QStringLiteral("ab"), {}, {}}},
         kEarlier},
        {"ToolInputOfAnotherToolChangesNothing",
         {SessionEvent::makeToolInputDelta("t1", "search_content", "{\"q")},
         std::nullopt,
         {},
         kEarlier},
        {"QuizInputKeepsOnePreviewWithTheLastPartialText",
         {SessionEvent::makeToolInputDelta("q1", quiz, "{"), SessionEvent::makeToolInputDelta("q1", quiz, "{\"ca"),
          SessionEvent::makeToolInputDelta("q1", quiz, "{\"cards\":[")},
         std::nullopt,
         {{Turn::Role::assistant, "", true, {}, {}, {"q1:executing:{\"cards\":["}}},
         kEarlier},
        {"TheToolsOwnRecordReplacesTheQuizPreview",
         {SessionEvent::makeToolInputDelta("q1", quiz, "{"),
          toolEvent(K::toolUseStarted, record("q1", quiz, ToolUseStatus::executing))},
         std::nullopt,
         {{Turn::Role::assistant, "", true, {}, {}, {"q1:executing:quiz_cards"}}},
         kEarlier},
        {"PendingThenCompletedReplacesTheRecord",
         {SessionEvent::makeDelta("Let me look."), toolEvent(K::toolUsePending, record("c1", "write", ToolUseStatus::pending)),
          toolEvent(K::toolUseCompleted, record("c1", "write", ToolUseStatus::denied))},
         std::nullopt,
         {{Turn::Role::assistant, "Let me look.", true, {}, {}, {"c1:denied:write"}}},
         kEarlier},
        {"CompletedForAnUnknownIdChangesNothing",
         {SessionEvent::makeDelta("a"), toolEvent(K::toolUseCompleted, record("zz", "read", ToolUseStatus::completed))},
         std::nullopt,
         {{Turn::Role::assistant, "a", true, {}, {}, {}}},
         kEarlier},
        {"CompletedWithoutACurrentTurnMakesNone",
         {toolEvent(K::toolUseCompleted, record("c1", "read", ToolUseStatus::completed))},
         std::nullopt,
         {},
         kEarlier},
        {"AFinishedTurnWithToolsEndsItAndTheNextTextOpensANewOne",
         {SessionEvent::makeDelta("First"), toolEvent(K::toolUseStarted, record("r1", "read", ToolUseStatus::executing)),
          SessionEvent::makeFinished(assistantTurn("First", {record("r1", "read", ToolUseStatus::completed)})),
          SessionEvent::makeDelta("more")},
         std::nullopt,
         {{Turn::Role::assistant, "First", false, {}, {}, {"r1:completed:read"}},
          {Turn::Role::assistant, "more", true, {}, {}, {}}},
         kEarlier},
        {"AFinishedTurnWithoutThinkingKeepsTheStreamedThinking",
         {SessionEvent::makeThinkingDelta("pondering"), SessionEvent::makeDelta("x"),
          SessionEvent::makeFinished(assistantTurn("x"))},
         std::nullopt,
         {{Turn::Role::assistant, "x", false, QStringLiteral("pondering"), {}, {}}},
         kEarlier},
        {"AFinishedTurnWithoutACurrentTurnIsAppendedNotStreaming",
         {SessionEvent::makeFinished(kUser), SessionEvent::makeFinished(assistantTurn("whole"))},
         std::nullopt,
         {kUserView, {Turn::Role::assistant, "whole", false, {}, {}, {}}},
         kEarlier},
        {"AnErrorEventWithoutATurnSetsOnlyTheBanner",
         {SessionEvent::makeError(failureOf(agent::AgentError::conversationBusy()))},
         failureOf(agent::AgentError::conversationBusy()),
         {},
         agent::AgentError::conversationBusy().userMessage()},
        {"AnErrorEventEndsTheCurrentTurnWithItsText",
         {SessionEvent::makeDelta("part"), SessionEvent::makeError(failureOf(ai::LLMProviderError::missingAPIKey()))},
         failureOf(ai::LLMProviderError::missingAPIKey()),
         {{Turn::Role::assistant, "part", false, {}, ai::LLMProviderError::missingAPIKey().userMessage(), {}}},
         ai::LLMProviderError::missingAPIKey().userMessage()},
        {"AFailedStreamEndsTheCurrentTurnWithTheBannersText",
         {SessionEvent::makeDelta("partial")},
         failureOf(ai::LLMProviderError::streamError("overloaded")),
         {{Turn::Role::assistant, "partial", false, {}, QStringLiteral("Stream error: overloaded"), {}}},
         QStringLiteral("Stream error: overloaded")},
        {"ACancelledStreamShowsNothing",
         {SessionEvent::makeDelta("partial")},
         failureOf(agent::AgentError::cancelled()),
         {{Turn::Role::assistant, "partial", true, {}, {}, {}}},
         kEarlier},
    };
}

class SessionEventsTest : public ChatFixture, public testing::WithParamInterface<EventCase> {};

TEST_P(SessionEventsTest, EventsFoldIntoTurns)
{
    const EventCase &c = GetParam();
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    // The three values set here differ from a fresh chat on purpose: the checks at the end can
    // then see that the streaming flag and the research activity were reset, and that the banner
    // was kept or replaced rather than merely never set.
    chat->setStreaming(true);
    chat->setResearchActivity(QStringLiteral("Reading 3 papers"));
    chat->setErrorMessage(kEarlier);
    FedStream fed;
    // Everything is queued before the chat starts to read. The failure passed to finish comes
    // after the queued events, so a text delta is still applied first and the failure then meets a
    // current turn.
    for (const SessionEvent &event : c.events)
        fed.channel->push(event);
    fed.channel->finish(c.failure);

    // Runs the event loop until the consuming task is done, so the checks below see the final
    // state.
    QCoro::waitFor(chat->consumeSessionEvents(fed.stream()));

    std::vector<TurnView> turns;
    for (const Turn &turn : chat->turns())
        turns.push_back(viewOf(turn));
    EXPECT_EQ(turns, c.turns);
    EXPECT_EQ(chat->errorMessage(), c.errorMessage);
    // This is the flag of the chat, not of a turn. After a cancelled stream it is false while the
    // partial turn still counts as streaming.
    EXPECT_FALSE(chat->isStreaming()) << "both ways out end the answer";
    EXPECT_FALSE(chat->researchActivity());
}

INSTANTIATE_TEST_SUITE_P(Sequences, SessionEventsTest, testing::ValuesIn(eventCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The tests below step in between events or look at ids and signals, which a table row cannot
// express. They have no parameter, hence a suite apart from the parameterised one.
class SessionEventsLifeTest : public ChatFixture {};

TEST_F(SessionEventsLifeTest, TheFinishedUserTurnIsAppendedUnchangedAndTheAssistantKeepsItsOwnId)
{
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    const Turn stored = assistantTurn("done");
    FedStream fed;
    fed.channel->push(SessionEvent::makeFinished(kUser));
    fed.channel->push(SessionEvent::makeDelta("do"));
    // The delta "do" has already made a turn with an id of its own. The finished turn has to be
    // copied into it, since replacing it with the stored turn would bring in the stored id and
    // fail the last check.
    fed.channel->push(SessionEvent::makeFinished(stored));
    fed.channel->finish();
    QCoro::waitFor(chat->consumeSessionEvents(fed.stream()));
    ASSERT_EQ(chat->turns().size(), 2);
    EXPECT_EQ(chat->turns()[0], kUser);
    EXPECT_NE(chat->turns()[1].id, stored.id) << "the chat-side turn keeps the id it was made with";
}

TEST_F(SessionEventsLifeTest, EventsAfterTheTurnsWereReplacedOpenANewTurn)
{
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    FedStream fed;
    // The task starts before any event exists and then waits on the channel, which lets the test
    // act between two events.
    QCoro::Task<void> consuming = chat->consumeSessionEvents(fed.stream());
    fed.channel->push(SessionEvent::makeDelta("old"));
    // Waits until "old" has really been applied. Without this the list could be cleared first and
    // "old" would then land in the new one.
    ASSERT_TRUE(waitUntil([&] { return chat->turns().size() == 1; }));
    chat->setTurns({}); // another session was loaded
    fed.channel->push(SessionEvent::makeDelta("new"));
    // No record with the id "x" exists in the new turn, so this event must neither add one nor
    // open another turn.
    fed.channel->push(toolEvent(SessionEvent::Kind::toolUseCompleted, record("x", "read", ToolUseStatus::completed)));
    fed.channel->finish();
    QCoro::waitFor(consuming);
    ASSERT_EQ(chat->turns().size(), 1);
    EXPECT_EQ(chat->turns()[0].content, QStringLiteral("new"));
    EXPECT_TRUE(chat->turns()[0].toolUses.isEmpty());
}

TEST_F(SessionEventsLifeTest, EachEditOfTheTurnsIsOneNotification)
{
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    QSignalSpy turns(chat.get(), &ChatViewModel::turnsChanged);
    FedStream fed;
    fed.channel->push(SessionEvent::makeDelta("a"));
    fed.channel->push(SessionEvent::makeDelta("b"));
    fed.channel->push(SessionEvent::makeToolInputDelta("t", "search_content", "{"));
    fed.channel->finish();
    QCoro::waitFor(chat->consumeSessionEvents(fed.stream()));
    // The first delta creates the turn together with its text in one edit and the second extends
    // it, which makes two. The end of the stream adds no further signal.
    EXPECT_EQ(turns.count(), 2) << "a dropped event notifies nobody";
}

TEST_F(SessionEventsLifeTest, AChatDestroyedWhileItsAnswerStreamsStopsTheStream)
{
    // A raw pointer, because the test itself deletes the chat while the task is still suspended.
    auto *chat = ChatViewModel::initForLibrary();
    FedStream fed;
    QCoro::Task<void> consuming = chat->consumeSessionEvents(fed.stream());
    fed.channel->push(SessionEvent::makeDelta("a"));
    ASSERT_TRUE(waitUntil([&] { return chat->turns().size() == 1; }));
    delete chat;
    // Checked without running the event loop in between, so the cancellation has to happen within
    // the destructor.
    EXPECT_TRUE(fed.channel->isCancelled()) << "the run is told to stop";
    fed.channel->push(SessionEvent::makeDelta("late"));
    // The channel is never finished here. The task has to end by itself after the chat is gone and
    // without touching it for the late event, otherwise this wait would not return.
    QCoro::waitFor(consuming);
}

TEST_F(SessionEventsLifeTest, AStoppedTaskAppliesNothingMore)
{
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    auto task = std::make_shared<ChatStreamTask>();
    // The same task object goes to the chat and to the consumer: stopStreaming reaches it through
    // the chat, and the consumer can see that its own task was stopped.
    chat->setStreamTask(task);
    chat->setStreaming(true);
    FedStream fed;
    QCoro::Task<void> consuming = chat->consumeSessionEvents(fed.stream(), task);
    fed.channel->push(SessionEvent::makeDelta("a"));
    ASSERT_TRUE(waitUntil([&] { return chat->turns().size() == 1; }));
    chat->stopStreaming();
    EXPECT_TRUE(fed.channel->isCancelled());
    EXPECT_FALSE(chat->streamTask());
    EXPECT_FALSE(chat->turns()[0].isStreaming) << "the last streaming turn is finished by the stop";
    // A newer answer started meanwhile is not ended by the stopped one.
    chat->setStreaming(true);
    // Only now does the stopped consumer get to run to its end. Its clean-up must leave the flag
    // alone, because the flag belongs to the newer answer by then.
    QCoro::waitFor(consuming);
    EXPECT_TRUE(chat->isStreaming());
    EXPECT_EQ(chat->turns()[0].content, QStringLiteral("a"));
}

TEST_F(SessionEventsLifeTest, AProviderErrorMidAnswerEndsThePartialTurnInTheChatAndTheFile)
{
    auto script = std::make_shared<agent::test::ScriptState>();
    script->rounds = {agent::test::ScriptedRound(
        {ai::StreamChunk::delta("The first half"), ai::StreamChunk::error(QStringLiteral("overloaded"))})};
    ChatViewModel::setClientFactory(std::make_shared<agent::test::ScriptedFactory>(script));
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    // The factory is static and would leak into other tests, so it is reset before the first
    // assertion that could leave the test early. The chat made above still answers from the
    // script, as it took the factory when it was created.
    ChatViewModel::setClientFactory(nullptr);
    agent::SessionRunRequest request;
    request.message = QStringLiteral("Explain");
    request.sessionId = chat->sessionId();
    request.config = ai::ProviderConfig{QStringLiteral("anthropic"), QStringLiteral("m"), {}, {}};
    chat->setStreaming(true);
    QCoro::waitFor(chat->consumeSessionEvents(chat->engine().run(request)));

    // The test adds no turn itself: both the user's message and the answer arrive through the
    // events of the run.
    ASSERT_EQ(chat->turns().size(), 2);
    const Turn &answer = chat->turns()[1];
    EXPECT_EQ(answer.content, QStringLiteral("The first half"));
    EXPECT_FALSE(answer.isStreaming) << "not left streaming for ever";
    EXPECT_EQ(answer.error, chat->errorMessage());
    // Two empty optionals would also pass the comparison above, so this makes sure that there is a
    // text, and it guards the access in the next line.
    ASSERT_TRUE(chat->errorMessage());
    EXPECT_TRUE(chat->errorMessage()->contains(QStringLiteral("overloaded")));
    EXPECT_FALSE(chat->isStreaming());
    // Reads the session back through the engine, so the stored answer is checked apart from the
    // chat's own copy. It has to keep the partial text, be marked as ended and carry an error.
    const QList<Turn> stored = chat->engine().loadTurns(chat->sessionId());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].content, QStringLiteral("The first half"));
    EXPECT_FALSE(stored[1].isStreaming);
    EXPECT_TRUE(stored[1].error);
}

} // namespace vesk::chat_test::events_test

// Tool confirmation by permission level: which calls wait for the user at
// each level and category (the category the session passes for the call,
// which may depend on the call's input), approve and deny, a stop while a
// call waits, a chat gone or replaced, and one run through the agent
// session with a scripted provider.
#include "ChatTestSupport.h"

#include "VeskAgent/ScriptedProvider.h"
#include "VeskAgent/FakeTools.h"
#include "VeskAgent/AgentSession.h"

#include <QCoro/QCoroTask>

namespace vesk::chat_test::confirmation_test {

using agent::ToolCategory;

// The id is the same for every call made here, so tests that compare two such calls tell them
// apart by name. The run at the end of the file builds its own calls with separate ids.
ai::ToolCall call(const QString &name, ai::ToolInput input = {})
{
    return ai::ToolCall{QStringLiteral("call-1"), name, std::move(input)};
}

// A library tool whose risk depends on what it is asked to run: listing
// and searching read, everything else writes.
ToolCategory libraryToolCategory(const ai::ToolInput &input)
{
    // A missing command becomes an empty string, which gives no words. No test for reading then
    // matches, and the call counts as a write.
    const QString command = input.string(QStringLiteral("command")).value_or(QString());
    const QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // value() gives an empty string past the end of the list, so short commands need no length
    // check. A leading "vesk" is optional: "vesk items list" and "items list" both give the verb
    // "items" and the action "list".
    const QString verb = words.value(0) == QLatin1String("vesk") ? words.value(1) : words.value(0);
    const QString action = words.value(0) == QLatin1String("vesk") ? words.value(2) : words.value(1);
    // "vesk search transformers" reads by its verb and "vesk items list" by its action. "vesk tags
    // add ABC12345 ml" has the verb "tags" and the action "add", so it falls through to write.
    if (verb == QLatin1String("search") || action == QLatin1String("list") || action == QLatin1String("read"))
        return ToolCategory::readOnly;
    // Anything not recognised counts as a write, so an unknown command leads to a question at the
    // smart level.
    return ToolCategory::write;
}

enum class Answer { none, approve, deny };

// One row of the permission table. "asks" says whether the bar must appear, and "runs" is the
// value the confirmation must end with. At the full level neither is compared, since there is no
// callback to call.
struct LevelCase
{
    const char *name;
    AgentPermissionLevel level;
    ai::ToolCall call;
    ToolCategory category;
    bool asks;
    Answer answer; // what the user clicks when asked
    bool runs;
};

// The category is worked out from the very input the call carries, so a row cannot pair a command
// with a category that does not fit it.
LevelCase libraryRow(const char *name, AgentPermissionLevel level, const char *command, bool asks, Answer answer,
                     bool runs)
{
    const ai::ToolInput input{{QStringLiteral("command"), ai::JSONValue::string(QString::fromUtf8(command))}};
    return {name, level, call(QStringLiteral("vesk_fake"), input), libraryToolCategory(input), asks, answer, runs};
}

std::vector<LevelCase> levelCases()
{
    using L = AgentPermissionLevel;
    // Taken together the rows say: full asks about nothing, smart lets readOnly through and asks
    // about the rest, and restricted asks even about readOnly. The library rows show one tool
    // falling on either side depending on its command.
    return {
        {"FullRunsDangerousUnasked", L::full, call("bash"), ToolCategory::dangerous, false, Answer::none, true},
        {"FullRunsWritesUnasked", L::full, call("write"), ToolCategory::write, false, Answer::none, true},
        {"SmartRunsReadsUnasked", L::smart, call("read"), ToolCategory::readOnly, false, Answer::none, true},
        {"SmartAsksForWritesApproved", L::smart, call("write"), ToolCategory::write, true, Answer::approve, true},
        {"SmartAsksForWritesDenied", L::smart, call("edit"), ToolCategory::write, true, Answer::deny, false},
        {"SmartAsksForDangerous", L::smart, call("bash"), ToolCategory::dangerous, true, Answer::approve, true},
        {"RestrictedAsksForReads", L::restricted, call("read"), ToolCategory::readOnly, true, Answer::approve, true},
        {"RestrictedAsksForWrites", L::restricted, call("write"), ToolCategory::write, true, Answer::deny, false},
        libraryRow("SmartLibrarySearchRunsUnasked", L::smart, "vesk search transformers", false, Answer::none, true),
        libraryRow("SmartLibraryListRunsUnasked", L::smart, "vesk items list", false, Answer::none, true),
        libraryRow("SmartLibraryTagAddAsks", L::smart, "vesk tags add ABC12345 ml", true, Answer::approve, true),
        libraryRow("SmartLibraryTagAddDenied", L::smart, "vesk tags add ABC12345 ml", true, Answer::deny, false),
        libraryRow("RestrictedLibrarySearchAsks", L::restricted, "vesk search transformers", true, Answer::approve, true),
        libraryRow("FullLibraryTagAddRunsUnasked", L::full, "vesk tags add ABC12345 ml", false, Answer::none, true),
    };
}

class PermissionLevelTest : public ChatFixture, public testing::WithParamInterface<LevelCase> {};

TEST_P(PermissionLevelTest, TheLevelAndTheCallsCategoryDecideWhoAnswers)
{
    const LevelCase &c = GetParam();
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    const agent::ConfirmToolUse confirm = chat->makeToolConfirmation(c.level);
    if (c.level == AgentPermissionLevel::full) {
        EXPECT_FALSE(confirm) << "the session gets no callback at full";
        return;
    }
    ASSERT_TRUE(confirm);
    // A QCoro task starts running when it is called, so the question is already on its way to the
    // chat before anything waits for the answer.
    QCoro::Task<bool> asking = confirm(c.call, c.category);
    if (!c.asks) {
        EXPECT_TRUE(QCoro::waitFor(asking));
        // Delivers whatever the call may have queued. Without it a bar on its way would be missed
        // and the check below would pass too early.
        QCoreApplication::processEvents();
        EXPECT_FALSE(chat->pendingToolConfirmation()) << "no bar";
        return;
    }
    // The bar is shown by a queued call, so the event loop has to turn before the confirmation can
    // be seen.
    ASSERT_TRUE(waitUntil([&] { return chat->pendingToolConfirmation().has_value(); }));
    EXPECT_EQ(chat->pendingToolConfirmation()->toolCall, c.call);
    EXPECT_EQ(chat->pendingToolConfirmation()->category, c.category);
    if (c.answer == Answer::approve)
        chat->approveToolUse();
    else
        chat->denyToolUse();
    // Checked before waitFor, which would turn the event loop. The answer itself must clear the
    // bar, not some later step of the waiting session.
    EXPECT_FALSE(chat->pendingToolConfirmation()) << "the bar goes before the session goes on";
    EXPECT_EQ(QCoro::waitFor(asking), c.runs);
}

INSTANTIATE_TEST_SUITE_P(LevelByCategory, PermissionLevelTest, testing::ValuesIn(levelCases()),
                         [](const auto &info) { return std::string(info.param.name); });

class ConfirmationLifeTest : public ChatFixture {};

TEST_F(ConfirmationLifeTest, ASecondAnswerDoesNothing)
{
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    QCoro::Task<bool> asking = chat->makeToolConfirmation(AgentPermissionLevel::smart)(call("write"), ToolCategory::write);
    ASSERT_TRUE(waitUntil([&] { return chat->pendingToolConfirmation().has_value(); }));
    // Attached once the bar is up, so that its appearance is not counted. Three clicks must then
    // give a single change, the removal.
    QSignalSpy pending(chat.get(), &ChatViewModel::pendingToolConfirmationChanged);
    chat->approveToolUse();
    chat->denyToolUse();
    chat->approveToolUse();
    EXPECT_EQ(pending.count(), 1);
    EXPECT_TRUE(QCoro::waitFor(asking)) << "the first answer stands";
}

TEST_F(ConfirmationLifeTest, StopAnswersAWaitingCallWithDenyAndRemovesTheBar)
{
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    QCoro::Task<bool> asking = chat->makeToolConfirmation(AgentPermissionLevel::restricted)(call("read"), ToolCategory::readOnly);
    ASSERT_TRUE(waitUntil([&] { return chat->pendingToolConfirmation().has_value(); }));
    // No run is active here, yet the stop must settle the open question too.
    chat->stopStreaming();
    EXPECT_FALSE(chat->pendingToolConfirmation());
    // If the stop only removed the bar and left the question unanswered, this wait would never
    // end.
    EXPECT_FALSE(QCoro::waitFor(asking));
    chat->approveToolUse(); // a stale bar's click
    EXPECT_FALSE(chat->pendingToolConfirmation());
}

TEST_F(ConfirmationLifeTest, StopBeforeTheBarIsShownStillDenies)
{
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    QCoro::Task<bool> asking = chat->makeToolConfirmation(AgentPermissionLevel::smart)(call("bash"), ToolCategory::dangerous);
    chat->stopStreaming(); // before the queued call has shown the bar
    EXPECT_FALSE(QCoro::waitFor(asking));
    // Lets the queued call that shows the bar run late. It must find the question already answered
    // and show nothing.
    QCoreApplication::processEvents();
    EXPECT_FALSE(chat->pendingToolConfirmation()) << "no bar for a stopped run";
}

TEST_F(ConfirmationLifeTest, AChatGoneBeforeTheBarIsShownDenies)
{
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    QCoro::Task<bool> asking = chat->makeToolConfirmation(AgentPermissionLevel::smart)(call("bash"), ToolCategory::dangerous);
    // The event loop has not turned since the question was put, so the call that would show the
    // bar now finds no chat. The task must still end, with a denial, or the wait below would hang.
    chat.reset();
    EXPECT_FALSE(QCoro::waitFor(asking));
}

TEST_F(ConfirmationLifeTest, AChatDestroyedWhileACallWaitsDeniesIt)
{
    auto *chat = ChatViewModel::initForLibrary();
    QCoro::Task<bool> asking = chat->makeToolConfirmation(AgentPermissionLevel::smart)(call("write"), ToolCategory::write);
    ASSERT_TRUE(waitUntil([&] { return chat->pendingToolConfirmation().has_value(); }));
    // Unlike the test before, the bar is already up here, so destroying the chat itself has to
    // answer the waiting question.
    delete chat;
    EXPECT_FALSE(QCoro::waitFor(asking));
}

TEST_F(ConfirmationLifeTest, ANewerCallReplacesAndDeniesTheOlder)
{
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    // One callback serves both calls, and both end up in the chat's single slot for a pending
    // confirmation.
    const agent::ConfirmToolUse confirm = chat->makeToolConfirmation(AgentPermissionLevel::smart);
    QCoro::Task<bool> older = confirm(call("write"), ToolCategory::write);
    ASSERT_TRUE(waitUntil([&] { return chat->pendingToolConfirmation().has_value(); }));
    QCoro::Task<bool> newer = confirm(call("edit"), ToolCategory::write);
    // The older call already fills the slot, so has_value alone would not show the change. The
    // names differ while the ids do not.
    ASSERT_TRUE(waitUntil([&] { return chat->pendingToolConfirmation()->toolCall.name == QLatin1String("edit"); }));
    // The older question is settled by being replaced, before the user has answered the newer one.
    // No session is left waiting for a bar that can no longer be clicked.
    EXPECT_FALSE(QCoro::waitFor(older));
    chat->approveToolUse();
    EXPECT_TRUE(QCoro::waitFor(newer));
}

// --- One run through the agent session ---------------------------------------------------------

TEST_F(ConfirmationLifeTest, ARunWithOneCallApprovedAndOneDenied)
{
    auto script = std::make_shared<agent::test::ScriptState>();
    const ai::ToolCall first{QStringLiteral("w1"), QStringLiteral("write_note"),
                             ai::ToolInput{{QStringLiteral("text"), ai::JSONValue::string("one")}}};
    const ai::ToolCall second{QStringLiteral("w2"), QStringLiteral("write_note"),
                              ai::ToolInput{{QStringLiteral("text"), ai::JSONValue::string("two")}}};
    // Each round is one reply of the provider. The first two end with "tool_use", so the session
    // deals with the call and asks the provider again, and the third ends the run. That makes
    // three assistant turns after the user's message.
    script->rounds = {
        agent::test::ScriptedRound({ai::StreamChunk::delta("Writing."), ai::StreamChunk::toolUse(first),
                                    ai::StreamChunk::finished(QStringLiteral("tool_use"))}),
        agent::test::ScriptedRound({ai::StreamChunk::toolUse(second), ai::StreamChunk::finished(QStringLiteral("tool_use"))}),
        agent::test::ScriptedRound({ai::StreamChunk::delta("Done."), ai::StreamChunk::finished()}),
    };
    // The factory is static and would reach every chat made later. It is set only while this chat
    // is built and reset before the run, so the chat must have taken it at construction.
    ChatViewModel::setClientFactory(std::make_shared<agent::test::ScriptedFactory>(script));
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    ChatViewModel::setClientFactory(nullptr);
    // Counts its calls, which shows whether a call really ran and not just which status it was
    // given. As a write tool it makes the smart level ask both times.
    auto tool = std::make_shared<agent::test::RecordingTool>(QStringLiteral("write_note"), ToolCategory::write);

    agent::SessionRunRequest request;
    request.message = QStringLiteral("Note two things");
    request.sessionId = chat->sessionId();
    request.config = ai::ProviderConfig{QStringLiteral("anthropic"), QStringLiteral("m"), {}, {}};
    request.tools = agent::AgentToolList{tool};
    request.context = agent::ToolExecutionContext::local(m_files.path(), {m_files.path()});
    request.confirmToolUse = chat->makeToolConfirmation(AgentPermissionLevel::smart);
    // Set by hand, so that the check after the run shows that consuming the events to their end
    // clears it.
    chat->setStreaming(true);
    // Consuming starts here and goes on inside the waits below, which turn the event loop. The
    // task has to be kept so that the end of the run can be awaited.
    QCoro::Task<void> consuming = chat->consumeSessionEvents(chat->engine().run(request));

    ASSERT_TRUE(waitUntil([&] { return chat->pendingToolConfirmation().has_value(); }));
    EXPECT_EQ(chat->pendingToolConfirmation()->toolCall.id, QStringLiteral("w1"));
    // value(0) gives a default tool use if the list is still empty, so a missing entry shows up as
    // a failed comparison and not as an access out of range.
    EXPECT_EQ(chat->turns().last().toolUses.value(0).status, agent::ToolUseStatus::pending)
        << "the waiting call shows as pending beside the bar";
    chat->approveToolUse();
    // Between the two questions the slot may be empty or still hold the first call, so both the
    // presence and the id are checked.
    ASSERT_TRUE(waitUntil([&] {
        return chat->pendingToolConfirmation() && chat->pendingToolConfirmation()->toolCall.id == QLatin1String("w2");
    }));
    chat->denyToolUse();
    // A denial does not end the run: the session goes on to the third round and finishes normally.
    QCoro::waitFor(consuming);

    EXPECT_EQ(tool->calls(), 1) << "only the approved call ran";
    EXPECT_FALSE(chat->isStreaming());
    EXPECT_FALSE(chat->errorMessage());
    const QList<agent::Turn> &turns = chat->turns();
    // 1 user turn + 3 rounds = 4 turns.
    ASSERT_EQ(turns.size(), 4);
    EXPECT_EQ(turns[0].role, agent::Turn::Role::user);
    EXPECT_EQ(turns[0].content, QStringLiteral("Note two things"));
    EXPECT_EQ(turns[1].content, QStringLiteral("Writing."));
    ASSERT_EQ(turns[1].toolUses.size(), 1);
    EXPECT_EQ(turns[1].toolUses[0].status, agent::ToolUseStatus::completed);
    // The second round sent no text, only its call, and still gets a turn of its own.
    ASSERT_EQ(turns[2].toolUses.size(), 1);
    EXPECT_EQ(turns[2].toolUses[0].status, agent::ToolUseStatus::denied);
    EXPECT_EQ(turns[2].toolUses[0].result, QStringLiteral("User denied tool execution."));
    EXPECT_EQ(turns[3].content, QStringLiteral("Done."));
    for (const agent::Turn &turn : turns)
        EXPECT_FALSE(turn.isStreaming);
    // Read back from the store and not from the view model, so this also covers the saving.
    EXPECT_EQ(chat->engine().loadTurns(chat->sessionId()).size(), 4) << "the session stored every turn";
}

} // namespace vesk::chat_test::confirmation_test

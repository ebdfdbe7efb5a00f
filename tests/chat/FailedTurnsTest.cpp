// An answer that fails stays in the conversation as a failed turn: in the
// chat at once, in the session file once, read back by a chat made after a
// restart, and never handed to the model again as something it said.
#include "ChatTestSupport.h"

#include "VeskAgent/EventStream.h"
#include "VeskAgent/ScriptedProvider.h"
#include "VeskAgent/SessionStore.h"
#include "VeskAI/LLMProviderError.h"

#include <QCoro/QCoroTask>

namespace vesk::chat_test::failed_turns_test {

using agent::Turn;

// One scripted answer and what must remain of it. The chunks are streamed first, then the error is
// thrown; a case with nothing to throw has to fail through an error chunk. partialText is the
// delta texts joined, so "The method has " and "two steps" give "The method has two steps".
// Thinking text does not count, so a stream that only thought leaves an empty turn.
struct FailureCase
{
    const char *name;
    std::vector<ai::StreamChunk> chunks;
    std::optional<ai::LLMProviderError> thrown; // after the chunks
    QString partialText;                        // what the failed turn keeps
};

class FailedTurnsTest : public ChatFixture, public testing::WithParamInterface<FailureCase>
{
protected:
    // Runs one message through a scripted provider in a fresh library chat.
    std::unique_ptr<ChatViewModel> answerOnce(const FailureCase &c)
    {
        auto script = std::make_shared<agent::test::ScriptState>();
        script->rounds = {agent::test::ScriptedRound(c.chunks, c.thrown)};
        // The factory is a static setting, in force only while this chat is made. The run below
        // still has to answer from the script, so the chat must have taken the factory up inside
        // initForLibrary. Resetting it at once keeps the script away from the chat the test opens
        // later.
        ChatViewModel::setClientFactory(std::make_shared<agent::test::ScriptedFactory>(script));
        std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
        ChatViewModel::setClientFactory(nullptr);
        agent::SessionRunRequest request;
        request.message = QStringLiteral("Explain the method");
        request.sessionId = chat->sessionId();
        request.config = ai::ProviderConfig{QStringLiteral("anthropic"), QStringLiteral("m"), {}, {}};
        // Set by hand because no send action runs here. Without it the later check that streaming
        // has ended could hold from the start and prove nothing.
        chat->setStreaming(true);
        // waitFor runs an event loop until the coroutine is done, so the chat returned has taken
        // in the whole stream, its failure included.
        QCoro::waitFor(chat->consumeSessionEvents(chat->engine().run(request)));
        return chat;
    }
};

TEST_P(FailedTurnsTest, TheFailedTurnIsKeptMarkedAcrossARestartAndNotSentAgain)
{
    const FailureCase &c = GetParam();
    // The lambda ends the first chat's life before the second is made: only the session id gets
    // out, so the turns checked later cannot come from the first chat's memory. The checks inside
    // are EXPECT because ASSERT returns without a value, which does not compile in a function
    // returning a QUuid.
    const QUuid sessionId = [&] {
        std::unique_ptr<ChatViewModel> chat = answerOnce(c);
        EXPECT_FALSE(chat->isStreaming());
        EXPECT_TRUE(chat->errorMessage());
        const QList<Turn> &turns = chat->turns();
        EXPECT_EQ(turns.size(), 2);
        // EXPECT does not stop the test, so the size is checked again before indexing.
        if (turns.size() == 2) {
            EXPECT_EQ(turns[1].role, Turn::Role::assistant);
            EXPECT_EQ(turns[1].content, c.partialText);
            EXPECT_FALSE(turns[1].isStreaming);
            EXPECT_EQ(turns[1].error, chat->errorMessage()) << "the turn says what the banner says";
        }
        return chat->sessionId();
    }();

    // The application starts again: a new chat reads the session file.
    std::unique_ptr<ChatViewModel> reopened(ChatViewModel::initForLibrary());
    reopened->loadSession(sessionId);
    // The turns may arrive after loadSession has returned, so the test waits for them instead of
    // reading at once.
    ASSERT_TRUE(waitUntil([&] { return !reopened->turns().isEmpty(); }));
    const QList<Turn> turns = reopened->turns();
    ASSERT_EQ(turns.size(), 2) << "one failed turn, not one per writer";
    EXPECT_EQ(turns[0].role, Turn::Role::user);
    EXPECT_EQ(turns[1].role, Turn::Role::assistant);
    EXPECT_EQ(turns[1].content, c.partialText);
    EXPECT_FALSE(turns[1].isStreaming);
    ASSERT_TRUE(turns[1].error) << "still marked as failed";
    EXPECT_FALSE(turns[1].error->isEmpty());

    // Neither the failed answer nor its question is context for the next
    // message: sent alone, the question would be answered again with it.
    const QList<Turn> history = ChatViewModel::contextHistory(turns);
    EXPECT_TRUE(history.isEmpty()) << "the failed exchange is left out whole";
}

// Test names come from the name field, so a name may hold only letters, digits and underscores and
// must not repeat within the suite.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailedTurnsTest,
    testing::Values(
        FailureCase{"AnHTTPErrorBeforeAnyText",
                    {},
                    ai::LLMProviderError::invalidResponse(529, QStringLiteral("Overloaded")),
                    QString()},
        FailureCase{"AConnectionLostAfterSomeText",
                    {ai::StreamChunk::delta("The method has "), ai::StreamChunk::delta("two steps")},
                    ai::LLMProviderError::networkError(QStringLiteral("Connection closed")),
                    QStringLiteral("The method has two steps")},
        FailureCase{"AnErrorChunkTheSessionStoresItself",
                    {ai::StreamChunk::delta("The first half"), ai::StreamChunk::error(QStringLiteral("overloaded"))},
                    std::nullopt,
                    QStringLiteral("The first half")},
        FailureCase{"ACutOffStreamAfterThinking",
                    {ai::StreamChunk::thinking("Let me see")},
                    ai::LLMProviderError::streamError(QStringLiteral("The stream ended without its end marker")),
                    QString()}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// The events a run ends with when its stream fails, fed to the chat as a
// session sends them: the session either stored the failed answer and
// says so (its error event carries the stored turn) or stored nothing.
struct FailureEventCase
{
    const char *name;
    bool sessionStores;    // the error event carries the turn it stored
    bool cutOff;           // the stored turn's "cutOff" mark
    QString partialText;
};

// GoogleTest finds this through the namespace of the type. Without it a failing case would be
// printed as raw bytes, pointers included, which differ from run to run.
void PrintTo(const FailureEventCase &c, std::ostream *os) { *os << c.name; }

class FailureEventsTest : public ChatFixture, public testing::WithParamInterface<FailureEventCase>
{
};

TEST_P(FailureEventsTest, TheFailedAnswerIsStoredOnceAndShownAsStored)
{
    const FailureEventCase &c = GetParam();
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    const QUuid sessionId = chat->sessionId();
    // The engine's own store, so what the test writes, what the chat writes and what is read back
    // at the end all meet in one session.
    agent::SessionStore &store = chat->engine().store();
    const Turn question = Turn::make(Turn::Role::user, QStringLiteral("Explain the method"));
    // No run happens here, so the test stores the question itself; the finished event below then
    // brings the same turn into the transcript. Both are needed to reach two turns on disk and two
    // in the chat.
    store.appendTurn(question, sessionId);

    const QString message = QStringLiteral("The answer was cut off by the provider.");
    auto channel = std::make_shared<agent::StreamChannel<agent::SessionEvent>>();
    channel->push(agent::SessionEvent::makeFinished(question));
    if (!c.partialText.isEmpty())
        channel->push(agent::SessionEvent::makeDelta(c.partialText));
    agent::RunFailure failure;
    failure.message = message;
    agent::SessionEvent event = agent::SessionEvent::makeError(failure);
    // event.turn tells the chat who writes. When it is set, the turn is already in the store and
    // the chat must only show it; when it is not, the chat has to store the failed answer itself,
    // or the file would hold just the question. The same object goes to the store and into the
    // event, which is why the ids can be compared at the end.
    if (c.sessionStores) {
        Turn stored = Turn::make(Turn::Role::assistant, c.partialText);
        stored.error = message;
        if (c.cutOff)
            stored.metadata.insert(QStringLiteral("cutOff"), QStringLiteral("true"));
        store.appendTurn(stored, sessionId);
        event.turn = stored;
    }
    channel->push(std::move(event));
    // The failure reaches the chat twice, as an error event and as the way the stream ends, and
    // must still give one turn. The channel is filled before anyone reads it, so the order of
    // events is fixed.
    channel->finish(failure);

    chat->setStreaming(true);
    QCoro::waitFor(chat->consumeSessionEvents(agent::EventStream<agent::SessionEvent>(channel)));

    EXPECT_FALSE(chat->isStreaming());
    EXPECT_EQ(chat->errorMessage(), message);
    const QList<Turn> shown = chat->turns();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].content, c.partialText);
    EXPECT_EQ(shown[1].error, message);
    EXPECT_FALSE(shown[1].isStreaming);
    // A missing key gives an empty string, so the comparison works both ways: the cut-off case
    // needs the mark and the other three must not have it.
    EXPECT_EQ(shown[1].metadata.value(QStringLiteral("cutOff")) == QStringLiteral("true"), c.cutOff);

    const QList<Turn> onDisk = store.loadTurns(sessionId);
    ASSERT_EQ(onDisk.size(), 2) << "the failed answer is written once, by one writer";
    EXPECT_EQ(onDisk[1].content, c.partialText);
    EXPECT_EQ(onDisk[1].error, message);
    if (c.sessionStores)
        EXPECT_EQ(shown[1].id, onDisk[1].id) << "the transcript shows the turn a restart reads back";
}

// cutOff has an effect only together with sessionStores, because the mark is set inside that
// branch. A case with false and then true would expect a mark that nobody sent.
INSTANTIATE_TEST_SUITE_P(
    Events, FailureEventsTest,
    testing::Values(FailureEventCase{"TheSessionStoredACutOffAnswer", true, true, QStringLiteral("The method has")},
                    FailureEventCase{"TheSessionStoredAFailureBeforeAnyText", true, false, QString()},
                    FailureEventCase{"NothingStoredAfterSomeText", false, false, QStringLiteral("The method has")},
                    FailureEventCase{"NothingStoredBeforeAnyText", false, false, QString()}),
    [](const testing::TestParamInfo<FailureEventCase> &info) { return std::string(info.param.name); });

struct HistoryCase
{
    const char *name;
    std::vector<Turn> turns;
    // Listed in transcript order, because the expected list is built in this order and compared as
    // a list.
    std::vector<qsizetype> kept; // indices into turns
};

Turn turnOf(Turn::Role role, const QString &text, bool streaming = false, std::optional<QString> error = {})
{
    Turn turn = Turn::make(role, text);
    turn.isStreaming = streaming;
    turn.error = std::move(error);
    return turn;
}

// Takes the turn by value and hands it back, so it can wrap turnOf inside a table. The call is
// completed and has a result, which sets such a turn apart from an answer that failed with nothing
// done.
Turn withTool(Turn turn)
{
    agent::ToolUseRecord record;
    record.id = QStringLiteral("call-1");
    record.name = QStringLiteral("search_library");
    record.status = agent::ToolUseStatus::completed;
    record.result = QStringLiteral("3 items");
    turn.toolUses.append(record);
    return turn;
}

// A question with a captured page attached.
Turn withImage(Turn turn)
{
    agent::TurnAttachment image;
    image.id = QUuid::createUuid();
    image.type = agent::TurnAttachment::AttachmentType::imageCapture;
    image.label = QStringLiteral("Page 3");
    image.imageData = QByteArray::fromHex("89504e470d0a1a0a0000");
    turn.attachments.append(image);
    return turn;
}

class ContextHistoryTest : public testing::TestWithParam<HistoryCase> {};

TEST_P(ContextHistoryTest, KeepsWhatTheModelSaidAndTheQuestionsItAnswered)
{
    const HistoryCase &c = GetParam();
    const QList<Turn> turns(c.turns.begin(), c.turns.end());
    QList<Turn> expected;
    for (qsizetype index : c.kept)
        expected.append(turns[index]);
    EXPECT_EQ(ChatViewModel::contextHistory(turns), expected);
}

// An answer that failed or is still streaming goes out together with its question, and so does a
// question directly followed by another question. In the stopped case turns 0 and 1 are both from
// the user, so 0 is dropped and 1 and 2 stay. Seven failures after one good exchange make sixteen
// turns, of which 0 and 1 remain. The exception is a failed answer with a completed tool call: it
// stays, although it has no text.
INSTANTIATE_TEST_SUITE_P(
    Histories, ContextHistoryTest,
    testing::Values(
        HistoryCase{"AFinishedExchangeIsKept",
                    {turnOf(Turn::Role::user, "q"), turnOf(Turn::Role::assistant, "a")},
                    {0, 1}},
        HistoryCase{"AFailedAnswerBetweenTwoGoodOnesIsLeftOut",
                    {turnOf(Turn::Role::user, "q1"), turnOf(Turn::Role::assistant, "half", false, "API error 500"),
                     turnOf(Turn::Role::user, "q2"), turnOf(Turn::Role::assistant, "a2")},
                    {2, 3}},
        HistoryCase{"AFailedAnswerWithoutTextIsLeftOut",
                    {turnOf(Turn::Role::user, "q"), turnOf(Turn::Role::assistant, "", false, "Network error: x")},
                    {}},
        HistoryCase{"SevenFailedExchangesAreLeftOutWhole",
                    {turnOf(Turn::Role::user, "q1"), turnOf(Turn::Role::assistant, "a1"),
                     turnOf(Turn::Role::user, "f1"), turnOf(Turn::Role::assistant, "", false, "API returned status 429"),
                     turnOf(Turn::Role::user, "f2"), turnOf(Turn::Role::assistant, "", false, "API error 500: x"),
                     turnOf(Turn::Role::user, "f3"), turnOf(Turn::Role::assistant, "half", false, "Stream error: cut"),
                     turnOf(Turn::Role::user, "f4"), turnOf(Turn::Role::assistant, "", false, "Network error: x"),
                     turnOf(Turn::Role::user, "f5"), turnOf(Turn::Role::assistant, "", false, "API error 529: y"),
                     turnOf(Turn::Role::user, "f6"), turnOf(Turn::Role::assistant, "", false, "API error 503: z"),
                     turnOf(Turn::Role::user, "f7"), turnOf(Turn::Role::assistant, "", false, "API error 502: w")},
                    {0, 1}},
        HistoryCase{"AFailedQuestionWithAnAttachmentIsLeftOutWithIt",
                    {withImage(turnOf(Turn::Role::user, "what is on this page?")),
                     turnOf(Turn::Role::assistant, "", false, "API error 500: x"), turnOf(Turn::Role::user, "q"),
                     turnOf(Turn::Role::assistant, "a")},
                    {2, 3}},
        HistoryCase{"AQuestionStoppedBeforeAnyAnswerIsLeftOut",
                    {turnOf(Turn::Role::user, "stopped at once"), turnOf(Turn::Role::user, "q"),
                     turnOf(Turn::Role::assistant, "a")},
                    {1, 2}},
        HistoryCase{"AFailedAnswerThatCalledToolsGoesOnWithItsCalls",
                    {turnOf(Turn::Role::user, "q"), withTool(turnOf(Turn::Role::assistant, "", false, "API error 500"))},
                    {0, 1}},
        HistoryCase{"AStreamingAnswerIsLeftOutWithItsQuestion",
                    {turnOf(Turn::Role::user, "q"), turnOf(Turn::Role::assistant, "so far", true)},
                    {}}),
    [](const testing::TestParamInfo<HistoryCase> &info) { return std::string(info.param.name); });

} // namespace vesk::chat_test::failed_turns_test

// The chat's sessions: the conversation row created at the first message
// and updated at later ones (titles and counts), a failed creation tried
// again, new chats, deleting the current or another session, loading with
// skill markers restored, a failed load and a late one, and stopping.
#include "ChatTestSupport.h"

#include "library/catalog/CatalogRecords.h"
#include "platform/core/WorkerPool.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>

namespace vesk::chat_test::sessions_test {

using agent::Turn;

// The chats and the lookups below share one catalogue, m_catalog, so a test reads back through SQL
// what the chat wrote instead of relying on the view model's own state.
class SessionsTest : public ChatFixture
{
protected:
    // The library chat as the application state makes it.
    std::unique_ptr<ChatViewModel> libraryChat()
    {
        // initForLibrary returns a raw pointer that the caller owns, so it goes straight into a
        // unique_ptr.
        std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
        chat->setItemId(ConversationService::libraryItemId);
        // Without this service recordSession writes no row and refreshSessionList leaves the list
        // alone, as WithoutACatalogueNothingIsWrittenOrListed shows.
        chat->setSessionService(ConversationService{&m_catalog});
        return chat;
    }
    // Empty when the catalogue has no row with this id, which is how the tests check for a deleted
    // session. The id is bound through uuidText so that it has the same text form as the stored
    // column.
    std::optional<ConversationRecord> row(const QUuid &id)
    {
        return m_catalog.dbQueue().read([&](db::Database &db) {
            return db.fetchOne<ConversationRecord>(QStringLiteral("SELECT * FROM conversations WHERE id = ?"),
                                                   {CatalogDatabase::uuidText(id)});
        });
    }
    qint64 rowCount()
    {
        return m_catalog.dbQueue().read([](db::Database &db) {
            // COUNT(*) yields one row even for an empty table, so there is a scalar to
            // dereference.
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM conversations"))->toLongLong();
        });
    }
};

// The flag is cleared explicitly because the message count in the row takes in finished turns
// only.
Turn finishedTurn(Turn::Role role, const QString &text)
{
    Turn turn = Turn::make(role, text);
    turn.isStreaming = false;
    return turn;
}

TEST_F(SessionsTest, TheFirstMessageCreatesTheRowAndLaterOnesUpdateIt)
{
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    // 84 characters, longer than the 50 a title keeps, so neither the last 30 letters nor "tail"
    // may reach the title.
    const QString first = QString(80, QLatin1Char('a')) + QStringLiteral("tail");
    chat->recordSession(first);
    EXPECT_TRUE(chat->sessionRecordCreated());
    std::optional<ConversationRecord> created = row(chat->sessionId());
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title, QString(50, QLatin1Char('a'))) << "the first 50 characters";
    // Creation writes 0 even though a message is on its way. The count is filled in only by the
    // updates that later messages make.
    EXPECT_EQ(created->messageCount, 0);
    EXPECT_EQ(created->createdAt, created->updatedAt);
    // libraryChat passes libraryItemId, yet the column stays empty: that id marks the library chat
    // and is not stored as an item.
    EXPECT_FALSE(created->itemId) << "the library chat's rows have no item";

    Turn streaming = Turn::make(Turn::Role::assistant, QStringLiteral("still coming"));
    streaming.isStreaming = true;
    // The emoji is one visible character made of five UTF-16 units (two surrogate pairs and a
    // joiner). With the space it takes 2 of the 50 places, which leaves 48 letters. A cut by QChar
    // would count 6 units for the two and keep only 44 letters.
    chat->setTurns({finishedTurn(Turn::Role::user, QStringLiteral("👩‍🔬 ") + first),
                    finishedTurn(Turn::Role::assistant, QStringLiteral("answer")), streaming});
    // The row exists by now, so this call updates it. The title is worked out again from the first
    // user turn, not from the argument.
    chat->recordSession(QStringLiteral("second message"));
    const std::optional<ConversationRecord> updated = row(chat->sessionId());
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->title, QStringLiteral("👩‍🔬 ") + QString(48, QLatin1Char('a')))
        << "from the first user turn, counted in user-perceived characters";
    // The streaming turn is left out: 2 finished turns + 1 message being sent = 3.
    EXPECT_EQ(updated->messageCount, 3) << "two finished turns and the message being sent";
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(SessionsTest, ALaterMessageKeepsTheTitlePlainText)
{
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    // Takes the creation path, so the later call has to go through the update, where the title
    // comes from the stored turn.
    chat->recordSession(QStringLiteral("Compare"));
    // The typed word stands between a skill marker and a referenced-documents block, as it would
    // in a turn that used both. Only the word itself may end up in the title.
    const QString sent = ChatViewModel::skillMarkerText(QStringLiteral("no-such-skill"), QStringLiteral("Compare")) +
                         QStringLiteral("\n\n") +
                         ChatViewModel::referencedDocumentsBlock(
                             {ChatCompletionItem::LibraryRefPayload{QStringLiteral("key"), QStringLiteral("Paper"),
                                                                    QStringLiteral("Smith"), QStringLiteral("smith2020"),
                                                                    QStringLiteral("pdf"), 3}},
                             {});
    chat->setTurns({finishedTurn(Turn::Role::user, sent), finishedTurn(Turn::Role::assistant, QStringLiteral("a"))});
    chat->recordSession(QStringLiteral("next"));
    const std::optional<ConversationRecord> updated = row(chat->sessionId());
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->title, QStringLiteral("Compare")) << "no skill marker, no referenced-documents block";
}

TEST_F(SessionsTest, AFailedCreationIsTriedAgainAtTheNextMessage)
{
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    // The id is taken by a row that is not this chat's.
    ASSERT_TRUE(ConversationService{&m_catalog}.create(chat->sessionId(), QStringLiteral("other"), std::nullopt));
    // The insert collides with the row already under this id. The chat must not take that row for
    // its own, so the flag stays false and the next message tries to create the row again.
    chat->recordSession(QStringLiteral("hello"));
    EXPECT_FALSE(chat->sessionRecordCreated());
    // Frees the id. The chat keeps the same session id between the two attempts, so the retry can
    // now succeed under it.
    ConversationService{&m_catalog}.remove(chat->sessionId());
    chat->recordSession(QStringLiteral("hello again"));
    EXPECT_TRUE(chat->sessionRecordCreated());
    ASSERT_TRUE(row(chat->sessionId()));
    // The title comes from the message of the successful attempt. Nothing is kept from the failed
    // one.
    EXPECT_EQ(row(chat->sessionId())->title, QStringLiteral("hello again"));
}

TEST_F(SessionsTest, WithoutACatalogueNothingIsWrittenOrListed)
{
    // Built directly and not through libraryChat, so this chat has no session service.
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    // An entry put in by hand tells two outcomes apart: a refresh without a service must leave the
    // list as it is, not empty it.
    chat->setSessionList({ConversationMeta{QUuid::createUuid(), QStringLiteral("kept")}});
    chat->recordSession(QStringLiteral("hello"));
    chat->refreshSessionList();
    EXPECT_EQ(rowCount(), 0);
    EXPECT_FALSE(chat->sessionRecordCreated());
    ASSERT_EQ(chat->sessionList().size(), 1u);
    EXPECT_EQ(chat->sessionList()[0].title, QStringLiteral("kept"));
}

TEST_F(SessionsTest, ANewChatClearsTheConversationAndTheComposer)
{
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    chat->recordSession(QStringLiteral("first"));
    // Read before startNewChat, which replaces the id. It is needed afterwards to look up the old
    // row.
    const QUuid old = chat->sessionId();
    chat->setTurns({finishedTurn(Turn::Role::user, QStringLiteral("q"))});
    chat->setInputText(QStringLiteral("draft"));
    chat->setActiveTokens({ChatCompletionItem{ChatCompletionItem::NoteRefPayload{QUuid::createUuid(), "n", "p"}}});
    chat->addPastedImage("png");
    // Each state that the checks below expect to be reset is first given a value, otherwise those
    // checks would pass without startNewChat doing anything.
    chat->setErrorMessage(QStringLiteral("boom"));
    chat->setShowHistory(true);
    // Read just before the call, so the check is on a step of exactly one, whatever value the
    // counter has reached by then.
    const qint64 token = chat->inputResetToken();
    chat->startNewChat();
    EXPECT_NE(chat->sessionId(), old);
    EXPECT_TRUE(chat->turns().isEmpty());
    // The new id has no row yet, so the flag must be false for the next message to create one
    // instead of updating nothing.
    EXPECT_FALSE(chat->sessionRecordCreated());
    EXPECT_TRUE(chat->inputText().isEmpty());
    EXPECT_TRUE(chat->activeTokens().isEmpty());
    EXPECT_TRUE(chat->pendingAttachments().isEmpty());
    EXPECT_FALSE(chat->errorMessage());
    EXPECT_FALSE(chat->showHistory());
    EXPECT_EQ(chat->inputResetToken(), token + 1) << "the composer drops its chips";
    EXPECT_TRUE(row(old)) << "the previous session's row stays";
}

TEST_F(SessionsTest, DeletingTheCurrentSessionStartsANewOneDeletingAnotherDoesNot)
{
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    const QUuid other = QUuid::createUuid();
    // Made through the service and not by the chat, so this session is listed without ever having
    // been the current one.
    ASSERT_TRUE(chat->sessionService()->create(other, QStringLiteral("other"), ConversationService::libraryItemId));
    chat->recordSession(QStringLiteral("current"));
    const QUuid current = chat->sessionId();
    // Gives the other session a file on disk, so that its deletion has something to remove there
    // besides the row.
    chat->engine().store().saveTurns({finishedTurn(Turn::Role::user, "x")}, other);
    chat->setTurns({finishedTurn(Turn::Role::user, QStringLiteral("current"))});
    chat->refreshSessionList();
    ASSERT_EQ(chat->sessionList().size(), 2u);

    // The row and the list entry are gone when the call returns, and only the file may take
    // longer. The shown conversation keeps its id and its turns.
    chat->deleteSession(other);
    EXPECT_EQ(chat->sessionId(), current);
    EXPECT_EQ(chat->turns().size(), 1);
    ASSERT_EQ(chat->sessionList().size(), 1u);
    EXPECT_EQ(chat->sessionList()[0].id, current);
    EXPECT_FALSE(row(other));
    const QString file = chat->engine().store().sessionFilePath(other);
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(file); })) << "the file goes on a worker";

    chat->deleteSession(current);
    EXPECT_NE(chat->sessionId(), current);
    EXPECT_TRUE(chat->turns().isEmpty());
    // The replacement session is not listed, because its row appears only with its first message.
    // That is also why the row count drops to 0.
    EXPECT_TRUE(chat->sessionList().empty());
    EXPECT_EQ(rowCount(), 0);
}

// One saved conversation and what its user turns must look like once loaded. The two expected
// lists run in parallel, with one entry for each user turn.
struct RestoreCase
{
    const char *name;
    QList<Turn> stored;       // user and assistant turns with metadata
    QStringList userTexts;    // after loading, in order
    QStringList userSkills;   // "skill" metadata of the user turns ("-": none)
};

// Works on its own copy of the turn and returns it, so it can wrap finishedTurn inside the table.
Turn withSkill(Turn turn, const QString &skill)
{
    turn.metadata.insert(QStringLiteral("skill"), skill);
    return turn;
}

std::vector<RestoreCase> restoreCases()
{
    const auto user = [](const char *text) { return finishedTurn(Turn::Role::user, QString::fromUtf8(text)); };
    const auto answer = [](const char *skill) {
        return withSkill(finishedTurn(Turn::Role::assistant, QStringLiteral("done")), QString::fromUtf8(skill));
    };
    // A skill saved on an answer belongs to the nearest user turn before it. With "one", "two" and
    // an answer carrying "s", only "two" becomes "[[skill:s]]\ntwo". Text that already starts with
    // a marker gets no second one, though the metadata is still filled in, and a skill the user
    // turn already has wins over the answer's.
    return {
        {"AMarkerIsPutBeforeTheText", {user("Summarize this"), answer("summarize")},
         {"[[skill:summarize]]\nSummarize this"}, {"summarize"}},
        {"AnEmptyTextGetsTheMarkerAlone", {user(""), answer("quiz")}, {"[[skill:quiz]]"}, {"quiz"}},
        {"AnExistingMarkerStays", {user("[[skill:other]] go"), answer("quiz")}, {"[[skill:other]] go"}, {"quiz"}},
        {"AnExistingSkillOfTheUserTurnStays",
         {withSkill(user("[[skill:mine]]"), QStringLiteral("mine")), answer("theirs")},
         {"[[skill:mine]]"},
         {"mine"}},
        {"TheNearestEarlierUserTurnIsMarked", {user("one"), user("two"), answer("s")}, {"one", "[[skill:s]]\ntwo"},
         {"-", "s"}},
        {"AnAnswerWithoutAUserTurnOnlyLosesTheKey", {answer("s"), user("after")}, {"after"}, {"-"}},
        {"TurnsWithoutSkillsStayAsTheyAre", {user("plain"), finishedTurn(Turn::Role::assistant, "a")}, {"plain"}, {"-"}},
    };
}

// SessionsTest already brings in testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class SkillRestoreTest : public SessionsTest, public testing::WithParamInterface<RestoreCase> {};

TEST_P(SkillRestoreTest, LoadingMovesTheAnswersSkillToTheUserTurn)
{
    const RestoreCase &c = GetParam();
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    const QUuid stored = QUuid::createUuid();
    chat->engine().store().saveTurns(c.stored, stored);
    chat->loadSession(stored);
    EXPECT_EQ(chat->sessionId(), stored);
    // No row was ever inserted for this id, only a file. Loading itself sets the flag, and does so
    // before the turns arrive.
    EXPECT_TRUE(chat->sessionRecordCreated()) << "sending then only updates the row";
    // The turns arrive through the event loop. Every case keeps at least one turn, so a non-empty
    // list marks the end of the load.
    ASSERT_TRUE(waitUntil([&] { return !chat->turns().isEmpty(); }));
    QStringList texts, skills;
    for (const Turn &turn : chat->turns()) {
        if (turn.role == Turn::Role::user) {
            texts.append(turn.content);
            // The dash stands for a missing key and keeps the list as long as the one of texts.
            skills.append(turn.metadata.value(QStringLiteral("skill"), QStringLiteral("-")));
        } else {
            EXPECT_FALSE(turn.metadata.contains(QStringLiteral("skill"))) << "the answer no longer carries it";
        }
    }
    EXPECT_EQ(texts, c.userTexts);
    EXPECT_EQ(skills, c.userSkills);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Markers, SkillRestoreTest, testing::ValuesIn(restoreCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SessionsTest, AFailedLoadShowsTheBannerWithAnEmptyConversation)
{
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    const QUuid broken = QUuid::createUuid();
    // A folder where the file belongs cannot be read as one.
    ASSERT_TRUE(QDir().mkpath(chat->engine().store().sessionFilePath(broken)));
    // Opened first so that the check below can see loadSession close it. It closes at once,
    // without waiting for the outcome of the read.
    chat->setShowHistory(true);
    chat->loadSession(broken);
    EXPECT_FALSE(chat->showHistory());
    ASSERT_TRUE(waitUntil([&] { return chat->errorMessage().has_value(); }));
    EXPECT_TRUE(chat->errorMessage()->startsWith(QStringLiteral("Failed to load session: ")));
    // Some reason must follow the prefix. Its wording is left open, since it comes from the failed
    // read.
    EXPECT_GT(chat->errorMessage()->size(), QStringLiteral("Failed to load session: ").size());
    EXPECT_TRUE(chat->turns().isEmpty());
    EXPECT_EQ(chat->sessionId(), broken);
}

TEST_F(SessionsTest, ALateLoadOfASessionNoLongerShownIsDropped)
{
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
    chat->engine().store().saveTurns({finishedTurn(Turn::Role::user, "first")}, first);
    chat->engine().store().saveTurns({finishedTurn(Turn::Role::user, "second")}, second);
    chat->loadSession(first);
    // Both loads can be under way together and finish in either order. Only the result for the
    // session now shown may fill the turns.
    chat->loadSession(second);
    ASSERT_TRUE(waitUntil([&] { return !chat->turns().isEmpty(); }));
    // Delivers a result of the first load that is already queued, so that it has its chance to
    // overwrite the second one wrongly.
    QCoreApplication::processEvents();
    ASSERT_EQ(chat->turns().size(), 1);
    EXPECT_EQ(chat->turns()[0].content, QStringLiteral("second"));

    chat->loadSession(first);
    chat->startNewChat();
    // The read has to finish and its result has to be delivered before the check. Without these
    // two steps the turns could be empty simply because the load was still running.
    vesk::workerPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(chat->turns().isEmpty()) << "a new chat is not filled by the earlier load";
}

TEST_F(SessionsTest, StoppingWhenNothingRunsClearsTheAnswerStateOnly)
{
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    const QList<Turn> turns{finishedTurn(Turn::Role::user, "q"), finishedTurn(Turn::Role::assistant, "a")};
    chat->setTurns(turns);
    // Set by hand with no run started. stopStreaming has nothing to cancel here and must still
    // clear both the flag and the activity text.
    chat->setStreaming(true);
    chat->setResearchActivity(QStringLiteral("Reading"));
    chat->stopStreaming();
    EXPECT_FALSE(chat->isStreaming());
    EXPECT_FALSE(chat->researchActivity());
    EXPECT_EQ(chat->turns(), turns);
}

} // namespace vesk::chat_test::sessions_test

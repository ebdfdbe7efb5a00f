// What an answer shows besides its text, in the real page: thinking on a
// fake clock, the tool group, decks from a streaming quiz call, quiz markup
// once complete, copy and read-aloud through the panel, saving a card into
// a real catalogue, and the confirmation bar.
#include "ChatPageSupport.h"
#include "chat_transcript/ManualDelays.h"

#include "chat/AnswerActivity.h"
#include "chat/ChatTranscriptModel.h"
#include "chat/ChatViewModel.h"
#include "chat/views/AIChatView.h"
#include "chat/views/ChatInputBar.h"
#include "chat/views/ChatTranscriptView.h"
#include "chat/views/ToolConfirmationBar.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/support/Preferences.h"
#include "platform/db/Database.h"
#include "quiz/QuizCardService.h"
#include "quiz/QuizCardsViewModel.h"
#include "voice/TTSAudioCache.h"
#include "voice/VoiceViewModel.h"
#include "VeskAgent/ScriptedProvider.h"
#include "VeskVoice/PCMStream.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace answer_activity_page_test {

using namespace vesk;
using namespace chat_page_support;
using agent::ToolUseRecord;
using agent::ToolUseStatus;
using agent::Turn;

// The %1 takes the card number, which lets a test tell from the front text which card is on show.
const char *kFlash = R"({"type":"flashcard","data":{"front":"Front %1","back":"Back"}})";

QString card(int n) { return QString::fromUtf8(kFlash).arg(n); }

// Imitates the arguments of a quiz call cut off in mid-stream. partial(1) holds one whole card and
// then a second that breaks off inside the key "fro; neither the array nor the outer object is
// closed, with or without openNext. A deck built from it can count only the whole cards.
QString partial(int cards, bool openNext = true)
{
    QStringList objects;
    for (int i = 1; i <= cards; ++i)
        objects.append(card(i));
    return QStringLiteral(R"({"title":"T","cards":[)") + objects.join(QLatin1Char(','))
           + (openNext ? QStringLiteral(R"(,{"type":"flashcard","data":{"fro)") : QString());
}

// Input is left empty unless given, and is moved into the record, so callers can pass a braced
// list directly.
ToolUseRecord record(const QString &id, const QString &name, ToolUseStatus status, ai::ToolInput input = {})
{
    ToolUseRecord r;
    r.id = id;
    r.name = name;
    r.status = status;
    r.input = std::move(input);
    return r;
}

// Runs a real panel with its web page over a real chat. Tests put turns into the chat, or script a
// provider, and then read what the page itself reports, so a check covers the whole way from turn
// to page. Updates reach the page later than the call that causes them, which is why nearly every
// step waits before it checks.
class AnswerPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VESK_REQUIRE_SERVICE(hasDisplay(), "an X display");
        open();
    }
    // Safe to call again within a test: it replaces both chat and panel. Tests do so to pass a
    // voice or a card saver, or to get a chat made after they have set a client factory.
    void open(VoiceViewModel *voice = nullptr, AIChatView::QuizCardSaver saver = {})
    {
        // The panel holds a plain pointer to the chat, so it has to go before the chat is
        // replaced.
        panel.reset();
        chat.reset(ChatViewModel::initForLibrary());
        panel = std::make_unique<AIChatView>(chat.get(), voice, std::move(saver));
        panel->resize(480, 720);
        panel->show();
        view = panel->transcriptView();
        ASSERT_TRUE(waitUntil([&] { return view->isPageReady(); }, 30000)) << "the page never loaded";
        // Each new panel brings a new transcript, so the manual clock is attached again on every
        // open; advance then drives that transcript's delays.
        time.attach(*view->transcript());
    }
    void TearDown() override
    {
        panel.reset();
        chat.reset();
        // The factory is static and outlives the fixture. Left in place, one test's script would
        // answer the next test's chat.
        ChatViewModel::setClientFactory(nullptr);
    }
    void advance(double seconds) { time.advance(seconds); }
    // Asks the page for its state instead of reading the C++ model, so a row the page has not yet
    // received is missing here.
    QJsonArray rows() { return runJson(view->page(), QStringLiteral("vk.state()")).array(); }
    // Without rows this is an empty object, whose keys read as absent, so a wait can poll it
    // before the first row arrives.
    QJsonObject last() { const QJsonArray r = rows(); return r.isEmpty() ? QJsonObject() : r.last().toObject(); }
    // Clicks the first element that matches, which with several answers is the one in the topmost
    // row unless the selector says otherwise. The element has to exist, so tests wait for its row
    // first.
    void click(const QString &selector)
    {
        runScript(view->page(), QStringLiteral("document.querySelector(%1).click(); 0").arg(quoted(selector)));
        runScript(view->page(), QStringLiteral("1")); // the bridge call has gone out
    }
    // Makes a JavaScript string literal: a quote inside the selector gets a backslash, so that it
    // does not end the literal early.
    static QString quoted(const QString &s) { return QStringLiteral("'") + QString(s).replace(u'\'', QStringLiteral("\\'")) + QLatin1Char('\''); }

    // Declared first and so destroyed last, after the panel whose transcript it was attached to.
    vesk::test::ManualDelays time;
    std::unique_ptr<ChatViewModel> chat;
    std::unique_ptr<AIChatView> panel;
    // Owned by the panel. It has to be fetched again whenever the panel is rebuilt, as the old
    // pointer then leads nowhere.
    ChatTranscriptView *view = nullptr;
};

TEST_F(AnswerPage, ThinkingThenThoughtForTwoSecondsOnTheClock)
{
    // The scripted round sends its thinking and then waits at the gate, which keeps the answer in
    // the thinking state for as long as the test needs to look at it.
    auto script = std::make_shared<agent::test::ScriptState>();
    script->rounds = {agent::test::ScriptedRound({ai::StreamChunk::thinking(QStringLiteral("Weighing <b>both</b> readings"))},
                                                 std::nullopt, true)};
    ChatViewModel::setClientFactory(std::make_shared<agent::test::ScriptedFactory>(script));
    // The chat made in SetUp came before the factory, so a fresh one is opened now that the script
    // is in place.
    open();
    chat->setInputText(QStringLiteral("Why?"));
    chat->send();
    ASSERT_TRUE(waitUntil([&] { return last()[QStringLiteral("thinking")].isObject(); })) << "no disclosure";
    QJsonObject t = last()[QStringLiteral("thinking")].toObject();
    EXPECT_EQ(t[QStringLiteral("label")].toString(), QStringLiteral("Thinking..."));
    EXPECT_TRUE(t[QStringLiteral("streaming")].toBool());
    // Unfolding works while thinking; the text is text, not markup.
    click(QStringLiteral(".row.assistant .thinking-toggle"));
    ASSERT_TRUE(waitUntil([&] { return last()[QStringLiteral("thinking")][QStringLiteral("expanded")].toBool(); }));
    EXPECT_EQ(last()[QStringLiteral("thinking")][QStringLiteral("text")].toString(), QStringLiteral("Weighing <b>both</b> readings"));
    EXPECT_EQ(runScript(view->page(), QStringLiteral("document.querySelectorAll('.thinking-text b').length")).toInt(), 0);

    // The clock moves while the gate is still shut, so all 2.6 seconds count as thinking. The
    // label drops the fraction: 2.6 becomes 2s, not 3s.
    advance(2.6);
    script->gate.open();
    ASSERT_TRUE(waitUntil([&] { return !chat->isStreaming(); }));
    ASSERT_TRUE(waitUntil([&] {
        return last()[QStringLiteral("thinking")][QStringLiteral("label")].toString() == QStringLiteral("Thought for 2s");
    })) << QJsonDocument(last()).toJson().toStdString();
    EXPECT_FALSE(last()[QStringLiteral("thinking")][QStringLiteral("streaming")].toBool());
    // Opening the disclosure is remembered under the row's id and outlasts the change from
    // thinking to thought.
    EXPECT_TRUE(view->transcript()->isThinkingExpanded(last()[QStringLiteral("id")].toString()));
    // A new panel over the same chat starts closed.
    panel.reset();
    // The chat is the same but the transcript is new, and the open state lived in the old one. No
    // voice and no saver are passed.
    panel = std::make_unique<AIChatView>(chat.get(), nullptr, AIChatView::QuizCardSaver{});
    panel->show();
    view = panel->transcriptView();
    ASSERT_TRUE(waitUntil([&] { return view->isPageReady() && last()[QStringLiteral("thinking")].isObject(); }, 30000));
    EXPECT_FALSE(last()[QStringLiteral("thinking")][QStringLiteral("expanded")].toBool());
}

TEST_F(AnswerPage, ToolGroupSwitchesFromPhraseToSummaryWithItsListOpen)
{
    Turn answer = Turn::make(Turn::Role::assistant, QString());
    answer.isStreaming = true;
    // One finished and one running call make the group a running one: its header shows the running
    // call's phrase, and the finished call appears only in the list.
    answer.toolUses = {record(QStringLiteral("c1"), QStringLiteral("read"), ToolUseStatus::completed,
                              {{"path", ai::JSONValue::string(QStringLiteral("/a/b/c/notes.md"))}}),
                       record(QStringLiteral("c2"), QStringLiteral("search_document"), ToolUseStatus::executing,
                              {{"query", ai::JSONValue::string(QStringLiteral("methods"))}})};
    chat->setStreaming(true);
    chat->setTurns({Turn::make(Turn::Role::user, QStringLiteral("q")), answer});
    ASSERT_TRUE(waitUntil([&] { return last()[QStringLiteral("tools")].isObject(); }));
    QJsonObject tools = last()[QStringLiteral("tools")].toObject();
    EXPECT_TRUE(tools[QStringLiteral("running")].toBool());
    EXPECT_FALSE(tools[QStringLiteral("chevron")].toBool());
    EXPECT_TRUE(tools[QStringLiteral("header")].toString().contains(QStringLiteral("Searching documents...")));
    EXPECT_FALSE(last()[QStringLiteral("cursor")].toBool()); // the tool block stands in for the answer

    // The header can be clicked although no chevron is drawn while a call runs.
    click(QStringLiteral(".row.assistant .tools-header"));
    ASSERT_TRUE(waitUntil([&] { return last()[QStringLiteral("tools")][QStringLiteral("expanded")].toBool(); }));
    QJsonArray list = last()[QStringLiteral("tools")][QStringLiteral("rows")].toArray();
    ASSERT_EQ(list.size(), 2);
    // Only the last two parts of the path are kept: /a/b/c/notes.md becomes .../c/notes.md.
    EXPECT_EQ(list[0][QStringLiteral("text")].toString(), QStringLiteral("Read .../c/notes.md"));
    EXPECT_TRUE(list[1][QStringLiteral("spinner")].toBool());

    // A call that ended in an error still has the status completed, so the group stops running and
    // the failed search is counted in the summary like any other.
    answer.toolUses[1].status = ToolUseStatus::completed;
    answer.toolUses[1].isError = true;
    // Both turns go back with their ids unchanged, so the page updates the existing row and the
    // opened list stays open.
    chat->setTurns({chat->turns().first(), answer});
    ASSERT_TRUE(waitUntil([&] { return !last()[QStringLiteral("tools")][QStringLiteral("running")].toBool(); }));
    tools = last()[QStringLiteral("tools")].toObject();
    // The summary has its own order: the search comes first although the read was made first.
    EXPECT_EQ(tools[QStringLiteral("header")].toString(), QStringLiteral("Searched 1 page, Read 1 file"));
    EXPECT_TRUE(tools[QStringLiteral("chevron")].toBool());
    EXPECT_TRUE(tools[QStringLiteral("expanded")].toBool());
    list = tools[QStringLiteral("rows")].toArray();
    EXPECT_EQ(list[1][QStringLiteral("status")].toString(), QStringLiteral("completed"));
    EXPECT_FALSE(list[1][QStringLiteral("spinner")].toBool());
}

// The header and rows of the last answer's tool group as the page shows them.
struct ShownTools
{
    QString header;
    bool running = false;
    bool anySpinner = false;
};

// Takes the row as an argument so that header, running and spinner come from one reading of the
// page. A row without a tool group gives an empty header and two false values, so "not running"
// alone does not prove that the group is there.
ShownTools shownTools(const QJsonObject &row)
{
    const QJsonObject tools = row[QStringLiteral("tools")].toObject();
    ShownTools shown{tools[QStringLiteral("header")].toString(), tools[QStringLiteral("running")].toBool(), false};
    for (const QJsonValue &r : tools[QStringLiteral("rows")].toArray())
        shown.anySpinner = shown.anySpinner || r[QStringLiteral("spinner")].toBool();
    return shown;
}

// A command running when the user presses Stop: the row stops spinning and
// reads "Stopped" at once.
TEST_F(AnswerPage, ARunningCommandReadsStoppedOnceStopIsPressed)
{
    // No provider runs here. The executing call and the streaming flag are set by hand, which is
    // enough to bring up the Stop button.
    Turn answer = Turn::make(Turn::Role::assistant, QStringLiteral("Running it."));
    answer.isStreaming = true;
    answer.toolUses = {record(QStringLiteral("c1"), QStringLiteral("bash"), ToolUseStatus::executing,
                              {{"command", ai::JSONValue::string(QStringLiteral("sleep 60"))}})};
    chat->setStreaming(true);
    chat->setTurns({Turn::make(Turn::Role::user, QStringLiteral("Run the long job.")), answer});
    ASSERT_TRUE(waitUntil([&] { return shownTools(last()).running; }));
    EXPECT_TRUE(shownTools(last()).header.contains(QStringLiteral("Running command...")));
    click(QStringLiteral(".row.assistant .tools-header"));
    // The spinner has to be seen once before Stop; otherwise its absence afterwards would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return shownTools(last()).anySpinner; }));

    ChatRoundButton *stop = panel->inputBar()->stopButton();
    ASSERT_TRUE(stop->isVisible());
    QTest::mouseClick(stop, Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return !shownTools(last()).running; })) << QJsonDocument(last()).toJson().toStdString();
    const ShownTools shown = shownTools(last());
    EXPECT_EQ(shown.header, QStringLiteral("Stopped"));
    EXPECT_FALSE(shown.anySpinner) << "the stopped call still spins";
    // Reads the visible text of the whole page, so a phrase left behind in the opened list is
    // caught as well as one in the header.
    EXPECT_FALSE(runScript(view->page(), QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("Running command")));
}

// A call waiting for approval reads "Waiting for approval", not "Ran 1
// command"; Stop during the approval leaves it "Stopped", and so does the
// chat read back after a restart.
TEST_F(AnswerPage, ApprovalRowWaitsThenStopsAndStaysStoppedAfterARestart)
{
    // At the restricted level the memory call has to ask first. The setting is in the shared
    // preferences, which outlive the test, so it is removed again at the end.
    Preferences::shared().setValue(prefkeys::agentPermissionLevel, QStringLiteral("restricted"));
    auto script = std::make_shared<agent::test::ScriptState>();
    // The reply is some text followed by a tool call. Unlike the tests that place turns by hand,
    // this one goes through the engine, because the approval has to come from a real run.
    script->rounds = {agent::test::ScriptedRound(
        {ai::StreamChunk::delta(QStringLiteral("Let me note that.")),
         ai::StreamChunk::toolUse(ai::ToolCall{QStringLiteral("call-1"), QStringLiteral("update_memory"),
                                               {{"content", ai::JSONValue::string(QStringLiteral("likes rivers"))}}})})};
    ChatViewModel::setClientFactory(std::make_shared<agent::test::ScriptedFactory>(script));
    open();
    chat->setInputText(QStringLiteral("Remember that I like rivers."));
    chat->send();
    ASSERT_TRUE(waitUntil([&] { return panel->confirmationBar() != nullptr; })) << "no approval asked";
    // The running label draws its phrase twice (the highlight band's copy).
    ASSERT_TRUE(waitUntil([&] { return shownTools(last()).header.startsWith(QStringLiteral("Waiting for approval")); }))
        << QJsonDocument(last()).toJson().toStdString();
    EXPECT_TRUE(shownTools(last()).running);
    // A waiting call must not be summed up as if it had been carried out.
    EXPECT_FALSE(runScript(view->page(), QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("Ran 1")));

    // Stop is pressed with the question still open, so it has to settle the approval too: the bar
    // disappears and the call ends as stopped.
    QTest::mouseClick(panel->inputBar()->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shownTools(last()).header == QStringLiteral("Stopped"); }))
        << QJsonDocument(last()).toJson().toStdString();
    EXPECT_FALSE(shownTools(last()).running);
    EXPECT_EQ(panel->confirmationBar(), nullptr);

    // The application starts again: the chat read from its file says the same.
    const QUuid sessionId = chat->sessionId();
    // The row reads "Stopped" before the run has necessarily ended. Waiting for the engine lets
    // the run finish before its chat is destroyed and the session is loaded again.
    ASSERT_TRUE(waitUntil([&] { return !chat->engine().isRunning(sessionId); }));
    panel.reset();
    // The new chat shares nothing with the old one but the session id, so what the page shows next
    // comes from the stored session.
    chat.reset(ChatViewModel::initForLibrary());
    chat->loadSession(sessionId);
    panel = std::make_unique<AIChatView>(chat.get(), nullptr, AIChatView::QuizCardSaver{});
    panel->resize(480, 720);
    panel->show();
    view = panel->transcriptView();
    ASSERT_TRUE(waitUntil([&] { return view->isPageReady() && last()[QStringLiteral("tools")].isObject(); }, 30000));
    EXPECT_EQ(shownTools(last()).header, QStringLiteral("Stopped"));
    EXPECT_FALSE(shownTools(last()).running);
    Preferences::shared().remove(prefkeys::agentPermissionLevel);
}

TEST_F(AnswerPage, DeckGrowsCardByCardThenTitledKeepingTheShownCard)
{
    Turn answer = Turn::make(Turn::Role::assistant, QString());
    answer.isStreaming = true;
    // While the call streams, its unfinished JSON text is carried under the _partial key.
    answer.toolUses = {record(QStringLiteral("quiz-1"), QStringLiteral("quiz_cards"), ToolUseStatus::executing,
                              {{"_partial", ai::JSONValue::string(partial(1))}})};
    chat->setTurns({answer});
    // Reads the page anew at each call, and gives an empty object until the first deck exists, so
    // the waits can poll it.
    const auto deck = [&] {
        const QJsonArray decks = last()[QStringLiteral("decks")].toArray();
        return decks.isEmpty() ? QJsonObject() : decks[0].toObject();
    };
    // One card: no counter, no dots.
    ASSERT_TRUE(waitUntil([&] { return deck()[QStringLiteral("card")].toString().contains(QStringLiteral("Front 1")); }));
    EXPECT_EQ(deck()[QStringLiteral("count")].toString(), QString());
    EXPECT_EQ(deck()[QStringLiteral("title")].toString(), QString());
    // Each round sends the same answer with one more whole card. Only the end of the counter is
    // checked, "/ 2" and then "/ 3", as the total is what should grow.
    for (int n = 2; n <= 3; ++n) {
        answer.toolUses[0].input = {{"_partial", ai::JSONValue::string(partial(n))}};
        chat->setTurns({answer});
        ASSERT_TRUE(waitUntil([&] { return deck()[QStringLiteral("count")].toString().endsWith(QStringLiteral("/ %1").arg(n)); }));
    }
    // Moves off the first card, so that the later check can tell a kept position from a deck that
    // started over.
    click(QStringLiteral(".decks-slot .deck-step.next"));
    ASSERT_TRUE(waitUntil([&] { return deck()[QStringLiteral("count")].toString() == QStringLiteral("2 / 3"); }));
    EXPECT_TRUE(deck()[QStringLiteral("card")].toString().contains(QStringLiteral("Front 2")));

    // The finished call holds four cards where the stream had shown three, and each is now parsed
    // JSON rather than text.
    ai::JSONValue::Array cards;
    for (int i = 1; i <= 4; ++i)
        cards.push_back(*ai::JSONValue::fromJsonText(card(i).toUtf8()));
    // The whole input is replaced, so _partial is gone and the deck must take its title and cards
    // from the real keys.
    answer.toolUses[0].input = {{"title", ai::JSONValue::string(QStringLiteral("Chapter Two"))},
                                {"cards", ai::JSONValue::array(cards)}};
    answer.toolUses[0].status = ToolUseStatus::completed;
    chat->setTurns({answer});
    ASSERT_TRUE(waitUntil([&] { return deck()[QStringLiteral("title")].toString() == QStringLiteral("Chapter Two"); }));
    // Card 2 stays in view while the total goes from 3 to 4; a deck rebuilt from scratch would
    // read "1 / 4".
    EXPECT_EQ(deck()[QStringLiteral("count")].toString(), QStringLiteral("2 / 4"));
    EXPECT_TRUE(deck()[QStringLiteral("card")].toString().contains(QStringLiteral("Front 2")));
    EXPECT_TRUE(last()[QStringLiteral("tools")].isNull()); // quiz calls are not in the group
}

TEST_F(AnswerPage, QuizMarkupIsRawWhileLiveThenTextCardText)
{
    // Text on both sides of the card makes the finished answer split into three segments: text,
    // quiz, text.
    const QString content = QStringLiteral("Here is one.\n\n<quiz type=\"flashcard\"><front>Capital of France?</front>"
                                           "<back>Paris</back></quiz>\n\nGood luck.");
    Turn answer = Turn::make(Turn::Role::assistant, content);
    answer.isStreaming = true;
    chat->setStreaming(true);
    chat->setTurns({answer});
    ASSERT_TRUE(waitUntil([&] { return last()[QStringLiteral("text")].toString().contains(QStringLiteral("<quiz")); }));
    // As long as the answer is live there are no segments, and the markup sits in the row's plain
    // text.
    EXPECT_TRUE(last()[QStringLiteral("segments")].toArray().isEmpty());
    answer.isStreaming = false;
    chat->setStreaming(false);
    chat->setTurns({answer});
    // The row can remain live for a while after the stream has ended, until its reveal has run
    // out, so the segments are waited for.
    ASSERT_TRUE(waitUntil([&] { return last()[QStringLiteral("segments")].toArray().size() == 3; }, 30000));
    const QJsonArray segments = last()[QStringLiteral("segments")].toArray();
    EXPECT_EQ(segments[0][QStringLiteral("kind")].toString(), QStringLiteral("text"));
    EXPECT_EQ(segments[0][QStringLiteral("text")].toString().trimmed(), QStringLiteral("Here is one."));
    EXPECT_EQ(segments[1][QStringLiteral("kind")].toString(), QStringLiteral("quiz"));
    EXPECT_TRUE(segments[1][QStringLiteral("text")].toString().contains(QStringLiteral("Capital of France?")));
    EXPECT_FALSE(segments[1][QStringLiteral("text")].toString().contains(QStringLiteral("Paris"))); // not turned yet
    EXPECT_EQ(segments[2][QStringLiteral("text")].toString().trimmed(), QStringLiteral("Good luck."));
    EXPECT_FALSE(last()[QStringLiteral("text")].toString().contains(QStringLiteral("<quiz")));
    // Unclosed markup stays text.
    Turn broken = Turn::make(Turn::Role::assistant, QStringLiteral("Start <quiz type=\"choice\"><question>Q?"));
    // setTurns takes the full list, so the finished answer goes in again beside the broken one. An
    // opening tag without its end gives a single text segment and no half-built card.
    chat->setTurns({answer, broken});
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 2 && last()[QStringLiteral("segments")].toArray().size() == 1; }));
    EXPECT_EQ(last()[QStringLiteral("segments")][0][QStringLiteral("kind")].toString(), QStringLiteral("text"));
}

TEST_F(AnswerPage, CopyPutsTheRawMarkdownOnTheClipboardAndTheCheckKeepsItsFirstReset)
{
    const QString content = QStringLiteral("**Bold** and <quiz type=\"flashcard\"><front>F</front><back>B</back></quiz>");
    chat->setTurns({Turn::make(Turn::Role::assistant, content)});
    ASSERT_TRUE(waitUntil([&] { return last()[QStringLiteral("actions")].isArray(); }));
    // Copy is the first action in the row; its symbol tells whether the check is showing.
    const auto copyLook = [&] { return last()[QStringLiteral("actions")][0][QStringLiteral("symbol")].toString(); };
    EXPECT_EQ(copyLook(), QStringLiteral("copy"));
    EXPECT_EQ(last()[QStringLiteral("actions")].toArray().size(), 1); // no voice: no play button
    click(QStringLiteral(".row.assistant .action.copy"));
    ASSERT_TRUE(waitUntil([&] { return copyLook() == QStringLiteral("copied"); }));
    // The clipboard gets the turn's content as written, asterisks and quiz tags included, not the
    // rendered text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), content);
    EXPECT_EQ(last()[QStringLiteral("actions")][0][QStringLiteral("title")].toString(), QStringLiteral("Copied!"));
    // The second click comes 1.0 s after the first and does not restart the reset. At 1.45 s the
    // check is still there, and at 1.55 s it is gone; a restarted delay would have kept it until
    // 2.5 s.
    advance(1.0);
    click(QStringLiteral(".row.assistant .action.copy"));
    advance(0.45);
    // A round trip to the page, so that an update already on its way would have arrived before the
    // symbol is read.
    runScript(view->page(), QStringLiteral("1"));
    EXPECT_EQ(copyLook(), QStringLiteral("copied"));
    advance(0.1); // 0.5 s after the second click, 1.5 s after the first
    ASSERT_TRUE(waitUntil([&] { return copyLook() == QStringLiteral("copy"); }));
}

// A speech service that never ends until stopped, or fails at once.
class EndlessSpeech final : public voice::TTSService
{
public:
    double sampleRate() const override { return 24000; }
    QCoro::Task<voice::PCMBuffer> synthesize(QString, std::optional<QString>, std::optional<QUrl>,
                                             std::optional<QString>) const override
    {
        co_return *voice::PCMBuffer::mono({0.0f}, 24000);
    }
    // Gives out a stream to which nothing is written. Its writer is kept in the service, so the
    // stream is not ended by the writer going away and playback stays active until it is stopped.
    voice::PCMStream synthesizeStream(QString, std::optional<QString>, std::optional<QUrl>,
                                      std::optional<QString>) const override
    {
        auto pair = voice::makeStream<voice::PCMBuffer>();
        writers.push_back(std::move(pair.writer));
        return std::move(pair.stream);
    }
    // Mutable because synthesizeStream is const yet has to store the writer.
    mutable std::vector<voice::ThrowingStreamWriter<voice::PCMBuffer>> writers;
};

// Adds a voice to the page. Its SetUp does not call the base one, so there is no panel until the
// test calls open with the voice it has made.
class ReadAloudPage : public AnswerPage
{
protected:
    void SetUp() override
    {
        VESK_REQUIRE_SERVICE(hasDisplay(), "an X display");
        // Preferences and audio cache live in a temporary directory, so a test neither reads nor
        // changes the user's own.
        prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/prefs.conf"));
        cache = std::make_unique<voice::TTSAudioCache>(dir.path() + QStringLiteral("/tts"));
    }
    // The model fetches its speech client through the function given here. Returning no client is
    // how a voice that fails at once is made; otherwise the client wraps the endless service.
    // Cache and preferences are passed as plain pointers and stay owned by the fixture.
    std::unique_ptr<VoiceViewModel> voiceModel(bool fails)
    {
        auto speech = std::make_shared<EndlessSpeech>();
        return std::make_unique<VoiceViewModel>(
            [speech, fails]() -> std::optional<voice::TTSClient> {
                if (fails)
                    return std::nullopt;
                return voice::TTSClient{speech, QStringLiteral("test:endless")};
            },
            cache.get(), prefs.get());
    }
    // Play is the second action, after copy. A row without it gives an empty string, so waiting
    // for "play" also waits for the button to exist.
    QString playLook(int row)
    {
        const QJsonArray actions = rows()[row][QStringLiteral("actions")].toArray();
        return actions.size() > 1 ? actions[1][QStringLiteral("symbol")].toString() : QString();
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<voice::TTSAudioCache> cache;
};

TEST_F(ReadAloudPage, PlaySpeaksTheSpeechTextAndASecondBubbleTakesOver)
{
    auto voice = voiceModel(false);
    open(voice.get());
    // Chosen to show what speech leaves out: the heading marks go, the link shrinks to its label
    // and the inline code drops out, which gives "Result", a line break and "See the paper and .".
    const Turn first = Turn::make(Turn::Role::assistant, QStringLiteral("## Result\nSee [the paper](vesk://cite/a) and `code`."));
    const Turn second = Turn::make(Turn::Role::assistant, QStringLiteral("Second **answer**."));
    chat->setTurns({first, second});
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 2 && playLook(0) == QStringLiteral("play") && playLook(1) == QStringLiteral("play"); }));
    EXPECT_EQ(rows()[0][QStringLiteral("actions")][1][QStringLiteral("title")].toString(), QStringLiteral("Play Audio"));

    click(QStringLiteral(".row.assistant .action.play"));
    ASSERT_TRUE(waitUntil([&] { return playLook(0) == QStringLiteral("stop"); }));
    EXPECT_EQ(voice->spokenText(), speechText(first.content));
    EXPECT_EQ(voice->spokenText(), QStringLiteral("Result\nSee the paper and ."));
    EXPECT_EQ(panel->playingTurnId(), first.id);
    EXPECT_EQ(playLook(1), QStringLiteral("play"));

    // The second row is named by its position, because the plain selector would hit the first
    // answer again.
    click(QStringLiteral(".row.assistant:nth-child(2) .action.play"));
    ASSERT_TRUE(waitUntil([&] { return playLook(1) == QStringLiteral("stop"); }));
    // Only one answer is marked as playing: starting the second puts the first button back to play
    // without a click on it.
    EXPECT_EQ(playLook(0), QStringLiteral("play"));
    EXPECT_EQ(voice->spokenText(), QStringLiteral("Second answer."));
    EXPECT_TRUE(voice->isSpeaking());

    click(QStringLiteral(".row.assistant:nth-child(2) .action.play")); // now "stop"
    ASSERT_TRUE(waitUntil([&] { return playLook(1) == QStringLiteral("play"); }));
    EXPECT_FALSE(voice->isSpeaking());
    // The playing turn is optional, and empty once nothing is being read.
    EXPECT_FALSE(panel->playingTurnId());

    // An answer that is only code says nothing and changes nothing.
    panel->playAudio(Turn::make(Turn::Role::assistant, QStringLiteral("```\ncode\n```")));
    // Without code there is no text left to speak, so playAudio neither starts the voice nor marks
    // the turn as playing.
    EXPECT_FALSE(voice->isSpeaking());
    EXPECT_FALSE(panel->playingTurnId());
}

TEST_F(ReadAloudPage, AVoiceThatFailsAtOnceClearsTheMark)
{
    auto voice = voiceModel(true);
    open(voice.get());
    chat->setTurns({Turn::make(Turn::Role::assistant, QStringLiteral("Read me."))});
    ASSERT_TRUE(waitUntil([&] { return playLook(0) == QStringLiteral("play"); }));
    click(QStringLiteral(".row.assistant .action.play"));
    // The text is recorded even though no client can be had, which proves that the click got
    // through. Without this wait the next condition would already hold before anything had
    // happened.
    ASSERT_TRUE(waitUntil([&] { return voice->spokenText() == QStringLiteral("Read me."); }));
    ASSERT_TRUE(waitUntil([&] { return !voice->isSpeaking() && !panel->playingTurnId(); }));
    ASSERT_TRUE(waitUntil([&] { return playLook(0) == QStringLiteral("play"); }));
}

TEST_F(AnswerPage, ASavedCardReachesTheDocumentsQuizCards)
{
    // Stands for the document the cards belong to. Its row is written before the cards model is
    // opened on its storage key.
    CatalogDatabase catalog;
    ItemRecord item;
    item.id = CatalogDatabase::newIdText();
    item.userId = QStringLiteral("local");
    item.storageKey = QStringLiteral("QUIZDOC1");
    item.title = QStringLiteral("Quiz document");
    item.syncStatus = QStringLiteral("local");
    item.processingStatus = QStringLiteral("none");
    item.createdAt = item.updatedAt = CatalogDatabase::formatDate(QDateTime::currentDateTimeUtc());
    catalog.dbQueue().write([&](db::Database &db) { db.insert(item); });
    QuizCardsViewModel cards(QuizCardService(catalog), item.storageKey);
    ASSERT_TRUE(cards.cards().isEmpty());
    // Opens the panel again with a saver that hands the card to the cards model; the fixture's
    // default panel has none and so offers no save button.
    open(nullptr, [&](const QuizContent &content) { return cards.saveCard(content); });

    Turn answer = Turn::make(Turn::Role::assistant, QString());
    ai::JSONValue::Array list{*ai::JSONValue::fromJsonText(card(1).toUtf8()), *ai::JSONValue::fromJsonText(card(2).toUtf8())};
    answer.toolUses = {record(QStringLiteral("quiz-9"), QStringLiteral("quiz_cards"), ToolUseStatus::completed,
                              {{"title", ai::JSONValue::string(QStringLiteral("Saved deck"))}, {"cards", ai::JSONValue::array(list)}})};
    chat->setTurns({answer});
    ASSERT_TRUE(waitUntil([&] { return runScript(view->page(), QStringLiteral("!!document.querySelector('.quiz-save')")).toBool(); }));
    // The deck is moved to its second card first, so finding "Front 2" in the catalogue shows that
    // the card on display was saved and not simply the first.
    click(QStringLiteral(".decks-slot .deck-step.next"));
    ASSERT_TRUE(waitUntil([&] { return last()[QStringLiteral("decks")][0][QStringLiteral("count")].toString() == QStringLiteral("2 / 2"); }));
    click(QStringLiteral(".decks-slot .quiz-save"));
    ASSERT_TRUE(waitUntil([&] { return cards.cards().size() == 1; }));
    // The typed access gives null for another kind of card, so it is asserted before it is used.
    ASSERT_TRUE(cards.cards()[0].content.as<FlashcardContent>());
    EXPECT_EQ(cards.cards()[0].content.as<FlashcardContent>()->front, QStringLiteral("Front 2"));
    // The button changes its text later than the save itself, so this is a wait of its own.
    ASSERT_TRUE(waitUntil([&] {
        return runScript(view->page(), QStringLiteral("document.querySelector('.quiz-save').textContent")).toString() == QStringLiteral("Saved");
    }));
}

TEST_F(AnswerPage, LinksInToolDeckCardsAreCitations)
{
    std::vector<std::pair<QString, CitationAnchor>> citations;
    // The opener only collects its calls, so the test can check both how many there were and what
    // they carried.
    view->setCitationOpener([&](const QString &key, const CitationAnchor &a) { citations.emplace_back(key, a); });
    ai::JSONValue::Array list{*ai::JSONValue::fromJsonText(
        R"({"type":"flashcard","data":{"front":"What does [page 3](vesk://page/3) show?","back":"B"}})")};
    Turn answer = Turn::make(Turn::Role::assistant, QString());
    answer.toolUses = {record(QStringLiteral("quiz-2"), QStringLiteral("quiz_cards"), ToolUseStatus::completed,
                              {{"cards", ai::JSONValue::array(list)}})};
    chat->setTurns({answer});
    ASSERT_TRUE(waitUntil([&] { return runScript(view->page(), QStringLiteral("!!document.querySelector('.qz-face-text a')")).toBool(); }));
    click(QStringLiteral(".qz-face-text a"));
    ASSERT_TRUE(waitUntil([&] { return citations.size() == 1; }));
    // A page link names no source, so the key is empty, and page 3 arrives as 2 because anchors
    // count from 0.
    EXPECT_EQ(citations[0].first, QString());
    EXPECT_EQ(citations[0].second.page, 2);
}

TEST_F(AnswerPage, LibraryChatCardsOfferNoSave)
{
    Turn answer = Turn::make(Turn::Role::assistant, QStringLiteral("<quiz type=\"flashcard\"><front>F</front><back>B</back></quiz>"));
    chat->setTurns({answer});
    // The answer is nothing but a card, hence one segment. It has to be there first, or the
    // missing save button would say nothing about the card.
    ASSERT_TRUE(waitUntil([&] { return last()[QStringLiteral("segments")].toArray().size() == 1; }));
    EXPECT_FALSE(runScript(view->page(), QStringLiteral("!!document.querySelector('.quiz-save')")).toBool());
}

TEST_F(AnswerPage, StreamingCursorStepsRoundItsRing)
{
    // An empty, streaming answer without tools or thinking is the case in which the cursor is
    // shown.
    Turn answer = Turn::make(Turn::Role::assistant, QString());
    answer.isStreaming = true;
    chat->setStreaming(true);
    chat->setTurns({answer});
    ASSERT_TRUE(waitUntil([&] { return last()[QStringLiteral("cursor")].toBool(); }));
    // Reads the step and all the opacities in one script, so they belong to the same moment. The
    // page returns them as JSON text, and a dot without an opacity of its own counts as 0.
    const QString head = QStringLiteral("(() => { const g = document.querySelector('.cursor-row:not([hidden]) .vk-dots'); "
                                        "const o = [...g.children].map(d => parseFloat(d.style.opacity || '0')); "
                                        "return JSON.stringify({step: Number(g.dataset.step), o}); })()");
    // Waiting for step 2 proves that the cursor moves on by itself. The state is then read once
    // more, and the expected look is worked out from that reading's own step, as the cursor may
    // have moved in between.
    ASSERT_TRUE(waitUntil([&] { return QJsonDocument::fromJson(runScript(view->page(), head).toString().toUtf8())[QStringLiteral("step")].toInt() >= 2; }));
    const QJsonObject now = QJsonDocument::fromJson(runScript(view->page(), head).toString().toUtf8()).object();
    const int step = now[QStringLiteral("step")].toInt();
    // The dot the table puts at the head for that step is the brightest.
    const QJsonArray o = now[QStringLiteral("o")].toArray();
    // Nine dots are drawn and the one at index 4 is left out of the comparison. The small
    // tolerance allows for the opacity having passed through style text.
    for (int dot = 0; dot < 9; ++dot) {
        if (dot != 4)
            EXPECT_NEAR(o[dot].toDouble(), cursor::look(dot, step).opacity, 0.001) << "dot " << dot << " step " << step;
    }
}

TEST(ToolConfirmationBarTest, DenyLeftOfApproveEachCallingOnce)
{
    VESK_REQUIRE_SERVICE(hasDisplay(), "an X display");
    PendingConfirmation pending;
    // The command is 17 + 300 = 317 characters, far too long for a bar 360 pixels wide, so its
    // label has to be shortened while the tooltip keeps the whole.
    pending.toolCall = ai::ToolCall{QStringLiteral("c"), QStringLiteral("bash"),
                                    {{"command", ai::JSONValue::string(QStringLiteral("make -j 4 all && ") + QString(300, 'x'))}}};
    pending.category = agent::ToolCategory::dangerous;
    int approved = 0, denied = 0;
    ToolConfirmationBar bar(pending, [&] { ++approved; }, [&] { ++denied; });
    bar.resize(360, 48);
    // Shown before the positions are compared, since the layout places the buttons only then.
    bar.show();
    EXPECT_LT(bar.denyButton()->geometry().x(), bar.approveButton()->geometry().x());
    EXPECT_EQ(bar.denyButton()->tooltipText(), QStringLiteral("Deny"));
    EXPECT_EQ(bar.approveButton()->tooltipText(), QStringLiteral("Approve"));
    EXPECT_EQ(bar.titleText(), QStringLiteral("Run Command"));
    EXPECT_TRUE(bar.detailIsMonospaced());
    EXPECT_EQ(bar.detailLabel()->toolTip(), pending.toolCall.input.string(QStringLiteral("command")));
    EXPECT_TRUE(bar.detailLabel()->text().contains(QChar(0x2026))); // cut in the middle
    EXPECT_TRUE(bar.detailLabel()->text().startsWith(QStringLiteral("make")));
    // The bar does not retire after an answer: Approve still reaches its own callback after Deny.
    // Taking the bar away is left to the panel that shows it.
    bar.denyButton()->click();
    EXPECT_EQ(denied, 1);
    EXPECT_EQ(approved, 0);
    bar.approveButton()->click();
    EXPECT_EQ(approved, 1);
    EXPECT_EQ(denied, 1);
}

TEST(ToolConfirmationBarTest, PanelDenyAnswersTheChatOnce)
{
    VESK_REQUIRE_SERVICE(hasDisplay(), "an X display");
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    AIChatView panel(chat.get(), nullptr, {});
    panel.resize(400, 600);
    panel.show();
    // The confirmation is a coroutine that starts at once and stays suspended until someone
    // answers, so it is kept in a variable while the panel puts up the bar.
    QCoro::Task<bool> asking = chat->makeToolConfirmation(AgentPermissionLevel::restricted)(
        ai::ToolCall{QStringLiteral("call-1"), QStringLiteral("write"),
                     {{"path", ai::JSONValue::string(QStringLiteral("/home/u/a/b/draft.md"))}}},
        agent::ToolCategory::write);
    ASSERT_TRUE(waitUntil([&] { return panel.confirmationBar() != nullptr; }));
    EXPECT_EQ(panel.confirmationBar()->titleText(), QStringLiteral("Write File"));
    EXPECT_EQ(panel.confirmationBar()->detailText(), QStringLiteral(".../b/draft.md"));
    EXPECT_EQ(panel.confirmationBar()->tint(), QColor(255, 149, 0));
    panel.confirmationBar()->denyButton()->click();
    // Runs the event loop until the question is settled; false means denied. By then the bar is
    // gone and the chat has no question pending, so no second answer can be given.
    EXPECT_FALSE(QCoro::waitFor(asking));
    EXPECT_EQ(panel.confirmationBar(), nullptr);
    EXPECT_FALSE(chat->pendingToolConfirmation());
}

} // namespace answer_activity_page_test

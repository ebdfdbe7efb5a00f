// Screenshot scenes of the chat panel: a document's chat and the library
// chat, each over a fixture conversation (skill and document chips,
// headings, a list, math in dollars and in brackets, code and a citation
// link), and a document's chat
// showing what answers do besides their text (thinking unfolded, tool
// groups finished and running, a deck from the quiz tool, the action row,
// the confirmation bar of a command), and an answer stopped while its
// command ran beside one whose command waits for approval.
#include "../ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "chat/ChatTranscriptModel.h"
#include "chat/ChatViewModel.h"
#include "chat/views/ChatTranscriptView.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"

#include <QApplication>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <optional>

namespace vesk {
namespace chat_scenes {

using agent::ToolUseRecord;
using agent::ToolUseStatus;
using agent::Turn;

// Gives four turns, user and assistant in alternation, with the streaming one last.
// showDocumentChat takes the list as it is, while showLibraryChat clears the flag through
// turns.last(), so a turn added at the end would leave the streaming one untouched there.
QList<agent::Turn> fixtureConversation()
{
    using agent::Turn;
    // Skill and document are written as raw markup inside the text, not as fields of the turn. The
    // cite-key is the same one the answer's link uses in its path, so change both together.
    Turn question = Turn::make(
        Turn::Role::user,
        QStringLiteral("[[skill:summarize]]\nHow does attention scale with sequence length?\n"
                       "<referenced-documents>\n  <doc cite-key=\"vaswani2017\" title=\"Attention Is All You Need\" />\n"
                       "</referenced-documents>"));
    // The literals join into one string, so each line break has to be spelled out as \n.
    // Backslashes are doubled for C++: \\(a\\,b\\) reaches the transcript as \(a\,b\). The blank
    // lines set the formulas and the code block apart as blocks of their own.
    Turn answer = Turn::make(
        Turn::Role::assistant,
        QStringLiteral("## Cost of self-attention\n\n"
                       "Each layer compares every position with every other, so for a sequence of length $n$ "
                       "and width $d$ the cost is $O(n^2 \\cdot d)$ [p. 6](vesk://cite/vaswani2017?page=6).\n\n"
                       "### Why it still wins\n\n"
                       "- Paths between positions have length $O(1)$.\n"
                       "- Layers parallelise across positions.\n"
                       "- Restricted attention cuts the cost to $O(r \\cdot n \\cdot d)$.\n"
                       "- Written with brackets, a thin space stays: \\(a\\,b\\) next to \\(ab\\).\n\n"
                       "\\[\n\\int_0^1 f(x)\\,dx \\le \\max_x f(x)\n\\]\n\n"
                       "$$\\mathrm{Attention}(Q,K,V) = \\mathrm{softmax}\\left(\\frac{QK^\\top}{\\sqrt{d_k}}\\right)V$$\n\n"
                       "```python\nscores = q @ k.T / math.sqrt(d_k)\nweights = scores.softmax(-1)\n```\n"));
    Turn followUp = Turn::make(Turn::Role::user, QStringLiteral("And for very long documents?"));
    Turn streaming = Turn::make(Turn::Role::assistant,
                                QStringLiteral("Sparse and windowed variants keep the cost near **linear**"));
    streaming.isStreaming = true;
    return {question, answer, followUp, streaming};
}

// The first PDF tab, brought to the front; none without one.
DocumentViewModel *frontPdfDocument(AppDelegate &delegate)
{
    // Besides finding the model this changes the active tab, so callers get a document that is
    // already in front. Without a PDF tab the active tab stays as it was.
    AppState *state = delegate.appState();
    for (DocumentTab *tab : state->openTabs()) {
        if (tab->content() != TabContentKind::pdf)
            continue;
        state->setActiveTabID(tab->id());
        return tab->viewModel();
    }
    return nullptr;
}

void showDocumentChat(AppDelegate &delegate)
{
    // Shared start of the document scenes: no PDF tab means no model, and the scene ends without
    // changing anything.
    DocumentViewModel *model = frontPdfDocument(delegate);
    if (!model)
        return;
    // A missing chat only skips the fixture; the panel still opens on the chat mode below.
    if (ChatViewModel *chat = model->chat())
        chat->setTurns(fixtureConversation());
    model->state()->setRightPanelMode(RightPanelMode::aiChat);
}

void showLibraryChat(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    // With no active tab the window is on the library rather than on a document, which is where
    // this chat is shown.
    state->setActiveTabID(std::nullopt);
    if (ChatViewModel *chat = state->ensureLibraryChatVM()) {
        QList<agent::Turn> turns = fixtureConversation();
        // The list is a local copy, so the fixture for the document scene keeps its streaming
        // turn. Only the last turn carries the flag, hence after this no turn streams. last()
        // needs a non-empty list, which the fixture's four turns ensure.
        turns.last().isStreaming = false;
        chat->setTurns(turns);
    }
    state->setLibraryDetailTab(LibraryDetailTab::chat);
}


// Builds a record from the parts the scenes vary. The result keeps its default; a caller that
// wants one sets it afterwards, as stoppedAndApprovalConversation does. The input comes by value,
// so call sites can write it as braced name and value pairs.
ToolUseRecord call(const QString &id, const QString &name, ToolUseStatus status, ai::ToolInput input)
{
    ToolUseRecord r;
    r.id = id;
    r.name = name;
    r.status = status;
    r.input = std::move(input);
    return r;
}

// Wraps a literal as a JSON string, which is what the braced inputs need as values; the bytes are
// read as UTF-8.
ai::JSONValue text(const char *s) { return ai::JSONValue::string(QString::fromUtf8(s)); }

// Thinking, a finished tool group with its deck and a running one, and a
// command waiting for approval.
QList<Turn> answerActivityConversation()
{
    Turn ask = Turn::make(Turn::Role::user, QStringLiteral("Make cards on how attention scales, and check the build."));
    Turn answer = Turn::make(Turn::Role::assistant,
                             QStringLiteral("The deck above covers the cost of **self-attention**; the build passes."));
    answer.thinking = QStringLiteral("Section 4 compares layers by cost and path length. Then run the build.");
    ai::JSONValue::Array cards;
    // The delimiter j is needed because the first card contains a parenthesis followed by a quote,
    // which would end a plain raw string. The parsed value is dereferenced at once, so every
    // literal here must be valid JSON. correctIndex counts from zero: 2 is "Self-attention".
    for (const char *json :
         {R"j({"type":"flashcard","data":{"front":"What is the cost of one self-attention layer?","back":"O(n² · d)"}})j",
          R"j({"type":"choice","data":{"question":"Which layer has the shortest maximum path length?","choices":["Recurrent","Convolutional","Self-attention"],"correctIndex":2}})j",
          R"j({"type":"cloze","data":{"text":"Restricted attention costs {{c1::O(r · n · d)}} per layer."}})j"})
        cards.push_back(*ai::JSONValue::fromJsonText(json));
    // All five calls are completed, which makes this the finished group. The quiz call carries its
    // cards in the input, not in a result. Ids differ across the whole conversation, so a call can
    // be told apart by its id alone.
    answer.toolUses = {
        call(QStringLiteral("s1"), QStringLiteral("search_document"), ToolUseStatus::completed, {{"query", text("complexity per layer")}}),
        call(QStringLiteral("s2"), QStringLiteral("search_document"), ToolUseStatus::completed, {{"query", text("restricted self-attention")}}),
        call(QStringLiteral("r1"), QStringLiteral("read"), ToolUseStatus::completed, {{"path", text("/home/ada/notes/papers/attention.md")}}),
        call(QStringLiteral("b1"), QStringLiteral("bash"), ToolUseStatus::completed, {{"command", text("make -j 4 test")}}),
        call(QStringLiteral("q1"), QStringLiteral("quiz_cards"), ToolUseStatus::completed,
             {{"title", text("Scaling of attention")}, {"cards", ai::JSONValue::array(cards)}}),
    };
    Turn again = Turn::make(Turn::Role::user, QStringLiteral("Now clean the build folder."));
    // The text is empty on purpose of the state shown: the answer so far consists of thinking and
    // tool calls.
    Turn running = Turn::make(Turn::Role::assistant, QString());
    running.isStreaming = true;
    running.thinking = QStringLiteral("Remove the build folder, then confirm.");
    // One record for each state: completed, executing and pending. The pending b3 is the call
    // showAnswerActivity asks about, with id, name and command written out again there; keep the
    // two in step.
    running.toolUses = {
        call(QStringLiteral("v1"), QStringLiteral("vesk"), ToolUseStatus::completed, {{"command", text("items list --recent")}}),
        call(QStringLiteral("b2"), QStringLiteral("search_files"), ToolUseStatus::executing, {{"query", text("build")}}),
        call(QStringLiteral("b3"), QStringLiteral("bash"), ToolUseStatus::pending, {{"command", text("rm -rf build && mkdir build")}}),
    };
    return {ask, answer, again, running};
}

void showAnswerActivity(AppDelegate &delegate)
{
    DocumentViewModel *model = frontPdfDocument(delegate);
    // A missing tab and a missing chat both end as null here, so one test covers them.
    ChatViewModel *chat = model ? model->chat() : nullptr;
    if (!chat)
        return;
    // The list is kept because the id of the finished answer is read from it further down. It must
    // come from the same turns the chat received, not from a second call of the builder.
    const QList<Turn> turns = answerActivityConversation();
    chat->setTurns(turns);
    model->state()->setRightPanelMode(RightPanelMode::aiChat);
    // The bash call waits for the user; the task lives as long as the scene.
    static std::optional<QCoro::Task<bool>> asking;
    // The first call makes the confirmation function for the restricted level, the second runs it
    // at once with the tool call and its category. The returned task is stored, not awaited, so
    // the scene goes on while the question is open. On a repeated run emplace destroys the earlier
    // task before it keeps the new one.
    asking.emplace(chat->makeToolConfirmation(AgentPermissionLevel::restricted)(
        ai::ToolCall{QStringLiteral("b3"), QStringLiteral("bash"), {{"command", text("rm -rf build && mkdir build")}}},
        agent::ToolCategory::dangerous));
    // Thinking and the tool list of the finished answer unfolded.
    const QString answerId = agent::uuidText(turns[1].id);
    // The delay gives the panel time to create its transcript view. The chat is the context
    // object, so the timer is dropped if the chat goes away first, and the lambda holds nothing
    // but the id.
    QTimer::singleShot(300, chat, [answerId] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            for (ChatTranscriptView *view : top->findChildren<ChatTranscriptView *>()) {
                // Both calls flip the state rather than set it, so the scene relies on thinking
                // and tools being folded at this point; running it twice on the same turn would
                // fold them again.
                view->transcript()->toggleThinking(answerId);
                view->transcript()->toggleToolGroup(answerId);
            }
        }
    });
}

// An answer the user stopped while its command ran (one command had run
// before it), read back as after a restart, with its list open; then an
// answer whose command waits for approval, with the bar.
QList<Turn> stoppedAndApprovalConversation()
{
    Turn ask = Turn::make(Turn::Role::user, QStringLiteral("Run the whole test suite."));
    Turn stopped = Turn::make(Turn::Role::assistant, QStringLiteral("Building first, then the full suite."));
    // The mark is the string "true" in the metadata, not a bool. Together with isStreaming left
    // alone and m2 still executing, it forms the state of an answer cut off in the middle of a
    // command.
    stopped.metadata.insert(QStringLiteral("stopped"), QStringLiteral("true"));
    stopped.toolUses = {
        call(QStringLiteral("m1"), QStringLiteral("bash"), ToolUseStatus::completed, {{"command", text("make -j 4")}}),
        call(QStringLiteral("m2"), QStringLiteral("bash"), ToolUseStatus::executing, {{"command", text("make check")}}),
    };
    // Index 0 is m1, the command that had finished. m2 stays without a result since it never
    // ended; reordering the calls would give the output to the wrong one.
    stopped.toolUses[0].result = QStringLiteral("[100%] Built target vesklore");
    Turn again = Turn::make(Turn::Role::user, QStringLiteral("Only the chat tests, then."));
    Turn waiting = Turn::make(Turn::Role::assistant, QStringLiteral("Running the chat tests."));
    waiting.isStreaming = true;
    // The pending m3 is asked about again in showStoppedAndApproval, where id, name and command
    // have to match this record.
    waiting.toolUses = {call(QStringLiteral("m3"), QStringLiteral("bash"), ToolUseStatus::pending,
                             {{"command", text("ctest -R chat")}})};
    return {ask, stopped, again, waiting};
}

void showStoppedAndApproval(AppDelegate &delegate)
{
    DocumentViewModel *model = frontPdfDocument(delegate);
    ChatViewModel *chat = model ? model->chat() : nullptr;
    if (!chat)
        return;
    const QList<Turn> turns = stoppedAndApprovalConversation();
    // The chat as a whole is set streaming in addition to the flag on the last turn, and before
    // the turns arrive. showAnswerActivity sets only the flag on its turn.
    chat->setStreaming(true);
    chat->setTurns(turns);
    model->state()->setRightPanelMode(RightPanelMode::aiChat);
    // This static belongs to this function alone, so the question of the other approval scene is
    // neither shared nor replaced.
    static std::optional<QCoro::Task<bool>> asking;
    asking.emplace(chat->makeToolConfirmation(AgentPermissionLevel::restricted)(
        ai::ToolCall{QStringLiteral("m3"), QStringLiteral("bash"), {{"command", text("ctest -R chat")}}},
        agent::ToolCategory::dangerous));
    const QString stoppedId = agent::uuidText(turns[1].id);
    // Same wait as in showAnswerActivity, but only the tool group is flipped, as the stopped turn
    // has no thinking to unfold.
    QTimer::singleShot(300, chat, [stoppedId] {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (ChatTranscriptView *view : top->findChildren<ChatTranscriptView *>())
                view->transcript()->toggleToolGroup(stoppedId);
    });
}

// The constructor runs during static initialisation, so the scenes are registered without a call
// from here. Scenes that go through frontPdfDocument need withDocuments, or they find no tab. The
// grab delays are far longer than the 300 ms timers, so unfolding is done before the picture.
const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("chat-document"), .withDocuments = true, .apply = showDocumentChat, .grabDelayMs = 6000},
    {.name = QStringLiteral("chat-library"), .withDocuments = false, .apply = showLibraryChat, .grabDelayMs = 6000},
    {.name = QStringLiteral("chat-answer-activity"), .withDocuments = true, .apply = showAnswerActivity, .grabDelayMs = 7000},
    {.name = QStringLiteral("chat-stopped-and-approval"), .withDocuments = true, .apply = showStoppedAndApproval,
     .grabDelayMs = 7000},
}};

} // namespace chat_scenes
} // namespace vesk

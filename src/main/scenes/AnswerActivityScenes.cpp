// Screenshot scenes of what answers show besides their text: thinking
// unfolded, a finished tool group with its list open and a running one, a
// deck from the quiz tool, the action row, and the confirmation bar of a
// command, in a document's chat.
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
namespace answer_activity_scenes {

using agent::ToolUseRecord;
using agent::ToolUseStatus;
using agent::Turn;

// Fields that are not set here, such as the result and the error flag, keep their defaults. The
// input is taken by value and moved, so a braced list at the call site becomes the record's own
// map without a second copy.
ToolUseRecord call(const QString &id, const QString &name, ToolUseStatus status, ai::ToolInput input)
{
    ToolUseRecord r;
    r.id = id;
    r.name = name;
    r.status = status;
    r.input = std::move(input);
    return r;
}

// Decodes as UTF-8, so a literal with characters outside ASCII keeps them.
ai::JSONValue text(const char *s) { return ai::JSONValue::string(QString::fromUtf8(s)); }

// Builds the whole chat in display order: question, finished answer, second question, running
// answer. The order is part of the contract, since showAnswerActivity takes the finished answer by
// its index, 1.
QList<Turn> conversation()
{
    Turn ask = Turn::make(Turn::Role::user, QStringLiteral("Make cards on how attention scales, and check the build."));
    Turn answer = Turn::make(Turn::Role::assistant,
                             QStringLiteral("The deck above covers the cost of **self-attention**; the build passes."));
    answer.thinking = QStringLiteral("Section 4 compares layers by cost and path length. Then run the build.");
    // The raw strings use the delimiter j because the card text itself contains a bracket followed
    // by a quote, as in the cost formula, which would end a plain raw string early. Each parse
    // result is dereferenced directly, so an edited card must stay valid JSON.
    ai::JSONValue::Array cards;
    for (const char *json :
         {R"j({"type":"flashcard","data":{"front":"What is the cost of one self-attention layer?","back":"O(n² · d)"}})j",
          R"j({"type":"choice","data":{"question":"Which layer has the shortest maximum path length?","choices":["Recurrent","Convolutional","Self-attention"],"correctIndex":2}})j",
          R"j({"type":"cloze","data":{"text":"Restricted attention costs {{c1::O(r · n · d)}} per layer."}})j"})
        cards.push_back(*ai::JSONValue::fromJsonText(json));
    answer.toolUses = {
        call(QStringLiteral("s1"), QStringLiteral("search_document"), ToolUseStatus::completed, {{"query", text("complexity per layer")}}),
        call(QStringLiteral("s2"), QStringLiteral("search_document"), ToolUseStatus::completed, {{"query", text("restricted self-attention")}}),
        call(QStringLiteral("r1"), QStringLiteral("read"), ToolUseStatus::completed, {{"path", text("/home/ada/notes/papers/attention.md")}}),
        call(QStringLiteral("b1"), QStringLiteral("bash"), ToolUseStatus::completed, {{"command", text("make -j 4 test")}}),
        call(QStringLiteral("q1"), QStringLiteral("quiz_cards"), ToolUseStatus::completed,
             {{"title", text("Scaling of attention")}, {"cards", ai::JSONValue::array(cards)}}),
    };
    Turn again = Turn::make(Turn::Role::user, QStringLiteral("Now clean the build folder."));
    Turn running = Turn::make(Turn::Role::assistant, QString());
    // Marked as streaming and left without text, so this turn stands for an answer still at work,
    // with its thinking and tool calls as its content.
    running.isStreaming = true;
    running.thinking = QStringLiteral("Remove the build folder, then confirm.");
    // One call in each state: completed, executing and pending. The pending one must keep the id
    // b3 and the command that showAnswerActivity passes to the confirmation, so that both speak of
    // the same call.
    running.toolUses = {
        call(QStringLiteral("v1"), QStringLiteral("vesk"), ToolUseStatus::completed, {{"command", text("items list --recent")}}),
        call(QStringLiteral("b2"), QStringLiteral("search_files"), ToolUseStatus::executing, {{"query", text("build")}}),
        call(QStringLiteral("b3"), QStringLiteral("bash"), ToolUseStatus::pending, {{"command", text("rm -rf build && mkdir build")}}),
    };
    return {ask, answer, again, running};
}

// Fills the chat of the first open PDF tab and then stops. Other kinds of tab are skipped, and if
// that first PDF tab has no chat the scene ends without trying the next one.
void showAnswerActivity(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    for (DocumentTab *tab : state->openTabs()) {
        if (tab->content() != TabContentKind::pdf)
            continue;
        state->setActiveTabID(tab->id());
        DocumentViewModel *model = tab->viewModel();
        ChatViewModel *chat = model->chat();
        if (!chat)
            return;
        // Kept in a local because the id read further down has to come from the same list that the
        // chat was given.
        const QList<Turn> turns = conversation();
        chat->setTurns(turns);
        model->state()->setRightPanelMode(RightPanelMode::aiChat);
        // The bash call waits for the user; the task lives as long as the scene.
        static std::optional<QCoro::Task<bool>> asking;
        // The first call returns a function for the restricted level, and calling that with the
        // tool call gives the task. The task is held in a static because a local one would go out
        // of scope when this function returns; emplace replaces the task of an earlier run.
        asking.emplace(chat->makeToolConfirmation(AgentPermissionLevel::restricted)(
            ai::ToolCall{QStringLiteral("b3"), QStringLiteral("bash"), {{"command", text("rm -rf build && mkdir build")}}},
            agent::ToolCategory::dangerous));
        const QString answerId = agent::uuidText(turns[1].id);
        // The toggles wait 300 ms, so they run from the event loop after this function has
        // returned. They flip the state and do not set it, so running them twice on one transcript
        // would fold everything again. With the chat as context, the timer does not fire once the
        // chat is gone.
        QTimer::singleShot(300, chat, [answerId] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                for (ChatTranscriptView *view : top->findChildren<ChatTranscriptView *>()) {
                    view->transcript()->toggleThinking(answerId);
                    view->transcript()->toggleToolGroup(answerId);
                }
            }
        });
        return;
    }
}

const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("chat-answer-activity"), .withDocuments = true, .apply = showAnswerActivity, .grabDelayMs = 7000},
}};

} // namespace answer_activity_scenes
} // namespace vesk

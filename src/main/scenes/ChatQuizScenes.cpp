// Screenshot scenes of quiz cards inside a document's chat answers: each
// card type as an inline card, partly answered the way a reader would have,
// a deck from the quiz tool with a card saved, and that deck in its
// full-screen sheet.
#include "../ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "chat/ChatViewModel.h"
#include "chat/views/ChatTranscriptView.h"
#include "ui/ViewEnumerations.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"

#include <QApplication>
#include <QTimer>

namespace vesk {
namespace quiz_review_scenes {
QString diagramPath(); // the labelled cell diagram of the review scenes
} // namespace quiz_review_scenes

namespace chat_quiz_scenes {

using agent::ToolUseRecord;
using agent::ToolUseStatus;
using agent::Turn;

// Activates the first open PDF tab, opens its chat panel and returns the chat, or null when there
// is no such tab or it has no chat. Both kinds of scene below start here and stop quietly on null.
ChatViewModel *frontDocumentChat(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    for (DocumentTab *tab : state->openTabs()) {
        if (tab->content() != TabContentKind::pdf)
            continue;
        state->setActiveTabID(tab->id());
        tab->viewModel()->state()->setRightPanelMode(RightPanelMode::aiChat);
        return tab->viewModel()->chat();
    }
    return nullptr;
}

// Runs `script` in every transcript page once the answer has been drawn.
void answerInPage(QObject *context, const QString &script)
{
    // The script is captured by value because it runs two seconds later, when the caller's string
    // may be gone. If the context object is destroyed before then, nothing runs.
    QTimer::singleShot(2000, context, [script] {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (ChatTranscriptView *view : top->findChildren<ChatTranscriptView *>())
                view->page()->runJavaScript(script);
    });
}

// One inline card: the scene's name, the quiz markup placed in the answer, and the clicks that
// answer it. An empty script leaves the card untouched, as for the flashcard. The name points to a
// string literal, so copies of the struct may share it freely.
struct CardScene
{
    const char *name;
    QString markup;
    QString answer; // script run in the page
};

// The markup may hold the placeholder %1 for an image path, which cardScene fills in later. Keep
// that sequence out of other cards, because its presence is what triggers the replacement.
QList<CardScene> cardScenes()
{
    // The scripts find parts by CSS class and count from zero, so index 1 is the second option or
    // mask. In the matching card the right side is found by its text and not by position, so the
    // pair is hit in whatever order that column is drawn.
    return {
        {"chat-quiz-choice",
         QStringLiteral("<quiz type=\"choice\"><question>Which layer has the shortest maximum path length?</question>"
                        "<option>Recurrent</option><option>Convolutional</option><option correct=\"true\">Self-attention</option>"
                        "<explanation>Any two positions are one step apart.</explanation></quiz>"),
         QStringLiteral("document.querySelectorAll('.qz-option')[1].click(); document.querySelector('.qz-submit').click();")},
        {"chat-quiz-cloze",
         QStringLiteral("<quiz type=\"cloze\"><text>Self-attention costs {{c1::$O(n^2 \\cdot d)$}} per layer, "
                        "a recurrent layer {{c2::$O(n \\cdot d^2)$}}.</text><hint>Count the pairs of positions</hint></quiz>"),
         QStringLiteral("document.querySelector('.qz-gap').click();")},
        {"chat-quiz-matching",
         QStringLiteral("<quiz type=\"matching\"><pair><left>Encoder</left><right>Reads the source</right></pair>"
                        "<pair><left>Decoder</left><right>Writes the target</right></pair>"
                        "<pair><left>Attention</left><right>Weighs positions</right></pair></quiz>"),
         QStringLiteral("document.querySelector('.qz-match-item[data-side=left]').click();"
                        "[...document.querySelectorAll('.qz-match-item[data-side=right]')]"
                        ".find(b => b.innerText.trim() === 'Reads the source').click();")},
        {"chat-quiz-flashcard",
         QStringLiteral("<quiz type=\"flashcard\"><front>What does **multi-head** attention add?</front>"
                        "<back>Several attention functions in parallel, each over its own projection: "
                        "$\\text{head}_i = \\text{Attention}(QW_i^Q, KW_i^K, VW_i^V)$.</back></quiz>"),
         QString()},
        {"chat-quiz-ordering",
         QStringLiteral("<quiz type=\"ordering\"><prompt>Order the steps of scaled dot-product attention</prompt>"
                        "<item>Multiply queries by keys</item><item>Scale by the root of the dimension</item>"
                        "<item>Apply softmax</item><item>Weigh the values</item></quiz>"),
         QStringLiteral("document.querySelector('.qz-check').click();")},
        {"chat-quiz-occlusion",
         QStringLiteral("<quiz type=\"occlusion\"><image>%1</image>"
                        "<mask x=\"0.39\" y=\"0.33\" w=\"0.24\" h=\"0.34\" label=\"nucleus\"/>"
                        "<mask x=\"0.15\" y=\"0.28\" w=\"0.2\" h=\"0.18\" label=\"mitochondrion\"/></quiz>"),
         QStringLiteral("document.querySelectorAll('.qz-mask')[1].click();")},
    };
}

// Wraps a card as a scene. The lambda copies the card, since the list from cardScenes() is a
// temporary that is gone long before the scene runs.
ScreenshotScene cardScene(const CardScene &c)
{
    return {.name = QString::fromLatin1(c.name), .withDocuments = true, .apply = [c](AppDelegate &delegate) {
        ChatViewModel *chat = frontDocumentChat(delegate);
        if (!chat)
            return;
        Turn ask = Turn::make(Turn::Role::user, QStringLiteral("Quiz me on this section."));
        // The diagram is drawn when the scene runs, not when it is listed.
        QString markup = c.markup;
        // Only the occlusion card has the placeholder. The check avoids calling arg() on text
        // without one, where Qt would print a warning. The local copy is needed because the
        // captured card is const inside the lambda.
        if (markup.contains(QStringLiteral("%1")))
            markup = markup.arg(quiz_review_scenes::diagramPath());
        // The markup is joined to ordinary answer text after a blank line, so it travels as part
        // of the message, whereas the deck in showDeck comes as a tool call.
        Turn answer = Turn::make(Turn::Role::assistant, QStringLiteral("Here is one to check yourself:\n\n") + markup);
        chat->setTurns({ask, answer});
        // Set up after the turns, and the two seconds of waiting in answerInPage give the page
        // time to draw the card.
        if (!c.answer.isEmpty())
            answerInPage(chat, c.answer);
    }, .grabDelayMs = 6000};
}

ai::JSONValue text(const QString &s) { return ai::JSONValue::string(s); }

// Shows a finished quiz_cards call whose input holds the deck. The expanded form runs the same
// steps and adds one click that opens the sheet.
void showDeck(AppDelegate &delegate, bool expanded)
{
    ChatViewModel *chat = frontDocumentChat(delegate);
    if (!chat)
        return;
    // In these raw strings a double backslash reaches the JSON parser as it stands and is reduced
    // to one there, so the formula arrives with a single backslash before cdot. A single one here
    // would be an invalid JSON escape, and the parse result is dereferenced without a check.
    ai::JSONValue::Array cards;
    for (const char *json :
         {R"j({"type":"flashcard","data":{"front":"What is the cost of one self-attention layer?","back":"$O(n^2 \\cdot d)$"}})j",
          R"j({"type":"choice","data":{"question":"Which layer has the shortest maximum path length?","choices":["Recurrent","Convolutional","Self-attention"],"correctIndex":2}})j",
          R"j({"type":"cloze","data":{"text":"Restricted attention costs {{c1::O(r · n · d)}} per layer."}})j",
          R"j({"type":"ordering","data":{"prompt":"Oldest first","items":["RNN","LSTM","Transformer"]}})j"})
        cards.push_back(*ai::JSONValue::fromJsonText(json));
    ToolUseRecord call;
    call.id = QStringLiteral("deck-1");
    call.name = QStringLiteral("quiz_cards");
    call.status = ToolUseStatus::completed;
    // The cards travel inside the call's input next to the title; the turn's text merely refers to
    // the deck.
    call.input = {{"title", text(QStringLiteral("Scaling of attention"))}, {"cards", ai::JSONValue::array(cards)}};
    Turn ask = Turn::make(Turn::Role::user, QStringLiteral("Make cards on how attention scales."));
    Turn answer = Turn::make(Turn::Role::assistant, QStringLiteral("The deck covers the cost of **self-attention**."));
    answer.toolUses = {call};
    // The clicks follow on a timeline: about 2000 ms after this the script saves the first card,
    // and 400 ms later it moves to the next and, when expanded, opens the sheet. All of it fits
    // within the 6000 ms grab delay; a longer pause must stay below that.
    chat->setTurns({ask, answer});
    // The first card saved, the second shown; the sheet open when asked.
    answerInPage(chat, QStringLiteral("document.querySelector('.deck-save').click();"
                                      "setTimeout(() => { document.querySelector('.deck-step.next').click();")
                           + (expanded ? QStringLiteral("document.querySelector('.deck-expand').click();") : QString())
                           + QStringLiteral("}, 400);"));
}

// Collects one scene for each inline card, in the order of cardScenes(), followed by the two deck
// scenes. It just assembles strings and functions; nothing touches the chat until a scene is
// applied.
std::vector<ScreenshotScene> scenes()
{
    std::vector<ScreenshotScene> out;
    for (const CardScene &c : cardScenes())
        out.push_back(cardScene(c));
    out.push_back({.name = QStringLiteral("chat-quiz-deck"), .withDocuments = true,
                   .apply = [](AppDelegate &d) { showDeck(d, false); }, .grabDelayMs = 6000});
    out.push_back({.name = QStringLiteral("chat-quiz-deck-sheet"), .withDocuments = true,
                   .apply = [](AppDelegate &d) { showDeck(d, true); }, .grabDelayMs = 6000});
    return out;
}

// Initialised with the other namespace-scope objects, normally before main runs and so before
// there is an application object. Code reached from scenes() must therefore not paint or create
// widgets; such work belongs inside apply.
const ScreenshotSceneRegistration registration{scenes()};

} // namespace chat_quiz_scenes
} // namespace vesk

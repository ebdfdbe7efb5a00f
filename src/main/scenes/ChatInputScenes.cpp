// Screenshot scenes of the chat's input bar and history: the card with
// pending attachments, the open model menu, a sent message's fanned
// attachments, the error banner, failed answers kept in the transcript,
// the chip on a local model, the confirmation bar with a tool's arguments,
// and the drawer with rows and empty.
#include "../ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "chat/ChatViewModel.h"
#include "chat/views/AIChatView.h"
#include "chat/views/ChatInputBar.h"
#include "chat/views/ChatModelMenuButton.h"
#include "library/support/Preferences.h"
#include "VeskAI/ConfiguredProviderStore.h"
#include "VeskAI/LocalProviderStore.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <optional>

namespace vesk {
namespace chat_input_scenes {

using agent::Turn;
using agent::TurnAttachment;

// Returns the bytes of a PNG, 480 by 320, with a diagonal gradient and a white ring in the middle.
// The two colours tell one sample from another.
QByteArray sampleImage(QColor from, QColor to)
{
    // The new image holds undefined pixels until the gradient fills the whole rectangle.
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 480, 320);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    p.fillRect(image.rect(), gradient);
    p.setPen(QPen(Qt::white, 6));
    // The centre is half the image size, (240, 160), and the radii are 90, so the ring spans 150
    // to 330 across and 70 to 250 down and stays clear of the edges.
    p.drawEllipse(QPoint(240, 160), 90, 90);
    // Painting is ended before the image is read for saving, so no painter is still active on it.
    p.end();
    QByteArray png;
    // The buffer writes directly into png, which must therefore outlive it; the format is named
    // because a buffer has no file suffix to derive it from.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Returns a text quote, a captured figure and a pasted image, in that order. Each call creates new
// ids, so two calls give attachments that look alike but are distinct. Callers may pick by
// position: showSentStack takes index 1, the figure.
QList<TurnAttachment> sampleAttachments()
{
    TurnAttachment quote;
    quote.id = QUuid::createUuid();
    quote.type = TurnAttachment::AttachmentType::textSelection;
    quote.label = QStringLiteral("Selection from page 5");
    quote.textContent = QStringLiteral("Self-attention relates positions of a single sequence to compute a representation.");
    // Page indexes count from zero while labels count from one: index 4 goes with "page 5" in the
    // label above.
    quote.pageIndex = 4;
    TurnAttachment figure;
    figure.id = QUuid::createUuid();
    figure.type = TurnAttachment::AttachmentType::imageCapture;
    figure.label = QStringLiteral("Figure 1");
    figure.imageData = sampleImage(QColor(40, 110, 220), QColor(140, 60, 200));
    figure.pageIndex = 2;
    // Has the same type as the figure but gets no page index, since a pasted image comes from no
    // page.
    TurnAttachment pasted;
    pasted.id = QUuid::createUuid();
    pasted.type = TurnAttachment::AttachmentType::imageCapture;
    pasted.label = QStringLiteral("Pasted image");
    pasted.imageData = sampleImage(QColor(240, 150, 40), QColor(220, 60, 80));
    return {quote, figure, pasted};
}

// Brings the first open PDF tab to the front, switches its right panel to the chat and returns
// that chat. The result is null when no PDF tab is open, and the tab's own chat may be null too,
// so callers check before they use it.
ChatViewModel *documentChat(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    for (DocumentTab *tab : state->openTabs()) {
        if (tab->content() != TabContentKind::pdf)
            continue;
        state->setActiveTabID(tab->id());
        DocumentViewModel *model = tab->viewModel();
        model->state()->setRightPanelMode(RightPanelMode::aiChat);
        return model->chat();
    }
    return nullptr;
}

// Leaves the turns alone and fills just the input bar: the attachments and the text are pending,
// not sent.
void showAttachments(AppDelegate &delegate)
{
    if (ChatViewModel *chat = documentChat(delegate)) {
        chat->setPendingAttachments(sampleAttachments());
        chat->setInputText(QStringLiteral("Compare the figure with the quoted passage"));
    }
}

void showSentStack(AppDelegate &delegate)
{
    if (ChatViewModel *chat = documentChat(delegate)) {
        Turn question = Turn::make(Turn::Role::user, QStringLiteral("What do these show?"));
        // Three attachments on the first question give the stack, while the last question carries
        // one alone. The samples are fetched again for that one, so its figure has an id of its
        // own.
        question.attachments = sampleAttachments();
        Turn single = Turn::make(Turn::Role::user, QStringLiteral("And this one alone?"));
        single.attachments = {sampleAttachments().at(1)};
        Turn answer = Turn::make(Turn::Role::assistant,
                                 QStringLiteral("The passage defines **self-attention**; the figure draws it."));
        // The order here differs from the order of construction: the answer stands between the two
        // questions.
        chat->setTurns({question, answer, single});
    }
}

void showErrorBanner(AppDelegate &delegate)
{
    if (ChatViewModel *chat = documentChat(delegate)) {
        // A single question without an answer; the error goes to the chat as a whole and not into
        // a turn, unlike in showFailedTurns.
        chat->setTurns({Turn::make(Turn::Role::user, QStringLiteral("Summarise the paper"))});
        chat->setErrorMessage(QStringLiteral(
            "The provider refused the request: the API key is not valid for this model. Check the key in the AI "
            "settings, or pick another model from the menu below, then send the message again."));
    }
}

// Opens the chat at once but builds the menu later, because its place depends on where the model
// button ends up once the panel is laid out. The chat itself is not needed, so the returned
// pointer is dropped.
void showModelMenu(AppDelegate &delegate)
{
    (void)documentChat(delegate);
    // Three seconds leave time for the layout, and the scene's grab delay of 7000 ms is longer to
    // match. The delegate is also the timer's context, so the reference captured here is not used
    // after the delegate is gone.
    QTimer::singleShot(3000, &delegate, [&delegate] {
        if (!delegate.mainWindow())
            return;
        MainWindow *window = delegate.mainWindow();
        for (AIChatView *panel : window->findChildren<AIChatView *>()) {
            // The window can hold several chat panels; hidden ones are passed over and the first
            // visible one gets the menu.
            if (!panel->isVisible())
                continue;
            ChatModelMenuButton *button = panel->inputBar()->modelMenuButton();
            QMenu *menu = button->rebuildMenu();
            // Found by the visible text of its action, so the label here must match the menu's
            // wording. If there is no match, sub stays null and counts as zero width below.
            QMenu *sub = nullptr;
            for (QAction *action : menu->actions())
                if (action->text() == QStringLiteral("Permission"))
                    sub = action->menu();
            // Room for the menu and its submenu side by side, plus 12 pixels. With widths of 220
            // and 180 this is 412.
            const int room = menu->sizeHint().width() + (sub ? sub->sizeHint().width() : 0) + 12;
            QPoint at = button->mapTo(window, QPoint(0, 0));
            // Shifts the menu left when it would run past the right edge: with a window 1280 wide
            // and room for 412, x is at most 868. A button further left keeps its own x.
            at.setX(std::min(at.x(), window->width() - room));
            // Puts the menu above the button with a gap of 4 pixels. A button at y = 700 and a
            // menu 300 high give 396.
            at.setY(at.y() - menu->sizeHint().height() - 4);
            embedScreenshotMenu(window, menu, at, QStringLiteral("Permission"));
            return;
        }
    });
}

// Shows the history drawer with six made-up conversations or with none. The session service is
// detached first, then the list is set, and the drawer is opened last, so it opens on these rows.
void showHistory(AppDelegate &delegate, bool withRows)
{
    ChatViewModel *chat = documentChat(delegate);
    if (!chat)
        return;
    chat->setSessionService(std::nullopt); // the rows below, not the catalogue's
    std::vector<ConversationMeta> rows;
    if (withRows) {
        // Read once, so that the ages of all rows are counted from the same moment.
        const QDateTime now = QDateTime::currentDateTime();
        const struct
        {
            const char *title;
            // Ages are in minutes and written as products: 60 * 5 is five hours, 60 * 24 * 9 is
            // nine days. The rows run from newest to oldest and include one with an empty title
            // and no messages.
            qint64 minutesAgo, count;
        } fixture[] = {{"Attention and sequence length", 5, 12},
                       {"", 40, 0},
                       {"Notes on the transformer's decoder", 60 * 5, 4},
                       {"Comparing BLEU scores across papers", 60 * 30, 28},
                       {"Reading list for next week", 60 * 24 * 9, 1},
                       {"Why layer normalisation helps", 60 * 24 * 70, 7}};
        for (const auto &f : fixture) {
            ConversationMeta meta;
            meta.id = QUuid::createUuid();
            meta.title = QString::fromUtf8(f.title);
            // Minutes become seconds, negated to go back in time: the row of 5 minutes is set 300
            // seconds before now.
            meta.lastMessageAt = now.addSecs(-f.minutesAgo * 60);
            meta.messageCount = f.count;
            rows.push_back(meta);
        }
        // Makes the newest row the current conversation. It sits inside the branch because front()
        // needs at least one row; the empty drawer leaves the session id as it was.
        chat->setSessionId(rows.front().id);
    }
    // Also called with an empty list, which is what the empty drawer shows.
    chat->setSessionList(rows);
    chat->setShowHistory(true);
}

// Two answers that failed, kept and marked: one refused before any text,
// one cut off mid-sentence; the banner holds the provider's own message.
void showFailedTurns(AppDelegate &delegate)
{
    ChatViewModel *chat = documentChat(delegate);
    if (!chat)
        return;
    Turn ask = Turn::make(Turn::Role::user, QStringLiteral("Summarise the paper"));
    // The two failures differ in their text: this turn has none and carries just its error, while
    // the one below keeps the half sentence it had reached along with its error.
    Turn refused = Turn::make(Turn::Role::assistant, QString());
    refused.error = QStringLiteral("API error 529: Overloaded");
    Turn again = Turn::make(Turn::Role::user, QStringLiteral("And the method section?"));
    Turn cut = Turn::make(Turn::Role::assistant,
                          QStringLiteral("The model keeps the **encoder–decoder** shape but replaces recurrence with"));
    cut.error = QStringLiteral("The answer was cut off: the stream ended before the provider finished it.");
    chat->setTurns({ask, refused, again, cut});
    // Separate from the errors stored in the turns: this text belongs to the chat, so its wording
    // can differ from theirs.
    chat->setErrorMessage(QStringLiteral(
        "API error 429: Number of request tokens has exceeded your per-minute rate limit. Try again in 40 seconds."));
}

// The chip of a chat whose settings name a model on a local server.
void showLocalModelChip(AppDelegate &delegate)
{
    // The provider is set up and the configured providers are refreshed before the preferences
    // name it, so the choice refers to a provider that is already listed. No request to the local
    // address is made in this function.
    ai::LocalProviderStore &local = delegate.localProviderStore();
    (void)local.setConfig(QStringLiteral("ollama"), QStringLiteral("http://127.0.0.1:11434/v1"),
                          {QStringLiteral("llama3.2:3b"), QStringLiteral("qwen2.5:7b")}, false);
    delegate.configuredProviderStore().refresh();
    ChatViewModel *chat = documentChat(delegate);
    // As the AI settings write it, with the panel already open.
    Preferences::shared().setValue(prefkeys::aiProvider, QStringLiteral("ollama"));
    // Has to be one of the model names given to setConfig above.
    Preferences::shared().setValue(prefkeys::aiModel, QStringLiteral("llama3.2:3b"));
    if (chat) {
        Turn ask = Turn::make(Turn::Role::user, QStringLiteral("Which dataset do they train on?"));
        Turn answer = Turn::make(Turn::Role::assistant,
                                 QStringLiteral("WMT 2014 English–German, about 4.5 million sentence pairs."));
        chat->setTurns({ask, answer});
    }
}

// A memory write waiting for the user: the bar names what it would write.
void showConfirmationArguments(AppDelegate &delegate)
{
    // Shows two stages of asking in one transcript: an earlier command that was refused, and a
    // pending write that the confirmation bar is asking about.
    ChatViewModel *chat = documentChat(delegate);
    if (!chat)
        return;
    Turn ask = Turn::make(Turn::Role::user, QStringLiteral("Remember that I review papers on Fridays."));
    Turn running = Turn::make(Turn::Role::assistant, QString());
    running.isStreaming = true;
    agent::ToolUseRecord record;
    record.id = QStringLiteral("m1");
    record.name = QStringLiteral("update_user_profile");
    record.status = agent::ToolUseStatus::pending;
    record.input = {{QStringLiteral("section"), ai::JSONValue::string(QStringLiteral("Learning Style"))},
                    {QStringLiteral("entry"), ai::JSONValue::string(QStringLiteral("Reviews papers on Fridays"))}};
    // Copies the record into the turn. The same record supplies the id, name and input of the tool
    // call at the end, so the transcript and the bar cannot drift apart.
    running.toolUses = {record};
    Turn denied = Turn::make(Turn::Role::assistant, QStringLiteral("I left your build folder as it is."));
    agent::ToolUseRecord refused;
    refused.id = QStringLiteral("b1");
    refused.name = QStringLiteral("bash");
    // A refused call is stored as denied, with the error flag set and the refusal as its result.
    refused.status = agent::ToolUseStatus::denied;
    refused.isError = true;
    refused.result = QStringLiteral("User denied tool execution.");
    refused.input = {{QStringLiteral("command"), ai::JSONValue::string(QStringLiteral("rm -rf build"))}};
    denied.toolUses = {refused};
    Turn cleanAsk = Turn::make(Turn::Role::user, QStringLiteral("Clean the build folder."));
    // The refused exchange comes first although it is built last; the running turn has to close
    // the list, as it is the one still waiting.
    chat->setTurns({cleanAsk, denied, ask, running});
    static std::optional<QCoro::Task<bool>> asking;
    // The turns are set before the question is asked, so the pending call is already in the
    // transcript. The static keeps the task after the function returns, and a later run replaces
    // it.
    asking.emplace(chat->makeToolConfirmation(AgentPermissionLevel::restricted)(
        ai::ToolCall{record.id, record.name, record.input}, agent::ToolCategory::write));
}

// Scenes that fill the chat at once use a delay of 6000 ms; the model menu gets 7000 because it is
// not built until three seconds in.
const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("chat-failed-turn"), .withDocuments = true, .apply = showFailedTurns, .grabDelayMs = 6000},
    {.name = QStringLiteral("chat-confirm-arguments"), .withDocuments = true, .apply = showConfirmationArguments,
     .grabDelayMs = 6000},
    {.name = QStringLiteral("chat-input-attachments"), .withDocuments = true, .apply = showAttachments,
     .grabDelayMs = 6000},
    {.name = QStringLiteral("chat-sent-stack"), .withDocuments = true, .apply = showSentStack, .grabDelayMs = 6000},
    {.name = QStringLiteral("chat-error-banner"), .withDocuments = true, .apply = showErrorBanner,
     .grabDelayMs = 6000},
    {.name = QStringLiteral("chat-model-menu"), .withDocuments = true, .apply = showModelMenu,
     .grabDelayMs = 7000},
    {.name = QStringLiteral("chat-history"), .withDocuments = true,
     .apply = [](AppDelegate &delegate) { showHistory(delegate, true); }, .grabDelayMs = 6000},
    {.name = QStringLiteral("chat-history-empty"), .withDocuments = true,
     .apply = [](AppDelegate &delegate) { showHistory(delegate, false); }, .grabDelayMs = 6000},
    // Last: the settings it writes stay for the rest of the run.
    {.name = QStringLiteral("chat-model-local"), .withDocuments = true, .apply = showLocalModelChip,
     .grabDelayMs = 6000},
}};

} // namespace chat_input_scenes
} // namespace vesk

/*
 * Passes a library reference from the chat to the composer as a chip, and handles the composer's
 * focus, popup and wiring. The chat's signal and the panel's appearance both lead to the same
 * insertion step, which empties the chat's slot before it touches the text view. The last seen id,
 * shared by the signal handler and that step, tells a new reference from a repeated notification.
 * Chat and view are held weakly and checked at use.
 */
#include "chat/views/ChatComposerController.h"

#include "chat/ChatViewModel.h"
#include "VeskAgent/skills/SkillManager.h"

#include <QTimer>

namespace vesk {

ChatComposerController::ChatComposerController(ChatViewModel *chat, QObject *parent)
    : QObject(parent)
    , m_chat(chat)
{
    if (!chat)
        return;
    // A reference already set is only noted here, so a repeated signal for it inserts nothing;
    // panelAppeared() takes it.
    if (chat->pendingLibraryRef())
        m_lastRefId = chat->pendingLibraryRef()->id;
    connect(chat, &ChatViewModel::pendingLibraryRefChanged, this, &ChatComposerController::pendingLibraryRefChanged);
}

void ChatComposerController::pendingLibraryRefChanged()
{
    if (!m_chat)
        return;
    const std::optional<LibraryItem> &pending = m_chat->pendingLibraryRef();
    const std::optional<QUuid> id = pending ? std::optional<QUuid>(pending->id) : std::nullopt;
    if (id == m_lastRefId)
        return;
    m_lastRefId = id;
    if (id)
        insertPendingLibraryRef();
}

void ChatComposerController::panelAppeared()
{
    if (m_chat && m_chat->pendingLibraryRef())
        insertPendingLibraryRef();
    QTimer::singleShot(100, this, &ChatComposerController::focusInput);
}

void ChatComposerController::focusInput()
{
    ChatInputTextView *view = m_focusRef->textView.data();
    if (!view || !view->window() || view->window() == view)
        return;
    view->setFocus(Qt::OtherFocusReason);
}

void ChatComposerController::insertPendingLibraryRef()
{
    if (!m_chat || !m_chat->pendingLibraryRef())
        return;
    // Copied first, because clearing the slot may signal back into pendingLibraryRefChanged(), and
    // the item is still needed below. Resetting the id afterwards lets the same item be handed
    // over again.
    const LibraryItem item = *m_chat->pendingLibraryRef();
    m_chat->setPendingLibraryRef(std::nullopt);
    m_lastRefId.reset();

    const ChatCompletionItem reference = ChatCompletionItem::libraryItem(item);
    ChatInputTextView *view = m_focusRef->textView.data();
    if (!view)
        return;
    const QList<ChatCompletionItem> present = view->tokenItems();
    const bool already = std::any_of(present.cbegin(), present.cend(),
                                      [&](const ChatCompletionItem &token) { return token.id == reference.id; });
    if (already)
        return;
    // Without a selection, selectionStart() is the caret position.
    view->insertToken(reference, view->textCursor().selectionStart(), 0);
}

void ChatComposerController::setTabActive(bool active)
{
    if (active)
        return;
    if (ChatInputTextView *view = m_focusRef->textView.data(); view && view->completionPanel())
        view->dismissCompletion();
}

void ChatComposerController::bindComposer(ChatInputTextView *composer, ChatViewModel *chat)
{
    if (!composer || !chat)
        return;
    // The composer's callbacks may outlive the chat, hence the weak pointer; the lambdas in the
    // connections below can hold raw ones, as Qt drops a connection when either end dies. Current
    // values are pushed by hand, since the signals report only later changes.
    QPointer<ChatViewModel> weakChat(chat);
    composer->setResetToken(chat->inputResetToken());
    composer->setBoundText(chat->inputText());
    // Read at each "/": a skill enabled in the settings is offered at once.
    composer->setSlashItemsSource(
        [] { return ChatCompletionItem::skillItems(agent::SkillManager::shared().installedSkills()); });
    composer->setOnSend([weakChat] {
        if (weakChat)
            weakChat->send();
    });
    composer->setOnPasteImage([weakChat](const QByteArray &png) {
        if (weakChat)
            weakChat->addPastedImage(png);
    });
    composer->setOnActiveTokensChanged([weakChat](const QList<ChatCompletionItem> &tokens) {
        if (weakChat)
            weakChat->setActiveTokens(tokens);
    });
    QObject::connect(composer, &ChatInputTextView::boundTextEdited, chat, &ChatViewModel::setInputText);
    QObject::connect(chat, &ChatViewModel::inputTextChanged, composer,
                     [composer, chat] { composer->setBoundText(chat->inputText()); });
    QObject::connect(chat, &ChatViewModel::inputResetTokenChanged, composer,
                     [composer, chat] { composer->setResetToken(chat->inputResetToken()); });
}

} // namespace vesk

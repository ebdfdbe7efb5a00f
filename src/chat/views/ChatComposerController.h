#pragma once

// What the chat panel does with its composer, kept apart from the panel:
// the weak handle to the composer's text view (FocusRef), focusing it, a
// library item handed over for reference (ChatViewModel.pendingLibraryRef)
// turned into a chip at the caret, and closing the popup when the tab turns
// inactive. bindComposer() wires a composer to a chat as the input bar
// does: text, reset token, chips, pasted images, Return and the skills.
//
// A pending reference is taken when its item changes to a present one and
// also when the panel appears with one already set (the library's "Add to
// Chat" sets it while no panel shows that chat). It is cleared at once,
// and dropped when there is no composer or the composer already holds a
// chip with the same id.
//
// Main thread only.

#include "chat/views/ChatInputTextView.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

namespace vesk {

class ChatViewModel;

class ChatComposerController final : public QObject
{
    Q_OBJECT
public:
    // Reacts to the chat's pending reference from now on.
    explicit ChatComposerController(ChatViewModel *chat, QObject *parent = nullptr);

    // Hand this to the composer (ChatInputTextView::setFocusRef).
    [[nodiscard]] const std::shared_ptr<ChatInputTextView::FocusRef> &focusRef() const { return m_focusRef; }

    // The panel came on screen: takes a reference set before it existed
    // and focuses the composer 0.1 s later.
    void panelAppeared();
    // Makes the composer the focus of its window; nothing without a
    // composer or a window.
    void focusInput();
    // Moves the pending reference into the composer as a chip.
    void insertPendingLibraryRef();
    // The tab holding the panel became active or not; inactive closes the
    // composer's popup.
    void setTabActive(bool active);

    // Connects a composer to a chat: the text both ways, the reset token,
    // the chip list, pasted images, Return to send, and the installed
    // skills as "/" entries.
    static void bindComposer(ChatInputTextView *composer, ChatViewModel *chat);

private:
    void pendingLibraryRefChanged();

    QPointer<ChatViewModel> m_chat;
    std::shared_ptr<ChatInputTextView::FocusRef> m_focusRef = std::make_shared<ChatInputTextView::FocusRef>();
    std::optional<QUuid> m_lastRefId;
};

} // namespace vesk

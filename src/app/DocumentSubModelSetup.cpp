#include "app/DocumentSubModelSetup.h"

#include "chat/ChatViewModel.h"
#include "library/catalog/CatalogDatabase.h"
#include "viewer/DocumentSubModels.h"
#include "viewer/DocumentViewModel.h"


namespace vesk {

namespace {

// Holds a tab's share of its item's notes model for the tab's life.
class NotesShare final : public QObject
{
public:
    NotesShare(std::shared_ptr<NotesViewModel> model, QObject *owner) : QObject(owner), m_model(std::move(model)) {}
    [[nodiscard]] NotesViewModel *model() const { return m_model.get(); }

private:
    std::shared_ptr<NotesViewModel> m_model;
};

} // namespace

void installDocumentSubModels()
{
    DocumentSubModelMakers makers;
    makers.chat = [](DocumentViewModel &parent) { return ChatViewModel::makeForDocument(parent); };
    makers.notes = [](DocumentViewModel &parent) {
        std::optional<NoteService> service;
        if (CatalogDatabase *database = parent.database())
            service.emplace(*database);
        // The library inspector showing the item holds the same model.
        return (new NotesShare(NotesViewModel::shared(service, parent.itemStorageKey()), &parent))->model();
    };
    makers.voice = [](DocumentViewModel &owner) { return new VoiceViewModel(&owner); };
    makers.translation = [](DocumentViewModel &parent) { return new TranslationViewModel(&parent); };
    makers.sendChatMessage = [](DocumentViewModel &parent, const QString &text) { return sendInDocumentChat(parent, text); };
    installDocumentSubModelMakers(std::move(makers));
}

bool sendInDocumentChat(DocumentViewModel &parent, const QString &text)
{
    ChatViewModel *chat = parent.chat();
    if (!chat)
        return false;
    if (chat->isStreaming()) {
        // The answer in progress must end first; the request is not queued.
        logInfo(LogCategory::ui, QStringLiteral("Quiz card regeneration not sent: the chat is answering"));
        return false;
    }
    // The request goes alone: the user's draft, chips, attachments and
    // chosen skill wait in the composer for their own message.
    const QString draft = chat->inputText();
    const QList<ChatCompletionItem> tokens = chat->activeTokens();
    const QList<agent::TurnAttachment> attachments = chat->pendingAttachments();
    const std::optional<agent::Skill> skill = chat->selectedSkill();
    chat->setActiveTokens({});
    chat->setPendingAttachments({});
    chat->setSelectedSkill(std::nullopt);
    chat->setInputText(text);
    chat->send();
    chat->setSelectedSkill(skill);
    chat->setPendingAttachments(attachments);
    chat->setActiveTokens(tokens);
    chat->setInputText(draft);
    return true;
}

} // namespace vesk

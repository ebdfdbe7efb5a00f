#pragma once

// The chat model as far as the shell and the document tabs make it: a
// chat over one document (held weakly, with the item's storage folder) or
// over the whole library (no parent document), its weak back-reference to
// the application state, its item id ("library" for the library-wide
// chat, else the item's UUID text), the conversation service over the
// catalogue, and the library item to mention next.
//
// Stand-in: the chat engine's model replaces this; it keeps these names.
// Main thread.

#include "app/common/AppStateLink.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace vesk {

class CatalogDatabase;
class DocumentViewModel;

// The conversation rows of one catalogue.
struct ConversationService
{
    CatalogDatabase *database = nullptr;
    bool operator==(const ConversationService &) const = default;
};

class ChatViewModel final : public QObject
{
    Q_OBJECT
public:
    // A chat without a parent document: no turns, a fresh session id, no
    // session service and no item id; its conversations live in the data
    // folder's "chats" folder.
    [[nodiscard]] static ChatViewModel *initForLibrary(QObject *parent = nullptr);
    // A document's chat: owned by the document model and holding it
    // weakly; `storageFolder` is the item's storage folder or none.
    [[nodiscard]] static ChatViewModel *init(DocumentViewModel *parent, std::optional<QString> storageFolder);
    // The tab model's chat: the item's storage folder, a conversation
    // service when the model has a database, and the library item's UUID
    // text as item id when the model finds its item.
    [[nodiscard]] static ChatViewModel *makeForDocument(DocumentViewModel &parent);

    [[nodiscard]] DocumentViewModel *parentDocument() const;
    [[nodiscard]] const std::optional<QString> &storageFolder() const { return m_storageFolder; }
    [[nodiscard]] QString sessionId() const { return m_sessionId; }
    [[nodiscard]] QString conversationsFolder() const { return m_conversationsFolder; }

    [[nodiscard]] AppStateLink *appState() const { return m_appState.data(); }
    void setAppState(AppStateLink *state) { m_appState = state; }

    [[nodiscard]] std::optional<QString> itemId() const { return m_itemId; }
    void setItemId(std::optional<QString> id);

    [[nodiscard]] const std::optional<ConversationService> &sessionService() const { return m_sessionService; }
    void setSessionService(std::optional<ConversationService> service) { m_sessionService = service; }

    // The library item (its id) to mention in the next message.
    [[nodiscard]] std::optional<QString> pendingLibraryRef() const { return m_pendingLibraryRef; }
    void setPendingLibraryRef(std::optional<QString> itemId);

signals:
    void itemIdChanged();
    void pendingLibraryRefChanged();

private:
    explicit ChatViewModel(QObject *parent);

    QPointer<QObject> m_parentDocument;
    std::optional<QString> m_storageFolder;
    QString m_sessionId;
    QString m_conversationsFolder;
    QPointer<AppStateLink> m_appState;
    std::optional<QString> m_itemId;
    std::optional<ConversationService> m_sessionService;
    std::optional<QString> m_pendingLibraryRef;
};

} // namespace vesk

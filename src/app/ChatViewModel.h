#pragma once

// The library-wide chat model as far as the application state makes it: a
// chat without a parent document, its weak back-reference to the state,
// its item id ("library" for the library-wide chat), the conversation
// service over the catalogue, and the library item to mention next.
//
// Stand-in: the chat engine's model replaces this; it keeps these names.
// Main thread.

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace vesk {

class AppState;
class CatalogDatabase;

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

    [[nodiscard]] QString sessionId() const { return m_sessionId; }
    [[nodiscard]] QString conversationsFolder() const { return m_conversationsFolder; }

    [[nodiscard]] AppState *appState() const;
    void setAppState(AppState *state);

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

    QString m_sessionId;
    QString m_conversationsFolder;
    QPointer<QObject> m_appState;
    std::optional<QString> m_itemId;
    std::optional<ConversationService> m_sessionService;
    std::optional<QString> m_pendingLibraryRef;
};

} // namespace vesk

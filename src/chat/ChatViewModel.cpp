#include "chat/ChatViewModel.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/model/LibraryItem.h"
#include "viewer/DocumentViewModel.h"

#include <QDir>
#include <QUuid>

namespace vesk {

ChatViewModel::ChatViewModel(QObject *parent)
    : QObject(parent), m_sessionId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      m_conversationsFolder(QDir(CatalogDatabase::dataDirectory()).filePath(QStringLiteral("chats")))
{
}

ChatViewModel *ChatViewModel::initForLibrary(QObject *parent) { return new ChatViewModel(parent); }

ChatViewModel *ChatViewModel::init(DocumentViewModel *parent, std::optional<QString> storageFolder)
{
    auto *chat = new ChatViewModel(parent);
    chat->m_parentDocument = parent;
    chat->m_storageFolder = std::move(storageFolder);
    return chat;
}

ChatViewModel *ChatViewModel::makeForDocument(DocumentViewModel &parent)
{
    ChatViewModel *chat = init(&parent, parent.itemStorageFolder());
    if (CatalogDatabase *database = parent.database())
        chat->setSessionService(ConversationService{database});
    // The item's id, not its storage key: conversations are keyed by item.
    if (const std::optional<LibraryItem> item = parent.libraryItem())
        chat->setItemId(CatalogDatabase::uuidText(item->id));
    return chat;
}

DocumentViewModel *ChatViewModel::parentDocument() const
{
    return static_cast<DocumentViewModel *>(m_parentDocument.data());
}

void ChatViewModel::setItemId(std::optional<QString> id)
{
    if (id == m_itemId)
        return;
    m_itemId = std::move(id);
    emit itemIdChanged();
}

void ChatViewModel::setPendingLibraryRef(std::optional<QString> itemId)
{
    if (itemId == m_pendingLibraryRef)
        return;
    m_pendingLibraryRef = std::move(itemId);
    emit pendingLibraryRefChanged();
}

} // namespace vesk

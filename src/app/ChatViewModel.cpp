/*
 * Creates the chat model through a factory, as its constructor is private, and keeps an item id
 * and a pending reference whose setters signal real changes only.
 */
#include "app/ChatViewModel.h"

#include "app/AppState.h"
#include "library/catalog/CatalogDatabase.h"

#include <QDir>
#include <QUuid>

namespace vesk {

ChatViewModel::ChatViewModel(QObject *parent)
    : QObject(parent), m_sessionId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      m_conversationsFolder(QDir(CatalogDatabase::dataDirectory()).filePath(QStringLiteral("chats")))
{
}

ChatViewModel *ChatViewModel::initForLibrary(QObject *parent) { return new ChatViewModel(parent); }

AppState *ChatViewModel::appState() const { return qobject_cast<AppState *>(m_appState.data()); }
void ChatViewModel::setAppState(AppState *state) { m_appState = state; }

void ChatViewModel::setItemId(std::optional<QString> id)
{
    // Two empty optionals are equal, so clearing twice is silent; going from no id to an empty
    // string is a change and emits.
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

/*
 * Keeps passages by document in one process-wide object until they are taken or the document is
 * destroyed. The signal carries only the document; a receiver fetches the passage with
 * takePassage, which also removes it.
 */
#include "documents/WebPageNotifications.h"

namespace vesk {

WebPageNotifications &WebPageNotifications::shared()
{
    static WebPageNotifications *centre = new WebPageNotifications; // lives for the process
    return *centre;
}

void WebPageNotifications::postPassage(QObject *document, Passage passage)
{
    if (!document)
        return;
    if (!m_passages.contains(document))
        connect(document, &QObject::destroyed, this, [this, document] { m_passages.remove(document); });
    // Stored before the signal, so a receiver running during the emit finds it.
    m_passages.insert(document, std::move(passage));
    emit passagePosted(document);
}

std::optional<WebPageNotifications::Passage> WebPageNotifications::takePassage(const QObject *document)
{
    const auto found = m_passages.constFind(document);
    if (found == m_passages.constEnd())
        return std::nullopt;
    // Copied out first, because erasing invalidates the iterator.
    Passage passage = *found;
    m_passages.erase(found);
    return passage;
}

} // namespace vesk

/*
 * Keeps images in a list ordered by last use, with a hash from each key to its list node, so
 * lookup and reordering need no search. Entries come in through insert() and leave through
 * erase(), the two places that keep the list, the hash and the byte counts in step. Storing an
 * image or lowering the budget runs evict(), which removes from the old end. Document ids tie
 * entries to live documents, and a change either marks entries stale or drops them before the
 * signal goes out.
 */
#include "viewer/PageImageCache.h"

#include "platform/pdf/PDFDocument.h"

#include <algorithm>

namespace vesk {

PageImageCache::PageImageCache(QObject *parent) : QObject(parent) {}

PageImageCache::~PageImageCache() = default;

quint64 PageImageCache::documentId(const std::shared_ptr<pdf::PDFDocument> &document)
{
    if (!document)
        return 0;
    forgetGoneDocuments();
    for (const KnownDocument &known : m_documents)
        if (known.address == document.get())
            return known.id;
    // Only a weak reference is kept, so the cache doesn't hold the document open. Ids count up
    // from 1 and are not handed out again, which leaves 0 free to mean no document.
    m_documents.push_back(KnownDocument{document, document.get(), m_nextId++});
    return m_documents.back().id;
}

void PageImageCache::forgetGoneDocuments()
{
    // A gone document's address may be handed to the next one: its entries
    // go before its id could be taken for the newcomer's.
    for (auto it = m_documents.begin(); it != m_documents.end();) {
        if (it->document.expired()) {
            // Copied first, since erasing the record destroys it and drop() still needs the id.
            const quint64 id = it->id;
            it = m_documents.erase(it);
            drop(id, PageImageKind::thumbnail);
            drop(id, PageImageKind::tile);
        } else {
            ++it;
        }
    }
}

const PageImageCache::Entry *PageImageCache::use(const PageImageKey &key)
{
    const auto found = m_index.constFind(key);
    if (found == m_index.cend())
        return nullptr;
    const auto it = found.value();
    // Splicing relinks the node without copying it, so the iterators stored in m_index stay valid.
    if (it != m_lru.begin())
        m_lru.splice(m_lru.begin(), m_lru, it);
    return &*it;
}

const PageImageCache::Entry *PageImageCache::peek(const PageImageKey &key) const
{
    const auto found = m_index.constFind(key);
    return found == m_index.cend() ? nullptr : &*found.value();
}

qint64 PageImageCache::bytesOf(const QImage &image)
{
    // The first factor is widened so the whole product is 64-bit. A 256 x 256 image at 32 bits
    // counts 262144 bytes; a null image counts 0.
    return qint64(image.width()) * image.height() * (image.depth() / 8);
}

void PageImageCache::insert(const PageImageKey &key, QImage image)
{
    if (const auto old = m_index.constFind(key); old != m_index.cend())
        erase(old.value());
    // Measured before the image is moved into the entry.
    const qint64 bytes = bytesOf(image);
    m_lru.push_front(Entry{key, std::move(image), false});
    m_index.insert(key, m_lru.begin());
    m_bytes += bytes;
    m_kindBytes[int(key.kind)] += bytes;
    evict();
    // Taken after eviction, so the brief overshoot while an old entry makes room is not counted.
    m_peakBytes = std::max(m_peakBytes, m_bytes);
}

void PageImageCache::erase(std::list<Entry>::iterator it)
{
    const qint64 bytes = bytesOf(it->image);
    m_bytes -= bytes;
    m_kindBytes[int(it->key.kind)] -= bytes;
    // The key lives inside the list node, so the hash entry has to go before the node does.
    m_index.remove(it->key);
    m_lru.erase(it);
}

void PageImageCache::evict()
{
    // With a budget of 100 and entries of 60, 30 and 40 from newest to oldest, the 40 goes and the
    // loop stops at 90.
    while (m_bytes > m_budget && m_lru.size() > 1)
        erase(std::prev(m_lru.end()));
}

void PageImageCache::setBudgetBytes(qint64 bytes)
{
    m_budget = std::max<qint64>(0, bytes);
    evict();
}

std::vector<PageImageKey> PageImageCache::keys(quint64 document, PageImageKind kind, const std::set<int> &pages) const
{
    std::vector<PageImageKey> found;
    for (const Entry &entry : m_lru)
        if (entry.key.document == document && entry.key.kind == kind
            && (pages.empty() || pages.contains(entry.key.page)))
            found.push_back(entry.key);
    return found;
}

int PageImageCache::count(quint64 document, PageImageKind kind) const
{
    return int(std::count_if(m_lru.begin(), m_lru.end(), [&](const Entry &entry) {
        return entry.key.document == document && entry.key.kind == kind;
    }));
}

void PageImageCache::drop(quint64 document, PageImageKind kind)
{
    for (auto it = m_lru.begin(); it != m_lru.end();) {
        const auto next = std::next(it);
        if (it->key.document == document && it->key.kind == kind)
            erase(it);
        it = next;
    }
}

void PageImageCache::pagesChanged(quint64 document, const std::set<int> &pages)
{
    // An empty set means no pages here, unlike in keys(), where it means all of them.
    if (document == 0 || pages.empty())
        return;
    for (Entry &entry : m_lru)
        if (entry.key.document == document && pages.contains(entry.key.page))
            entry.stale = true;
    emit pagesInvalidated(document, pages);
}

void PageImageCache::documentChanged(quint64 document)
{
    if (document == 0)
        return;
    drop(document, PageImageKind::thumbnail);
    drop(document, PageImageKind::tile);
    emit documentInvalidated(document);
}

} // namespace vesk

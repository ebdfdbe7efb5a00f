#pragma once

// The rendered pages of a tab: page tiles for the PDF view and thumbnails
// for the sidebar, in one cache with one budget.
//
// Design. An entry is an image keyed by document, kind (thumbnail or
// tile), page, scale and, for a tile, its position; the cache does not
// render. Its users (PDFTileRenderer for tiles, ThumbnailCache for
// thumbnails) render on their workers and put the results here on the main
// thread. Every entry counts its own pixels against one budget in bytes;
// past it, the least recently used entries leave first, whatever their
// kind. The entry just stored stays even when it alone is over the budget,
// so a user that paints what it asked for never asks again in a loop.
//
// A document is known by an id this cache hands out (documentId): the same
// document object gives the same id while it lives, so a tab's view and its
// sidebar meet on one set of entries, and a document that has gone takes
// its entries with it.
//
// Invalidation is one call per change, made by whoever learns of it (the
// tab's model): pagesChanged() when marks change on some pages, which
// leaves their entries of both kinds in place marked stale and tells the
// users, who render those pages again (the PDF view paints a stale tile
// until its replacement comes; the sidebar shows no stale thumbnail);
// documentChanged() when pages turn, move, come or go, which drops every
// entry of the document and tells the users.
//
// Threads: main thread only, every method and signal; images come in as
// values.

#include <QHash>
#include <QImage>
#include <QObject>

#include <list>
#include <memory>
#include <set>
#include <vector>

namespace vesk::pdf {
class PDFDocument;
}

namespace vesk {

enum class PageImageKind : quint8 { thumbnail, tile };

struct PageImageKey
{
    quint64 document = 0; // PageImageCache::documentId
    PageImageKind kind = PageImageKind::tile;
    int page = 0;
    // Tiles: points to device pixels x 10000. Thumbnails: the longer side
    // in points.
    int scaleKey = 0;
    // Thumbnails: device pixels a point x 100 (a tile has it in its scale).
    int ratioKey = 0;
    int column = 0; // tiles: the tile's place on the page
    int row = 0;
    bool inverted = false; // thumbnails drawn for a dark appearance
    bool operator==(const PageImageKey &) const = default;
};

inline size_t qHash(const PageImageKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.document, quint8(k.kind), k.page, k.scaleKey, k.ratioKey, k.column, k.row,
                      k.inverted);
}

class PageImageCache final : public QObject
{
    Q_OBJECT
public:
    // A few screens of tiles at a high zoom on a large display, with the
    // sidebar's thumbnails beside them.
    static constexpr qint64 defaultBudgetBytes = qint64(256) * 1024 * 1024;

    explicit PageImageCache(QObject *parent = nullptr);
    ~PageImageCache() override;

    // The id of a document in this cache; 0 for none. Forgets documents
    // that have gone, with their entries.
    [[nodiscard]] quint64 documentId(const std::shared_ptr<pdf::PDFDocument> &document);

    // A cached entry, marked as used; null when not cached. Its image is
    // null for a page that failed. Valid until the cache next changes.
    struct Entry
    {
        PageImageKey key;
        QImage image;
        bool stale = false; // from before its page's last edit
    };
    [[nodiscard]] const Entry *use(const PageImageKey &key);
    // The same without marking it used.
    [[nodiscard]] const Entry *peek(const PageImageKey &key) const;
    // Stores (or replaces) an entry as the most recently used, then evicts.
    void insert(const PageImageKey &key, QImage image);
    // The keys of a document's entries of one kind on `pages` (all pages
    // when empty).
    [[nodiscard]] std::vector<PageImageKey> keys(quint64 document, PageImageKind kind,
                                                 const std::set<int> &pages = {}) const;
    [[nodiscard]] int count(quint64 document, PageImageKind kind) const;
    // Drops a document's entries of one kind without telling anyone: for a
    // user that leaves the document.
    void drop(quint64 document, PageImageKind kind);

    // The pages' content changed: their entries become stale, and
    // pagesChanged() tells the users.
    void pagesChanged(quint64 document, const std::set<int> &pages);
    // The pages themselves changed: every entry of the document goes, and
    // documentChanged() tells the users.
    void documentChanged(quint64 document);

    void setBudgetBytes(qint64 bytes);
    [[nodiscard]] qint64 budgetBytes() const { return m_budget; }
    [[nodiscard]] qint64 cachedBytes() const { return m_bytes; }
    [[nodiscard]] qint64 cachedBytes(PageImageKind kind) const { return m_kindBytes[int(kind)]; }
    // The most the cache held since it was made.
    [[nodiscard]] qint64 peakCachedBytes() const { return m_peakBytes; }

    // The bytes an image counts: its own pixels (a tile cut from a larger
    // area shares that area's rows).
    [[nodiscard]] static qint64 bytesOf(const QImage &image);

signals:
    void pagesInvalidated(quint64 document, const std::set<int> &pages);
    void documentInvalidated(quint64 document);

private:
    void erase(std::list<Entry>::iterator it);
    void evict();
    void forgetGoneDocuments();

    std::list<Entry> m_lru; // most recently used first
    QHash<PageImageKey, std::list<Entry>::iterator> m_index;
    qint64 m_budget = defaultBudgetBytes;
    qint64 m_bytes = 0;
    qint64 m_kindBytes[2] = {0, 0};
    qint64 m_peakBytes = 0;

    struct KnownDocument
    {
        std::weak_ptr<pdf::PDFDocument> document;
        const pdf::PDFDocument *address = nullptr;
        quint64 id = 0;
    };
    std::vector<KnownDocument> m_documents;
    quint64 m_nextId = 1;
};

} // namespace vesk

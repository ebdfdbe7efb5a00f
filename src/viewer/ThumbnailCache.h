#pragma once

// Page thumbnails for the thumbnail sidebar, rendered off the main thread.
//
// Design. The sidebar asks for the thumbnails of the cards in view; each
// request is queued on the viewer's worker pool (the PDF view's, handed in
// with setPool, or a pool of this cache's own) and returns at once. A
// worker draws the page with PDFRenderingService::concurrentThumbnail,
// inverts it for a dark appearance, and hands it to the main thread, which
// stores it in a cache keyed by page and size and bounded in bytes (the
// least recently used thumbnail leaves first) and emits thumbnailReady().
// A page that cannot be drawn is remembered as failed: its card keeps the
// placeholder and the page is not tried again until the pages change.
//
// Drawing from the tab's own document would make the workers take turns:
// loading and recording a page holds the document's lock. While the
// document has no unsaved changes, each worker draws instead from a
// read-only copy of its file that it alone uses at a time (opened on first
// need, kept for the next request); once the document is changed in
// memory, thumbnails come from the document itself, so they show the
// change.
//
// The page sizes, for laying out the grid before any image exists, are read
// once per document on a worker too (pageSizesReady()).
//
// Requests carry a cancel flag: retainPages() drops the queued requests of
// cards that left the view. Every change of document or of its pages
// (invalidate()) starts a new generation; whatever an older generation
// still delivers is dropped.
//
// Threads: every method and signal is main thread; the workers touch only
// the document (through its own locking) and their cancel flags, and reach
// the main thread through a shared link this cache cuts when it goes.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QThreadPool>

#include <atomic>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vesk::pdf {
class PDFDocument;
}

namespace vesk {

struct ThumbnailKey
{
    int page = 0;
    int side = 0;        // the longer side in points
    int ratioKey = 100;  // device pixel ratio x 100
    bool inverted = false;
    bool operator==(const ThumbnailKey &) const = default;
};

inline size_t qHash(const ThumbnailKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.page, k.side, k.ratioKey, k.inverted);
}

class ThumbnailCache final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 defaultBudgetBytes = qint64(64) * 1024 * 1024;
    // The longest side a thumbnail is drawn at.
    static constexpr int maxSide = 240;

    explicit ThumbnailCache(QObject *parent = nullptr);
    // Cancels queued work; waits only for this cache's own running workers.
    ~ThumbnailCache() override;

    // Drops everything; the next requests draw from `document`.
    void setDocument(std::shared_ptr<pdf::PDFDocument> document);
    [[nodiscard]] const std::shared_ptr<pdf::PDFDocument> &document() const { return m_document; }
    // The pool the workers run on; null or a pool that has gone: our own.
    void setPool(QThreadPool *pool);
    [[nodiscard]] QThreadPool *pool();

    // The pages changed (rotated, moved, removed): drops every thumbnail
    // and size and reads the sizes again.
    void invalidate();
    // The pages' content changed (annotations): drops every thumbnail but
    // keeps the sizes.
    void dropImages();

    void setBudgetBytes(qint64 bytes);
    [[nodiscard]] qint64 budgetBytes() const { return m_budget; }
    [[nodiscard]] qint64 cachedBytes() const { return m_bytes; }
    [[nodiscard]] qint64 peakCachedBytes() const { return m_peakBytes; }
    [[nodiscard]] int cachedCount() const { return int(m_index.size()); }

    // The cached thumbnail, marked as used; null when not drawn (yet) or
    // when the page failed. Valid until the cache next changes.
    [[nodiscard]] const QImage *image(const ThumbnailKey &key);
    [[nodiscard]] bool hasFailed(const ThumbnailKey &key) const;
    // Queues the thumbnail unless it is cached, failed or already queued.
    void request(const ThumbnailKey &key);
    // Cancels the queued thumbnails of every other page.
    void retainPages(const std::set<int> &pages);
    [[nodiscard]] int pendingCount() const { return int(m_pending.size()); }

    // A page's size in points as shown (rotation applied); none until the
    // sizes are read, or for a page that has none.
    [[nodiscard]] std::optional<QSizeF> pageSize(int page) const;
    [[nodiscard]] bool pageSizesKnown() const { return m_sizesKnown; }

    struct Link;    // shared with the workers
    struct Readers; // the file's read-only copies, shared with the workers

signals:
    void thumbnailReady(int page);
    void imagesDropped();
    void pageSizesReady();

private:
    struct Entry
    {
        ThumbnailKey key;
        QImage image; // null: the page failed
    };
    void finish(quint64 generation, ThumbnailKey key, QImage image);
    void receiveSizes(quint64 generation, std::vector<std::optional<QSizeF>> sizes);
    void readSizes();
    void evict();
    void cancelAll();

    QThreadPool m_ownPool;
    QPointer<QThreadPool> m_pool;
    std::shared_ptr<Link> m_link;
    std::shared_ptr<Readers> m_readers;
    std::shared_ptr<pdf::PDFDocument> m_document;
    quint64 m_generation = 0;

    std::list<Entry> m_lru; // most recently used first
    QHash<ThumbnailKey, std::list<Entry>::iterator> m_index;
    QHash<ThumbnailKey, std::shared_ptr<std::atomic<bool>>> m_pending;
    qint64 m_budget = defaultBudgetBytes;
    qint64 m_bytes = 0;
    qint64 m_peakBytes = 0;

    std::vector<std::optional<QSizeF>> m_sizes;
    bool m_sizesKnown = false;
};

} // namespace vesk

#pragma once

// Page thumbnails for the thumbnail sidebar, rendered off the main thread.
//
// Design. The sidebar asks for the thumbnails of the cards in view; each
// request is queued on the viewer's worker pool (the PDF view's, handed in
// with setPool, or a pool of this cache's own) and returns at once. A
// worker draws the page with PDFRenderingService::concurrentThumbnail,
// inverts it for a dark appearance, and hands it to the main thread, which
// stores it in the tab's PageImageCache (the tiles' budget and eviction
// order too; a cache of its own when none is handed in) and emits
// thumbnailReady(). A page that cannot be drawn is remembered as failed:
// its card keeps the placeholder and the page is not tried again until the
// pages change.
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
// cards that left the view. The image cache's invalidations reach here as
// its signals: marks changed on some pages make their thumbnails stale
// (shown as missing, drawn again on request; imagesDropped()), pages that
// turned, moved, came or went drop every thumbnail and size. Each starts a
// new generation; whatever an older generation still delivers is dropped.
//
// Threads: every method and signal is main thread; the workers touch only
// the document (through its own locking) and their cancel flags, and reach
// the main thread through a shared link this cache cuts when it goes.

#include "viewer/PageImageCache.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QThreadPool>

#include <atomic>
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
    // The longest side a thumbnail is drawn at.
    static constexpr int maxSide = 240;

    // Thumbnails kept in a cache of its own.
    explicit ThumbnailCache(QObject *parent = nullptr);
    // Thumbnails kept in `images` (the tab's, shared with its page tiles).
    explicit ThumbnailCache(PageImageCache *images, QObject *parent = nullptr);
    // Cancels queued work; waits only for this cache's own running workers.
    ~ThumbnailCache() override;

    // Drops everything; the next requests draw from `document`.
    void setDocument(std::shared_ptr<pdf::PDFDocument> document);
    [[nodiscard]] const std::shared_ptr<pdf::PDFDocument> &document() const { return m_document; }
    // The pool the workers run on; null or a pool that has gone: our own.
    void setPool(QThreadPool *pool);
    [[nodiscard]] QThreadPool *pool();

    // The pages changed (rotated, moved, removed): the image cache drops
    // every image of the document (the tiles too), and this cache its
    // sizes, which it reads again.
    void invalidate();

    [[nodiscard]] PageImageCache *images() const;
    // The image cache's budget and bytes, thumbnails and tiles together.
    void setBudgetBytes(qint64 bytes);
    [[nodiscard]] qint64 budgetBytes() const;
    [[nodiscard]] qint64 cachedBytes() const;
    [[nodiscard]] qint64 peakCachedBytes() const;
    // The thumbnails of this document held in the image cache.
    [[nodiscard]] int cachedCount() const;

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
    void finish(quint64 generation, ThumbnailKey key, QImage image);
    void receiveSizes(quint64 generation, std::vector<std::optional<QSizeF>> sizes);
    void readSizes();
    void cancelAll();
    // Forgets the sizes and the queued work; the next requests start anew.
    void restart();
    void pagesInvalidated(quint64 document);
    [[nodiscard]] PageImageKey imageKey(const ThumbnailKey &key) const;

    QThreadPool m_ownPool;
    QPointer<QThreadPool> m_pool;
    std::shared_ptr<Link> m_link;
    std::shared_ptr<Readers> m_readers;
    std::shared_ptr<pdf::PDFDocument> m_document;
    quint64 m_documentId = 0; // in the image cache
    quint64 m_generation = 0;

    mutable PageImageCache *m_ownImages = nullptr; // a child, when none is handed in or it went
    QPointer<PageImageCache> m_images;
    QHash<ThumbnailKey, std::shared_ptr<std::atomic<bool>>> m_pending;

    std::vector<std::optional<QSizeF>> m_sizes;
    bool m_sizesKnown = false;
};

} // namespace vesk

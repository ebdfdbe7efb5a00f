#include "viewer/ThumbnailCache.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/PDFRenderingService.h"

#include <QRunnable>
#include <QThread>

#include <algorithm>
#include <mutex>

namespace vesk {

namespace {
// On the PDF view's pool the page tiles on screen go first (priority 0):
// thumbnails after them, the page sizes after those.
constexpr int kThumbnailPriority = -1;
constexpr int kSizesPriority = -2;
} // namespace

// The workers' way back: while the cache lives, `cache` points at it and
// posting a result happens under the mutex, so a result is never posted to
// a cache that has gone (a posted call of a deleted object is dropped).
struct ThumbnailCache::Link
{
    std::mutex mutex;
    ThumbnailCache *cache = nullptr;

    template<typename F> void post(F &&call)
    {
        std::lock_guard lock(mutex);
        if (cache)
            QMetaObject::invokeMethod(cache, std::forward<F>(call), Qt::QueuedConnection);
    }
};

struct ThumbnailCache::Readers
{
    std::mutex mutex;
    QString path;
    bool usable = false;
    std::vector<std::shared_ptr<pdf::PDFDocument>> idle;

    // A copy no other worker is using; none when the file cannot be read
    // the same way (and then no copy is tried again). Each copy has a MuPDF
    // context of its own, so workers drawing at once share no cache or lock.
    std::shared_ptr<pdf::PDFDocument> take(int pageCount)
    {
        {
            std::lock_guard lock(mutex);
            if (!usable)
                return nullptr;
            if (!idle.empty()) {
                auto copy = std::move(idle.back());
                idle.pop_back();
                return copy;
            }
        }
        std::shared_ptr<pdf::PDFDocument> copy;
        try {
            copy = pdf::PDFDocument::open(path, pdf::PDFOpenMode::readOnlyPrivate);
        } catch (const std::exception &) {
        }
        if (!copy || copy->isLocked() || copy->pageCount() != pageCount) {
            std::lock_guard lock(mutex);
            usable = false;
            return nullptr;
        }
        return copy;
    }
    void give(std::shared_ptr<pdf::PDFDocument> copy)
    {
        std::lock_guard lock(mutex);
        idle.push_back(std::move(copy));
    }
};

ThumbnailCache::ThumbnailCache(QObject *parent) : ThumbnailCache(nullptr, parent) {}

ThumbnailCache::ThumbnailCache(PageImageCache *images, QObject *parent)
    : QObject(parent), m_link(std::make_shared<Link>()), m_images(images)
{
    m_link->cache = this;
    m_ownPool.setMaxThreadCount(std::max(2, QThread::idealThreadCount() - 1));
    PageImageCache *cache = this->images();
    connect(cache, &PageImageCache::pagesInvalidated, this,
            [this](quint64 document, const std::set<int> &) { pagesInvalidated(document); });
    connect(cache, &PageImageCache::documentInvalidated, this, [this](quint64 document) {
        if (document == m_documentId)
            restart();
    });
}

PageImageCache *ThumbnailCache::images() const
{
    if (m_images)
        return m_images;
    if (!m_ownImages)
        m_ownImages = new PageImageCache(const_cast<ThumbnailCache *>(this));
    return m_ownImages;
}

PageImageKey ThumbnailCache::imageKey(const ThumbnailKey &key) const
{
    PageImageKey k;
    k.document = m_documentId;
    k.kind = PageImageKind::thumbnail;
    k.page = key.page;
    k.scaleKey = key.side;
    k.ratioKey = key.ratioKey;
    k.inverted = key.inverted;
    return k;
}

ThumbnailCache::~ThumbnailCache()
{
    {
        std::lock_guard lock(m_link->mutex);
        m_link->cache = nullptr;
    }
    cancelAll();
    m_ownPool.clear();
    m_ownPool.waitForDone();
}

void ThumbnailCache::setPool(QThreadPool *pool)
{
    m_pool = pool;
}

QThreadPool *ThumbnailCache::pool()
{
    return m_pool ? m_pool.data() : &m_ownPool;
}

void ThumbnailCache::cancelAll()
{
    for (const auto &flag : std::as_const(m_pending))
        flag->store(true);
    m_pending.clear();
}

void ThumbnailCache::setDocument(std::shared_ptr<pdf::PDFDocument> document)
{
    if (document == m_document)
        return;
    images()->drop(m_documentId, PageImageKind::thumbnail);
    m_document = std::move(document);
    m_documentId = images()->documentId(m_document);
    restart();
}

void ThumbnailCache::invalidate()
{
    // The image cache tells every user of the document, this one too.
    if (m_documentId)
        images()->documentChanged(m_documentId);
    else
        restart();
}

void ThumbnailCache::restart()
{
    ++m_generation;
    cancelAll();
    m_sizes.clear();
    m_sizesKnown = false;
    // Fresh copies: the file may have been saved with the changes.
    m_readers = std::make_shared<Readers>();
    if (m_document && !m_document->isEncrypted()) {
        m_readers->path = m_document->filePath();
        m_readers->usable = !m_readers->path.isEmpty();
    }
    readSizes();
}

void ThumbnailCache::pagesInvalidated(quint64 document)
{
    if (document != m_documentId)
        return;
    // Whatever is being drawn may be from before the change: drawn again
    // when asked.
    ++m_generation;
    cancelAll();
    // Sizes read for the old generation are still right.
    if (!m_sizesKnown)
        readSizes();
    emit imagesDropped();
}

void ThumbnailCache::readSizes()
{
    if (!m_document)
        return;
    const quint64 generation = m_generation;
    std::shared_ptr<pdf::PDFDocument> document = m_document;
    std::shared_ptr<Link> link = m_link;
    std::shared_ptr<Readers> readers = m_readers;
    pool()->start([generation, document, link, readers] {
        const int pageCount = std::max(0, document->pageCount());
        // Loading every page of the tab's document would hold its lock
        // against the workers drawing from it; a copy holds nobody up.
        std::shared_ptr<pdf::PDFDocument> copy =
            readers && !document->hasChanges() ? readers->take(pageCount) : nullptr;
        const pdf::PDFDocument &source = copy ? *copy : *document;
        std::vector<std::optional<QSizeF>> sizes(static_cast<size_t>(pageCount));
        // Page by page, a long book's flat page tree is walked once for
        // every page; the visit finds them through MuPDF's page map.
        try {
            source.visitPages([&sizes](const pdf::PDFPage &page) {
                const int index = page.index();
                if (index < 0 || size_t(index) >= sizes.size())
                    return;
                QSizeF size = page.bounds().size();
                if (page.rotation() == 90 || page.rotation() == 270)
                    size.transpose();
                if (size.width() > 0 && size.height() > 0)
                    sizes[size_t(index)] = size;
            });
        } catch (const std::exception &) {
            // The sizes read so far stand; the rest are drawn at the default.
        }
        if (copy)
            readers->give(std::move(copy));
        link->post([link, generation, sizes = std::move(sizes)]() mutable {
            if (link->cache)
                link->cache->receiveSizes(generation, std::move(sizes));
        });
    }, kSizesPriority);
}

void ThumbnailCache::receiveSizes(quint64 generation, std::vector<std::optional<QSizeF>> sizes)
{
    if (generation != m_generation)
        return;
    m_sizes = std::move(sizes);
    m_sizesKnown = true;
    emit pageSizesReady();
}

std::optional<QSizeF> ThumbnailCache::pageSize(int page) const
{
    if (page < 0 || size_t(page) >= m_sizes.size())
        return std::nullopt;
    return m_sizes[size_t(page)];
}

void ThumbnailCache::setBudgetBytes(qint64 bytes) { images()->setBudgetBytes(bytes); }
qint64 ThumbnailCache::budgetBytes() const { return images()->budgetBytes(); }
qint64 ThumbnailCache::cachedBytes() const { return images()->cachedBytes(); }
qint64 ThumbnailCache::peakCachedBytes() const { return images()->peakCachedBytes(); }
int ThumbnailCache::cachedCount() const
{
    return m_documentId ? images()->count(m_documentId, PageImageKind::thumbnail) : 0;
}

const QImage *ThumbnailCache::image(const ThumbnailKey &key)
{
    if (!m_documentId)
        return nullptr;
    // A thumbnail from before its page's edit is not shown: it is small,
    // and its replacement comes quickly.
    const PageImageCache::Entry *entry = images()->use(imageKey(key));
    return entry && !entry->stale && !entry->image.isNull() ? &entry->image : nullptr;
}

bool ThumbnailCache::hasFailed(const ThumbnailKey &key) const
{
    const PageImageCache::Entry *entry = m_documentId ? images()->peek(imageKey(key)) : nullptr;
    return entry && !entry->stale && entry->image.isNull();
}

void ThumbnailCache::request(const ThumbnailKey &key)
{
    if (!m_document || key.page < 0 || key.side <= 0 || key.ratioKey <= 0 || m_pending.contains(key))
        return;
    if (const PageImageCache::Entry *entry = images()->peek(imageKey(key)); entry && !entry->stale)
        return;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_pending.insert(key, cancelled);
    const quint64 generation = m_generation;
    std::shared_ptr<pdf::PDFDocument> document = m_document;
    std::shared_ptr<Link> link = m_link;
    std::shared_ptr<Readers> readers = m_readers;
    pool()->start([generation, key, document, link, readers, cancelled] {
        if (cancelled->load())
            return;
        QImage image;
        const double ratio = key.ratioKey / 100.0;
        std::shared_ptr<pdf::PDFDocument> copy =
            readers && !document->hasChanges() ? readers->take(document->pageCount()) : nullptr;
        if (copy) {
            if (const std::shared_ptr<pdf::PDFPage> page = copy->page(key.page))
                image = PDFRenderingService::thumbnail(*page, key.side, ratio).image;
            readers->give(std::move(copy));
        } else if (const std::shared_ptr<pdf::PDFPage> page = document->page(key.page)) {
            image = PDFRenderingService::concurrentThumbnail(*page, key.side, ratio).image;
        }
        if (key.inverted && !image.isNull())
            image.invertPixels();
        if (image.format() != QImage::Format_ARGB32_Premultiplied && !image.isNull()) {
            const qreal pixelRatio = image.devicePixelRatio();
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(pixelRatio);
        }
        link->post([link, generation, key, image = std::move(image)]() mutable {
            if (link->cache)
                link->cache->finish(generation, key, std::move(image));
        });
    }, kThumbnailPriority);
}

void ThumbnailCache::finish(quint64 generation, ThumbnailKey key, QImage image)
{
    if (generation != m_generation)
        return;
    m_pending.remove(key);
    const PageImageKey imageKey = this->imageKey(key);
    if (const PageImageCache::Entry *entry = images()->peek(imageKey); entry && !entry->stale)
        return;
    images()->insert(imageKey, std::move(image));
    emit thumbnailReady(key.page);
}

void ThumbnailCache::retainPages(const std::set<int> &pages)
{
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (!pages.contains(it.key().page)) {
            it.value()->store(true);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace vesk

#include "viewer/views/PDFTileRenderer.h"

#include "platform/pdf/PDFDisplayList.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>
#include <QTransform>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iterator>
#include <list>
#include <map>
#include <tuple>
#include <utility>

namespace vesk {

namespace {
// Display lists kept for the pages drawn last: enough for two screens of
// two-up pages without re-recording while scrolling back and forth.
constexpr size_t keptDisplayLists = 24;

// The pixel memory of rendered areas, kept for the next area when their
// tiles leave the cache (or their view closes). Memory the process has
// already touched is drawn into at once; fresh memory faults in page by
// page, which on a loaded machine costs several milliseconds a megabyte,
// and a page's first area would wait for that on every open and through
// every scroll. Process-wide, since views come and go; never destroyed,
// since images may outlive every renderer.
class PixelMemory
{
public:
    static PixelMemory &instance()
    {
        static auto *memory = new PixelMemory;
        return *memory;
    }

    // An image over a block of at least `bytes`, given back when the image
    // and its copies are gone.
    QImage image(QSize size, QImage::Format format)
    {
        const qsizetype stride = qsizetype(size.width()) * (QImage::toPixelFormat(format).bitsPerPixel() / 8);
        if (size.isEmpty() || stride % 4 != 0)
            return {};
        const qsizetype bytes = stride * size.height();
        Block *block = take(bytes);
        if (!block)
            return {};
        return QImage(block->data, size.width(), size.height(), stride, format,
                      [](void *info) { instance().give(static_cast<Block *>(info)); }, block);
    }

private:
    struct Block
    {
        uchar *data = nullptr;
        qsizetype capacity = 0;
    };
    // Idle memory kept at most; beyond it the oldest blocks are freed.
    static constexpr qsizetype maxIdleBytes = qsizetype(32) * 1024 * 1024;
    // A block serves requests down to this fraction of its size, so a
    // page's first area does not take a block a strip of tiles could use.
    static constexpr qsizetype slackDivisor = 4;

    Block *take(qsizetype bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
                Block *block = *it;
                if (block->capacity >= bytes && block->capacity - block->capacity / slackDivisor <= bytes) {
                    m_idle.erase(it);
                    m_idleBytes -= block->capacity;
                    return block;
                }
            }
        }
        auto *data = static_cast<uchar *>(std::malloc(size_t(bytes)));
        if (!data)
            return nullptr;
        return new Block{data, bytes};
    }

    void give(Block *block)
    {
        std::vector<Block *> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_idle.push_front(block);
            m_idleBytes += block->capacity;
            while (m_idleBytes > maxIdleBytes && !m_idle.empty()) {
                dropped.push_back(m_idle.back());
                m_idleBytes -= m_idle.back()->capacity;
                m_idle.pop_back();
            }
        }
        for (Block *old : dropped) {
            std::free(old->data);
            delete old;
        }
    }

    std::mutex m_mutex;
    std::list<Block *> m_idle; // given back last first
    qsizetype m_idleBytes = 0;
};
} // namespace

struct PDFTileRenderer::TileBatch
{
    std::mutex mutex;
    int jobs = 0; // still to end; counted before any starts
    std::vector<Finished> tiles;
};

QTransform pdfPageToRendered(const QRectF &box, int rotation)
{
    QTransform toTopLeft; // page space -> unrotated, origin top-left
    toTopLeft.translate(0, box.height());
    toTopLeft.scale(1, -1);
    toTopLeft.translate(-box.x(), -box.y());
    const bool swap = rotation == 90 || rotation == 270;
    const double rw = swap ? box.height() : box.width();
    const double rh = swap ? box.width() : box.height();
    QTransform rotate;
    if (rotation == 90)
        rotate = QTransform(0, 1, -1, 0, rw, 0);
    else if (rotation == 180)
        rotate = QTransform(-1, 0, 0, -1, rw, rh);
    else if (rotation == 270)
        rotate = QTransform(0, -1, 1, 0, 0, rh);
    return toTopLeft * rotate;
}

PDFTileRenderer::PDFTileRenderer(QObject *parent) : QObject(parent), m_ownImages(new PageImageCache(this))
{
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount() - 1));
    // A worker started now, while the tab is still being built, is waiting
    // when the first screen is asked for, instead of that job starting it.
    m_pool.start([] {});
    connectImages();
}

PageImageCache *PDFTileRenderer::images() const
{
    return m_images ? m_images.data() : m_ownImages;
}

void PDFTileRenderer::connectImages()
{
    PageImageCache *cache = images();
    connect(cache, &PageImageCache::pagesInvalidated, this, &PDFTileRenderer::redrawInvalidated);
    connect(cache, &PageImageCache::documentInvalidated, this, [this](quint64 document) {
        if (document == m_documentId)
            restart();
    });
}

void PDFTileRenderer::setImageCache(PageImageCache *images)
{
    if (images == this->images() || (!images && !m_images))
        return;
    PageImageCache *old = this->images();
    old->drop(m_documentId, PageImageKind::tile);
    disconnect(old, nullptr, this, nullptr);
    m_images = images;
    connectImages();
    m_documentId = this->images()->documentId(m_document);
    restart();
}

PageImageKey PDFTileRenderer::imageKey(const PDFTileKey &key) const
{
    PageImageKey k;
    k.document = m_documentId;
    k.kind = PageImageKind::tile;
    k.page = key.page;
    k.scaleKey = key.scaleKey;
    k.column = key.column;
    k.row = key.row;
    return k;
}

void PDFTileRenderer::setBudgetBytes(qint64 bytes) { images()->setBudgetBytes(bytes); }
qint64 PDFTileRenderer::budgetBytes() const { return images()->budgetBytes(); }
qint64 PDFTileRenderer::cachedBytes() const { return images()->cachedBytes(); }
qint64 PDFTileRenderer::peakCachedBytes() const { return images()->peakCachedBytes(); }

PDFTileRenderer::~PDFTileRenderer()
{
    for (auto &flag : m_pending)
        flag->store(true);
    m_pool.clear();
    m_pool.waitForDone();
}

void PDFTileRenderer::setDocument(std::shared_ptr<pdf::PDFDocument> document)
{
    // Also with the same document: its pages were replaced, and so are
    // the tiles (its thumbnails are left to their own cache).
    images()->drop(m_documentId, PageImageKind::tile);
    m_document = std::move(document);
    m_documentId = images()->documentId(m_document);
    restart();
}

void PDFTileRenderer::restart()
{
    for (auto &flag : m_pending)
        flag->store(true);
    m_pending.clear();
    m_pageRevisions.clear();
    ++m_generation;
    m_firstScreen = true;
    std::lock_guard lock(m_listMutex);
    m_lists.clear();
    m_textRead.clear();
}

bool PDFTileRenderer::contains(const PDFTileKey &key) const
{
    const PageImageCache::Entry *entry = m_documentId ? images()->peek(imageKey(key)) : nullptr;
    return entry && (!entry->stale || m_pending.contains(key));
}

bool PDFTileRenderer::isStale(const PDFTileKey &key) const
{
    const PageImageCache::Entry *entry = m_documentId ? images()->peek(imageKey(key)) : nullptr;
    return entry && entry->stale;
}

void PDFTileRenderer::redrawPages(const std::set<int> &pages)
{
    if (pages.empty() || !m_document)
        return;
    images()->pagesChanged(m_documentId, pages);
}

void PDFTileRenderer::redrawInvalidated(quint64 document, const std::set<int> &pages)
{
    if (document != m_documentId || !m_document)
        return;
    for (const int page : pages)
        ++m_pageRevisions[page];
    {
        std::lock_guard lock(m_listMutex);
        m_lists.remove_if([&](const auto &entry) { return pages.contains(std::get<1>(entry.first)); });
    }
    // Tiles still rendering from the old content are cancelled; they are
    // queued again below with the cached ones.
    std::vector<PDFTileKey> again;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (pages.contains(it.key().page)) {
            it.value()->store(true);
            again.push_back(it.key());
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    // The image cache has marked them stale.
    for (const PageImageKey &key : images()->keys(m_documentId, PageImageKind::tile, pages))
        again.push_back(PDFTileKey{key.page, key.scaleKey, key.column, key.row});
    // Each page's tiles land together: tiles landing job by job would bring
    // a paint of the page each.
    std::map<int, std::shared_ptr<TileBatch>> batches;
    startJobs(queueMissing(again), 0, tilesPerRedrawJob, [&batches](const PDFTileKey &key) {
        std::shared_ptr<TileBatch> &batch = batches[key.page];
        if (!batch)
            batch = std::make_shared<TileBatch>();
        return batch;
    });
}

std::optional<QImage> PDFTileRenderer::tile(const PDFTileKey &key)
{
    if (const QImage *image = tilePointer(key))
        return *image;
    return std::nullopt;
}

const QImage *PDFTileRenderer::tilePointer(const PDFTileKey &key)
{
    const PageImageCache::Entry *entry = m_documentId ? images()->use(imageKey(key)) : nullptr;
    return entry ? &entry->image : nullptr;
}

std::shared_ptr<const PDFTileRenderer::RecordedPage>
PDFTileRenderer::recordedPage(const std::shared_ptr<pdf::PDFDocument> &doc, quint64 generation, quint64 revision,
                              int page)
{
    const ListKey key{generation, page, revision};
    std::promise<std::shared_ptr<const RecordedPage>> recording;
    std::optional<std::shared_future<std::shared_ptr<const RecordedPage>>> known;
    {
        std::lock_guard lock(m_listMutex);
        for (auto it = m_lists.begin(); it != m_lists.end(); ++it) {
            if (it->first == key) {
                m_lists.splice(m_lists.begin(), m_lists, it);
                known = it->second;
                break;
            }
        }
        if (!known) {
            m_lists.emplace_front(key, recording.get_future().share());
            while (m_lists.size() > keptDisplayLists)
                m_lists.pop_back();
        }
    }
    // Recorded, or being recorded by another worker: a page's tiles are
    // asked for together, and recording the page once per tile would
    // serialise every worker on the document's lock. Waited for outside
    // our mutex, which the recording worker needs.
    if (known)
        return known->get();
    // Recorded outside our mutex: it takes the document's lock, which other
    // workers' renders do not need. The page's box and rotation are read
    // here once, so a tile never waits for the lock while another page is
    // being recorded.
    std::shared_ptr<pdf::PDFPage> pageObject;
    std::shared_ptr<RecordedPage> recorded;
    try {
        pageObject = doc->page(page);
        if (pageObject) {
            recorded = std::make_shared<RecordedPage>();
            recorded->list = pageObject->displayList();
            recorded->box = pageObject->bounds(pdf::PDFDisplayBox::mediaBox);
            recorded->rotation = pageObject->rotation();
            recorded->page = pageObject;
            recorded->index = page;
        }
    } catch (...) {
        recording.set_exception(std::current_exception());
        throw;
    }
    recording.set_value(recorded);
    return recorded;
}

void PDFTileRenderer::readTextOnce(quint64 generation, const RecordedPage &recorded)
{
    bool readText = false;
    {
        std::lock_guard lock(m_listMutex);
        readText = m_textRead.insert(std::make_pair(generation, recorded.index)).second;
    }
    if (!readText)
        return;
    // A job of its own, queued after the page's first tiles have rendered:
    // reading text takes the document's lock and allocates a great deal,
    // both of which those tiles would wait for.
    QPointer<PDFTileRenderer> self(this);
    m_pool.start([self, page = recorded.page, index = recorded.index] {
        (void)page->text();
        QMetaObject::invokeMethod(qApp, [self, index] {
            if (self)
                emit self->pageTextReady(index);
        }, Qt::QueuedConnection);
    }, -1);
}

QSize PDFTileRenderer::deviceSizeOf(const RecordedPage &recorded, int scaleKey)
{
    const double scale = deviceScaleOf(scaleKey);
    const bool swap = recorded.rotation == 90 || recorded.rotation == 270;
    const double rw = swap ? recorded.box.height() : recorded.box.width();
    const double rh = swap ? recorded.box.width() : recorded.box.height();
    // As renderArea() rounds the page's far edges.
    return {int(std::floor((rw + 0.25 / scale) * scale)), int(std::floor((rh + 0.25 / scale) * scale))};
}

QImage PDFTileRenderer::renderArea(const RecordedPage &recorded, int scaleKey, int c0, int r0, int c1, int r1)
{
    return renderArea(recorded, scaleKey,
                      QRect(c0 * tileSize, r0 * tileSize, (c1 - c0 + 1) * tileSize, (r1 - r0 + 1) * tileSize));
}

QImage PDFTileRenderer::renderArea(const RecordedPage &recorded, int scaleKey, const QRect &device)
{
    const double scale = deviceScaleOf(scaleKey);
    // The area's rectangle in the rendered page (rotation applied, origin
    // top-left) mapped back into page space.
    const QRectF &box = recorded.box;
    const int rotation = recorded.rotation;
    const bool swap = rotation == 90 || rotation == 270;
    const double rw = swap ? box.height() : box.width();
    const double rh = swap ? box.width() : box.height();
    const QTransform pageToRendered = pdfPageToRendered(box, rotation);
    const QRectF area(device.x() / scale, device.y() / scale, device.width() / scale, device.height() / scale);
    // A quarter pixel more, so rounding never drops the last column or row
    // of pixels.
    const QRectF clipped = area.intersected(QRectF(0, 0, rw, rh)).adjusted(0, 0, 0.25 / scale, 0.25 / scale);
    if (clipped.isEmpty())
        return {};
    pdf::PDFRenderOptions options;
    options.scale = scale;
    options.region = pageToRendered.inverted().mapRect(clipped);
    options.makeImage = [](QSize size, QImage::Format format) { return PixelMemory::instance().image(size, format); };
    QImage image = recorded.list ? recorded.list->render(options) : recorded.page->render(options);
    // The page is drawn on opaque white, so every alpha is 255 and the
    // bytes are RGB32's: painted as opaque, a tile is copied instead of
    // blended on every frame.
    if (!image.isNull())
        image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

void PDFTileRenderer::request(const PDFTileKey &key)
{
    requestTogether({key});
}

PDFTileRenderer::QueuedTiles PDFTileRenderer::queueMissing(const std::vector<PDFTileKey> &keys)
{
    QueuedTiles queued;
    if (!m_document)
        return queued;
    for (const PDFTileKey &key : keys) {
        if (m_pending.contains(key))
            continue;
        if (const PageImageCache::Entry *cached = images()->peek(imageKey(key)); cached && !cached->stale)
            continue;
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        m_pending.insert(key, cancelled);
        queued.emplace_back(key, std::move(cancelled));
    }
    std::sort(queued.begin(), queued.end(), [](const auto &a, const auto &b) {
        const PDFTileKey &x = a.first, &y = b.first;
        return std::tie(x.page, x.scaleKey, x.row, x.column) < std::tie(y.page, y.scaleKey, y.row, y.column);
    });
    return queued;
}

void PDFTileRenderer::requestTogether(const std::vector<PDFTileKey> &keys, const QRect &shown)
{
    QueuedTiles queued = queueMissing(keys);
    if (queued.empty())
        return;
    size_t begin = 0;
    if (std::exchange(m_firstScreen, false)) {
        // The first screen of the first page asked for: one pass.
        size_t end = 1;
        while (end < queued.size() && queued[end].first.page == queued[0].first.page
               && queued[end].first.scaleKey == queued[0].first.scaleKey)
            ++end;
        startJob({queued.begin(), queued.begin() + std::ptrdiff_t(end)}, true, shown);
        begin = end;
    }
    startJobs(std::move(queued), begin, tilesPerJob);
}

void PDFTileRenderer::startJobs(QueuedTiles queued, size_t begin, int perJob,
                                const std::function<std::shared_ptr<TileBatch>(const PDFTileKey &)> &batchOf)
{
    // Whole rows of tiles are grouped into jobs, each rendered as one area
    // and cut into tiles afterwards: the display list is walked once per
    // job instead of once per tile, and the tiles of one page do not all
    // fight over MuPDF's glyph cache and allocation locks at once.
    auto sameArea = [](const PDFTileKey &x, const PDFTileKey &y) { return x.page == y.page && x.scaleKey == y.scaleKey; };
    std::vector<std::pair<QueuedTiles, std::shared_ptr<TileBatch>>> jobs;
    while (begin < queued.size()) {
        size_t end = begin;
        while (end < queued.size() && sameArea(queued[end].first, queued[begin].first)) {
            size_t rowEnd = end;
            while (rowEnd < queued.size() && sameArea(queued[rowEnd].first, queued[begin].first)
                   && queued[rowEnd].first.row == queued[end].first.row)
                ++rowEnd;
            if (end > begin && rowEnd - begin > size_t(perJob))
                break;
            end = rowEnd;
        }
        std::shared_ptr<TileBatch> batch = batchOf ? batchOf(queued[begin].first) : nullptr;
        if (batch)
            ++batch->jobs;
        jobs.emplace_back(QueuedTiles(queued.begin() + std::ptrdiff_t(begin), queued.begin() + std::ptrdiff_t(end)),
                          std::move(batch));
        begin = end;
    }
    // Started once every batch knows how many jobs it waits for.
    for (auto &[tiles, batch] : jobs)
        startJob(std::move(tiles), false, {}, std::move(batch));
}

void PDFTileRenderer::startJob(QueuedTiles tiles, bool firstScreen, QRect shown, std::shared_ptr<TileBatch> batch)
{
    const quint64 generation = m_generation;
    const quint64 revision = revisionOf(tiles.front().first.page);
    auto doc = m_document;
    QPointer<PDFTileRenderer> self(this);
    m_pool.start([this, self, doc, tiles = std::move(tiles), generation, revision, firstScreen, shown, batch] {
        // The job's tiles, handed over however it ends (skipped, failed or
        // drawn); a batch's by its last job.
        std::vector<Finished> done;
        const auto handOver = qScopeGuard([&] {
            if (batch) {
                std::lock_guard lock(batch->mutex);
                std::move(done.begin(), done.end(), std::back_inserter(batch->tiles));
                done.clear();
                if (--batch->jobs == 0)
                    done.swap(batch->tiles);
            }
            if (!done.empty())
                deliver(generation, revision, std::move(done));
        });
        auto live = [&tiles] {
            return std::any_of(tiles.begin(), tiles.end(), [](const auto &t) { return !t.second->load(); });
        };
        if (!live())
            return;
        const PDFTileKey &first = tiles.front().first;
        int c0 = first.column, c1 = first.column, r0 = first.row, r1 = first.row;
        for (const auto &[key, flag] : tiles) {
            c0 = std::min(c0, key.column);
            c1 = std::max(c1, key.column);
            r0 = std::min(r0, key.row);
            r1 = std::max(r1, key.row);
        }
        std::shared_ptr<const RecordedPage> recorded;
        QImage area;
        bool failed = false;
        // A first screen draws what the view shows of its tiles, from their
        // corner on so the tiles cut at the view's edge keep their origin;
        // then the column and row it cut short of the page.
        bool cutRight = false, cutBottom = false;
        try {
            if (firstScreen) {
                auto direct = std::make_shared<RecordedPage>();
                direct->page = doc->page(first.page);
                if (direct->page) {
                    direct->box = direct->page->bounds(pdf::PDFDisplayBox::mediaBox);
                    direct->rotation = direct->page->rotation();
                    direct->index = first.page;
                    recorded = std::move(direct);
                }
            } else {
                recorded = recordedPage(doc, generation, revision, first.page);
            }
            QRect drawn(c0 * tileSize, r0 * tileSize, (c1 - c0 + 1) * tileSize, (r1 - r0 + 1) * tileSize);
            const bool allShown = std::all_of(tiles.begin(), tiles.end(), [&](const auto &t) {
                return shown.intersects(QRect(t.first.column * tileSize, t.first.row * tileSize, tileSize, tileSize));
            });
            if (recorded && firstScreen && shown.isValid() && allShown) {
                const QRect whole = drawn.intersected(QRect(QPoint(0, 0), deviceSizeOf(*recorded, first.scaleKey)));
                drawn = whole;
                drawn.setRight(std::min(whole.right(), shown.right()));
                drawn.setBottom(std::min(whole.bottom(), shown.bottom()));
                cutRight = drawn.right() < whole.right();
                cutBottom = drawn.bottom() < whole.bottom();
            }
            if (!recorded)
                failed = true;
            else if (live())
                area = renderArea(*recorded, first.scaleKey, drawn);
        } catch (...) {
            failed = true;
        }
        const auto shared = std::make_shared<const QImage>(std::move(area));
        // A tile as a window on the area, which lives as long as the window.
        auto windowOn = [&shared](const QRect &cell) {
            const uchar *pixels = shared->constBits() + qsizetype(cell.y()) * shared->bytesPerLine()
                                  + qsizetype(cell.x()) * (shared->depth() / 8);
            return QImage(pixels, cell.width(), cell.height(), shared->bytesPerLine(), shared->format(),
                          [](void *holder) { delete static_cast<std::shared_ptr<const QImage> *>(holder); },
                          new std::shared_ptr<const QImage>(shared));
        };
        auto cellOf = [&](const PDFTileKey &key) {
            return QRect((key.column - c0) * tileSize, (key.row - r0) * tileSize, tileSize, tileSize)
                .intersected(shared->rect());
        };
        if (firstScreen && !failed && !shared->isNull()) {
            // Windows first, to be painted at once; the tiles' own pixels follow.
            std::vector<Finished> handed;
            std::vector<std::pair<PDFTileKey, qint64>> windows;
            for (const auto &[key, flag] : tiles) {
                if (flag->load())
                    continue;
                const QRect cell = cellOf(key);
                QImage image = cell.isEmpty() ? QImage() : windowOn(cell);
                if (!image.isNull())
                    windows.emplace_back(key, image.cacheKey());
                handed.push_back(Finished{key, std::move(image)});
            }
            deliver(generation, revision, std::move(handed));
            if (recorded)
                readTextOnce(generation, *recorded);
            // The cut tiles whole: their row and column drawn as areas of
            // their own, as any later job of the page draws them. A cut tile
            // with no area stays as it is.
            QImage row, column;
            try {
                if (cutBottom && live())
                    row = renderArea(*recorded, first.scaleKey, c0, r1, c1, r1);
                if (cutRight && live())
                    column = renderArea(*recorded, first.scaleKey, c1, r0, c1, r1);
            } catch (...) {
            }
            std::vector<std::tuple<PDFTileKey, qint64, QImage, bool>> own;
            for (const auto &[key, windowKey] : windows) {
                const QImage *from = shared.get();
                QPoint at((key.column - c0) * tileSize, (key.row - r0) * tileSize);
                if (cutBottom && key.row == r1) {
                    from = &row;
                    at.setY(0);
                } else if (cutRight && key.column == c1) {
                    from = &column;
                    at.setX(0);
                }
                const QRect cell = QRect(at, QSize(tileSize, tileSize)).intersected(from->rect());
                if (cell.isEmpty())
                    continue;
                const bool cut = cell.size() != cellOf(key).size();
                QImage image = PixelMemory::instance().image(cell.size(), from->format());
                if (image.isNull())
                    continue; // the window stays
                const qsizetype pixelBytes = from->depth() / 8;
                const std::size_t rowBytes = std::size_t(cell.width() * pixelBytes);
                for (int y = 0; y < cell.height(); ++y)
                    std::memcpy(image.scanLine(y),
                                from->constScanLine(cell.y() + y) + qsizetype(cell.x()) * pixelBytes, rowBytes);
                own.emplace_back(key, windowKey, std::move(image), cut);
            }
            if (own.empty())
                return;
            QMetaObject::invokeMethod(qApp, [self, generation, revision, own = std::move(own)]() mutable {
                if (!self)
                    return;
                for (auto &[key, windowKey, image, cut] : own)
                    if (self->replaceWindow(generation, revision, key, windowKey, std::move(image)) && cut)
                        emit self->tileCompleted(key);
            }, Qt::QueuedConnection);
            return;
        }
        done.reserve(tiles.size());
        // Each tile gets pixels of its own, in one run: a paint then reads a
        // tile's rows one after another, where a window on the area would
        // jump the area's whole stride (a new memory page and prefetch
        // stream) at every row, which at device pixel ratio 2 costs a
        // third of every frame. The copy is the worker's, and the area's
        // memory is free for the next area at once. A window is the
        // fallback when no memory is to be had.
        for (const auto &[key, flag] : tiles) {
            if (flag->load())
                continue;
            QImage image;
            const QRect cell = cellOf(key);
            if (!failed && !cell.isEmpty()) {
                const qsizetype pixelBytes = shared->depth() / 8;
                const uchar *pixels = shared->constBits() + qsizetype(cell.y()) * shared->bytesPerLine()
                                      + qsizetype(cell.x()) * pixelBytes;
                if (cell == shared->rect())
                    image = *shared;
                else
                    image = PixelMemory::instance().image(cell.size(), shared->format());
                if (cell != shared->rect() && !image.isNull()) {
                    const std::size_t rowBytes = std::size_t(cell.width() * pixelBytes);
                    for (int y = 0; y < cell.height(); ++y)
                        std::memcpy(image.scanLine(y), pixels + qsizetype(y) * shared->bytesPerLine(), rowBytes);
                } else if (image.isNull()) {
                    image = windowOn(cell);
                }
            }
            done.push_back(Finished{key, std::move(image)});
        }
        if (recorded)
            readTextOnce(generation, *recorded);
    });
}

void PDFTileRenderer::deliver(quint64 generation, quint64 revision, std::vector<Finished> tiles)
{
    bool first = false;
    {
        std::lock_guard lock(m_inboxMutex);
        first = m_inbox.empty();
        m_inbox.push_back(Delivery{generation, revision, std::move(tiles)});
    }
    // One call queued for a run of deliveries; a paint may take them first.
    if (first) {
        QPointer<PDFTileRenderer> self(this);
        QMetaObject::invokeMethod(qApp, [self] {
            if (self)
                self->takeFinished();
        }, Qt::QueuedConnection);
    }
}

void PDFTileRenderer::takeFinished()
{
    std::vector<Delivery> taken;
    {
        std::lock_guard lock(m_inboxMutex);
        taken.swap(m_inbox);
    }
    for (Delivery &delivery : taken)
        for (Finished &tile : delivery.tiles) {
            const bool failed = tile.image.isNull();
            finish(delivery.generation, delivery.revision, tile.key, std::move(tile.image), failed);
        }
}

void PDFTileRenderer::finish(quint64 generation, quint64 revision, PDFTileKey key, QImage image, bool failed)
{
    if (generation != m_generation || revision != revisionOf(key.page))
        return; // drawn from the page before its last edit

    auto pending = m_pending.find(key);
    if (pending == m_pending.end())
        return; // cancelled after it rendered
    m_pending.erase(pending);
    if (failed)
        image = QImage();
    // Replaces the stale tile of an edited page, if any.
    images()->insert(imageKey(key), std::move(image));
    emit tileReady(key);
}

bool PDFTileRenderer::replaceWindow(quint64 generation, quint64 revision, const PDFTileKey &key, qint64 windowKey,
                                    QImage image)
{
    if (generation != m_generation || revision != revisionOf(key.page) || !m_documentId)
        return false;
    const PageImageKey cacheKey = imageKey(key);
    const PageImageCache::Entry *entry = images()->peek(cacheKey);
    if (!entry || entry->stale || entry->image.cacheKey() != windowKey)
        return false; // evicted, redrawn or edited meanwhile
    images()->insert(cacheKey, std::move(image));
    return true;
}

void PDFTileRenderer::retainPages(const std::set<int> &pages)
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

#include "viewer/views/PDFTileRenderer.h"

#include "platform/pdf/PDFDisplayList.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTransform>

#include <algorithm>
#include <future>

namespace vesk {

namespace {
// Display lists kept for the pages drawn last: enough for two screens of
// two-up pages without re-recording while scrolling back and forth.
constexpr size_t keptDisplayLists = 24;
} // namespace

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

PDFTileRenderer::PDFTileRenderer(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount() - 1));
}

PDFTileRenderer::~PDFTileRenderer()
{
    for (auto &flag : m_pending)
        flag->store(true);
    m_pool.clear();
    m_pool.waitForDone();
}

void PDFTileRenderer::setDocument(std::shared_ptr<pdf::PDFDocument> document)
{
    for (auto &flag : m_pending)
        flag->store(true);
    m_pending.clear();
    m_lru.clear();
    m_index.clear();
    m_bytes = 0;
    ++m_generation;
    {
        std::lock_guard lock(m_listMutex);
        m_lists.clear();
        m_textRead.clear();
    }
    m_document = std::move(document);
}

void PDFTileRenderer::setBudgetBytes(qint64 bytes)
{
    m_budget = std::max<qint64>(0, bytes);
    evict();
}

std::optional<QImage> PDFTileRenderer::tile(const PDFTileKey &key)
{
    auto it = m_index.find(key);
    if (it == m_index.end())
        return std::nullopt;
    m_lru.splice(m_lru.begin(), m_lru, it.value());
    return it.value()->image;
}

const QImage *PDFTileRenderer::tilePointer(const PDFTileKey &key)
{
    auto it = m_index.find(key);
    if (it == m_index.end())
        return nullptr;
    m_lru.splice(m_lru.begin(), m_lru, it.value());
    return &it.value()->image;
}

std::shared_ptr<const PDFTileRenderer::RecordedPage>
PDFTileRenderer::recordedPage(const std::shared_ptr<pdf::PDFDocument> &doc, quint64 generation, int page)
{
    std::promise<std::shared_ptr<const RecordedPage>> recording;
    std::optional<std::shared_future<std::shared_ptr<const RecordedPage>>> known;
    {
        std::lock_guard lock(m_listMutex);
        for (auto it = m_lists.begin(); it != m_lists.end(); ++it) {
            if (it->first == std::make_pair(generation, page)) {
                m_lists.splice(m_lists.begin(), m_lists, it);
                known = it->second;
                break;
            }
        }
        if (!known) {
            m_lists.emplace_front(std::make_pair(generation, page), recording.get_future().share());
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
        }
    } catch (...) {
        recording.set_exception(std::current_exception());
        throw;
    }
    recording.set_value(recorded);
    if (!pageObject)
        return nullptr;
    bool readText = false;
    {
        std::lock_guard lock(m_listMutex);
        readText = m_textRead.insert(std::make_pair(generation, page)).second;
    }
    if (readText) {
        // Read in a job of its own, so the page's first tiles do not wait
        // for its text.
        QPointer<PDFTileRenderer> self(this);
        m_pool.start([self, pageObject, page] {
            (void)pageObject->text();
            QMetaObject::invokeMethod(qApp, [self, page] {
                if (self)
                    emit self->pageTextReady(page);
            }, Qt::QueuedConnection);
        }, -1);
    }
    return recorded;
}

void PDFTileRenderer::request(const PDFTileKey &key)
{
    if (!m_document || m_index.contains(key) || m_pending.contains(key))
        return;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_pending.insert(key, cancelled);
    const quint64 generation = m_generation;
    auto doc = m_document;
    QPointer<PDFTileRenderer> self(this);
    m_pool.start([this, self, doc, key, cancelled, generation] {
        if (cancelled->load())
            return;
        QImage image;
        bool failed = false;
        try {
            const auto recorded = recordedPage(doc, generation, key.page);
            if (!recorded) {
                failed = true;
            } else if (!cancelled->load()) {
                const double scale = deviceScaleOf(key.scaleKey);
                // The tile's rectangle in the rendered page (rotation applied,
                // origin top-left) mapped back into page space.
                const QRectF &box = recorded->box;
                const int rotation = recorded->rotation;
                const bool swap = rotation == 90 || rotation == 270;
                const double rw = swap ? box.height() : box.width();
                const double rh = swap ? box.width() : box.height();
                const QTransform pageToRendered = pdfPageToRendered(box, rotation);
                const QRectF tileRect(key.column * tileSize / scale, key.row * tileSize / scale, tileSize / scale,
                                      tileSize / scale);
                // A quarter pixel more, so rounding never drops the tile's
                // last column or row of pixels.
                const QRectF clipped = tileRect.intersected(QRectF(0, 0, rw, rh)).adjusted(0, 0, 0.25 / scale, 0.25 / scale);
                if (!clipped.isEmpty()) {
                    pdf::PDFRenderOptions options;
                    options.scale = scale;
                    options.region = pageToRendered.inverted().mapRect(clipped);
                    image = recorded->list->render(options);
                    // The page is drawn on opaque white, so every alpha is
                    // 255 and the bytes are RGB32's: painted as opaque, a
                    // tile is copied instead of blended on every frame.
                    if (!image.isNull())
                        image.reinterpretAsFormat(QImage::Format_RGB32);
                }
                failed = image.isNull();
            }
        } catch (...) {
            failed = true;
        }
        if (cancelled->load())
            return;
        QMetaObject::invokeMethod(qApp, [self, generation, key, image = std::move(image), failed]() mutable {
            if (self)
                self->finish(generation, key, std::move(image), failed);
        }, Qt::QueuedConnection);
    });
}

void PDFTileRenderer::finish(quint64 generation, PDFTileKey key, QImage image, bool failed)
{
    if (generation != m_generation)
        return;
    auto pending = m_pending.find(key);
    if (pending == m_pending.end())
        return; // cancelled after it rendered
    m_pending.erase(pending);
    if (failed)
        image = QImage();
    m_lru.push_front(Entry{key, image});
    m_index.insert(key, m_lru.begin());
    m_bytes += image.sizeInBytes();
    evict();
    m_peakBytes = std::max(m_peakBytes, m_bytes);
    emit tileReady(key);
}

void PDFTileRenderer::evict()
{
    while (m_bytes > m_budget && !m_lru.empty()) {
        const Entry &last = m_lru.back();
        m_bytes -= last.image.sizeInBytes();
        m_index.remove(last.key);
        m_lru.pop_back();
    }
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

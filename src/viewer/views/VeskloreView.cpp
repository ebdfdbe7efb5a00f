#include "viewer/views/VeskloreView.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "ui/controls/RasterBands.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <utility>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk {

namespace {

// A page box that is empty, not a number or absurd stands for one point;
// the largest page the format allows is 14,400 points a side.
QSizeF saneVeskloreSize(QSizeF s)
{
    auto fix = [](double v) { return std::isfinite(v) ? std::clamp(std::abs(v), 1.0, 14400.0) : 1.0; };
    return {fix(s.width()), fix(s.height())};
}

bool isTwoUp(PDFDisplayMode m)
{
    return m == PDFDisplayMode::twoUp || m == PDFDisplayMode::twoUpContinuous;
}

// A tile drawn at a device pixel ratio other than 1, and an opaque fill
// inside a rectangular clip, are done on the painting thread whatever their
// size: those go in one call, since at ratio 2 the calls of eight bands a
// tile cost more than their copying saves (see RasterBands.h for the rest).
void drawTileInBands(QPainter &p, const QRectF &target, const QImage &image)
{
    if (p.deviceTransform().type() > QTransform::TxTranslate) {
        p.drawImage(target, image);
        return;
    }
    raster::drawImageInBands(p, target, image);
}

// The raster image a paint lands in, when tiles can be copied into it one
// to one: a whole frame of tiles is some 16 MB at device pixel ratio 2, and
// written through the cache (as the painter's copy does) every line of it
// is first read in from memory and then pushes other data out; written
// past the cache it takes markedly less time. Only where the painter
// would copy the same bytes: the raster engine on an image of 32-bit
// pixels, no clip but the paint's own single rectangle, plain source-over
// at full opacity, and a transform that only scales and moves.
struct DirectTarget
{
    uchar *bits = nullptr;
    qsizetype bytesPerLine = 0;
    QRect bounds; // device pixels this paint may write
    QTransform toDevice;
};

std::optional<DirectTarget> directTargetOf(QPainter &p)
{
    QPaintEngine *engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || p.hasClipping() || p.opacity() != 1.0
        || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto *image = static_cast<QImage *>(device);
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != t.m22() || t.m11() <= 0)
        return std::nullopt;
    // Without a system clip the paint's bounds within the image are not
    // known (a widget's backing store holds its siblings too).
    const QRegion clip = engine->systemClip();
    if (clip.rectCount() != 1)
        return std::nullopt;
    DirectTarget target;
    target.bounds = clip.boundingRect() & image->rect();
    // The painter's own buffer pointer: bits() would detach the image.
    target.bits = const_cast<uchar *>(image->constBits());
    target.bytesPerLine = image->bytesPerLine();
    target.toDevice = t;
    return target;
}

// Copies `bytes` through the cache; `flip` is XORed into every pixel
// (0x00ffffff inverts the colour, as a difference with white does).
void copyPlain(uchar *to, const uchar *from, qsizetype bytes, quint32 flip)
{
    if (flip == 0) {
        std::memcpy(to, from, size_t(bytes));
        return;
    }
    for (qsizetype i = 0; i + 4 <= bytes; i += 4) {
        quint32 v;
        std::memcpy(&v, from + i, 4);
        v ^= flip;
        std::memcpy(to + i, &v, 4);
    }
}

#if defined(__SSE2__)
// Copies whole cache lines past the cache: `to` is aligned to 64 bytes and
// `bytes` a multiple of 64.
void copyLinesPastCache(uchar *to, const uchar *from, qsizetype bytes, __m128i mask)
{
    for (; bytes >= 64; to += 64, from += 64, bytes -= 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 48));
        _mm_stream_si128(reinterpret_cast<__m128i *>(to), _mm_xor_si128(a, mask));
        _mm_stream_si128(reinterpret_cast<__m128i *>(to + 16), _mm_xor_si128(b, mask));
        _mm_stream_si128(reinterpret_cast<__m128i *>(to + 32), _mm_xor_si128(c, mask));
        _mm_stream_si128(reinterpret_cast<__m128i *>(to + 48), _mm_xor_si128(d, mask));
    }
}
#endif

// Makes the copies past the cache visible to whoever reads the image next
// (the window system's flush may run on another thread).
void finishCopiesPastCache()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// The device pixels an opaque tile covers when copied at its own pixels;
// none when it does not land on whole device pixels one to one (the
// painter draws it then).
std::optional<QRect> deviceAreaOf(const DirectTarget &target, const QRectF &drawn, const QImage &tile)
{
    if (tile.format() != QImage::Format_RGB32 || tile.depth() != 32)
        return std::nullopt;
    const QRectF device = target.toDevice.mapRect(drawn);
    const int x = int(std::lround(device.x())), y = int(std::lround(device.y()));
    if (std::abs(device.x() - x) > 1e-6 || std::abs(device.y() - y) > 1e-6
        || std::abs(device.width() - tile.width()) > 1e-6 || std::abs(device.height() - tile.height()) > 1e-6)
        return std::nullopt;
    return QRect(x, y, tile.width(), tile.height());
}

// Copies tiles to their device areas (from deviceAreaOf) within the
// paint's bounds. The whole cache lines of the image go past the cache,
// each written at once so it leaves whole: where two tiles side by side
// meet inside a line, the left one writes that line from both. A part of a
// line written past the cache costs a read and write of the whole line in
// memory, so the parts at the ends of a run of tiles go through it.
void copyTiles(const DirectTarget &target, std::vector<std::pair<QRect, const QImage *>> copies, quint32 flip)
{
    struct Clipped
    {
        QRect area; // within the bounds
        const uchar *first; // the area's first pixel in the tile
        qsizetype tileBytesPerLine;
    };
    std::vector<Clipped> tiles;
    for (const auto &[at, tile] : copies) {
        const QRect area = at & target.bounds;
        if (area.isEmpty())
            continue;
        tiles.push_back({area,
                         tile->constBits() + qsizetype(area.y() - at.y()) * tile->bytesPerLine()
                             + qsizetype(area.x() - at.x()) * 4,
                         tile->bytesPerLine()});
    }
    std::sort(tiles.begin(), tiles.end(), [](const Clipped &a, const Clipped &b) {
        return std::pair(a.area.y(), a.area.x()) < std::pair(b.area.y(), b.area.x());
    });
    for (size_t begin = 0; begin < tiles.size();) {
        // A run: the same rows, each tile starting where the last ended,
        // and each wide enough that a line holds parts of two tiles at most.
        size_t end = begin + 1;
        bool wide = tiles[begin].area.width() * 4 >= 128;
        while (end < tiles.size() && tiles[end].area.y() == tiles[begin].area.y()
               && tiles[end].area.height() == tiles[begin].area.height()
               && tiles[end].area.x() == tiles[end - 1].area.right() + 1) {
            wide = wide && tiles[end].area.width() * 4 >= 128;
            ++end;
        }
        const int rows = tiles[begin].area.height();
        for (size_t i = begin; i < end; ++i) {
            const Clipped &t = tiles[i];
            const qsizetype bytes = qsizetype(t.area.width()) * 4;
            uchar *to = target.bits + qsizetype(t.area.y()) * target.bytesPerLine + qsizetype(t.area.x()) * 4;
            const uchar *from = t.first;
#if defined(__SSE2__)
            if (wide) {
                const __m128i mask = _mm_set1_epi32(int(flip));
                const Clipped *next = i + 1 < end ? &tiles[i + 1] : nullptr;
                const uchar *nextFrom = next ? next->first : nullptr;
                alignas(16) uchar joined[64];
                for (int row = 0; row < rows; ++row) {
                    const quintptr d = quintptr(to), e = d + quintptr(bytes);
                    const quintptr a = (d + 63) & ~quintptr(63), b = e & ~quintptr(63);
                    // The head belongs to the left neighbour's joined line.
                    if (i == begin)
                        copyPlain(to, from, qsizetype(a - d), flip);
                    copyLinesPastCache(to + (a - d), from + (a - d), qsizetype(b - a), mask);
                    if (b < e && next) {
                        const qsizetype mine = qsizetype(e - b);
                        std::memcpy(joined, from + (b - d), size_t(mine));
                        std::memcpy(joined + mine, nextFrom, size_t(64 - mine));
                        copyLinesPastCache(to + (b - d), joined, 64, mask);
                    } else if (b < e) {
                        copyPlain(to + (b - d), from + (b - d), qsizetype(e - b), flip);
                    }
                    to += target.bytesPerLine, from += t.tileBytesPerLine;
                    if (next)
                        nextFrom += next->tileBytesPerLine;
                }
                continue;
            }
#endif
            for (int row = 0; row < rows; ++row, to += target.bytesPerLine, from += t.tileBytesPerLine)
                copyPlain(to, from, bytes, flip);
        }
        begin = end;
    }
}

using raster::fillInBands;

bool isContinuous(PDFDisplayMode m)
{
    return m == PDFDisplayMode::singlePageContinuous || m == PDFDisplayMode::twoUpContinuous;
}

} // namespace

VeskloreView::VeskloreView(QWidget *parent) : QAbstractScrollArea(parent), m_renderer(new PDFTileRenderer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->setAutoFillBackground(false);
    // Every pixel is painted (background beside the pages, tiles or paper
    // on them): nothing needs clearing first, and a scroll may move pixels.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFrameShape(QFrame::NoFrame);
    // A vertical bar that came and went would change the width that
    // automatic scaling fits, which would change the height again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    connect(m_renderer, &PDFTileRenderer::tileReady, viewport(), [this](const PDFTileKey &key) {
        if (key.page < 0 || key.page >= pageCount())
            return;
        const QRectF page = pageRectInViewport(key.page);
        QRect area;
        if (key.scaleKey == PDFTileRenderer::scaleKeyFor(deviceScale())) {
            // The tile's own square: an edited page's tiles land together,
            // and their squares add up to one paint of what changed.
            const double dpr = effectiveDevicePixelRatio();
            const QPointF origin(std::round(page.x() * dpr) / dpr, std::round(page.y() * dpr) / dpr);
            const double side = PDFTileRenderer::tileSize / dpr;
            area = QRectF(origin.x() + key.column * side, origin.y() + key.row * side, side, side)
                       .intersected(page)
                       .toAlignedRect();
        } else if (key.scaleKey == m_previousScaleKey && m_missingAtLastPaint > 0) {
            area = page.toAlignedRect(); // drawn scaled where this scale's tiles are missing
        } else {
            return; // a scale not on screen (an edited page's other zooms)
        }
        area &= viewport()->rect();
        // Taken in by the paint under way, which draws it.
        if (area.isEmpty() || (m_paintClip && m_paintClip->contains(area)))
            return;
        viewport()->update(area);
    });
    connect(m_renderer, &PDFTileRenderer::tileCompleted, viewport(), [this](const PDFTileKey &key) {
        // What the cut tile showed is unchanged; only paper painted beside it
        // is out of date.
        if (!m_shortTilePainted || key.page < 0 || key.page >= pageCount())
            return;
        const double dpr = effectiveDevicePixelRatio();
        const QRectF page = pageRectInViewport(key.page);
        const QPointF origin(std::round(page.x() * dpr) / dpr, std::round(page.y() * dpr) / dpr);
        const double side = PDFTileRenderer::tileSize / dpr;
        viewport()->update(QRectF(origin.x() + key.column * side, origin.y() + key.row * side, side, side)
                               .toAlignedRect()
                           & viewport()->rect());
    });
    connect(m_renderer, &PDFTileRenderer::pageTextReady, this, [this](int page) {
        if (page >= 0 && page < int(m_textReady.size()))
            m_textReady[size_t(page)] = 1;
    });
}

VeskloreView::~VeskloreView()
{
    // The renderer (a child) waits for its workers; a box reader stops at
    // its next page instead of reading the rest of the document.
    if (m_sizesCancelled)
        m_sizesCancelled->store(true);
}

void VeskloreView::setImageCache(PageImageCache *images)
{
    m_renderer->setImageCache(images);
    m_previousScaleKey = 0;
    viewport()->update();
}

void VeskloreView::setDocument(std::shared_ptr<pdf::PDFDocument> document)
{
    if (document == m_document)
        return;
    m_document = std::move(document);
    m_selection.reset();
    m_dragStart.reset();
    m_renderer->setDocument(m_document && !m_document->isLocked() ? m_document : nullptr);
    resetPages();
}

void VeskloreView::resetPages()
{
    ++m_sizesGeneration;
    if (m_sizesCancelled)
        m_sizesCancelled->store(true);
    m_sizesAfterPaint = false;
    m_firstPageShown = false;
    m_layout.assign(0, {});
    m_textReady.clear();
    m_sizesLoaded = false;
    const bool locked = m_document && m_document->isLocked();
    showPasswordPanel(locked);
    const int count = m_document && !locked ? m_document->pageCount() : 0;
    if (count > 0) {
        // Only the first page is read here; the rest follow from a worker.
        PageBox first;
        if (auto page = m_document->page(0)) {
            first.box = page->bounds();
            first.rotation = page->rotation();
        }
        if (first.box.isEmpty())
            first.box = QRectF(0, 0, 612, 792);
        const bool swap = first.rotation == 90 || first.rotation == 270;
        first.size = saneVeskloreSize(swap ? first.box.size().transposed() : first.box.size());
        m_layout.assign(count, first);
        m_textReady.assign(size_t(count), 0);
        // Read after the first complete paint, also in a view about to be
        // shown (a new tab's): the reader takes the document's lock page by
        // page, which in a long book keeps the first paint waiting. Should
        // no paint come (a minimised window, a tab behind), a little later
        // anyway.
        m_sizesAfterPaint = true;
        loadPageSizesUnlessPainted(m_sizesGeneration, m_paintCount, 0);
    }
    m_currentPage = m_layout.empty() ? -1 : 0;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    if (m_autoScales)
        applyAutoScale();
    relayout(false);
    emit pageChanged();
}

void VeskloreView::setPresentationStyle(bool on)
{
    if (on == m_presentation)
        return;
    m_presentation = on;
    m_gap = on ? 0 : pageGap;
    setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    if (m_autoScales)
        applyAutoScale();
    relayout(false);
}

void VeskloreView::reloadPages()
{
    if (!m_document || m_document->isLocked() || m_layout.empty())
        return;
    // A page removed or moved in: the list follows the new count (the
    // sizes read below correct the placeholders), and no page's text is
    // known any more.
    const int count = m_document->pageCount();
    if (count <= 0) {
        resetPages();
        return;
    }
    const bool resized = count != pageCount();
    if (resized) {
        m_layout.resize(count);
        m_currentPage = std::min(m_currentPage, count - 1);
    }
    m_textReady.assign(size_t(count), 0);
    m_renderer->setDocument(m_document);
    m_previousScaleKey = 0; // the old tiles are gone
    ++m_sizesGeneration;
    if (m_sizesCancelled)
        m_sizesCancelled->store(true);
    m_sizesAfterPaint = false;
    loadPageSizes();
    if (resized)
        relayout(true); // the pages added get a place until their boxes come
    viewport()->update();
}

void VeskloreView::redrawPages(const std::set<int> &pages)
{
    std::set<int> valid;
    for (const int page : pages)
        if (page >= 0 && page < pageCount())
            valid.insert(page);
    if (valid.empty())
        return;
    // Nothing on screen changes until their new tiles land, each of which
    // repaints its own area.
    m_renderer->redrawPages(valid);
}

void VeskloreView::loadPageSizesUnlessPainted(quint64 generation, int paints, int waited)
{
    QTimer::singleShot(sizesWithoutPaintMs, this, [this, generation, paints, waited] {
        if (!m_sizesAfterPaint || generation != m_sizesGeneration)
            return;
        // Painted meanwhile, its tiles still coming: the complete paint
        // reads them. A long book's reader would otherwise hold the
        // document's lock while the first page records.
        const bool painting = m_paintCount != paints || (m_paintCount > 0 && m_missingAtLastPaint > 0);
        if (painting && waited + sizesWithoutPaintMs < sizesAfterPaintLimitMs) {
            loadPageSizesUnlessPainted(generation, m_paintCount, waited + sizesWithoutPaintMs);
            return;
        }
        m_sizesAfterPaint = false;
        loadPageSizes();
    });
}

void VeskloreView::loadPageSizes()
{
    const quint64 generation = m_sizesGeneration;
    auto doc = m_document;
    QPointer<VeskloreView> self(this);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_sizesCancelled = cancelled;
    // On the tile workers behind every tile of the first paint: reading
    // the boxes takes the document's lock page by page, and a reader that
    // started first would keep the first page's recording waiting (the
    // lock is not fair: the reader takes it again before the recording
    // worker wakes).
    m_renderer->pool()->start([doc, generation, self, cancelled] {
        std::vector<std::pair<QRectF, int>> boxes;
        const int count = doc->pageCount();
        boxes.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            if (cancelled->load())
                return;
            auto page = doc->page(i);
            boxes.emplace_back(page ? page->bounds() : QRectF(), page ? page->rotation() : 0);
        }
        QMetaObject::invokeMethod(qApp, [self, generation, boxes = std::move(boxes)] {
            if (!self || self->m_sizesGeneration != generation || int(boxes.size()) != self->pageCount())
                return;
            std::vector<PageBox> pages(boxes.size());
            for (size_t i = 0; i < boxes.size(); ++i) {
                PageBox info = self->m_layout.box(int(i));
                if (boxes[i].first.isEmpty() && i > 0) {
                    pages[i] = info; // a page the file cannot provide keeps the first page's size
                    continue;
                }
                info.box = boxes[i].first.isEmpty() ? info.box : boxes[i].first;
                info.rotation = boxes[i].second;
                const bool swap = info.rotation == 90 || info.rotation == 270;
                info.size = saneVeskloreSize(swap ? info.box.size().transposed() : info.box.size());
                pages[i] = info;
            }
            self->m_layout.setBoxes(pages);
            self->m_sizesLoaded = true;
            if (self->m_autoScales)
                self->applyAutoScale();
            self->relayout(true);
        }, Qt::QueuedConnection);
    }, -2);
}

QSizeF VeskloreView::pageSize(int page) const
{
    return page >= 0 && page < pageCount() ? m_layout.box(page).size : QSizeF();
}

void VeskloreView::setDisplayMode(PDFDisplayMode mode)
{
    if (mode == m_mode)
        return;
    const int keep = m_currentPage;
    m_mode = mode;
    if (m_autoScales)
        applyAutoScale();
    relayout(false);
    if (keep >= 0)
        goToPage(keep);
}

void VeskloreView::setAutoScales(bool on)
{
    m_autoScales = on;
    if (on) {
        applyAutoScale();
        relayout(true);
    }
}

void VeskloreView::applyAutoScale()
{
    if (m_layout.empty())
        return;
    const double widest = m_layout.widest(isTwoUp(m_mode));
    const double gaps = isTwoUp(m_mode) ? 3 * m_gap : 2 * m_gap;
    const double available = std::max(50.0, double(viewport()->width()) - gaps);
    double fit = available / widest;
    if (m_presentation) {
        // A whole page on the screen.
        fit = std::min(fit, std::max(50.0, double(viewport()->height())) / m_layout.tallest());
    }
    const double scale = std::clamp(fit, minScale, maxScale);
    if (std::abs(scale - m_scale) > 1e-9) {
        m_scale = scale;
        emit scaleChanged();
    }
}

void VeskloreView::setScaleFactor(double scale)
{
    m_autoScales = false;
    scale = std::clamp(std::isfinite(scale) ? scale : 1.0, minScale, maxScale);
    if (scale == m_scale) {
        m_zoomAnchor.reset();
        return;
    }
    const QPointF anchor = m_zoomAnchor.value_or(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
    m_zoomAnchor.reset();
    const auto under = pageAt(anchor);
    if (m_missingAtLastPaint == 0 || m_previousScaleKey == 0)
        m_previousScaleKey = PDFTileRenderer::scaleKeyFor(deviceScale());
    m_scale = scale;
    // The new scale is reported before the page it moved to, so whoever
    // writes both back never sees the new page with the old scale.
    m_holdPageSignal = true;
    relayout(false);
    if (under) {
        const QPointF now = viewportPointFromPage(under->first, under->second);
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(std::lround(now.x() - anchor.x())));
        verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::lround(now.y() - anchor.y())));
    }
    m_holdPageSignal = false;
    emit scaleChanged();
    if (std::exchange(m_pageSignalHeld, false))
        emit pageChanged();
}

double VeskloreView::effectiveDevicePixelRatio() const
{
    return m_dprOverride > 0 ? m_dprOverride : devicePixelRatioF();
}

double VeskloreView::deviceScale() const
{
    return m_scale * effectiveDevicePixelRatio();
}

void VeskloreView::setDevicePixelRatioOverride(double ratio)
{
    m_dprOverride = ratio > 0 ? ratio : 0;
    viewport()->update();
}

PageLayout::Options VeskloreView::layoutOptions() const
{
    PageLayout::Options o;
    o.scale = m_scale;
    o.gap = m_gap;
    o.twoUp = isTwoUp(m_mode);
    o.continuous = isContinuous(m_mode);
    o.current = m_currentPage;
    o.viewportWidth = viewport()->width();
    o.viewportHeight = viewport()->height();
    o.presentation = m_presentation;
    return o;
}

void VeskloreView::relayout(bool keepPosition)
{
    // The reading place: the first page reaching below the view's top, how
    // far into it the top is in points, or how far above it in pixels of
    // gap. Read from the layout as it stands, since the scale (and the
    // page sizes) may already be new.
    struct Place
    {
        int page = -1;
        double pointsIntoPage = 0;
        double gapAbove = 0;
    };
    std::optional<Place> keep;
    if (keepPosition && m_layoutScale > 0) {
        const double top = verticalScrollBar()->value();
        const int page = m_layout.firstPageEndingBelow(top);
        const QRectF r = m_layout.rect(page);
        if (page >= 0 && !r.isNull()) {
            Place place;
            place.page = page;
            if (top < r.top())
                place.gapAbove = r.top() - top;
            else
                place.pointsIntoPage = (top - r.top()) / m_layoutScale;
            keep = place;
        }
    }
    m_layout.layout(layoutOptions());
    m_contentSize = QSize(int(std::ceil(m_layout.contentWidth())), int(std::ceil(m_layout.contentHeight())));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, m_contentSize.width() - viewport()->width()));
    verticalScrollBar()->setRange(0, std::max(0, m_contentSize.height() - viewport()->height()));
    m_layoutScale = m_scale;
    if (keep) {
        const QRectF r = m_layout.rect(keep->page);
        if (!r.isNull())
            verticalScrollBar()->setValue(
                int(std::lround(r.top() + keep->pointsIntoPage * m_scale - keep->gapAbove)));
    }
    updateCurrentPage();
    viewport()->update();
    requestFirstScreen();
}

void VeskloreView::requestFirstScreen()
{
    // Before the first complete paint only: the worker renders while the
    // rest of a new tab is built and laid out, instead of from its first
    // paint on. A view not shown (a tab behind) waits for its paint.
    if (m_firstPageShown || m_layout.empty() || !isVisible() || viewport()->size().isEmpty())
        return;
    const QRect all = viewport()->rect();
    const QPointF offset = contentOffset();
    m_layout.forEachPageBetween(all.top() - offset.y() - 1, all.bottom() - offset.y() + 1,
                                [&](int i, const QRectF &layout) {
        const QRectF r = layout.translated(offset);
        if (r.isNull() || !r.intersects(QRectF(all)))
            return;
        const std::optional<TileSpan> span = tileSpan(r, all);
        if (!span)
            return;
        std::vector<PDFTileKey> wanted;
        for (int row = span->r0; row <= span->r1; ++row)
            for (int column = span->c0; column <= span->c1; ++column)
                wanted.push_back(PDFTileKey{i, span->scaleKey, column, row});
        m_renderer->requestTogether(wanted, span->device);
    });
}

std::optional<VeskloreView::TileSpan> VeskloreView::tileSpan(const QRectF &pageRect, const QRect &clip) const
{
    const double dpr = effectiveDevicePixelRatio();
    TileSpan span;
    // Snap the page's origin to a device pixel so tiles are not resampled.
    span.origin = QPointF(std::round(pageRect.x() * dpr) / dpr, std::round(pageRect.y() * dpr) / dpr);
    span.rect = QRectF(span.origin, pageRect.size());
    span.visible = span.rect.intersected(QRectF(clip)).intersected(QRectF(viewport()->rect()));
    if (span.visible.isEmpty())
        return std::nullopt;
    span.scaleKey = PDFTileRenderer::scaleKeyFor(m_scale * dpr);
    const double T = PDFTileRenderer::tileSize;
    const QRectF local = span.visible.translated(-span.origin); // logical pixels from the page's corner
    span.c0 = std::max(0, int(local.left() * dpr / T));
    span.c1 = int((local.right() * dpr - 0.5) / T);
    span.r0 = std::max(0, int(local.top() * dpr / T));
    span.r1 = int((local.bottom() * dpr - 0.5) / T);
    span.device = QRect(QPoint(int(std::floor(local.left() * dpr)), int(std::floor(local.top() * dpr))),
                        QPoint(int(std::ceil(local.right() * dpr)) - 1, int(std::ceil(local.bottom() * dpr)) - 1));
    return span;
}

QPointF VeskloreView::contentOffset() const
{
    const double frameWidth = std::max(m_contentSize.width(), viewport()->width());
    Q_UNUSED(frameWidth);
    return QPointF(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

QRectF VeskloreView::pageRectInViewport(int page) const
{
    const QRectF r = m_layout.rect(page);
    return r.isNull() ? QRectF() : r.translated(contentOffset());
}

QTransform VeskloreView::pageTransform(int page) const
{
    const PageBox &info = m_layout.box(page);
    const QRectF layout = m_layout.rect(page);
    QTransform t = pdfPageToRendered(info.box, info.rotation);
    t *= QTransform::fromScale(m_scale, m_scale);
    t *= QTransform::fromTranslate(layout.x(), layout.y());
    return t;
}

std::optional<std::pair<int, QPointF>> VeskloreView::pageAt(QPointF viewportPoint) const
{
    const QPointF content = viewportPoint - contentOffset();
    const std::optional<int> page = m_layout.pageAt(content);
    if (!page)
        return std::nullopt;
    return std::make_pair(*page, pageTransform(*page).inverted().map(content));
}

QPointF VeskloreView::viewportPointFromPage(int page, QPointF pagePoint) const
{
    if (page < 0 || page >= pageCount())
        return {};
    return pageTransform(page).map(pagePoint) + contentOffset();
}

void VeskloreView::updateCurrentPage()
{
    int current = m_currentPage;
    if (isContinuous(m_mode) && !m_layout.empty()) {
        const double top = verticalScrollBar()->value() + m_gap + 1;
        current = m_layout.firstPageEndingBelow(top);
        if (current < 0)
            current = pageCount() - 1;
    }
    if (current != m_currentPage) {
        m_currentPage = current;
        if (m_holdPageSignal)
            m_pageSignalHeld = true;
        else
            emit pageChanged();
    }
}

void VeskloreView::goToPage(int index)
{
    if (index < 0 || index >= pageCount())
        return;
    if (!isContinuous(m_mode)) {
        const int before = m_currentPage;
        m_currentPage = index;
        relayout(false);
        verticalScrollBar()->setValue(0);
        if (before != m_currentPage)
            emit pageChanged();
        return;
    }
    const QRectF layout = m_layout.rect(index);
    verticalScrollBar()->setValue(int(layout.top()) - m_gap);
    updateCurrentPage();
    if (m_currentPage != index && layout.top() > 0) {
        // Pages near the end cannot scroll to the top; the page asked for
        // is current all the same.
        m_currentPage = index;
        emit pageChanged();
    }
}

void VeskloreView::goToRect(int page, const QRectF &rect)
{
    if (page < 0 || page >= pageCount())
        return;
    if (!isContinuous(m_mode) && !m_layout.rect(page).isValid())
        goToPage(page);
    const QRectF target = pageTransform(page).mapRect(rect);
    verticalScrollBar()->setValue(int(target.center().y() - viewport()->height() / 2.0));
    if (target.width() < viewport()->width())
        horizontalScrollBar()->setValue(int(target.center().x() - viewport()->width() / 2.0));
    updateCurrentPage();
}

void VeskloreView::setCurrentSelection(const std::optional<pdf::PDFSelection> &selection, bool animate)
{
    Q_UNUSED(animate);
    if (selection == m_selection)
        return;
    m_selection = selection;
    viewport()->update();
    emit selectionChanged();
}

void VeskloreView::setDarkContent(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    viewport()->update();
}

bool VeskloreView::hasViewFocus() const
{
    QWidget *focus = QApplication::focusWidget();
    return focus == this || focus == viewport();
}

void VeskloreView::scrollContentsBy(int dx, int dy)
{
    updateCurrentPage();
    // The pixels still in view move; only the uncovered strip is painted
    // (the password panel, a child, stays where it is).
    viewport()->scroll(dx, dy, viewport()->rect());
}

void VeskloreView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_autoScales)
        applyAutoScale();
    relayout(true);
    if (m_passwordPanel)
        m_passwordPanel->setGeometry(viewport()->rect());
}

void VeskloreView::paintEvent(QPaintEvent *event)
{
    const QRect clip = event->rect();
    // Tiles finished since the last events were handled are drawn now.
    m_paintClip = event->region();
    m_renderer->takeFinished();
    m_paintClip.reset();
    QPainter p(viewport());
    std::set<int> keep;
    ++m_paintCount;
    m_missingAtLastPaint = 0;
    std::vector<std::pair<int, QRectF>> shown;
    // The background only beside the pages: one fill of the whole view
    // would be handed to Qt's fill threads on every frame and then be
    // painted over by the tiles.
    QRegion background(clip);
    const QRectF inView(viewport()->rect());
    const QPointF offset = contentOffset();
    // Only the rows that can meet the view or the clip (with the shadow's
    // margin) are looked at.
    const double from = std::min<double>(clip.top(), 0) - 9, to = std::max<double>(clip.bottom(), inView.bottom()) + 9;
    m_layout.forEachPageBetween(from - offset.y(), to - offset.y(), [&](int i, const QRectF &layout) {
        const QRectF r = layout.translated(offset);
        if (r.isNull())
            return;
        // A scroll repaints only the uncovered strip: the pages still in
        // view keep their queued tiles even when this paint misses them.
        if (r.intersects(inView))
            keep.insert(i);
        if (r.bottom() + 8 < clip.top() || r.top() - 8 > clip.bottom())
            return;
        if (r.right() + 8 < clip.left() || r.left() - 8 > clip.right())
            return;
        shown.emplace_back(i, r);
        // Whole pixels inside the page; its fractional edge gets both.
        const QRect inner(QPoint(int(std::ceil(r.left())) + 1, int(std::ceil(r.top())) + 1),
                          QPoint(int(std::floor(r.right())) - 2, int(std::floor(r.bottom())) - 2));
        if (inner.isValid())
            background -= inner;
    });
    const QColor backgroundColour = m_presentation ? QColor(Qt::black) : palette().color(QPalette::Base).darker(104);
    const double dpr = effectiveDevicePixelRatio();
    m_wholeFills = event->region().rectCount() <= 1;
    if (backgroundColour != m_shadowBackground) {
        m_shadowBackground = backgroundColour;
        // The frames blended over the background by the raster engine
        // itself, so the colours are the ones blending them would give.
        QImage pixel(1, 1, QImage::Format_RGB32);
        for (int k = shadowFrames; k >= 1; --k) {
            pixel.fill(backgroundColour);
            QPainter blend(&pixel);
            for (int j = k; j <= shadowFrames; ++j)
                blend.fillRect(QRect(0, 0, 1, 1), QColor(0, 0, 0, 22 - 4 * j));
            blend.end();
            m_shadowColours[size_t(k)] = pixel.pixelColor(0, 0);
        }
    }
    for (const QRect &part : background)
        fillInBands(p, part, backgroundColour, dpr, m_wholeFills);
    for (const auto &[page, rect] : shown)
        paintPage(p, page, rect, clip, keep);
    m_renderer->retainPages(keep);
    // Behind the first complete paint: the reader takes the document's
    // lock page by page, which would keep the first page's recording and
    // rendering waiting.
    if (m_sizesAfterPaint && m_missingAtLastPaint == 0) {
        m_sizesAfterPaint = false;
        loadPageSizes();
    }
    if (!m_firstPageShown && m_missingAtLastPaint == 0 && !m_layout.empty()) {
        m_firstPageShown = true;
        // Queued: whoever starts work on it does so after this frame.
        QMetaObject::invokeMethod(this, &VeskloreView::firstPageShown, Qt::QueuedConnection);
    }
}

void VeskloreView::paintPage(QPainter &p, int page, const QRectF &pageRect, const QRect &clip, std::set<int> &keep)
{
    keep.insert(page);
    const double dpr = effectiveDevicePixelRatio();
    const std::optional<TileSpan> span = tileSpan(pageRect, clip);
    const QPointF origin = span ? span->origin
                                : QPointF(std::round(pageRect.x() * dpr) / dpr, std::round(pageRect.y() * dpr) / dpr);
    const QRectF rect(origin, pageRect.size());

    // Shadow: a few widening translucent frames below and around the page,
    // drawn as strips beside it: a blend under the whole page would cost as
    // much as the page's tiles on every frame. Each frame's strips get the
    // colour of it and the wider frames blended over the background, in
    // one opaque fill, widest first: the same pixels as blending the
    // frames one by one, without the blends.
    const int frames = m_presentation ? 0 : shadowFrames;
    for (int k = frames; k >= 1; --k) {
        const QRectF outer = rect.adjusted(-k * 0.5, -k * 0.25, k * 0.5, k);
        const QRectF strips[] = {
            QRectF(outer.left(), outer.top(), outer.width(), rect.top() - outer.top()),
            QRectF(outer.left(), rect.bottom(), outer.width(), outer.bottom() - rect.bottom()),
            QRectF(outer.left(), rect.top(), rect.left() - outer.left(), rect.height()),
            QRectF(rect.right(), rect.top(), outer.right() - rect.right(), rect.height()),
        };
        for (const QRectF &strip : strips)
            if (strip.intersects(QRectF(clip)))
                fillInBands(p, strip.intersected(QRectF(clip)), m_shadowColours[size_t(k)], dpr, m_wholeFills);
    }
    // Paper under what tiles do not cover (before the dark inversion, so
    // a page waiting for tiles is dark too).
    const QColor paper(255, 255, 255);

    if (!span)
        return;
    const int key = span->scaleKey;
    const double T = PDFTileRenderer::tileSize;
    const QRectF visible = span->visible;
    const int c0 = span->c0, c1 = span->c1, r0 = span->r0, r1 = span->r1;
    const int prevKey = m_previousScaleKey;
    // Missing tiles first get paper and the previous scale's tiles over
    // their area, each old tile drawn once; the tiles of this scale are
    // drawn over them afterwards.
    QRectF missing;
    std::vector<QRectF> missingTiles;
    std::vector<PDFTileKey> wanted;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            const PDFTileKey tk{page, key, c, r};
            if (m_renderer->contains(tk))
                continue;
            const QRectF target(origin.x() + c * T / dpr, origin.y() + r * T / dpr, T / dpr, T / dpr);
            missingTiles.push_back(target.intersected(rect));
            missing |= missingTiles.back();
            ++m_missingAtLastPaint;
            wanted.push_back(tk);
        }
    }
    m_renderer->requestTogether(wanted, span->device);
    if (!missing.isEmpty() && prevKey != 0 && prevKey != key) {
        const double pds = PDFTileRenderer::deviceScaleOf(prevKey);
        const QRectF area = missing.translated(-origin); // logical pixels from the page's corner
        const double toOld = pds / m_scale;               // logical px -> previous device px
        const int pc0 = std::max(0, int(area.left() * toOld / T)), pc1 = int((area.right() * toOld - 0.5) / T);
        const int pr0 = std::max(0, int(area.top() * toOld / T)), pr1 = int((area.bottom() * toOld - 0.5) / T);
        p.save();
        p.setClipRect(missing);
        // Nearest-pixel scaling: this frame only bridges the few frames
        // until the new tiles arrive, and a filtered scale of the whole
        // view would not fit in one frame.
        for (int pr = pr0; pr <= pr1; ++pr) {
            for (int pc = pc0; pc <= pc1; ++pc) {
                const QImage *img = m_renderer->tilePointer(PDFTileKey{page, prevKey, pc, pr});
                const QRectF cell(origin.x() + pc * T / toOld, origin.y() + pr * T / toOld, T / toOld, T / toOld);
                if (!img || img->isNull()) {
                    fillInBands(p, cell.intersected(rect), paper, dpr, m_wholeFills);
                    continue;
                }
                const QRectF drawn(cell.topLeft(), QSizeF(img->width() / toOld, img->height() / toOld));
                const QRectF onPage = cell.intersected(rect);
                if (drawn.width() + 0.5 / dpr < onPage.width() || drawn.height() + 0.5 / dpr < onPage.height())
                    fillInBands(p, onPage, paper, dpr, m_wholeFills); // an edge tile a rounding short of the page's edge
                p.drawImage(drawn, *img);
            }
        }
        p.restore();
    } else {
        for (const QRectF &target : missingTiles)
            fillInBands(p, target, paper, dpr, m_wholeFills);
    }
    const std::optional<DirectTarget> direct = directTargetOf(p);
    // Tiles copied straight into the image, after everything the painter
    // draws on the page (the dark inversion among it).
    std::vector<std::pair<QRect, const QImage *>> copies;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            const QImage *img = m_renderer->tilePointer(PDFTileKey{page, key, c, r});
            if (!img)
                continue;
            const QRectF target(origin.x() + c * T / dpr, origin.y() + r * T / dpr, T / dpr, T / dpr);
            const QRectF onPage = target.intersected(rect);
            if (img->isNull()) {
                // A tile that failed: hatched, the rest of the page stays readable.
                p.fillRect(onPage, paper);
                p.fillRect(onPage, QBrush(QColor(200, 80, 80, 90), Qt::BDiagPattern));
                continue;
            }
            const QRectF drawn(target.topLeft(), QSizeF(img->width() / dpr, img->height() / dpr));
            // An edge tile a rounding short of the page's edge: paper in
            // the sliver it leaves (tiles sit on whole device pixels, so
            // the sliver starts where the tile ends), not under the tile.
            const QRectF right(drawn.right(), onPage.top(), onPage.right() - drawn.right(), onPage.height());
            const QRectF below(onPage.left(), drawn.bottom(), onPage.width(), onPage.bottom() - drawn.bottom());
            if (drawn.width() + 0.5 / dpr < onPage.width()) {
                fillInBands(p, right, paper, dpr, m_wholeFills);
                m_shortTilePainted |= right.intersects(QRectF(clip));
            }
            if (drawn.height() + 0.5 / dpr < onPage.height()) {
                fillInBands(p, below, paper, dpr, m_wholeFills);
                m_shortTilePainted |= below.intersects(QRectF(clip));
            }
            // Drawn at the tile's own pixels: no resampling.
            if (direct) {
                if (const std::optional<QRect> at = deviceAreaOf(*direct, drawn, *img)) {
                    copies.emplace_back(*at, img);
                    continue;
                }
            }
            drawTileInBands(p, drawn, *img);
        }
    }
    if (m_dark) {
        // Dark content: the page inverted, a difference with white. Tiles
        // copied straight in are inverted as they are copied, so the
        // difference covers only the rest, in device pixels.
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        if (copies.empty()) {
            fillInBands(p, visible, Qt::white, dpr);
        } else {
            const QTransform toDevice = p.worldTransform().inverted() * p.deviceTransform();
            p.setWorldTransform(toDevice.inverted());
            const QRectF d = toDevice.mapRect(visible);
            QRegion rest(QRect(QPoint(qRound(d.left()), qRound(d.top())),
                               QPoint(qRound(d.right()) - 1, qRound(d.bottom()) - 1)));
            for (const auto &copy : copies)
                rest -= copy.first;
            for (const QRect &part : rest)
                fillInBands(p, part, Qt::white, 1.0);
        }
        p.restore();
    }
    if (!copies.empty()) {
        copyTiles(*direct, std::move(copies), m_dark ? 0x00ffffffu : 0u);
        finishCopiesPastCache();
    }
    if (m_selection && !m_selection->isEmpty()) {
        const QColor colour = m_selection->color.value_or(palette().color(QPalette::Highlight));
        QColor fill = colour;
        fill.setAlpha(m_selection->color ? 255 : 110);
        p.save();
        p.setCompositionMode(m_selection->color ? QPainter::CompositionMode_Multiply
                                                : QPainter::CompositionMode_SourceOver);
        const QTransform t = pageTransform(page) * QTransform::fromTranslate(contentOffset().x(), contentOffset().y());
        for (const auto &piece : m_selection->linePieces()) {
            if (piece.pageIndex == page)
                p.fillRect(t.mapRect(piece.bounds), fill);
        }
        p.restore();
    }
}

void VeskloreView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    m_dragged = false;
    m_dragStart = pageAt(event->position());
    // A press soon after a double-click nearby is the third click.
    if (m_dragStart && m_lastDoubleClick.isValid()
        && m_lastDoubleClick.elapsed() < QApplication::doubleClickInterval()
        && (event->position() - m_lastDoubleClickPos).manhattanLength() < 6) {
        m_lastDoubleClick.invalidate();
        auto page = m_document ? m_document->page(m_dragStart->first) : nullptr;
        if (page && m_textReady[size_t(m_dragStart->first)])
            setCurrentSelection(page->lineSelection(m_dragStart->second));
        m_dragStart.reset();
        return;
    }
    if (m_selection && !m_selection->color)
        setCurrentSelection(std::nullopt);
}

void VeskloreView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragStart || !(event->buttons() & Qt::LeftButton) || !m_document)
        return;
    const auto here = pageAt(event->position());
    if (!here)
        return;
    m_dragged = true;
    // Text not read yet: the selection waits rather than the main thread.
    const int from = std::min(m_dragStart->first, here->first), to = std::max(m_dragStart->first, here->first);
    for (int i = from; i <= to; ++i)
        if (!m_textReady[size_t(i)])
            return;
    auto sel = m_document->selection(m_dragStart->first, m_dragStart->second, here->first, here->second);
    setCurrentSelection(sel.isEmpty() ? std::nullopt : std::optional(sel));
}

void VeskloreView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragStart || m_dragged || !m_document) {
        m_dragStart.reset();
        return QAbstractScrollArea::mouseReleaseEvent(event);
    }
    const auto hit = *m_dragStart;
    m_dragStart.reset();
    auto page = m_document->page(hit.first);
    if (!page)
        return;
    for (const pdf::PDFLink &link : page->links()) {
        if (!link.bounds.contains(hit.second))
            continue;
        if (link.destination)
            emit internalLinkActivated(link.destination->pageIndex);
        else if (link.url)
            emit externalLinkActivated(QUrl(*link.url));
        return;
    }
    if (auto annotation = page->annotationAt(hit.second))
        emit annotationHit(*annotation);
}

void VeskloreView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_document)
        return;
    const auto hit = pageAt(event->position());
    m_lastDoubleClick.start();
    m_lastDoubleClickPos = event->position();
    m_dragStart.reset();
    if (!hit || !m_textReady[size_t(hit->first)])
        return;
    if (auto page = m_document->page(hit->first)) {
        auto sel = page->wordSelection(hit->second);
        setCurrentSelection(sel.isEmpty() ? std::nullopt : std::optional(sel));
    }
}

void VeskloreView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void VeskloreView::copy()
{
    if (m_selection && !m_selection->isEmpty())
        QGuiApplication::clipboard()->setText(m_selection->string());
}

bool VeskloreView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            setZoomAnchor(gesture->position());
            setScaleFactor(m_scale * (1.0 + gesture->value()));
            return true;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void VeskloreView::showPasswordPanel(bool show)
{
    if (!show) {
        if (m_passwordPanel) {
            m_passwordPanel->deleteLater();
            m_passwordPanel = nullptr;
            m_passwordField = nullptr;
            m_passwordMessage = nullptr;
        }
        return;
    }
    if (m_passwordPanel)
        return;
    m_passwordPanel = new QWidget(viewport());
    auto *column = new QVBoxLayout(m_passwordPanel);
    column->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(tr("This document is password protected."), m_passwordPanel);
    title->setAlignment(Qt::AlignCenter);
    m_passwordField = new QLineEdit(m_passwordPanel);
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_passwordField->setPlaceholderText(tr("Password"));
    m_passwordField->setFixedWidth(220);
    m_passwordMessage = new QLabel(m_passwordPanel);
    m_passwordMessage->setAlignment(Qt::AlignCenter);
    auto *unlock = new QPushButton(tr("Unlock"), m_passwordPanel);
    column->addWidget(title);
    column->addWidget(m_passwordField, 0, Qt::AlignCenter);
    column->addWidget(m_passwordMessage);
    column->addWidget(unlock, 0, Qt::AlignCenter);
    auto attempt = [this] {
        if (m_passwordField)
            tryPassword(m_passwordField->text());
    };
    connect(m_passwordField, &QLineEdit::returnPressed, this, attempt);
    connect(unlock, &QPushButton::clicked, this, attempt);
    m_passwordPanel->setGeometry(viewport()->rect());
    m_passwordPanel->show();
}

void VeskloreView::tryPassword(const QString &password)
{
    if (!m_document || !m_document->isLocked())
        return;
    if (!m_document->unlock(password)) {
        if (m_passwordMessage)
            m_passwordMessage->setText(tr("Wrong password"));
        if (m_passwordField)
            m_passwordField->selectAll();
        return;
    }
    m_renderer->setDocument(m_document);
    resetPages();
    emit documentUnlocked();
}

} // namespace vesk

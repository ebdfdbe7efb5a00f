/*
 * Lays out page cards as a scrolling grid, paints the visible ones, and turns mouse input into
 * navigation and page edits. Model signals lead to syncFromModel(), which hands the document to
 * the cache and calls relayout() when the page count changes. relayout() fills m_rowTops, the
 * table that cardRect(), pageAt() and paintEvent() all read, so it must run before any of them can
 * give a useful answer. Painting also drives loading: paintEvent() requests the images it wants,
 * and the cache's ready signal repaints the card concerned. Edits go to the organizer, and their
 * effects come back through the model's signals.
 */
#include "viewer/views/sidebars/ThumbnailSidebarView.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "library/support/Preferences.h"
#include "platform/pdf/PDFDocument.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/PageOrganizeViewModel.h"
#include "viewer/ThumbnailCache.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/views/PDFTabHost.h"
#include "ui/controls/RasterBands.h"

#include <QApplication>
#include <QDrag>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace vesk {

namespace thumbnail_sidebar_detail {

// Used both to measure the number's strip and to paint it; a different font in either place would
// make the digits overflow or float in the strip.
QFont cardNumberFont()
{
    return style::systemFont(11, QFont::Medium);
}

// The line height with 3 points above and below: a font 14 points high gives 3 + 14 + 3 = 20.
double cardNumberHeight()
{
    return 3 + QFontMetricsF(cardNumberFont()).height() + 3;
}

// Null when there is no model, no document, or no PDF in the document, so callers need only one
// check.
std::shared_ptr<pdf::PDFDocument> pdfOf(DocumentViewModel *model)
{
    VeskloreDocument *document = model ? model->document() : nullptr;
    return document ? document->pdfDocument() : nullptr;
}

} // namespace thumbnail_sidebar_detail
using namespace thumbnail_sidebar_detail;

// The cache is looked up among the model's direct children and, if new, parented to the model.
// Repeated calls therefore share one cache, and it is deleted with the model, not with a sidebar.
ThumbnailCache *ThumbnailSidebarView::cacheFor(DocumentViewModel *model)
{
    if (!model)
        return nullptr;
    if (auto *cache = model->findChild<ThumbnailCache *>(QString(), Qt::FindDirectChildrenOnly))
        return cache;
    // In the tab's image cache, whose invalidations (a mark edited, pages
    // turned or moved) reach the thumbnails with the page tiles.
    return new ThumbnailCache(model->pageImages(), model);
}

PageOrganizeViewModel *ThumbnailSidebarView::organizerFor(DocumentViewModel *model)
{
    if (!model)
        return nullptr;
    if (auto *organizer = model->findChild<PageOrganizeViewModel *>(QString(), Qt::FindDirectChildrenOnly))
        return organizer;
    return new PageOrganizeViewModel(model);
}

int ThumbnailSidebarView::columnCount(double width)
{
    // Each column costs its 90 points plus one gap, and the last column has no gap after it, hence
    // the extra spacing in the numerator. Width 302 gives usable 286, and (286 + 8) / 98 = 3
    // columns; width 301 falls just short and gives 2.
    const double usable = width - 2 * gridPadding;
    const int n = int(std::floor((usable + spacing) / (minThumbWidth + spacing)));
    return std::max(1, n);
}

ThumbnailSidebarView::ThumbnailSidebarView(DocumentViewModel *model, ThumbnailCache *cache,
                                           PageOrganizeViewModel *organizer, QWidget *parent)
    : QAbstractScrollArea(parent), m_model(model), m_cache(cache), m_organizer(organizer)
{
    setObjectName(QStringLiteral("thumbnailSidebar"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area passes its viewport's mouse and drag events to the handlers below, so the
    // positions they receive are viewport points, without the scroll offset.
    viewport()->setAcceptDrops(true);
    setAcceptDrops(true);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Window);
    verticalScrollBar()->setSingleStep(20);
    // Animates the scroll bar's own value, so each step passes through scrollContentsBy() and
    // repaints like a scroll by hand.
    m_scrollAnimation = new QPropertyAnimation(verticalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(250);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);

    if (m_cache) {
        connect(m_cache, &ThumbnailCache::thumbnailReady, this, [this](int page) {
            // Cards are in grid coordinates, so the scroll offset is taken off to get the viewport
            // area. The 4 extra points cover the shadow, which extends into a margin of 3.
            const QRectF card = cardRect(page).translated(0, -verticalScrollBar()->value());
            viewport()->update(card.toAlignedRect().adjusted(-4, -4, 4, 4));
        });
        // Real page sizes replace the placeholder's shape and change the row heights, so a repaint
        // alone would leave the cards in the wrong places.
        connect(m_cache, &ThumbnailCache::pageSizesReady, this, &ThumbnailSidebarView::relayout);
        connect(m_cache, &ThumbnailCache::imagesDropped, viewport(), qOverload<>(&QWidget::update));
    }
    if (m_organizer)
        connect(m_organizer, &PageOrganizeViewModel::editFailed, this, &ThumbnailSidebarView::showEditFailure);
    if (m_model) {
        connect(m_model->state(), &DocumentState::changed, this, &ThumbnailSidebarView::syncFromModel);
        connect(m_model, &DocumentViewModel::changed, this, &ThumbnailSidebarView::syncFromModel);
        connect(m_model, &DocumentViewModel::pagesEdited, this, &ThumbnailSidebarView::syncFromModel);
        // The explicit update matters even when the sync finds nothing new: images are requested
        // only in paintEvent(), and an earlier paint may have returned before its requests because
        // of the wait.
        const auto askNow = [this] {
            syncFromModel();
            viewport()->update();
        };
        connect(m_model, &DocumentViewModel::firstPagePendingChanged, this, askNow);
        // Should the view's first page never come (a window kept hidden),
        // the thumbnails come a moment later anyway.
        QTimer::singleShot(firstPageWaitMs, this, [this, askNow] {
            m_waitedForFirstPage = true;
            askNow();
        });
        // Set before the first syncFromModel(), which would otherwise see a page change and start
        // the scroll animation.
        m_currentPage = m_model->state()->currentPageIndex();
    }
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString &key) {
        if (key == prefkeys::appearanceMode)
            viewport()->update();
    });
    // Opening the sidebar does not scroll: the first cards show.
    syncFromModel();
}

ThumbnailSidebarView::~ThumbnailSidebarView()
{
    // The cache can outlive this view, so the pages it was told to retain are replaced by an empty
    // set. The pointer is null if the cache was destroyed first.
    if (m_cache)
        m_cache->retainPages({});
}

bool ThumbnailSidebarView::waitsForFirstPage() const
{
    // With no model there is nothing to wait for. Once the timer has set m_waitedForFirstPage,
    // this stays false for the rest of the view's life.
    return m_model && m_model->firstPagePending() && !m_waitedForFirstPage;
}

// Brings the view in line with the model and can be called at any time, as each part acts only on
// a difference. The order counts: the document goes to the cache before relayout() asks for page
// sizes, and the layout is rebuilt before the current card's scroll position is computed from it.
void ThumbnailSidebarView::syncFromModel()
{
    // The thumbnails render on the PDF view's workers: not before its first
    // page is on screen (or a moment has passed without it).
    if (m_cache && !waitsForFirstPage()) {
        // Compared before setDocument(), after which the two would no longer differ.
        const bool fresh = m_cache->document() != pdfOf(m_model);
        m_cache->setDocument(pdfOf(m_model));
        if (fresh)
            viewport()->update();
    }
    const int count = m_model ? m_model->pageCount() : 0;
    if (count != m_pageCount) {
        m_pageCount = count;
        relayout();
    }
    const int current = m_model ? m_model->state()->currentPageIndex() : 0;
    if (current != m_currentPage) {
        m_currentPage = current;
        // An index outside the document is still remembered, but there is no card to scroll to.
        if (current >= 0 && current < m_pageCount) {
            // Stopping first lets a second page change during the animation start from where the
            // bar stands now, not from the old start value.
            m_scrollAnimation->stop();
            m_scrollAnimation->setStartValue(verticalScrollBar()->value());
            m_scrollAnimation->setEndValue(centredScrollValue(current));
            m_scrollAnimation->start();
        }
        viewport()->update();
    }
}

double ThumbnailSidebarView::imageHeightFor(int page, double imageWidth) const
{
    // The ratio is width over height, so a page of 200 x 100 has ratio 2 and an image 100 wide
    // becomes 50 high. A page whose size is not known keeps the placeholder's ratio.
    double ratio = placeholderRatio;
    if (m_cache) {
        if (const std::optional<QSizeF> size = m_cache->pageSize(page))
            ratio = size->width() / size->height();
    }
    return imageWidth / ratio;
}

// Rebuilds the column count, column width, row tops and scroll range from the viewport's width and
// the page count. If the new range makes the scroll bar appear, the viewport narrows,
// resizeEvent() follows and the layout is computed again for the smaller width.
void ThumbnailSidebarView::relayout()
{
    const double width = viewport()->width();
    m_columns = columnCount(width);
    // Whole points, so cards and images land on pixels and paint as blits.
    m_columnWidth = std::max(1.0, std::floor((width - 2 * gridPadding - (m_columns - 1) * spacing) / m_columns));
    const double imageWidth = std::max(1.0, m_columnWidth - 2 * cardPadding);
    m_numberHeight = cardNumberHeight();
    const double below = m_numberHeight;
    m_rowTops.clear();
    double y = gridPadding;
    // Rounds up so that a partly filled last row counts: 7 pages in 3 columns give (7 + 2) / 3 = 3
    // rows.
    const int rows = (m_pageCount + m_columns - 1) / m_columns;
    m_rowTops.reserve(size_t(rows) + 1);
    // Until the page sizes are read every card has the placeholder's
    // shape, and a long book's rows need not be measured one by one.
    const bool placeholders = !m_cache || !m_cache->pageSize(0);
    const double placeholderHeight = std::ceil(cardPadding + imageWidth / placeholderRatio + below);
    for (int r = 0; r < rows; ++r) {
        m_rowTops.push_back(y);
        if (placeholders) {
            y += placeholderHeight + spacing;
            continue;
        }
        // A row is as high as its tallest card; cardRect() centres the shorter ones in it.
        double height = 0;
        for (int c = 0; c < m_columns; ++c) {
            const int page = r * m_columns + c;
            if (page >= m_pageCount)
                break;
            height = std::max(height, std::ceil(cardPadding + imageHeightFor(page, imageWidth) + below));
        }
        y += height + spacing;
    }
    // The extra entry lets any row's height be read as the difference between two neighbours. With
    // no pages it is the only entry, which is why other methods test for fewer than two.
    m_rowTops.push_back(y);
    verticalScrollBar()->setPageStep(viewport()->height());
    // Content 900 high in a viewport of 600 gives the range 0 to 300; content that fits gives 0 to
    // 0.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentHeight())) - viewport()->height()));
    viewport()->update();
}

double ThumbnailSidebarView::contentHeight() const
{
    if (m_rowTops.size() < 2)
        return 2 * gridPadding;
    // The last entry includes the gap after the final row, which is replaced here by the bottom
    // padding.
    return m_rowTops.back() - spacing + gridPadding;
}

// Returns a null rectangle for a page outside the document or before any row is laid out;
// imageRect() relies on that to return null in turn.
QRectF ThumbnailSidebarView::cardRect(int page) const
{
    if (page < 0 || page >= m_pageCount || m_rowTops.size() < 2)
        return {};
    const int row = page / m_columns;
    const int column = page % m_columns;
    const double imageWidth = std::max(1.0, m_columnWidth - 2 * cardPadding);
    // This sum must stay the same as the one in relayout(), or cards would no longer fit the rows
    // measured there.
    const double height = std::ceil(cardPadding + imageHeightFor(page, imageWidth) + m_numberHeight);
    const double rowHeight = m_rowTops[size_t(row) + 1] - m_rowTops[size_t(row)] - spacing;
    const double x = gridPadding + column * (m_columnWidth + spacing);
    // Centres the card in its row, rounded down to a whole point: a card 151 high in a row of 200
    // starts floor(24.5) = 24 below the row's top.
    return QRectF(x, m_rowTops[size_t(row)] + std::floor((rowHeight - height) / 2), m_columnWidth, height);
}

QRectF ThumbnailSidebarView::imageRect(int page) const
{
    const QRectF card = cardRect(page);
    if (card.isNull())
        return {};
    const double width = card.width() - 2 * cardPadding;
    // The height is rounded to whole points so that a finished thumbnail can be copied without
    // scaling.
    return QRectF(card.left() + cardPadding, card.top() + cardPadding, width, std::round(imageHeightFor(page, width)));
}

std::optional<int> ThumbnailSidebarView::pageAt(QPoint viewportPoint) const
{
    const QPointF point(viewportPoint.x(), viewportPoint.y() + verticalScrollBar()->value());
    if (m_rowTops.size() < 2)
        return std::nullopt;
    // Finds the first row that starts below the point; the row before it is the candidate. The end
    // entry is left out of the search, so with tops 8, 180 and end 352, y = 200 gives row 1, and y
    // = 5 gives none.
    const auto it = std::upper_bound(m_rowTops.begin(), m_rowTops.end() - 1, point.y());
    if (it == m_rowTops.begin())
        return std::nullopt;
    const int row = int(it - m_rowTops.begin()) - 1;
    for (int c = 0; c < m_columns; ++c) {
        const int page = row * m_columns + c;
        // The row search ignores gaps, padding and the space around shorter cards; this test
        // rejects them.
        if (page < m_pageCount && cardRect(page).contains(point))
            return page;
    }
    return std::nullopt;
}

int ThumbnailSidebarView::centredScrollValue(int page) const
{
    const QRectF card = cardRect(page);
    // A card centred at y = 1000 in a viewport 600 high gives 700. Cards near either end cannot be
    // centred, so the value is clamped to the scroll range.
    const int value = int(std::lround(card.center().y() - viewport()->height() / 2.0));
    return std::clamp(value, 0, verticalScrollBar()->maximum());
}

bool ThumbnailSidebarView::isDarkAppearance() const
{
    const QString mode = Preferences::shared().stringValue(prefkeys::appearanceMode, QStringLiteral("system"));
    return PDFTabHost::darkContentFor(mode, QApplication::palette());
}

ThumbnailKey ThumbnailSidebarView::keyFor(int page) const
{
    return keyFor(page, isDarkAppearance());
}

// Painting and requesting must build the key from the same values, or an image would be stored
// under a key that no card looks up. The side is the image's longer edge, rounded up and capped,
// so 105 x 136 gives 136. The device ratio is kept as whole hundredths, 1.25 as 125, so that keys
// compare exactly.
ThumbnailKey ThumbnailSidebarView::keyFor(int page, bool inverted) const
{
    const QRectF image = imageRect(page);
    ThumbnailKey key;
    key.page = page;
    key.side = std::min(ThumbnailCache::maxSide, int(std::ceil(std::max(image.width(), image.height()))));
    key.ratioKey = int(std::lround(devicePixelRatioF() * 100));
    key.inverted = inverted;
    return key;
}

bool ThumbnailSidebarView::showsImage(int page) const
{
    return m_cache && m_cache->image(keyFor(page)) != nullptr;
}

// Paints the rows in view, then requests images for them and for one neighbouring row on each
// side. Both counters are updated before the early returns, so an empty grid still counts as a
// paint with no missing images.
void ThumbnailSidebarView::paintEvent(QPaintEvent *)
{
    ++m_paintCount;
    m_missingAtLastPaint = 0;
    QPainter p(viewport());
    if (m_rowTops.size() < 2)
        return;
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    p.translate(0, -top);
    const auto first = std::upper_bound(m_rowTops.begin(), m_rowTops.end() - 1, top);
    // The last row starting at or above the top edge, which may be partly scrolled out. At scroll
    // 0 no row qualifies and the index would be -1, so it is raised to 0.
    int row = std::max(0, int(first - m_rowTops.begin()) - 1);
    std::set<int> keep;
    // Read once a frame: the setting is a settings-file read.
    const bool inverted = isDarkAppearance();
    p.setFont(cardNumberFont());
    p.setPen(style::secondaryText());
    const int rows = int(m_rowTops.size()) - 1;
    // One row beyond either edge is asked for too, so a slow scroll finds
    // its next cards drawn.
    const int firstAsked = std::max(0, row - 1);
    for (; row < rows && m_rowTops[size_t(row)] < bottom; ++row) {
        for (int c = 0; c < m_columns; ++c) {
            const int page = row * m_columns + c;
            if (page >= m_pageCount)
                break;
            keep.insert(page);
            paintCard(p, page, cardRect(page), inverted);
        }
    }
    if (!m_cache || waitsForFirstPage())
        return;
    // The loop above left row at the first unpainted row. If rows 3 to 5 were painted, rows 2 to 6
    // are asked for, within the limits of the grid.
    const int lastAsked = std::min(rows - 1, row);
    for (int r = firstAsked; r <= lastAsked; ++r) {
        for (int c = 0; c < m_columns; ++c) {
            const int page = r * m_columns + c;
            if (page >= m_pageCount)
                break;
            keep.insert(page);
            m_cache->request(keyFor(page, inverted));
        }
    }
    // Called last, with the neighbouring rows included, so that the pages just requested are among
    // those retained.
    m_cache->retainPages(keep);
}

// The returned reference points into the shared map and can be invalidated by a later call that
// clears it, so it must be used before the next call. The colours are part of the key, so a
// palette change gives new entries without any clearing.
const QImage &ThumbnailSidebarView::chromeImage(QSize card, bool selected)
{
    // Drawn once per card size and state: the antialiased shapes are the
    // costly part of a frame, the blit of the finished card is not.
    const qreal ratio = devicePixelRatioF();
    const QColor base = palette().color(QPalette::Base);
    const QColor edge = style::primary(selected ? 0.25 : 0.08);
    const ChromeKey key{card.width(), card.height(), selected, int(std::lround(ratio * 100)), base.rgba(), edge.rgba()};
    // Shared by every sidebar (main thread only): a new tab's first paint
    // finds its cards drawn by the tabs before it.
    static std::map<ChromeKey, QImage> chrome;
    const auto found = chrome.find(key);
    if (found != chrome.end())
        return found->second;
    // Resizing the sidebar adds a pair of entries for nearly every new width, so the map is
    // emptied once it holds more than 32.
    if (chrome.size() > 32)
        chrome.clear();
    // Allocated in device pixels with the shadow's margin on each side: a card of 113 x 158 at
    // ratio 2 needs 238 x 328. Setting the device ratio afterwards lets the drawing below use
    // points.
    QImage image(QSize(card.width() + 2 * chromeMargin, card.height() + 2 * chromeMargin) * ratio,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(chromeMargin, chromeMargin, card.width(), card.height());
    // The shadow: black at 12 %, 3 points soft, a point down.
    p.setPen(Qt::NoPen);
    // Three overlapping layers, each with alpha int(10.2) = 10 of 255, add up under the card and
    // thin out towards the outside, which gives a soft edge without a blur.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, int(255 * 0.12 / 3)));
        p.drawRoundedRect(rect.translated(0, 1).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5), cornerRadius + i * 0.5,
                          cornerRadius + i * 0.5);
    }
    p.setBrush(base);
    p.drawRoundedRect(rect, cornerRadius, cornerRadius);
    // The border inside the card's edge: 3 points on the current page.
    const double line = selected ? borderWidth : 1.0;
    p.setPen(QPen(edge, line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // A pen draws half its width on each side of the path, so the path moves in by half the line:
    // 1.5 for a 3 point border, with the corner radius reduced from 6 to 4.5 to match.
    const double inset = line / 2;
    p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);
    p.end();
    return chrome.emplace(key, std::move(image)).first->second;
}

// Layers from back to front: card background, then image or placeholder, then page number. The
// painter must already be shifted by the scroll offset and have the number's font and pen set, as
// paintEvent() does.
void ThumbnailSidebarView::paintCard(QPainter &p, int page, const QRectF &card, bool inverted)
{
    const bool selected = page == m_currentPage;
    const QRect cardPx = card.toRect();
    // In bands, as the images below: a card is taller than the rows Qt's
    // raster engine would hand to its threads, which are slow to wake while
    // the page's tiles render.
    raster::drawImageInBands(p, cardPx.topLeft() - QPoint(chromeMargin, chromeMargin),
                             chromeImage(cardPx.size(), selected));

    const QRectF image = imageRect(page);
    const ThumbnailKey key = keyFor(page, inverted);
    const QImage *thumbnail = m_cache ? m_cache->image(key) : nullptr;
    if (thumbnail) {
        const QSizeF size = thumbnail->deviceIndependentSize();
        // Rounding can leave the thumbnail a point off its slot. Such an image is copied as it is,
        // since scaling by a fraction would blur it; a larger difference is scaled into the slot.
        if (std::abs(size.width() - image.width()) < 1.5 && std::abs(size.height() - image.height()) < 1.5) {
            // Drawn one to one: a plain blit.
            raster::drawImageInBands(p, image.topLeft().toPoint(), *thumbnail);
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(image, *thumbnail);
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        }
    } else {
        // A page whose rendering failed is not counted, as no image is on its way.
        if (!m_cache || !m_cache->hasFailed(key))
            ++m_missingAtLastPaint;
        // The label colour at a tenth over the card, as one opaque colour.
        const QColor label = style::secondaryLabel();
        const QColor base = palette().color(QPalette::Base);
        const double a = label.alphaF() * 0.1;
        // Moves from the card's colour towards the label's by the fraction a: label 0 over base
        // 255 at a = 0.05 gives 242.
        auto mix = [a](int over, int under) { return int(std::lround(under + (over - under) * a)); };
        const QColor pale(mix(label.red(), base.red()), mix(label.green(), base.green()),
                          mix(label.blue(), base.blue()));
        raster::fillInBands(p, image, pale, devicePixelRatioF());
    }

    const QRectF number(card.left(), image.bottom(), card.width(), card.bottom() - image.bottom());
    // Widened before adding 1, so the sum cannot overflow an int.
    p.drawText(number, Qt::AlignCenter, QString::number(qint64(page) + 1));
}

void ThumbnailSidebarView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void ThumbnailSidebarView::scrollContentsBy(int, int)
{
    // Cards are painted from the scroll value, so the whole viewport is redrawn; that paint also
    // requests the images of rows coming into view.
    viewport()->update();
}

void ThumbnailSidebarView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        viewport()->update();
}

void ThumbnailSidebarView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_pressPoint = event->position().toPoint();
    // Between cards the page stays empty, and the press then starts neither a drag nor a click.
    m_pressPage = pageAt(*m_pressPoint);
}

void ThumbnailSidebarView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressPoint || !m_pressPage || !(event->buttons() & Qt::LeftButton))
        return;
    // Small movements during a click stay below the platform's drag distance and do not start a
    // drag.
    if ((event->position().toPoint() - *m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    const int page = *m_pressPage;
    // Cleared before exec(), which runs its own event loop, so a later release cannot also count
    // as a click on the same card.
    m_pressPoint.reset();
    m_pressPage.reset();
    auto *drag = new QDrag(this);
    drag->setMimeData(startDrag(page));
    if (m_cache) {
        if (const QImage *thumbnail = m_cache->image(keyFor(page))) {
            QPixmap pixmap = QPixmap::fromImage(*thumbnail);
            // Half the thumbnail's pixel size, so 212 x 272 becomes 106 x 136. Without a cached
            // thumbnail the drag simply has no custom picture.
            drag->setPixmap(pixmap.scaled(pixmap.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
    // Returns only when the drag is over, so the dragged page is cleared afterwards whether it was
    // dropped or cancelled.
    drag->exec(Qt::MoveAction);
    m_draggedPage.reset();
}

void ThumbnailSidebarView::mouseReleaseEvent(QMouseEvent *event)
{
    // The press is copied and cleared before the checks, so releasing any button ends it.
    // Navigation needs the release on the card that was pressed; sliding off it cancels the click.
    const std::optional<int> pressed = m_pressPage;
    m_pressPoint.reset();
    m_pressPage.reset();
    if (event->button() != Qt::LeftButton || !pressed || !m_model)
        return;
    if (pageAt(event->position().toPoint()) == pressed)
        m_model->viewer()->goToPage(*pressed);
}

// The caller owns the returned data until it passes it on; mouseMoveEvent() gives it to the QDrag,
// which takes ownership.
QMimeData *ThumbnailSidebarView::startDrag(int page)
{
    m_draggedPage = page;
    auto *mime = new QMimeData;
    mime->setText(QString::number(page));
    return mime;
}

bool ThumbnailSidebarView::performDrop(const QMimeData *mime, int target)
{
    if (!mime || !mime->hasText() || !m_organizer)
        return false;
    bool ok = false;
    const int dragged = mime->text().trimmed().toInt(&ok);
    // Any text can be dropped here, so the index is checked before use: "abc" fails the
    // conversion, and in a 5-page document "5" is out of range because indices end at 4.
    if (!ok || dragged < 0 || dragged >= m_pageCount || target < 0 || target >= m_pageCount || dragged == target)
        return false;
    const bool moved = m_organizer->movePage(dragged, target);
    if (moved)
        m_draggedPage.reset();
    return moved;
}

void ThumbnailSidebarView::dragEnterEvent(QDragEnterEvent *event)
{
    // Entering is accepted anywhere over the view; dragMoveEvent() then decides, point by point,
    // whether there is a card to drop on.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void ThumbnailSidebarView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasText() || !pageAt(event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ThumbnailSidebarView::dropEvent(QDropEvent *event)
{
    const std::optional<int> target = pageAt(event->position().toPoint());
    if (target && performDrop(event->mimeData(), *target)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// The actions hold the page index as it was when the menu was made. The menu is a child of the
// sidebar, so it is deleted with it at the latest.
QMenu *ThumbnailSidebarView::makeContextMenu(int page)
{
    auto *menu = new QMenu(this);
    const QColor ink = palette().color(QPalette::WindowText);
    menu->addAction(symbols::icon(namedSymbol(u"rotate.right"), ink), QStringLiteral("Rotate Right"), this,
                    [this, page] { rotatePage(page, 90); });
    menu->addAction(symbols::icon(namedSymbol(u"rotate.left"), ink), QStringLiteral("Rotate Left"), this,
                    [this, page] { rotatePage(page, -90); });
    menu->addSeparator();
    QAction *remove = menu->addAction(symbols::icon(namedSymbol(u"trash"), style::systemRed()),
                                      QStringLiteral("Delete Page"), this, [this, page] { deletePage(page); });
    remove->setEnabled(m_pageCount > 1);
    return menu;
}

void ThumbnailSidebarView::contextMenuEvent(QContextMenuEvent *event)
{
    const std::optional<int> page = pageAt(event->pos());
    if (!page)
        return;
    QMenu *menu = makeContextMenu(*page);
    // popup() returns at once, so the menu must live on the heap and delete itself when closed;
    // otherwise each right click would leave one behind until the sidebar is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ThumbnailSidebarView::rotatePage(int page, int degrees)
{
    // The result is dropped because a refused edit is reported through editFailed, which the
    // constructor connects to the alert.
    if (m_organizer)
        (void)m_organizer->rotatePage(page, degrees);
}

void ThumbnailSidebarView::deletePage(int page)
{
    if (!m_organizer || page < 0 || page >= m_pageCount)
        return;
    // The menu disables its action for a single page, but this method is public and can be called
    // without the menu, so the rule is enforced here too.
    if (m_pageCount <= 1) {
        showEditFailure(PageOrganizeViewModel::lastPageMessage);
        return;
    }
    bool confirmed = false;
    if (m_confirmDelete) {
        confirmed = m_confirmDelete(page);
    } else {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Delete Page %1?").arg(qint64(page) + 1),
                        QStringLiteral("Delete Page %1?").arg(qint64(page) + 1), QMessageBox::NoButton, this);
        box.setInformativeText(QStringLiteral("The page and its annotations are removed from the document."));
        QPushButton *remove = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.exec();
        // Only the Delete button confirms; Cancel, or closing the box with Escape, leaves the page
        // alone.
        confirmed = box.clickedButton() == remove;
    }
    if (confirmed)
        (void)m_organizer->deletePage(page);
}

void ThumbnailSidebarView::showEditFailure(const QString &message)
{
    // Closes the previous alert so that failures in quick succession do not stack up.
    if (m_alert)
        m_alert->close();
    m_alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("The Pages Were Not Changed"),
                              QStringLiteral("The Pages Were Not Changed"), QMessageBox::NoButton, this);
    m_alert->setInformativeText(message);
    m_alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    // The box deletes itself once closed, and m_alert, a QPointer, then becomes null, so the check
    // above never sees a dead box.
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert->setWindowModality(Qt::WindowModal);
    // Unlike exec(), open() returns immediately, so the code that emitted the failure is not held
    // up until the user answers.
    m_alert->open();
}

} // namespace vesk

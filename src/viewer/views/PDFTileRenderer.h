#pragma once

// Tiles of PDF pages for the PDF view, rendered off the main thread.
//
// Design. A page on screen is cut into square tiles of `tileSize` device
// pixels at the view's scale times the window's device pixel ratio, so
// text is drawn at the screen's own resolution. The main thread only asks
// and paints: requestTogether() queues a paint's missing tiles of a page
// on this renderer's own thread pool and returns at once. Whole rows of
// them, up to `tilesPerJob` tiles, make one job: the worker gets the
// page's display list (recorded once per page under the document's lock
// by the first worker that needs it, the page's other jobs waiting for
// that one recording, then kept for the pages used last), renders the
// job's area from it in one pass, which takes no document lock, and cuts
// the area into tiles, each copied out into pixels of its own so a paint
// reads a tile's rows in one run. One pass per area instead of
// one per tile: every tile replays every text line crossing it, and
// tiles of one page rendered at once mostly wait on MuPDF's glyph-cache
// and allocation locks, so a page's first screen took twice as long on
// seven workers as on one. Other pages' jobs still run side by side. The
// page's text is read after its first job, in a job of its own.
//
// The first screen after setDocument is one job whatever its size, drawn
// straight from the page under the document's lock: recording a display
// list first costs about as much as drawing the area once more, and
// nothing else needs it yet (the page's later tiles record it). Only the
// part of the area the view shows is drawn at first (whole tile rows would
// add up to a third more pixels), and its tiles go to the main thread as
// windows on it, so the first paint does not wait for them to be cut; the
// tiles the view's edge cuts are shorter. The job then draws the cut tiles'
// row and column whole, cuts every tile into pixels of its own and swaps
// those in where the windows are still cached: unseen, but for a cut tile
// painted in part after a scroll, which tileCompleted() lets the view
// repaint. Area and
// tile pixel memory is reused once they are gone (see PixelMemory), since
// fresh memory faults in page by page.
// Finished tiles go into the tab's PageImageCache (one of this renderer's
// own when none is handed in), keyed by document, page, scale and tile
// position, under the budget it shares with the sidebar's thumbnails; the
// least recently used image leaves first. The view
// paints what the cache has and, where a tile is missing, the same area of
// the page at a scale it still has (the previous zoom), drawn scaled, so a
// zoom or a scroll never shows blank pages while tiles render.
//
// An edit of a page (a mark made, changed or removed) redraws that page
// only: the image cache marks its cached tiles stale at every scale
// (through redrawPages() here, or its own pagesChanged() from the tab's
// model) and tells this renderer, which forgets the page's display list and
// queues every stale tile again: each scale's as one area (up to
// `tilesPerRedrawJob` tiles), and the page's new tiles reach the main
// thread together, so the view paints the edited page once instead of once
// per job that lands. A turned, moved or removed page drops the
// document's tiles the same way (documentChanged()). A stale tile is still
// painted until its replacement arrives, so the page never blanks, and a
// tile from before the edit that a worker finishes later is dropped by the
// page's revision, which every job carries.
//
// Each requested tile carries a cancel flag: pages that leave the view are
// dropped by retainPages(), and a queued job is skipped when its turn comes
// if all its tiles are. A page that fails to render gets an error tile,
// cached like any other, so the rest of the document stays readable and the
// failure is not retried on every paint.
//
// Threads: the requests, retainPages(), tile(), the image cache and the
// signals are main thread; the workers touch only the document (through its own locking),
// the display-list cache (under m_listMutex), the pixel memory (under its
// own mutex), their cancel flags and the inbox of finished tiles (under
// m_inboxMutex), which the main thread empties from a queued call or from
// the start of a paint, whichever comes first.

#include "viewer/PageImageCache.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTransform>

#include <atomic>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace vesk::pdf {
class PDFDocument;
class PDFDisplayList;
class PDFPage;
} // namespace vesk::pdf

namespace vesk {

struct PDFTileKey
{
    int page = 0;
    int scaleKey = 0; // device scale (points to device pixels) x 10000, rounded
    int column = 0;
    int row = 0;
    bool operator==(const PDFTileKey &) const = default;
};

// Page space (y up, media box, before rotation) to the rendered page at one
// point per unit: origin top-left, the page's rotation applied.
[[nodiscard]] QTransform pdfPageToRendered(const QRectF &mediaBox, int rotation);

inline size_t qHash(const PDFTileKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.page, k.scaleKey, k.column, k.row);
}

class PDFTileRenderer final : public QObject
{
    Q_OBJECT
public:
    static constexpr int tileSize = 256;
    // Tiles rendered by one job at most, as one area.
    static constexpr int tilesPerJob = 24;
    // The same for the tiles of an edited page at one scale: a screen's
    // worth at device pixel ratio 2 (about 24 MiB of pixels) in one pass.
    static constexpr int tilesPerRedrawJob = 96;

    // Tiles kept in an image cache of its own until setImageCache.
    explicit PDFTileRenderer(QObject *parent = nullptr);
    // Waits for the running tiles (they are short); queued ones are dropped.
    ~PDFTileRenderer() override;

    static int scaleKeyFor(double deviceScale) { return int(deviceScale * 10000.0 + 0.5); }
    static double deviceScaleOf(int scaleKey) { return scaleKey / 10000.0; }

    // Drops every tile and request; the next requests render from `document`.
    void setDocument(std::shared_ptr<pdf::PDFDocument> document);

    // Keeps the tiles in `images` (the tab's, shared with its thumbnails);
    // null: a cache of this renderer's own. Drops the tiles and requests.
    void setImageCache(PageImageCache *images);
    [[nodiscard]] PageImageCache *images() const;

    // The image cache's budget and bytes, tiles and thumbnails together.
    void setBudgetBytes(qint64 bytes);
    [[nodiscard]] qint64 budgetBytes() const;
    [[nodiscard]] qint64 cachedBytes() const;
    // The most the cache held since it was made.
    [[nodiscard]] qint64 peakCachedBytes() const;

    // A cached tile, marked as used; a null optional when not rendered yet.
    // A tile that failed holds a null image.
    [[nodiscard]] std::optional<QImage> tile(const PDFTileKey &key);
    // The same without a copy of the image handle, for the paint loop; valid
    // until the cache next changes (a finished tile or setDocument).
    [[nodiscard]] const QImage *tilePointer(const PDFTileKey &key);
    // Whether a tile is cached and current (or its redraw is queued), without
    // marking it used.
    [[nodiscard]] bool contains(const PDFTileKey &key) const;
    // Whether a cached tile is from before its page's last edit.
    [[nodiscard]] bool isStale(const PDFTileKey &key) const;

    // The pages' content changed (an annotation edit): their tiles at every
    // cached scale are rendered again from the document as it is now; the
    // old ones stay painted until then. Other pages keep theirs. Goes
    // through the image cache, so the pages' thumbnails follow.
    void redrawPages(const std::set<int> &pages);

    // Queues a tile unless it is cached or already queued.
    void request(const PDFTileKey &key);
    // The same for several tiles of a page at once (a paint's missing
    // tiles): neighbouring tiles are rendered together and then cut apart.
    // `shown`: the part of the page the view shows, in device pixels from
    // the page's corner at the keys' scale; a first screen renders only
    // that much before handing its tiles over.
    void requestTogether(const std::vector<PDFTileKey> &keys, const QRect &shown = {});
    // Cancels queued tiles of every other page.
    void retainPages(const std::set<int> &pages);
    [[nodiscard]] int pendingCount() const { return int(m_pending.size()); }
    // Takes in the tiles workers have finished that have not reached the
    // main thread yet (their queued call is behind other events, such as
    // the paint of a whole new window): a paint calls it first, so what is
    // rendered by then is drawn. Main thread.
    void takeFinished();

    [[nodiscard]] QThreadPool *pool() { return &m_pool; }

signals:
    void tileReady(const vesk::PDFTileKey &key);
    // A first screen's tile cut at the edge of the view has its whole area
    // now (what was shown of it is unchanged).
    void tileCompleted(const vesk::PDFTileKey &key);
    // A page's text has been read on a worker; selections on it no longer
    // wait for it.
    void pageTextReady(int page);

private:
    struct Finished
    {
        PDFTileKey key;
        QImage image; // null: the tile failed
    };
    void finish(quint64 generation, quint64 revision, PDFTileKey key, QImage image, bool failed);
    // A job's finished tiles into the inbox, from its worker.
    void deliver(quint64 generation, quint64 revision, std::vector<Finished> tiles);
    struct Delivery
    {
        quint64 generation = 0;
        quint64 revision = 0;
        std::vector<Finished> tiles;
    };
    std::mutex m_inboxMutex;
    std::vector<Delivery> m_inbox; // guarded by m_inboxMutex
    // Puts a tile's own pixels in place of the window on its area that is
    // cached for it (the same pixels), if that window is still there;
    // whether it was.
    bool replaceWindow(quint64 generation, quint64 revision, const PDFTileKey &key, qint64 windowKey, QImage image);
    [[nodiscard]] quint64 revisionOf(int page) const { return m_pageRevisions.value(page, 0); }
    // Tiles of several jobs handed over at once (see startJob).
    struct TileBatch;
    using QueuedTiles = std::vector<std::pair<PDFTileKey, std::shared_ptr<std::atomic<bool>>>>;
    // The keys neither cached and current nor queued, marked as queued and
    // sorted by page, scale, row and column.
    [[nodiscard]] QueuedTiles queueMissing(const std::vector<PDFTileKey> &keys);
    // Jobs of whole rows of tiles of one page and scale, up to `perJob`
    // tiles each (more when one row has more).
    void startJobs(QueuedTiles queued, size_t begin, int perJob,
                   const std::function<std::shared_ptr<TileBatch>(const PDFTileKey &)> &batchOf = {});
    // `firstScreen`: drawn from the page itself, its tiles handed over as
    // windows first (see the design above). `batch`: the job's tiles are
    // handed over with the other jobs' of the batch, by the last to end.
    void startJob(QueuedTiles tiles, bool firstScreen = false, QRect shown = {},
                  std::shared_ptr<TileBatch> batch = {});
    [[nodiscard]] PageImageKey imageKey(const PDFTileKey &key) const;
    // Forgets the queued tiles, revisions and recordings: a new generation.
    void restart();
    void connectImages();
    void redrawInvalidated(quint64 document, const std::set<int> &pages);
    // A page as the workers render it: its display list (none for a first
    // screen, drawn from the page), and its box and rotation at the time it
    // was recorded.
    struct RecordedPage
    {
        std::shared_ptr<pdf::PDFDisplayList> list;
        std::shared_ptr<pdf::PDFPage> page;
        int index = 0;
        QRectF box;
        int rotation = 0;
    };
    // Queues the page's text once per document, behind its first tiles.
    void readTextOnce(quint64 generation, const RecordedPage &recorded);
    // Tiles c0..c1 x r0..r1 of a recorded page as one image, their area
    // clipped to the page; null when the area misses the page.
    static QImage renderArea(const RecordedPage &recorded, int scaleKey, int c0, int r0, int c1, int r1);
    // The page's size in device pixels at the scale, near enough to tell
    // whether an area reaches its edge.
    static QSize deviceSizeOf(const RecordedPage &recorded, int scaleKey);
    // The same for an area in device pixels from the page's corner.
    static QImage renderArea(const RecordedPage &recorded, int scaleKey, const QRect &device);
    // Keyed by the document's generation too: a worker still busy with the
    // previous document never hands its pages to the next one. Blocks
    // (worker threads only); throws what the PDF layer throws.
    std::shared_ptr<const RecordedPage> recordedPage(const std::shared_ptr<pdf::PDFDocument> &doc,
                                                     quint64 generation, quint64 revision, int page);

    QThreadPool m_pool;
    std::shared_ptr<pdf::PDFDocument> m_document;
    quint64 m_documentId = 0; // in the image cache
    quint64 m_generation = 0;
    bool m_firstScreen = true; // no tile asked for since the last restart

    PageImageCache *m_ownImages; // a child
    QPointer<PageImageCache> m_images;
    QHash<PDFTileKey, std::shared_ptr<std::atomic<bool>>> m_pending;
    QHash<int, quint64> m_pageRevisions; // edits per page since setDocument

    std::mutex m_listMutex;
    // By use, newest first; a future until its recording worker is done.
    // Keyed by document generation, page and the page's revision.
    using ListKey = std::tuple<quint64, int, quint64>;
    std::list<std::pair<ListKey, std::shared_future<std::shared_ptr<const RecordedPage>>>> m_lists;
    std::set<std::pair<quint64, int>> m_textRead; // guarded by m_listMutex
};

} // namespace vesk

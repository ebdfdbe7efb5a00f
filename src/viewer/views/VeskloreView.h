#pragma once

// The PDF view of a PDF tab: pages laid out in one of the four display
// modes, with page breaks and shadows, painted from tiles that
// PDFTileRenderer renders on workers. Scale, current page, selection
// (drag, double-click word, triple-click line, Ctrl+C), links, annotation
// hits and the current find match live here; the coordinator copies the
// view's changes back into the tab's model.
//
// Page sizes: the first page's size stands for every page until a worker
// has read all page boxes; the layout is then corrected keeping the page in
// view where it was. A locked document shows a password field instead of
// pages.
//
// Main thread only; it never waits for a render or a page's text.

#include "platform/pdf/PDFAnnotation.h"
#include "platform/pdf/PDFSelection.h"
#include "platform/pdf/PDFTypes.h"
#include "viewer/DocumentState.h"
#include "viewer/views/PDFTileRenderer.h"
#include "viewer/views/PageLayout.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegion>
#include <QUrl>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QLineEdit;

namespace vesk::pdf {
class PDFDocument;
}

namespace vesk {

class VeskloreView final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Space between pages and around them, in view pixels.
    static constexpr int pageGap = 12;
    static constexpr double minScale = 0.1;
    static constexpr double maxScale = 10.0;

    explicit VeskloreView(QWidget *parent = nullptr);
    ~VeskloreView() override;

    [[nodiscard]] const std::shared_ptr<pdf::PDFDocument> &document() const { return m_document; }
    void setDocument(std::shared_ptr<pdf::PDFDocument> document);

    // Presentation: no page breaks or shadows, black around the page, and
    // automatic scaling fits the whole page, centred.
    void setPresentationStyle(bool on);
    [[nodiscard]] bool presentationStyle() const { return m_presentation; }

    // Drops every tile and re-reads the page boxes on a worker, keeping the
    // place in view: after the document's pages changed (a rotation).
    void reloadPages();
    // The content of these pages changed (a mark made, changed or removed):
    // only their tiles are drawn again, at every scale cached.
    void redrawPages(const std::set<int> &pages);

    [[nodiscard]] PDFDisplayMode displayMode() const { return m_mode; }
    void setDisplayMode(PDFDisplayMode mode);

    // Automatic scaling fits the page width (two pages in two-up) and
    // follows resizes; setting a scale ends it.
    [[nodiscard]] bool autoScales() const { return m_autoScales; }
    void setAutoScales(bool on);
    [[nodiscard]] double scaleFactor() const { return m_scale; }
    void setScaleFactor(double scale);
    // The next setScaleFactor keeps this viewport point over the same spot
    // of the page (Ctrl+wheel and pinch zoom).
    void setZoomAnchor(QPointF viewportPoint) { m_zoomAnchor = viewportPoint; }

    // -1 without pages.
    [[nodiscard]] int currentPageIndex() const { return m_currentPage; }
    void goToPage(int index);
    // Scrolls a page-space rectangle of a page into the middle of the view.
    void goToRect(int page, const QRectF &rect);

    [[nodiscard]] const std::optional<pdf::PDFSelection> &currentSelection() const { return m_selection; }
    void setCurrentSelection(const std::optional<pdf::PDFSelection> &selection, bool animate = false);

    // Page content drawn inverted (dark content).
    [[nodiscard]] bool darkContent() const { return m_dark; }
    void setDarkContent(bool dark);

    [[nodiscard]] PDFTileRenderer *renderer() const { return m_renderer; }
    // Keeps the tiles in the tab's image cache (see PDFTileRenderer).
    void setImageCache(PageImageCache *images);
    // The layout rectangle of a page in viewport coordinates.
    [[nodiscard]] QRectF pageRectInViewport(int page) const;
    // The page under a viewport point and the point in page space.
    [[nodiscard]] std::optional<std::pair<int, QPointF>> pageAt(QPointF viewportPoint) const;
    [[nodiscard]] QPointF viewportPointFromPage(int page, QPointF pagePoint) const;
    // The device scale tiles render at: the scale times the window's
    // device pixel ratio.
    [[nodiscard]] double deviceScale() const;
    // Renders and paints as if the window's device pixel ratio were this
    // (benchmarks compare 1 and 2 in one run); 0 follows the window.
    void setDevicePixelRatioOverride(double ratio);
    // Whether every page box has been read (after the worker's pass).
    [[nodiscard]] bool pageSizesLoaded() const { return m_sizesLoaded; }
    [[nodiscard]] QSizeF pageSize(int page) const;
    // Tiles the last paint needed but did not have at the current scale.
    [[nodiscard]] int missingTilesAtLastPaint() const { return m_missingAtLastPaint; }
    [[nodiscard]] int paintCount() const { return m_paintCount; }
    // The password field while the document is locked, else none.
    [[nodiscard]] QWidget *passwordPanel() const { return m_passwordPanel; }
    [[nodiscard]] QLineEdit *passwordField() const { return m_passwordField; }
    [[nodiscard]] QLabel *passwordMessage() const { return m_passwordMessage; }
    void tryPassword(const QString &password);

    // Whether this view (or its viewport) has the keyboard focus.
    [[nodiscard]] bool hasViewFocus() const;

public slots:
    // The selected text to the clipboard; nothing without a selection.
    // Ctrl+C and Edit > Copy.
    void copy();

signals:
    void pageChanged();
    void scaleChanged();
    void selectionChanged();
    void annotationHit(const vesk::pdf::PDFAnnotation &annotation);
    // A link to a place inside the document.
    void internalLinkActivated(int pageIndex);
    // A link to an address outside the document, whatever its scheme; the
    // coordinator decides whether it opens.
    void externalLinkActivated(const QUrl &url);
    void documentUnlocked();
    // The first paint of a document with every tile of the view drawn.
    void firstPageShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void resetPages();
    // Lays the pages out at the current scale. With keepPosition the line
    // at the top of the view stays there: the place is taken from the old
    // layout (at the scale it was made with) before anything moves, and a
    // gap above a page belongs to the page below it.
    void relayout(bool keepPosition);
    void applyAutoScale();
    void updateCurrentPage();
    [[nodiscard]] PageLayout::Options layoutOptions() const;
    [[nodiscard]] int pageCount() const { return m_layout.count(); }
    [[nodiscard]] QTransform pageTransform(int page) const; // page space -> content pixels
    [[nodiscard]] QPointF contentOffset() const;
    void paintPage(QPainter &p, int page, const QRectF &rect, const QRect &clip, std::set<int> &keep);
    // The tiles of a page (its layout rectangle in the viewport) that a
    // paint of `clip` draws at the current scale; none when it misses.
    struct TileSpan
    {
        QPointF origin; // the page's corner on a device pixel
        QRectF rect;    // the page at that corner
        QRectF visible; // the part of it painted
        QRect device;   // that part in device pixels from the page's corner
        int scaleKey = 0;
        int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
    };
    [[nodiscard]] std::optional<TileSpan> tileSpan(const QRectF &pageRect, const QRect &clip) const;
    // Asks for the tiles on screen before the view's first complete paint.
    void requestFirstScreen();
    void showPasswordPanel(bool show);
    void loadPageSizes();
    // The fallback for a view that is not painted (a minimised window, a
    // tab behind): the sizes are read `sizesWithoutPaintMs` after the last
    // paint, or once the first complete paint is `sizesAfterPaintLimitMs`
    // late.
    void loadPageSizesUnlessPainted(quint64 generation, int paints, int waited);
    static constexpr int sizesWithoutPaintMs = 500;
    static constexpr int sizesAfterPaintLimitMs = 3000;

    std::shared_ptr<pdf::PDFDocument> m_document;
    PDFTileRenderer *m_renderer;
    // Page shadows: frames of widening translucent black, and each frame's
    // colour with the wider ones over the background of the last paint.
    static constexpr int shadowFrames = 4;
    QColor m_shadowBackground;
    std::array<QColor, shadowFrames + 1> m_shadowColours;
    // This paint's region is one rectangle, so opaque fills stay on the
    // painting thread in one call.
    bool m_wholeFills = false;
    PDFDisplayMode m_mode = PDFDisplayMode::singlePageContinuous;
    bool m_autoScales = true;
    double m_scale = 1.0;
    int m_previousScaleKey = 0; // tiles to draw scaled until the new ones arrive
    double m_layoutScale = 0;   // the scale the page layouts were made at
    std::optional<QPointF> m_zoomAnchor;
    int m_currentPage = -1;
    bool m_holdPageSignal = false;
    bool m_pageSignalHeld = false;
    bool m_dark = false;
    bool m_presentation = false;
    int m_gap = pageGap;
    double m_dprOverride = 0;
    [[nodiscard]] double effectiveDevicePixelRatio() const;

    // Page boxes and their layout at the current scale.
    PageLayout m_layout;
    // Whether a page's text has been read, one byte a page.
    std::vector<char> m_textReady;
    bool m_sizesLoaded = false;
    quint64 m_sizesGeneration = 0;
    std::shared_ptr<std::atomic<bool>> m_sizesCancelled; // the running box reader's
    // A shown view reads the boxes after its first complete paint, so the
    // reader does not hold up the first page's recording and rendering.
    bool m_sizesAfterPaint = false;
    bool m_firstPageShown = false;

    QSize m_contentSize;

    std::optional<pdf::PDFSelection> m_selection;
    std::optional<std::pair<int, QPointF>> m_dragStart;
    bool m_dragged = false;
    QElapsedTimer m_lastDoubleClick;
    QPointF m_lastDoubleClickPos;
    int m_missingAtLastPaint = 0;
    int m_paintCount = 0;
    std::optional<QRegion> m_paintClip; // while a paint takes in finished tiles
    // Paper painted in view below or beside a tile short of its area: a
    // first screen's tile cut at the view's edge, shown after a scroll
    // before its whole area came.
    bool m_shortTilePainted = false;

    QWidget *m_passwordPanel = nullptr;
    QLineEdit *m_passwordField = nullptr;
    QLabel *m_passwordMessage = nullptr;
};

} // namespace vesk

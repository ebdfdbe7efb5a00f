#pragma once

// The thumbnail sidebar: every page of a PDF tab as a card (page image and
// page number) in a grid of columns at least 90 points wide sharing the
// sidebar's width. The card of the current page carries the strong border;
// a page change (not the first showing) scrolls its card to the centre. A
// click goes to the page; dragging a card onto another moves the dragged
// page before it; each card's menu turns or deletes its page.
//
// Drawing is lazy: only the cards in view are painted and only their
// thumbnails are asked of the tab's ThumbnailCache, which renders them on
// the worker pool; a card shows the pale placeholder until its image
// arrives (for good, when the page cannot be drawn). The grid is laid out
// from the page sizes the cache reads on a worker, the placeholder's ratio
// standing in until then. Dark appearance inverts the thumbnails.
//
// Page edits go through the tab's PageOrganizeViewModel; a refused edit
// shows an alert with the reason. Main thread.

#include <QAbstractScrollArea>
#include <QMessageBox>
#include <QPointer>

#include <QImage>

#include <functional>
#include <map>
#include <tuple>
#include <optional>
#include <vector>

class QMenu;
class QMimeData;
class QPropertyAnimation;

namespace vesk {

class DocumentViewModel;
class PageOrganizeViewModel;
class ThumbnailCache;
struct ThumbnailKey;

class ThumbnailSidebarView final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr double gridPadding = 8;
    static constexpr double spacing = 8;
    static constexpr double minThumbWidth = 90;
    static constexpr double borderWidth = 3;
    static constexpr double cardPadding = 4;
    static constexpr double cornerRadius = 6;
    // Width to height of the placeholder: a US Letter page.
    static constexpr double placeholderRatio = 1 / 1.294;

    // The cache and the organiser belong to the tab (see cacheFor and
    // organizerFor); the view borrows them.
    ThumbnailSidebarView(DocumentViewModel *model, ThumbnailCache *cache, PageOrganizeViewModel *organizer,
                         QWidget *parent = nullptr);
    ~ThumbnailSidebarView() override;

    // The tab's cache and organiser, made on first use as children of the
    // model.
    [[nodiscard]] static ThumbnailCache *cacheFor(DocumentViewModel *model);
    [[nodiscard]] static PageOrganizeViewModel *organizerFor(DocumentViewModel *model);

    // The largest n with n x 90 + (n - 1) x 8 within the width less the
    // grid's padding; at least 1.
    [[nodiscard]] static int columnCount(double width);

    [[nodiscard]] int columns() const { return m_columns; }
    [[nodiscard]] int pageCount() const { return m_pageCount; }
    // A card's rectangle in grid coordinates (the top of the grid at 0).
    [[nodiscard]] QRectF cardRect(int page) const;
    [[nodiscard]] QRectF imageRect(int page) const;
    // The page of the card under a viewport point; none between cards.
    [[nodiscard]] std::optional<int> pageAt(QPoint viewportPoint) const;
    [[nodiscard]] double contentHeight() const;
    // The scroll value that centres a card.
    [[nodiscard]] int centredScrollValue(int page) const;
    [[nodiscard]] bool isDarkAppearance() const;
    // The cache key the card of `page` shows.
    [[nodiscard]] ThumbnailKey keyFor(int page) const;
    [[nodiscard]] bool showsImage(int page) const;

    [[nodiscard]] std::optional<int> draggedPageIndex() const { return m_draggedPage; }
    // What a drag of the card carries: the zero-based index as text; sets
    // the dragged page.
    [[nodiscard]] QMimeData *startDrag(int page);
    // A drop of `mime` on the card of `target`: moves the dragged page
    // before it. False for anything else (a drop on itself, text that is not
    // a page index of the document).
    bool performDrop(const QMimeData *mime, int target);

    // The card's menu: "Rotate Right", "Rotate Left", a divider, "Delete
    // Page" (disabled on a one-page document).
    [[nodiscard]] QMenu *makeContextMenu(int page);
    void rotatePage(int page, int degrees);
    // Asks first (confirmDelete), then deletes.
    void deletePage(int page);
    // Replaces the delete confirmation (tests).
    void setConfirmDelete(std::function<bool(int page)> confirm) { m_confirmDelete = std::move(confirm); }
    [[nodiscard]] QMessageBox *alert() const { return m_alert.data(); }

    [[nodiscard]] int paintCount() const { return m_paintCount; }
    [[nodiscard]] int missingImagesAtLastPaint() const { return m_missingAtLastPaint; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    // Thumbnails (and their page sizes) are asked for once the PDF view's
    // first page is on screen, or `firstPageWaitMs` after the sidebar is
    // made without it.
    [[nodiscard]] bool waitsForFirstPage() const;
    static constexpr int firstPageWaitMs = 1500;
    void syncFromModel();
    void showEditFailure(const QString &message);
    [[nodiscard]] double imageHeightFor(int page, double imageWidth) const;
    [[nodiscard]] ThumbnailKey keyFor(int page, bool inverted) const;
    void paintCard(QPainter &p, int page, const QRectF &card, bool inverted);
    [[nodiscard]] const QImage &chromeImage(QSize card, bool selected);

    QPointer<DocumentViewModel> m_model;
    QPointer<ThumbnailCache> m_cache;
    QPointer<PageOrganizeViewModel> m_organizer;
    int m_pageCount = 0;
    bool m_waitedForFirstPage = false;
    int m_columns = 1;
    double m_columnWidth = 0;
    double m_numberHeight = 20; // the page number's line with its padding
    std::vector<double> m_rowTops; // one per row, and the grid's end
    int m_currentPage = 0;
    std::optional<int> m_draggedPage;
    std::optional<QPoint> m_pressPoint;
    std::optional<int> m_pressPage;
    std::function<bool(int)> m_confirmDelete;
    QPointer<QMessageBox> m_alert;
    QPropertyAnimation *m_scrollAnimation = nullptr;
    int m_paintCount = 0;
    int m_missingAtLastPaint = 0;
    // Card backgrounds with shadow and border, by size, state, ratio,
    // colours; shared by every sidebar.
    static constexpr int chromeMargin = 3;
    using ChromeKey = std::tuple<int, int, bool, int, QRgb, QRgb>;
};

} // namespace vesk

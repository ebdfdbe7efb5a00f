#pragma once

// Page bitmaps: a thumbnail fitted into a square, a whole page at a DPI,
// and a region of a page at a DPI, all drawn on white by the PDF layer; and
// whether a page carries text. Pixel sizes are the scaled sizes truncated
// (one PDF point is 1/72 inch). A page's /Rotate is applied, so the bitmap
// shows the page as the reader sees it.
//
// A size that is not a finite number of pixels, is empty, or is over the
// PDF layer's pixel cap makes no bitmap: those sizes are never handed to
// the bitmap maker, and no operation throws.
//
// No state; any thread (the PDF layer serialises calls on one document).

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace vesk {

namespace pdf {
class PDFPage;
}

// A thumbnail: the bitmap, drawn at twice its size in points (device pixel
// ratio 2), and that size in points.
struct PDFThumbnail
{
    QImage image;
    QSizeF pointSize;
};

class PDFRenderingService final
{
public:
    // Text other than white space and line breaks.
    [[nodiscard]] static bool pageHasText(const pdf::PDFPage &page);
    // The page fitted into `maxSide` points; the image is null when it
    // cannot be made (a zero-size page, a side that is not positive).
    [[nodiscard]] static PDFThumbnail thumbnail(const pdf::PDFPage &page, double maxSide);
    // The same fit drawn at `pixelRatio` pixels a point from the page's
    // recording: the document's lock is held only while the page is
    // recorded, so workers draw several pages at once. Blocks; any thread.
    [[nodiscard]] static PDFThumbnail concurrentThumbnail(const pdf::PDFPage &page, double maxSide,
                                                          double pixelRatio);
    // The same drawn straight from the page, the lock held throughout: for
    // a document one thread has to itself.
    [[nodiscard]] static PDFThumbnail thumbnail(const pdf::PDFPage &page, double maxSide, double pixelRatio);
    // The same fit drawn on white without an alpha channel (RGB888), into
    // the image `makeImage` gives when set: for bitmaps encoded without
    // alpha one after another, so one bitmap's memory serves them all.
    [[nodiscard]] static PDFThumbnail opaqueThumbnail(const pdf::PDFPage &page, double maxSide, double pixelRatio,
                                                      std::function<QImage(QSize, QImage::Format)> makeImage = {});

    [[nodiscard]] std::optional<QImage> renderPageImage(const pdf::PDFPage &page, double dpi) const;
    // `rect` in page space; none for an empty or negative region. When
    // given, `tooLarge` tells whether the bitmap was refused for its size.
    [[nodiscard]] std::optional<QImage> renderRegionImage(const pdf::PDFPage &page, const QRectF &rect,
                                                          double dpi, bool *tooLarge = nullptr) const;
};

} // namespace vesk

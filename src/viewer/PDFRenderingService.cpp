/*
 * Fits or scales a page to a requested size and asks the PDF layer for its bitmap, giving back an
 * empty result when the size is unusable. Sizes are checked before drawing: thumbnailFit() turns a
 * square and a pixel ratio into a point size and a scale, and scaleForDPI() turns a resolution
 * into a scale. Drawing then goes through renderOrNothing(), which turns a PDFError into no image.
 * The exceptions are concurrentThumbnail(), which draws from a display list with its own catch,
 * and the two-argument thumbnail(), which takes the bitmap page.thumbnail() makes.
 */
#include "viewer/PDFRenderingService.h"

#include "platform/pdf/PDFDisplayList.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// The scale a DPI gives, when it is one the PDF layer can draw at.
std::optional<double> scaleForDPI(double dpi)
{
    // A scale of 1 is one pixel a point, so 144 DPI gives 2.0 and 36 DPI gives 0.5.
    const double scale = dpi / 72.0;
    if (!std::isfinite(scale) || !(scale > 0))
        return std::nullopt;
    return scale;
}

std::optional<QImage> renderOrNothing(const pdf::PDFPage &page, const pdf::PDFRenderOptions &options,
                                      bool *tooLarge = nullptr)
{
    // Cleared before drawing, so a success, a null image or another kind of error leaves it false
    // and a caller's old value can't survive.
    if (tooLarge)
        *tooLarge = false;
    try {
        QImage image = page.render(options);
        if (image.isNull())
            return std::nullopt;
        return image;
    } catch (const pdf::PDFError &error) {
        // imageTooLarge (the layer checks the size before it allocates),
        // renderFailed, outOfMemory: no bitmap.
        if (tooLarge)
            *tooLarge = error.code() == pdf::PDFErrorCode::imageTooLarge;
        return std::nullopt;
    }
}

} // namespace

bool PDFRenderingService::pageHasText(const pdf::PDFPage &page) { return page.hasText(); }

PDFThumbnail PDFRenderingService::thumbnail(const pdf::PDFPage &page, double maxSide)
{
    PDFThumbnail thumbnail;
    QRectF box = page.bounds();
    double width = box.width();
    double height = box.height();
    // A quarter turn exchanges the sides the reader sees. A 612 x 792 page turned by 90 is fitted
    // as 792 x 612.
    if (page.rotation() == 90 || page.rotation() == 270)
        std::swap(width, height);
    // The comparisons are written as !(x > 0) so that NaN fails them too, along with zero and
    // negative sizes.
    if (!(maxSide > 0) || !std::isfinite(maxSide) || !(width > 0) || !(height > 0))
        return thumbnail;
    // The smaller ratio makes both sides fit. For 792 x 612 in a square of 198, the ratios are
    // 0.25 and about 0.32; 0.25 gives 198 x 153 points.
    const double scale = std::min(maxSide / width, maxSide / height);
    thumbnail.pointSize = QSizeF(width * scale, height * scale);
    thumbnail.image = page.thumbnail(maxSide);
    return thumbnail;
}

namespace {

// The fit of a page into a square of `maxSide` points, and the scale that
// gives it; none for a size that makes no bitmap.
std::optional<std::pair<QSizeF, double>> thumbnailFit(const pdf::PDFPage &page, double maxSide, double pixelRatio)
{
    const QRectF box = page.bounds();
    double width = box.width();
    double height = box.height();
    if (page.rotation() == 90 || page.rotation() == 270)
        std::swap(width, height);
    if (!(maxSide > 0) || !std::isfinite(maxSide) || !(pixelRatio > 0) || !std::isfinite(pixelRatio)
        || !(width > 0) || !(height > 0))
        return std::nullopt;
    const double scale = std::min(maxSide / width, maxSide / height);
    return std::make_pair(QSizeF(width * scale, height * scale), scale);
}

} // namespace

PDFThumbnail PDFRenderingService::concurrentThumbnail(const pdf::PDFPage &page, double maxSide, double pixelRatio)
{
    PDFThumbnail thumbnail;
    const auto fit = thumbnailFit(page, maxSide, pixelRatio);
    if (!fit)
        return thumbnail;
    // Set before drawing, so a page that fails to draw still reports the size it would take up,
    // with a null image.
    thumbnail.pointSize = fit->first;
    try {
        const std::shared_ptr<pdf::PDFDisplayList> list = page.displayList();
        pdf::PDFRenderOptions options;
        // The fit is in points; the ratio turns it into pixels. A fit of 0.25 at ratio 2 draws at
        // 0.5, so 792 points become 396 pixels that cover 198 points.
        options.scale = fit->second * pixelRatio;
        thumbnail.image = list->render(options);
        thumbnail.image.setDevicePixelRatio(pixelRatio);
    } catch (const pdf::PDFError &) {
        thumbnail.image = QImage();
    }
    return thumbnail;
}

namespace {

// A thumbnail drawn with `options`, its scale set to the fit.
PDFThumbnail fittedThumbnail(const pdf::PDFPage &page, double maxSide, double pixelRatio, pdf::PDFRenderOptions options)
{
    // The options come by value: the scale is overwritten here, and the caller's other settings
    // pass through to the render as they are.
    PDFThumbnail thumbnail;
    const auto fit = thumbnailFit(page, maxSide, pixelRatio);
    if (!fit)
        return thumbnail;
    thumbnail.pointSize = fit->first;
    options.scale = fit->second * pixelRatio;
    if (std::optional<QImage> image = renderOrNothing(page, options)) {
        thumbnail.image = std::move(*image);
        thumbnail.image.setDevicePixelRatio(pixelRatio);
    }
    return thumbnail;
}

} // namespace

PDFThumbnail PDFRenderingService::thumbnail(const pdf::PDFPage &page, double maxSide, double pixelRatio)
{
    return fittedThumbnail(page, maxSide, pixelRatio, pdf::PDFRenderOptions());
}

PDFThumbnail PDFRenderingService::opaqueThumbnail(const pdf::PDFPage &page, double maxSide, double pixelRatio,
                                                  std::function<QImage(QSize, QImage::Format)> makeImage)
{
    pdf::PDFRenderOptions options;
    options.opaque = true;
    options.makeImage = std::move(makeImage);
    return fittedThumbnail(page, maxSide, pixelRatio, std::move(options));
}

std::optional<QImage> PDFRenderingService::renderPageImage(const pdf::PDFPage &page, double dpi) const
{
    const std::optional<double> scale = scaleForDPI(dpi);
    if (!scale)
        return std::nullopt;
    pdf::PDFRenderOptions options;
    options.scale = *scale;
    return renderOrNothing(page, options);
}

std::optional<QImage> PDFRenderingService::renderRegionImage(const pdf::PDFPage &page, const QRectF &rect,
                                                             double dpi, bool *tooLarge) const
{
    // Cleared here as well because the early return below never reaches renderOrNothing(). A bad
    // DPI or an empty region therefore reads as not too large.
    if (tooLarge)
        *tooLarge = false;
    const std::optional<double> scale = scaleForDPI(dpi);
    if (!scale || !(rect.width() > 0) || !(rect.height() > 0))
        return std::nullopt;
    pdf::PDFRenderOptions options;
    options.scale = *scale;
    options.region = rect;
    return renderOrNothing(page, options, tooLarge);
}

} // namespace vesk

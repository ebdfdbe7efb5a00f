#include "import/LibraryCoverService.h"

#include "library/support/LogCategory.h"
#include "platform/core/FutureWatch.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/PDFRenderingService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace vesk {

namespace {

constexpr double kInchesPerMetre = 39.37007874;
constexpr double kPointsPerInch = 72.0;

// libjpeg reports a failure through error_exit, which must not return: it
// jumps back into compressRGB32.
struct JPEGErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void onJPEGError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JPEGErrors *>(info->err)->jump, 1);
}

void onJPEGMessage(j_common_ptr) {}

// JPEG bytes of an RGB32 or RGB888 image at `quality`, with `dpi` as its
// density; empty on failure. libjpeg reads the pixels as they lie in
// memory (RGB32's 0xffRRGGBB is BGRX on little-endian machines), so no row
// is converted first. Holds no object with a destructor across the libjpeg
// calls (they may longjmp).
QByteArray compressPixels(const QImage &image, int quality, int dpi)
{
    jpeg_compress_struct info;
    JPEGErrors errors;
    unsigned char *out = nullptr;
    unsigned long size = 0;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onJPEGError;
    errors.manager.output_message = onJPEGMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    if (image.format() == QImage::Format_RGB888) {
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
    } else {
        info.input_components = 4;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        info.in_color_space = JCS_EXT_BGRX;
#else
        info.in_color_space = JCS_EXT_XRGB;
#endif
    }
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.density_unit = 1; // dots per inch
    info.X_density = UINT16(dpi);
    info.Y_density = UINT16(dpi);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

// A page snapshot reduced to 320 x 240 points at twice that in pixels, as
// cover bytes.
std::optional<QByteArray> reducedHTMLCover(const QImage &snapshot)
{
    const qreal ratio = 2.0;
    const QSizeF size = LibraryCoverService::kHTMLCoverSize;
    QImage cover(QSize(int(size.width() * ratio), int(size.height() * ratio)), QImage::Format_RGB32);
    cover.fill(Qt::white);
    {
        QPainter painter(&cover);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(cover.size())), snapshot);
    }
    cover.setDevicePixelRatio(ratio);
    return LibraryCoverService::encodeCover(cover);
}

} // namespace

LibraryCoverService::LibraryCoverService(double maxDimension) : maxDimension(maxDimension)
{
    m_worker.setMaxThreadCount(1); // one PDF cover at a time
}

LibraryCoverService::~LibraryCoverService() { m_worker.waitForDone(); }

QFuture<std::optional<QByteArray>> LibraryCoverService::generatePDFCover(const QString &pdfPath)
{
    const double side = maxDimension;
    const std::shared_ptr<QImage> bitmap = m_bitmap;
    return QtConcurrent::run(&m_worker, [pdfPath, side, bitmap] { return renderPDFCover(pdfPath, side, *bitmap); });
}

std::optional<QByteArray> LibraryCoverService::renderPDFCover(const QString &pdfPath, double maxDimension)
{
    QImage bitmap;
    return renderPDFCover(pdfPath, maxDimension, bitmap);
}

std::optional<QByteArray> LibraryCoverService::renderPDFCover(const QString &pdfPath, double maxDimension,
                                                              QImage &bitmap)
{
    try {
        // A copy of its own: the import's other tasks read the same kind
        // of files at the same time and would queue on a shared context's
        // locks.
        const std::shared_ptr<pdf::PDFDocument> document =
            pdf::PDFDocument::open(pdfPath, pdf::PDFOpenMode::readOnlyPrivate);
        if (document->pageCount() < 1)
            return std::nullopt;
        const std::shared_ptr<pdf::PDFPage> first = document->page(0);
        if (!first)
            return std::nullopt;
        // Drawn into the last cover's bitmap when the size matches (pages
        // of one size are the rule), handed over so it is not shared while
        // drawn into, and taken back after encoding.
        auto reuse = [&bitmap](QSize size, QImage::Format format) {
            if (bitmap.size() == size && bitmap.format() == format)
                return std::exchange(bitmap, QImage());
            return QImage(size, format);
        };
        PDFThumbnail thumbnail = PDFRenderingService::opaqueThumbnail(*first, maxDimension, 2.0, reuse);
        std::optional<QByteArray> cover = encodeCover(thumbnail.image);
        bitmap = std::move(thumbnail.image);
        return cover;
    } catch (const std::exception &) {
        return std::nullopt; // not a PDF, or it cannot be rendered: no cover
    }
}

void LibraryCoverService::generateHTMLCover(const QString &htmlPath, QObject *context,
                                            std::function<void(std::optional<QByteArray>)> done)
{
    QPointer<QObject> guard = context;
    auto resume = [guard, done](std::optional<QByteArray> cover) {
        if (guard)
            done(std::move(cover));
    };
    if (!m_snapshotter || !QFileInfo(htmlPath).isFile()) {
        // Queued, as a snapshot would be: the caller never resumes inline.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [resume] { resume(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    QThreadPool *worker = &m_worker;
    m_snapshotter->snapshot(htmlPath, kSnapshotViewport,
                            [guard, worker, resume](std::optional<QImage> image, QString failure) {
        if (!image || image->isNull()) {
            logError(LogCategory::cover,
                     QStringLiteral("HTML cover failed: ") + (failure.isEmpty() ? QStringLiteral("unknown") : failure));
            resume(std::nullopt);
            return;
        }
        if (!guard)
            return;
        // Reduced and encoded on the cover worker, not the main thread.
        whenFinished(QtConcurrent::run(worker, [image = std::move(*image)] { return reducedHTMLCover(image); }),
                     guard.data(), resume);
    });
}

void LibraryCoverService::setHTMLSnapshotter(std::unique_ptr<HTMLSnapshotter> snapshotter)
{
    m_snapshotter = std::move(snapshotter);
}

std::optional<QByteArray> LibraryCoverService::encodeCover(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    // JPEG has no alpha: what Qt's own conversion makes of it is what is
    // encoded.
    const bool direct = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_RGB888;
    const QImage flat = direct ? image : image.convertToFormat(QImage::Format_RGB32);
    const double dpi = kPointsPerInch * (image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0);
    QByteArray bytes = compressPixels(flat, 80, int(std::clamp<long>(std::lround(dpi), 1, 65535)));
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QImage LibraryCoverService::decodeCover(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer); // no format: by content, never by name
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        return image;
    const double dpi = image.dotsPerMeterX() / kInchesPerMetre;
    if (dpi > kPointsPerInch * 1.5)
        image.setDevicePixelRatio(std::round(dpi / kPointsPerInch));
    return image;
}

} // namespace vesk

#include "import/LibraryCoverService.h"

#include "library/support/LogCategory.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/PDFRenderingService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace vesk {

namespace {

constexpr double kInchesPerMetre = 39.37007874;
constexpr double kPointsPerInch = 72.0;

} // namespace

LibraryCoverService::LibraryCoverService(double maxDimension) : maxDimension(maxDimension)
{
    m_worker.setMaxThreadCount(1); // one PDF cover at a time
}

LibraryCoverService::~LibraryCoverService() { m_worker.waitForDone(); }

QFuture<std::optional<QByteArray>> LibraryCoverService::generatePDFCover(const QString &pdfPath)
{
    const double side = maxDimension;
    return QtConcurrent::run(&m_worker, [pdfPath, side] { return renderPDFCover(pdfPath, side); });
}

std::optional<QByteArray> LibraryCoverService::renderPDFCover(const QString &pdfPath, double maxDimension)
{
    try {
        const std::shared_ptr<pdf::PDFDocument> document = pdf::PDFDocument::open(pdfPath, pdf::PDFOpenMode::readOnly);
        if (document->pageCount() < 1)
            return std::nullopt;
        const std::shared_ptr<pdf::PDFPage> first = document->page(0);
        if (!first)
            return std::nullopt;
        const PDFThumbnail thumbnail = PDFRenderingService::thumbnail(*first, maxDimension);
        return encodeCover(thumbnail.image);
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
    m_snapshotter->snapshot(htmlPath, kSnapshotViewport, [resume](std::optional<QImage> image, QString failure) {
        if (!image || image->isNull()) {
            logError(LogCategory::cover,
                     QStringLiteral("HTML cover failed: ") + (failure.isEmpty() ? QStringLiteral("unknown") : failure));
            resume(std::nullopt);
            return;
        }
        // Reduced to 320 x 240 points at twice that in pixels.
        const qreal ratio = 2.0;
        QImage cover(QSize(int(kHTMLCoverSize.width() * ratio), int(kHTMLCoverSize.height() * ratio)),
                     QImage::Format_RGB32);
        cover.fill(Qt::white);
        {
            QPainter painter(&cover);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(QPointF(0, 0), QSizeF(cover.size())), *image);
        }
        cover.setDevicePixelRatio(ratio);
        resume(encodeCover(cover));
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
    QImage flat = image.convertToFormat(QImage::Format_RGB32); // JPEG has no alpha
    const double dpi = kPointsPerInch * (image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0);
    flat.setDotsPerMeterX(int(std::lround(dpi * kInchesPerMetre)));
    flat.setDotsPerMeterY(int(std::lround(dpi * kInchesPerMetre)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    if (!writer.write(flat) || bytes.isEmpty())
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

/*
 * Turns an attachment into the small pieces its previews show. Labels and symbol depend on its
 * type and page index alone. The image path runs from attachmentThumbnailDataUrl through
 * attachmentThumbnail to decodeImage, and a failure at one stage comes back as no value from those
 * above it. The fanned placement is plain arithmetic on a card's index and the count.
 */
#include "chat/ChatAttachmentPreview.h"

#include "ui/SymbolMap.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QtMath>

#include <cmath>

namespace vesk {

using agent::TurnAttachment;

namespace {

QString previewTr(const char *text)
{
    // Free functions have no tr() of their own, so the translation context is named here;
    // catalogue entries must use the same one.
    return QCoreApplication::translate("AttachmentPreview", text);
}

// Reads the image at about the size wanted where the format can (JPEG
// scales while decoding); others decode whole within the limit.
QImage decodeImage(const QByteArray &bytes, QSize wantedPixels)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // In megabytes. An image that would need more fails to decode, and read() returns a null
    // image, which attachmentThumbnail reports as none.
    reader.setAllocationLimit(256);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && wantedPixels.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // Expanding makes the result cover the wanted box: 4000 by 3000 for a 300 by 300 box
        // decodes at 400 by 300. The size is set only when both sides shrink, so decoding never
        // enlarges; attachmentThumbnail does the exact scaling.
        QSize scaled = full.scaled(wantedPixels, Qt::KeepAspectRatioByExpanding);
        if (scaled.width() < full.width() && scaled.height() < full.height())
            reader.setScaledSize(scaled);
    }
    return reader.read();
}

} // namespace

QString attachmentSymbol(const TurnAttachment &attachment)
{
    return attachment.type == TurnAttachment::AttachmentType::textSelection ? namedSymbol(u"text.quote")
                                                                            : namedSymbol(u"photo");
}

std::optional<QString> attachmentPageLine(const TurnAttachment &attachment)
{
    if (!attachment.pageIndex)
        return std::nullopt;
    // The index is zero-based, so 0 shows as page 1.
    return previewTr("Page ") + QString::number(*attachment.pageIndex + 1);
}

QString attachmentKindLine(const TurnAttachment &attachment)
{
    return attachment.type == TurnAttachment::AttachmentType::textSelection ? previewTr("text selection")
                                                                            : previewTr("region capture");
}

std::optional<QImage> attachmentThumbnail(const TurnAttachment &attachment, QSize points, qreal devicePixelRatio)
{
    if (attachment.type != TurnAttachment::AttachmentType::imageCapture || !attachment.imageData
        || attachment.imageData->isEmpty() || points.isEmpty())
        return std::nullopt;
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Rounded up so that a fractional ratio never leaves the box short: 50 points at 1.25 give 63
    // pixels.
    const QSize pixels(qCeil(points.width() * ratio), qCeil(points.height() * ratio));
    QImage image = decodeImage(*attachment.imageData, pixels);
    if (image.isNull())
        return std::nullopt;
    image = image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // One side now matches the box and the other may overhang, split between both edges: 400 by
    // 300 for a 300 by 200 box scales to 300 by 225, and the crop starts at y = 12.
    const QRect crop((image.width() - pixels.width()) / 2, (image.height() - pixels.height()) / 2, pixels.width(),
                     pixels.height());
    image = image.copy(crop);
    // Set last, as the sizes above are all in device pixels.
    image.setDevicePixelRatio(ratio);
    return image;
}

std::optional<QString> attachmentThumbnailDataUrl(const TurnAttachment &attachment, qreal maxWidth, qreal height,
                                                  qreal devicePixelRatio)
{
    if (attachment.type != TurnAttachment::AttachmentType::imageCapture || !attachment.imageData
        || attachment.imageData->isEmpty() || height <= 0 || maxWidth <= 0)
        return std::nullopt;
    // The card fills a height of `height` across its width: a box of the
    // card's width keeps the page from scaling up.
    const auto thumbnail = attachmentThumbnail(attachment, QSize(qCeil(maxWidth), qCeil(height)), devicePixelRatio);
    if (!thumbnail)
        return std::nullopt;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!thumbnail->save(&out, "PNG"))
        return std::nullopt;
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

FannedCardPlacement fannedCardPlacement(int index, int count)
{
    FannedCardPlacement placement;
    if (count <= 0 || index < 0 || index >= count)
        return placement;
    // Cards behind the front one. Of three, card 0 has depth 2: rotated -3 degrees, moved by -10
    // and -12, while card 2 lies straight at the origin and enters 0.1 s after card 0. The
    // rotation is shared out over the stack, but the offsets grow with the count.
    const int depth = count - 1 - index;
    // A single card has no steps to share the rotation over; the test avoids dividing by zero.
    placement.rotationDegrees = count > 1 ? -(kFannedMaxRotation * depth / (count - 1)) : 0.0;
    placement.offsetX = -(depth * kFannedHorizontalPeek);
    placement.offsetY = -(depth * kFannedVerticalPeek);
    placement.stackOrder = index;
    placement.entranceDelaySeconds = 0.05 * index;
    return placement;
}

} // namespace vesk

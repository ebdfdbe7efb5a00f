#include "chat/ChatInputRules.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace vesk {

namespace {

QString inputTr(const char *text)
{
    return QCoreApplication::translate("ChatInputBar", text);
}

// Decodes at most this many bytes of pixels (Qt's own default limit).
constexpr int kDecodeLimitMB = 256;

} // namespace

bool canSend(const QString &inputText, const QList<ChatCompletionItem> &activeTokens)
{
    return !inputText.trimmed().isEmpty() || !activeTokens.isEmpty();
}

QString chatInputPlaceholder(bool documentChat)
{
    return documentChat ? inputTr("Ask about this Document...") : inputTr("Ask a question...");
}

QStringList uploadImageNameFilters()
{
    // image, PNG, JPEG, HEIC, GIF, WebP and TIFF.
    return {inputTr("Images (*.png *.jpg *.jpeg *.heic *.heif *.gif *.webp *.tif *.tiff *.bmp)"), inputTr("All Files (*)")};
}

QString uploadImageDialogTitle()
{
    return inputTr("Select an image to attach");
}

UploadedImage prepareUploadedImage(const QByteArray &bytes, const QString &fileName)
{
    UploadedImage result;
    result.label = fileName;
    const auto refuse = [&] {
        result.outcome = UploadedImage::Outcome::refused;
        result.error = inputTr("Could not attach \"%1\": the file is not an image that can be read.").arg(fileName);
        return result;
    };
    QByteArray copy = bytes; // QBuffer wants a non-const array; shares the data
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kDecodeLimitMB);
    const QByteArray format = reader.format().toLower();
    if (format.isEmpty() || !reader.canRead())
        return refuse();
    // The whole image must decode, also for the formats sent as they are: a
    // truncated or oversized file would fail at the provider instead.
    const QImage image = reader.read();
    if (image.isNull())
        return refuse();
    static const QList<QByteArray> kept{"png", "jpeg", "jpg", "gif", "webp"};
    if (kept.contains(format)) {
        result.data = bytes;
    } else {
        QBuffer out(&result.data);
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, "PNG"))
            return refuse();
        result.converted = true;
    }
    result.outcome = UploadedImage::Outcome::attached;
    return result;
}

UploadedImage readUploadedImage(const QString &path)
{
    const QFileInfo info(path);
    UploadedImage result;
    result.label = info.fileName();
    if (info.isFile() && info.size() > kMaximumUploadBytes) {
        result.outcome = UploadedImage::Outcome::refused;
        result.error = inputTr("Could not attach \"%1\": the file is larger than %2 MB.")
                           .arg(result.label)
                           .arg(kMaximumUploadBytes / (1024 * 1024));
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result; // unreadable: silently nothing
    const QByteArray bytes = file.read(kMaximumUploadBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return result;
    if (bytes.size() > kMaximumUploadBytes) { // grew meanwhile, or not a regular file
        result.outcome = UploadedImage::Outcome::refused;
        result.error = inputTr("Could not attach \"%1\": the file is larger than %2 MB.")
                           .arg(result.label)
                           .arg(kMaximumUploadBytes / (1024 * 1024));
        return result;
    }
    return prepareUploadedImage(bytes, result.label);
}

} // namespace vesk

// Fuzz target for the clipper server's request bytes: the head (its end,
// Content-Length, request line, peer check) and the clip body (payload
// reader, strict Base64, file names, error bodies). Nothing may crash, and:
// a decoded pdfData has the length its Base64 promises; a temporary name
// fits 255 bytes; an error body made from a client's text is JSON whose
// message is that text with its double quotes turned into apostrophes.
#include "clipper/protocol/ClipPayload.h"
#include "clipper/protocol/ClipperProtocol.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vesk;

namespace {

void checkErrorBody(const QString &text)
{
    const QJsonDocument body = QJsonDocument::fromJson(clipper::errorBody(text, true).toUtf8());
    QString expected = text;
    expected.replace(u'"', u'\'');
    if (!body.isObject() || body.object().value(QStringLiteral("message")).toString() != expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype bodyOffset = 0;
    const qsizetype headerEnd = clipper::findHeaderEnd(bytes);
    if (headerEnd >= 0) {
        if (headerEnd != bytes.indexOf("\r\n\r\n"))
            std::abort();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString header = decoder(QByteArrayView(bytes.constData(), headerEnd));
        if (!decoder.hasError()) {
            (void)clipper::contentLength(header);
            (void)clipper::parseRequestLine(header);
            (void)clipper::peerAllowed(header);
        }
        bodyOffset = headerEnd + 4;
    }
    const auto decoded = decodeClipPayload(bytes, bodyOffset);
    const ClipPayload *payload = std::get_if<ClipPayload>(&decoded);
    if (!payload)
        return 0;
    checkErrorBody(payload->type);
    if (payload->pdfData) {
        const QByteArrayView text = payload->pdfData->view();
        if (const std::optional<QByteArray> pdf = decodeStrictBase64(text)) {
            const qsizetype padding = text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0;
            if (pdf->size() != text.size() / 4 * 3 - padding)
                std::abort();
        }
    }
    const QString name = clipper::sanitizeFilename(payload->title.value_or(QStringLiteral("snapshot")));
    const QString file = clipper::temporaryFileName(QStringLiteral("01234567-89AB-CDEF-0123-456789ABCDEF"),
                                                    name + QStringLiteral(".html"));
    if (file.toUtf8().size() > 255 || file.contains(u'/'))
        std::abort();
    if (const std::optional<QUrl> url = clipper::parseURL(payload->url))
        (void)clipper::downloadNamePart(*url, payload->title);
    (void)clipper::loggableAddress(payload->url);
    return 0;
}

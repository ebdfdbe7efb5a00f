#include "VeskVoice/MultipartFormData.h"

#include <QUuid>

namespace vesk::voice {

namespace {
constexpr char kMultipartLineEnd[] = "\r\n";
}

QString MultipartFormData::newBoundary()
{
    return QStringLiteral("VeskVoice-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void MultipartFormData::addField(const QString &name, const QString &value)
{
    body += "--" + boundary.toUtf8() + kMultipartLineEnd;
    body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + '"' + kMultipartLineEnd + kMultipartLineEnd;
    body += value.toUtf8() + kMultipartLineEnd;
}

void MultipartFormData::addFile(const QString &name, const QString &filename, const QString &mimeType,
                                const QByteArray &data)
{
    beginFile(name, filename, mimeType, data.size());
    body += data;
    endFile();
}

void MultipartFormData::beginFile(const QString &name, const QString &filename, const QString &mimeType,
                                  qsizetype dataSize)
{
    const QByteArray head = "--" + boundary.toUtf8() + kMultipartLineEnd + "Content-Disposition: form-data; name=\""
                            + name.toUtf8() + "\"; filename=\"" + filename.toUtf8() + '"' + kMultipartLineEnd
                            + "Content-Type: " + mimeType.toUtf8() + kMultipartLineEnd + kMultipartLineEnd;
    // Audio parts run to megabytes: one allocation, with room left for the
    // closing line, instead of a copy at each step.
    body.reserve(body.size() + head.size() + dataSize + closingLineSize());
    body += head;
}

void MultipartFormData::endFile()
{
    body += kMultipartLineEnd;
}

qsizetype MultipartFormData::closingLineSize() const
{
    return 2 + boundary.toUtf8().size() + 2 + 2 + 2; // CRLF after the part, "--", boundary, "--", CRLF
}

QByteArray MultipartFormData::finalize() const &
{
    QByteArray out;
    out.reserve(body.size() + closingLineSize());
    out += body;
    out += "--" + boundary.toUtf8() + "--" + kMultipartLineEnd;
    return out;
}

QByteArray MultipartFormData::finalize() &&
{
    body += "--" + boundary.toUtf8() + "--" + kMultipartLineEnd;
    return std::move(body);
}

QByteArray MultipartFormData::contentType() const
{
    return "multipart/form-data; boundary=" + boundary.toUtf8();
}

} // namespace vesk::voice

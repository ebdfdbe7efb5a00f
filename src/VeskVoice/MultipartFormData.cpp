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
    body += "--" + boundary.toUtf8() + kMultipartLineEnd;
    body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"; filename=\"" + filename.toUtf8() + '"'
            + kMultipartLineEnd;
    body += "Content-Type: " + mimeType.toUtf8() + kMultipartLineEnd + kMultipartLineEnd;
    body += data;
    body += kMultipartLineEnd;
}

QByteArray MultipartFormData::finalize() const
{
    return body + "--" + boundary.toUtf8() + "--" + kMultipartLineEnd;
}

QByteArray MultipartFormData::contentType() const
{
    return "multipart/form-data; boundary=" + boundary.toUtf8();
}

} // namespace vesk::voice

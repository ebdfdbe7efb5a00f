#pragma once

#include <QByteArray>
#include <QString>

namespace vesk::voice {

// A multipart/form-data request body, built part by part in call order.
// Every new value has its own boundary, "VeskVoice-" and a fresh random
// UUID in upper case; the request carrying the body needs the header
// "Content-Type: " + contentType(). Names, file names, types and values go
// in as given (UTF-8), without quoting or escaping: callers pass fixed names.
struct MultipartFormData
{
    QString boundary = newBoundary();
    QByteArray body;

    // "--boundary" CRLF, the Content-Disposition line, an empty line, the
    // value, CRLF.
    void addField(const QString &name, const QString &value);
    // "--boundary" CRLF, the Content-Disposition line with the file name,
    // "Content-Type: " type CRLF, an empty line, the bytes unchanged, CRLF.
    void addFile(const QString &name, const QString &filename, const QString &mimeType, const QByteArray &data);
    // A copy of body followed by "--boundary--" CRLF; this value is left as
    // it was.
    [[nodiscard]] QByteArray finalize() const;

    // "multipart/form-data; boundary=" + boundary.
    [[nodiscard]] QByteArray contentType() const;

    [[nodiscard]] static QString newBoundary();
};

} // namespace vesk::voice

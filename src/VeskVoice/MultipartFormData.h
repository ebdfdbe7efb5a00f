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
    // addFile in steps, for bytes too large to copy: the part's head with
    // room made for dataSize bytes, which the caller then appends to body,
    // then endFile() for the CRLF.
    void beginFile(const QString &name, const QString &filename, const QString &mimeType, qsizetype dataSize);
    void endFile();
    // A copy of body followed by "--boundary--" CRLF; this value is left as
    // it was.
    [[nodiscard]] QByteArray finalize() const &;
    // The same without the copy: the closing line goes onto body, which is
    // handed over (a file part makes room for it, so nothing is moved).
    [[nodiscard]] QByteArray finalize() &&;

    // "multipart/form-data; boundary=" + boundary.
    [[nodiscard]] QByteArray contentType() const;

    [[nodiscard]] static QString newBoundary();

private:
    [[nodiscard]] qsizetype closingLineSize() const;
};

} // namespace vesk::voice

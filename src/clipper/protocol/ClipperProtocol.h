#pragma once

// The clipper server's HTTP pieces, as pure functions: finding the end of
// the head, the Content-Length rule, the request line, the peer check, the
// reply bytes and error bodies, and the file names made from clip texts.
// Any thread.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk::clipper {

// Offset of the first CR LF CR LF at or after `from` - 3 (so a run split
// over two receives is found when only the new bytes are searched); -1
// when there is none.
[[nodiscard]] qsizetype findHeaderEnd(const QByteArray &buffer, qsizetype from = 0);

// The value of the first header line whose lower-cased form begins with
// "content-length:": the last colon-separated piece, trimmed of spaces and
// tabs (Unicode space separators too), as a signed decimal (optional sign,
// digits only). None when there is no such line or the value is not a
// number (overflow included).
[[nodiscard]] std::optional<qint64> contentLength(const QString &headerText);

struct RequestLine
{
    QString method;
    QString path;
};
// The first line split at runs of spaces; none for fewer than two words.
[[nodiscard]] std::optional<RequestLine> parseRequestLine(const QString &headerText);

// Whether the peer may be served: every Origin line names a browser
// extension (chrome-extension:, moz-extension:, safari-web-extension:) and
// every Host line names 127.0.0.1, localhost or [::1] (any port). A head
// without either line is served: the extension calls from its background
// context, which sends none.
[[nodiscard]] bool peerAllowed(const QString &headerText);

[[nodiscard]] QString reasonPhrase(int status);
// Head and body of one reply, ready to send.
[[nodiscard]] QByteArray responseBytes(int status, const QByteArray &utf8Body);
[[nodiscard]] QByteArray responseBytes(int status, const QString &body);
// {"status":"error","message":"..."}. A message made at run time (an
// error's text, a client's type) has its double quotes turned into
// apostrophes and is escaped as a JSON string; fixed messages go as they are.
[[nodiscard]] QString errorBody(const QString &message, bool builtAtRunTime);

// A title as part of a file name: each of / \ : * ? " < > | and every
// control character becomes "_", the first 100 user-perceived characters
// are kept, spaces and tabs are trimmed at both ends. May be empty.
[[nodiscard]] QString sanitizeFilename(const QString &text);

// "<UUID>_<namePart>", the name part's stem cut at a character boundary so
// the whole name fits 255 bytes of UTF-8 with its extension kept.
[[nodiscard]] QString temporaryFileName(const QString &uuidText, const QString &namePart);

// The name part of a downloaded PDF: the address's last path component
// with percent-escapes decoded when it ends in ".pdf" (any case) and is a
// plain file name, with control characters made "_"; otherwise
// sanitizeFilename(title, or "download") + ".pdf".
[[nodiscard]] QString downloadNamePart(const QUrl &address, const std::optional<QString> &title);

// "Parses as a URL": strictly valid and not empty.
[[nodiscard]] std::optional<QUrl> parseURL(const QString &text);
// http or https only.
[[nodiscard]] bool isWebAddress(const QUrl &url);

// An address as it may be logged: no user info, query or fragment (signed
// links carry tokens there); "?…" marks a dropped query.
[[nodiscard]] QString loggableAddress(const QString &text);

// Trims spaces and tabs (Unicode space separators), not line breaks.
[[nodiscard]] QString trimSpaces(const QString &text);

} // namespace vesk::clipper

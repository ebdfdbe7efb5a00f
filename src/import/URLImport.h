#pragma once

// Web addresses into the library: the error texts, the limits and the
// probe's findings of ImportService::importURL (URLImport.cpp), and the
// small helpers shared with the clipper and the agent's web tools.
// Everything here is plain: no state, any thread, nothing throws unless
// said.

#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkReply;

namespace vesk {

class URLImportError final : public VeskError
{
public:
    enum class Kind {
        downloadFailed,      // "Download failed: " + payload
        archiverFailed,      // "Web page failed: " + payload
        invalidURL,          // "Invalid URL"
        invalidPDFDownload,  // "Downloaded content is not a valid PDF"
        archiverUnavailable, // "monolith is not installed. ..." with a Linux install hint
        importFailed,        // "Import failed"
    };

    explicit URLImportError(Kind kind, QString payload = {});

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString &payload() const { return m_payload; }
    // The user-facing text of a case with its payload.
    [[nodiscard]] static QString text(Kind kind, const QString &payload = {});

    bool operator==(const URLImportError &other) const
    {
        return m_kind == other.m_kind && m_payload == other.m_payload;
    }

private:
    Kind m_kind;
    QString m_payload;
};

// Sent with every request and the archiver run (117 characters).
inline constexpr char kBrowserUserAgent[] =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 "
    "Safari/605.1.15";

// Time-outs are the longest wait for the next bytes of a reply.
struct URLImportSettings
{
    std::chrono::milliseconds headTimeout{12000};
    std::chrono::milliseconds getTimeout{20000};
    std::chrono::milliseconds downloadTimeout{60000};
    // A PDF larger than this is refused while it downloads.
    qint64 maxDownloadBytes = qint64(1) << 30;
    // The probe keeps a page in memory; a longer one counts as not fetched.
    qint64 maxPageBytes = qint64(64) << 20;
    int maxRedirects = 10;
    // The longest wait for an audio file's length.
    std::chrono::milliseconds audioDurationTimeout{10000};
};

// Bytes received so far and bytes expected (-1 while unknown) of the
// transfer that fetches the content: the PDF download, or the page. Called
// on the main thread, received never decreasing within one transfer.
using URLImportProgress = std::function<void(qint64 received, qint64 expected)>;

// What the probe learned about an address.
struct RemoteInfo
{
    std::optional<QString> contentType;
    std::optional<QString> html;       // the page, decoded
    std::optional<QByteArray> htmlBytes; // the page as received
    // The page names its own charset (a BOM or a meta tag), so the bytes as
    // received read right when saved.
    bool pageDeclaresCharset = false;
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<QString> description;
    std::optional<QUrl> thumbnailURL;
};

// The first "<title>" element of an HTML text with its tags removed and
// trimmed; none when there is none or it is empty. Character references are
// not decoded.
[[nodiscard]] std::optional<QString> extractHTMLTitle(const QString &html);

// A file name from a text: every slash, backslash, "?", "%", "*", "|",
// double quote, "<", ">", ":", line break and control character becomes
// "-"; white space trimmed; "Untitled" when nothing (or only dots) remains.
// At most 180 characters (grapheme clusters) and at most 255 minus
// `reservedBytes` bytes of UTF-8, cut between clusters, so a prefix or an
// extension of that many bytes still fits in a file name.
[[nodiscard]] QString sanitizeFileName(const QString &text, int reservedBytes = 0);

// `name` cut between grapheme clusters, its extension (up to 16 letters or
// digits after the last dot) kept, so that `reservedBytes` more bytes
// (a prefix) still fit in a file name of 255 bytes of UTF-8. Unchanged when
// it fits.
[[nodiscard]] QString fitFileName(const QString &name, int reservedBytes);

// The name a download is saved under: the file name the reply suggests
// (Content-Disposition, its directories dropped), else the address's last
// path component when it ends in "." + extension, else the title, the
// component without its extension, or "download", + "." + extension. Every
// name is sanitized and keeps its extension within the length limits.
[[nodiscard]] QString downloadFileName(const QUrl &address, const std::optional<QString> &suggested,
                                       const std::optional<QString> &title, const QString &extension);
// The file name of a Content-Disposition header value: "filename*"
// (RFC 5987) before "filename"; none when it names none.
[[nodiscard]] std::optional<QString> contentDispositionFileName(const QByteArray &header);

// Yes when the address's path ends in ".pdf" (any case), or the content
// type contains "application/pdf" (any case).
[[nodiscard]] bool looksLikePDF(const QUrl &address, const std::optional<QString> &contentType);

// The page's text by the charset the reply's content type or the page
// itself declares (converted with ICU), else UTF-8, else Latin-1. An
// unknown charset name counts as none. `declaredByPage` tells whether the
// page's own bytes (a BOM or a meta tag) named the charset.
[[nodiscard]] QString decodeHTMLPage(const QByteArray &bytes, const std::optional<QString> &contentType,
                                     bool *declaredByPage = nullptr);

// The plain-text rendering of a page used when no converter is installed:
// its visible text, one paragraph per line, paragraphs apart by one empty
// line.
[[nodiscard]] QString plainMarkdownFromHTML(const QByteArray &html);

} // namespace vesk

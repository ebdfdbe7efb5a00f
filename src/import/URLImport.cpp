// Importing a web address.
//
// The road of one call (main thread; every wait is a coroutine suspension,
// never a blocked thread):
//   scheme check -> item by source address (done, nothing fetched)
//   -> probe: HEAD, then GET unless the HEAD shows a PDF
//   -> PDF: download streamed into VeskloreURLImport_<UUID>/, signature
//      checked, renamed to its plain name, importPDF
//   -> page: VeskloreURLImport_<UUID>/<title>.html by "monolith", else the
//      probe's page; Markdown by pandoc, else plain text;
//      importHTML
// Invariants: a reply of status 400 or more never becomes an item; a body
// is never held whole beyond the page cap (a PDF goes to disk as it
// arrives); the temporary folder is removed on every way out, exceptions
// included (TemporaryFolder). Redirects: at most the setting's count, never
// from https to http.

#include "import/ImportService.h"

#include "import/ImportProcess.h"

#include "VeskAgent/skills/ToolResolver.h"
#include "library/fulltext/HTMLPlainText.h"
#include "library/model/LibraryItem.h"
#include "library/support/VeskloreError.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "platform/core/WorkerPool.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <unicode/ucnv.h>

#include <exception>
#include <memory>

namespace vesk {

// --- Errors -------------------------------------------------------------------

URLImportError::URLImportError(Kind kind, QString payload)
    : VeskError(text(kind, payload)), m_kind(kind), m_payload(std::move(payload))
{
}

// The constructor calls this while it builds the base class, before any member of the error is
// set, so it may read only its two arguments. Just two kinds show the payload; for the others it
// is left out of the message.
QString URLImportError::text(Kind kind, const QString &payload)
{
    switch (kind) {
    case Kind::downloadFailed:
        return QStringLiteral("Download failed: ") + payload;
    case Kind::archiverFailed:
        return QStringLiteral("Web page failed: ") + payload;
    case Kind::invalidURL:
        return QStringLiteral("Invalid URL");
    case Kind::invalidPDFDownload:
        return QStringLiteral("Downloaded content is not a valid PDF");
    case Kind::archiverUnavailable:
        return QStringLiteral("monolith is not installed. Install it with `cargo install monolith` or your "
                              "distribution's monolith package.");
    // Leaves the switch for the general message below, which also serves a value outside the
    // enumerators.
    case Kind::importFailed:
        break;
    }
    return QStringLiteral("Import failed");
}

// --- Helpers ------------------------------------------------------------------

namespace url_import_detail {

// Both limits hold at once. A name of 100 Chinese characters at 3 bytes each has 300 bytes and is
// cut to 85 characters by the byte limit; 200 ASCII letters fit in 255 bytes and are cut to 180 by
// the character limit.
constexpr int kMaxFileNameBytes = 255;
constexpr qsizetype kMaxFileNameCharacters = 180;

// True for a character that sanitizeFileName turns into a hyphen. Besides the path separators the
// set holds characters that other file systems or a shell treat specially; tab and NUL are caught
// by the control category.
bool isFileNameSeparator(QChar c)
{
    static const QString set = QStringLiteral("/\\?%*|\"<>:");
    return set.contains(c) || c.category() == QChar::Other_Control || text::isNewlineCharacter(c);
}

// The longest run of whole grapheme clusters from the start of `text` that
// has at most `characters` clusters and `bytes` bytes of UTF-8.
QString cutAtGraphemes(const QString &text, qsizetype characters, qsizetype bytes)
{
    // Cutting at clusters rather than at UTF-16 units keeps surrogate pairs and combining accents
    // whole. An "e" with a combining acute is one cluster of 3 bytes: with 2 bytes of room it is
    // left out entirely, not reduced to a bare "e".
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype usedBytes = 0;
    qsizetype count = 0;
    qsizetype start = 0;
    while (count < characters) {
        const qsizetype end = finder.toNextBoundary();
        // The finder gives -1 past the end of the text; the second test ends the loop should a
        // boundary fail to advance.
        if (end < 0 || end <= start)
            break;
        const qsizetype clusterBytes = QStringView(text).mid(start, end - start).toUtf8().size();
        // Stops at the first cluster that does not fit instead of trying smaller ones after it, so
        // the result stays a prefix. When the very first cluster is too big the result is empty,
        // which callers have to expect.
        if (usedBytes + clusterBytes > bytes)
            break;
        usedBytes += clusterBytes;
        kept = end;
        start = end;
        ++count;
    }
    return text.left(kept);
}

// Also true for an empty text. Names such as "." and ".." mean folders to the file system, so
// callers replace them or move on to another source for the name.
bool onlyDots(const QString &text)
{
    for (const QChar c : text)
        if (c != QLatin1Char('.'))
            return false;
    return true;
}

// Splits "name.ext" where the extension is short and plain, so a cut keeps
// the extension.
std::pair<QString, QString> splitExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in front, as in ".profile", starts a name and not an extension, and a tail of more
    // than 16 characters is taken as part of the title. "Dr. Smith" stays whole as well, because
    // the space in its tail fails the letter-or-digit test below.
    if (dot <= 0 || name.size() - dot - 1 > 16)
        return {name, QString()};
    const QString extension = name.mid(dot + 1);
    for (const QChar c : extension)
        if (!c.isLetterOrNumber())
            return {name, QString()};
    return {name.left(dot), extension};
}

// A sanitized name that keeps its extension within the limits.
QString sanitizeKeepingExtension(const QString &name)
{
    const auto [base, extension] = splitExtension(name);
    if (extension.isEmpty())
        return sanitizeFileName(name);
    // The extension needs no sanitizing, since splitExtension lets only letters and digits
    // through. For ".pdf" the base gets 180 - 4 = 176 characters and 255 - 4 = 251 bytes.
    // sanitizeFileName knows of the reserved bytes but not of the reserved characters, hence the
    // second cut. A blank base gives "Untitled.pdf".
    const QString ext = QLatin1Char('.') + extension;
    const qsizetype baseCharacters = kMaxFileNameCharacters - ext.size();
    QString cleaned = sanitizeFileName(base, int(ext.toUtf8().size()));
    cleaned = cutAtGraphemes(cleaned, baseCharacters, kMaxFileNameBytes - ext.toUtf8().size());
    return cleaned + ext;
}

// The charset parameter of a content type, unquoted; none when absent.
std::optional<QString> charsetParameter(const QString &contentType)
{
    // The value ends at a quote, a semicolon or white space, so both charset=utf-8 and
    // charset="utf-8"; boundary=x give utf-8.
    static const QRegularExpression pattern(QStringLiteral("(?i)charset\\s*=\\s*[\"']?([^\"';\\s]+)"));
    const QRegularExpressionMatch match = pattern.match(contentType);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// The charset the page's first bytes name: a byte-order mark, or a meta
// tag within the first 1024 bytes (where a browser looks).
std::optional<QString> pageCharset(const QByteArray &bytes)
{
    // The byte-order marks come first because in UTF-16 text the search for a meta tag below would
    // find nothing: a zero byte sits between the letters of the tag.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("UTF-8");
    if (bytes.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16BE");
    if (bytes.startsWith("\xFF\xFE"))
        return QStringLiteral("UTF-16LE");
    // Latin-1 maps each byte to one character, so this decoding cannot fail, and the ASCII letters
    // of a tag stay readable in encodings that extend ASCII. The pattern finds the short form with
    // a charset attribute as well as the http-equiv form, where charset stands inside the content
    // value.
    const QString head = QString::fromLatin1(bytes.left(1024));
    static const QRegularExpression metaCharset(
        QStringLiteral("(?i)<meta[^>]+charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_:.()+-]+)"));
    const QRegularExpressionMatch match = metaCharset.match(head);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// ICU's conversion of the whole text; none for a name ICU does not know.
std::optional<QString> convertWithICU(const QByteArray &bytes, const QString &charset)
{
    // ICU's default handling replaces malformed bytes with U+FFFD and goes on, so bad input alone
    // does not make this fail. No value comes back when the name is unknown or when the conversion
    // itself reports an error.
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = charset.toLatin1();
    UConverter *converter = ucnv_open(name.constData(), &status);
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    QString text;
    text.resize(bytes.size() * 2 + 16); // UTF-16 units never exceed twice the bytes (plus a BOM's slack)
    status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
                                         bytes.constData(), int32_t(bytes.size()), &status);
    // Closed before the status is looked at, so the converter is released on the failing way out
    // too.
    ucnv_close(converter);
    if (U_FAILURE(status))
        return std::nullopt;
    text.resize(length);
    return text;
}

// Whether two charset names are one charset to ICU ("latin1" and
// "ISO-8859-1" are).
bool sameCharset(const QString &first, const QString &second)
{
    // Reduces a name to one ICU spelling: first by the alias lookup, then by opening a converter
    // and asking its name. A name ICU knows neither way is compared in lower case, so "X-Foo" and
    // "x-foo" still count as equal.
    auto canonical = [](const QString &name) -> QByteArray {
        UErrorCode status = U_ZERO_ERROR;
        const QByteArray raw = name.toLatin1();
        const char *found = ucnv_getCanonicalName(raw.constData(), "", &status);
        if (U_FAILURE(status) || !found) {
            status = U_ZERO_ERROR;
            UConverter *converter = ucnv_open(raw.constData(), &status);
            if (U_FAILURE(status) || !converter)
                return raw.toLower();
            // The returned pointer belongs to the converter, so the name is copied into the byte
            // array before the converter is closed.
            const QByteArray name = ucnv_getName(converter, &status);
            ucnv_close(converter);
            return name;
        }
        return QByteArray(found);
    };
    return canonical(first) == canonical(second);
}

// Callers read a missing value as "these bytes are not UTF-8" and choose their fallback by it:
// Latin-1 for a page or a header, a byte-order mark for a page written back to disk.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    return files::decodeUtf8(bytes);
}

// Stand-ins for the meta tag readers of the web page metadata, same
// patterns: the property (or name) attribute before or after the content.
std::optional<QString> metaContent(const QString &html, const QString &attribute, const QString &key)
{
    // HTML leaves the order of attributes free, so two patterns are tried: the key before the
    // content, then the content before the key. The key is escaped because it is matched
    // literally; `attribute` goes into the pattern as it is and must be plain text.
    const QString escaped = QRegularExpression::escape(key);
    const QString first = QStringLiteral("<meta[^>]+") + attribute + QStringLiteral("=[\"']") + escaped
                          + QStringLiteral("[\"'][^>]+content=[\"']([^\"']*)[\"']");
    const QString second = QStringLiteral("<meta[^>]+content=[\"']([^\"']*)[\"'][^>]+") + attribute
                           + QStringLiteral("=[\"']") + escaped + QStringLiteral("[\"']");
    for (const QString &pattern : {first, second}) {
        const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
        if (!expression.isValid())
            continue;
        // A failed match captures a null string, so "no such tag" and "a tag with blank content"
        // take the same way on to the next pattern.
        const QString value = expression.match(html).captured(1).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

std::optional<QString> metaProperty(const QString &html, const QString &key)
{
    return metaContent(html, QStringLiteral("property"), key);
}

std::optional<QString> metaName(const QString &html, const QString &key)
{
    return metaContent(html, QStringLiteral("name"), key);
}

// Calls the readers from left to right and stops calling them once one has given a value, so the
// order of the arguments is the order of preference and later searches cost nothing after a hit.
template <typename... Readers>
std::optional<QString> firstOf(Readers... readers)
{
    std::optional<QString> found;
    ((found = found ? found : readers()), ...);
    return found;
}

// The folder of one import in the temporary folder; removed with all it
// holds when the import leaves, whichever way.
class TemporaryFolder final
{
public:
    // The UUID gives each import a folder of its own, so imports running side by side cannot
    // overwrite one another's files. If the folder cannot be made the constructor throws, and the
    // destructor then does not run.
    TemporaryFolder()
        : m_path(QDir::tempPath() + QStringLiteral("/VeskloreURLImport_")
                 + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    {
        if (!QDir().mkpath(m_path))
            throw VeskloreError::fileWriteFailed(m_path, QStringLiteral("the temporary folder cannot be created"));
    }
    ~TemporaryFolder() { files::removeItemIgnoringErrors(m_path); }
    // A copy would own the same folder, and the first of the two to go would delete the files
    // under the other.
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    // A plain join without any check, so names that come from outside have to pass through
    // sanitizeFileName or downloadFileName first.
    [[nodiscard]] QString filePath(const QString &name) const { return m_path + QLatin1Char('/') + name; }

private:
    QString m_path;
};

// One request's reply, read as it arrives.
struct Transfer
{
    enum class Stop {
        none,
        httpError,   // status 400 or more: nothing of the body is kept
        tooLarge,    // the body passed the cap
        writeFailed, // the sink refused bytes
        notNeeded,   // the headers told enough (a PDF seen by the probe's GET)
    };
    // `none` says only that this code did not end the transfer. Whether it succeeded also depends
    // on transportFailed, so callers test both.
    Stop stop = Stop::none;
    // Stays 0 when no HTTP answer came.
    int status = 0;
    bool transportFailed = false;
    QString errorText;
    QByteArray contentType;        // the final reply's header, when it has one
    QByteArray contentDisposition; // likewise
    QByteArray body;               // without a sink
    qint64 received = 0;
};

// `sink` is borrowed: the caller opens it for writing and keeps it alive until the transfer has
// ended. The callbacks run on the thread of the network reply, in the middle of the transfer, so
// they should return quickly.
struct TransferRequest
{
    QUrl address;
    QByteArray method = "GET";
    std::chrono::milliseconds timeout{20000};
    int maxRedirects = 10;
    // The largest body accepted, in bytes. With the default of 0 the first body byte already ends
    // the transfer as tooLarge, so every request that expects a body must set it.
    qint64 cap = 0;
    QFile *sink = nullptr; // else the body is kept in Transfer::body
    // Looks at the content type once the headers are in; true ends the
    // transfer there.
    std::function<bool(const QByteArray &contentType)> enough;
    URLImportProgress progress;
};

QNetworkRequest makeRequest(const TransferRequest &spec)
{
    QNetworkRequest request(spec.address);
    request.setRawHeader("User-Agent", kBrowserUserAgent);
    // Qt counts this time anew whenever bytes arrive. It limits a stall, not the whole transfer,
    // so a large download may take far longer than the value as long as data keeps coming.
    request.setTransferTimeout(int(spec.timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Qt follows one redirect more than the number it is given.
    request.setMaximumRedirectsAllowed(std::max(0, spec.maxRedirects - 1));
    return request;
}

// A missing attribute converts to 0, which the code below takes as "no HTTP answer".
int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Shared by the coroutine and the signal handlers of one transfer; the result is collected here
// until the coroutine copies it out.
struct TransferState
{
    Transfer result;
    bool decided = false; // the final headers have been looked at
};

QCoro::Task<Transfer> runTransfer(QNetworkAccessManager &network, TransferRequest spec)
{
    // On the heap and reference-counted, because an abort inside a handler can resume the
    // coroutine and end its frame while that handler is still running. For the same reason the
    // handlers below capture copies of the request's fields and not references to `spec`.
    auto state = std::make_shared<TransferState>();
    const QNetworkRequest request = makeRequest(spec);
    // The coroutine is resumed from a signal of the reply, so the reply may still be emitting when
    // this pointer goes out of scope. deleteLater puts the deletion off until control is back in
    // the event loop.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        spec.method == "HEAD" ? network.head(request) : network.get(request),
        [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *const raw = reply.get();
    // A bounded read buffer: the transport waits while the sink catches up.
    raw->setReadBufferSize(qint64(4) << 20);

    // Each handler aborts last: the abort finishes the reply, which may end
    // the awaiting coroutine before the handler returns.
    const std::function<bool()> decide = [raw, state, enough = spec.enough]() -> bool {
        // The verdict is made once, on the final headers; later calls from either signal only
        // repeat whether the body may still be read.
        if (state->decided)
            return state->result.stop == Transfer::Stop::none;
        const int status = statusOf(raw);
        if (status >= 300 && status < 400)
            return true; // a redirect on its way; the final reply decides
        // Set before any abort below, so a handler that runs during the abort finds the verdict
        // already made and does not judge again.
        state->decided = true;
        state->result.status = status;
        state->result.contentType = raw->rawHeader("Content-Type");
        state->result.contentDisposition = raw->rawHeader("Content-Disposition");
        if (status >= 400) {
            state->result.stop = Transfer::Stop::httpError;
            raw->abort();
            return false;
        }
        // An empty `enough` tests as false, so a request without one goes on to its body.
        if (enough && enough(state->result.contentType)) {
            state->result.stop = Transfer::Stop::notNeeded;
            raw->abort();
            return false;
        }
        return true;
    };
    const qint64 cap = spec.cap;
    QFile *const sink = spec.sink;
    // Reported from the bytes taken, not from Qt's progress signal, which
    // a fast transfer only sends at its end.
    const URLImportProgress progress = spec.progress;
    // Gives -1 when the reply names no length, as with a chunked body, so a progress callback must
    // cope with an unknown total.
    const std::function<qint64()> expected = [raw] {
        bool known = false;
        const qint64 length = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        return known ? length : qint64(-1);
    };
    const std::function<void()> take = [raw, state, cap, sink, decide, progress, expected]() {
        // The headers are judged before the bytes are read, so the body of an error page reaches
        // neither the sink nor the buffer.
        if (!decide())
            return;
        const QByteArray bytes = raw->readAll();
        if (bytes.isEmpty())
            return;
        // The bytes are counted before they are stored, and the cap itself is still allowed. With
        // a cap of 100, chunks of 60 and 40 pass; one more byte makes 101 and ends the transfer
        // without being kept.
        state->result.received += bytes.size();
        if (state->result.received > cap) {
            state->result.stop = Transfer::Stop::tooLarge;
            state->result.body = QByteArray();
            raw->abort();
            return;
        }
        if (sink) {
            // Covers both a short write and the -1 of a failed one. The error text is taken at
            // once, before the abort can let the coroutine go on and the owner close the file.
            if (sink->write(bytes) != bytes.size()) {
                state->result.stop = Transfer::Stop::writeFailed;
                state->result.errorText = sink->errorString();
                raw->abort();
            }
        } else {
            state->result.body += bytes;
        }
        // After an abort `stop` is no longer none, so neither the callback nor expected(), which
        // reads the reply, is called on a transfer that has ended.
        if (progress && state->result.stop == Transfer::Stop::none)
            progress(state->result.received, expected());
    };
    // The headers get a signal of their own so that a refusal, or a PDF seen by the probe, ends
    // the transfer without waiting for body bytes. Both connections use the reply as context and
    // go when it goes.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [decide] { (void)decide(); });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
    co_await raw;
    // The reply lives on until the event loop deletes it; without this a late signal could still
    // run the handlers and write to a sink that its owner has closed.
    QObject::disconnect(raw, nullptr, nullptr, nullptr);

    Transfer result = state->result;
    // Must come before the error test below. An abort made by a handler leaves the reply with
    // OperationCanceledError, which would otherwise be reported as a time-out.
    if (result.stop != Transfer::Stop::none)
        co_return result;
    // Reached when the handlers saw no final headers, for instance when the connection failed or
    // the transfer ended on a redirect. The status is then read from the finished reply, and 400
    // or more is refused here as well.
    if (!state->decided) {
        const int status = statusOf(raw);
        result.status = status;
        result.contentType = raw->rawHeader("Content-Type");
        result.contentDisposition = raw->rawHeader("Content-Disposition");
        if (status >= 400) {
            result.stop = Transfer::Stop::httpError;
            co_return result;
        }
    }
    // A reply without an HTTP status counts as failed even if Qt reports no error.
    if (raw->error() != QNetworkReply::NoError || result.status == 0) {
        result.transportFailed = true;
        // A transfer past its time-out ends as "cancelled": nothing here
        // cancels one without saying why.
        result.errorText = raw->error() == QNetworkReply::OperationCanceledError
                               ? QStringLiteral("The request timed out")
                               : raw->errorString();
        co_return result;
    }
    // Bytes that arrived with the end of the transfer may not have been announced by readyRead.
    // They pass the same cap and go to the same place as those taken by the handler.
    const QByteArray rest = raw->readAll();
    result.received += rest.size();
    if (result.received > cap) {
        result.stop = Transfer::Stop::tooLarge;
        result.body = QByteArray();
        co_return result;
    }
    if (sink) {
        if (!rest.isEmpty() && sink->write(rest) != rest.size()) {
            result.stop = Transfer::Stop::writeFailed;
            result.errorText = sink->errorString();
        }
    } else {
        result.body += rest;
    }
    // The last report gives the received count as the total too, so a display reaches its end even
    // when the server sent no length.
    if (progress && result.stop == Transfer::Stop::none)
        progress(result.received, result.received);
    co_return result;
}

// Uses a larger unit only when it divides evenly, so the text is exact: 1073741824 gives "1 GiB",
// 1610612736 gives "1536 MiB" and 1500 gives "1500 bytes".
QString byteLimitText(qint64 bytes)
{
    constexpr qint64 mebibyte = qint64(1) << 20;
    if (bytes >= (qint64(1) << 30) && bytes % (qint64(1) << 30) == 0)
        return QStringLiteral("%1 GiB").arg(bytes >> 30);
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return QStringLiteral("%1 MiB").arg(bytes / mebibyte);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// After a wait: the service may have gone meanwhile (the application
// closing), and then nothing of it may be touched.
void throwUnlessAlive(const std::weak_ptr<bool> &alive)
{
    // The weak pointer must be copied from the service before the wait, since afterwards the
    // member itself may be gone. The throw unwinds the coroutine, which also removes its temporary
    // folder.
    if (!alive.lock())
        throw URLImportError(URLImportError::Kind::importFailed);
}

} // namespace url_import_detail

using namespace url_import_detail;

std::optional<QString> extractHTMLTitle(const QString &html)
{
    // The s option lets the title run over several lines, and the lazy match ends at the first
    // closing tag.
    static const QRegularExpression element(QStringLiteral("(?is)<title[^>]*>(.*?)</title>"));
    static const QRegularExpression tags(QStringLiteral("(?is)</?title[^>]*>"));
    const QRegularExpressionMatch match = element.match(html);
    if (!match.hasMatch())
        return std::nullopt;
    // Takes the whole element and strips every title tag from it, so a second opening tag inside
    // does not end up in the text.
    QString title = match.captured(0);
    title.remove(tags);
    title = title.trimmed();
    if (title.isEmpty())
        return std::nullopt;
    return title;
}

QString sanitizeFileName(const QString &text, int reservedBytes)
{
    QString cleaned;
    cleaned.reserve(text.size());
    // Replacing comes before trimming and testing, so "A/B: C" becomes "A-B- C", and "../x"
    // becomes "..-x", which no longer leads out of a folder. A text of nothing but dots or spaces
    // has nothing to replace and ends as "Untitled".
    for (const QChar c : text)
        cleaned += isFileNameSeparator(c) ? QChar(u'-') : c;
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty() || onlyDots(cleaned))
        return QStringLiteral("Untitled");
    // `reservedBytes` is room for what the caller appends: with 5 for ".html" the text gets 250
    // bytes. The floor of 1 keeps the limit positive for an oversized reserve.
    const qsizetype bytes = std::max<qsizetype>(1, kMaxFileNameBytes - reservedBytes);
    const QString cut = cutAtGraphemes(cleaned, kMaxFileNameCharacters, bytes);
    return cut.isEmpty() ? QStringLiteral("Untitled") : cut;
}

QString fitFileName(const QString &name, int reservedBytes)
{
    // Unlike sanitizeFileName this changes no characters and has no character limit; it only makes
    // room in bytes. With 300 ASCII letters plus ".pdf" and 10 bytes reserved, the room is 245 and
    // the base keeps 241 letters.
    const qsizetype room = std::max<qsizetype>(1, kMaxFileNameBytes - reservedBytes);
    if (name.toUtf8().size() <= room)
        return name;
    const auto [base, extension] = splitExtension(name);
    const QString ext = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    const qsizetype baseRoom = room - ext.toUtf8().size();
    // The extension alone would fill the room, so it loses its protection and the name is cut as
    // one piece.
    if (baseRoom <= 0)
        return cutAtGraphemes(name, name.size(), room);
    return cutAtGraphemes(base, base.size(), baseRoom) + ext;
}

std::optional<QString> contentDispositionFileName(const QByteArray &header)
{
    // Latin-1 keeps every header byte as one character, so the bytes can be restored at the end.
    // An "é" sent as C3 A9 first reads as two characters, goes back to C3 A9 and decodes as UTF-8;
    // a lone E9 is not valid UTF-8 and stays "é" as read.
    const QString value = QString::fromLatin1(header);
    // filename*=UTF-8''percent-encoded (RFC 5987); other charsets as Latin-1.
    static const QRegularExpression extended(
        QStringLiteral("(?i)(?:^|;)\\s*filename\\*\\s*=\\s*([A-Za-z0-9_-]+)'[^']*'([^;\\s]+)"));
    if (const QRegularExpressionMatch match = extended.match(value); match.hasMatch()) {
        const QByteArray decoded = QByteArray::fromPercentEncoding(match.captured(2).toLatin1());
        const QString name = match.captured(1).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0
                                 ? QString::fromUtf8(decoded)
                                 : QString::fromLatin1(decoded);
        if (!name.trimmed().isEmpty())
            return name;
    }
    // The quoted form is tried first because a semicolon may stand inside the quotes: "a;b.pdf" is
    // one name. The unquoted form ends at a semicolon and cannot begin with a quote.
    static const QRegularExpression quoted(QStringLiteral("(?i)(?:^|;)\\s*filename\\s*=\\s*\"((?:[^\"\\\\]|\\\\.)*)\""));
    static const QRegularExpression token(QStringLiteral("(?i)(?:^|;)\\s*filename\\s*=\\s*([^;\"\\s][^;]*)"));
    QString name;
    if (const QRegularExpressionMatch match = quoted.match(value); match.hasMatch()) {
        name = match.captured(1);
        // Drops the backslash and keeps the character after it, so \" becomes a plain quote.
        static const QRegularExpression escapes(QStringLiteral("\\\\(.)"));
        name.replace(escapes, QStringLiteral("\\1"));
    } else if (const QRegularExpressionMatch plain = token.match(value); plain.hasMatch()) {
        name = plain.captured(1).trimmed();
    }
    // Servers send UTF-8 in the plain parameter too.
    if (const std::optional<QString> utf8 = strictUtf8(name.toLatin1()))
        name = *utf8;
    if (name.trimmed().isEmpty())
        return std::nullopt;
    return name;
}

QString downloadFileName(const QUrl &address, const std::optional<QString> &suggested,
                         const std::optional<QString> &title, const QString &extension)
{
    // The sources are tried in order: the server's suggestion, the last part of the address if it
    // has the extension, the title, the stem of the last part of the address, and finally
    // "download".
    const QString dotExtension = QLatin1Char('.') + extension;
    if (suggested && !suggested->isEmpty()) {
        // Only the last component: a suggestion never names a folder.
        QString name = *suggested;
        // Both kinds of slash count, so "C:\docs\a.pdf" gives "a.pdf" on any platform. If only
        // blanks or dots remain, as with "docs/..", the suggestion is dropped and the address is
        // used.
        const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
        name = name.mid(slash + 1);
        if (!name.trimmed().isEmpty() && !onlyDots(name.trimmed())) {
            if (!name.endsWith(dotExtension))
                name += dotExtension;
            return sanitizeKeepingExtension(name);
        }
    }
    // The component is taken while still encoded and decoded afterwards, so an encoded slash does
    // not split it: "a%2Fb.pdf" becomes "a/b.pdf" and is then sanitized to "a-b.pdf".
    const QString component = address.fileName(QUrl::FullyEncoded);
    if (!component.isEmpty() && component.toLower().endsWith(dotExtension.toLower())) {
        const QString decoded = QUrl::fromPercentEncoding(component.toLatin1());
        return sanitizeKeepingExtension(decoded.isEmpty() ? component : decoded);
    }
    QString base;
    if (title && !title->isEmpty()) {
        base = *title;
    } else {
        const QString decoded = address.fileName(QUrl::FullyDecoded);
        const qsizetype dot = decoded.lastIndexOf(QLatin1Char('.'));
        // An address ending in "view.php" gives "view" and so "view.pdf". A dot in first place is
        // no extension, so ".data" is kept whole.
        base = dot > 0 ? decoded.left(dot) : decoded;
        if (base.isEmpty())
            base = QStringLiteral("download");
    }
    const int reserved = int(dotExtension.toUtf8().size());
    const QString cleaned =
        cutAtGraphemes(sanitizeFileName(base, reserved), kMaxFileNameCharacters - dotExtension.size(),
                       kMaxFileNameBytes - reserved);
    return (cleaned.isEmpty() ? QStringLiteral("download") : cleaned) + dotExtension;
}

bool looksLikePDF(const QUrl &address, const std::optional<QString> &contentType)
{
    // The path alone decides when it ends in .pdf, whatever the content type says; the signature
    // check after the download turns away a page served there. The query is not part of path(), so
    // "get?file=a.pdf" depends on the content type.
    if (QFileInfo(address.path()).suffix().toLower() == QLatin1String("pdf"))
        return true;
    return contentType && contentType->toLower().contains(QLatin1String("application/pdf"));
}

QString decodeHTMLPage(const QByteArray &bytes, const std::optional<QString> &contentType, bool *declaredByPage)
{
    // Cleared first, so it stays false on the ways out where the charset was guessed.
    if (declaredByPage)
        *declaredByPage = false;
    const std::optional<QString> fromPage = pageCharset(bytes);
    // The byte-order mark outranks the header, the header the meta tag.
    const bool bom = fromPage && (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFE\xFF")
                                  || bytes.startsWith("\xFF\xFE"));
    std::optional<QString> charset = bom ? fromPage : std::nullopt;
    if (!charset && contentType)
        charset = charsetParameter(*contentType);
    if (!charset)
        charset = fromPage;
    if (charset) {
        // The mark is removed before the conversion so that it does not turn up as an invisible
        // first character of the text. The untouched bytes stay available for the guesses below.
        QByteArray body = bytes;
        if (body.startsWith("\xEF\xBB\xBF"))
            body.remove(0, 3);
        else if (body.startsWith("\xFE\xFF") || body.startsWith("\xFF\xFE"))
            body.remove(0, 2);
        if (std::optional<QString> text = convertWithICU(body, *charset)) {
            // True only if the page's own declaration matches the charset really used. With GB2312
            // in the header and UTF-8 in the meta tag the page is decoded as GB2312 and this stays
            // false, because the saved file alone would name the wrong charset.
            if (declaredByPage)
                *declaredByPage = fromPage && sameCharset(*fromPage, *charset);
            return *text;
        }
    }
    if (std::optional<QString> text = strictUtf8(bytes))
        return *text;
    // The last resort: Latin-1 gives every byte a character, so this function always returns a
    // text.
    return QString::fromLatin1(bytes);
}

QString plainMarkdownFromHTML(const QByteArray &html)
{
    // Each non-blank line becomes a paragraph of its own, because Markdown would join lines that
    // are separated by a single break.
    QStringList paragraphs;
    for (const QString &line : text::splitLines(plainTextFromHTML(html))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            paragraphs << trimmed;
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

// --- The import ---------------------------------------------------------------------

QNetworkAccessManager &ImportService::network()
{
    // Created on first use. A network manager belongs to the thread that creates it, so this must
    // be called on the main thread, where the replies are awaited.
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    return *m_network;
}

QCoro::Task<std::optional<LibraryItem>> ImportService::importURL(QUrl address, URLImportProgress progress,
                                                                 std::optional<QUuid> collectionId)
{
    const QString scheme = address.scheme().toLower();
    // A relative address or one without a host is refused before the store or the network is
    // asked.
    if (!address.isValid() || scheme.isEmpty() || !scheme.startsWith(QLatin1String("http")) || address.host().isEmpty())
        throw URLImportError(URLImportError::Kind::invalidURL);
    if (std::optional<LibraryItem> existing = m_store.itemBySourceURL(address))
        co_return existing;
    // Taken before the first wait, while the service is known to exist.
    const std::weak_ptr<bool> alive = m_alive;
    auto probing = fetchRemoteInfo(address, progress);
    RemoteInfo probe = co_await probing;
    throwUnlessAlive(alive);
    if (looksLikePDF(address, probe.contentType)) {
        auto download = downloadAndImportPDF(address, probe.title, progress, collectionId);
        co_return co_await download;
    }
    auto archive = archiveAndImportWebPage(address, std::move(probe), collectionId);
    co_return co_await archive;
}

// Missing fields in the result mean "not known", not failure. A time-out or a page over the cap
// returns what is known so far, so the archiver still gets its try; an error status on the GET
// throws.
QCoro::Task<RemoteInfo> ImportService::fetchRemoteInfo(QUrl address, URLImportProgress progress)
{
    RemoteInfo info;
    TransferRequest head;
    head.address = address;
    head.method = "HEAD";
    head.timeout = m_urlSettings.headTimeout;
    head.maxRedirects = m_urlSettings.maxRedirects;
    head.cap = m_urlSettings.maxPageBytes;
    const std::weak_ptr<bool> alive = m_alive;
    auto heading = runTransfer(network(), head);
    const Transfer headReply = co_await heading;
    throwUnlessAlive(alive);
    // A refused or failed HEAD leaves the decision to the GET.
    const bool headAnswered = headReply.stop == Transfer::Stop::none && !headReply.transportFailed;
    if (!headAnswered) {
        // The path already settles the matter, so a GET of the page would only repeat what the
        // download does.
        if (QFileInfo(address.path()).suffix().toLower() == QLatin1String("pdf"))
            co_return info;
    } else {
        if (!headReply.contentType.isEmpty())
            info.contentType = QString::fromLatin1(headReply.contentType);
        if (looksLikePDF(address, info.contentType))
            co_return info;
    }

    TransferRequest get;
    get.address = address;
    get.timeout = m_urlSettings.getTimeout;
    get.maxRedirects = m_urlSettings.maxRedirects;
    get.cap = m_urlSettings.maxPageBytes;
    get.progress = progress;
    // A PDF the GET reveals is downloaded by the PDF path; its body is not
    // needed here.
    get.enough = [address](const QByteArray &contentType) {
        return !contentType.isEmpty() && looksLikePDF(address, QString::fromLatin1(contentType));
    };
    auto getting = runTransfer(network(), get);
    const Transfer page = co_await getting;
    if (page.stop == Transfer::Stop::httpError)
        throw URLImportError(URLImportError::Kind::downloadFailed, QStringLiteral("HTTP %1").arg(page.status));
    // Set before the early return below: when the GET was stopped because its headers showed a
    // PDF, this content type is what sends importURL down the PDF road.
    if (!page.contentType.isEmpty())
        info.contentType = QString::fromLatin1(page.contentType);
    if (page.stop != Transfer::Stop::none || page.transportFailed)
        co_return info;

    const QByteArray bytes = page.body;
    // Decoding can take a while on a large page, so it runs on the pool. The lambda holds copies
    // and touches nothing of the service.
    auto decoding = QtConcurrent::run(workerPool(), [bytes, contentType = info.contentType] {
        bool declared = false;
        QString text = decodeHTMLPage(bytes, contentType, &declared);
        return std::make_pair(std::move(text), declared);
    });
    const std::pair<QString, bool> decoded = co_await decoding;
    const QString html = decoded.first;
    // The raw bytes and the charset flag are kept beside the text because archiveAndImportWebPage
    // needs them to write the page to disk if the archiver fails.
    info.htmlBytes = bytes;
    info.pageDeclaresCharset = decoded.second;
    info.title = firstOf([&] { return extractHTMLTitle(html); }, [&] { return metaProperty(html, QStringLiteral("og:title")); },
                         [&] { return metaName(html, QStringLiteral("twitter:title")); });
    info.author = firstOf([&] { return metaName(html, QStringLiteral("author")); },
                          [&] { return metaProperty(html, QStringLiteral("article:author")); });
    info.description = firstOf([&] { return metaProperty(html, QStringLiteral("og:description")); },
                               [&] { return metaName(html, QStringLiteral("description")); },
                               [&] { return metaName(html, QStringLiteral("twitter:description")); });
    const std::optional<QString> image = firstOf([&] { return metaProperty(html, QStringLiteral("og:image")); },
                                                 [&] { return metaName(html, QStringLiteral("twitter:image")); });
    if (image) {
        // The tag may hold a relative address: "/img/a.png" takes its scheme and host from the
        // page. What still does not form an absolute address is dropped without failing the probe.
        const QUrl resolved = address.resolved(QUrl(*image));
        if (resolved.isValid() && !resolved.isRelative())
            info.thumbnailURL = resolved;
    }
    info.html = html;
    co_return info;
}

QCoro::Task<std::optional<LibraryItem>> ImportService::downloadAndImportPDF(QUrl address, std::optional<QString> title,
                                                                            URLImportProgress progress,
                                                                            std::optional<QUuid> collectionId)
{
    // Declared before the sink, so it is destroyed after it: the file is closed by the time the
    // folder is removed. As a local of the coroutine it lives through every wait.
    const TemporaryFolder folder;
    // The final name depends on the reply's headers, so the bytes first go to a fixed name. The
    // final name ends in ".pdf" and cannot collide with this one.
    const QString partPath = folder.filePath(QStringLiteral(".download"));
    auto sink = std::make_unique<QFile>(partPath);
    if (!sink->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw VeskloreError::fileWriteFailed(partPath, sink->errorString());

    TransferRequest download;
    download.address = address;
    download.timeout = m_urlSettings.downloadTimeout;
    download.maxRedirects = m_urlSettings.maxRedirects;
    download.cap = m_urlSettings.maxDownloadBytes;
    download.sink = sink.get();
    download.progress = std::move(progress);
    const std::weak_ptr<bool> alive = m_alive;
    auto downloading = runTransfer(network(), download);
    const Transfer reply = co_await downloading;
    throwUnlessAlive(alive);
    switch (reply.stop) {
    case Transfer::Stop::httpError:
        throw URLImportError(URLImportError::Kind::downloadFailed, QStringLiteral("HTTP %1").arg(reply.status));
    case Transfer::Stop::tooLarge:
        throw URLImportError(URLImportError::Kind::downloadFailed,
                             QStringLiteral("the file is larger than ") + byteLimitText(download.cap));
    case Transfer::Stop::writeFailed:
        throw VeskloreError::fileWriteFailed(partPath, reply.errorText);
    case Transfer::Stop::notNeeded:
    case Transfer::Stop::none:
        break;
    }
    // A connection lost half-way ends here; the partial file goes with the folder.
    if (reply.transportFailed)
        throw URLImportError(URLImportError::Kind::downloadFailed, reply.errorText);
    // Written bytes may still sit in the file's buffer, so a full disk can show only now. close()
    // returns no result, which is why the flush is tested separately.
    if (!sink->flush())
        throw VeskloreError::fileWriteFailed(partPath, sink->errorString());
    sink->close();

    QFile downloaded(partPath);
    if (!downloaded.open(QIODevice::ReadOnly))
        throw VeskloreError::fileReadFailed(partPath, downloaded.errorString());
    // Read back from disk, since the body was never held in memory. A login page served in place
    // of the PDF begins with markup and is refused; so is a file shorter than four bytes.
    if (downloaded.read(4) != QByteArrayLiteral("%PDF"))
        throw URLImportError(URLImportError::Kind::invalidPDFDownload);
    downloaded.close();

    const QString name =
        downloadFileName(address, contentDispositionFileName(reply.contentDisposition), title, QStringLiteral("pdf"));
    const QString path = folder.filePath(name);
    if (!QFile::rename(partPath, path))
        throw VeskloreError::fileWriteFailed(path, QStringLiteral("the download cannot be renamed"));
    // The path points into the temporary folder, which is gone once this coroutine ends.
    std::optional<LibraryItem> item = importPDF(path, collectionId);
    if (!item)
        throw URLImportError(URLImportError::Kind::importFailed);
    co_return item;
}

QCoro::Task<std::optional<LibraryItem>> ImportService::archiveAndImportWebPage(QUrl address, RemoteInfo probe,
                                                                               std::optional<QUuid> collectionId)
{
    const TemporaryFolder folder;
    QString base = probe.title.value_or(QString());
    if (base.isEmpty())
        base = address.host();
    if (base.isEmpty())
        base = QStringLiteral("webpage");
    const QString extension = QStringLiteral(".html");
    // For ".html" this leaves 175 characters and 250 bytes to the base. The extension is added
    // after the cut, so it survives a title of any length.
    const QString output =
        folder.filePath(cutAtGraphemes(sanitizeFileName(base, int(extension.size())),
                                       kMaxFileNameCharacters - extension.size(), kMaxFileNameBytes - extension.size())
                        + extension);

    const std::weak_ptr<bool> alive = m_alive;
    // C++ does not allow co_await inside a catch handler, and the fallback has to wait for a
    // write. The exception is therefore stored and dealt with after the handler.
    std::exception_ptr archiveFailure;
    try {
        auto archiving = archiveWebPage(address, output);
        co_await archiving;
    } catch (...) {
        archiveFailure = std::current_exception();
    }
    if (archiveFailure) {
        // Without a page from the probe there is nothing to fall back on, and the archiver's own
        // error is the one to show.
        if (!probe.html || probe.html->isEmpty() || !probe.htmlBytes)
            std::rethrow_exception(archiveFailure);
        // A page that names its charset is kept as received, so the name
        // stays true; any other is written as UTF-8, marked so when it was
        // not UTF-8 to begin with.
        QByteArray bytes = *probe.htmlBytes;
        // Example: a page with a lone byte E9 whose charset only the HTTP header names. That
        // header is lost on disk, so the text is written as UTF-8 with a mark in front. A page
        // that was UTF-8 already is written without one.
        if (!probe.pageDeclaresCharset && !strictUtf8(bytes))
            bytes = QByteArrayLiteral("\xEF\xBB\xBF") + probe.html->toUtf8();
        else if (!probe.pageDeclaresCharset)
            bytes = probe.html->toUtf8();
        auto writing = QtConcurrent::run(workerPool(), [output, bytes]() -> std::optional<QString> {
            return files::writeFileAtomically(output, bytes);
        });
        // The write returns its error text, so a value here means failure.
        if (const std::optional<QString> failure = co_await writing)
            throw VeskloreError::fileWriteFailed(output, *failure);
    }

    auto converting = convertHTMLToMarkdown(output);
    const std::optional<QString> markdown = co_await converting;
    throwUnlessAlive(alive);
    std::optional<LibraryItem> item = importHTML(output, address, probe.title, markdown, collectionId);
    if (!item)
        throw URLImportError(URLImportError::Kind::importFailed);
    co_return item;
}

QCoro::Task<void> ImportService::archiveWebPage(QUrl address, QString outputPath)
{
    // The look-up runs on the pool, with its own copy of the resolver, so the main thread does not
    // wait for it.
    auto resolving =
        QtConcurrent::run(workerPool(), [resolve = resolveTool] { return resolve(QStringLiteral("monolith")); });
    const std::optional<QString> program = co_await resolving;
    // The caller catches this and falls back on the probed page, so the hint to install the tool
    // reaches the user only when there is no such page.
    if (!program)
        throw URLImportError(URLImportError::Kind::archiverUnavailable);
    // The arguments go as a list and not through a shell, so characters such as & in the address
    // need no quoting. -I cuts the saved page off from the network, -e goes on past resources that
    // fail, and the user agent is the one the probe sent.
    const QStringList arguments{QStringLiteral("-I"),
                                QStringLiteral("-e"),
                                QStringLiteral("-q"),
                                QStringLiteral("-t"),
                                QStringLiteral("60"),
                                QStringLiteral("-u"),
                                QString::fromLatin1(kBrowserUserAgent),
                                QStringLiteral("-o"),
                                outputPath,
                                address.toString(QUrl::FullyEncoded)};
    auto running = runProcess(*program, arguments);
    const ProcessResult result = co_await running;
    // Both are required: a clean exit without a file would leave nothing for the conversion to
    // read.
    if (result.exitCode == 0 && QFileInfo(outputPath).isFile())
        co_return;
    throw URLImportError(URLImportError::Kind::archiverFailed,
                         result.standardError.isEmpty() ? result.standardOutput : result.standardError);
}

QCoro::Task<std::optional<QString>> ImportService::convertHTMLToMarkdown(QString htmlPath)
{
    auto resolving =
        QtConcurrent::run(workerPool(), [resolve = resolveTool] { return resolve(kHTMLToMarkdownProgram); });
    const std::optional<QString> program = co_await resolving;
    if (program) {
        // Empty when the program could not be started. That case, a non-zero exit code and blank
        // output all lead to the plain text below, so a failing converter does not fail the
        // import.
        std::optional<ProcessResult> result;
        try {
            auto running = runProcess(*program, htmlToMarkdownArguments(htmlPath));
            result = co_await running;
        } catch (const std::exception &) {
            result.reset(); // not started: the plain text stands in
        }
        if (result && result->exitCode == 0 && !result->standardOutput.trimmed().isEmpty())
            co_return result->standardOutput;
    }
    // Reads the saved file and not the probe's page, so it works for the archiver's output and the
    // fallback page alike. It gives no value only when the file cannot be opened, and the import
    // then goes on without Markdown.
    auto fallback = QtConcurrent::run(workerPool(), [htmlPath]() -> std::optional<QString> {
        QFile file(htmlPath);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return plainMarkdownFromHTML(file.readAll());
    });
    co_return co_await fallback;
}

} // namespace vesk

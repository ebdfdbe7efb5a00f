/*
 * Reads an HTTP head, decides whether its sender is served, and builds reply bytes and file names.
 * findHeaderEnd works on raw bytes; parseRequestLine, contentLength and peerAllowed each take the
 * head as text and can be called alone, in any order. Header values pass through trimSpaces before
 * they are judged. No function keeps state between calls, so a result depends on the arguments
 * alone.
 */
#include "clipper/protocol/ClipperProtocol.h"

#include "platform/core/Text.h"

#include <QStringList>

namespace vesk::clipper {

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The head's lines after the request line.
QStringList headerLines(const QString &headerText)
{
    QStringList lines = headerText.split(QStringLiteral("\r\n"));
    // The request line is dropped because its target may hold a colon, which headerValues would
    // take for the end of a header name.
    if (!lines.isEmpty())
        lines.removeFirst();
    return lines;
}

// The values of every "Name:" line (name compared without case; spaces
// and tabs around the value dropped).
QStringList headerValues(const QString &headerText, QLatin1StringView name)
{
    QStringList values;
    for (const QString &line : headerLines(headerText)) {
        // Only the first colon divides name from value, so "Host: localhost:8080" yields
        // "localhost:8080" with its port.
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        if (line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        values << trimSpaces(line.mid(colon + 1));
    }
    return values;
}

bool isExtensionOrigin(const QString &origin)
{
    static const QLatin1StringView schemes[] = {QLatin1StringView("chrome-extension://"),
                                               QLatin1StringView("moz-extension://"),
                                               QLatin1StringView("safari-web-extension://")};
    for (const QLatin1StringView scheme : schemes)
        if (origin.startsWith(scheme, Qt::CaseInsensitive) && origin.size() > scheme.size())
            return true;
    return false;
}

// Cuts the port off and compares the whole remaining name, so "localhost.example" doesn't pass as
// localhost. "[::1]:8080" splits into "[::1]" and ":8080"; "[::1]x" fails because only a colon may
// follow the bracket. An unbracketed "::1" is cut to an empty name and fails.
bool isLoopbackHost(const QString &hostValue)
{
    QString host = hostValue;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return false;
        const QString rest = host.mid(close + 1);
        host = host.left(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return false;
    } else {
        const qsizetype colon = host.indexOf(u':');
        if (colon >= 0)
            host = host.left(colon);
    }
    return host == QLatin1StringView("127.0.0.1") || host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0
           || host == QLatin1StringView("[::1]");
}

QString jsonEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\b': out += QStringLiteral("\\b"); break;
        case '\f': out += QStringLiteral("\\f"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

} // namespace

qsizetype findHeaderEnd(const QByteArray &buffer, qsizetype from)
{
    if (buffer.size() < 4)
        return -1;
    // With from = 100 and the terminator at bytes 98 to 101, the search starts at 97 and still
    // finds it. qMax is needed because QByteArray counts a negative start from the buffer's end.
    return buffer.indexOf("\r\n\r\n", qMax<qsizetype>(0, from - 3));
}

std::optional<qint64> contentLength(const QString &headerText)
{
    for (const QString &line : headerText.split(QStringLiteral("\r\n"))) {
        if (!line.toLower().startsWith(QLatin1StringView("content-length:")))
            continue;
        const QStringList pieces = line.split(u':', Qt::SkipEmptyParts);
        const QString value = trimSpaces(pieces.value(pieces.size() - 1));
        qsizetype i = 0;
        bool negative = false;
        if (i < value.size() && (value[i] == u'+' || value[i] == u'-')) {
            negative = value[i] == u'-';
            ++i;
        }
        if (i >= value.size())
            return std::nullopt;
        qint64 number = 0;
        for (; i < value.size(); ++i) {
            const char16_t c = value[i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            const int digit = c - u'0';
            // Accumulate negatively so the most negative value still fits.
            if (number < (std::numeric_limits<qint64>::min() + digit) / 10)
                return std::nullopt;
            // Traced for "42": 0 * 10 - 4 = -4, then -4 * 10 - 2 = -42, which the sign step below
            // turns into 42.
            number = number * 10 - digit;
        }
        if (!negative) {
            // 9223372036854775808 without a minus sign reaches this value but has no positive
            // qint64, so it counts as overflow; with the minus sign it is returned.
            if (number == std::numeric_limits<qint64>::min())
                return std::nullopt;
            number = -number;
        }
        // A negative length comes back as a number, not as none, so the caller has to check the
        // range.
        return number;
    }
    return std::nullopt;
}

std::optional<RequestLine> parseRequestLine(const QString &headerText)
{
    const QString line = headerText.left(headerText.indexOf(QStringLiteral("\r\n")) < 0
                                             ? headerText.size()
                                             : headerText.indexOf(QStringLiteral("\r\n")));
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2)
        return std::nullopt;
    return RequestLine{words[0], words[1]};
}

// A header given more than once must pass on every line; one value that fails refuses the request.
// An absent header gives an empty list, which refuses nothing.
bool peerAllowed(const QString &headerText)
{
    for (const QString &origin : headerValues(headerText, QLatin1StringView("Origin")))
        if (!isExtensionOrigin(origin))
            return false;
    for (const QString &host : headerValues(headerText, QLatin1StringView("Host")))
        if (!isLoopbackHost(host))
            return false;
    return true;
}

QString reasonPhrase(int status)
{
    switch (status) {
    case 200: return QStringLiteral("OK");
    case 204: return QStringLiteral("No Content");
    case 400: return QStringLiteral("Bad Request");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 413: return QStringLiteral("Payload Too Large");
    case 503: return QStringLiteral("Service Unavailable");
    case 500: return QStringLiteral("Internal Server Error");
    default: return QStringLiteral("Unknown");
    }
}

// Converts first so that Content-Length counts UTF-8 bytes, not UTF-16 units: "é" is one unit but
// two bytes.
QByteArray responseBytes(int status, const QString &body)
{
    return responseBytes(status, body.toUtf8());
}

QByteArray responseBytes(int status, const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + 256); // one allocation for head and body
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status).toUtf8() + "\r\n";
    out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(bytes.size()) + "\r\n";
    out += "Access-Control-Allow-Origin: *\r\n";
    out += "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n";
    out += "Access-Control-Allow-Headers: Content-Type\r\n";
    out += "Connection: close\r\n";
    out += "\r\n";
    out += bytes;
    return out;
}

QString errorBody(const QString &message, bool builtAtRunTime)
{
    QString text = message;
    // Quotes become apostrophes before the escape, so jsonEscaped meets none here. When the flag
    // is false the text goes in untouched and must already be valid inside a JSON string.
    if (builtAtRunTime) {
        text.replace(u'"', u'\'');
        text = jsonEscaped(text);
    }
    return QStringLiteral("{\"status\":\"error\",\"message\":\"") + text + QStringLiteral("\"}");
}

QString sanitizeFilename(const QString &text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString replaced = text;
    for (QChar &c : replaced)
        if (forbidden.contains(c) || (c.category() == QChar::Other_Control && c != u'\t'))
            c = u'_';
    // Trimming follows the cut because the cut can leave a blank at the new end; the result may
    // then be shorter than 100.
    return trimSpaces(text::leftGraphemes(replaced, 100));
}

QString temporaryFileName(const QString &uuidText, const QString &namePart)
{
    constexpr qsizetype limit = 255;
    const QString prefix = uuidText + u'_';
    QString name = prefix + namePart;
    if (name.toUtf8().size() <= limit)
        return name;
    const qsizetype dot = namePart.lastIndexOf(u'.');
    // A leading dot starts no extension, nor does a dot with more than 15 units after it; the
    // whole name part is then stem.
    const QString extension = dot > 0 && namePart.size() - dot <= 16 ? namePart.mid(dot) : QString();
    const QString stem = namePart.left(namePart.size() - extension.size());
    // With a 36-byte UUID text and ".pdf", room is 255 - 37 - 4 = 214 bytes: 214 ASCII characters,
    // or 71 of three bytes each.
    const qsizetype room = limit - prefix.toUtf8().size() - extension.toUtf8().size();
    // The longest run of whole characters of the stem that fits.
    qsizetype low = 0;
    qsizetype high = text::graphemeCount(stem);
    while (low < high) {
        // Rounding up makes every pass shrink the range: with low = 3 and high = 4, rounding down
        // would give mid = 3 and, if that fits, repeat without end.
        const qsizetype mid = (low + high + 1) / 2;
        if (text::leftGraphemes(stem, mid).toUtf8().size() <= room)
            low = mid;
        else
            high = mid - 1;
    }
    return prefix + text::leftGraphemes(stem, low) + extension;
}

QString downloadNamePart(const QUrl &address, const std::optional<QString> &title)
{
    // Splitting the path while still encoded keeps an escaped slash in its component: "a%2Fb.pdf"
    // decodes to "a/b.pdf", fails the slash test below, and the title is used instead.
    const QString path = address.path(QUrl::FullyEncoded);
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    QString decoded = QUrl::fromPercentEncoding(last.toUtf8());
    if (decoded.toLower().endsWith(QLatin1StringView(".pdf")) && !decoded.contains(u'/')
        && decoded != QLatin1StringView(".") && decoded != QLatin1StringView("..")) {
        for (QChar &c : decoded)
            if (c.category() == QChar::Other_Control)
                c = u'_';
        return decoded;
    }
    return sanitizeFilename(title.value_or(QStringLiteral("download"))) + QStringLiteral(".pdf");
}

std::optional<QUrl> parseURL(const QString &text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https")) && !url.host().isEmpty();
}

QString loggableAddress(const QString &text)
{
    QString cut = text;
    bool hadQuery = false;
    const qsizetype hash = cut.indexOf(u'#');
    if (hash >= 0)
        cut.truncate(hash);
    const qsizetype question = cut.indexOf(u'?');
    if (question >= 0) {
        cut.truncate(question);
        hadQuery = true;
    }
    QUrl url(cut);
    if (url.isValid() && !url.userInfo().isEmpty())
        cut = url.adjusted(QUrl::RemoveUserInfo).toString();
    return text::escapeControlCharacters(cut) + (hadQuery ? QStringLiteral("?…") : QString());
}

QString trimSpaces(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text[start]))
        ++start;
    while (end > start && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace vesk::clipper

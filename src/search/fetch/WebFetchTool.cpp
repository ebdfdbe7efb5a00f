/*
 * Fetches one HTTP or HTTPS address and returns its content as text under a short heading.
 * execute() checks the input and awaits the transfer, then sorts the body by kind: PDFs go to
 * webFetchPDF() and pages to webFetchAssemble(), both in the worker pool, and other bodies give an
 * error. A page is turned into Markdown by an external converter when one is found and succeeds,
 * else by the built-in reader. The character budget is handed through these steps, and the final
 * cut counts the heading as well as the content.
 */
#include "search/fetch/WebFetchTool.h"

#include "VeskAI/ToolInput.h"
#include "VeskAgent/skills/ToolResolver.h"
#include "import/ImportProcess.h"
#include "import/URLImport.h"
#include "library/fulltext/HTMLPlainText.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "platform/core/WorkerPool.h"
#include "platform/net/HttpExchange.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace vesk {

namespace {

// Returns the content of a meta tag whose given attribute equals the key. HTML leaves the order of
// attributes open, so one pattern expects content after the key and the other before it; the first
// is tried on the whole page before the second. Attributes must be written in lower case with
// double quotes to match. An empty value gives null, just like a missing tag.
std::optional<QString> webFetchMetaContent(const QString &html, const QString &attribute, const QString &key)
{
    // Escaped so that characters with a meaning in patterns, such as a dot in the key, match only
    // themselves.
    const QString escaped = QRegularExpression::escape(key);
    const QRegularExpression before(QStringLiteral("<meta\\s+[^>]*") + attribute + QStringLiteral("=\"") + escaped
                                    + QStringLiteral("\"[^>]*content=\"([^\"]*)\"[^>]*>"));
    const QRegularExpression after(QStringLiteral("<meta\\s+[^>]*content=\"([^\"]*)\"[^>]*") + attribute
                                   + QStringLiteral("=\"") + escaped + QStringLiteral("\"[^>]*>"));
    static const QRegularExpression content(QStringLiteral("content=\"([^\"]*)\""));
    for (const QRegularExpression *pattern : {&before, &after}) {
        const QRegularExpressionMatch tag = pattern->match(html);
        if (!tag.hasMatch())
            continue;
        const QRegularExpressionMatch attributeMatch = content.match(tag.captured(0));
        if (!attributeMatch.hasMatch())
            continue;
        // The match is the whole attribute: content="Ann" loses its prefix and then the closing
        // quote, which leaves Ann.
        QString value = attributeMatch.captured(0);
        value.remove(QStringLiteral("content=\""));
        value.remove(QLatin1Char('"'));
        return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    }
    return std::nullopt;
}

// Deletes the file at its path when it goes out of scope, and a failed deletion is ignored. It
// should not be copied, as each copy would delete the same path.
struct WebFetchPageFile
{
    QString path;
    ~WebFetchPageFile() { files::removeItemIgnoringErrors(path); }
};

// What kind of body came back: by its declared type, else by its bytes.
enum class WebFetchBody { page, pdf, other };

WebFetchBody webFetchBodyKind(const QByteArray &bytes, const std::optional<QString> &contentType)
{
    // A PDF's header may stand after a little junk; readers look within the
    // first kilobyte.
    if (bytes.left(1024).contains("%PDF-"))
        return WebFetchBody::pdf;
    // Parameters and case are dropped, so "Text/HTML; charset=utf-8" compares as "text/html".
    const QString type = contentType.value_or(QString()).section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type == QLatin1String("application/pdf") || type == QLatin1String("application/x-pdf"))
        return WebFetchBody::pdf;
    // Without a declared type, a NUL byte in the first 1024 bytes marks the body as something
    // other than text. An empty body counts as a page.
    if (type.isEmpty())
        return bytes.left(1024).contains('\0') ? WebFetchBody::other : WebFetchBody::page;
    if (type.startsWith(QLatin1String("text/")) || type.endsWith(QLatin1String("+xml"))
        || type == QLatin1String("application/xml") || type == QLatin1String("application/json")
        || type.endsWith(QLatin1String("+json")))
        return WebFetchBody::page;
    return WebFetchBody::other;
}

// A PDF body: its text page by page, each page marked as the document tool
// marks it, read until the budget is full. Off the caller's thread.
agent::ToolOutput webFetchPDF(QByteArray bytes, const QUrl &url, const QString &urlText, qsizetype budget)
{
    // Opening can fail by exception or by a null document, and both give the same message.
    std::shared_ptr<pdf::PDFDocument> document;
    try {
        document = pdf::PDFDocument::fromData(std::move(bytes), pdf::PDFOpenMode::readOnlyPrivate);
    } catch (const std::exception &) {
        return agent::ToolOutput::error(WebFetchTool::kUnreadablePDFPrefix + urlText);
    }
    if (!document)
        return agent::ToolOutput::error(WebFetchTool::kUnreadablePDFPrefix + urlText);
    // Tested before the page count, so a locked document gets its own message whatever count it
    // reports.
    if (document->isLocked())
        return agent::ToolOutput::error(WebFetchTool::kLockedPDFPrefix + urlText);
    if (document->pageCount() <= 0) // what a repair makes of a cut file
        return agent::ToolOutput::error(WebFetchTool::kUnreadablePDFPrefix + urlText);
    QString title = document->attributes().title.value_or(QString()).trimmed();
    // Without a title in the document, the last part of the address's path is used: a path ending
    // in /a/paper.pdf gives "paper.pdf". A path ending in a slash has no such part, and the whole
    // address stands in.
    if (title.isEmpty())
        title = url.fileName().isEmpty() ? urlText : url.fileName();
    QString out = QStringLiteral("# ") + title + QLatin1Char('\n');
    out += QStringLiteral("URL: ") + urlText + QLatin1Char('\n');
    out += QStringLiteral("Pages: ") + QString::number(document->pageCount()) + QLatin1Char('\n');
    out += QStringLiteral("\n---\n\n");
    // Marks the end of the heading. Text beyond it means that a page has been written, which
    // decides both the separator between pages and the notice for a document without text.
    const qsizetype head = out.size();
    for (int index = 0; index < document->pageCount(); ++index) {
        QString text;
        try {
            const std::shared_ptr<pdf::PDFPage> page = document->page(index);
            text = page ? page->string().trimmed() : QString();
        } catch (const std::exception &) {
            continue; // a damaged page; the others may still read
        }
        if (text.isEmpty())
            continue;
        if (out.size() > head)
            out += QStringLiteral("\n\n");
        // The number is the page's place in the document, so skipped pages leave gaps: when page 2
        // has no text, the marks run 1, 3.
        out += QStringLiteral("--- Page ") + QString::number(index + 1) + QStringLiteral(" ---\n") + text;
        // size() counts UTF-16 units, and there are never more graphemes than units. The cheap
        // comparison therefore spares the full grapheme count while the budget cannot have been
        // reached. What the last page adds beyond the budget is cut off at the end.
        if (out.size() >= budget && text::graphemeCount(out) >= budget)
            break;
    }
    if (out.size() == head)
        out += WebFetchTool::kEmptyContent;
    return agent::ToolOutput::success(text::leftGraphemes(out, budget));
}

// Everything after the transfer: off the caller's thread.
QString webFetchAssemble(const QByteArray &bytes, const std::optional<QString> &contentType, const QUrl &url,
                         const QString &urlText, qsizetype budget, const WebFetchSettings &settings)
{
    QString html = decodeHTMLPage(bytes, contentType);
    QString title = extractHTMLTitle(html).value_or(QString());
    if (title.isEmpty())
        title = url.host().isEmpty() ? urlText : url.host();
    // The title and the meta values have to be read before the conversion below, which moves the
    // decoded page away. As an empty value comes back as null, an empty og:description also gives
    // way to the plain description.
    std::optional<QString> description = WebFetchTool::extractMetaProperty(html, QStringLiteral("og:description"));
    if (!description)
        description = WebFetchTool::extractMetaName(html, QStringLiteral("description"));
    std::optional<QString> author = WebFetchTool::extractMetaName(html, QStringLiteral("author"));
    if (!author)
        author = WebFetchTool::extractMetaProperty(html, QStringLiteral("article:author"));
    // The decoded page goes on to the fallback, which lets it go early.
    const QString content = WebFetchTool::convertToMarkdownBlocking(bytes, std::move(html), settings, budget);

    QString out = QStringLiteral("# ") + title + QLatin1Char('\n');
    out += QStringLiteral("URL: ") + urlText + QLatin1Char('\n');
    if (author && !author->isEmpty())
        out += QStringLiteral("Author: ") + *author + QLatin1Char('\n');
    if (description && !description->isEmpty())
        out += QStringLiteral("Description: ") + *description + QLatin1Char('\n');
    out += QStringLiteral("\n---\n\n");
    out += content.isEmpty() ? WebFetchTool::kEmptyContent : content;
    return text::leftGraphemes(out, budget);
}

} // namespace

WebFetchTool::WebFetchTool(QString name, QString description, WebFetchSettings settings)
    : m_name(std::move(name)), m_description(std::move(description)), m_settings(std::move(settings))
{
}

QJsonObject WebFetchTool::inputSchema() const
{
    return agent::makeObjectSchema({
        {QStringLiteral("url"), QStringLiteral("The HTTP(S) URL to fetch"), true},
        {QStringLiteral("max_chars"), QStringLiteral("Maximum characters to return (default: 20000)")},
    });
}

// Missing, empty or unreadable text gives the default, and a number out of range is moved to the
// nearer limit instead of being refused.
qsizetype WebFetchTool::budget(const std::optional<QString> &maxChars)
{
    std::int64_t requested = kDefaultBudget;
    if (maxChars && !maxChars->isEmpty())
        requested = ai::parseDecimalInteger(*maxChars).value_or(kDefaultBudget);
    return qsizetype(std::clamp<std::int64_t>(requested, kMinBudget, kMaxBudget));
}

// Open Graph tags carry their key in "property" and the ordinary HTML ones in "name", hence two
// lookups over one matcher.
std::optional<QString> WebFetchTool::extractMetaProperty(const QString &html, const QString &key)
{
    return webFetchMetaContent(html, QStringLiteral("property"), key);
}

std::optional<QString> WebFetchTool::extractMetaName(const QString &html, const QString &key)
{
    return webFetchMetaContent(html, QStringLiteral("name"), key);
}

QString WebFetchTool::plainTextFallback(QString html, qsizetype needed)
{
    // The text is handed over as UTF-8, which the reader takes as such
    // whatever charset the page names.
    const QByteArray utf8 = html.toUtf8();
    html = QString(); // a page of megabytes is not held twice
    // Only the first `needed` characters survive the cut, so a long page is
    // read from growing beginnings until they give that much text. Each
    // beginning ends between two UTF-8 sequences; its last paragraph may be
    // cut short, everything before it is the page's own.
    if (needed >= 0) {
        // The beginnings grow from 256 KiB to 1 MiB, 4 MiB and so on while they are shorter than
        // the page. A page of 256 KiB or less never enters the loop and is converted whole below,
        // as is any page when `needed` is negative.
        for (qsizetype prefix = qsizetype(256) << 10; prefix < utf8.size(); prefix *= 4) {
            qsizetype end = prefix;
            // Bytes of the form 10xxxxxx continue a UTF-8 sequence, so stepping back over them
            // puts the cut before a lead byte. If the euro sign (E2 82 AC) starts at offset
            // 262143, the end moves from 262144 back to 262143 and the whole sign is left out.
            while (end > 0 && (uchar(utf8.at(end)) & 0xC0) == 0x80)
                --end;
            QString text = plainMarkdownFromHTML(utf8.left(end));
            const qsizetype lastBreak = text.lastIndexOf(QStringLiteral("\n\n"));
            // Accepted only when `needed` characters fit before the last paragraph break;
            // otherwise a beginning four times as long is tried. Cutting at the break drops the
            // paragraph that the prefix may have split.
            if (lastBreak > 0 && text::graphemeOffset(text, needed) <= lastBreak) {
                text.truncate(lastBreak);
                return text;
            }
        }
    }
    return plainMarkdownFromHTML(utf8);
}

// Gives the page's original bytes to the external converter and uses the decoded text only for the
// fallback. The fallback takes over when there is no program, the file cannot be created or
// written, the launch fails, the exit code is not zero, or the output is blank. It blocks while
// the program runs, so it must stay off a thread that serves an event loop.
QString WebFetchTool::convertToMarkdownBlocking(const QByteArray &bytes, QString decoded,
                                                const WebFetchSettings &settings, qsizetype needed)
{
    const std::optional<QString> program =
        settings.resolveProgram ? settings.resolveProgram(kConverterName) : ToolResolver::resolve(kConverterName);
    if (!program)
        return plainTextFallback(std::move(decoded), needed);
    const QString path = QDir::tempPath() + QLatin1Char('/')
                         + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".html");
    QFile file(path);
    // NewOnly makes the open fail when the path already exists. The guard below is created only
    // after a successful open, so it never deletes a file that was not made here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return plainTextFallback(std::move(decoded), needed);
    // Gone on every path from here.
    const WebFetchPageFile removal{path};
    // QFile buffers its writes, so a full disk may show only at the flush; both results count
    // before the converter is given the file.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written)
        return plainTextFallback(std::move(decoded), needed);
    ProcessLimits limits;
    limits.timeLimit = settings.converterTimeLimit;
    limits.killGrace = settings.converterKillGrace;
    ProcessResult result;
    try {
        // Only a launch error is handled here. Another exception would leave the function, with
        // the temporary file still removed by the guard.
        result = runProcessBlocking(*program, htmlToMarkdownArguments(path), limits);
    } catch (const ProcessLaunchError &) {
        return plainTextFallback(std::move(decoded), needed);
    }
    if (result.exitCode != 0 || result.standardOutput.trimmed().isEmpty())
        return plainTextFallback(std::move(decoded), needed);
    return result.standardOutput;
}

QCoro::Task<agent::ToolOutput> WebFetchTool::execute(ai::ToolInput input, agent::ToolExecutionContext) const
{
    const std::optional<QString> urlText = input.string(QStringLiteral("url"));
    if (!urlText || urlText->isEmpty())
        co_return agent::ToolOutput::error(QStringLiteral("Missing required parameter: url"));
    // Strict parsing rejects malformed text, such as an address with a raw space, where the
    // tolerant mode would repair it.
    const QUrl url(*urlText, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || scheme.isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return agent::ToolOutput::error(QStringLiteral("Invalid URL. Must be an HTTP or HTTPS URL."));
    const qsizetype characters = budget(input.string(QStringLiteral("max_chars")));
    const QString failed = QStringLiteral("Failed to fetch URL: ") + *urlText;

    WebPageTransferSettings transferSettings;
    transferSettings.idleTimeout = m_settings.idleTimeout;
    transferSettings.overallLimit = m_settings.overallLimit;
    transferSettings.maxBodyBytes = m_settings.maxBodyBytes;
    transferSettings.maxRedirects = m_settings.maxRedirects;
    transferSettings.userAgent = QByteArray(kUserAgent);
    transferSettings.allowedLocalHosts = m_settings.allowedLocalHosts;
    // A QNetworkAccessManager may be used only from the thread it lives in, so one given in the
    // settings must belong to the calling thread.
    QNetworkAccessManager *network = m_settings.network ? m_settings.network : net::HttpExchange::threadNetwork();
    const auto transfer = std::make_unique<WebPageTransfer>(network, url, transferSettings);
    transfer->start();
    // The transfer may already be over when start() returns. Waiting then for a signal that has
    // been emitted before would never resume.
    if (!transfer->isDone()) {
        auto finished = qCoro(transfer.get(), &WebPageTransfer::done);
        co_await finished;
    }
    const WebPageResponse response = transfer->result();
    if (response.outcome == WebPageResponse::Outcome::refused)
        co_return agent::ToolOutput::error(kRefusedPrefix + *urlText);
    if (response.outcome != WebPageResponse::Outcome::fetched)
        co_return agent::ToolOutput::error(failed);

    const WebFetchBody kind = webFetchBodyKind(response.body, response.contentType);
    if (kind == WebFetchBody::other)
        co_return agent::ToolOutput::error(kNotAPagePrefix + *urlText + QStringLiteral(" (")
                                           + response.contentType.value_or(QStringLiteral("unknown type"))
                                           + QLatin1Char(')'));
    if (kind == WebFetchBody::pdf) {
        // Captured by value: the job runs on another thread and must not depend on this
        // coroutine's locals. The byte array is implicitly shared, so the body itself is not
        // duplicated.
        auto reading = QtConcurrent::run(workerPool(), [body = response.body, url, text = *urlText, characters] {
            return webFetchPDF(body, url, text, characters);
        });
        co_return co_await reading;
    }

    // The settings are copied in instead of being reached through the tool, so the job does not
    // need the tool to stay alive.
    auto assembling = QtConcurrent::run(workerPool(), [body = response.body, contentType = response.contentType, url,
                                         text = *urlText, characters, settings = m_settings] {
        return webFetchAssemble(body, contentType, url, text, characters, settings);
    });
    const QString out = co_await assembling;
    co_return agent::ToolOutput::success(out);
}

} // namespace vesk

/*
 * Answers a tool call by picking a way to get text out of the chat's file from its content type,
 * then cutting that text to a cap or searching it. Each execute() takes its parameters from the
 * input, copies what the read needs into a closure and awaits onWorker(), which turns exceptions
 * into error results. PDFs are handled page by page, while the other readable types become one
 * string that is searched by line. HTML and link documents prefer a non-empty content.md in the
 * file's folder to the file itself. The helpers keep no state between calls, so each call on a PDF
 * opens it anew.
 */
#include "chat/tools/DocumentTools.h"

#include "chat/tools/ToolFiles.h"
#include "library/fulltext/HTMLPlainText.h"
#include "platform/core/Text.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"

#include <QCoro/QCoroFuture>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace vesk::chat {

namespace documenttext {

namespace {

bool isLineBreakOrSpace(QChar c)
{
    return c == QLatin1Char(' ') || text::isNewlineCharacter(c);
}

// Moves both ends inwards over spaces and newline characters, so " 3 " gives begin 1, end 2 and
// "3". A value made only of such characters ends with begin equal to end and comes back empty,
// which callers test for.
QString trimSpacesAndLineBreaks(const QString &value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && isLineBreakOrSpace(value.at(begin)))
        ++begin;
    while (end > begin && isLineBreakOrSpace(value.at(end - 1)))
        --end;
    return value.mid(begin, end - begin);
}

// An optional "+" and decimal digits (not too many to fit).
std::optional<qint64> pageNumber(const QString &piece)
{
    QStringView digits(piece);
    if (digits.startsWith(QLatin1Char('+')))
        digits = digits.mid(1);
    // Fifteen digits stay below 10^15, so the multiplication below cannot overflow a qint64. A
    // lone "+" leaves no digits and is refused here too.
    if (digits.isEmpty() || digits.size() > 15)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

QString quoted(const QString &value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}

// The name is fixed and only the folder comes from the file: "/a/b/page.html" gives
// "/a/b/content.md". Two files in one folder therefore share the same copy.
QString contentCopyPath(const QString &filePath)
{
    return QFileInfo(filePath).absolutePath() + QStringLiteral("/content.md");
}

// The Markdown copy beside the file, when it reads and holds something.
std::optional<QString> nonEmptyContentCopy(const QString &filePath)
{
    std::optional<QString> copy = toolfiles::readUtf8File(contentCopyPath(filePath));
    if (copy && !copy->isEmpty())
        return copy;
    return std::nullopt;
}

// The cap counts graphemes, not UTF-16 units, so the cut does not split a character made of
// several units. Nothing in the answer marks that it was cut.
agent::ToolOutput capped(const QString &value)
{
    return agent::ToolOutput::success(text::leftGraphemes(value, kReadCap));
}

// Turns a failed open into a null pointer, which both PDF callers test and report with the path.
std::shared_ptr<pdf::PDFDocument> openPDF(const QString &filePath)
{
    try {
        return pdf::PDFDocument::open(filePath, pdf::PDFOpenMode::readOnly);
    } catch (const std::exception &) {
        return nullptr;
    }
}

// A page that cannot be had gives an empty string, the same as a page without text; callers skip
// both.
QString pageText(const pdf::PDFDocument &document, int index)
{
    const std::shared_ptr<pdf::PDFPage> page = document.page(index);
    return page ? page->string() : QString();
}

agent::ToolOutput readPDF(const QString &filePath, const std::optional<QString> &pages)
{
    const std::shared_ptr<pdf::PDFDocument> document = openPDF(filePath);
    if (!document)
        return agent::ToolOutput::error(QStringLiteral("Failed to open PDF at ") + filePath);
    const int count = document->pageCount();
    std::vector<int> indices;
    // An empty page list counts as no list and selects the whole document. A list that is given
    // but selects nothing is an error that states the page count, so the next call can choose a
    // valid range.
    if (pages && !pages->isEmpty()) {
        indices = parsePageRange(*pages, count);
        if (indices.empty())
            return agent::ToolOutput::error(QStringLiteral("Invalid page range: ") + quoted(*pages)
                                            + QStringLiteral(". Use formats like \"1-5\" or \"3,7,12\". Document has ")
                                            + QString::number(count) + QStringLiteral(" pages."));
    } else {
        // The page count is held at zero or more before the cast, since a negative int turned into
        // size_t would ask for a huge vector.
        indices.resize(std::size_t(std::max(count, 0)));
        for (int i = 0; i < count; ++i)
            indices[std::size_t(i)] = i;
    }
    QString joined;
    for (const int index : indices) {
        const QString textOfPage = pageText(*document, index);
        // Pages without text get no heading either, so joined stays empty exactly when no
        // requested page had text. The check after the loop relies on that.
        if (textOfPage.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined += QStringLiteral("\n\n");
        joined += QStringLiteral("--- Page ") + QString::number(index + 1) + QStringLiteral(" ---\n") + textOfPage;
        // The answer is cut at the cap anyway: a page list repeating
        // pages must not make us read the document over and over.
        if (joined.size() >= kReadCap && text::graphemeCount(joined) > kReadCap)
            break;
    }
    if (joined.isEmpty())
        return agent::ToolOutput::success(QStringLiteral("No text content found on the requested pages."));
    return capped(joined);
}

agent::ToolOutput readTextFile(const QString &filePath)
{
    const std::optional<QString> content = toolfiles::readUtf8File(filePath);
    if (!content)
        return agent::ToolOutput::error(QStringLiteral("Failed to read file at ") + filePath);
    return capped(*content);
}

// The limit counts pages, not matches: a page with five hits is one entry showing at most
// kSnippetsPerPage of them. It is tested before the next page's text is extracted, so later pages
// cost nothing once enough are found.
agent::ToolOutput searchPDF(const QString &filePath, const QString &query, int limit)
{
    const std::shared_ptr<pdf::PDFDocument> document = openPDF(filePath);
    if (!document)
        return agent::ToolOutput::error(QStringLiteral("Failed to open PDF at ") + filePath);
    const QString lowered = query.toLower();
    QStringList entries;
    const int count = document->pageCount();
    for (int i = 0; i < count; ++i) {
        if (entries.size() >= limit)
            break;
        const QString textOfPage = pageText(*document, i);
        if (textOfPage.isEmpty() || !textOfPage.toLower().contains(lowered))
            continue;
        const QStringList snippets = contextSnippets(textOfPage, query, kSnippetsPerPage);
        entries.append(QStringLiteral("Page ") + QString::number(i + 1) + QStringLiteral(":\n  ")
                       + snippets.join(QStringLiteral("\n  ...\n")));
    }
    if (entries.isEmpty())
        return agent::ToolOutput::success(QStringLiteral("No matches found for ") + quoted(query)
                                          + QStringLiteral(" in the document."));
    return agent::ToolOutput::success(QStringLiteral("Found ") + QString::number(entries.size())
                                      + QStringLiteral(" page(s) matching ") + quoted(query) + QStringLiteral(":\n\n")
                                      + entries.join(QStringLiteral("\n\n")));
}

agent::ToolOutput searchTextFile(const QString &filePath, const QString &query, int limit)
{
    const std::optional<QString> content = toolfiles::readUtf8File(filePath);
    if (!content)
        return agent::ToolOutput::error(QStringLiteral("Failed to read file at ") + filePath);
    return agent::ToolOutput::success(searchLines(*content, query, limit));
}

} // namespace

// Keeps the order and the repeats of the list: "3,1,3" over ten pages gives 2, 0, 2. A piece that
// cannot be used is dropped without spoiling the others, so "2,x,4" still gives 1, 3. The result
// is empty only if no piece selects a page.
std::vector<int> parsePageRange(const QString &rangeText, int pageCount)
{
    std::vector<int> indices;
    const QStringList pieces = rangeText.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &rawPiece : pieces) {
        const QString piece = trimSpacesAndLineBreaks(rawPiece);
        if (piece.isEmpty())
            continue;
        if (!piece.contains(QLatin1Char('-'))) {
            const std::optional<qint64> n = pageNumber(piece);
            // The bounds are checked while the number is still 64 bits wide, so the narrowing to
            // int cannot change it.
            if (n && *n >= 1 && *n <= pageCount)
                indices.push_back(int(*n - 1));
            continue;
        }
        std::vector<qint64> numbers;
        for (const QString &rawPart : piece.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
            const QString part = trimSpacesAndLineBreaks(rawPart);
            if (part.isEmpty())
                continue;
            if (const std::optional<qint64> n = pageNumber(part))
                numbers.push_back(*n);
        }
        // Empty parts were skipped by the split, so open ranges such as "3-" or "-5" leave one
        // number and are dropped here.
        if (numbers.size() != 2)
            continue;
        const qint64 first = numbers[0];
        const qint64 last = numbers[1];
        // Ranges start at page 1 and never run backwards: "0-4" and "5-3" select nothing.
        if (first < 1 || first > last)
            continue;
        // The end is cut to the document before looping, so "8-20" over ten pages gives 7, 8, 9
        // and a huge last page costs no extra turns. A range starting past the end, such as
        // "12-20", never enters the loop.
        const qint64 end = std::min<qint64>(last, pageCount);
        for (qint64 page = first; page <= end; ++page)
            indices.push_back(int(page - 1));
    }
    return indices;
}

QStringList contextSnippets(const QString &text, const QString &query, int maxSnippets)
{
    QStringList snippets;
    // An empty query would match without moving from forward, so the same place would be reported
    // until maxSnippets was reached.
    if (maxSnippets < 1 || query.isEmpty())
        return snippets;
    qsizetype from = 0;
    while (snippets.size() < maxSnippets) {
        const qsizetype at = text.indexOf(query, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        const qsizetype matchEnd = at + query.size();
        // Offsets in text are UTF-16 units while the context is measured in graphemes, so the
        // match is converted to graphemes, widened and converted back. For plain letters, a match
        // of 5 at offset 250 gives before 250 and through 255, hence a passage from 150 to 355.
        // Near the start the lower bound stops at 0.
        const qsizetype before = text::graphemeCount(text.left(at));
        const qsizetype through = text::graphemeCount(text.left(matchEnd));
        const qsizetype start = text::graphemeOffset(text, std::max<qsizetype>(0, before - kSnippetContext));
        const qsizetype end = text::graphemeOffset(text, through + kSnippetContext);
        QString snippet = text.mid(start, end - start);
        // Line feeds become spaces so that a snippet reads as running text under its page heading.
        snippet.replace(QLatin1Char('\n'), QLatin1Char(' '));
        snippet = trimSpacesAndLineBreaks(snippet);
        // The dots show that text was left out on that side; a passage reaching the start or end
        // of the page gets none there.
        if (start > 0)
            snippet.prepend(QStringLiteral("..."));
        if (end < text.size())
            snippet.append(QStringLiteral("..."));
        snippets.append(snippet);
        // Searching goes on after the whole match, so matches do not overlap, though the passages
        // around two close matches may.
        from = matchEnd;
    }
    return snippets;
}

// Reports each matching line with its neighbours, so matches on adjacent lines give entries that
// share lines. The limit counts matching lines, and the scan stops as soon as it is reached.
QString searchLines(const QString &text, const QString &query, int limit)
{
    const QStringList lines = text::splitLines(text);
    const QString lowered = query.toLower();
    QStringList entries;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (entries.size() >= limit)
            break;
        if (!lines.at(i).toLower().contains(lowered))
            continue;
        // The window is one line either side, cut at the ends of the text: a match at index 4 of
        // ten lines takes 3 to 5, one at index 0 takes 0 to 1.
        const qsizetype first = std::max<qsizetype>(0, i - 1);
        const qsizetype last = std::min<qsizetype>(lines.size() - 1, i + 1);
        entries.append(QStringLiteral("Line ") + QString::number(i + 1) + QStringLiteral(":\n  ")
                       + lines.mid(first, last - first + 1).join(QLatin1Char('\n')));
    }
    if (entries.isEmpty())
        return QStringLiteral("No matches found for ") + quoted(query) + QLatin1Char('.');
    return QStringLiteral("Found ") + QString::number(entries.size()) + QStringLiteral(" match(es) for ")
           + quoted(query) + QStringLiteral(":\n\n") + entries.join(QStringLiteral("\n\n"));
}

int resultLimit(const std::optional<QString> &value)
{
    const std::optional<std::int64_t> parsed = ai::parseDecimalInteger(value.value_or(QStringLiteral("10")));
    if (!parsed)
        return kDefaultResultLimit;
    // Clamped in 64 bits before the cast, so a very large number becomes the largest int instead
    // of wrapping. Zero and -1 both stop the search loops before their first entry.
    return int(std::clamp<std::int64_t>(*parsed, -1, std::numeric_limits<int>::max()));
}

// Picks the source by content type; pages matters for PDFs alone. Text answers from every branch
// pass through the cap.
agent::ToolOutput readDocumentText(const QString &filePath, ContentType type, const std::optional<QString> &pages)
{
    switch (type) {
    case ContentType::pdf:
        return readPDF(filePath, pages);
    case ContentType::html: {
        if (const std::optional<QString> copy = nonEmptyContentCopy(filePath))
            return capped(*copy);
        const std::optional<QByteArray> bytes = toolfiles::readFileBytes(filePath);
        if (!bytes)
            return agent::ToolOutput::error(QStringLiteral("Failed to read web page at ") + filePath);
        const QString plain = plainTextFromHTML(*bytes);
        // Unlike the search, which reports no matches for a page without text, reading treats
        // empty extracted text as a failure.
        if (plain.isEmpty())
            return agent::ToolOutput::error(QStringLiteral("Failed to extract text from web page"));
        return capped(plain);
    }
    case ContentType::markdown:
        return readTextFile(filePath);
    case ContentType::audio:
        return agent::ToolOutput::error(QStringLiteral("Audio documents do not support text reading."));
    // A link falls back to reading its own file as plain text, with no HTML conversion.
    case ContentType::link:
        if (const std::optional<QString> copy = nonEmptyContentCopy(filePath))
            return capped(*copy);
        return readTextFile(filePath);
    }
    // Reached only for a value outside the cases above; it keeps the function from ending without
    // a result.
    return agent::ToolOutput::error(QStringLiteral("Failed to read file at ") + filePath);
}

// Follows the same choice of source as readDocumentText(), so a search looks at the text that a
// read would give, but without the read cap: matches past that point are still found. Keep the two
// switches in step.
agent::ToolOutput searchDocumentText(const QString &filePath, ContentType type, const QString &query, int limit)
{
    switch (type) {
    case ContentType::pdf:
        return searchPDF(filePath, query, limit);
    case ContentType::html: {
        if (const std::optional<QString> copy = nonEmptyContentCopy(filePath))
            return agent::ToolOutput::success(searchLines(*copy, query, limit));
        const std::optional<QByteArray> bytes = toolfiles::readFileBytes(filePath);
        if (!bytes)
            return agent::ToolOutput::error(QStringLiteral("Failed to read web page at ") + filePath);
        return agent::ToolOutput::success(searchLines(plainTextFromHTML(*bytes), query, limit));
    }
    case ContentType::markdown:
        return searchTextFile(filePath, query, limit);
    case ContentType::audio:
        return agent::ToolOutput::error(QStringLiteral("Audio documents do not support text search."));
    case ContentType::link:
        if (const std::optional<QString> copy = nonEmptyContentCopy(filePath))
            return agent::ToolOutput::success(searchLines(*copy, query, limit));
        return searchTextFile(filePath, query, limit);
    }
    return agent::ToolOutput::error(QStringLiteral("Failed to read file at ") + filePath);
}

} // namespace documenttext

namespace {

// Runs a blocking read on a worker and hands its answer back; nothing
// thrown crosses the thread.
QCoro::Task<agent::ToolOutput> onWorker(std::function<agent::ToolOutput()> work)
{
    // The work is moved into the task, so the worker owns its captures and needs nothing from this
    // coroutine's parameters. The catch blocks sit inside the task because an exception leaving it
    // would be stored in the future and thrown again at the co_await.
    QFuture<agent::ToolOutput> future =
        QtConcurrent::run(workerPool(), [work = std::move(work)]() -> agent::ToolOutput {
        try {
            return work();
        } catch (const std::exception &error) {
            return agent::ToolOutput::error(QString::fromUtf8(error.what()));
        } catch (...) {
            return agent::ToolOutput::error(QStringLiteral("The document could not be read."));
        }
    });
    agent::ToolOutput output = co_await future;
    co_return output;
}

} // namespace

// --- read_document

QString ReadDocumentTool::defaultDescription()
{
    return QStringLiteral("Read text from the current document. For PDFs, specify page numbers (1-based). Returns "
                          "extracted text content. Examples: \"1-5\" for pages 1 through 5, \"3,7,12\" for specific "
                          "pages, or omit for the current page.");
}

ReadDocumentTool::ReadDocumentTool(QString filePath, ContentType documentType, QString name, QString description)
    : m_name(std::move(name)), m_description(std::move(description)), m_filePath(std::move(filePath)),
      m_documentType(documentType)
{
}

QJsonObject ReadDocumentTool::inputSchema() const
{
    const QJsonObject pages{{QStringLiteral("type"), QStringLiteral("string")},
                            {QStringLiteral("description"),
                             QStringLiteral("Page range (1-based). Examples: \"1-5\", \"3,7,12\". Omit for all pages. "
                                            "PDFs only.")}};
    // With no "required" key, pages stays optional, and leaving it out reads the whole PDF.
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), QJsonObject{{QStringLiteral("pages"), pages}}}};
}

QCoro::Task<agent::ToolOutput> ReadDocumentTool::execute(ai::ToolInput input, agent::ToolExecutionContext) const
{
    const std::optional<QString> pages = input.string(QStringLiteral("pages"));
    // Captures copies instead of this, so the worker never reads the tool's members while it runs.
    auto task = onWorker([path = m_filePath, type = m_documentType, pages] {
        return documenttext::readDocumentText(path, type, pages);
    });
    agent::ToolOutput output = co_await task;
    co_return output;
}

// --- search_document

QString SearchDocumentTool::defaultDescription()
{
    return QStringLiteral("Search the current document for a text query. Returns matching pages with surrounding "
                          "context. Useful for finding specific content without reading the entire document.");
}

SearchDocumentTool::SearchDocumentTool(QString filePath, ContentType documentType, QString name, QString description)
    : m_name(std::move(name)), m_description(std::move(description)), m_filePath(std::move(filePath)),
      m_documentType(documentType)
{
}

QJsonObject SearchDocumentTool::inputSchema() const
{
    return agent::makeObjectSchema({
        {QStringLiteral("query"), QStringLiteral("The text to search for (case-insensitive)"), true},
        {QStringLiteral("max_results"), QStringLiteral("Maximum number of matches to return (default: 10)"), false},
    });
}

QCoro::Task<agent::ToolOutput> SearchDocumentTool::execute(ai::ToolInput input, agent::ToolExecutionContext) const
{
    const std::optional<QString> query = input.string(QStringLiteral("query"));
    // Refused before any worker is used. An empty query is contained in every string, so it would
    // otherwise match each line or page.
    if (!query || query->isEmpty())
        co_return agent::ToolOutput::error(QStringLiteral("Missing required parameter: query"));
    const int limit = documenttext::resultLimit(input.string(QStringLiteral("max_results")));
    auto task = onWorker([path = m_filePath, type = m_documentType, query = *query, limit] {
        return documenttext::searchDocumentText(path, type, query, limit);
    });
    agent::ToolOutput output = co_await task;
    co_return output;
}

} // namespace vesk::chat

// Text extraction for indexing: the stored files of one attachment become
// chunks. Reads files only; writes nothing and touches no database.

#include "library/fulltext/FTSIndexService.h"

#include "library/fulltext/HTMLPlainText.h"
#include "library/support/LogCategory.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "platform/core/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace vesk {

namespace {

using Chunk = ContentChunker::Chunk;

std::optional<QByteArray> readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// The file as UTF-8 text; nothing when it cannot be read or is not valid
// UTF-8 (a file in another encoding is skipped rather than indexed garbled).
std::optional<QString> readUtf8(const QString &path)
{
    const auto bytes = readBytes(path);
    if (!bytes)
        return std::nullopt;
    return files::decodeUtf8(*bytes);
}

// A converted Markdown copy beside a PDF or web page wins over the file.
std::optional<std::vector<Chunk>> convertedText(const QString &folder)
{
    const QString text = readUtf8(QDir(folder).filePath(QStringLiteral("content.md"))).value_or(QString());
    if (text.isEmpty())
        return std::nullopt;
    return ContentChunker::chunkMarkdown(text, ContentChunker::kDefaultBudget);
}

void append(std::vector<Chunk> &to, std::vector<Chunk> from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// The extension as a file manager reads it: after the last dot, none for a
// name whose only dot leads it (".md" is a hidden file, not Markdown).
QString lowerExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

} // namespace

std::vector<Chunk> FTSIndexService::extractPDFChunks(const QString &file, const QString &folder)
{
    if (auto converted = convertedText(folder))
        return std::move(*converted);

    // A context of its own: imports read several files at once, and in the
    // shared context every allocation waits on one lock.
    std::shared_ptr<pdf::PDFDocument> document;
    try {
        document = pdf::PDFDocument::open(file, pdf::PDFOpenMode::readOnlyPrivate);
    } catch (const std::exception &) {
        document.reset();
    }
    if (!document) {
        logError(LogCategory::fts, QStringLiteral("Cannot open PDF: ") + QFileInfo(file).fileName());
        return {};
    }

    // Page by page, so only one page's text is held beside the chunks.
    std::vector<Chunk> chunks;
    const int count = document->pageCount();
    for (int index = 0; index < count; ++index) {
        const std::shared_ptr<pdf::PDFPage> page = document->page(index);
        if (!page)
            continue;
        const QString text = page->string();
        if (text.isEmpty())
            continue;
        append(chunks, ContentChunker::chunkPlainText(text, ContentChunker::kPage, index));
    }
    return chunks;
}

std::vector<Chunk> FTSIndexService::extractHTMLChunks(const QString &folder, const QString &file)
{
    if (auto converted = convertedText(folder))
        return std::move(*converted);
    const auto bytes = readBytes(file);
    if (!bytes)
        return {};
    const QString text = plainTextFromHTML(*bytes);
    if (text.isEmpty())
        return {};
    return ContentChunker::chunkPlainText(text, ContentChunker::kSection, std::nullopt);
}

std::vector<Chunk> FTSIndexService::chunkTextFile(const QString &file)
{
    const QString text = readUtf8(file).value_or(QString());
    if (text.isEmpty())
        return {};
    return ContentChunker::chunkMarkdown(text, ContentChunker::kDefaultBudget);
}

std::vector<Chunk> FTSIndexService::extractMarkdownChunks(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return {};
    QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::NoSort);
    // Plain code-unit order: capitals before small letters.
    std::sort(names.begin(), names.end());

    std::vector<Chunk> chunks;
    for (const QString &name : names) {
        const QString extension = lowerExtension(name);
        if (extension != QLatin1String("md") && extension != QLatin1String("txt"))
            continue;
        const QString text = readUtf8(dir.filePath(name)).value_or(QString());
        if (text.isEmpty())
            continue;
        if (extension == QLatin1String("md"))
            append(chunks, ContentChunker::chunkMarkdown(text, ContentChunker::kDefaultBudget));
        else
            append(chunks, ContentChunker::chunkPlainText(text, ContentChunker::kSection, std::nullopt));
    }
    return chunks;
}

} // namespace vesk

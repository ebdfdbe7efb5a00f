/*
 * Exports chosen pages as image files or as one text or RTF file. For images, the folder is made
 * first, then each page is rendered, encoded in memory and written before the next one starts. A
 * page that cannot be rendered or encoded is noted and the run goes on, while a folder or write
 * failure ends it. For text, assemblePageText joins the pages and writeTextExport encodes and
 * writes the result. Page indexes count from 0 inside and from 1 in names and messages.
 */
#include "pdftools/PageExport.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"
#include "platform/core/Files.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QStringList>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace vesk {

namespace {

// The folder, with its parents; the system's description of a failure.
std::optional<QString> makeFolder(const QString &folder)
{
    // Passing an error code selects the overloads that report failures through it instead of
    // throwing. An existing folder is not an error.
    std::error_code error;
    const std::filesystem::path path(folder.toStdU16String());
    std::filesystem::create_directories(path, error);
    if (error)
        return QString::fromStdString(error.message());
    if (!std::filesystem::is_directory(path, error))
        return QStringLiteral("Not a folder: ") + folder;
    return std::nullopt;
}

// The optional is the error: no value means the file was written.
std::optional<QString> writeWhole(const QString &path, const QByteArray &bytes)
{
    return files::writeFileAtomically(path, bytes);
}

} // namespace

// These labels are also the texts fromRawValue accepts, so rewording one changes what is
// recognised.
QString toRawValue(PageExportFormat format)
{
    switch (format) {
    case PageExportFormat::images: return QStringLiteral("Images");
    case PageExportFormat::rtf: return QStringLiteral("Rich Text (RTF)");
    case PageExportFormat::plainText: return QStringLiteral("Plain Text");
    }
    return {};
}

template<> std::optional<PageExportFormat> fromRawValue<PageExportFormat>(const QString &raw)
{
    for (PageExportFormat format : allCases<PageExportFormat>())
        if (toRawValue(format) == raw)
            return format;
    return std::nullopt;
}

template<> QList<PageExportFormat> allCases<PageExportFormat>()
{
    return {PageExportFormat::images, PageExportFormat::rtf, PageExportFormat::plainText};
}

QString toRawValue(PageImageFormat format)
{
    switch (format) {
    case PageImageFormat::png: return QStringLiteral("PNG");
    case PageImageFormat::jpeg: return QStringLiteral("JPEG");
    case PageImageFormat::tiff: return QStringLiteral("TIFF");
    }
    return {};
}

template<> std::optional<PageImageFormat> fromRawValue<PageImageFormat>(const QString &raw)
{
    for (PageImageFormat format : allCases<PageImageFormat>())
        if (toRawValue(format) == raw)
            return format;
    return std::nullopt;
}

template<> QList<PageImageFormat> allCases<PageImageFormat>() { return {PageImageFormat::png, PageImageFormat::jpeg, PageImageFormat::tiff}; }

// Not the raw text: JPEG gives "jpg" here but "JPEG" from toRawValue.
QString fileExtension(PageImageFormat format)
{
    switch (format) {
    case PageImageFormat::png: return QStringLiteral("png");
    case PageImageFormat::jpeg: return QStringLiteral("jpg");
    case PageImageFormat::tiff: return QStringLiteral("tiff");
    }
    return {};
}

// Takes the image by value, so changing its format below leaves the caller's image alone. Returns
// no value for a null image or when the encoder fails.
std::optional<QByteArray> encodePageImage(QImage image, const ImageExportSettings &settings)
{
    if (image.isNull())
        return std::nullopt;
    // Rendered pages are opaque: read as plain RGB, the encoders skip the
    // alpha channel and its un-premultiplying (a third of PNG's time).
    if (image.format() == QImage::Format_ARGB32_Premultiplied) {
        bool opaque = true;
        // Looks at the first and last pixel of about eight rows: a height of 800 gives rows 0, 100
        // and so on to 700. The lower bound of 1 keeps the loop moving for images under 8 rows.
        // This is a sample, so it relies on callers passing pages rendered opaque.
        for (int y = 0; y < image.height() && opaque; y += std::max(1, image.height() / 8))
            opaque = qAlpha(image.pixel(0, y)) == 255 && qAlpha(image.pixel(image.width() - 1, y)) == 255;
        // Only relabels the pixels without converting them. That is valid because premultiplied
        // colours equal the plain ones at alpha 255.
        if (opaque)
            image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArray());
    switch (settings.format) {
    case PageImageFormat::png: writer.setFormat("png"); break;
    case PageImageFormat::jpeg:
        writer.setFormat("jpeg");
        // Maps 0 to 1 onto Qt's 0 to 100, with values outside held at the ends. Rounding matters:
        // 0.29 times 100 comes out just below 29 and a plain cast would give 28.
        writer.setQuality(int(std::lround(std::clamp(settings.jpegQuality, 0.0, 1.0) * 100)));
        break;
    case PageImageFormat::tiff: writer.setFormat("tiff"); break;
    }
    // write returns false when Qt has no plugin for the chosen format, so that also ends as no
    // value.
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// Index 0 as JPEG gives "page_1.jpg".
QString pageImageFileName(qint64 pageIndex, PageImageFormat format)
{
    return QStringLiteral("page_") + QString::number(pageIndex + 1) + QLatin1Char('.') + fileExtension(format);
}

// A folder or write failure takes precedence over page failures. Otherwise failed indexes 0 and 4
// give "Export failed: could not render page 1, 5".
std::optional<QString> ImageExportResult::errorMessage() const
{
    if (failure)
        return QStringLiteral("Export failed: ") + *failure;
    if (failedPages.empty())
        return std::nullopt;
    QStringList numbers;
    for (qint64 index : failedPages)
        numbers << QString::number(index + 1);
    return QStringLiteral("Export failed: could not render page ") + numbers.join(QStringLiteral(", "));
}

ImageExportResult exportPageImages(const pdf::PDFDocument &document, const std::vector<qint64> &pages,
                                   const QString &folder, const ImageExportSettings &settings)
{
    ImageExportResult result;
    if (std::optional<QString> failure = makeFolder(folder)) {
        result.failure = failure;
        return result;
    }
    const QDir dir(folder);
    // PDF units are 1/72 inch, so 144 dpi gives a scale of 2. The cast avoids integer division
    // should dpi be an integer.
    const double scale = double(settings.dpi) / 72.0;
    for (qint64 index : pages) {
        // Checked before the cast to int, which could otherwise turn a huge index into some other
        // page. Such indexes, and those without a page, are skipped and do not count as failed.
        if (index < 0 || index > std::numeric_limits<int>::max())
            continue;
        const std::shared_ptr<pdf::PDFPage> page = document.page(int(index));
        if (!page)
            continue;
        // Stays empty both when rendering throws and when encoding fails, so one check below
        // handles either. Other exception types leave the function.
        std::optional<QByteArray> bytes;
        try {
            pdf::PDFRenderOptions options;
            options.scale = scale;
            // encodePageImage depends on this when it drops the alpha channel.
            options.opaque = true;
            bytes = encodePageImage(page->render(options), settings);
        } catch (const pdf::PDFError &) {
            // Too large at this resolution, or damaged: reported at the end.
        }
        if (!bytes) {
            result.failedPages.push_back(index);
            continue;
        }
        const QString path = dir.filePath(pageImageFileName(index, settings.format));
        if (std::optional<QString> failure = writeWhole(path, *bytes)) {
            // Pages after this one are not tried; the files already written stay on disk and in
            // writtenFiles.
            result.failure = failure;
            return result;
        }
        result.writtenFiles.push_back(path);
    }
    return result;
}

// Pages appear in the order given, and a repeated index repeats its text. A page without text
// still gets its heading, so the numbering shows no gaps.
QString assemblePageText(const pdf::PDFDocument &document, const std::vector<qint64> &pages)
{
    QString text;
    for (qint64 index : pages) {
        if (index < 0 || index > std::numeric_limits<int>::max())
            continue;
        const std::shared_ptr<pdf::PDFPage> page = document.page(int(index));
        if (!page)
            continue;
        text += QStringLiteral("--- Page ") + QString::number(index + 1) + QStringLiteral(" ---\n");
        text += page->string();
        text += QStringLiteral("\n\n");
    }
    return text;
}

QByteArray rtfDocument(const QString &text)
{
    QByteArray out("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs24\n");
    // Leaves an eighth extra for escapes; text with many non-ASCII characters simply grows the
    // array further.
    out.reserve(out.size() + text.size() + text.size() / 8);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        // Backslash and braces are RTF syntax; unescaped they would start a command or open or
        // close a group.
        case u'\\': out += "\\\\"; break;
        case u'{': out += "\\{"; break;
        case u'}': out += "\\}"; break;
        case u'\n': out += "\\par\n"; break;
        // The space ends the control word; without it a following "x" would be read as part of the
        // command.
        case u'\t': out += "\\tab "; break;
        case u'\r': break; // a line break is the \n after it
        default:
            if (c >= 0x20 && c < 0x80)
                out += char(c);
            else if (c >= 0x80)
                // RTF's \u takes a signed 16-bit number; '?' is the
                // fallback a reader without Unicode shows.
                out += "\\u" + QByteArray::number(int(qint16(c))) + '?';
            break;
        }
    }
    // Closes the group opened by the first brace of the header.
    out += "}\n";
    return out;
}

std::optional<QString> writeTextExport(const QString &path, const QString &text, PageExportFormat format)
{
    // RTF is the special case; any other format value is written as UTF-8 text.
    return writeWhole(path, format == PageExportFormat::rtf ? rtfDocument(text) : text.toUtf8());
}

// "Report.pdf" becomes "Report.rtf" for RTF and "Report.txt" for any other format.
QString proposedTextFileName(const QString &title, PageExportFormat format)
{
    QString base = title;
    base.remove(QStringLiteral(".pdf"), Qt::CaseSensitive);
    return base + QLatin1Char('.') + (format == PageExportFormat::rtf ? QStringLiteral("rtf") : QStringLiteral("txt"));
}

} // namespace vesk

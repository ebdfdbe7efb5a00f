#pragma once

// Turning pages of a PDF into files: one image per page (PNG, JPEG or
// TIFF at a resolution) in a folder, or the pages' text in one file (plain
// UTF-8, or an RTF document). These are the blocking halves of the export
// sheet: each call renders, encodes and writes one page after the other,
// so run it on a worker thread, never on the main thread. Nothing throws;
// failures come back in the results.

#include "platform/core/RawValue.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace vesk {

namespace pdf {
class PDFDocument;
}

// What the export sheet writes; the raw values are the picker's labels.
enum class PageExportFormat { images, rtf, plainText };
[[nodiscard]] QString toRawValue(PageExportFormat format);
template<> [[nodiscard]] std::optional<PageExportFormat> fromRawValue<PageExportFormat>(const QString &raw);
template<> [[nodiscard]] QList<PageExportFormat> allCases<PageExportFormat>();

// The page file formats; the raw values are the picker's labels.
enum class PageImageFormat { png, jpeg, tiff };
[[nodiscard]] QString toRawValue(PageImageFormat format);
template<> [[nodiscard]] std::optional<PageImageFormat> fromRawValue<PageImageFormat>(const QString &raw);
template<> [[nodiscard]] QList<PageImageFormat> allCases<PageImageFormat>();
// "png", "jpg" (three letters) or "tiff".
[[nodiscard]] QString fileExtension(PageImageFormat format);

struct ImageExportSettings
{
    int dpi = 150;
    PageImageFormat format = PageImageFormat::png;
    double jpegQuality = 0.85; // 0.1 ... 1.0; JPEG only

    bool operator==(const ImageExportSettings &) const = default;
};

// The encoded file of a rendered page: PNG as is, JPEG at quality
// round(jpegQuality x 100), TIFF through the image formats plugin. None
// when the encoder fails or is missing.
[[nodiscard]] std::optional<QByteArray> encodePageImage(QImage image, const ImageExportSettings &settings);

// "page_" + index + 1 + "." + the extension: the page's own number.
[[nodiscard]] QString pageImageFileName(qint64 pageIndex, PageImageFormat format);

struct ImageExportResult
{
    std::vector<QString> writtenFiles; // full paths, in export order
    // 0-based indexes of pages that exist but could not be rendered or
    // encoded; the export went on past them.
    std::vector<qint64> failedPages;
    // Why the export stopped early: the folder could not be made or a file
    // could not be written. The files written before stay.
    std::optional<QString> failure;

    // The sheet's message: "Export failed: " and the reason, or the pages
    // that failed ("Export failed: could not render page 3, 7"); none when
    // everything was written.
    [[nodiscard]] std::optional<QString> errorMessage() const;
};

// Makes `folder` (with its parents; an existing one is fine), then
// renders each page of `pages` in order at dpi / 72 pixels per point,
// rotated as the page says, encodes it and writes it as its
// pageImageFileName, replacing a file of that name. An index the document
// lacks is skipped without a word. Blocks.
[[nodiscard]] ImageExportResult exportPageImages(const pdf::PDFDocument &document, const std::vector<qint64> &pages,
                                                 const QString &folder, const ImageExportSettings &settings);

// "--- Page N ---", a line feed, the page's text and two line feeds, for
// each page of `pages` the document has, in order. Blocks.
[[nodiscard]] QString assemblePageText(const pdf::PDFDocument &document, const std::vector<qint64> &pages);

// An RTF document holding `text`: one \par per line, "\", "{" and "}"
// escaped, tabs as \tab, characters beyond ASCII as \uN? (UTF-16 units).
[[nodiscard]] QByteArray rtfDocument(const QString &text);

// Writes the text file of a text export: UTF-8 for plainText, an RTF
// document for rtf; atomically, replacing a file there. The failure's
// description, or none. Blocks.
[[nodiscard]] std::optional<QString> writeTextExport(const QString &path, const QString &text, PageExportFormat format);

// The proposed name of a text export: the tab's title with every ".pdf"
// (case-sensitive) removed, then "." and "rtf" or "txt".
[[nodiscard]] QString proposedTextFileName(const QString &title, PageExportFormat format);

} // namespace vesk

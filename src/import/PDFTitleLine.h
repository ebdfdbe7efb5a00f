#pragma once

// The title of a PDF as its first page shows it: the largest type in the
// upper part of the page, joined across the lines set in it, without the
// footnote marks that hang on it. A PDF's own title attribute is often
// empty or a file name ("paper.dvi"), and its first line is a running
// head, a journal's name or a body sentence as often as the title.
//
// Pure over the page's styled text (PDFStyledText.h); any thread.

#include "platform/pdf/PDFStyledText.h"

#include <QString>

#include <optional>

namespace vesk::pdf {
class PDFDocument;
}

namespace vesk {

// The title line of a page, or nothing when no line of the upper part
// stands out from the page's running text by its size.
[[nodiscard]] std::optional<QString> titleFromTitleLine(const pdf::PDFStyledText &page);

// The title an imported PDF gets: its title attribute unless that is
// absent, empty or a file name; then the title handed in with the import,
// when not blank; then the first page's title line; then the first page's
// tallest line; else `fileBaseName`. Reads page 1 only when the
// attribute does not do.
[[nodiscard]] QString importedPDFTitle(const pdf::PDFDocument &document, const QString &fileName,
                                       const QString &fileBaseName, const std::optional<QString> &handedIn);

} // namespace vesk

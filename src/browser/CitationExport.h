#pragma once

// Citation copy and export of the item menus: the text of one item in a
// style, the export text of a list in a format with its proposed file
// name, and the atomic write of that text. Items without reference
// metadata are never formatted. Pure, except writeExportFile (blocking
// file write; any thread).

#include "citations/CitationStyle.h"
#include "library/model/LibraryItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesk {

enum class ExportFormat { bibTeX, ris, cslJSON };

[[nodiscard]] const QList<ExportFormat> &allExportFormats();
// "BibTeX", "RIS", "CSL JSON".
[[nodiscard]] QString exportFormatLabel(ExportFormat format);
// "references.bib", "references.ris", "references.json".
[[nodiscard]] QString proposedExportFileName(ExportFormat format);

// An item in an interchange style; none for an item without reference
// metadata, or for a formatted style (those come from the reference
// processor).
[[nodiscard]] std::optional<QString> citationText(const LibraryItem &item, CitationStyle style);
// The items that have reference metadata, in order.
[[nodiscard]] QList<LibraryItem> itemsWithReferences(const QList<LibraryItem> &items);
[[nodiscard]] QString exportText(const QList<LibraryItem> &items, ExportFormat format);

// Writes the text as UTF-8 through a temporary file that then replaces
// the target, so a failure leaves the old file (or none). Returns the
// reason of a failure, none on success.
[[nodiscard]] std::optional<QString> writeExportFile(const QString &path, const QString &text);

// The alert of a failed export: title and informative text.
struct ExportFailureAlert
{
    QString title;
    QString message;
    bool operator==(const ExportFailureAlert &) const = default;
};
[[nodiscard]] ExportFailureAlert exportFailureAlert(const QString &path, const QString &reason);

} // namespace vesk

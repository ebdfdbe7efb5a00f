/*
 * Turns library items into citation text and hands the result to an atomic file write. Single
 * items go through citationText, lists through exportText, which converts them to entries before
 * the format's writer runs. The per-format switches must stay in step with the list of formats.
 */
#include "browser/CitationExport.h"

#include "citations/InterchangeFormats.h"
#include "platform/core/Files.h"

#include <QFileInfo>

namespace vesk {

// The list is built on the first call and lives until the program ends, so the returned reference
// may be kept.
const QList<ExportFormat> &allExportFormats()
{
    static const QList<ExportFormat> formats{ExportFormat::bibTeX, ExportFormat::ris, ExportFormat::cslJSON};
    return formats;
}

QString exportFormatLabel(ExportFormat format)
{
    switch (format) {
    case ExportFormat::bibTeX: return QStringLiteral("BibTeX");
    case ExportFormat::ris: return QStringLiteral("RIS");
    case ExportFormat::cslJSON: return QStringLiteral("CSL JSON");
    }
    // Reached only by a value outside the enum. The switch has no default, which lets compilers
    // warn when a new format is not handled.
    return {};
}

QString proposedExportFileName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::bibTeX: return QStringLiteral("references.bib");
    case ExportFormat::ris: return QStringLiteral("references.ris");
    case ExportFormat::cslJSON: return QStringLiteral("references.json");
    }
    return {};
}

std::optional<QString> citationText(const LibraryItem &item, CitationStyle style)
{
    // This test must come first, because the next statement dereferences the metadata.
    if (!item.referenceMetadata)
        return std::nullopt;
    return formatCitation(item.referenceMetadata->cslItem, style, item.citeKey);
}

QList<LibraryItem> itemsWithReferences(const QList<LibraryItem> &items)
{
    QList<LibraryItem> out;
    for (const LibraryItem &item : items)
        if (item.referenceMetadata)
            out.append(item);
    return out;
}

QString exportText(const QList<LibraryItem> &items, ExportFormat format)
{
    const QList<ExportEntry> entries = exportEntries(items);
    switch (format) {
    case ExportFormat::bibTeX: return exportBibTeX(entries);
    case ExportFormat::ris: return exportRIS(entries);
    case ExportFormat::cslJSON: return exportCSLJSON(entries);
    }
    return {};
}

std::optional<QString> writeExportFile(const QString &path, const QString &text)
{
    return files::writeFileAtomically(path, text.toUtf8());
}

ExportFailureAlert exportFailureAlert(const QString &path, const QString &reason)
{
    // Only the file name is shown, not the folder. Name and reason are replaced in one call, so a
    // name containing "%2" stays as it is.
    return {QStringLiteral("Could not export citations"),
            QStringLiteral("\u201C%1\u201D could not be written: %2").arg(QFileInfo(path).fileName(), reason)};
}

} // namespace vesk

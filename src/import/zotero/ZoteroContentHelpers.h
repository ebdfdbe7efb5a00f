#pragma once

// Content work of the Zotero import that does not touch Zotero's database:
// meta tags of saved pages, video hosts, web-page content types, copying a
// snapshot's companion files, notes as Markdown with a title, earlier
// imports and the library's Tags property.
//
// Every helper absorbs its own failures (nothing found, nothing done); only
// enrichHTMLMetadata logs a failed save. All may run on any thread; those
// that read or copy files or query the catalogue block.

#include "library/model/PropertyDefinition.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesk {
class ReferenceService;
namespace db {
class DatabaseQueue;
}
} // namespace vesk

namespace vesk::zotero {

// The content of the first <meta property="…"> (or name="…") tag with that
// key, attribute order either way, case-insensitive, trimmed; none when
// absent or empty. Character references are left as written.
[[nodiscard]] std::optional<QString> metaPropertyContent(const QString &html, const QString &property);
[[nodiscard]] std::optional<QString> metaNameContent(const QString &html, const QString &name);

// Fills the item's empty container title, authors, issued date and abstract
// from the page's meta tags and saves the record when anything changed. A
// failed save is logged ("zotero"); anything else missing ends it quietly.
void enrichHTMLMetadata(const QString &htmlPath, const QString &itemId, const ReferenceService &references);

// The video hosts whose links become embeds.
[[nodiscard]] const QStringList &embedHosts();
// True when the URL's host is one of embedHosts() or a subdomain of one.
[[nodiscard]] bool isEmbedURL(const QString &url);
// "text/html" or "application/xhtml+xml", exactly.
[[nodiscard]] bool isHTMLContentType(const std::optional<QString> &contentType);

// Copies a regular file (never a device, FIFO or folder; `source` is
// opened without waiting) to `target` under a temporary name, renamed into
// place once whole; an existing target is refused. The description of the
// failure in `error`.
[[nodiscard]] bool copyRegularFile(const QString &source, const QString &target, QString *error = nullptr);
// Copies every other entry of `sourceFolder` (hidden ones included) into
// `destinationFolder`: regular files and folders with their regular files.
// Links are never followed; existing targets are left alone; failures are
// skipped.
void copySupportingFiles(const QString &sourceFolder, const QString &destinationFolder, const QString &leaveOut);

// A Zotero note's HTML as Markdown: headings, emphasis, code, quotes, list
// items, breaks, paragraphs, divisions and links are rewritten, other tags
// dropped, six entities decoded, runs of blank lines shortened, the ends
// trimmed. Each rule matches only its own element. A note whose rules run
// past the matcher's time limit gets only the tag removal and entities.
[[nodiscard]] QString noteHTMLToMarkdown(const QString &html);
// The first non-empty line without its heading marks, at most 100
// characters (grapheme clusters); "Zotero Note" when empty.
[[nodiscard]] QString noteTitle(const QString &markdown);

// Whether the catalogue holds an item (the Bin included) with that source
// and source key; false when the read fails. Blocks on the queue.
[[nodiscard]] bool isAlreadyImported(db::DatabaseQueue &catalog, const QString &source, const QString &sourceKey);
inline const QString kAlreadyImportedSQL = QStringLiteral("    SELECT COUNT(*) FROM items WHERE source = ? AND source_key = ?");

// The first system property named exactly "Tags".
[[nodiscard]] std::optional<PropertyDefinition> systemTagsProperty(const QList<PropertyDefinition> &properties);

} // namespace vesk::zotero

#pragma once

// What a "vesklore:" link asks for. Links come from any web page, so the
// decision is made here, from the link's raw text, before anything acts:
//   vesklore://add?url=<address>[&collection=<uuid>]
//     http and https addresses import directly; a file URL (a folder when
//     its path ends in "/") imports only after the user confirms the path;
//     every other scheme (javascript:, data:, ftp:, ...) is refused.
//   vesklore://library[?collection=<uuid>]  shows the library.
// Anything else only brings the window forward. The scheme is compared
// after lower-casing; host and query names exactly (the first occurrence of
// a name counts); values are percent-decoded. Pure; any thread.

#include "browser/BrowserTexts.h"
#include "library/store/StoreServices.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vesk {

struct LocalFileImport;

enum class URLSchemeActionKind {
    notOurs,       // another scheme: ignored without a message
    bringForward,  // ours, but nothing to do besides showing the window
    importWeb,     // an http or https address
    importFile,    // a local file, after confirmation
    importFolder,  // a local folder, after confirmation
    refused,       // an address of a scheme we never import
    showLibrary,
};

struct URLSchemeAction
{
    URLSchemeActionKind kind = URLSchemeActionKind::notOurs;
    QUrl target;                      // the address to import
    QString localPath;                // file and folder imports: the path the user confirms
    std::optional<QUuid> collectionId;

    [[nodiscard]] bool needsConfirmation() const
    {
        return kind == URLSchemeActionKind::importFile || kind == URLSchemeActionKind::importFolder;
    }
    bool operator==(const URLSchemeAction &) const = default;
};

[[nodiscard]] URLSchemeAction decideURLSchemeAction(const QString &link);

// The first value of a query item, percent-decoded; none when the name is
// absent. An item without "=" has an empty value.
[[nodiscard]] std::optional<QString> firstQueryValue(const QString &query, const QString &name);

// A canonical UUID text (8-4-4-4-12 hexadecimal digits), else none.
[[nodiscard]] std::optional<QUuid> parseCanonicalUuid(const QString &text);

// A link as it may be logged: scheme, host and path only. Query strings
// and fragments carry addresses and tokens the user never meant to log.
[[nodiscard]] QString loggableLink(const QString &link);

// The import notices: the folder's (folderImportNotice, browser/BrowserTexts.h)
// and "Added "Title"".
[[nodiscard]] QString itemImportNotice(const QString &title);
// A local file's import as told: "Added "Title"", ""Title" is already in
// the library", or "Could not add "name.pdf"" and why when it is known.
[[nodiscard]] QString fileImportNotice(const LocalFileImport &answer, const QString &filePath);

} // namespace vesk

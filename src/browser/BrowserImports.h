#pragma once

// What the library browser asks of the import pipeline and the store's
// folder import, in one interface: the add-sources sheet, the table's
// "Import File..." panel and drops, and "Add Note" all go through it. The
// window's implementation sits over the application state (views); tests
// put the real import service behind it or a fake.
//
// Download progress of a link import reaches the caller through the one
// callback of importURL: bytes received and expected (-1 while unknown),
// on the main thread.
//
// Main thread; nothing here throws.

#include "library/model/LibraryItem.h"
#include "library/store/StoreServices.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vesk {

struct LinkImportResult
{
    std::optional<LibraryItem> item;
    // The user-facing text of the failure; none when the link simply
    // yielded no item.
    std::optional<QString> error;
};

class BrowserImports
{
public:
    using Progress = std::function<void(qint64 received, qint64 expected)>;

    virtual ~BrowserImports() = default;
    // A PDF, HTML or Markdown file by extension, synchronously: the new or
    // reused item; none for any other file or on failure.
    [[nodiscard]] virtual std::optional<LibraryItem> importFile(const QString &path) = 0;
    // importFile with what became of the file: refused and why, or already
    // in the library. The default knows only the item.
    [[nodiscard]] virtual FileImportResult importFileReporting(const QString &path)
    {
        return FileImportResult{importFile(path), false, std::nullopt};
    }
    // Any local file: audio by extension through the audio import, the
    // rest as importFile.
    [[nodiscard]] virtual QCoro::Task<std::optional<LibraryItem>> importLocalFile(QString path) = 0;
    // A folder as a new collection (selected afterwards); the number of
    // items imported.
    [[nodiscard]] virtual QCoro::Task<int> importFolder(QString path) = 0;
    [[nodiscard]] virtual QCoro::Task<LinkImportResult> importURL(QUrl url, Progress progress) = 0;
    // Written off the main thread; the item once it is in.
    [[nodiscard]] virtual QCoro::Task<std::optional<LibraryItem>> createStandaloneNote(QString title) = 0;
};

} // namespace vesk

#pragma once

// Small services the library store calls but does not own. Each has a
// default the store uses when the application wires nothing else.

#include "library/model/LibraryItem.h"

#include <QCoro/QCoroTask>

#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

namespace db {
class Database;
}

// Gives a newly inserted item a cite key when it has none. Runs inside a
// catalogue write the store opened; throws the database's errors (the store
// ignores them). The application wires the citations area's implementation;
// the default uses the library model's cite-key rules.
class CiteKeyService
{
public:
    virtual ~CiteKeyService() = default;
    virtual void assignCiteKeyIfMissing(db::Database &db, const QString &itemId) = 0;

    [[nodiscard]] static std::shared_ptr<CiteKeyService> makeDefault();
};

// The delay before a library full-text search runs. start() replaces any
// pending delay; stop() drops it without firing. The default is a
// single-shot QTimer on the store's thread; tests fire it by hand.
class SearchDelayTimer
{
public:
    virtual ~SearchDelayTimer() = default;
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void stop() = 0;
};

// What became of one file handed to the import pipeline: the item made or
// reused for it, or the user-facing reason it was refused.
struct FileImportResult
{
    std::optional<LibraryItem> item;
    bool alreadyInLibrary = false;  // `item` held this file before the import
    std::optional<QString> refusal; // set only when there is no item
};

// A file a folder import did not import, and why ("hidden", "unreadable",
// "not a supported type", a link it does not follow, or the importer's
// refusal).
struct FolderImportSkip
{
    QString path;
    QString reason;
    bool operator==(const FolderImportSkip &) const = default;
};

struct FolderImportSummary
{
    int imported = 0; // items imported or found already in the library
    QList<FolderImportSkip> skipped;
};

// What folder import asks of the import pipeline. importFile runs on the
// main thread and gives the item created or reused for the file, or none
// (unsupported extension, or a failure the importer logged itself).
// importAudio may finish later. Neither throws.
// A new item joins `collectionId` (when given) in the same transaction as
// its rows (ItemInsertOptions), and its files are staged until those rows
// are committed (StagedItemFolder), so a crash at any step strands nothing.
// A reused item is returned as it is; the caller adds the membership.
class FileImportService
{
public:
    virtual ~FileImportService() = default;
    [[nodiscard]] virtual std::optional<LibraryItem> importFile(const QString &filePath,
                                                                const std::optional<QUuid> &collectionId) = 0;
    [[nodiscard]] virtual QCoro::Task<std::optional<LibraryItem>> importAudio(QString filePath,
                                                                              std::optional<QUuid> collectionId) = 0;
    // importFile with what became of the file; the default knows only the
    // item.
    [[nodiscard]] virtual FileImportResult importFileReporting(const QString &filePath,
                                                               const std::optional<QUuid> &collectionId);
    // importFileReporting as an event: an importer that works on a worker
    // lets the caller's event loop run meanwhile. The default imports at
    // once.
    [[nodiscard]] virtual QCoro::Task<FileImportResult> importFileAsync(QString filePath,
                                                                        std::optional<QUuid> collectionId);

    // "m4a", "mp3", "wav", "aac", "aiff", "aif", "caf", "flac", "ogg".
    [[nodiscard]] static const QSet<QString> &audioExtensions();
};

} // namespace vesk

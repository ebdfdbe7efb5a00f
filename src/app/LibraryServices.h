#pragma once

// What the shell asks of the library store and the import service, as two
// small interfaces. The application state owns one of each; the adapters
// over the real store and import pipeline implement them.
//
// The real store sits behind LibraryStoreAdapter (StoreLinks.h). Stand-in:
// NoImportService, for a store link given without an import service (a
// shell test's own store link).
//
// Main thread, except where said.

#include "import/LibraryCoverService.h"
#include "library/model/LibraryItem.h"
#include "library/store/StoreServices.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class FTSIndexService;
class ImportProgressState;
class LibraryStore;

// The item an import produced or reused.
struct ImportedItem
{
    QString id;
    QString title;
    bool operator==(const ImportedItem &) const = default;
};

// A local file's import as answered to the one who asked: the item, or
// that the file is already in the library (the item holding it), or why
// it was refused.
struct LocalFileImport
{
    std::optional<ImportedItem> item;
    bool alreadyInLibrary = false;
    std::optional<QString> refusal;
    bool operator==(const LocalFileImport &) const = default;
};

// What the Library tab shows of the selected collection.
struct CollectionLabel
{
    QString name;
    QString icon;
    bool operator==(const CollectionLabel &) const = default;
};

// An import that failed with a description to log.
struct ImportFailure
{
    QString description;
};

class LibraryStoreLink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~LibraryStoreLink() override = default;

    // Drops the store's caches so every view re-reads the catalogue.
    virtual void invalidateCaches() = 0;
    virtual void setSelectedCollectionId(const QUuid &id) = 0;
    [[nodiscard]] virtual std::optional<QUuid> selectedCollectionId() const = 0;
    // Name and icon of the selected collection; none when no collection is
    // selected or the selected id names none.
    [[nodiscard]] virtual std::optional<CollectionLabel> selectedCollectionLabel() { return std::nullopt; }
    // Whether a collection with that id exists in the store's list.
    [[nodiscard]] virtual bool hasCollection(const QUuid &id) const = 0;
    // Puts an item into a collection unless it is there already.
    virtual void addItemToCollection(const QString &itemId, const QUuid &collectionId) = 0;
    // Sets the item's last-opened time to now; a failure is logged.
    virtual void markOpened(const QUuid &itemId) = 0;
    // Imports a folder as a new collection named after it; the number of
    // items imported. Never throws.
    [[nodiscard]] virtual QCoro::Task<int> importFolder(QString folderPath) = 0;
    // The same, telling `progress` (files done, files found) as it goes;
    // links without a walk of their own report nothing.
    using FolderImportProgress = std::function<void(int done, int total)>;
    [[nodiscard]] virtual QCoro::Task<int> importFolder(QString folderPath, FolderImportProgress progress)
    {
        (void)progress;
        QCoro::Task<int> plain = importFolder(std::move(folderPath));
        co_return co_await plain;
    }
    // The same with every file the import skipped and why.
    [[nodiscard]] virtual QCoro::Task<FolderImportSummary> importFolderReporting(QString folderPath,
                                                                                 FolderImportProgress progress)
    {
        QCoro::Task<int> plain = importFolder(std::move(folderPath), std::move(progress));
        co_return FolderImportSummary{co_await plain, {}};
    }
    // Stops the folder imports running now before their next file; each
    // keeps what it imported so far. Links that cannot stop ignore it.
    virtual void cancelFolderImports() {}
    virtual void setFtsIndexService(std::shared_ptr<FTSIndexService> service) = 0;
    [[nodiscard]] virtual FTSIndexService *ftsIndexService() const = 0;
    // The store itself, for services that take it whole (the migration);
    // none for links that are not over a real store.
    [[nodiscard]] virtual LibraryStore *store() const { return nullptr; }
    // The copy of the import running now, for the window's progress
    // overlay; none for links without an import pipeline.
    [[nodiscard]] virtual ImportProgressState *importProgress() const { return nullptr; }

signals:
    void revisionChanged();
    // The selection changed, or the collections were edited (a rename).
    void selectedCollectionChanged();
};

class ImportServiceLink
{
public:
    virtual ~ImportServiceLink() = default;
    // A local file: the new or reused item, none for a type not imported.
    [[nodiscard]] virtual QCoro::Task<std::optional<ImportedItem>> importLocalFile(QString path) = 0;
    // The same import, saying also whether the file was already held and
    // why a file was refused. By default only the item is known.
    [[nodiscard]] virtual QCoro::Task<LocalFileImport> importLocalFileReporting(QString path)
    {
        QCoro::Task<std::optional<ImportedItem>> importing = importLocalFile(std::move(path));
        co_return LocalFileImport{co_await importing, false, std::nullopt};
    }
    // A web address: the item, none, or a failure.
    [[nodiscard]] virtual QCoro::Task<std::optional<ImportedItem>> importURL(QUrl url,
                                                                             std::optional<ImportFailure> *failure) = 0;
    // A PDF file, read where it is: the item that holds it (an existing
    // one or a new one), none when the import fails. Runs to completion
    // on the caller's thread; never throws.
    [[nodiscard]] virtual std::optional<LibraryItem> importPDF(const QString &path) = 0;
    // An HTML file with the address it came from (none for a local file):
    // the item that holds it, none when the import fails. Same rules.
    [[nodiscard]] virtual std::optional<LibraryItem> importHTML(const QString &path,
                                                                const std::optional<QUrl> &sourceURL) = 0;
    virtual void setFtsIndexService(std::shared_ptr<FTSIndexService> service) = 0;
};

// Stand-in import service: imports nothing.
class NoImportService final : public ImportServiceLink
{
public:
    [[nodiscard]] QCoro::Task<std::optional<ImportedItem>> importLocalFile(QString) override { co_return std::nullopt; }
    [[nodiscard]] QCoro::Task<std::optional<ImportedItem>> importURL(QUrl, std::optional<ImportFailure> *) override
    {
        co_return std::nullopt;
    }
    [[nodiscard]] std::optional<LibraryItem> importPDF(const QString &) override { return std::nullopt; }
    [[nodiscard]] std::optional<LibraryItem> importHTML(const QString &, const std::optional<QUrl> &) override
    {
        return std::nullopt;
    }
    void setFtsIndexService(std::shared_ptr<FTSIndexService> service) override { m_fts = std::move(service); }
    [[nodiscard]] FTSIndexService *ftsIndexService() const { return m_fts.get(); }

private:
    std::shared_ptr<FTSIndexService> m_fts;
};

} // namespace vesk

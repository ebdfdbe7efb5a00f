#pragma once

// What the shell asks of the library store and the import service, as two
// small interfaces. The application state owns one of each; the adapters
// over the real store and import pipeline implement them.
//
// Stand-ins: CatalogLibraryStoreLink and NoImportService give the least
// behaviour the shell needs until the library store's and the import
// pipeline's own classes are wired in (revision counter, selection and the
// index service for the store; imports that bring nothing for the import
// service).
//
// Main thread, except where said.

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace vesk {

class FTSIndexService;

// The item an import produced or reused.
struct ImportedItem
{
    QString id;
    QString title;
    bool operator==(const ImportedItem &) const = default;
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
    // Whether a collection with that id exists in the store's list.
    [[nodiscard]] virtual bool hasCollection(const QUuid &id) const = 0;
    // Puts an item into a collection unless it is there already.
    virtual void addItemToCollection(const QString &itemId, const QUuid &collectionId) = 0;
    // Imports a folder as a new collection named after it; the number of
    // items imported. Never throws.
    [[nodiscard]] virtual QCoro::Task<int> importFolder(QString folderPath) = 0;
    virtual void setFtsIndexService(std::shared_ptr<FTSIndexService> service) = 0;
    [[nodiscard]] virtual FTSIndexService *ftsIndexService() const = 0;

signals:
    void revisionChanged();
};

class ImportServiceLink
{
public:
    virtual ~ImportServiceLink() = default;
    // A local file: the new or reused item, none for a type not imported.
    [[nodiscard]] virtual QCoro::Task<std::optional<ImportedItem>> importLocalFile(QString path) = 0;
    // A web address: the item, none, or a failure.
    [[nodiscard]] virtual QCoro::Task<std::optional<ImportedItem>> importURL(QUrl url,
                                                                             std::optional<ImportFailure> *failure) = 0;
    virtual void setFtsIndexService(std::shared_ptr<FTSIndexService> service) = 0;
};

// Stand-in store link: a revision counter, the selection and the index
// service; it knows no collections and imports no folders.
class CatalogLibraryStoreLink final : public LibraryStoreLink
{
    Q_OBJECT
public:
    using LibraryStoreLink::LibraryStoreLink;

    void invalidateCaches() override
    {
        ++m_revision;
        emit revisionChanged();
    }
    [[nodiscard]] int revision() const { return m_revision; }
    void setSelectedCollectionId(const QUuid &id) override { m_selected = id; }
    [[nodiscard]] std::optional<QUuid> selectedCollectionId() const override { return m_selected; }
    [[nodiscard]] bool hasCollection(const QUuid &) const override { return false; }
    void addItemToCollection(const QString &, const QUuid &) override {}
    [[nodiscard]] QCoro::Task<int> importFolder(QString) override { co_return 0; }
    void setFtsIndexService(std::shared_ptr<FTSIndexService> service) override { m_fts = std::move(service); }
    [[nodiscard]] FTSIndexService *ftsIndexService() const override { return m_fts.get(); }

private:
    int m_revision = 0;
    std::optional<QUuid> m_selected;
    std::shared_ptr<FTSIndexService> m_fts;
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
    void setFtsIndexService(std::shared_ptr<FTSIndexService> service) override { m_fts = std::move(service); }
    [[nodiscard]] FTSIndexService *ftsIndexService() const { return m_fts.get(); }

private:
    std::shared_ptr<FTSIndexService> m_fts;
};

// Stand-in cover service: only its size limit.
struct LibraryCoverService
{
    int maxDimension = 320;
};

} // namespace vesk

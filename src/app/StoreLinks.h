#pragma once

// The shell's links over the library store and the import pipeline:
//   LibraryStoreAdapter  a LibraryStoreLink over a LibraryStore; it owns the
//                        import service its folder import uses
//   PipelineImportLink   an ImportServiceLink over that ImportService; it
//                        takes local files (PDF, HTML, Markdown, audio)
//                        and, lacking the web import, no web addresses. A
//                        file already in the library's storage gives the
//                        item that holds it rather than a copy.
// Main thread.

#include "app/LibraryServices.h"

#include <memory>

namespace vesk {

class CatalogDatabase;
class ImportService;
class LibraryStore;
class ReferenceService;

class LibraryStoreAdapter final : public LibraryStoreLink
{
    Q_OBJECT
public:
    // `database` must outlive the adapter. `covers`, when given, makes the
    // imports' covers.
    explicit LibraryStoreAdapter(CatalogDatabase &database, std::shared_ptr<LibraryCoverService> covers = nullptr,
                                 QObject *parent = nullptr);
    ~LibraryStoreAdapter() override;

    [[nodiscard]] LibraryStore *store() const override { return m_store.get(); }
    [[nodiscard]] ImportService &fileImporter() const { return *m_importer; }

    void invalidateCaches() override;
    void setSelectedCollectionId(const QUuid &id) override;
    [[nodiscard]] std::optional<QUuid> selectedCollectionId() const override;
    [[nodiscard]] std::optional<CollectionLabel> selectedCollectionLabel() override;
    [[nodiscard]] bool hasCollection(const QUuid &id) const override;
    void addItemToCollection(const QString &itemId, const QUuid &collectionId) override;
    void markOpened(const QUuid &itemId) override;
    [[nodiscard]] QCoro::Task<int> importFolder(QString folderPath) override;
    void setFtsIndexService(std::shared_ptr<FTSIndexService> service) override;
    [[nodiscard]] FTSIndexService *ftsIndexService() const override;

private:
    std::unique_ptr<LibraryStore> m_store;
    std::unique_ptr<ReferenceService> m_references;
    std::unique_ptr<ImportService> m_importer;
};

class PipelineImportLink final : public ImportServiceLink
{
public:
    // `store` must outlive the link.
    explicit PipelineImportLink(LibraryStoreAdapter &store) : m_store(store) {}

    [[nodiscard]] QCoro::Task<std::optional<ImportedItem>> importLocalFile(QString path) override;
    [[nodiscard]] QCoro::Task<std::optional<ImportedItem>> importURL(QUrl url,
                                                                     std::optional<ImportFailure> *failure) override;
    [[nodiscard]] std::optional<LibraryItem> importPDF(const QString &path) override;
    [[nodiscard]] std::optional<LibraryItem> importHTML(const QString &path,
                                                        const std::optional<QUrl> &sourceURL) override;
    void setFtsIndexService(std::shared_ptr<FTSIndexService> service) override;

private:
    // The item whose stored file this is, when `path` lies in the storage.
    [[nodiscard]] std::optional<LibraryItem> storedItemHolding(const QString &path) const;

    LibraryStoreAdapter &m_store;
};

} // namespace vesk

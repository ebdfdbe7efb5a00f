#pragma once

// The shell's links over the library store and the import pipeline:
//   LibraryStoreAdapter  a LibraryStoreLink over a LibraryStore; it owns the
//                        import service its folder import uses
//   ImportProgressState  the copy of the import running now, shown by the
//                        window once it has run 0.5 s
//   PipelineImportLink   an ImportServiceLink over that ImportService: local
//                        files (PDF, HTML, Markdown, audio) and web
//                        addresses, whose failure comes back as the
//                        URLImportError's text. A PDF or HTML file already
//                        in the library's storage gives the item that holds
//                        it rather than a copy.
// Main thread.

#include "app/LibraryServices.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <memory>

namespace vesk {

class CatalogDatabase;
class ImportService;
class LibraryStore;
class ReferenceService;

// Fed by the import service's copy reports. Shown once one copy has run
// for kShowDelay, with the file name and the fraction copied; hidden when
// it ends (also when it fails).
class ImportProgressState final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kShowDelay{500};

    explicit ImportProgressState(QObject *parent = nullptr);

    [[nodiscard]] bool isShown() const { return m_shown; }
    [[nodiscard]] const QString &fileName() const { return m_fileName; }
    // 0...1 of the file copied.
    [[nodiscard]] double fraction() const { return m_fraction; }

    void copyReported(const QString &fileName, qint64 copied, qint64 total, bool finished);

signals:
    void changed();

private:
    QTimer m_delay;
    QString m_fileName;
    double m_fraction = 0;
    bool m_copying = false;
    bool m_shown = false;
};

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
    [[nodiscard]] ImportProgressState *importProgress() const override { return m_progress; }

    void invalidateCaches() override;
    void setSelectedCollectionId(const QUuid &id) override;
    [[nodiscard]] std::optional<QUuid> selectedCollectionId() const override;
    [[nodiscard]] std::optional<CollectionLabel> selectedCollectionLabel() override;
    [[nodiscard]] bool hasCollection(const QUuid &id) const override;
    void addItemToCollection(const QString &itemId, const QUuid &collectionId) override;
    void markOpened(const QUuid &itemId) override;
    [[nodiscard]] QCoro::Task<int> importFolder(QString folderPath) override;
    [[nodiscard]] QCoro::Task<int> importFolder(QString folderPath, FolderImportProgress progress) override;
    [[nodiscard]] QCoro::Task<FolderImportSummary> importFolderReporting(QString folderPath,
                                                                         FolderImportProgress progress) override;
    void cancelFolderImports() override;
    void setFtsIndexService(std::shared_ptr<FTSIndexService> service) override;
    [[nodiscard]] FTSIndexService *ftsIndexService() const override;

private:
    std::unique_ptr<LibraryStore> m_store;
    std::unique_ptr<ReferenceService> m_references;
    std::unique_ptr<ImportService> m_importer;
    // Cancels of folder imports so far (see cancelFolderImports).
    quint64 m_folderCancels = 0;
    ImportProgressState *m_progress;
};

class PipelineImportLink final : public ImportServiceLink
{
public:
    // `store` must outlive the link.
    explicit PipelineImportLink(LibraryStoreAdapter &store) : m_store(store) {}

    [[nodiscard]] QCoro::Task<std::optional<ImportedItem>> importLocalFile(QString path) override;
    [[nodiscard]] QCoro::Task<LocalFileImport> importLocalFileReporting(QString path) override;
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

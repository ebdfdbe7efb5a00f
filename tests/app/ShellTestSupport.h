/*
 * Lets a test run the shell's import and library paths without a real library. The store and the
 * importer note what they are asked to do in public fields and answer from other fields that the
 * test fills in beforehand. Neither touches the disk, so a path in a test need not exist. QCoro
 * tasks start at once and nothing here suspends, so an answer can be ready before the caller
 * returns to its event loop.
 */
#pragma once

// Fixtures shared by the shell's tests: PDFs written by the PDF layer, and
// a recording library store and import service.

#include "app/LibraryServices.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vesk::test {

// Writes a PDF of `pages` blank pages (612 x 792) and returns its path.
QString writeBlankPDF(const QString &path, int pages);

class RecordingStore final : public LibraryStoreLink
{
    Q_OBJECT
public:
    void invalidateCaches() override { ++invalidations; }
    void setSelectedCollectionId(const QUuid &id) override { selected = id; }
    [[nodiscard]] std::optional<QUuid> selectedCollectionId() const override { return selected; }
    // Answers from the list the test fills, so a collection is unknown until its id has been put
    // there.
    [[nodiscard]] bool hasCollection(const QUuid &id) const override { return collections.contains(id); }
    void addItemToCollection(const QString &itemId, const QUuid &collectionId) override
    {
        added.emplace_back(itemId, collectionId);
    }
    void markOpened(const QUuid &itemId) override { opened << itemId; }
    // The path is taken by value because a coroutine keeps its own copy of a parameter, while a
    // reference could outlive the caller's string.
    [[nodiscard]] QCoro::Task<int> importFolder(QString folderPath) override
    {
        importedFolders << folderPath;
        co_return folderItemCount;
    }
    void setFtsIndexService(std::shared_ptr<FTSIndexService> service) override { fts = std::move(service); }
    [[nodiscard]] FTSIndexService *ftsIndexService() const override { return fts.get(); }

    int invalidations = 0;
    std::optional<QUuid> selected;
    QList<QUuid> collections;
    std::vector<std::pair<QString, QUuid>> added;
    QStringList importedFolders;
    QList<QUuid> opened;
    int folderItemCount = 0;
    std::shared_ptr<FTSIndexService> fts;
};

class RecordingImporter final : public ImportServiceLink
{
public:
    [[nodiscard]] QCoro::Task<std::optional<ImportedItem>> importLocalFile(QString path) override
    {
        localFiles << path;
        co_return item;
    }
    [[nodiscard]] QCoro::Task<LocalFileImport> importLocalFileReporting(QString path) override
    {
        // Without a prepared answer the call goes through importLocalFile, which notes the path
        // itself. Each branch therefore records a file exactly once.
        if (!localAnswer) {
            QCoro::Task<std::optional<ImportedItem>> importing = importLocalFile(std::move(path));
            co_return LocalFileImport{co_await importing, false, std::nullopt};
        }
        localFiles << path;
        co_return *localAnswer;
    }
    [[nodiscard]] QCoro::Task<std::optional<ImportedItem>> importURL(QUrl url,
                                                                     std::optional<ImportFailure> *failure) override
    {
        urls << url;
        // The caller may pass no place for the failure. With failureText set the import fails even
        // if an item has been prepared.
        if (failureText && failure)
            *failure = ImportFailure{*failureText};
        co_return failureText ? std::nullopt : item;
    }
    [[nodiscard]] std::optional<LibraryItem> importPDF(const QString &path) override
    {
        pdfFiles << path;
        return std::nullopt;
    }
    [[nodiscard]] std::optional<LibraryItem> importHTML(const QString &path, const std::optional<QUrl> &) override
    {
        htmlFiles << path;
        return std::nullopt;
    }
    void setFtsIndexService(std::shared_ptr<FTSIndexService> service) override { fts = std::move(service); }

    QStringList localFiles;
    QStringList pdfFiles;
    QStringList htmlFiles;
    QList<QUrl> urls;
    std::optional<ImportedItem> item;
    // Answers a local file's import when set: held already, or refused.
    std::optional<LocalFileImport> localAnswer;
    std::optional<QString> failureText;
    std::shared_ptr<FTSIndexService> fts;
};

} // namespace vesk::test

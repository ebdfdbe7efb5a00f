#pragma once

// The least import the folder import needs until the import pipeline is
// wired in: the file is copied into a new item's attachment folder and
// stored as an item titled after the file name, its content type from the
// extension (pdf, html/htm, md/markdown, the audio extensions); any other
// extension is not imported. No metadata, text extraction or cover.
//
// Steps of one file: stage (the copy goes into a staging folder inside
// storage), commit (item, attachment and membership rows in one
// transaction), place (the staging folder becomes the item's folder). A
// failure before the commit removes the staged copy; see StagedItemFolder
// for what a crash leaves and how the next start deals with it.
// Main thread; never throws (failures are logged in the "import" category).

#include "library/store/StoreServices.h"

#include <functional>

namespace vesk {

class LibraryStore;

class BasicFileImportService final : public FileImportService
{
public:
    explicit BasicFileImportService(LibraryStore &store) : m_store(store) {}

    [[nodiscard]] std::optional<LibraryItem> importFile(const QString &filePath,
                                                        const std::optional<QUuid> &collectionId) override;
    [[nodiscard]] QCoro::Task<std::optional<LibraryItem>> importAudio(QString filePath,
                                                                      std::optional<QUuid> collectionId) override;

    enum class Step {
        staged,    // the copy is in the staging folder; no rows yet
        committed, // the rows are committed; the folder is not in place yet
    };
    // Called at each step of each file (tests end the process there to
    // check what a crash leaves). Default: nothing.
    std::function<void(Step step, const QString &filePath)> onStep;

private:
    [[nodiscard]] std::optional<LibraryItem> store(const QString &filePath, const QString &contentType,
                                                   const std::optional<QUuid> &collectionId);
    LibraryStore &m_store;
};

} // namespace vesk

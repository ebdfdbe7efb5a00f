#pragma once

// The least import the folder import needs until the import pipeline is
// wired in: the file is copied into a new item's attachment folder and
// stored as an item titled after the file name, its content type from the
// extension (pdf, html/htm, md/markdown, the audio extensions); any other
// extension is not imported. No metadata, text extraction or cover.
// Main thread; never throws (failures are logged in the "import" category).

#include "library/store/StoreServices.h"

namespace vesk {

class LibraryStore;

class BasicFileImportService final : public FileImportService
{
public:
    explicit BasicFileImportService(LibraryStore &store) : m_store(store) {}

    [[nodiscard]] std::optional<LibraryItem> importFile(const QString &filePath) override;
    [[nodiscard]] QCoro::Task<std::optional<LibraryItem>> importAudio(QString filePath) override;

private:
    [[nodiscard]] std::optional<LibraryItem> store(const QString &filePath, const QString &contentType);
    LibraryStore &m_store;
};

} // namespace vesk

#pragma once

// The browser's imports over the application state: files through the
// real import service behind the library store link, local files, folders
// and links through AppState::importService() and the store link.
//
// Link progress: ImportServiceLink::importURL reports no progress yet; the
// URL import's callback (bytes received, expected) connects in
// importURL below, the one place that hands it on. Main thread.

#include "browser/BrowserImports.h"

#include <QPointer>

namespace vesk {

class AppState;
class ImportService;
class LibraryStore;

class AppBrowserImports final : public BrowserImports
{
public:
    explicit AppBrowserImports(AppState *appState);

    [[nodiscard]] std::optional<LibraryItem> importFile(const QString &path) override;
    [[nodiscard]] FileImportResult importFileReporting(const QString &path) override;
    [[nodiscard]] QCoro::Task<std::optional<LibraryItem>> importLocalFile(QString path) override;
    [[nodiscard]] QCoro::Task<int> importFolder(QString path) override;
    [[nodiscard]] QCoro::Task<LinkImportResult> importURL(QUrl url, Progress progress) override;
    [[nodiscard]] QCoro::Task<std::optional<LibraryItem>> createStandaloneNote(QString title) override;

private:
    [[nodiscard]] LibraryStore *store() const;
    [[nodiscard]] ImportService *fileImporter() const;
    [[nodiscard]] std::optional<LibraryItem> itemWithId(const QString &id) const;
    // PDF and HTML through the import service when the pipeline is not linked.
    [[nodiscard]] std::optional<LibraryItem> importWithoutPipeline(const QString &path);

    QPointer<AppState> m_appState;
};

} // namespace vesk

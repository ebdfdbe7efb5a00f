/*
 * Passes imports of files, folders, links and new notes to the services the AppState offers.
 * fileImporter() looks for the pipeline's ImportService; when there is one, importFileReporting(),
 * importURL() and createStandaloneNote() use it directly. Without it, files and links fall back to
 * AppState's importService(), and no note is made. importLocalFile() and importFolder() go through
 * AppState's own services in either case.
 */
#include "app/AppBrowserImports.h"

#include "app/AppState.h"
#include "app/StoreLinks.h"
#include "import/ImportService.h"
#include "library/store/LibraryStore.h"

#include <QFileInfo>

namespace vesk {

AppBrowserImports::AppBrowserImports(AppState *appState) : m_appState(appState) {}

LibraryStore *AppBrowserImports::store() const
{
    return m_appState && m_appState->libraryStore() ? m_appState->libraryStore()->store() : nullptr;
}

ImportService *AppBrowserImports::fileImporter() const
{
    if (!m_appState)
        return nullptr;
    // Only a LibraryStoreAdapter gives access to the pipeline's importer. The cast yields null for
    // another kind of store and for a null one, so both lead callers to their fallback.
    auto *adapter = dynamic_cast<LibraryStoreAdapter *>(m_appState->libraryStore());
    return adapter ? &adapter->fileImporter() : nullptr;
}

std::optional<LibraryItem> AppBrowserImports::itemWithId(const QString &id) const
{
    LibraryStore *s = store();
    if (!s)
        return std::nullopt;
    // Text that is not a UUID parses to the null UUID, so a malformed id is looked up as that
    // rather than rejected here.
    return s->item(QUuid::fromString(id));
}

std::optional<LibraryItem> AppBrowserImports::importFile(const QString &path)
{
    return importFileReporting(path).item;
}

FileImportResult AppBrowserImports::importFileReporting(const QString &path)
{
    // False for a folder as well as for a missing path; both give a default result.
    if (!QFileInfo(path).isFile())
        return {};
    if (ImportService *importer = fileImporter())
        return importer->importFileReporting(path, std::nullopt);
    return FileImportResult{importWithoutPipeline(path), false, std::nullopt};
}

std::optional<LibraryItem> AppBrowserImports::importWithoutPipeline(const QString &path)
{
    // A link without the pipeline's file importer: PDF and HTML only.
    if (!m_appState || !m_appState->importService())
        return std::nullopt;
    // The text after the last dot, lowered: "Report.v2.PDF" gives "pdf". A name without a dot
    // gives an empty text and is not imported.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("pdf"))
        return m_appState->importService()->importPDF(path);
    if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
        return m_appState->importService()->importHTML(path, std::nullopt);
    return std::nullopt;
}

QCoro::Task<std::optional<LibraryItem>> AppBrowserImports::importLocalFile(QString path)
{
    // The AppState may be destroyed while this coroutine is suspended. The QPointer then turns
    // null, which the check after the await sees before the library is used again.
    QPointer<AppState> state = m_appState;
    if (!state || !state->importService())
        co_return std::nullopt;
    QCoro::Task<std::optional<ImportedItem>> task = state->importService()->importLocalFile(path);
    const std::optional<ImportedItem> imported = co_await std::move(task);
    if (!imported || !state)
        co_return std::nullopt;
    // The service answers with its own item type; the id leads to the library's item, or to
    // nothing when the store has none under it.
    co_return itemWithId(imported->id);
}

QCoro::Task<int> AppBrowserImports::importFolder(QString path)
{
    QPointer<AppState> state = m_appState;
    if (!state || !state->libraryStore())
        co_return 0;
    QCoro::Task<int> task = state->libraryStore()->importFolder(path);
    co_return co_await std::move(task);
}

QCoro::Task<LinkImportResult> AppBrowserImports::importURL(QUrl url, Progress progress)
{
    QPointer<AppState> state = m_appState;
    LinkImportResult result;
    if (!state)
        co_return result;
    // The pipeline itself, so the row can show the bytes as they arrive.
    if (ImportService *importer = fileImporter()) {
        // A pipeline failure is returned as text in the result instead of leaving as an exception.
        // A VeskError has a message meant for the user; for the rest there is only what().
        try {
            QCoro::Task<std::optional<LibraryItem>> task = importer->importURL(url, std::move(progress));
            result.item = co_await std::move(task);
        } catch (const VeskError &e) {
            result.error = e.userMessage();
        } catch (const std::exception &e) {
            result.error = QString::fromUtf8(e.what());
        }
        co_return result;
    }
    if (!state->importService())
        co_return result;
    // The service writes its failure through this pointer. The variable lives in the coroutine
    // frame, so the address stays valid across the await.
    std::optional<ImportFailure> failure;
    QCoro::Task<std::optional<ImportedItem>> task = state->importService()->importURL(url, &failure);
    const std::optional<ImportedItem> imported = co_await std::move(task);
    if (!state)
        co_return result;
    if (imported)
        result.item = itemWithId(imported->id);
    // An error is given only when there is no item, so a result never carries both on this path.
    if (!result.item && failure)
        result.error = failure->description;
    co_return result;
}

QCoro::Task<std::optional<LibraryItem>> AppBrowserImports::createStandaloneNote(QString title)
{
    ImportService *importer = fileImporter();
    if (!importer)
        co_return std::nullopt;
    auto making = importer->createStandaloneNote(std::move(title));
    co_return co_await making;
}

} // namespace vesk
